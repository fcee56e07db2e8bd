// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/StepListEditor.h"

#include "pipelines/model/RunRules.h"
#include "pipelines/model/StepKindWords.h"
#include "pipelines/model/StepListRules.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QFrame>
#include <QPalette>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <utility>

namespace pel {

namespace step_list_editor {

// A wrapped label that measures its text once per width. Every layout pass
// over a long step list asks each label its height again (the layouts forget
// their answers whenever anything in the list changes), and shaping the text
// anew for each question is most of what opening a long pipeline costs.
class StepRowLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Answers from the heights kept for the current text and wrapping, and shapes the text only on
    // a miss. The cache fields are mutable because Qt declares this method const.
    int heightForWidth(int width) const override
    {
        // Setting a new text or wrapping sends no event that changeEvent below listens for, so
        // both are compared here. After a clear the loop finds nothing, which forces a new
        // measurement and brings m_measured and m_measuredWrap up to date.
        if (m_measured != text() || m_measuredWrap != wordWrap())
            m_heights.clear();
        for (const auto& [w, h] : m_heights) {
            if (w == width)
                return h;
        }
        const int h = QLabel::heightForWidth(width);
        // The widths a list is laid out at are few; an old one rarely comes back.
        if (m_heights.size() >= kWidths)
            m_heights.remove(0);
        // Kept in order of arrival, so index 0 is the oldest: with four widths stored, a fifth
        // pushes out the first one measured, even if it was asked for a moment ago.
        m_heights.push_back({width, h});
        m_measured = text();
        m_measuredWrap = wordWrap();
        return h;
    }

protected:
    // A font, style or margin change alters the height while text and wrapping stay equal, so the
    // comparison in heightForWidth would miss it and the old heights would be answered.
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    static constexpr int kWidths = 4;
    mutable QString m_measured;
    mutable bool m_measuredWrap = false;
    mutable QVarLengthArray<std::pair<int, int>, kWidths> m_heights;
};

// With no parent given, the caller must place the label in one, as the constructor does for
// m_empty.
QLabel* rowText(const QString& text, double points, TextTone tone, int weight = QFont::Normal,
                QWidget* parent = nullptr)
{
    auto* l = new StepRowLabel(text, parent);
    l->setWordWrap(true);
    // Plain text keeps Qt from guessing at rich text, so a summary or name with angle brackets in
    // it is shown as typed.
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, points, tone, weight);
    return l;
}

// The last step has no next step to send the file to, so its text leaves that part out.
QString switchText(const PipelineStep& s, bool last)
{
    if (s.enabled)
        return QStringLiteral("On");
    return last ? QStringLiteral("Off: this step is skipped")
                : QStringLiteral("Off: skipped, the file goes straight to the next step");
}

// The step's own run condition is tested first: a fallback gets the fallback wording even if
// another step waits for its failure. Both special wordings go with a box that contentOf shows
// disabled.
QString continueText(const QList<PipelineStep>& steps, int i)
{
    if (steps[i].runWhen == QLatin1String("failed"))
        return QStringLiteral("Continue if this step fails: off for a fallback. If it fails, the file stops.");
    const QList<int> fallbacks = editorFallbacksOf(steps, i);
    // The first fallback found is named, and indexes count from 0 while the user counts from 1:
    // fallbacks[0] == 3 reads "because step 4 runs when it fails".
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
    // Made once and kept for the editor's life. It stays hidden and outside the layout until
    // rebuild finds an empty list.
    m_empty = rowText({}, 10, TextTone::Muted);
    m_empty->setParent(this);
    m_empty->hide();
}

// Takes the view whole and redraws from it. This is where m_view gets replaced: the edit methods
// below hand a changed copy to m_save and leave m_view alone, so the rows follow an edit once a
// new view arrives here.
void StepListEditor::show(StepListView view)
{
    m_view = std::move(view);
    rebuild();
}

