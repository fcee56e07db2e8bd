// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The action bar of one library item: buttons for the first five actions and
// a "More" menu for the rest. It runs nothing itself: the host hands it the
// item's state and what choosing an action does.

#include "views/library/LibraryItemActions.h"

#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include <functional>

class QPushButton;

namespace pel::library_view {

// The "More" menu: an entry marked dangerous is drawn in red while enabled.
class LibraryItemActionMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    static void markDangerous(QAction* action, const QColor& color);
    // How an entry is drawn, for tests.
    QStyleOptionMenuItem styleOptionOf(const QAction* action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

class LibraryItemActionBar : public QWidget {
    Q_OBJECT
public:
    using Run = std::function<void(LibraryItemAction)>;
    LibraryItemActionBar(bool fileMissing, bool hasTrackList, Run run, QWidget* parent = nullptr);

    // The item changed (file found or lost, tracks read): the bar is rebuilt.
    void setItemState(bool fileMissing, bool hasTrackList);
    QPushButton* button(LibraryItemAction action) const;
    QPushButton* moreButton() const { return m_more; }
    LibraryItemActionMenu* moreMenu() const { return m_menu; }

private:
    void rebuild();
    bool m_fileMissing;
    bool m_hasTrackList;
    Run m_run;
    QList<std::pair<LibraryItemAction, QPushButton*>> m_buttons;
    QPushButton* m_more = nullptr;
    LibraryItemActionMenu* m_menu = nullptr;
};

}  // namespace pel::library_view
