// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/MoviesTab.h"

#include "core/ui/KitControls.h"
#include "core/ui/RowSelection.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/LibraryTabParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace pel::views {

namespace {
const QString kMoviesAll = QStringLiteral("All");
}

MoviesTab::MoviesTab(LibraryTabLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("movies-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_listPage = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(16, 12, 16, 0);
    auto* title = tabTitle(QStringLiteral("Movies"), m_listPage);
    column->addWidget(title);

    m_search = new QTimer(this);
    m_search->setSingleShot(true);
    m_search->setTimerType(Qt::PreciseTimer);
    m_search->setInterval(250);
    connect(m_search, &QTimer::timeout, this, [this] {
        m_filters.searchText = m_bar->searchBox()->text();
        rebuild();
    });
    m_bar = new ListFilterBar(
        QStringLiteral("Search movies..."), [this](const QString&) { m_search->start(); }, {}, {}, m_listPage);
    m_bar->setObjectName(QStringLiteral("movies-filter-bar"));
    column->addWidget(m_bar);

    auto* selection = new QHBoxLayout;
    m_selectAll = new QCheckBox(QStringLiteral("Select all"), m_listPage);
    m_selectAll->setObjectName(QStringLiteral("movies-select-all"));
    m_selectAll->setToolTip(QStringLiteral("Select every movie the filters show (Ctrl+A)"));
    m_selectAll->setTristate(true);
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { toggleSelectAllVisible(); });
    selection->addWidget(m_selectAll);
    m_selectedCount = new QLabel(m_listPage);
    selection->addWidget(m_selectedCount);
    m_clear = new QToolButton(m_listPage);
    m_clear->setText(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] { clearSelection(); });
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
        auto* button = new KitButton(a.text, m_actions.isEmpty() ? KitButton::Kind::Accent : KitButton::Kind::Standard,
                                     m_listPage);
        button->setToolTip(a.tip);
        button->setProperty("fixMatch", a.tip.isEmpty());
        connect(button, &QPushButton::clicked, this, [this, slot = a.slot] { slot(this, selectedFilms()); });
        selection->addWidget(button);
        m_actions << button;
    }
    selection->addWidget(m_clear);
    selection->addStretch(1);
    column->addLayout(selection);

    auto* counts = new QHBoxLayout;
    m_count = new QLabel(m_listPage);
    m_count->setObjectName(QStringLiteral("movies-count"));
    counts->addWidget(m_count);
    m_hint = mutedLabel(QStringLiteral("Right-click any movie for more actions"), m_listPage);
    counts->addWidget(m_hint);
    counts->addStretch(1);
    m_listButton = viewModeButton(QStringLiteral("menu"), QStringLiteral("View as list (detailed rows)"), m_listPage);
    m_listButton->setObjectName(QStringLiteral("movies-view-list"));
    connect(m_listButton, &QToolButton::clicked, this, [this] { setViewMode(ViewMode::list); });
    counts->addWidget(m_listButton);
    m_cardsButton = viewModeButton(QStringLiteral("folder"), QStringLiteral("View as cards (compact)"), m_listPage);
    m_cardsButton->setObjectName(QStringLiteral("movies-view-cards"));
    connect(m_cardsButton, &QToolButton::clicked, this, [this] { setViewMode(ViewMode::cards); });
    counts->addWidget(m_cardsButton);
    column->addLayout(counts);

    m_model = new MovieListModel(this);
    m_rowDelegate = new LibraryDelegate(LibraryDelegate::Kind::movieRow, this);
    m_cardDelegate = new LibraryDelegate(LibraryDelegate::Kind::movieCard, this);
    for (LibraryDelegate* d : {m_rowDelegate, m_cardDelegate}) {
        d->onToggle = [this](const QModelIndex& index) {
            const MovieEntry& e = m_model->entry(index.row());
            if (e.isHeader) {
                if (m_filters.collapsedGenres.contains(e.genre))
                    m_filters.collapsedGenres.remove(e.genre);
                else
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
    }
    m_views = new QStackedWidget(m_listPage);
    m_list = rowList(QStringLiteral("movies-list"), m_rowDelegate, m_views);
    m_list->setModel(m_model);
    m_cards = cardGrid(QStringLiteral("movies-cards"), m_cardDelegate,
                       QSize(LibraryDelegate::kMovieCardWidth, LibraryDelegate::movieCardHeight()), m_views);
    m_cards->setModel(m_model);
    m_nothing = new QWidget(m_views);
    m_views->addWidget(m_list);
    m_views->addWidget(m_cards);
    m_views->addWidget(m_nothing);
    for (QListView* v : {m_list, m_cards})
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) { onContextMenu(v, pos); });
    column->addWidget(m_views, 1);
    m_pages->addWidget(m_listPage);

    m_details = new ItemDetailsPane(m_pages);
    m_pages->addWidget(m_details);

    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_bar->searchBox()->setFocus(); });
    auto* all = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), m_listPage);
    all->setContext(Qt::WidgetWithChildrenShortcut);
    connect(all, &QShortcut::activated, this, [this] { toggleSelectAllVisible(); });

    if (m_links.database) {
        m_watched =
            std::make_unique<db::WatchedRows<db::LibraryMovie>>(*m_links.database, m_links.isBusy, m_links.waits);
        connect(&m_watched->watch(), &db::TableWatch::loaded, this, [this] { setFilms(m_watched->rows()); });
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
    m_films = std::move(films);
    if (!m_films.isEmpty() && m_films.constData() != m_lastSeen) {
        m_lastSeen = m_films.constData();
        QSet<QString> present;
        for (const db::LibraryMovie& f : std::as_const(m_films))
            present.insert(f.filePath);
        m_selected.intersect(present);
    }
    rebuild();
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
    bool all = !m_view.shown.isEmpty();
    for (int i : m_view.shown)
        all = all && m_selected.contains(std::as_const(m_films)[i].filePath);
    for (int i : m_view.shown) {
        if (all)
            m_selected.remove(std::as_const(m_films)[i].filePath);
        else
            m_selected.insert(std::as_const(m_films)[i].filePath);
    }
    rebuild();
}

