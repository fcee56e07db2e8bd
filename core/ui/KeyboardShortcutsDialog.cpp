// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KeyboardShortcutsDialog.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

QList<ShortcutGroup> keyboardShortcutGroups(const std::optional<QString>& currentScreen)
{
    auto e = [](const char* keys, const char* description) {
        return ShortcutEntry{QString::fromUtf8(keys), QString::fromUtf8(description)};
    };
    QList<ShortcutGroup> groups = {
        {QStringLiteral("Sortbay"),
         {e("Ctrl+A", "Select all items"), e("Ctrl+Shift+A", "Approve selected items"),
          e("Enter", "Execute rename for ready items"), e("Escape", "Clear selection"),
          e("Delete", "Remove selected items from queue")}},
        {QStringLiteral("Vestibra — TV Shows"),
         {e("Ctrl+F", "Focus search box"), e("Escape", "Go back to show list"),
          e("Ctrl+A", "Select all episodes of the open show")}},
        {QStringLiteral("Vestibra — Movies"),
         {e("Ctrl+F", "Focus search box"), e("Ctrl+A", "Select all shown movies")}},
        {QStringLiteral("Vestibra — Cleanup"),
         {e("Ctrl+A", "Select all items in active tab"), e("Escape", "Clear selection"),
          e("Delete", "Delete selected items")}},
        {QStringLiteral("Track Record"),
         {e("Ctrl+A", "Select all entries"), e("Ctrl+Z", "Undo last rename"), e("Escape", "Clear selection"),
          e("Delete", "Delete selected entries")}},
        {QStringLiteral("File Index"), {e("Ctrl+F", "Focus search box"), e("Escape", "Clear selection")}},
        {QStringLiteral("Dashboard"), {e("←", "Previous card"), e("→", "Next card")}},
        {QStringLiteral("General"),
         {e("?", "Show this shortcut reference"),
          e("Escape",
            "Closes the topmost dialog first. When no dialog is open, Escape behaves per-screen as listed "
            "above.")}},
    };
    if (currentScreen) {
        for (qsizetype i = 1; i < groups.size(); ++i) {
            if (groups[i].screen == *currentScreen) {
                groups.move(i, 0);
                break;
            }
        }
    }
    return groups;
}

QStringList shortcutKeycaps(const QString& keys)
{
    QStringList caps;
    for (const QString& part : keys.split(u'+'))
        caps.append(part.trimmed());
    return caps;
}

namespace {

QLabel* keycap(const QString& text)
{
    auto* cap = new QLabel(text);
    cap->setObjectName(QStringLiteral("keycap"));
    cap->setTextFormat(Qt::PlainText);
    cap->setAlignment(Qt::AlignCenter);
    auto restyle = [cap] {
        const AppPalette& p = KitTheme::current().palette();
        cap->setStyleSheet(QStringLiteral("QLabel#keycap { background: %1; color: %2; border: 1px solid %3; "
                                          "border-bottom-width: 2px; border-radius: 4px; padding: 1px 6px; }")
                               .arg(toQColor(p.controlFillColor()).name(), toQColor(p.primaryTextColor()).name(),
                                    toQColor(p.strongBorderColor()).name()));
    };
    restyle();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, cap, restyle);
    watchUiScale(cap, [cap](const UiScale& s) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Within fixed bounds, so a big zoom does not make the caps outgrow the list.
        f.setPointSizeF(std::clamp(s.fontSize(10.5), 9.0, 14.0));
        f.setWeight(QFont::DemiBold);
        setScaledFont(cap, f);
        cap->setMinimumWidth(std::clamp(qRound(s.dimension(26)), 22, 40));
    });
    return cap;
}

QWidget* keycapRow(const QString& keys)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QStringList caps = shortcutKeycaps(keys);
    for (qsizetype i = 0; i < caps.size(); ++i) {
        if (i > 0) {
            auto* plus = new QLabel(QStringLiteral("+"));
            styleLabel(plus, 10, TextTone::Muted);
            row->addWidget(plus);
        }
        row->addWidget(keycap(caps[i]));
    }
    row->addStretch(1);
    return box;
}

