// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/RuleCard.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/SettingsPieces.h"
#include "naming/editor/RuleTexts.h"
#include "naming/editor/ui/NumberStepper.h"
#include "naming/editor/ui/RenameProfileEditor.h"
#include "naming/rules/RenameRule.h"
#include "naming/rules/ui/EditorLook.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows a check line under a field (10 pt), or hides the label for none.
void showCheckLine(QLabel* label, const std::optional<CheckLine>& line)
{
    // Without a line only the visibility changes: the old text, colour and checkTone stay on the
    // hidden label, so checkTone means something only while the label is visible.
    label->setVisible(line.has_value());
    if (!line)
        return;
    label->setText(line->text);
    // Two severities have their own colour; whatever else arrives is drawn in the error red.
    QColor c = line->severity == NoticeSeverity::Success   ? successGreen()
               : line->severity == NoticeSeverity::Warning ? themeWarningInk()
                                                           : errorRed();
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt;").arg(cssColor(c)));
    label->setProperty("checkTone", int(line->severity));
}

// The text goes in through the constructor, before a caller connects textChanged, so building a
// box never counts as an edit of the rule. The box has no parent until the caller puts it in a
// layout.
QLineEdit* ruleMonoBox(const QString& text, const QString& placeholder)
{
    auto* box = new QLineEdit(text);
    box->setPlaceholderText(placeholder);
    box->setFont(monoFont(12));
    return box;
}

// Puts a small caption above the field. Both become children of the returned widget, which itself
// waits for the caller's layout to give it a parent.
QWidget* ruleField(const QString& label, QWidget* field)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(makeLabel(label, 10, themeMuted()));
    l->addWidget(field);
    return w;
}

// A header that opens and closes its body.
QWidget* ruleSection(QLabel* title, QWidget* body, bool open)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 0);
    l->setSpacing(4);
    auto* toggle = new QToolButton;
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    // The state is set before the signal is connected, so the handler does not run for it; that is
    // why the arrow and the body's visibility are also set by hand for the starting state.
    toggle->setChecked(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(toggle);
    row->addWidget(title, 1);
    l->addLayout(row);
    l->addWidget(body);
    // The body is already in the layout and so has a parent. Showing it while still parentless
    // would open it as a window of its own.
    body->setVisible(open);
    // The open state lives only in these widgets, not in the draft. A rebuilt card starts again
    // from the value passed as open.
    QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body](bool on) {
        body->setVisible(on);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    title->setCursor(Qt::PointingHandCursor);
    toggle->setObjectName(QStringLiteral("sectionToggle"));
    return w;
}

}  // namespace

