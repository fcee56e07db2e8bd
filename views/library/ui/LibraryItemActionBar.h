// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The action bar of one library item: buttons for the first five actions and
// a "More" menu for the rest. It runs nothing itself: the host hands it the
// item's state and what choosing an action does.

#include "views/library/LibraryItemActions.h"

#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;

namespace pel::library_view {

class LibraryItemActionBar : public QWidget {
    Q_OBJECT
public:
    using Run = std::function<void(LibraryItemAction)>;
    LibraryItemActionBar(bool fileMissing, bool hasTrackList, Run run, QWidget* parent = nullptr);

    // The item changed (file found or lost, tracks read): the bar is rebuilt.
    void setItemState(bool fileMissing, bool hasTrackList);
    QPushButton* button(LibraryItemAction action) const;
    QPushButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }

private:
    void rebuild();
    bool m_fileMissing;
    bool m_hasTrackList;
    Run m_run;
    QList<std::pair<LibraryItemAction, QPushButton*>> m_buttons;
    QPushButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace pel::library_view
