// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/MoviesTab.h"

#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/RowSelection.h"
#include "core/work/PoolRun.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/LibraryTabParts.h"
#include "views/library/ui/LibraryUpkeep.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace pel::views {

namespace {
const QString kMoviesAll = QStringLiteral("All");

// What the quick actions of one film run, wherever they are offered: over
// `whole` when it is given, else over the film's whole record read first.
library_view::LibraryRowCallbacks filmRowCallbacks(MoviesTab* tab, const LibraryTabLinks& links,
                                                   const db::FilmListRow& row,
                                                   std::optional<db::LibraryMovie> whole = std::nullopt)
{
    const OverWholeRecord<db::LibraryMovie> run =
        overWholeRecord(tab, row, std::move(whole), &MoviesTab::withWholeFilms);
    const auto bind = [run](const FilmActionSlots::Films& slot) -> std::function<void()> {
        return [slot, run] { run([slot](QWidget* tab, const db::LibraryMovie& film) { slot(tab, {film}); }); };
    };
    const auto bindOne = [run](const FilmActionSlots::Film& slot) { return overWhole(run, slot); };
    const FilmActionSlots& films = links.films;
    library_view::LibraryRowCallbacks c(bindOne(films.play), bind(films.sendToSortbay),
                                        bindOne(films.generateSubtitles), bindOne(films.shrinkConvert),
                                        bind(films.fixMatch), bind(films.addToPlaylist), bind(films.removeOrDelete));
    c.alignSubtitles = bindOne(films.alignSubtitles);
    c.hasSubtitleFile = !row.subtitlePath.value_or(QString()).isEmpty();
    c.showPage = links.showPage;
    return c;
}

// Whether two sets of filters list the same films the same way.
bool sameFilters(const MovieFilters& a, const MovieFilters& b)
{
    return a.searchText == b.searchText && a.resolution == b.resolution && a.codec == b.codec && a.hdr == b.hdr &&
           a.needsMatchOnly == b.needsMatchOnly && a.matchedOnly == b.matchedOnly &&
           a.duplicatesOnly == b.duplicatesOnly && a.genre == b.genre && a.groupByGenre == b.groupByGenre &&
           a.collapsedGenres == b.collapsedGenres;
}
using Prepared = std::pair<MovieListMemo, MovieListView>;

// The whole films by id from `database`; none without one.
TabWholeRecords<db::LibraryMovie>::ReadByIds filmsByIds(db::AppDatabase* database)
{
    if (!database)
        return {};
    return [database](QList<qint64> ids) { return db::libraryMoviesByIds(*database, std::move(ids)); };
}

// A memo of its own over `films` and their list under `filters`: pure over
// its arguments, so it runs on a pool thread.
Prepared prepareFilms(const QList<db::FilmListRow>& films, const ChosenNames& names, quint64 version,
                      const MovieFilters& filters, const QHash<QString, int>& copies)
{
    const ChosenFilmTitle chosen = [&names](std::optional<qint64> tmdb, std::optional<qint64> tvdb) {
        return names.rows().isEmpty() ? std::nullopt : names.movieTitle(tvdb, tmdb);
    };
    Prepared out;
    out.first.prepare(films, chosen, version);
    out.second = out.first.build(films, filters, copies, chosen, version);
    return out;
}

}  // namespace

std::shared_ptr<LibraryFileFacts> factsFor(const LibraryTabLinks& links)
{
    if (links.facts)
        return links.facts;
    auto facts = std::make_shared<LibraryFileFacts>();
    if (links.database) {
        facts->followChosenNames(*links.database, nullptr, links.isBusy);
        facts->followAudioFlags(*links.database);
        facts->followSeriesNames(*links.database);
    }
    return facts;
}

