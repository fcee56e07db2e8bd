// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/StepPreview.h"

#include "pipelines/model/RunRules.h"
#include "pipelines/model/StepKindWords.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace pel {

namespace {

// Works out, without touching the file, what a pipeline would make of a queued file's name. The
// walk over the steps starts with the bare file name and passes each newly computed name on to the
// next step. Regex renames are applied for real to that string, while other kinds yield a dimmed
// text and leave the name alone. Fallback steps that watch a single step are shown as branches and
// skip this calculation.
const QString kSkippedWhenOff = QStringLiteral("(switched off, so it is skipped)");

QString runTimeText(const QString& kind)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("lookup"), QStringLiteral("(metadata lookup will run when you click Run pipeline)")},
        {QStringLiteral("rename"), QStringLiteral("(smart rename uses lookup results — preview at run time)")},
        {QStringLiteral("subtitle_generate"), QStringLiteral("(Whisper transcription will run at execute time)")},
        {QStringLiteral("subtitle_translate"), QStringLiteral("(subtitle translation will run at execute time)")},
        {QStringLiteral("transcode"), QStringLiteral("(transcode runs at execute time)")},
        {QStringLiteral("move_to_library"), QStringLiteral("(library move runs at execute time)")},
        {QStringLiteral("notify_servers"), QStringLiteral("(server notifications fire at execute time)")},
    };
    // A kind without its own wording is named as it stands, for example "(foo runs at execute
    // time)".
    const auto it = texts.constFind(kind);
    return it != texts.constEnd() ? *it : QLatin1Char('(') + kind + QStringLiteral(" runs at execute time)");
}

// A setting edited by hand as JSON may hold anything; only numbers name a profile.
std::optional<qint64> profileIdOf(const Json& settings)
{
    // Settings that are not an object count as having no profile chosen, just like a missing or
    // non-numeric id.
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find("renameProfileId");
    if (it == settings.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A fractional id is cut towards zero, so 7.9 names profile 7. NaN, infinity and values beyond
    // the limits go first, because converting a double that does not fit into qint64 is undefined.
    const double d = it->get<double>();
    if (!std::isfinite(d) || d > 9.0e18 || d < -9.0e18)
        return std::nullopt;
    return qint64(d);
}

}  // namespace

// Returns a copy of the first profile with this id, so the result does not depend on the list
// staying alive.
std::optional<RenameProfile> findRenameProfile(const QList<RenameProfile>& loaded, qint64 id)
{
    for (const RenameProfile& p : loaded)
        if (p.id == id)
            return p;
    return std::nullopt;
}

StepPreviewResult previewStep(const PipelineStep& step, const QString& currentName, int stepNumber,
                              const QList<RenameProfile>& loaded)
{
    // Being switched off is checked before the kind, so a disabled regex step neither looks up its
    // profile nor changes the name.
    if (!step.enabled)
        return {std::nullopt, kSkippedWhenOff, true};
    if (step.kind != QLatin1String("regex_rename"))
        return {std::nullopt, runTimeText(step.kind), true};
    const std::optional<qint64> id = profileIdOf(step.settings);
    if (!id)
        return {std::nullopt, QStringLiteral("(no profile selected — click ✎ to pick one)"), true};
    const std::optional<RenameProfile> profile = findRenameProfile(loaded, *id);
    if (!profile)
        return {std::nullopt, QStringLiteral("(profile #%1 not found)").arg(*id), true};
    QList<RenameRule> enabled;
    for (const RenameRule& rule : profile->rules())
        if (rule.enabled)
            enabled.push_back(rule);
    // Name and text are both set here: the caller shows the text and carries the unchanged name
    // on.
    if (enabled.isEmpty())
        return {currentName, profile->name + QStringLiteral(" (no enabled rules)"), true};
    QString name = currentName;
    // Rules are chained in profile order, each working on the result of the one before, and all
    // get the same step number.
    for (const RenameRule& rule : enabled) {
        try {
            name = rule.apply(name, stepNumber);
        } catch (...) {
            // A rule that fails leaves the name as it was; the next one goes on.
        }
    }
    return {name, std::nullopt, false};
}

StepPreviewBlock previewQueuedFile(const RunQueueEntry& entry, const PipelineTemplate& shown,
                                   const QList<RenameProfile>& loaded)
{
    StepPreviewBlock block;
    const QList<PipelineStep> steps = shown.steps();
    // Returns before the source line is added, so emptyText and lines are not both filled.
    if (steps.isEmpty()) {
        block.emptyText = QStringLiteral("No steps to preview — add at least one step to this pipeline.");
        return block;
    }
    QString current = QFileInfo(entry.path).fileName();
    const ResolvedInputs inputs = resolveStepInputs(steps);
    // The source takes the first place, so the line of step i stands at index i + 1.
    block.lines.push_back({QStringLiteral("Source"), current});
    for (int i = 0; i < steps.size(); ++i) {
        const PipelineStep& step = steps[i];
        StepPreviewLine line;
        line.label = QStringLiteral("Step %1 · ").arg(i + 1) + stepKindLabel(step.kind);
        const QList<int> watched = i < inputs.size() ? inputs[i] : QList<int>();
        // The preview follows the path where nothing fails, so a fallback leaves the current name
        // as it was. With watched index 1 it reads "(runs only if step 2 fails)". A step set to
        // "failed" that watches no step or several is previewed like an ordinary one.
        if (step.runWhen == QLatin1String("failed") && watched.size() == 1) {
            line.branch = true;
            line.dim = true;
            line.value = step.enabled ? QStringLiteral("(runs only if step %1 fails)").arg(watched.first() + 1)
                                      : kSkippedWhenOff;
            block.lines.push_back(line);
            continue;
        }
        const StepPreviewResult result = previewStep(step, current, i + 1, loaded);
        // The text wins over the name, so a profile without enabled rules shows its explanation
        // instead of the unchanged name.
        line.value = result.text ? *result.text : result.newName ? *result.newName : current;
        if (result.newName)
            current = *result.newName;
        line.dim = result.dim;
        // Only the last step of the list can be highlighted; if that one is a fallback branch, no
        // line is.
        line.highlighted = i == steps.size() - 1;
        block.lines.push_back(line);
    }
    return block;
}

}  // namespace pel