// Works out the content of each row first, then finds a widget for it: a shown row with equal
// content, a spare one, or a new build. Rows left over become spares, and the layout is filled
// again in step order.
void StepListEditor::rebuild()
{
    const ResolvedInputs inputs = resolveStepInputs(m_view.steps);
    QList<Row> rows;
    rows.reserve(m_view.steps.size());
    // The widget starts as null, which marks the row as still to be matched; what is null after
    // both passes gets built.
    for (int i = 0; i < m_view.steps.size(); ++i)
        rows.push_back({contentOf(i, inputs), nullptr});

    // Shown rows first, so an unchanged row stays where it is; then the spares.
    const auto take = [](QList<Row>& from, const StepRowContent& c) -> QWidget* {
        for (qsizetype k = 0; k < from.size(); ++k) {
            if (from[k].content == c) {
                QWidget* w = from[k].widget;
                // A match leaves its list, so two rows can't claim the same widget, and what
                // remains in m_live afterwards is exactly what is no longer shown.
                from.removeAt(k);
                return w;
            }
        }
        return nullptr;
    };
    for (Row& r : rows)
        r.widget = take(m_live, r.content);
    for (Row& r : rows) {
        if (!r.widget)
            r.widget = take(m_spare, r.content);
    }

    // Hidden while the rows change, so they are shown and laid out once, together.
    const bool shown = !isHidden();
    // Hiding the editor doesn't mark its rows as hidden themselves, so the isHidden tests on rows
    // below still tell a shown row from a spare.
    if (shown)
        hide();
    // This deletes the layout items and not the widgets in them, which stay children of the editor
    // and are added again below or set aside.
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    // Hidden and kept aside, not deleted, as a control of the row may be the sender.
    for (Row& old : m_live) {
        old.widget->hide();
        setAside(old.widget, true);
        m_spare.push_back(std::move(old));
    }
    m_live.clear();
    // The oldest spares go first. deleteLater waits for the event loop, because the click that led
    // here may still be running inside a control of that row.
    while (m_spare.size() > kSpareRows)
        m_spare.takeFirst().widget->deleteLater();

    if (m_view.steps.isEmpty()) {
        m_empty->setText(m_view.builtIn ? QStringLiteral("This built-in pipeline has no steps.")
                                        : QStringLiteral("This pipeline has no steps yet."));
        m_rows->addWidget(m_empty);
        m_empty->show();
    } else {
        m_empty->hide();
    }
    for (Row& r : rows) {
        // A hidden row came from the spares. Its names must be turned back before resetControls,
        // which finds the controls by their "step-" names and would silently skip them under the
        // spare ones.
        if (r.widget && r.widget->isHidden()) {
            setAside(r.widget, false);
            resetControls(r.widget, r.content);
        } else if (r.widget) {
            resetControls(r.widget, r.content);
        } else
            r.widget = build(r.content);
        // The layout was emptied above, so adding the rows in this order is what puts them in step
        // order, kept and new ones alike.
        m_rows->addWidget(r.widget);
        // A new row shows with the editor; shown now, it would be laid out on
        // its own first, at a width it never has.
        if (r.widget->isHidden())
            r.widget->show();
    }
    // Each row now has a widget, so later rebuilds can use m_live without testing for null.
    m_live = std::move(rows);
    // Named with its class because show(StepListView) hides the inherited show() in this class.
    if (shown)
        QWidget::show();
}

