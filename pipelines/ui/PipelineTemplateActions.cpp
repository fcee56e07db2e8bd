// SPDX-License-Identifier: GPL-3.0-or-later
// The shown template's header actions and the rail's add buttons: a new
// pipeline or action, a copy, turning an action into a pipeline, renaming and
// deleting.

#include "pipelines/ui/PipelinesPanel.h"

#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/model/StepListRules.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/run/RunTexts.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/ui/StepListEditor.h"
#include "pipelines/ui/TemplateDialogs.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"

namespace pel {

namespace {

// Started without waiting; only a log line tells of a failure.
QCoro::Task<> removeSavedSelection(PreferencesAccess& preferences)
{
    // The caller drops the returned task, so an exception has to end here; nobody would be there
    // to receive it.
    try {
        co_await PipelinesPanel::kSelectedKey.remove(preferences);
    } catch (...) {
        logLine(QStringLiteral("PipelinesPanel"),
                QStringLiteral("could not clear the saved selection: ") + errorText(std::current_exception()));
    }
}

}  // namespace

// Saves the given steps as a new template named after the source, then opens it. duplicate()
// passes the steps unchanged and turnIntoPipeline() passes one more. The arguments are taken by
// value because they must last across the waits.
QCoro::Task<> PipelinesPanel::saveCopy(PipelineTemplate from, QList<PipelineStep> steps)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The copy has no stored steps yet, so the guard is given an empty list as the earlier state.
    const QList<PipelineStep> none;
    const bool allowed = co_await deleteOriginalsGuard(none, steps);
    // After each wait the panel may be gone, so the flag is tested before any member is touched. A
    // refusal by the guard ends the copy without a notice.
    if (!*alive || !allowed)
        co_return;
    // Starts from a fresh template and takes over only name, description and steps, so the
    // source's id and built-in mark are not carried along.
    PipelineTemplate copy;
    copy.name = from.name + QStringLiteral(" (copy)");
    copy.description = from.description;
    copy.setSteps(steps);
    QString failure;
    PipelineTemplate saved;
    try {
        saved = co_await m_links.runs->templates().save(copy);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not copy the ") + templateNoun(int(from.steps().size())),
                      QStringLiteral("Try again."), failure);
        co_return;
    }
    // Reached only after a successful save, so a failed copy leaves the current selection as it
    // was.
    m_userChose = true;
    m_continueCleared.reset();
    // The id comes from the saved template that the store returned, not from the local copy.
    m_selected = saved.id;
    if (m_links.preferences)
        kSelectedKey.storeLater(*m_links.preferences, qint64(saved.id));
    rebuild();
}

// Does nothing while the queue runs or when no template is shown. Built-in templates are allowed,
// since the original is not altered.
QCoro::Task<> PipelinesPanel::duplicate()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    co_await saveCopy(*t, t->steps());
}

// The original action stays; its copy gets one more step. An action with one step thus yields a
// template with two, which counts as a pipeline.
QCoro::Task<> PipelinesPanel::turnIntoPipeline()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    QList<PipelineStep> steps = t->steps();
    // The kind of the new step is derived from the last one, or from an empty kind when there are
    // no steps.
    steps << newEditorStep(nextStepKind(steps.isEmpty() ? QString() : steps.last().kind));
    co_await saveCopy(*t, steps);
}

// Changes name and description only, and not for built-in templates. Both the dialog and the guard
// can end it before anything is saved.
QCoro::Task<> PipelinesPanel::renameTemplate()
{
    std::optional<PipelineTemplate> t = shown();
    if (!t || t->isBuiltIn || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<TemplateRenameAnswer> answer =
        co_await askTemplateRename(this, templateNoun(int(t->steps().size())), t->name, t->description);
    if (!*alive || !answer)
        co_return;
    // The steps are the same before and after, but saving writes the whole template, so the guard
    // is asked here as well.
    const bool allowed = co_await deleteOriginalsGuard(t->steps(), t->steps());
    if (!*alive || !allowed)
        co_return;
    // Changes a local copy; the shown template is untouched should the save fail.
    t->name = answer->name;
    t->description = answer->description;
    QString failure;
    try {
        co_await m_links.runs->templates().save(*t);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (*alive && !failure.isEmpty())
        postAppNotice(this, QStringLiteral("Could not rename the ") + templateNoun(int(t->steps().size())),
                      QStringLiteral("Nothing was changed. Try again."), failure);
}

// Asks first, then removes the template and its triggers. Built-in templates are refused, as is
// any deletion while the queue runs.
QCoro::Task<> PipelinesPanel::deleteTemplate()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || t->isBuiltIn || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool confirmed = co_await askTemplateDelete(this, templateNoun(int(t->steps().size())), t->name);
    if (!*alive || !confirmed)
        co_return;
    const qint64 id = t->id;
    QString failure;
    try {
        co_await m_links.runs->templates().remove(id);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Its triggers go even when the template row was already gone.
    if (m_links.database) {
        // A separate try, so a failure here is only logged and does not turn a finished deletion
        // into a reported error.
        try {
            PipelineTriggerStore triggers(m_links.database);
            co_await triggers.deleteForTemplate(id);
        } catch (...) {
            logLine(QStringLiteral("PipelinesPanel"),
                    QStringLiteral("could not delete the triggers: ") + errorText(std::current_exception()));
        }
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not delete the ") + templateNoun(int(t->steps().size())),
                      QStringLiteral("Try again."), failure);
        co_return;
    }
    // Started without waiting, so the panel moves on at once; the stored selection would otherwise
    // still name the deleted template.
    if (m_links.preferences)
        removeSavedSelection(*m_links.preferences);
    // With no selected id and no choice by the user on record, rebuild() starts without the
    // deleted template's id.
    m_selected.reset();
    m_userChose = false;
    rebuild();
}

// Saves a starter template and opens it. The step count makes the difference: an action gets one
// default step, a pipeline gets a second one of kind "rename".
QCoro::Task<> PipelinesPanel::createPipeline(bool asAction)
{
    const std::shared_ptr<bool> alive = m_alive;
    PipelineTemplate t;
    t.name = asAction ? QStringLiteral("New action") : QStringLiteral("New pipeline");
    QList<PipelineStep> steps{newEditorStep()};
    if (!asAction)
        steps << newEditorStep(QStringLiteral("rename"));
    t.setSteps(steps);
    QString failure;
    PipelineTemplate saved;
    try {
        saved = co_await m_links.runs->templates().save(t);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(
            this,
            asAction ? QStringLiteral("Could not create the action") : QStringLiteral("Could not create the pipeline"),
            QStringLiteral("Try again."), failure);
        co_return;
    }
    // Marks the new template as the user's own choice before rebuild() draws the panel again.
    m_userChose = true;
    m_selected = saved.id;
    if (m_links.preferences)
        kSelectedKey.storeLater(*m_links.preferences, qint64(saved.id));
    rebuild();
}

}  // namespace pel