void MoviesTab::clearSelection()
{
    m_selected.clear();
    rebuild();
}

QList<db::LibraryMovie> MoviesTab::selectedFilms() const
{
    QList<db::LibraryMovie> out;
    for (const db::LibraryMovie& f : std::as_const(m_films))
        if (m_selected.contains(f.filePath))
            out << f;
    return out;
}

void MoviesTab::openFilm(qint64 id)
{
    m_openFilm = id;
    rebuild();
}

void MoviesTab::closeFilm()
{
    m_openFilm.reset();
    rebuild();
}

QList<ListFilter> MoviesTab::listFilters()
{
    QList<ListFilter> out;
    const MovieListView& v = m_view;
    if (v.needsDecisionCount > 0 || v.matchedCount > 0) {
        QStringList choices{kMoviesAll};
        const QString needs = QStringLiteral("Needs a match decision (%1)").arg(v.needsDecisionCount);
        const QString matched = QStringLiteral("Matched (%1)").arg(v.matchedCount);
        if (v.needsDecisionCount > 0)
            choices << needs;
        if (v.matchedCount > 0)
            choices << matched;
        out.append({QStringLiteral("match status"),
                    m_filters.needsMatchOnly ? needs : (m_filters.matchedOnly ? matched : kMoviesAll), choices,
                    [this](const QString& value) {
                        m_filters.needsMatchOnly = value.startsWith(QLatin1String("Needs a match"));
                        m_filters.matchedOnly = value.startsWith(QLatin1String("Matched"));
                        rebuild();
                    }});
    }
    if (v.duplicateCount > 0) {
        const QString only = QStringLiteral("Duplicates only (%1)").arg(v.duplicateCount);
        out.append({QStringLiteral("duplicate status"),
                    m_filters.duplicatesOnly ? only : kMoviesAll,
                    {kMoviesAll, only},
                    [this](const QString& value) {
                        m_filters.duplicatesOnly = value != kMoviesAll;
                        rebuild();
                    }});
    }
    out.append(
        {QStringLiteral("resolution"),
         m_filters.resolution,
         {kMoviesAll, QStringLiteral("4K"), QStringLiteral("1080p"), QStringLiteral("720p"), QStringLiteral("480p")},
         [this](const QString& value) {
             m_filters.resolution = value;
             rebuild();
         }});
    out.append({QStringLiteral("codec"), m_filters.codec, v.codecChoices, [this](const QString& value) {
                    m_filters.codec = value;
                    rebuild();
                }});
    out.append({QStringLiteral("HDR"), m_filters.hdr, v.hdrChoices, [this](const QString& value) {
                    m_filters.hdr = value;
                    rebuild();
                }});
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

void MoviesTab::rebuild()
{
    if (m_openFilm) {
        for (const db::LibraryMovie& f : std::as_const(m_films))
            if (f.id == *m_openFilm) {
                showDetails();
                emit rebuilt();
                return;
            }
        m_openFilm.reset();  // the film left the library
    }
    m_pages->setCurrentWidget(m_listPage);
    m_view = m_memo.build(m_films, m_filters, m_copies);
    QList<QString> titles(m_films.size());
    for (qsizetype i = 0; i < m_films.size(); ++i)
        titles[i] = m_memo.displayTitle(int(i));
    m_model->setContent(m_films, m_view, std::move(titles), m_selected, m_copies);
    m_bar->setFilters(listFilters());

    int shownSelected = 0;
    for (int i : m_view.shown)
        shownSelected += m_selected.contains(std::as_const(m_films)[i].filePath) ? 1 : 0;
    m_selectAll->setEnabled(!m_view.shown.isEmpty());
    m_selectAll->setCheckState(!m_view.shown.isEmpty() && shownSelected == m_view.shown.size() ? Qt::Checked
                               : m_selected.isEmpty()                                          ? Qt::Unchecked
                                                                                               : Qt::PartiallyChecked);
    for (QWidget* action : m_actions) {
        action->setVisible(!m_selected.isEmpty());
        if (action->property("fixMatch").toBool())
            action->setToolTip(m_selected.size() == 1
                                   ? QStringLiteral("Match this movie to a different title, or say it is not a movie.")
                                   : QStringLiteral("Go through the %1 selected movies one at a time. For each, fix "
                                                    "the match, skip it, or stop.")
                                         .arg(m_selected.size()));
    }
    m_selectedCount->setVisible(!m_selected.isEmpty());
    m_clear->setVisible(!m_selected.isEmpty());
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(m_selected.size()));
    m_count->setText(QStringLiteral("Showing %1 of %2 movies").arg(m_view.shown.size()).arg(m_view.total));
    m_hint->setVisible(m_mode == ViewMode::list);
    markActive(m_listButton, m_mode == ViewMode::list);
    markActive(m_cardsButton, m_mode == ViewMode::cards);
    // Without genre headers every line has one size, so the view never asks
    // each of tens of thousands of rows for its size.
    m_list->setUniformItemSizes(!m_filters.groupByGenre);
    m_cards->setUniformItemSizes(!m_filters.groupByGenre);
    if (m_view.shown.isEmpty())
        m_views->setCurrentWidget(m_nothing);
    else
        m_views->setCurrentWidget(m_mode == ViewMode::list ? m_list : m_cards);
    emit rebuilt();
}

