// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/StepListEditor.h"

#include "pipelines/model/RunRules.h"
#include "pipelines/model/StepListRules.h"
#include "pipelines/run/RunTexts.h"

#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

namespace step_list_editor {

QLabel* rowText(const QString& text, double points, TextTone tone, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, points, tone, weight);
    return l;
}

QString switchText(const PipelineStep& s, bool last)
{
    if (s.enabled)
        return QStringLiteral("On");
    return last ? QStringLiteral("Off: this step is skipped")
                : QStringLiteral("Off: skipped, the file goes straight to the next step");
}

QString continueText(const QList<PipelineStep>& steps, int i)
{
    if (steps[i].runWhen == QLatin1String("failed"))
        return QStringLiteral("Continue if this step fails: off for a fallback. If it fails, the file stops.");
    const QList<int> fallbacks = editorFallbacksOf(steps, i);
    if (!fallbacks.isEmpty())
        return QStringLiteral("Continue if this step fails: off, because step ") + QString::number(fallbacks[0] + 1) +
               QStringLiteral(" runs when it fails");
    return QStringLiteral("Continue if this step fails");
}

}  // namespace step_list_editor

using namespace step_list_editor;

StepListEditor::StepListEditor(Save save, QWidget* parent) : QWidget(parent), m_save(std::move(save))
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
}

void StepListEditor::show(StepListView view)
{
    m_view = std::move(view);
    rebuild();
}

void StepListEditor::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once; deleted later, as a control of the row may be the sender.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (m_view.steps.isEmpty())
        m_rows->addWidget(rowText(m_view.builtIn ? QStringLiteral("This built-in pipeline has no steps.")
                                                 : QStringLiteral("This pipeline has no steps yet."),
                                  10, TextTone::Muted));
    for (int i = 0; i < m_view.steps.size(); ++i)
        m_rows->addWidget(row(i));
}

QWidget* StepListEditor::row(int i)
{
    const QList<PipelineStep>& steps = m_view.steps;
    const PipelineStep& s = steps[i];
    const bool own = !m_view.builtIn;
    const bool idle = !m_view.running;
    const ResolvedInputs inputs = resolveStepInputs(steps);
    const QString n = QString::number(i);

    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    const bool fork = s.runWhen == QLatin1String("failed") && inputs[i].size() == 1;
    if (fork) {
        const int w = inputs[i][0];
        QLabel* label = rowText(QStringLiteral("If step ") + QString::number(w + 1) + QStringLiteral(" (") +
                                    stepKindShortLabel(steps[w].kind) + QStringLiteral(") fails"),
                                9, TextTone::Warning, QFont::DemiBold);
        label->setObjectName(QStringLiteral("step-fork-label-") + n);
        outer->addWidget(label);
    } else if (!own && s.runWhen == QLatin1String("always")) {
        const QString text = inputs[i].isEmpty()
                                 ? QStringLiteral("Always runs")
                                 : QStringLiteral("Always runs after step ") + QString::number(inputs[i][0] + 1) +
                                       QStringLiteral(" (") + stepKindShortLabel(steps[inputs[i][0]].kind) +
                                       QStringLiteral("), whatever happened to it");
        QLabel* label = rowText(text, 9, TextTone::Secondary);
        label->setObjectName(QStringLiteral("step-always-label-") + n);
        outer->addWidget(label);
    }

    auto* card = new SettingsSection;
    card->setObjectName(QStringLiteral("step-card-") + n);
    card->body()->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    QLabel* number = rowText(QString::number(i + 1), 10, s.enabled ? TextTone::Accent : TextTone::Muted, QFont::Bold);
    number->setWordWrap(false);
    head->addWidget(number);
    if (own) {
        QList<ChoiceItem> kinds;
        for (const QString& k : stepKindChoices(s.kind))
            kinds.push_back({k, stepKindLabel(k), {}});
        auto* kind = new ChoiceBox(
            kinds, s.kind, [this, i](QVariant v) { changeKindAt(i, v.toString()); }, ChoiceBox::Width::fill);
        // Wide enough for its longest label at every interface scale.
        kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        kind->setObjectName(QStringLiteral("step-kind-") + n);
        head->addWidget(kind);
    } else {
        head->addWidget(rowText(stepKindLabel(s.kind), 10.5, TextTone::Primary, QFont::DemiBold));
    }
    if (!s.enabled) {
        QLabel* off = rowText(QStringLiteral("Off"), 8.5, TextTone::Muted, QFont::DemiBold);
        off->setObjectName(QStringLiteral("step-off-tag-") + n);
        off->setWordWrap(false);
        head->addWidget(off);
    }
    head->addStretch(1);
    if (m_view.editableKinds.contains(s.kind)) {
        auto* edit = new IconButton(QStringLiteral("settings"), editSettingsHint(s.kind));
        edit->setObjectName(QStringLiteral("step-edit-") + n);
        edit->setEnabled(idle);
        connect(edit, &QToolButton::clicked, this, [this, i] { emit editRequested(i); });
        head->addWidget(edit);
    }
    if (own) {
        auto* up = new QToolButton;
        up->setArrowType(Qt::UpArrow);
        up->setToolTip(QStringLiteral("Move up"));
        up->setObjectName(QStringLiteral("step-up-") + n);
        up->setEnabled(idle && i > 0);
        connect(up, &QToolButton::clicked, this, [this, i] { move(i, i - 1); });
        auto* down = new QToolButton;
        down->setArrowType(Qt::DownArrow);
        down->setToolTip(QStringLiteral("Move down"));
        down->setObjectName(QStringLiteral("step-down-") + n);
        down->setEnabled(idle && i + 1 < steps.size());
        connect(down, &QToolButton::clicked, this, [this, i] { move(i, i + 1); });
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove this step"));
        remove->setObjectName(QStringLiteral("step-remove-") + n);
        remove->setEnabled(idle);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAt(i); });
        head->addWidget(up);
        head->addWidget(down);
        head->addWidget(remove);
    }
    card->body()->addLayout(head);
    if (const QString summary = stepSummary(s, m_view.lookups); !summary.isEmpty()) {
        QLabel* l = rowText(summary, 9, TextTone::Secondary);
        l->setObjectName(QStringLiteral("step-summary-") + n);
        card->addWidget(l);
    }

    if (const std::optional<QString> note = stepJoinNote(steps, i)) {
        QLabel* l = rowText(*note, 9, TextTone::Muted);
        l->setObjectName(QStringLiteral("step-join-") + n);
        card->addWidget(l);
    }
    if (const std::optional<QString> warning = secondFallbackWarning(steps, i)) {
        QLabel* l = rowText(*warning, 9, TextTone::Warning);
        l->setObjectName(QStringLiteral("step-second-fallback-warning-") + n);
        card->addWidget(l);
    }

    auto* switches = new QHBoxLayout;
    switches->setSpacing(12);
    auto* toggle = new ToggleSwitch(switchText(s, i + 1 == steps.size()));
    toggle->setObjectName(QStringLiteral("step-switch-") + n);
    toggle->setChecked(s.enabled);
    toggle->setEnabled(idle);
    connect(toggle, &QAbstractButton::toggled, this, [this, i](bool on) { setEnabledAt(i, on); });
    switches->addWidget(toggle);
    const bool watched = !editorFallbacksOf(steps, i).isEmpty();
    auto* carry = new QCheckBox;
    carry->setObjectName(QStringLiteral("step-continue-") + n);
    carry->setChecked(s.continueOnFailure && s.runWhen != QLatin1String("failed"));
    carry->setEnabled(idle && !watched && s.runWhen != QLatin1String("failed"));
    connect(carry, &QCheckBox::toggled, this, [this, i](bool on) { setContinueAt(i, on); });
    QLabel* carryLabel = rowText(continueText(steps, i), 9.5, TextTone::Secondary);
    carryLabel->setObjectName(QStringLiteral("step-continue-label-") + n);
    switches->addWidget(carry);
    switches->addWidget(carryLabel, 1);
    card->body()->addLayout(switches);

    if (own && i > 0) {
        QList<ChoiceItem> options;
        for (const auto& [key, label] : runsWhenOptions(steps, i))
            options.push_back({key, label, {}});
        auto* when = new ChoiceBox(
            options, runsWhenChoice(s, i), [this, i](QVariant v) { setRunsWhenAt(i, v.toString()); },
            ChoiceBox::Width::fill);
        when->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        when->setObjectName(QStringLiteral("step-runs-when-") + n);
        when->setEnabled(idle);
        auto* line = new QHBoxLayout;
        line->addWidget(rowText(QStringLiteral("Runs when"), 9.5, TextTone::Secondary));
        line->addWidget(when);
        line->addStretch(1);
        card->body()->addLayout(line);
    }
    if (m_view.continueCleared && m_view.continueCleared->first == i) {
        QLabel* l = rowText(QStringLiteral("Step ") + QString::number(m_view.continueCleared->second + 1) +
                                QStringLiteral("'s \"Continue if this step fails\" was switched off: if the pipeline "
                                               "carried on past its failure, this step could never run."),
                            9, TextTone::Warning);
        l->setObjectName(QStringLiteral("step-continue-cleared-") + n);
        card->addWidget(l);
    }
    outer->addWidget(card);
    if (fork)
        outer->setContentsMargins(24, 0, 0, 0);
    return holder;
}

