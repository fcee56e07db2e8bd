// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The action bar of one library item: buttons for the first five actions and
// a "More" menu for the rest. It runs nothing itself: the host hands it the
// item's state and what choosing an action does.

#include "views/library/LibraryItemActions.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QPushButton;

namespace pel::library_view {

// The "More" menu: an entry marked dangerous is drawn in red while enabled.
class LibraryItemActionMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    static void markDangerous(QAction* action, const QColor& color);
    // The red of a dangerous entry in the current theme.
    static QColor dangerColor();
    // How an entry is drawn, for tests.
    QStyleOptionMenuItem styleOptionOf(const QAction* action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

// What running each action of an item does. Every host can run the quick
// actions, so each is given when the callbacks are made; the ones below them
// are left out where the host has none.
struct LibraryRowCallbacks {
    using Run = std::function<void()>;
    // In the order the bar shows them; `rename` hands the file to the Sortbay.
    LibraryRowCallbacks(Run play, Run rename, Run subtitles, Run shrinkConvert, Run fixMatch, Run addToPlaylist,
                        Run remove)
        : play(std::move(play)),
          rename(std::move(rename)),
          subtitles(std::move(subtitles)),
          shrinkConvert(std::move(shrinkConvert)),
          fixMatch(std::move(fixMatch)),
          addToPlaylist(std::move(addToPlaylist)),
          remove(std::move(remove))
    {}

    Run play;
    Run rename;
    Run subtitles;  // "Generate with AI…"
    Run shrinkConvert;
    Run fixMatch;
    Run addToPlaylist;
    Run remove;
    // "View & align…" of the file's subtitle, which cannot be chosen without
    // one; none: not offered.
    Run alignSubtitles;
    bool hasSubtitleFile = false;
    // "Tracks" leads to the Shrink & Convert page by its name, as does the
    // Subtitle Manager entry to its page; none: neither is offered.
    std::function<void(const QString& page)> showPage;
    // "Open folder"; none: the desktop's file manager.
    std::function<QCoro::Task<bool>(QString path)> reveal;
};

// The item's entries, without "Tracks" where `callbacks` has no page to lead to.
std::vector<LibraryItemActionEntry> libraryItemActionsFor(bool fileMissing, bool hasTrackList,
                                                          const LibraryRowCallbacks& callbacks);

// Runs one action of the item whose file is `filePath`, from `screen`.
void runLibraryRowAction(QWidget* screen, LibraryItemAction action, const QString& filePath,
                         const LibraryRowCallbacks& callbacks);
// The item's quick actions as menu entries: one per action, an action that
// cannot run now shown with its reason and not choosable.
void addRowActionEntries(QMenu* menu, QWidget* screen, bool fileMissing, bool hasTrackList, const QString& filePath,
                         const LibraryRowCallbacks& callbacks);
// The entries of a file's Subtitles menu: generating one, aligning the one it
// has, and the Subtitle Manager (through `showPage`).
void addSubtitleEntries(QMenu* menu, QWidget* screen, const QString& filePath, const LibraryRowCallbacks& callbacks);
// "Tracks": the Shrink & Convert page, and a notice on where the list is.
void openTracksFor(QWidget* screen, const LibraryRowCallbacks& callbacks);

class LibraryItemActionBar : public QWidget {
    Q_OBJECT
public:
    using Run = std::function<void(LibraryItemAction)>;
    LibraryItemActionBar(bool fileMissing, bool hasTrackList, Run run, QWidget* parent = nullptr);
    // A bar whose entries run `callbacks` for the file at `filePath`.
    LibraryItemActionBar(bool fileMissing, bool hasTrackList, QString filePath, LibraryRowCallbacks callbacks,
                         QWidget* parent = nullptr);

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
    QString m_filePath;
    std::optional<LibraryRowCallbacks> m_callbacks;
    QList<std::pair<LibraryItemAction, QPushButton*>> m_buttons;
    QPushButton* m_more = nullptr;
    LibraryItemActionMenu* m_menu = nullptr;
};

}  // namespace pel::library_view