// Builds the widgets mostly empty and leaves the texts, colours and visibility to the refresh at
// the end. The card keeps the editor and an index, not a copy of the rule, so what it shows is
// read from the draft. Whether the card is open is settled here: the clear button and the body are
// made only now, so opening or closing needs a new card.
RuleCard::RuleCard(RenameProfileEditor* editor, int index, QWidget* parent)
    : QFrame(parent), m_editor(editor), m_index(index)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_conditionBar = new QWidget;
    auto* bar = new QHBoxLayout(m_conditionBar);
    bar->setContentsMargins(10, 4, 6, 4);
    auto* condIcon = new QLabel;
    condIcon->setPixmap(cachedIconPixmap(QStringLiteral("info"), themeAccent(), 12));
    bar->addWidget(condIcon);
    m_conditionText = new QLabel;
    m_conditionText->setObjectName(QStringLiteral("condText"));
    bar->addWidget(m_conditionText, 1);
    if (isOpen()) {
        auto* clear = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Clear condition"));
        m_controls.insert(QStringLiteral("Clear condition"), clear);
        connect(clear, &QToolButton::clicked, this, [this] {
            // Resets the four condition fields together, with "truthy" as the neutral operator. It
            // asks for a rebuild because the boxes in the body still hold the old texts, and
            // refresh does not write into input fields.
            edit(
                [](RenameRule& r) {
                    r.condition.clear();
                    r.conditionOperator = QStringLiteral("truthy");
                    r.conditionValue.clear();
                    r.conditionNegate = false;
                },
                true);
        });
        bar->addWidget(clear);
    }
    m_conditionBar->setObjectName(QStringLiteral("condBar"));
    // Makes this plain QWidget paint the background that listStyleSheet sets for condBar.
    m_conditionBar->setAttribute(Qt::WA_StyledBackground);
    col->addWidget(m_conditionBar);

    m_header = new QWidget;
    m_header->setCursor(Qt::PointingHandCursor);
    auto* hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(10, 8, 8, 8);
    hl->setSpacing(8);
    // The index counts from 0 and the badge from 1, so index 2 shows 3. Refresh does not touch the
    // badge, so a card whose place changes has to be built anew.
    m_badge = new QLabel(QString::number(index + 1));
    // The 22 pixel square and the 11px radius in listStyleSheet belong together: half the side
    // gives a circle. Change one with the other.
    m_badge->setFixedSize(22, 22);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setObjectName(QStringLiteral("badge"));
    hl->addWidget(m_badge);
    m_type = new QLabel;
    m_type->setObjectName(QStringLiteral("type"));
    hl->addWidget(m_type);
    m_summary = new QLabel;
    m_summary->setFont(monoFont(10));
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setMinimumWidth(40);
    // Ignoring the text's own width keeps a long summary from widening the card. It takes the
    // space left over, down to 40 pixels, and the full text stays reachable in the tooltip that
    // refresh sets.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hl->addWidget(m_summary, 1);
    m_scope = new QLabel;
    m_scope->setContentsMargins(6, 2, 6, 2);
    m_scope->setObjectName(QStringLiteral("scope"));
    hl->addWidget(m_scope);
    m_enable = new QToolButton;
    m_enable->setAutoRaise(true);
    m_enable->setToolTip(QStringLiteral("Enabled"));
    connect(m_enable, &QToolButton::clicked, this, [this] {
        m_editor->draft().toggleEnabled(m_index);
        m_editor->rebuildRules();
    });
    hl->addWidget(m_enable);
    m_chevron = new QLabel;
    hl->addWidget(m_chevron);
    // The header's labels ignore mouse events, so a release on them travels up to the header and
    // reaches this filter. The enable button accepts its own left clicks, so those do not also
    // open or close the card.
    m_header->installEventFilter(this);
    col->addWidget(m_header);

    if (isOpen())
        col->addWidget(buildBody());
    // Has to come last: it runs the check updates and fills the section headers that buildBody
    // registers, and their labels need a parent before they are made visible.
    refresh();
}

// Looks the rule up anew at each call, without a range check, so m_index must still lie inside the
// draft's list. Do not keep the reference across anything that adds, removes or moves rules, since
// it points into that list.
RenameRule& RuleCard::rule() const
{
    return m_editor->draft().rules[m_index];
}

// The draft holds a single expanded index, so at most one index counts as open at a time.
bool RuleCard::isOpen() const
{
    return m_editor->draft().expanded == m_index;
}

// Finds an input by the key it was registered under: a caption, a tooltip or, for quick
// conditions, "preset:" plus the label. The result is null for an unknown name and for controls
// this card did not build, such as "Compare to" under the "truthy" operator or body fields on a
// closed card.
QWidget* RuleCard::control(const QString& name) const
{
    return m_controls.value(name);
}