// Gathers what a row displays into one comparable value. The build methods draw from this value
// and not from m_view, so anything new a row should show has to be added here too; otherwise a
// kept row would go on showing the old state.
StepRowContent StepListEditor::contentOf(int i, const ResolvedInputs& inputs) const
{
    const QList<PipelineStep>& steps = m_view.steps;
    const PipelineStep& s = steps[i];
    StepRowContent c;
    // The index belongs to the content because the row's handlers and object names are bound to
    // it: a step that moves from 2 to 1 can't go on using a row whose buttons act on 2.
    c.index = i;
    c.own = !m_view.builtIn;
    c.idle = !m_view.running;
    c.enabled = s.enabled;
    c.first = i == 0;
    c.last = i + 1 == steps.size();
    c.kind = s.kind;
    // The label names one step, so it needs exactly one input. With inputs[i] == {1} it reads "If
    // step 2 (...) fails"; with none or several, the row gets no fork label and build doesn't set
    // its card in.
    if (s.runWhen == QLatin1String("failed") && inputs[i].size() == 1) {
        const int w = inputs[i][0];
        c.forkLabel = QStringLiteral("If step ") + QString::number(w + 1) + QStringLiteral(" (") +
                      stepKindShortLabel(steps[w].kind) + QStringLiteral(") fails");
    } else if (!c.own && s.runWhen == QLatin1String("always")) {
        // Only a built-in pipeline gets this line, as a user's own steps after the first have the
        // "Runs when" choice instead. The empty case comes first because inputs[i][0] needs an
        // entry.
        c.alwaysLabel = inputs[i].isEmpty()
                            ? QStringLiteral("Always runs")
                            : QStringLiteral("Always runs after step ") + QString::number(inputs[i][0] + 1) +
                                  QStringLiteral(" (") + stepKindShortLabel(steps[inputs[i][0]].kind) +
                                  QStringLiteral("), whatever happened to it");
    }
    if (c.own)
        c.kindChoices = stepKindChoices(s.kind);
    c.editable = m_view.editableKinds.contains(s.kind);
    c.summary = stepSummary(s, m_view.lookups);
    c.joinNote = stepJoinNote(steps, i).value_or(QString());
    c.fallbackWarning = secondFallbackWarning(steps, i).value_or(QString());
    c.switchText = switchText(s, c.last);
    const bool watched = !editorFallbacksOf(steps, i).isEmpty();
    // A fallback is shown unchecked whatever its stored flag says, to agree with the text from
    // continueText.
    c.carryChecked = s.continueOnFailure && s.runWhen != QLatin1String("failed");
    // Locked for a fallback and for a step that has one. setContinueAt refuses to switch the flag
    // on in the same two cases, so the two conditions have to change together.
    c.carryEnabled = c.idle && !watched && s.runWhen != QLatin1String("failed");
    c.continueText = continueText(steps, i);
    // The first step has nothing before it to depend on. Its options stay empty, and addSwitches
    // then leaves the "Runs when" line out.
    if (c.own && i > 0) {
        c.runsWhenOptions = runsWhenOptions(steps, i);
        c.runsWhenChoice = runsWhenChoice(s, i);
    }
    // The pair is (step whose condition was changed, step whose flag was switched off), the order
    // setRunsWhenAt passes to m_save. With (3, 1), the note appears on the row of step 4 and
    // speaks of step 2.
    if (m_view.continueCleared && m_view.continueCleared->first == i)
        c.continueCleared = QStringLiteral("Step ") + QString::number(m_view.continueCleared->second + 1) +
                            QStringLiteral(
                                "'s \"Continue if this step fails\" was switched off: if the pipeline "
                                "carried on past its failure, this step could never run.");
    return c;
}

void StepListEditor::setAside(QWidget* row, bool aside)
{
    // A row set aside stays in the editor, as moving controls to another parent
    // styles them all again; its names change so that a search finds the rows shown.
    static const QString prefix = QStringLiteral("spare-");
    // The search goes through all levels below the row. Names without the expected prefix are left
    // alone, so a kit control's own inner names survive: "step-edit-2" becomes "spare-step-edit-2"
    // and later turns back.
    for (QObject* o : row->findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (aside && name.startsWith(QLatin1String("step-")))
            o->setObjectName(prefix + name);
        else if (!aside && name.startsWith(prefix))
            o->setObjectName(name.mid(prefix.size()));
    }
}

void StepListEditor::resetControls(QWidget* row, const StepRowContent& c)
{
    // A kept row may show a click the store did not take; it shows the list again.
    const QString n = QString::number(c.index);
    // Each lookup may find nothing, since a built-in row has no kind box and a first step no "Runs
    // when" box.
    if (auto* toggle = row->findChild<ToggleSwitch*>(QStringLiteral("step-switch-") + n)) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(c.enabled);
    }
    if (auto* carry = row->findChild<QCheckBox*>(QStringLiteral("step-continue-") + n)) {
        // The block matters most here: setContinueAt doesn't compare with the stored flag, so an
        // unblocked reset would save the list again from within a rebuild.
        const QSignalBlocker block(carry);
        carry->setChecked(c.carryChecked);
    }
    // No signal block is needed for the two boxes: changeKindAt and setRunsWhenAt both return
    // early when given the value the view already holds.
    if (auto* kind = row->findChild<ChoiceBox*>(QStringLiteral("step-kind-") + n))
        kind->setSelectedValue(c.kind);
    if (auto* when = row->findChild<ChoiceBox*>(QStringLiteral("step-runs-when-") + n))
        when->setSelectedValue(c.runsWhenChoice);
}

