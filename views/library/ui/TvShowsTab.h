// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The TV Shows tab of the library browser: the shows formed from the episode
// rows as rows or cards, one show's page with its seasons, and one episode's
// details in place of the page.

#include "views/library/ui/MoviesTab.h"

#include <QHash>
#include <QSet>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace pel {
class ElidedTextLabel;
}

namespace pel::views {

class CopyLine;
class PosterTile;
class ShowPageLookups;
class EpisodeListModel;
class ShowListModel;

class TvShowsTab : public QWidget {
    Q_OBJECT
public:
    explicit TvShowsTab(LibraryTabLinks links, QWidget* parent = nullptr);
    ~TvShowsTab() override;

    // Whole episodes handed in (tests): the tab lists them, and its actions
    // and details take these records as they are.
    void setEpisodes(QList<db::LibraryEpisode> rows);
    // Rows as the live list gives them, without whole records.
    void setEpisodeRows(QList<db::EpisodeListRow> rows);
    const QList<db::EpisodeListRow>& episodes() const { return m_rows; }
    // Runs `then` over the whole records of `rows`, in their order: those
    // handed in at once, the others once read by id (an episode gone
    // meanwhile is left out). Nothing runs when the tab is gone first.
    void withWholeEpisodes(QList<db::EpisodeListRow> rows, std::function<void(QList<db::LibraryEpisode>)> then);

    const ShowFilters& filters() const { return m_filters; }
    void setFilters(ShowFilters filters);
    ViewMode viewMode() const { return m_mode; }
    void setViewMode(ViewMode mode);
    const QSet<QString>& selectedShows() const { return m_selectedShows; }
    // Every row of the selected shows.
    QList<db::EpisodeListRow> rowsOfSelectedShows() const;
    void toggleShow(const QString& key);
    // After an action on the selected shows.
    void clearShowSelection();
    // The header's scan, as on the Movies tab.
    bool scanning() const;
    void setScanning(bool on, QString status = {});
    void toggleSelectAllListed();
    void openShow(const QString& key);
    // Leaves the show page, asking first whether episodes still selected stay so.
    QCoro::Task<> leaveShow();
    std::optional<QString> openShowKey() const { return m_openShow; }
    // Back to the list at once, without asking about the selection.
    void closeShow();
    // The name the tab shows for a show key.
    QString showDisplayName(const QString& key) const;
    // How many episodes the open show has (0 with none open).
    int openShowEpisodeCount() const { return m_openShow ? int(m_pageRows.size()) : 0; }
    void openEpisode(qint64 id);
    void closeEpisode();

    // The show page.
    const PageFilters& pageFilters() const { return m_page; }
    void setPageFilters(PageFilters filters);
    const QSet<QString>& selectedEpisodes() const { return m_selectedEpisodes; }
    // After the selected episodes were removed or deleted.
    void clearEpisodeSelection();
    void toggleEpisode(const QString& path);
    void toggleListedEpisodes();
    void toggleSeason(int season);
    void foldAllSeasons(bool fold);
    QSet<int> foldedSeasons() const;
    QMenu* episodeMenu(int row, QWidget* parent);
    // The drop-down of an episode row's all-actions button: its quick actions.
    QMenu* episodeActionsMenu(int row, QWidget* parent);
    // The menu a right-click on a show's row or card opens (built anew each time).
    QMenu* showMenu(int showRow, QWidget* parent);