bool RuleCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        // The timer's lambda takes copies of the index and the editor instead of the card, so it
        // does not depend on the card still existing. With the editor as context, it is dropped if
        // the editor goes first.
        const int i = m_index;
        RenameProfileEditor* editor = m_editor;
        // The zero delay lets this event finish before the cards are rebuilt, so the header is not
        // replaced while its own event is being delivered.
        QTimer::singleShot(0, editor, [editor, i] {
            editor->draft().toggleCard(i);
            editor->rebuildRules();
        });
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The path by which the input fields write to the rule. The change reaches the draft at once; what
// differs is how the card catches up. Without rebuild, refresh updates it in place, which keeps
// focus and cursor in the box being typed in. Pass true when the change decides which controls
// exist or alters values that other inputs display, as with the type, the operator or a quick
// condition.
void RuleCard::edit(const std::function<void(RenameRule&)>& change, bool rebuild)
{
    change(rule());
    if (rebuild) {
        RenameProfileEditor* editor = m_editor;
        // The change above is already made; only the rebuild waits for the event loop, so the
        // signal handler that called edit returns first.
        QTimer::singleShot(0, editor, [editor] { editor->rebuildRules(); });
    } else {
        refresh();
    }
}

// Brings what is derived from the rule up to date: header, condition bar, section titles, check
// lines and look. It leaves the input fields alone, so it can run on each keystroke without
// disturbing the typing.
void RuleCard::refresh()
{
    const RenameRule& r = rule();
    const bool open = isOpen();
    m_type->setText(ruleTypeLabel(r.type));
    m_summary->setText(ruleSummary(r));
    m_summary->setToolTip(ruleSummary(r));
    m_scope->setText(renameRuleScopeName(r.scope));
    m_enable->setToolTip(r.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    m_enable->setIcon(
        QIcon(cachedIconPixmap(QStringLiteral("success"), r.enabled ? successGreen() : themeMuted(), 16)));
    const QPixmap chevron = cachedIconPixmap(QStringLiteral("chevron-down"), themeMuted(), 14);
    // There is one picture for both states: turned by 180 degrees, the downward chevron points up
    // on an open card.
    m_chevron->setPixmap(open ? chevron.transformed(QTransform().rotate(180)) : chevron);
    const QString cond = describeRuleCondition(r);
    m_conditionBar->setVisible(!cond.isEmpty());
    m_conditionText->setText(cond);
    // Only the sections of an open card create these two header labels, so a closed card skips
    // both blocks.
    if (m_conditionHeader) {
        if (r.condition.isEmpty()) {
            m_conditionHeader->setText(QStringLiteral("Condition (optional)"));
            m_conditionHeader->setStyleSheet(QStringLiteral("font-size: 11pt; color: %1;").arg(cssColor(themeMuted())));
        } else {
            m_conditionHeader->setText(QStringLiteral("Condition: ") + cond);
            m_conditionHeader->setStyleSheet(
                QStringLiteral("font-size: 11pt; color: %1;").arg(cssColor(themeAccent())));
        }
    }
    if (m_filterHeader)
        m_filterHeader->setText(r.fileFilter.isEmpty() ? QStringLiteral("File filter (optional)")
                                                       : QStringLiteral("Filter: ") + r.fileFilter);
    // The two lists run in parallel: checkLabel appends to both, so update i belongs to label i.
    // Adding to just one of them would break this loop.
    for (int i = 0; i < m_checks.size(); ++i)
        m_checkUpdates[i](m_checks[i]);
    restyle();
}

// Open wins over disabled: a disabled rule that is open gets "open", and only once closed does it
// show "off".
void RuleCard::restyle()
{
    const RenameRule& r = rule();
    const QString look = isOpen() ? QStringLiteral("open") : r.enabled ? QStringLiteral("on") : QStringLiteral("off");
    setObjectName(QStringLiteral("ruleCard"));
    // Refresh comes here on each edit, so an unchanged look returns early and spares the repolish.
    // On a new card the property is unset and reads as an empty string, which matches none of the
    // three looks, so the first call goes through.
    if (property("look").toString() == look)
        return;
    setProperty("look", look);
    // Only a card already shown needs its look applied again; a new one is
    // polished with it.
    if (testAttribute(Qt::WA_WState_Polished)) {
        // Selectors on a dynamic property are not evaluated again when the property changes, hence
        // the unpolish and polish. The children need it too, because the badge and type rules
        // depend on the look of the card around them.
        for (QWidget* w : findChildren<QWidget*>() << this) {
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
}

// The object names and the look values here must match those set in the constructor and in
// restyle. There is no block for "on": such a card takes the base rules, which the more specific
// "open" and "off" selectors override.
QString RuleCard::listStyleSheet()
{
    // The cards' looks live in the list's one sheet: a sheet per card cost
    // more than building the card.
    QColor tint = themeAccent();
    tint.setAlphaF(0.12);
    QColor faint = themeMuted();
    faint.setAlphaF(0.35);
    const QString accent = cssColor(themeAccent());
    const QString muted = cssColor(themeMuted());
    // The placeholders are numbered separately in the two strings: muted is %7 in the first and %1
    // in the second, accent is %3 and then %4. When adding a colour, count within its own string.
    return QStringLiteral(
               "QFrame#ruleCard { border: 1px solid %1; border-radius: 8px; background: %2; }"
               " QFrame#ruleCard[look=\"open\"] { border: 2px solid %3; }"
               " QFrame#ruleCard[look=\"off\"] { border: 1px solid %4; background: %5; }"
               " QLabel#badge { background: %3; color: %6; border-radius: 11px; font-weight: 600; }"
               " QFrame#ruleCard[look=\"off\"] QLabel#badge { background: %7; color: %8; }"
               " QLabel#type { font-weight: 600; color: %9; }"
               " QFrame#ruleCard[look=\"off\"] QLabel#type { color: %7; }")
               .arg(cssColor(themeBorder()), cssColor(themeCard()), accent, cssColor(faint), cssColor(themePanel()),
                    cssColor(readableTextOn(themeAccent())), muted, cssColor(readableTextOn(themeMuted())),
                    cssColor(themePrimaryText())) +
           QStringLiteral(
               " QLabel#summary { color: %1; }"
               " QLabel#scope { background: %2; color: %1; border-radius: 4px; font-size: 9pt; }"
               " QWidget#condBar { background: %3; }"
               " QLabel#condText { color: %4; font-size: 10pt; }")
               .arg(muted, cssColor(themeControlFill()), cssColor(tint), accent);
}

// Registers a label together with the function that fills it. The label starts empty and gets its
// first result from the refresh that ends the constructor. Entries are not removed again, so call
// this only while the body is being built.
QLabel* RuleCard::checkLabel(std::function<void(QLabel*)> update)
{
    auto* l = new QLabel;
    l->setWordWrap(true);
    m_checks.append(l);
    m_checkUpdates.append(std::move(update));
    return l;
}

QWidget* RuleCard::buildBody()
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 4, 12, 12);
    col->setSpacing(8);
    // This reference serves only to fill the controls during the build. The handlers do not
    // capture it; they go through edit, which fetches the rule again when it is needed.
    const RenameRule& r = rule();
    const int count = int(m_editor->draft().rules.size());

    auto* row = new QHBoxLayout;
    QList<ChoiceItem> types;
    for (RenameRuleType t : allRenameRuleTypes())
        types.append({QVariant(int(t)), ruleTypeLabel(t), {}});
    // Changes the type alone; pattern, replacement, position and count stay in the rule. The
    // rebuild is needed because buildTypeEditor chooses its inputs by type.
    auto* type = new ChoiceBox(
        types, QVariant(int(r.type)),
        [this](QVariant v) { edit([v](RenameRule& x) { x.type = RenameRuleType(v.toInt()); }, true); },
        PelComboWidth::compact);
    m_controls.insert(QStringLiteral("type"), type);
    row->addWidget(type);
    QList<ChoiceItem> scopes;
    for (RenameRuleScope s : {RenameRuleScope::fullName, RenameRuleScope::filenameOnly, RenameRuleScope::extensionOnly})
        scopes.append({QVariant(int(s)), renameRuleScopeName(s), {}});
    // No other input depends on the scope, so refreshing the header label is enough and no rebuild
    // is asked for.
    auto* scope = new ChoiceBox(
        scopes, QVariant(int(r.scope)),
        [this](QVariant v) { edit([v](RenameRule& x) { x.scope = RenameRuleScope(v.toInt()); }); },
        PelComboWidth::compact);
    m_controls.insert(QStringLiteral("scope"), scope);
    row->addWidget(scope);
    row->addStretch();
    // Makes one icon button whose tooltip is also its key in m_controls. The click handler copies
    // fn, since it outlives this function.
    const auto action = [&](const QString& icon, const QString& tip, std::function<void(ProfileDraft&, int)> fn) {
        auto* b = new IconButton(icon, tip);
        m_controls.insert(tip, b);
        connect(b, &QToolButton::clicked, this, [this, fn] {
            RenameProfileEditor* editor = m_editor;
            const int i = m_index;
            // Unlike edit, this delays the change to the draft as well as the rebuild. Otherwise
            // the card would live on for a moment with a stale index: with three rules, removing
            // index 2 leaves only 0 and 1, and rule() on this card would reach past the end.
            QTimer::singleShot(0, editor, [editor, i, fn] {
                fn(editor->draft(), i);
                editor->rebuildRules();
            });
        });
        row->addWidget(b);
        return b;
    };
    // The first rule gets no "Move up" and the last no "Move down"; a lone rule, with index 0 and
    // count 1, gets neither. The count is taken at build time, so it holds only until the list
    // changes.
    if (m_index > 0)
        action(QStringLiteral("chevron-right"), QStringLiteral("Move up"), [](ProfileDraft& d, int i) { d.moveUp(i); });
    if (m_index < count - 1)
        action(QStringLiteral("chevron-down"), QStringLiteral("Move down"),
               [](ProfileDraft& d, int i) { d.moveDown(i); });
    action(QStringLiteral("copy"), QStringLiteral("Duplicate rule"),
           [](ProfileDraft& d, int i) { d.duplicateRule(i); });
    action(QStringLiteral("trash"), QStringLiteral("Remove rule"), [](ProfileDraft& d, int i) {
        d.removeRule(i);
    })->setColorOverride(errorRed());
    col->addLayout(row);
    col->addWidget(buildTypeEditor());
    col->addWidget(buildConditionSection());
    col->addWidget(buildFilterSection());
    return body;
}

// The same replacement field serves several inputs: replacement text, case mode, text to insert or
// template, depending on the type. Text entered under one type therefore turns up under another
// after a switch.
QWidget* RuleCard::buildTypeEditor()
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const RenameRule& r = rule();
    switch (r.type) {
        case RenameRuleType::regexReplace:
        // Both types share one editor and differ here only in the placeholder of the second box.
        case RenameRuleType::rearrange: {
            auto* pattern = ruleMonoBox(r.pattern, QStringLiteral("Regex pattern (e.g.  (\\w+)_(\\d+)  )"));
            m_controls.insert(QStringLiteral("pattern"), pattern);
            col->addWidget(pattern);
            // The update calls rule() instead of using r, because it runs again on each refresh,
            // long after this function has returned.
            col->addWidget(
                checkLabel([this](QLabel* l) { showCheckLine(l, checkResultLine(rule().pattern, CheckKind::regex)); }));
            auto* replacement =
                ruleMonoBox(r.replacement, r.type == RenameRuleType::regexReplace
                                               ? QStringLiteral("Replacement (e.g.  {$1} - {counter:3}  )")
                                               : QStringLiteral("Rearrange with {$1}, {$2}, etc."));
            m_controls.insert(QStringLiteral("replacement"), replacement);
            col->addWidget(replacement);
            col->addWidget(checkLabel(
                [this](QLabel* l) { showCheckLine(l, checkResultLine(rule().replacement, CheckKind::templateText)); }));
            connect(pattern, &QLineEdit::textChanged, this,
                    [this](const QString& t) { edit([t](RenameRule& x) { x.pattern = t; }); });
            connect(replacement, &QLineEdit::textChanged, this,
                    [this](const QString& t) { edit([t](RenameRule& x) { x.replacement = t; }); });
            auto* flags = new QHBoxLayout;
            auto* insensitive = new QCheckBox(QStringLiteral("Case insensitive"));
            // The box shows the opposite of the field: ticked means caseSensitive is false, and
            // the handler below turns it round again when writing.
            insensitive->setChecked(!r.caseSensitive);
            auto* firstOnly = new QCheckBox(QStringLiteral("First match only"));
            firstOnly->setChecked(r.firstMatchOnly);
            for (QCheckBox* b : {insensitive, firstOnly})
                b->setStyleSheet(QStringLiteral("font-size: 11pt;"));
            m_controls.insert(QStringLiteral("Case insensitive"), insensitive);
            m_controls.insert(QStringLiteral("First match only"), firstOnly);
            connect(insensitive, &QCheckBox::toggled, this,
                    [this](bool on) { edit([on](RenameRule& x) { x.caseSensitive = !on; }); });
            connect(firstOnly, &QCheckBox::toggled, this,
                    [this](bool on) { edit([on](RenameRule& x) { x.firstMatchOnly = on; }); });
            flags->addWidget(insensitive);
            flags->addWidget(firstOnly);
            flags->addStretch();
            col->addLayout(flags);
            break;
        }
        case RenameRuleType::caseTransform: {
            QList<ChoiceItem> modes;
            for (const auto& [value, text] : caseModes())
                modes.append({QVariant(value), text, {}});
            // If the replacement is not one of the listed modes, the box displays "lower". That
            // only chooses what is shown; the field is written when a mode is picked.
            bool known = false;
            for (const auto& m : caseModes())
                known = known || m.first == r.replacement;
            auto* mode = new ChoiceBox(
                modes, QVariant(known ? r.replacement : QStringLiteral("lower")),
                [this](QVariant v) { edit([v](RenameRule& x) { x.replacement = v.toString(); }); },
                PelComboWidth::standard);
            m_controls.insert(QStringLiteral("case"), mode);
            col->addWidget(mode);
            break;
        }
        case RenameRuleType::insert: {
            auto* row = new QHBoxLayout;
            auto* pos =
                new NumberStepper(r.position, -999, [this](int v) { edit([v](RenameRule& x) { x.position = v; }); });
            pos->setFixedWidth(160);
            m_controls.insert(QStringLiteral("Position"), pos);
            row->addWidget(ruleField(QStringLiteral("Position"), pos));
            auto* text = new QLineEdit(r.replacement);
            text->setPlaceholderText(QStringLiteral("Text to insert at position"));
            m_controls.insert(QStringLiteral("Text to insert"), text);
            connect(text, &QLineEdit::textChanged, this,
                    [this](const QString& t) { edit([t](RenameRule& x) { x.replacement = t; }); });
            row->addWidget(ruleField(QStringLiteral("Text to insert"), text), 1);
            col->addLayout(row);
            col->addWidget(
                makeLabel(QStringLiteral("Negative position counts from end (e.g. -4 inserts before the last 4 chars)"),
                          10, themeMuted()));
            break;
        }
        case RenameRuleType::remove: {
            auto* row = new QHBoxLayout;
            auto* pos =
                new NumberStepper(r.position, -999, [this](int v) { edit([v](RenameRule& x) { x.position = v; }); });
            auto* cnt = new NumberStepper(r.count, 0, [this](int v) { edit([v](RenameRule& x) { x.count = v; }); });
            pos->setFixedWidth(160);
            cnt->setFixedWidth(160);
            m_controls.insert(QStringLiteral("Position"), pos);
            m_controls.insert(QStringLiteral("Count"), cnt);
            row->addWidget(ruleField(QStringLiteral("Position"), pos));
            row->addWidget(ruleField(QStringLiteral("Count"), cnt));
            row->addStretch();
            col->addLayout(row);
            col->addWidget(makeLabel(
                QStringLiteral("Remove [count] characters starting at [position]. Negative position counts from end."),
                10, themeMuted()));
            break;
        }
        // The types not handled above get a single template box, and the inner switch only picks
        // its placeholder. A type added to the enum without a case of its own would land here with
        // the general hint.
        default: {
            QString hint;
            switch (r.type) {
                case RenameRuleType::counter: hint = QStringLiteral("{counter:3:1} - {name}{ext}"); break;
                case RenameRuleType::dateInsert:
                    hint = QStringLiteral("{date:yyyy-MM-dd} {name}{ext}  |  {fdate:yyyyMMdd}_{name}{ext}");
                    break;
                case RenameRuleType::metadataInsert:
                    hint = QStringLiteral("{meta:file_size} - {name}{ext}  |  {meta:resolution} - {name}{ext}");
                    break;
                case RenameRuleType::conditional:
                    hint = QStringLiteral("{if:contains:{name}:copy:Copy of {name}:{name}}");
                    break;
                default: hint = QStringLiteral("{name} - {counter:3}{ext}  |  {parent}/{name}{ext}"); break;
            }
            auto* templ = ruleMonoBox(r.replacement, hint);
            m_controls.insert(QStringLiteral("template"), templ);
            connect(templ, &QLineEdit::textChanged, this,
                    [this](const QString& t) { edit([t](RenameRule& x) { x.replacement = t; }); });
            col->addWidget(templ);
            col->addWidget(checkLabel(
                [this](QLabel* l) { showCheckLine(l, checkResultLine(rule().replacement, CheckKind::templateText)); }));
            break;
        }
    }
    return w;
}