// Makes the top line of a card. The controls are children of the card from the start, while the
// layout returned has no parent until build adds it to the card's body.
QHBoxLayout* StepListEditor::buildHead(const StepRowContent& c, SettingsSection* card)
{
    const int i = c.index;
    const QString n = QString::number(i);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    QLabel* number =
        rowText(QString::number(i + 1), 10, c.enabled ? TextTone::Accent : TextTone::Muted, QFont::Bold, card);
    number->setWordWrap(false);
    head->addWidget(number);
    if (c.own) {
        QList<ChoiceItem> kinds;
        for (const QString& k : c.kindChoices)
            kinds.push_back({k, stepKindLabel(k), {}});
        // The handler keeps the index by value, as c is gone by the time the user picks something.
        // The other handlers of a row do the same.
        auto* kind = new ChoiceBox(
            kinds, c.kind, [this, i](QVariant v) { changeKindAt(i, v.toString()); }, PelComboWidth::fill, {}, card);
        // Wide enough for its longest label at every interface scale: the box's
        // own measure of its fixed items, taken again when the scale sets its font.
        kind->setObjectName(QStringLiteral("step-kind-") + n);
        head->addWidget(kind);
    } else {
        head->addWidget(rowText(stepKindLabel(c.kind), 10.5, TextTone::Primary, QFont::DemiBold, card));
    }
    if (!c.enabled) {
        QLabel* off = rowText(QStringLiteral("Off"), 8.5, TextTone::Muted, QFont::DemiBold, card);
        off->setObjectName(QStringLiteral("step-off-tag-") + n);
        off->setWordWrap(false);
        head->addWidget(off);
    }
    head->addStretch(1);
    if (c.editable) {
        auto* edit = new IconButton(QStringLiteral("pencil"), editSettingsHint(c.kind), card);
        edit->setObjectName(QStringLiteral("step-edit-") + n);
        edit->setEnabled(c.idle);
        // Opening the settings is left to whoever listens; the list itself stays as it is.
        connect(edit, &QToolButton::clicked, this, [this, i] { emit editRequested(i); });
        head->addWidget(edit);
    }
    if (c.own) {
        auto* up = new QToolButton(card);
        up->setArrowType(Qt::UpArrow);
        up->setToolTip(QStringLiteral("Move up"));
        up->setObjectName(QStringLiteral("step-up-") + n);
        // At the ends of the list the matching arrow is off, so a click can't ask for index -1 or
        // for one past the last.
        up->setEnabled(c.idle && !c.first);
        connect(up, &QToolButton::clicked, this, [this, i] { move(i, i - 1); });
        auto* down = new QToolButton(card);
        down->setArrowType(Qt::DownArrow);
        down->setToolTip(QStringLiteral("Move down"));
        down->setObjectName(QStringLiteral("step-down-") + n);
        down->setEnabled(c.idle && !c.last);
        connect(down, &QToolButton::clicked, this, [this, i] { move(i, i + 1); });
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove this step"), card);
        remove->setObjectName(QStringLiteral("step-remove-") + n);
        remove->setEnabled(c.idle);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAt(i); });
        head->addWidget(up);
        head->addWidget(down);
        head->addWidget(remove);
    }
    return head;
}

