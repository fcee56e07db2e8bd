// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Movies tab of the library browser: every film of the library as
// detailed rows or cards, with search, filters, grouping by genre, a
// selection, and one film's details in place of the list.

#include "database/access/TableWatch.h"
#include "database/queries/LibraryListRows.h"

#include <QCoro/QCoroTask>
#include "views/library/LibraryFileFacts.h"
#include "views/library/LibraryLists.h"
#include "views/library/LibraryTabActions.h"
#include "views/library/ui/LibraryTabParts.h"
#include "views/library/ui/WholeRecords.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;

namespace pel::views {

class ItemDetailsPane;
class LibraryDelegate;
class MovieListModel;

struct LibraryTabLinks {
    LibraryTabLinks(FilmActionSlots films, ShowActionSlots shows) : films(std::move(films)), shows(std::move(shows)) {}

    db::AppDatabase* database = nullptr;  // none: the rows are handed in (tests)
    std::function<bool()> isBusy;         // a scan or background job runs
    // Chosen names, duplicates, flagged and shrinkable files, posters, shared
    // by the tabs. None: each tab follows the chosen names and the audio flags
    // of `database` itself, and knows no duplicates, shrinkable files or posters.
    std::shared_ptr<LibraryFileFacts> facts;
    db::TableWatchWaits waits;
    std::function<bool()> seasonsStartCollapsed;  // none: on
    FilmActionSlots films;
    ShowActionSlots shows;
    // Switches the library views to a page by its name; none: pages that lead
    // elsewhere are not offered.
    std::function<void(const QString& page)> showPage;
    // Whether the user keeps the episodes still selected when leaving a show
    // page. None: the standard "Keep the selection?" dialog.
    std::function<QCoro::Task<bool>(QWidget* parent, int selected)> keepSelection;
};

// The facts the links share, else a set of the tab's own that follows what
// `database` gives.
std::shared_ptr<LibraryFileFacts> factsFor(const LibraryTabLinks& links);

class MoviesTab : public QWidget {
    Q_OBJECT
public:
    explicit MoviesTab(LibraryTabLinks links, QWidget* parent = nullptr);
    ~MoviesTab() override;

    // Whole films handed in (tests): the tab lists them, and its actions and
    // details take these records as they are.
    void setFilms(QList<db::LibraryMovie> films);
    // Rows as the live list gives them, without whole records.
    void setFilmRows(QList<db::FilmListRow> rows);
    // What the tab lists: the live list of the library, or the films handed in.
    const QList<db::FilmListRow>& films() const { return m_films; }
    // Runs `then` over the whole records of `rows`, in their order: those
    // handed in at once, the others once read by id (a film gone meanwhile
    // is left out). Nothing runs when the tab is gone first.
    void withWholeFilms(QList<db::FilmListRow> rows, std::function<void(QList<db::LibraryMovie>)> then);
    // `earlier` as the tab lists it now: the record handed in, else the listed
    // columns over the others of `earlier`; none when the film is not listed.
    std::optional<db::LibraryMovie> filmNow(const db::LibraryMovie& earlier) const;

    const MovieFilters& filters() const { return m_filters; }
    void setFilters(MovieFilters filters);
    ViewMode viewMode() const { return m_mode; }
    void setViewMode(ViewMode mode);
    const QSet<QString>& selectedPaths() const { return m_selected; }
    void toggleSelected(const QString& path);
    void toggleSelectAllVisible();
    void clearSelection();
    // The selection becomes these paths; the next film list drops those it no longer holds.
    void setSelectedPaths(QSet<QString> paths);
    // The header's scan: while it runs, its status ("Scanning..." when empty)
    // stands where the button was.
    bool scanning() const;
    void setScanning(bool on, QString status = {});
    std::optional<qint64> openFilmId() const { return m_openFilm; }
    void openFilm(qint64 id);
    void closeFilm();
    // The menu a right-click on a film opens (built anew each time).
    QMenu* filmMenu(int filmIndex, QWidget* parent);
    // The drop-down of a film row's all-actions button: its quick actions.
    QMenu* filmActionsMenu(int filmIndex, QWidget* parent);
    // A film gets "Name…" only when it is matched and has an id.
    static bool offersName(const db::FilmListRow& film);

    const MovieListView& view() const { return m_view; }
    MovieListModel* model() const { return m_model; }
    QListView* listView() const { return m_frame->list(); }
    QListView* cardsView() const { return m_frame->cards(); }
    ListFilterBar* filterBar() const { return m_frame->bar(); }
    QCheckBox* selectAllBox() const { return m_frame->selectAll(); }
    QLabel* countLabel() const { return m_frame->count(); }
    QLabel* selectedLabel() const { return m_frame->selectedLabel(); }
    const LibraryFileFacts& facts() const { return *m_facts; }
    // The selected films, in list order.
    QList<db::FilmListRow> selectedFilms() const;
    // Made on first use: most openings of the tab never show a film's details.
    ItemDetailsPane* detailsPane() const { return ensureDetailsPane(); }
    // The list, or the open film's details.
    QWidget* currentPage() const;

signals:
    void rebuilt();

private:
    // The pool step of a load or a retitle.
    struct FilmsStep;
    // A load of the table: its per-film work done on a pool thread, then applied.
    QCoro::Task<> takeLoadedFilms();
    // Follows a change of the shared facts. New chosen names over a large
    // list remake every title and sort key: that is done on a pool thread
    // while the list keeps the titles it shows.
    void followFactsChange();
    QCoro::Task<> retitleOffThread();
    // The films become `films`; `made`: their list under the present
    // filters, made already.
    void takeFilms(QList<db::FilmListRow> films, std::optional<MovieListView> made);
    void rebuild(std::optional<MovieListView> made = std::nullopt);
    QList<ListFilter> listFilters();
    void showDetails();
    // Makes the details page on first use; the tab is never const itself.
    ItemDetailsPane* ensureDetailsPane() const;
    void onContextMenu(QListView* view, const QPoint& pos);

    LibraryTabLinks m_links;
    std::shared_ptr<LibraryFileFacts> m_facts;
    std::unique_ptr<db::WatchedValue<QList<db::FilmListRow>>> m_watched;
    QList<db::FilmListRow> m_films;
    // The films handed in whole, and the open film's whole record.
    TabWholeRecords<db::LibraryMovie> m_records;
    const void* m_lastSeen = nullptr;
    quint64 m_loadsTaken = 0;
    MovieListMemo m_memo;
    quint64 m_memoNames = 0;  // the names version the memo was made under
    // New names are being worked out on the pool: until they come, the list
    // is made with the titles the memo holds.
    bool m_retitling = false;
    quint64 m_retitlesAsked = 0;
    MovieListView m_view;
    MovieFilters m_filters;
    ViewMode m_mode = ViewMode::cards;
    QSet<QString> m_selected;
    std::optional<qint64> m_openFilm;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    LibraryListFrame* m_frame = nullptr;
    QWidget* m_fixMatch = nullptr;
    LibraryScanControl* m_scan = nullptr;
    MovieListModel* m_model = nullptr;
    ItemDetailsPane* m_details = nullptr;
};

}  // namespace pel::views