// The inputs write condition, operator, value and negation separately, while the header label and
// the coloured bar on top of the card both get their text from refresh.
QWidget* RuleCard::buildConditionSection()
{
    const RenameRule& r = rule();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 0, 0, 0);
    col->setSpacing(6);
    auto* note = makeLabel(QStringLiteral("Only run this rule when the condition is met. Use {ext}, {name}, {parent}, "
                                          "{meta:file_size}, or any template placeholder."),
                           10, themeMuted());
    note->setWordWrap(true);
    col->addWidget(note);
    auto* fields = new QHBoxLayout;
    auto* check = ruleMonoBox(r.condition, QStringLiteral("{ext}  or  {name}  or  {meta:file_size}"));
    m_controls.insert(QStringLiteral("Check value"), check);
    connect(check, &QLineEdit::textChanged, this,
            [this](const QString& t) { edit([t](RenameRule& x) { x.condition = t; }); });
    fields->addWidget(ruleField(QStringLiteral("Check value"), check), 3);
    QList<ChoiceItem> ops;
    for (const QString& op : conditionOperators())
        ops.append({QVariant(op), conditionOperatorLabels(op), {}});
    const QString shownOp =
        conditionOperators().contains(r.conditionOperator) ? r.conditionOperator : QStringLiteral("truthy");
    // Needs a rebuild because the operator decides whether the "Compare to" box exists. Only the
    // operator changes, so a comparison value survives a switch to "truthy" and is there again on
    // switching back.
    auto* op = new ChoiceBox(
        ops, QVariant(shownOp),
        [this](QVariant v) { edit([v](RenameRule& x) { x.conditionOperator = v.toString(); }, true); },
        PelComboWidth::compact);
    op->setFixedWidth(150);
    m_controls.insert(QStringLiteral("Operator"), op);
    fields->addWidget(ruleField(QStringLiteral("Operator"), op));
    // "truthy" looks at the check value alone, so it gets no second box. For "matches" the
    // placeholder asks for a regex.
    if (r.conditionOperator != QLatin1String("truthy")) {
        auto* value = ruleMonoBox(r.conditionValue, r.conditionOperator == QLatin1String("matches")
                                                        ? QStringLiteral("regex pattern")
                                                        : QStringLiteral("value or {meta:key}"));
        m_controls.insert(QStringLiteral("Compare to"), value);
        connect(value, &QLineEdit::textChanged, this,
                [this](const QString& t) { edit([t](RenameRule& x) { x.conditionValue = t; }); });
        fields->addWidget(ruleField(QStringLiteral("Compare to"), value), 2);
    }
    col->addLayout(fields);
    auto* negate = new QCheckBox(QStringLiteral("Negate (run when condition is FALSE)"));
    negate->setChecked(r.conditionNegate);
    m_controls.insert(QStringLiteral("Negate"), negate);
    connect(negate, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](RenameRule& x) { x.conditionNegate = on; }); });
    col->addWidget(negate);
    col->addWidget(makeLabel(QStringLiteral("Quick conditions"), 9, themeMuted(), 600));
    auto* presets = new QWidget;
    auto* flow = new FlowLayout(presets, 6);
    for (const QuickCondition& qc : quickConditions()) {
        auto* b = new QPushButton(qc.label);
        b->setToolTip(qc.condition + QLatin1Char(' ') + conditionOperatorLabels(qc.op) + QLatin1Char(' ') + qc.value);
        b->setStyleSheet(QStringLiteral("font-size: 9pt; padding: 2px 8px;"));
        m_controls.insert(QStringLiteral("preset:") + qc.label, b);
        // Captures the quick condition by value, because the loop variable is a reference that
        // ends with the loop while the button stays.
        connect(b, &QPushButton::clicked, this, [this, qc] {
            // Overwrites the whole condition, a ticked "Negate" included, so nothing from an
            // earlier condition mixes with the preset.
            edit(
                [qc](RenameRule& x) {
                    x.condition = qc.condition;
                    x.conditionOperator = qc.op;
                    x.conditionValue = qc.value;
                    x.conditionNegate = false;
                },
                true);
        });
        flow->addWidget(b);
    }
    col->addWidget(presets);
    // Only a non-empty value under "matches" is a regex worth checking. In the other cases nullopt
    // hides the label.
    col->addWidget(checkLabel([this](QLabel* l) {
        const RenameRule& x = rule();
        showCheckLine(l, x.conditionOperator == QLatin1String("matches") && !x.conditionValue.isEmpty()
                             ? checkResultLine(x.conditionValue, CheckKind::regex)
                             : std::nullopt);
    }));
    m_conditionHeader = new QLabel;
    // The section starts open only if the rule has a condition: after a quick condition the
    // rebuilt card shows it open, after clearing it is closed. Emptying the check box by typing
    // does not close it, since that path does not rebuild.
    auto* section = ruleSection(m_conditionHeader, body, !r.condition.isEmpty());
    m_controls.insert(QStringLiteral("conditionBody"), body);
    return section;
}

// The section always starts closed, even with a filter set. The title makes up for that: with the
// filter \.jpg$ refresh writes "Filter: \.jpg$" there, so the filter can be read without opening
// it.
QWidget* RuleCard::buildFilterSection()
{
    const RenameRule& r = rule();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 0, 0, 0);
    auto* filter =
        ruleMonoBox(r.fileFilter, QStringLiteral("Regex to match filenames this rule applies to (empty = all)"));
    m_controls.insert(QStringLiteral("fileFilter"), filter);
    connect(filter, &QLineEdit::textChanged, this,
            [this](const QString& t) { edit([t](RenameRule& x) { x.fileFilter = t; }); });
    col->addWidget(filter);
    col->addWidget(makeLabel(QStringLiteral("Only files whose name matches this regex will be affected by this rule."),
                             10, themeMuted()));
    // Left empty on purpose, as refresh writes the title. Setting the member is also what makes
    // refresh handle it.
    m_filterHeader = makeLabel({}, 11, themeMuted());
    m_controls.insert(QStringLiteral("filterBody"), body);
    return ruleSection(m_filterHeader, body, false);
}

}  // namespace pel