void StepListEditor::addSwitches(const StepRowContent& c, SettingsSection* card)
{
    const int i = c.index;
    const QString n = QString::number(i);
    auto* switches = new QHBoxLayout;
    switches->setSpacing(12);
    auto* toggle = new ToggleSwitch(c.switchText, card);
    toggle->setObjectName(QStringLiteral("step-switch-") + n);
    // Set before the signal is connected, so building a row doesn't count as a click and saves
    // nothing. The check box below follows the same order.
    toggle->setChecked(c.enabled);
    toggle->setEnabled(c.idle);
    connect(toggle, &QAbstractButton::toggled, this, [this, i](bool on) { setEnabledAt(i, on); });
    switches->addWidget(toggle);
    // The box has no text of its own because a QCheckBox doesn't wrap; the long sentences from
    // continueText go in a wrapping label beside it, which takes the spare width.
    auto* carry = new QCheckBox(card);
    carry->setObjectName(QStringLiteral("step-continue-") + n);
    carry->setChecked(c.carryChecked);
    carry->setEnabled(c.carryEnabled);
    connect(carry, &QCheckBox::toggled, this, [this, i](bool on) { setContinueAt(i, on); });
    QLabel* carryLabel = rowText(c.continueText, 9.5, TextTone::Secondary, QFont::Normal, card);
    carryLabel->setObjectName(QStringLiteral("step-continue-label-") + n);
    switches->addWidget(carry);
    switches->addWidget(carryLabel, 1);
    card->body()->addLayout(switches);

    if (!c.runsWhenOptions.isEmpty()) {
        QList<ChoiceItem> options;
        for (const auto& [key, label] : c.runsWhenOptions)
            options.push_back({key, label, {}});
        auto* when = new ChoiceBox(
            options, c.runsWhenChoice, [this, i](QVariant v) { setRunsWhenAt(i, v.toString()); }, PelComboWidth::fill,
            {}, card);
        when->setObjectName(QStringLiteral("step-runs-when-") + n);
        when->setEnabled(c.idle);
        auto* line = new QHBoxLayout;
        line->addWidget(rowText(QStringLiteral("Runs when"), 9.5, TextTone::Secondary, QFont::Normal, card));
        line->addWidget(when);
        line->addStretch(1);
        card->body()->addLayout(line);
    }
}

// Builds a row from top to bottom: the fork or always label, then the card with its head, summary,
// notes and switches. Texts that are empty get no label, so they take no space.
QWidget* StepListEditor::build(const StepRowContent& c)
{
    const int i = c.index;
    const QString n = QString::number(i);

    // Each control is made inside its row, and the row inside the editor: a
    // control moved into another parent is styled again, with all it holds.
    auto* holder = new QWidget(this);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    if (!c.forkLabel.isEmpty()) {
        QLabel* label = rowText(c.forkLabel, 9, TextTone::Warning, QFont::DemiBold, holder);
        label->setObjectName(QStringLiteral("step-fork-label-") + n);
        outer->addWidget(label);
    } else if (!c.alwaysLabel.isEmpty()) {
        QLabel* label = rowText(c.alwaysLabel, 9, TextTone::Secondary, QFont::Normal, holder);
        label->setObjectName(QStringLiteral("step-always-label-") + n);
        outer->addWidget(label);
    }

    auto* card = new SettingsSection({}, holder);
    card->setObjectName(QStringLiteral("step-card-") + n);
    card->body()->setContentsMargins(12, 10, 12, 10);
    card->body()->addLayout(buildHead(c, card));
    if (!c.summary.isEmpty()) {
        QLabel* l = rowText(c.summary, 9, TextTone::Secondary, QFont::Normal, card);
        l->setObjectName(QStringLiteral("step-summary-") + n);
        card->addWidget(l);
    }
    if (!c.joinNote.isEmpty()) {
        QLabel* l = rowText(c.joinNote, 9, TextTone::Muted, QFont::Normal, card);
        l->setObjectName(QStringLiteral("step-join-") + n);
        card->addWidget(l);
    }
    if (!c.fallbackWarning.isEmpty()) {
        QLabel* l = rowText(c.fallbackWarning, 9, TextTone::Warning, QFont::Normal, card);
        l->setObjectName(QStringLiteral("step-second-fallback-warning-") + n);
        card->addWidget(l);
    }

    addSwitches(c, card);
    // Comes after the switches, so the note about a cleared flag stands below the controls it
    // explains.
    if (!c.continueCleared.isEmpty()) {
        QLabel* l = rowText(c.continueCleared, 9, TextTone::Warning, QFont::Normal, card);
        l->setObjectName(QStringLiteral("step-continue-cleared-") + n);
        card->addWidget(l);
    }
    if (c.forkLabel.isEmpty()) {
        outer->addWidget(card);
    } else {
        // A fallback's card is set in, with a rule in the warning colour along its left side.
        outer->setContentsMargins(24, 0, 0, 0);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* rule = new QFrame(holder);
        rule->setObjectName(QStringLiteral("step-fork-rule-") + n);
        rule->setFixedWidth(3);
        // A bare QFrame draws no line here; the colour is its background, filled from the
        // palette's Window role that paint sets.
        rule->setAutoFillBackground(true);
        const auto paint = [rule] {
            QPalette p = rule->palette();
            p.setColor(QPalette::Window, warningTextColor(KitTheme::current().isDark()));
            rule->setPalette(p);
        };
        paint();
        // The rule is the context object, so the connection ends when the rule is deleted and
        // paint never runs on a dead pointer.
        connect(&KitTheme::current(), &KitTheme::changed, rule, paint);
        line->addWidget(rule);
        line->addWidget(card, 1);
        outer->addLayout(line);
    }
    return holder;
}

