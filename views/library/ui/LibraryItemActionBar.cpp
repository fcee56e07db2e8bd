// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryItemActionBar.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QMenu>

namespace pel::library_view {

namespace {
const char* const kDangerColor = "pelDangerColor";
}

void LibraryItemActionMenu::markDangerous(QAction* action, const QColor& color)
{
    action->setProperty(kDangerColor, color);
}

QStyleOptionMenuItem LibraryItemActionMenu::styleOptionOf(const QAction* action) const
{
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
}

void LibraryItemActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    const QVariant danger = action ? action->property(kDangerColor) : QVariant();
    if (!danger.isValid() || !action->isEnabled())
        return;
    const QColor red = danger.value<QColor>();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
}

LibraryItemActionBar::LibraryItemActionBar(bool fileMissing, bool hasTrackList, Run run, QWidget* parent)
    : QWidget(parent), m_fileMissing(fileMissing), m_hasTrackList(hasTrackList), m_run(std::move(run))
{
    new FlowLayout(this);
    rebuild();
}

void LibraryItemActionBar::setItemState(bool fileMissing, bool hasTrackList)
{
    if (fileMissing == m_fileMissing && hasTrackList == m_hasTrackList)
        return;
    m_fileMissing = fileMissing;
    m_hasTrackList = hasTrackList;
    rebuild();
}

QPushButton* LibraryItemActionBar::button(LibraryItemAction action) const
{
    for (const auto& [a, b] : m_buttons)
        if (a == action)
            return b;
    return nullptr;
}

void LibraryItemActionBar::rebuild()
{
    QLayout* flow = layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_buttons.clear();
    m_more = nullptr;
    m_menu = nullptr;
    const QColor ink = palette().color(QPalette::ButtonText);
    QList<LibraryItemActionEntry> rest;
    for (const LibraryItemActionEntry& entry : libraryItemActions(m_fileMissing, m_hasTrackList)) {
        if (!isBarButtonAction(entry.action)) {
            rest << entry;
            continue;
        }
        auto* b = new KitButton(entry.caption(), KitButton::Kind::Standard, this);
        b->setIcon(kitIcon(libraryItemActionIcon(entry.action), ink, 16));
        b->setEnabled(entry.enabled());
        const LibraryItemAction action = entry.action;
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (m_run)
                m_run(action);
        });
        flow->addWidget(b);
        m_buttons.append({entry.action, b});
    }
    if (rest.isEmpty())
        return;
    m_more = new KitButton(QStringLiteral("More"), KitButton::Kind::Standard, this);
    m_more->setIcon(kitIcon(QStringLiteral("menu"), ink, 16));
    m_menu = new LibraryItemActionMenu(m_more);
    const QColor red = KitTheme::current().isDark() ? QColor(0xFF, 0xB0, 0xA6) : QColor(0x96, 0x12, 0x12);
    for (const LibraryItemActionEntry& entry : rest) {
        const bool danger = entry.action == LibraryItemAction::Delete && entry.enabled();
        QAction* item =
            m_menu->addAction(kitIcon(libraryItemActionIcon(entry.action), danger ? red : ink, 16), entry.caption());
        item->setEnabled(entry.enabled());
        if (danger)
            LibraryItemActionMenu::markDangerous(item, red);
        const LibraryItemAction action = entry.action;
        connect(item, &QAction::triggered, this, [this, action] {
            if (m_run)
                m_run(action);
        });
    }
    m_more->setMenu(m_menu);
    flow->addWidget(m_more);
}

}  // namespace pel::library_view