    const ShowListView& view() const { return m_view; }
    ShowListModel* showModel() const { return m_showModel; }
    QListView* showList() const { return m_frame->list(); }
    QListView* showCards() const { return m_frame->cards(); }
    ListFilterBar* filterBar() const { return m_frame->bar(); }
    QLabel* countLabel() const { return m_frame->count(); }
    QWidget* listPage() const { return m_listPage; }
    QWidget* currentPage() const;
    // The show page and the episode details are made on first use (most
    // openings of the tab only list shows): asking for one of their parts
    // makes the whole page, ready to use.
    EpisodeListModel* episodeModel() const { return ensureShowPage().m_episodeModel; }
    QListView* episodeList() const { return ensureShowPage().m_episodes; }
    QLabel* episodeCountLabel() const { return ensureShowPage().m_pageCount; }
    QLabel* pageTitle() const { return ensureShowPage().m_pageTitle; }
    QComboBox* seasonChoice() const { return ensureShowPage().m_seasonChoice; }
    QPushButton* collapseAllButton() const { return ensureShowPage().m_collapseAll; }
    QPushButton* expandAllButton() const { return ensureShowPage().m_expandAll; }
    QWidget* showPage() const { return ensureShowPage().m_showPage; }
    ItemDetailsPane* detailsPane() const { return ensureDetailsPane(); }

signals:
    void rebuilt();

private:
    // A load of the table: grouped on a pool thread, then applied.
    QCoro::Task<> takeLoadedEpisodes();
    // A change of the facts: new flagged files of a large list are summed per
    // show on a pool thread before the rebuild; anything else rebuilds now.
    void followFactsChange();
    QCoro::Task<> summarizeOffThread();
    void rebuild();
    void buildListPage();
    // Make the part on first use and return it; the tab is never const itself.
    const TvShowsTab& ensureShowPage() const;
    ItemDetailsPane* ensureDetailsPane() const;
    void buildShowPage();
    // The show page's parts, top to bottom.
    QHBoxLayout* buildPageHeader();
    QHBoxLayout* buildPageActions();
    QHBoxLayout* buildPageBand();
    QHBoxLayout* buildPageFilters();
    QListView* buildEpisodeList();
    QWidget* buildPageSelection();
    QList<ListFilter> listFilters();
    void rebuildPage(const QList<int>& showRows);
    void showEpisodeDetails(const db::LibraryEpisode& row, const QList<int>& showRows);
    // The open show's poster file, or none.
    std::optional<QString> pagePosterFile() const;
    // The series description of the summary band, or the muted "none yet".
    void showPageOverview(const std::optional<QString>& overview);

    LibraryTabLinks m_links;
    std::shared_ptr<LibraryFileFacts> m_facts;
    // A show action over the whole records of `rows`.
    void runShowsSlot(const ShowActionSlots::Shows& slot, QStringList keys, QList<db::EpisodeListRow> rows);
    void takeRows(QList<db::EpisodeListRow> rows);

    std::unique_ptr<db::WatchedValue<QList<db::EpisodeListRow>>> m_watched;
    QList<db::EpisodeListRow> m_rows;
    // The episodes handed in whole, and the open episode's whole record.
    TabWholeRecords<db::LibraryEpisode> m_records;
    const void* m_lastSeen = nullptr;
    quint64 m_loadsTaken = 0;
    ShowListMemo m_memo;
    ShowSummaries m_summaries;
    quint64 m_summariesAsked = 0;
    // Taken once, on the first build with shows: a report that arrives later
    // shows when the tab is made anew.
    bool m_missingLoaded = false;
    QHash<qint64, int> m_missingCounts;
    ShowListView m_view;
    ShowFilters m_filters;
    ViewMode m_mode = ViewMode::cards;
    QSet<QString> m_selectedShows;
    std::optional<QString> m_openShow;
    std::optional<qint64> m_openEpisode;
    PageFilters m_page;
    QHash<QString, QSet<int>> m_folded;
    QSet<QString> m_selectedEpisodes;
    std::optional<bool> m_lastStartCollapsed;
    QList<int> m_pageRows;
    QList<int> m_listedRows;
    QSet<int> m_showSeasons;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    LibraryScanControl* m_scan = nullptr;
    LibraryListFrame* m_frame = nullptr;
    QWidget* m_merge = nullptr;
    QWidget* m_fixMatch = nullptr;
    QWidget* m_nameButton = nullptr;
    QWidget* m_pageSelection = nullptr;
    QLabel* m_episodesTotal = nullptr;
    ShowListModel* m_showModel = nullptr;

    QWidget* m_showPage = nullptr;
    QLabel* m_pageTitle = nullptr;
    PosterTile* m_pagePoster = nullptr;
    CopyLine* m_folders = nullptr;
    QLabel* m_nameClash = nullptr;
    QLabel* m_pageCounts = nullptr;
    QLabel* m_pageDescription = nullptr;
    QVBoxLayout* m_pageFacts = nullptr;
    ElidedTextLabel* m_pageOverview = nullptr;
    ShowPageLookups* m_lookups = nullptr;
    QCheckBox* m_pageSelectAll = nullptr;
    QLabel* m_pageSelected = nullptr;
    QPushButton* m_collapseAll = nullptr;
    QPushButton* m_expandAll = nullptr;
    QComboBox* m_seasonChoice = nullptr;
    QComboBox* m_statusChoice = nullptr;
    QComboBox* m_duplicateChoice = nullptr;
    QLabel* m_pageCount = nullptr;
    QListView* m_episodes = nullptr;
    EpisodeListModel* m_episodeModel = nullptr;
    bool m_fillingChoices = false;

    ItemDetailsPane* m_details = nullptr;
};

}  // namespace pel::views