// Also works on a built-in pipeline, unlike the changes of kind, condition and order below. An
// equal value returns early, so no save is made for it.
void StepListEditor::setEnabledAt(int i, bool on)
{
    if (i < 0 || i >= m_view.steps.size() || m_view.steps[i].enabled == on)
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].enabled = on;
    m_save(steps, std::nullopt, {});
}

void StepListEditor::setContinueAt(int i, bool on)
{
    if (i < 0 || i >= m_view.steps.size())
        return;
    // Carrying on past a failure would leave a fallback with nothing to react to. Switching off is
    // let through, so a flag already stored on such a step can still be cleared.
    if (on && (m_view.steps[i].runWhen == QLatin1String("failed") || !editorFallbacksOf(m_view.steps, i).isEmpty()))
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].continueOnFailure = on;
    m_save(steps, std::nullopt, {});
}

void StepListEditor::changeKindAt(int i, const QString& kind)
{
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size() || m_view.steps[i].kind == kind ||
        !stepKindChoices(m_view.steps[i].kind).contains(kind))
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps[i].kind = kind;
    // The settings belong to the old kind and would mean nothing to the new one, so the step
    // starts again from an empty map.
    steps[i].settings = Json::object();
    m_save(steps, std::nullopt, {});
}

void StepListEditor::setRunsWhenAt(int i, const QString& key)
{
    // "custom" stands for a condition the other options don't express; picking it names no new
    // condition, so there is nothing to apply.
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size() || key == QLatin1String("custom") ||
        key == runsWhenChoice(m_view.steps[i], i))
        return;
    // The new condition can require another step's continue flag to be switched off. The result
    // carries both changes, so they are saved together, and the index of that step goes along for
    // the note that contentOf writes.
    const RunsWhenApplied applied = applyRunsWhenChoice(m_view.steps, i, key);
    if (applied.steps == m_view.steps)
        return;
    std::optional<QPair<int, int>> cleared;
    if (applied.clearedContinue)
        cleared = QPair<int, int>(i, *applied.clearedContinue);
    m_save(applied.steps, cleared, {});
}

void StepListEditor::removeAt(int i)
{
    if (m_view.builtIn || i < 0 || i >= m_view.steps.size())
        return;
    // Taking a step out can affect the steps that depended on it, so the removal also reports what
    // it changed, and that goes to m_save as its third argument.
    StepRemoved removed = removeStepAt(m_view.steps, i);
    m_save(std::move(removed.steps), std::nullopt, std::move(removed.changed));
}

void StepListEditor::move(int from, int to)
{
    if (m_view.builtIn)
        return;
    // There are three outcomes: a refusal with its reason, which is emitted and saves nothing; a
    // new list, which is saved; or neither, and then nothing happens.
    const StepMoved moved = moveStepTo(m_view.steps, from, to);
    if (moved.refusal) {
        emit refused(*moved.refusal);
        return;
    }
    if (moved.steps)
        m_save(*moved.steps, std::nullopt, {});
}

// The new step goes at the end, so the indexes of the existing steps, and with them their
// conditions, stay as they are.
void StepListEditor::addStep()
{
    if (m_view.builtIn)
        return;
    QList<PipelineStep> steps = m_view.steps;
    steps << newEditorStep();
    m_save(steps, std::nullopt, {});
}

}  // namespace pel