MoviesTab::MoviesTab(LibraryTabLinks links, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_facts(factsFor(m_links)),
      m_records(
          this, filmsByIds(m_links.database), [this] { return m_openFilm; }, [this] { rebuild(); }, "films", "film")
{
    setObjectName(QStringLiteral("movies-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_model = new MovieListModel(this);
    auto* rowDelegate = new LibraryDelegate(LibraryDelegate::Kind::movieRow, this);
    auto* cardDelegate = new LibraryDelegate(LibraryDelegate::Kind::movieCard, this);
    for (LibraryDelegate* d : {rowDelegate, cardDelegate}) {
        d->onToggle = [this](const QModelIndex& index) {
            const MovieEntry& e = m_model->entry(index.row());
            if (e.isHeader) {
                if (!m_filters.collapsedGenres.remove(e.genre))
                    m_filters.collapsedGenres.insert(e.genre);
                rebuild();
            } else {
                toggleSelected(m_model->film(e.film).filePath);
            }
        };
        d->onOpen = [this](const QModelIndex& index) {
            const MovieEntry& e = m_model->entry(index.row());
            if (!e.isHeader)
                openFilm(m_model->film(e.film).id);
        };
        d->onFixMatch = [this](const QModelIndex& index) {
            const MovieEntry& e = m_model->entry(index.row());
            if (!e.isHeader)
                withWholeFilms({m_model->film(e.film)},
                               [this](QList<db::LibraryMovie> films) { m_links.films.fixMatch(this, films); });
        };
        if (m_links.films.showInDuplicates)
            d->onDuplicates = [this](const QModelIndex& index) {
                const MovieEntry& e = m_model->entry(index.row());
                if (!e.isHeader)
                    m_links.films.showInDuplicates(this, m_memo.displayTitle(e.film), {m_model->film(e.film).filePath});
            };
    }
    // The row's own buttons; the cards keep theirs in the details and menus.
    const auto filmAt = [this](const QModelIndex& index) -> std::optional<db::FilmListRow> {
        const MovieEntry& e = m_model->entry(index.row());
        if (e.isHeader)
            return std::nullopt;
        return m_model->film(e.film);
    };
    rowDelegate->onAddToPlaylist = [this, filmAt, add = m_links.films.addToPlaylist](const QModelIndex& index) {
        if (auto f = filmAt(index))
            withWholeFilms({*f}, [this, add](QList<db::LibraryMovie> films) { add(this, films); });
    };
    rowDelegate->onRemove = [this, filmAt, remove = m_links.films.removeOrDelete](const QModelIndex& index) {
        if (auto f = filmAt(index))
            withWholeFilms({*f}, [this, remove](QList<db::LibraryMovie> films) { remove(this, films); });
    };
    rowDelegate->onAllActions = [this](const QModelIndex& index, const QRect& button) {
        const MovieEntry& e = m_model->entry(index.row());
        if (e.isHeader)
            return;
        QMenu* menu = filmActionsMenu(e.film, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(listView()->viewport()->mapToGlobal(button.bottomLeft()));
    };
    m_listPage = new QWidget(m_pages);
    const ListFrameTexts texts{
        .key = QStringLiteral("movies"),
        .title = QStringLiteral("Movies"),
        .searchHint = QStringLiteral("Search movies..."),
        .selectAllTip = QStringLiteral("Select every movie the filters show (Ctrl+A)"),
        .rightClickHint = QStringLiteral("Right-click any movie for more actions"),
        .listTip = QStringLiteral("View as list (detailed rows)"),
        .cardsTip = QStringLiteral("View as cards (compact)"),
        .listName = QStringLiteral("movies-list"),
        .cardsName = QStringLiteral("movies-cards"),
    };
    m_frame = new LibraryListFrame(texts, m_listPage, m_model, rowDelegate, cardDelegate);
    m_frame->onSearch = [this](const QString& text) {
        m_filters.searchText = text;
        rebuild();
    };
    m_frame->onSelectAll = [this] { toggleSelectAllVisible(); };
    m_frame->onClear = [this] { clearSelection(); };
    m_frame->onViewMode = [this](ViewMode mode) { setViewMode(mode); };
    m_frame->onContextMenu = [this](QListView* view, const QPoint& pos) { onContextMenu(view, pos); };
    struct Action {
        QString text, tip;
        FilmActionSlots::Films slot;
    };
    const QList<Action> actions = {
        {QStringLiteral("Send to Sortbay"), QStringLiteral("Look these up and rebuild their names in one pass"),
         m_links.films.sendToSortbay},
        {QStringLiteral("Add to playlist"), QStringLiteral("Add selected movies to a playlist"),
         m_links.films.addToPlaylist},
        {QStringLiteral("Organize…"),
         QStringLiteral("Move the selected films into folders by a layout you pick. Names stay as they are."),
         m_links.films.organise},
        {QStringLiteral("Fix match…"), QString(), m_links.films.fixMatch},
        {QStringLiteral("Remove or delete…"),
         QStringLiteral("Remove the selected movies from the library, keeping their files, or delete the files."),
         m_links.films.removeOrDelete},
    };
    for (const Action& a : actions) {
        if (!a.slot)
            continue;
        QWidget* button = m_frame->addAction(a.text, a.tip, [this, slot = a.slot] {
            withWholeFilms(selectedFilms(), [this, slot](QList<db::LibraryMovie> films) { slot(this, films); });
        });
        if (a.tip.isEmpty())
            m_fixMatch = button;
    }
    if (auto* upkeep = new LibraryUpkeepControls(m_links.films.upkeep, this, m_listPage); upkeep->isEmpty())
        delete upkeep;
    else
        m_frame->addToHeader(upkeep);
    if (const auto scan = m_links.films.scanForNew) {
        m_scan = new LibraryScanControl(
            QStringLiteral("Scan for new movies"), QStringLiteral("movies-scan"), [this, scan] { scan(this); },
            m_listPage);
        m_frame->addToTitleRow(m_scan);
    }
    if (const auto jobs = m_links.films.showSubtitleJobs)
        m_frame->addToCountRow(
            subtitleJobsButton(QStringLiteral("movies-subtitle-jobs"), m_listPage, [this, jobs] { jobs(this); }));
    m_pages->addWidget(m_listPage);

    addShortcut(this, QKeySequence(QStringLiteral("Ctrl+F")), [this] { m_frame->bar()->searchBox()->setFocus(); });
    addShortcut(m_listPage, QKeySequence(QStringLiteral("Ctrl+A")), [this] { toggleSelectAllVisible(); });
    addShortcut(this, QKeySequence(Qt::Key_Question),
                [this] { showKeyboardShortcuts(this, QStringLiteral("Vestibra — Movies")); });
    followFacts(
        this, *m_facts, m_frame->cards(), [this] { followFactsChange(); }, [this] { return m_openFilm.has_value(); });
    if (m_links.database) {
        m_watched = std::make_unique<db::WatchedValue<QList<db::FilmListRow>>>(
            *m_links.database, db::tables::libraryMovies, &db::libraryFilmListRows, m_links.isBusy, m_links.waits);
        connect(&m_watched->watch(), &db::TableWatch::loaded, this, [this] { takeLoadedFilms(); });
        m_watched->start();
    }
    rebuild();
}

MoviesTab::~MoviesTab() = default;

QWidget* MoviesTab::currentPage() const
{
    return m_pages->currentWidget();
}

void MoviesTab::setFilms(QList<db::LibraryMovie> films)
{
    QList<db::FilmListRow> rows = db::filmListRows(films);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].hasTracks = library_view::hasTrackList(films[i].tracksJson);
    m_records.hand(std::move(films));
    takeFilms(std::move(rows), std::nullopt);
}

void MoviesTab::setFilmRows(QList<db::FilmListRow> rows)
{
    m_records.dropHanded();
    takeFilms(std::move(rows), std::nullopt);
}

std::optional<db::LibraryMovie> MoviesTab::filmNow(const db::LibraryMovie& earlier) const
{
    if (const db::LibraryMovie* handed = m_records.handed(earlier.id))
        return *handed;
    for (const db::FilmListRow& f : m_films)
        if (f.id == earlier.id)
            return f.over(earlier);
    return std::nullopt;
}

void MoviesTab::withWholeFilms(QList<db::FilmListRow> rows, std::function<void(QList<db::LibraryMovie>)> then)
{
    m_records.withWhole(std::move(rows), std::move(then));
}

void MoviesTab::takeFilms(QList<db::FilmListRow> films, std::optional<MovieListView> made)
{
    // New films are remade under the present names anyway.
    m_retitling = false;
    m_films = std::move(films);
    if (!m_films.isEmpty() && m_films.constData() != m_lastSeen) {
        m_lastSeen = m_films.constData();
        keepListedPaths(m_selected, m_films);
    }
    rebuild(std::move(made));
}

// A pool step over the films: the conditions its list is made under, taken
// now, and the work that makes the memo and the list under them.
struct MoviesTab::FilmsStep {
    FilmsStep(const QList<db::FilmListRow>& films, const MovieFilters& now, const LibraryFileFacts& facts)
        : filters(now),
          copies(facts.copiesByPath()),
          version(facts.namesVersion()),
          prepare([films, names = facts.chosenNames(), v = version, f = filters, c = copies] {
              return prepareFilms(films, names, v, f, c);
          })
    {}

    // Whether the list made under these conditions still holds.
    bool holds(const MovieFilters& now, const LibraryFileFacts& facts) const
    {
        return sameFilters(filters, now) && copies == facts.copiesByPath() && version == facts.namesVersion();
    }

    MovieFilters filters;
    QHash<QString, int> copies;
    quint64 version = 0;
    std::function<Prepared()> prepare;
};

QCoro::Task<> MoviesTab::takeLoadedFilms()
{
    // Display titles, sort keys and the filters' facts of every film are the
    // long step of a large library's load, and the list's lines one line per
    // film: a memo of its own and the list under the present filters are made
    // on a pool thread over a copy of the chosen names, and the tab takes
    // them, so the rebuild that follows only shows them.
    QList<db::FilmListRow> films = m_watched->value();
    const quint64 load = ++m_loadsTaken;
    QPointer<MoviesTab> self(this);
    FilmsStep step(films, m_filters, *m_facts);
    Prepared prepared = co_await runInPool(std::move(step.prepare));
    // A later load supersedes this one.
    if (!self || load != m_loadsTaken)
        co_return;
    // The memo it replaces holds a title per film: freed off this thread too.
    db::releaseOffInterfaceThread(std::exchange(m_memo, std::move(prepared.first)));
    m_memoNames = step.version;
    // The list holds while the filters, copies and names it was made under
    // still do; else the rebuild makes it anew from the memo just taken.
    const bool holds = step.holds(m_filters, *m_facts);
    // The films are the library's now: records are read by id, and an open
    // film's details are read anew.
    m_records.dropHanded();
    takeFilms(std::move(films), holds ? std::optional<MovieListView>(std::move(prepared.second)) : std::nullopt);
}

void MoviesTab::followFactsChange()
{
    // Below this many films the titles take less than a frame.
    constexpr qsizetype kRetitledOffThreadFrom = 5000;
    if (m_films.size() < kRetitledOffThreadFrom || m_memoNames == m_facts->namesVersion()) {
        rebuild();
        return;
    }
    // An open film's details show its new name at once; the list follows.
    if (m_openFilm)
        rebuild();
    retitleOffThread();
}

QCoro::Task<> MoviesTab::retitleOffThread()
{
    const quint64 asked = ++m_retitlesAsked;
    m_retitling = true;
    QPointer<MoviesTab> self(this);
    QList<db::FilmListRow> films = m_films;
    FilmsStep step(films, m_filters, *m_facts);
    Prepared prepared = co_await runInPool(std::move(step.prepare));
    // Later names, or other films taken meanwhile, supersede these titles.
    if (!self || asked != m_retitlesAsked || !m_retitling || films.constData() != m_films.constData() ||
        films.size() != m_films.size()) {
        db::releaseOffInterfaceThread(std::move(prepared));
        db::releaseOffInterfaceThread(std::move(films));
        co_return;
    }
    m_retitling = false;
    db::releaseOffInterfaceThread(std::exchange(m_memo, std::move(prepared.first)));
    m_memoNames = step.version;
    const bool holds = step.holds(m_filters, *m_facts);
    rebuild(holds ? std::optional<MovieListView>(std::move(prepared.second)) : std::nullopt);
}

void MoviesTab::setFilters(MovieFilters filters)
{
    m_filters = std::move(filters);
    rebuild();
}

void MoviesTab::setViewMode(ViewMode mode)
{
    m_mode = mode;
    rebuild();
}

void MoviesTab::toggleSelected(const QString& path)
{
    if (!m_selected.remove(path))
        m_selected.insert(path);
    rebuild();
}

void MoviesTab::toggleSelectAllVisible()
{
    QStringList shown;
    shown.reserve(m_view.shown.size());
    for (int i : m_view.shown)
        shown << std::as_const(m_films)[i].filePath;
    toggleAllListed(m_selected, shown);
    rebuild();
}

bool MoviesTab::scanning() const
{
    return m_scan && m_scan->scanning();
}

void MoviesTab::setScanning(bool on, QString status)
{
    if (m_scan)
        m_scan->setScanning(on, status);
}

void MoviesTab::clearSelection()
{
    m_selected.clear();
    rebuild();
}

void MoviesTab::setSelectedPaths(QSet<QString> paths)
{
    m_selected = std::move(paths);
    // Checked against the list that comes next, not the one held now.
    m_lastSeen = nullptr;
    rebuild();
}

QList<db::FilmListRow> MoviesTab::selectedFilms() const
{
    QList<db::FilmListRow> out;
    for (const db::FilmListRow& f : std::as_const(m_films))
        if (m_selected.contains(f.filePath))
            out << f;
    return out;
}

void MoviesTab::openFilm(qint64 id)
{
    m_openFilm = id;
    m_records.forgetOpen();
    rebuild();
}

void MoviesTab::closeFilm()
{
    m_openFilm.reset();
    rebuild();
}

QList<ListFilter> MoviesTab::listFilters()
{
    const MovieListView& v = m_view;
    QList<ListFilter> out = sharedListFilters(m_filters, v.needsDecisionCount, v.matchedCount, v.duplicateCount,
                                              v.codecChoices, v.hdrChoices, [this] { rebuild(); });
    if (v.genreChoices.size() > 1)
        out.append({QStringLiteral("genre"), v.genreChoices.contains(m_filters.genre) ? m_filters.genre : kMoviesAll,
                    v.genreChoices, [this](const QString& value) {
                        m_filters.genre = value;
                        rebuild();
                    }});
    ListFilter group{QStringLiteral("group by"),
                     m_filters.groupByGenre ? QStringLiteral("Genre") : QStringLiteral("None"),
                     {QStringLiteral("None"), QStringLiteral("Genre")},
                     [this](const QString& value) {
                         m_filters.groupByGenre = value == QLatin1String("Genre");
                         rebuild();
                     }};
    group.allValue = QStringLiteral("None");
    out.append(group);
    return out;
}

void MoviesTab::rebuild(std::optional<MovieListView> made)
{
    if (m_openFilm) {
        for (const db::FilmListRow& f : std::as_const(m_films))
            if (f.id == *m_openFilm) {
                showDetails();
                emit rebuilt();
                return;
            }
        m_openFilm.reset();  // the film left the library
    }
    m_pages->setCurrentWidget(m_listPage);
    const LibraryFileFacts* facts = m_facts.get();
    if (made) {
        m_view = std::move(*made);
    } else {
        const quint64 names = m_retitling ? m_memoNames : facts->namesVersion();
        m_view = m_memo.build(
            m_films, m_filters, facts->copiesByPath(),
            [facts](std::optional<qint64> tmdb, std::optional<qint64> tvdb) { return facts->movieTitle(tmdb, tvdb); },
            names);
        m_memoNames = names;
    }
    m_model->setContent(m_films, m_view, m_memo.displayTitles(), m_selected, m_facts);
    m_frame->bar()->setFilters(listFilters());

    int shownSelected = 0;
    for (int i : m_view.shown)
        shownSelected += m_selected.contains(std::as_const(m_films)[i].filePath) ? 1 : 0;
    if (m_fixMatch)
        m_fixMatch->setToolTip(m_selected.size() == 1
                                   ? QStringLiteral("Match this movie to a different title, or say it is not a movie.")
                                   : QStringLiteral("Go through the %1 selected movies one at a time. For each, fix "
                                                    "the match, skip it, or stop.")
                                         .arg(m_selected.size()));
    LibraryListFrame::Shown shown;
    shown.listed = int(m_view.shown.size());
    shown.listedSelected = shownSelected;
    shown.selected = int(m_selected.size());
    shown.countText = QStringLiteral("Showing %1 of %2 movies").arg(m_view.shown.size()).arg(m_view.total);
    shown.mode = m_mode;
    shown.hintShown = m_mode == ViewMode::list;
    m_frame->show(shown);
    // Without genre headers every line has one size, so the view never asks
    // each of tens of thousands of rows for its size.
    m_frame->list()->setUniformItemSizes(!m_filters.groupByGenre);
    m_frame->cards()->setUniformItemSizes(!m_filters.groupByGenre);
    emit rebuilt();
}

void MoviesTab::showDetails()
{
    // Without the whole record yet, the details come once it is read.
    const db::LibraryMovie* film = m_records.open(*m_openFilm);
    if (!film)
        return;
    ItemDetails d;
    d.back = [this] { closeFilm(); };
    d.backLabel = QStringLiteral("Back to Movies");
    d.title = movieDetailsTitle(*film, m_facts->movieTitle(film->tmdbId, film->tvdbId));
    if (chosenNameClash(m_facts->chosenNames(), QStringLiteral("movie"), film->tmdbId, film->tvdbId))
        d.note = filmNameClashText();
    d.summary = movieSummaryLine(*film);
    const QString overview = film->overview.value_or(QString()).trimmed();
    if (!overview.isEmpty())
        d.description = overview;
    d.issues = attentionOf(*film, m_facts->audioFlagged(), m_facts->shrinkable());
    d.posterFile = m_facts->posterFile(film->posterUrl);
    d.facts = movieFacts(*film);
    d.filePath = film->filePath;
    d.tracks = TrackInventory::decode(film->tracksJson);
    d.actions = [this, row = *film](QWidget* parent) -> QWidget* {
        library_view::LibraryRowCallbacks c = filmRowCallbacks(this, m_links, row, row);
        auto* bar = new library_view::LibraryItemActionBar(row.isMissing, library_view::hasTrackList(row.tracksJson),
                                                           row.filePath, std::move(c), parent);
        if (!m_links.films.name || !offersName(row))
            return bar;
        auto* holder = new QWidget(parent);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(bar, 1);
        auto* name = new KitButton(QStringLiteral("Name…"), KitButton::Kind::Standard, holder);
        name->setObjectName(QStringLiteral("movie-name-button"));
        name->setToolTip(
            QStringLiteral("Choose the name PEL uses for this film: another of its titles, or one you type."));
        connect(name, &QPushButton::clicked, this, [this, row] { m_links.films.name(this, row); });
        line->addWidget(name, 0, Qt::AlignTop);
        return holder;
    };
    ItemDetailsPane* pane = ensureDetailsPane();
    pane->setDetails(std::move(d));
    m_pages->setCurrentWidget(pane);
    pane->setFocus();
}

ItemDetailsPane* MoviesTab::ensureDetailsPane() const
{
    if (!m_details) {
        auto* self = const_cast<MoviesTab*>(this);
        self->m_details = new ItemDetailsPane(m_pages);
        m_pages->addWidget(m_details);
    }
    return m_details;
}

bool MoviesTab::offersName(const db::FilmListRow& film)
{
    return film.matchStatus == QLatin1String("Matched") && (film.tmdbId || film.tvdbId);
}

QMenu* MoviesTab::filmActionsMenu(int filmIndex, QWidget* parent)
{
    const db::FilmListRow f = std::as_const(m_films)[filmIndex];
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("movie-actions-menu"));
    library_view::addRowActionEntries(menu, this, f.isMissing, f.hasTracks, f.filePath,
                                      filmRowCallbacks(this, m_links, f));
    return menu;
}

QMenu* MoviesTab::filmMenu(int filmIndex, QWidget* parent)
{
    const db::FilmListRow f = std::as_const(m_films)[filmIndex];
    const QString title = m_memo.displayTitle(filmIndex);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("movie-menu"));
    QPointer<MoviesTab> self(this);
    const qint64 id = f.id;
    menu->addAction(QStringLiteral("Details"), this, [self, id] {
        if (self)
            self->openFilm(id);
    });
    library_view::addRowActionEntries(menu, this, f.isMissing, f.hasTracks, f.filePath,
                                      filmRowCallbacks(this, m_links, f));
    if (const ShowInDuplicates show = m_links.films.showInDuplicates;
        show && m_facts->copiesByPath().contains(f.filePath))
        menu->addAction(QStringLiteral("Show in Duplicates"), this, [self, show, title, path = f.filePath] {
            if (self)
                show(self.data(), title, {path});
        });
    menu->addSeparator();
    QMenu* copy = menu->addMenu(QStringLiteral("Copy"));
    auto entry = [this, copy](const QString& label, const QString& value, const QString& word) {
        addCopyEntry(copy, this, label, value, word);
    };
    entry(QStringLiteral("Title"), title, QStringLiteral("title"));
    entry(QStringLiteral("Filename"), f.fileName(), QStringLiteral("filename"));
    entry(QStringLiteral("Full path"), f.filePath, QStringLiteral("full path"));
    if (f.tmdbId)
        entry(QStringLiteral("TMDB ID (%1)").arg(*f.tmdbId), QString::number(*f.tmdbId), QStringLiteral("TMDB ID"));
    // The moves that change what the file is, after the Copy entries.
    const OverWholeRecord<db::LibraryMovie> overFilm =
        overWholeRecord(this, f, std::optional<db::LibraryMovie>(), &MoviesTab::withWholeFilms);
    const auto oneFilm = [this, menu, overFilm](const QString& label, const FilmActionSlots::Film& slot) {
        if (slot)
            menu->addAction(label, this, overWhole(overFilm, slot));
    };
    if (m_links.films.name && offersName(f)) {
        QAction* name = new QAction(QStringLiteral("Name…"), menu);
        connect(name, &QAction::triggered, this, overWhole(overFilm, m_links.films.name));
        menu->insertAction(copy->menuAction(), name);
    }
    if (const FilmActionSlots::Films organise = m_links.films.organise) {
        QAction* entry = new QAction(QStringLiteral("Organize…"), menu);
        connect(entry, &QAction::triggered, this, [overFilm, organise] {
            overFilm([organise](QWidget* tab, const db::LibraryMovie& film) { organise(tab, {film}); });
        });
        menu->insertAction(copy->menuAction(), entry);
    }
    oneFilm(QStringLiteral("This is a TV episode"), m_links.films.markAsEpisode);
    oneFilm(QStringLiteral("Reclassify whole show as TV"), m_links.films.reclassifyShowFolder);
    if (const FilmActionSlots::Film detect = m_links.films.detectAdBreaks)
        addDetectAdBreaksEntry(menu, this, overWhole(overFilm, detect));
    return menu;
}

void MoviesTab::onContextMenu(QListView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid() || m_model->entry(index.row()).isHeader)
        return;
    QMenu* menu = filmMenu(m_model->entry(index.row()).film, this);
    popupRowMenu(menu, view->viewport()->mapToGlobal(pos));
}

}  // namespace pel::views