// One grid for all groups, so that the descriptions line up beside the
// widest set of keycaps.
QWidget* groupsColumn(const QList<ShortcutGroup>& groups, const std::optional<QString>& current)
{
    auto* column = new QWidget;
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 8, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const ShortcutGroup& group : groups) {
        auto* name = new QLabel(group.screen);
        name->setObjectName(QStringLiteral("shortcutGroup"));
        styleLabel(name, 13, current == group.screen ? TextTone::Accent : TextTone::Secondary, QFont::DemiBold);
        if (r > 0)
            grid->setRowMinimumHeight(r++, 12);
        grid->addWidget(name, r++, 0, 1, 2);
        grid->setRowMinimumHeight(r++, 2);
        for (const ShortcutEntry& entry : group.entries) {
            grid->addWidget(keycapRow(entry.keys), r, 0, Qt::AlignTop);
            auto* text = new QLabel(entry.description);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            styleLabel(text, 12);
            grid->addWidget(text, r, 1);
            ++r;
        }
    }
    grid->setRowStretch(r, 1);
    return column;
}

}  // namespace

KeyboardShortcutsDialog::KeyboardShortcutsDialog(std::optional<QString> currentScreen, QWidget* parent)
    : QDialog(parent), m_current(std::move(currentScreen))
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    setObjectName(QStringLiteral("KeyboardShortcutsDialog"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel;
    auto paintIcon = [icon] {
        icon->setPixmap(
            kitIconPixmap(QStringLiteral("keyboard"), toneColor(TextTone::Primary), 20, icon->devicePixelRatioF()));
    };
    paintIcon();
    connect(&KitTheme::current(), &KitTheme::changed, icon, paintIcon);
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Keyboard shortcuts"));
    title->setObjectName(QStringLiteral("shortcutsTitle"));
    styleLabel(title, 16, TextTone::Primary, QFont::Bold);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    outer->addLayout(titleRow);

    m_area = new QScrollArea;
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidget(groupsColumn(keyboardShortcutGroups(m_current), m_current));
    outer->addWidget(m_area, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    watchUiScale(this, [this, outer](const UiScale& s) {
        const int pad = qRound(s.space(24));
        outer->setContentsMargins(pad, pad, pad, pad);
        outer->setSpacing(qRound(s.space(16)));
        fitToWindow();
    });
}

void KeyboardShortcutsDialog::fitToWindow()
{
    // At most 640 by 560 for the list, and never taller than the window under it.
    const UiScale s = uiScaleOf(this);
    const int pad = qRound(s.space(24));
    int width = qRound(s.dimension(640));
    int height = qRound(s.dimension(560));
    if (const QWidget* owner = parentWidget()) {
        const QSize room = owner->window()->size();
        width = std::min(width, room.width() - 2 * pad - 32);
        const int chrome = 2 * pad + 2 * qRound(s.space(16)) + m_close->sizeHint().height() + 40;
        height = std::min(height, room.height() - chrome - 32);
    }
    width = std::max(width, 280);
    height = std::max(height, 160);
    m_area->setFixedWidth(width);
    if (QWidget* inner = m_area->widget()) {
        const int innerWidth = width - m_area->verticalScrollBar()->sizeHint().width();
        inner->setFixedWidth(innerWidth);
        QLayout* l = inner->layout();
        const int needed =
            l && l->hasHeightForWidth() ? l->totalHeightForWidth(innerWidth) : inner->sizeHint().height();
        m_area->setFixedHeight(std::min(height, needed));
    }
}

void KeyboardShortcutsDialog::showEvent(QShowEvent* event)
{
    fitToWindow();
    QDialog::showEvent(event);
}

KeyboardShortcutsDialog* showKeyboardShortcuts(QWidget* context, std::optional<QString> currentScreen)
{
    auto* dialog = new KeyboardShortcutsDialog(std::move(currentScreen), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace pel