void MoviesTab::showDetails()
{
    const db::LibraryMovie* film = nullptr;
    for (const db::LibraryMovie& f : std::as_const(m_films))
        if (f.id == *m_openFilm)
            film = &f;
    ItemDetails d;
    d.back = [this] { closeFilm(); };
    d.backLabel = QStringLiteral("Back to Movies");
    d.title = movieDetailsTitle(*film, std::nullopt);
    d.summary = movieSummaryLine(*film);
    const QString overview = film->overview.value_or(QString()).trimmed();
    if (!overview.isEmpty())
        d.description = overview;
    d.issues = attentionOf(*film);
    d.facts = movieFacts(*film);
    d.filePath = film->filePath;
    m_details->setDetails(std::move(d));
    m_pages->setCurrentWidget(m_details);
    m_details->setFocus();
}

QMenu* MoviesTab::filmMenu(int filmIndex, QWidget* parent)
{
    const db::LibraryMovie f = std::as_const(m_films)[filmIndex];
    const QString title = m_memo.displayTitle(filmIndex);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("movie-menu"));
    QPointer<MoviesTab> self(this);
    const qint64 id = f.id;
    menu->addAction(QStringLiteral("Details"), this, [self, id] {
        if (self)
            self->openFilm(id);
    });
    QMenu* copy = menu->addMenu(QStringLiteral("Copy"));
    auto entry = [this, copy](const QString& label, const QString& value, const QString& word) {
        QPointer<MoviesTab> self(this);
        copy->addAction(label, this, [self, value, word] {
            if (self)
                copyToClipboardWithNotice(self, value, word);
        });
    };
    entry(QStringLiteral("Title"), title, QStringLiteral("title"));
    entry(QStringLiteral("Filename"), f.fileName, QStringLiteral("filename"));
    entry(QStringLiteral("Full path"), f.filePath, QStringLiteral("full path"));
    if (f.tmdbId)
        entry(QStringLiteral("TMDB ID (%1)").arg(*f.tmdbId), QString::number(*f.tmdbId), QStringLiteral("TMDB ID"));
    return menu;
}

void MoviesTab::onContextMenu(QListView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid() || m_model->entry(index.row()).isHeader)
        return;
    QMenu* menu = filmMenu(m_model->entry(index.row()).film, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(pos));
}

}  // namespace pel::views