void StepListEditor::setEnabledAt(int i, bool on)
{
    if (i < 0 || i >= m_view.steps.size() || m_view.steps[i].enabled == on)
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].enabled = on;
    m_save(steps, std::nullopt);
}

void StepListEditor::setContinueAt(int i, bool on)
{
    if (i < 0 || i >= m_view.steps.size())
        return;
    if (on && (m_view.steps[i].runWhen == QLatin1String("failed") || !editorFallbacksOf(m_view.steps, i).isEmpty()))
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].continueOnFailure = on;
    m_save(steps, std::nullopt);
}

void StepListEditor::changeKindAt(int i, const QString& kind)
{
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size() || m_view.steps[i].kind == kind ||
        !stepKindChoices(m_view.steps[i].kind).contains(kind))
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].kind = kind;
    steps[i].settings = Json::object();
    m_save(steps, std::nullopt);
}

void StepListEditor::setRunsWhenAt(int i, const QString& key)
{
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size() || key == QLatin1String("custom") ||
        key == runsWhenChoice(m_view.steps[i], i))
        return;
    const RunsWhenApplied applied = applyRunsWhenChoice(m_view.steps, i, key);
    if (applied.steps == m_view.steps)
        return;
    std::optional<QPair<int, int>> cleared;
    if (applied.clearedContinue)
        cleared = QPair<int, int>(i, *applied.clearedContinue);
    m_save(applied.steps, cleared);
}

void StepListEditor::removeAt(int i)
{
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size())
        return;
    m_save(removeStepAt(m_view.steps, i).steps, std::nullopt);
}

void StepListEditor::move(int from, int to)
{
    if (m_view.builtIn)
        return;
    const StepMoved moved = moveStepTo(m_view.steps, from, to);
    if (moved.refusal) {
        emit refused(*moved.refusal);
        return;
    }
    if (moved.steps)
        m_save(*moved.steps, std::nullopt);
}

void StepListEditor::addStep()
{
    if (m_view.builtIn)
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps << newEditorStep();
    m_save(steps, std::nullopt);
}

}  // namespace pel
