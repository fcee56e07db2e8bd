// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/TvShowsTab.h"

#include "views/library/ui/LibraryListControls.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"
#include "library/parse/ShowFolder.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"
#include "views/library/ShowLookups.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/LibraryTabParts.h"
#include "views/library/ui/LibraryUpkeep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include <algorithm>

namespace pel::views {

namespace {
// Groups the library's episode rows into shows and presents them on three stacked pages: the list
// of shows, one show's seasons and episodes, and one episode's details. Rows come from the watched
// table or are handed in, pass through takeRows() into m_rows, and rebuild() then derives the
// visible page from them together with the filters, selections, open show and open episode.
// Handlers therefore change one piece of that state and call rebuild() instead of touching
// widgets. Listed rows carry fewer columns than whole records, so actions go through
// withWholeEpisodes() first. Grouping and summing of large lists run on a pool thread, with
// counters that discard superseded results.
const QString kShowsAll = QStringLiteral("All");

// What the quick actions of one episode run, wherever they are offered:
// over `whole` when it is given, else over the episode's whole record read first.
library_view::LibraryRowCallbacks episodeRowCallbacks(TvShowsTab* tab, const LibraryTabLinks& links,
                                                      const QString& showKey, const db::EpisodeListRow& row,
                                                      std::optional<db::LibraryEpisode> whole = std::nullopt)
{
    // `whole` is moved in here, so the bindings below share this one function and capture it by
    // value. They can then run long after this call has returned, from a menu or an action bar.
    const OverWholeRecord<db::LibraryEpisode> run =
        overWholeRecord(tab, row, std::move(whole), &TvShowsTab::withWholeEpisodes);
    // A Shows slot takes lists, so the episode goes in as a list of one, beside a list with its
    // show's key. The inner lambda runs once the whole record is at hand.
    const auto bind = [run, showKey](const ShowActionSlots::Shows& slot) -> std::function<void()> {
        return [slot, run, showKey] {
            run([slot, showKey](QWidget* tab, const db::LibraryEpisode& episode) { slot(tab, {showKey}, {episode}); });
        };
    };
    const auto bindOne = [run](const ShowActionSlots::Episode& slot) { return overWhole(run, slot); };
    const ShowActionSlots& shows = links.shows;
    library_view::LibraryRowCallbacks c(
        bindOne(shows.play), bind(shows.sendToSortbay), bindOne(shows.generateSubtitles), bindOne(shows.shrinkConvert),
        bindOne(shows.fixEpisodeMatch), bind(shows.addToPlaylist), bind(shows.removeOrDelete));
    c.alignSubtitles = bindOne(shows.alignSubtitles);
    // A missing subtitle path and an empty one both count as having no file.
    c.hasSubtitleFile = !row.subtitlePath.value_or(QString()).isEmpty();
    c.showPage = links.showPage;
    return c;
}

// The title an episode goes to Duplicates under: an empty title stays empty.
QString duplicatesTitleOf(const db::EpisodeListRow& row)
{
    return row.episodeTitle ? *row.episodeTitle : row.fileName;
}

// The files of a show that a duplicate group holds.
QStringList copiedPaths(const QList<const db::EpisodeListRow*>& rows, const QHash<QString, int>& copies)
{
    QStringList paths;
    for (const db::EpisodeListRow* r : rows)
        if (copies.contains(r->filePath))
            paths << r->filePath;
    return paths;
}

QComboBox* compactChoice(const QString& label, QWidget* parent)
{
    return new FilterByComboBox(label, kShowsAll, parent);
}

// The cast is unchecked, so `box` must come from compactChoice(), which makes a FilterByComboBox.
// Another kind of combo box passed here would be undefined behaviour.
void fillChoice(QComboBox* box, const QStringList& values, const QString& current)
{
    static_cast<FilterByComboBox*>(box)->setValues(values, current);
}

// The whole episodes by id from `database`; none without one.
TabWholeRecords<db::LibraryEpisode>::ReadByIds episodesByIds(db::AppDatabase* database)
{
    if (!database)
        return {};
    // The reader keeps the bare pointer, so the database must outlive it and any read it has
    // begun.
    return [database](QList<qint64> ids) { return db::libraryEpisodesByIds(*database, std::move(ids)); };
}
}  // namespace

// m_facts and m_records are made from m_links, so m_links has to be initialised before them. The
// list page must exist before the facts are followed, because its cards view is passed along
// there. The closing rebuild() fills the page even when there is no database and nothing has been
// handed in yet.
TvShowsTab::TvShowsTab(LibraryTabLinks links, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_facts(factsFor(m_links)),
      m_records(
          this, episodesByIds(m_links.database), [this] { return m_openEpisode; }, [this] { rebuild(); }, "episodes",
          "episode")
{
    setObjectName(QStringLiteral("tv-shows-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_lookups = new ShowPageLookups(m_links.database, this);
    // The lookups feed the show page and the episode details, not the list of shows. An arrival
    // therefore matters while a show is open, and the rebuild then asks the lookups again and
    // finds the answer.
    connect(m_lookups, &ShowPageLookups::arrived, this, [this] {
        if (m_openShow)
            rebuild();
    });
    buildListPage();

    addShortcut(m_listPage, QKeySequence(QStringLiteral("Ctrl+F")),
                [this] { m_frame->bar()->searchBox()->setFocus(); });
    addShortcut(this, QKeySequence(Qt::Key_Question),
                [this] { showKeyboardShortcuts(this, QStringLiteral("Vestibra — TV Shows")); });
    followFacts(
        this, *m_facts, m_frame->cards(), [this] { followFactsChange(); }, [this] { return m_openShow.has_value(); });
    if (m_links.database) {
        m_watched = std::make_unique<db::WatchedValue<QList<db::EpisodeListRow>>>(
            *m_links.database, db::tables::libraryEpisodes, &db::libraryEpisodeListRows, m_links.isBusy, m_links.waits);
        // Connected before start(), so that the first load cannot be missed.
        connect(&m_watched->watch(), &db::TableWatch::loaded, this, [this] { takeLoadedEpisodes(); });
        m_watched->start();
    }
    rebuild();
}

TvShowsTab::~TvShowsTab() = default;

// The model and both delegates come first because the frame takes them when it is made. Controls
// whose slot is empty are left out, so m_scan, m_merge and m_fixMatch may stay null and are tested
// wherever they are used.
void TvShowsTab::buildListPage()
{
    m_showModel = new ShowListModel(this);
    auto* rowDelegate = new LibraryDelegate(LibraryDelegate::Kind::showRow, this);
    auto* cardDelegate = new LibraryDelegate(LibraryDelegate::Kind::showCard, this);
    for (LibraryDelegate* d : {rowDelegate, cardDelegate}) {
        d->onToggle = [this](const QModelIndex& index) { toggleShow(m_showModel->show(index.row()).key); };
        d->onOpen = [this](const QModelIndex& index) { openShow(m_showModel->show(index.row()).key); };
        if (m_links.shows.fixMatch)
            d->onFixMatch = [this](const QModelIndex& index) {
                const ShowItem& show = m_showModel->show(index.row());
                // The rows are copied out of the pointers because the action may run after its
                // records are read. By then a new load can have replaced m_rows, and the pointers
                // would dangle.
                QList<db::EpisodeListRow> rows;
                rows.reserve(show.rows.size());
                for (const db::EpisodeListRow* r : show.rows)
                    rows << *r;
                runShowsSlot(m_links.shows.fixMatch, {show.key}, rows);
            };
        if (m_links.shows.showInDuplicates)
            d->onDuplicates = [this](const QModelIndex& index) {
                const ShowItem& show = m_showModel->show(index.row());
                m_links.shows.showInDuplicates(this, show.name, copiedPaths(show.rows, m_facts->copiesByPath()));
            };
    }
    m_listPage = new QWidget(m_pages);
    const ListFrameTexts texts{
        .key = QStringLiteral("tv"),
        .title = QStringLiteral("TV Shows"),
        .searchHint = QStringLiteral("Search shows..."),
        .selectAllTip = QStringLiteral("Select every show the filters show"),
        .rightClickHint = QStringLiteral("Right-click any show for more actions"),
        .listTip = QStringLiteral("View as list (detailed)"),
        .cardsTip = QStringLiteral("View as cards (compact, one per show)"),
        .listName = QStringLiteral("tv-shows-list"),
        .cardsName = QStringLiteral("tv-shows-cards"),
    };
    m_frame = new LibraryListFrame(texts, m_listPage, m_showModel, rowDelegate, cardDelegate);
    // The controls must be made before they can say whether they hold anything. An empty set is
    // deleted at once, since it already has a parent and would otherwise stay on the page as a
    // stray child.
    if (auto* upkeep = new LibraryUpkeepControls(m_links.shows.upkeep, this, m_listPage); upkeep->isEmpty())
        delete upkeep;
    else
        m_frame->addToHeader(upkeep);
    if (const auto scan = m_links.shows.scanForNew) {
        m_scan = new LibraryScanControl(
            QStringLiteral("Scan"), QStringLiteral("tv-scan"), [this, scan] { scan(this); }, m_listPage);
        m_frame->addToTitleRow(m_scan);
    }
    m_frame->onSearch = [this](const QString& text) {
        m_filters.searchText = text;
        rebuild();
    };
    m_frame->onSelectAll = [this] { toggleSelectAllListed(); };
    m_frame->onClear = [this] { clearShowSelection(); };
    m_frame->onViewMode = [this](ViewMode mode) { setViewMode(mode); };
    m_frame->onContextMenu = [this](QListView* view, const QPoint& pos) {
        const QModelIndex index = view->indexAt(pos);
        if (!index.isValid())
            return;
        QMenu* menu = showMenu(index.row(), this);
        popupRowMenu(menu, view->viewport()->mapToGlobal(pos));
    };
    // With uniform sizes Qt measures one item and reuses the result, which keeps a list of many
    // shows quick to lay out. It holds as long as the delegate gives the same size for the items
    // of a view.
    m_frame->list()->setUniformItemSizes(true);
    m_frame->cards()->setUniformItemSizes(true);
    struct Action {
        QString text, tip;
        ShowActionSlots::Shows slot;
        // Points at the member that is to hold the button. It is filled when the button is really
        // made, so rebuild() can take a null member to mean that the action is not offered.
        QWidget** kept = nullptr;  // the buttons whose state follows the selection
    };
    const QList<Action> actions = {
        {QStringLiteral("Send to Sortbay"),
         QStringLiteral("Look these up and rebuild their names in one pass. This is the right screen for files PEL "
                        "never understood."),
         m_links.shows.sendToSortbay},
        {QStringLiteral("Merge into one show…"), QString(), m_links.shows.merge, &m_merge},
        {QStringLiteral("Organize…"),
         QStringLiteral("Move the files of the selected shows into folders by a layout you pick. Names stay as they "
                        "are."),
         m_links.shows.organise},
        {QStringLiteral("Fix match…"), QString(), m_links.shows.fixMatch, &m_fixMatch},
    };
    for (const Action& a : actions) {
        if (!a.slot)
            continue;
        QWidget* button = m_frame->addAction(a.text, a.tip, [this, slot = a.slot] {
            // A QSet has no dependable order, so the keys are sorted: the same selection gives the
            // slot the same list on each click. The keys and rows are gathered at the click, not
            // when the button is made.
            QStringList keys(m_selectedShows.cbegin(), m_selectedShows.cend());
            std::sort(keys.begin(), keys.end());
            runShowsSlot(slot, keys, rowsOfSelectedShows());
        });
        if (a.kept)
            *a.kept = button;
    }
    m_episodesTotal = mutedLabel(QString(), m_listPage);
    m_frame->addToCountRow(m_episodesTotal);
    if (const auto jobs = m_links.shows.showSubtitleJobs)
        m_frame->addToCountRow(
            subtitleJobsButton(QStringLiteral("tv-subtitle-jobs"), m_listPage, [this, jobs] { jobs(this); }));
    auto* footer = mutedLabel(QStringLiteral("Metadata provided by <a href=\"https://thetvdb.com\">TheTVDB</a>. Please "
                                             "consider adding missing information."),
                              m_listPage);
    footer->setOpenExternalLinks(true);
    m_frame->column()->addWidget(footer);
    m_pages->addWidget(m_listPage);
}

// Const accessors need the page too, so it is made on first use behind a const_cast, which is
// defined as long as the tab object itself was not created const. Until then the page's widget
// pointers are null, which is why openShow() tests m_episodes. Returning the tab lets an accessor
// read a member straight from the call.
const TvShowsTab& TvShowsTab::ensureShowPage() const
{
    if (!m_showPage)
        const_cast<TvShowsTab*>(this)->buildShowPage();
    return *this;
}

// Same first-use pattern as ensureShowPage(). The one pane is kept in the stack, and
// showEpisodeDetails() refills it for each episode.
ItemDetailsPane* TvShowsTab::ensureDetailsPane() const
{
    if (!m_details) {
        auto* self = const_cast<TvShowsTab*>(this);
        self->m_details = new ItemDetailsPane(m_pages);
        m_pages->addWidget(m_details);
    }
    return m_details;
}

// rebuildPage() writes to the widgets made here without testing them, apart from m_nameButton,
// which depends on a slot. A widget that becomes optional needs a test there as well.
void TvShowsTab::buildShowPage()
{
    m_showPage = new QWidget(m_pages);
    m_showPage->setObjectName(QStringLiteral("tv-show-page"));
    auto* column = new QVBoxLayout(m_showPage);
    column->setContentsMargins(16, 12, 16, 0);
    // Made in the page's order, which is the order focus moves in.
    column->addLayout(buildPageHeader());
    column->addLayout(buildPageActions());
    column->addLayout(buildPageBand());
    column->addLayout(buildPageFilters());
    auto* counts = new QHBoxLayout;
    m_pageCount = new QLabel(m_showPage);
    m_pageCount->setObjectName(QStringLiteral("tv-episodes-count"));
    counts->addWidget(m_pageCount);
    counts->addWidget(mutedLabel(QStringLiteral("Right-click any episode for more actions"), m_showPage));
    counts->addStretch(1);
    column->addLayout(counts);
    column->addWidget(buildEpisodeList(), 1);
    m_pages->addWidget(m_showPage);
    addShortcut(m_showPage, QKeySequence(Qt::Key_Escape), [this] { leaveShow(); });
    addShortcut(m_showPage, QKeySequence(QStringLiteral("Ctrl+A")), [this] { toggleListedEpisodes(); });
}

QHBoxLayout* TvShowsTab::buildPageHeader()
{
    auto* header = new QHBoxLayout;
    auto* back = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Back to shows"), m_showPage);
    back->setObjectName(QStringLiteral("tv-show-back"));
    connect(back, &QToolButton::clicked, this, [this] { leaveShow(); });
    header->addWidget(back, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    m_pageTitle = tabTitle(QString(), m_showPage);
    m_pageTitle->setObjectName(QStringLiteral("tv-show-title"));
    names->addWidget(m_pageTitle);
    m_nameClash = new QLabel(showNameClashText(), m_showPage);
    m_nameClash->setObjectName(QStringLiteral("show-name-clash"));
    m_nameClash->setWordWrap(true);
    m_nameClash->setStyleSheet(QStringLiteral("color: %1;").arg(warningTextColor(KitTheme::current().isDark()).name()));
    m_nameClash->hide();
    names->addWidget(m_nameClash);
    m_folders = new CopyLine(m_showPage);
    m_folders->setObjectName(QStringLiteral("tv-show-folders"));
    names->addWidget(m_folders);
    header->addLayout(names, 1);
    auto* close = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), m_showPage);
    connect(close, &QToolButton::clicked, this, [this] { leaveShow(); });
    header->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QHBoxLayout* TvShowsTab::buildPageActions()
{
    auto* actionRow = new QHBoxLayout;
    struct PageAction {
        QString text, tip;
        ShowActionSlots::Shows slot;
    };
    const QList<PageAction> pageActions = {
        {QStringLiteral("Fix match…"),
         QStringLiteral("Match this show to a different series, or say it is not a show."), m_links.shows.fixMatch},
        {QStringLiteral("Send all to Sortbay"), QStringLiteral("Send every episode in this show to the rename queue."),
         m_links.shows.sendToSortbay},
        {QStringLiteral("Open folder"), QStringLiteral("Open this show's folder in the file manager"),
         m_links.shows.openFolder},
        {QStringLiteral("Remove or delete"),
         QStringLiteral("Remove this show from the library, keeping its files, or delete every episode file. Asks "
                        "which, then the PIN if one is set."),
         m_links.shows.removeOrDelete},
    };
    for (const PageAction& a : pageActions) {
        if (!a.slot)
            continue;
        // The selection controls go just before the last action. With the four slots set, the row
        // reads Fix match, Send all, Open folder, selection controls, Remove or delete. The
        // address comparison works because `a` is a reference into the list itself, not a copy.
        if (&a == &pageActions.last())
            actionRow->addWidget(buildPageSelection());
        auto* button = new KitButton(a.text, KitButton::Kind::Standard, m_showPage);
        button->setToolTip(a.tip);
        connect(button, &QPushButton::clicked, this, [this, slot = a.slot] {
            if (!m_openShow)
                return;
            // m_pageRows is read at the click and holds indexes into m_rows. It is made before the
            // page's season, status and duplicate choices apply, so the action covers episodes
            // those choices hide.
            QList<db::EpisodeListRow> rows;
            for (int i : m_pageRows)
                rows << std::as_const(m_rows)[i];
            runShowsSlot(slot, {*m_openShow}, rows);
        });
        actionRow->addWidget(button);
    }
    // When the last action has no slot, the loop skips it before reaching the selection controls.
    // They are still needed, since rebuildPage() uses them, so they are added here.
    // buildPageSelection() sets m_pageSelection, which keeps them from being made twice.
    if (!m_pageSelection)
        actionRow->addWidget(buildPageSelection());
    if (m_links.shows.name) {
        auto* name = new KitButton(QStringLiteral("Name…"), KitButton::Kind::Standard, m_showPage);
        name->setObjectName(QStringLiteral("show-name-button"));
        name->setToolTip(
            QStringLiteral("Choose the name PEL uses for this show: another of its titles, or one you type."));
        connect(name, &QPushButton::clicked, this, [this] {
            if (!m_openShow)
                return;
            QList<db::EpisodeListRow> rows;
            for (int i : m_pageRows)
                rows << std::as_const(m_rows)[i];
            runShowsSlot(m_links.shows.name, {*m_openShow}, rows);
        });
        // Index 1 is the place after the first item. The row holds at least the selection controls
        // by now, so that place exists whichever slots are set.
        actionRow->insertWidget(1, name);
        m_nameButton = name;
    }
    actionRow->addStretch(1);
    return actionRow;
}

QHBoxLayout* TvShowsTab::buildPageBand()
{
    auto* band = new QHBoxLayout;
    m_pagePoster = new PosterTile(std::nullopt, {}, QStringLiteral("home"), 155, m_showPage);
    m_pagePoster->setFixedSize(110, 155);
    m_pagePoster->setObjectName(QStringLiteral("tv-show-poster"));
    band->addWidget(m_pagePoster, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout;
    m_pageCounts = new QLabel(m_showPage);
    m_pageCounts->setObjectName(QStringLiteral("tv-show-counts"));
    facts->addWidget(m_pageCounts);
    m_pageDescription =
        mutedLabel(QStringLiteral("No description yet. PEL fetches one in the background once this is matched; \"Fetch "
                                  "missing\" on the Movies or TV Shows page starts it now."),
                   m_showPage);
    m_pageDescription->setWordWrap(true);
    m_pageDescription->setObjectName(QStringLiteral("tv-show-no-description"));
    facts->addWidget(m_pageDescription);
    // Kept so that showPageOverview() can later insert the overview label right below the
    // description.
    m_pageFacts = facts;
    facts->addStretch(1);
    band->addLayout(facts, 1);
    return band;
}

QHBoxLayout* TvShowsTab::buildPageFilters()
{
    auto* filters = new QHBoxLayout;
    m_pageSelectAll = new QCheckBox(QStringLiteral("Select all"), m_showPage);
    m_pageSelectAll->setTristate(true);
    m_pageSelectAll->setToolTip(QStringLiteral("Select every episode listed below (Ctrl+A)"));
    // clicked comes from the user alone, while setCheckState() in rebuildPage() does not emit it,
    // so updating the box cannot change the selection. The state the click itself gave the box is
    // not read: the toggle decides from the selection, and the rebuild sets the box again.
    connect(m_pageSelectAll, &QCheckBox::clicked, this, [this] { toggleListedEpisodes(); });
    filters->addWidget(m_pageSelectAll);
    m_collapseAll = new KitButton(QStringLiteral("Collapse all"), KitButton::Kind::Standard, m_showPage);
    m_collapseAll->setToolTip(QStringLiteral("Fold every season to its header"));
    connect(m_collapseAll, &QPushButton::clicked, this, [this] { foldAllSeasons(true); });
    filters->addWidget(m_collapseAll);
    m_expandAll = new KitButton(QStringLiteral("Expand all"), KitButton::Kind::Standard, m_showPage);
    m_expandAll->setToolTip(QStringLiteral("Open every season"));
    connect(m_expandAll, &QPushButton::clicked, this, [this] { foldAllSeasons(false); });
    filters->addWidget(m_expandAll);
    m_seasonChoice = compactChoice(QStringLiteral("season"), m_showPage);
    m_statusChoice = compactChoice(QStringLiteral("status"), m_showPage);
    m_duplicateChoice = compactChoice(QStringLiteral("duplicate status"), m_showPage);
    for (QComboBox* box : {m_seasonChoice, m_statusChoice, m_duplicateChoice}) {
        filters->addWidget(box);
        // The signal also fires when rebuildPage() refills the boxes, which m_fillingChoices holds
        // back. The filters are copied and one field is changed, so the other two choices stay as
        // they are.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
            if (m_fillingChoices)
                return;
            const QString value = box->currentData().toString();
            PageFilters f = m_page;
            if (box == m_seasonChoice)
                f.season = value;
            else if (box == m_statusChoice)
                f.needsDecisionOnly = value != kShowsAll;
            else
                f.duplicatesOnly = value != kShowsAll;
            // Applied from the event loop and not within the signal, because setPageFilters()
            // rebuilds the page and refills the very box that is still reporting its change. With
            // the tab as context, the call is dropped if the tab goes first.
            QTimer::singleShot(0, this, [this, f] { setPageFilters(f); });
        });
    }
    filters->addStretch(1);
    return filters;
}

// The list mixes season headers with episodes, so the handlers look at isHeader before they use an
// entry as an episode. An entry's `row` is an index into m_rows, not a position in the view, and
// that is what episodeMenu() and episodeActionsMenu() expect.
QListView* TvShowsTab::buildEpisodeList()
{
    m_episodeModel = new EpisodeListModel(this);
    auto* delegate = new LibraryDelegate(LibraryDelegate::Kind::episodeRow, this);
    delegate->onToggle = [this](const QModelIndex& index) {
        const SeasonEntry& e = m_episodeModel->entry(index.row());
        if (e.isHeader)
            toggleSeason(e.season);
        else
            toggleEpisode(m_episodeModel->episode(e.row).filePath);
    };
    delegate->onOpen = [this](const QModelIndex& index) {
        const SeasonEntry& e = m_episodeModel->entry(index.row());
        if (!e.isHeader)
            openEpisode(m_episodeModel->episode(e.row).id);
    };
    if (m_links.shows.showInDuplicates)
        delegate->onDuplicates = [this](const QModelIndex& index) {
            const SeasonEntry& e = m_episodeModel->entry(index.row());
            if (e.isHeader)
                return;
            const db::EpisodeListRow& r = m_episodeModel->episode(e.row);
            m_links.shows.showInDuplicates(this, duplicatesTitleOf(r), {r.filePath});
        };
    // The row's own buttons act on that one episode.
    const auto rowAt = [this](const QModelIndex& index) -> std::optional<db::EpisodeListRow> {
        const SeasonEntry& e = m_episodeModel->entry(index.row());
        if (e.isHeader)
            return std::nullopt;
        return m_episodeModel->episode(e.row);
    };
    // This slot takes one episode and not lists, so it goes through overWholeRecord() instead of
    // runShowsSlot(). No whole record is at hand here, so an empty one is passed and the record is
    // read first.
    delegate->onFixMatch = [this, rowAt, fix = m_links.shows.fixEpisodeMatch](const QModelIndex& index) {
        const std::optional<db::EpisodeListRow> r = rowAt(index);
        if (!r)
            return;
        const auto over =
            overWholeRecord(this, *r, std::optional<db::LibraryEpisode>(), &TvShowsTab::withWholeEpisodes);
        if (const std::function<void()> run = overWhole(over, fix))
            run();
    };
    const auto oneEpisode = [this, rowAt](const ShowActionSlots::Shows& slot) {
        return [this, rowAt, slot](const QModelIndex& index) {
            if (auto r = rowAt(index))
                runShowsSlot(slot, {m_openShow.value_or(QString())}, {*r});
        };
    };
    delegate->onAddToPlaylist = oneEpisode(m_links.shows.addToPlaylist);
    delegate->onRemove = oneEpisode(m_links.shows.removeOrDelete);
    delegate->onAllActions = [this](const QModelIndex& index, const QRect& button) {
        const SeasonEntry& e = m_episodeModel->entry(index.row());
        if (e.isHeader)
            return;
        QMenu* menu = episodeActionsMenu(e.row, this);
        // The menu is a child of the tab and is made anew for each click, so without this the
        // closed menus would pile up until the tab goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_episodes->viewport()->mapToGlobal(button.bottomLeft()));
    };
    m_episodes = rowList(QStringLiteral("tv-episodes"), delegate, m_showPage);
    m_episodes->setModel(m_episodeModel);
    connect(m_episodes, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_episodes->indexAt(pos);
        if (!index.isValid() || m_episodeModel->entry(index.row()).isHeader)
            return;
        QMenu* menu = episodeMenu(m_episodeModel->entry(index.row()).row, this);
        popupRowMenu(menu, m_episodes->viewport()->mapToGlobal(pos));
    });
    return m_episodes;
}

QWidget* TvShowsTab::currentPage() const
{
    return m_pages->currentWidget();
}

// The listed rows and the whole records are matched by index, so episodeListRows() must keep order
// and length. hasTracks is worked out from each record's track data, which has to happen before
// `rows` is moved into m_records.
void TvShowsTab::setEpisodes(QList<db::LibraryEpisode> rows)
{
    QList<db::EpisodeListRow> listed = db::episodeListRows(rows);
    for (qsizetype i = 0; i < listed.size(); ++i)
        listed[i].hasTracks = library_view::hasTrackList(rows[i].tracksJson);
    m_records.hand(std::move(rows));
    takeRows(std::move(listed));
}

void TvShowsTab::setEpisodeRows(QList<db::EpisodeListRow> rows)
{
    // Records handed in earlier belong to the list being replaced. Dropping them before the
    // rebuild keeps details and actions from using an old record for a new row.
    m_records.dropHanded();
    takeRows(std::move(rows));
}

// The slot runs when the whole records are there, which may be later than this call, so the slot
// and keys are captured by value and stay as they were at the click. The lambda holds a plain
// `this`, so it depends on m_records not calling back once the tab is gone.
void TvShowsTab::runShowsSlot(const ShowActionSlots::Shows& slot, QStringList keys, QList<db::EpisodeListRow> rows)
{
    if (!slot)
        return;
    withWholeEpisodes(std::move(rows),
                      [this, slot, keys](QList<db::LibraryEpisode> whole) { slot(this, keys, std::move(whole)); });
}

void TvShowsTab::withWholeEpisodes(QList<db::EpisodeListRow> rows, std::function<void(QList<db::LibraryEpisode>)> then)
{
    m_records.withWhole(std::move(rows), std::move(then));
}

void TvShowsTab::takeRows(QList<db::EpisodeListRow> rows)
{
    m_rows = std::move(rows);
    // The address of the list's shared buffer tells whether these rows were seen before, so a
    // repeat skips the pruning. An empty list skips it too: selections survive a moment without
    // rows and are pruned against the next list that has some.
    if (!m_rows.isEmpty() && m_rows.constData() != m_lastSeen) {
        m_lastSeen = m_rows.constData();
        keepListedPaths(m_selectedEpisodes, m_rows);
        // Only the grouping is needed here: the rebuild below makes the view.
        m_memo.prepare(m_rows, m_facts->showNames(), m_facts->showNamesVersion());
        if (!m_selectedShows.isEmpty()) {
            // Selected shows that the new list no longer holds are dropped. With A and B selected
            // and a list of A and C, A stays selected.
            QSet<QString> keys(m_memo.grouping().showKeys.cbegin(), m_memo.grouping().showKeys.cend());
            m_selectedShows.intersect(keys);
        }
    }
    rebuild();
}

QCoro::Task<> TvShowsTab::takeLoadedEpisodes()
{
    // Grouping every row into shows is the long step of a large library's
    // load (tens of milliseconds at 100,000 rows): a memo of its own is
    // prepared on a pool thread, and the tab's memo becomes it, so the build
    // that follows finds the list grouped already.
    QList<db::EpisodeListRow> rows = m_watched->value();
    // Numbers this load so that a slow one cannot overwrite a newer one. If load 1 is still being
    // prepared when load 2 starts, the counter stands at 2 when load 1 resumes, and load 1 is
    // discarded.
    const quint64 load = ++m_loadsTaken;
    // The tab can be destroyed while the coroutine waits, so this pointer is tested after the
    // await before any member is read.
    QPointer<TvShowsTab> self(this);
    using Prepared = std::pair<ShowListMemo, ShowSummaries>;
    // What the pool thread needs is captured by value here, so it never touches the tab. Names and
    // flags are taken together with their version numbers, which lets the later build recognise
    // what the result was made from.
    std::function<Prepared()> prepare = [rows, names = m_facts->showNames(), version = m_facts->showNamesVersion(),
                                         audio = m_facts->audioFlagged(), shrinkable = m_facts->shrinkable(),
                                         flags = m_facts->flagsVersion()] {
        Prepared out;
        out.first.prepare(rows, names, version);
        out.second = summarizeShows(rows, out.first.grouping().rowsByShow, audio, shrinkable, flags);
        return out;
    };
    Prepared prepared = co_await runInPool(std::move(prepare));
    // A later load supersedes this one.
    if (!self || load != m_loadsTaken)
        co_return;
    // The grouping it replaces holds a string per row: freed off this thread too.
    db::releaseOffInterfaceThread(std::exchange(m_memo, std::move(prepared.first)));
    db::releaseOffInterfaceThread(std::exchange(m_summaries, std::move(prepared.second)));
    // The rows are the library's now: records are read by id, and an open
    // episode's details are read anew.
    m_records.dropHanded();
    // The move gives m_rows the same buffer the grouping and summaries were made over. The
    // summaries hold pointers to rows, so a detached copy would leave them pointing elsewhere. For
    // the same reason m_rows is read through std::as_const, since a plain [] on a shared QList may
    // detach it.
    takeRows(std::move(rows));
}

void TvShowsTab::followFactsChange()
{
    // Below this many rows the sums take less than a frame.
    constexpr qsizetype kSummedOffThreadFrom = 5000;
    // The pool is used when the list is large, no show is open and the flags really changed. A
    // show's page does not use the summaries, so it rebuilds at once. With 4,999 rows the sums are
    // made within rebuild(); with 5,000 and new flags the list keeps what it shows until the pool
    // is done.
    if (m_rows.size() < kSummedOffThreadFrom || m_openShow || m_summaries.flagsVersion == m_facts->flagsVersion()) {
        rebuild();
        return;
    }
    summarizeOffThread();
}

// Works on shared copies of the rows and the grouping, so the tab can go on changing its own
// meanwhile. As with loads, the counter lets the latest request win, and the tab is tested before
// its members are read.
QCoro::Task<> TvShowsTab::summarizeOffThread()
{
    const quint64 asked = ++m_summariesAsked;
    QPointer<TvShowsTab> self(this);
    std::function<ShowSummaries()> sum = [rows = m_rows, byShow = m_memo.grouping().rowsByShow,
                                          audio = m_facts->audioFlagged(), shrinkable = m_facts->shrinkable(),
                                          flags = m_facts->flagsVersion()] {
        return summarizeShows(rows, byShow, audio, shrinkable, flags);
    };
    ShowSummaries made = co_await runInPool(std::move(sum));
    // A later change supersedes this one.
    if (!self || asked != m_summariesAsked)
        co_return;
    // A load may have replaced m_rows during the wait, in which case these sums belong to the old
    // rows. rebuild() asks holdsFor() before it relies on them and makes them again if they do not
    // fit.
    db::releaseOffInterfaceThread(std::exchange(m_summaries, std::move(made)));
    rebuild();
}

void TvShowsTab::setFilters(ShowFilters filters)
{
    m_filters = std::move(filters);
    rebuild();
}

void TvShowsTab::setViewMode(ViewMode mode)
{
    m_mode = mode;
    rebuild();
}

// remove() says whether the key was there, so one lookup decides between taking it out and putting
// it in. `key` may refer into an item of the model, which rebuild() replaces, so it must not be
// used after that call.
void TvShowsTab::toggleShow(const QString& key)
{
    if (!m_selectedShows.remove(key))
        m_selectedShows.insert(key);
    rebuild();
}

void TvShowsTab::toggleSelectAllListed()
{
    toggleAllListed(m_selectedShows, m_view.listed);
    rebuild();
}

// keyOfRow runs parallel to m_rows, and both lengths are checked so that a grouping of another
// length cannot be read past its end. The result is in list order and takes the selected shows'
// rows from the full list, including those the filters hide.
QList<db::EpisodeListRow> TvShowsTab::rowsOfSelectedShows() const
{
    QList<db::EpisodeListRow> out;
    const ShowListGrouping& g = m_memo.grouping();
    for (qsizetype i = 0; i < m_rows.size() && i < g.keyOfRow.size(); ++i)
        if (m_selectedShows.contains(g.keyOfRow[i]))
            out << std::as_const(m_rows)[i];
    return out;
}

// The key need not be listed yet: rebuild() then stays on the list, and m_openShow keeps waiting
// for a list that holds it. Page filters and selected episodes are left as they are; it is leaving
// or closing a show that resets the filters.
void TvShowsTab::openShow(const QString& key)
{
    // A page opened anew reads the cache again: a description fetched since shows.
    m_lookups->forget();
    m_openShow = key;
    m_openEpisode.reset();
    rebuild();
    // A show not listed yet leaves the page unmade until it is.
    if (m_episodes)
        m_episodes->scrollToTop();
}

namespace {

QString keepSelectionText(int n)
{
    return n == 1 ? QStringLiteral(
                        "1 episode is still selected in this show. Keeping the selection means a bulk action "
                        "elsewhere still applies to it.")
                  : QStringLiteral(
                        "%1 episodes are still selected in this show. Keeping the selection means a bulk "
                        "action elsewhere still applies to them.")
                        .arg(n);
}

QCoro::Task<bool> askKeepSelection(QWidget* parent, int selected)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Keep the selection?"), parent));
    dialog->setObjectName(QStringLiteral("keep-selection"));
    dialog->setContentText(keepSelectionText(selected));
    dialog->setSecondaryButtonText(QStringLiteral("Keep it"));
    dialog->setPrimaryButtonText(QStringLiteral("Clear it"));
    dialog->setMaximumWidth(368);
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Keeping is the secondary button, so any other result gives false, and leaveShow() then
    // clears the selection.
    co_return answer == ContentDialog::Result::Secondary;
}

}  // namespace

// A QCoro task starts running at once and goes on when the caller drops it, so buttons and
// shortcuts can call this without awaiting. With no episode selected it runs through without
// waiting. Otherwise the show stays open until the question is answered.
QCoro::Task<> TvShowsTab::leaveShow()
{
    if (!m_selectedEpisodes.isEmpty()) {
        QPointer<TvShowsTab> self(this);
        // A local copy, because a function object has to live as long as a coroutine made from it
        // is suspended, and m_links would go with the tab.
        std::function<QCoro::Task<bool>(QWidget*, int)> ask = m_links.keepSelection;
        if (!ask)
            ask = askKeepSelection;
        QWidget* parent = this;
        const int selected = int(m_selectedEpisodes.size());
        const bool keep = co_await ask(parent, selected);
        if (!self)
            co_return;
        if (!keep)
            m_selectedEpisodes.clear();
    }
    m_openShow.reset();
    m_openEpisode.reset();
    m_page = PageFilters();
    rebuild();
}

// The same ending as leaveShow(), but without the question: the selected episodes simply stay
// selected.
void TvShowsTab::closeShow()
{
    m_openShow.reset();
    m_openEpisode.reset();
    m_page = PageFilters();
    rebuild();
}

QString TvShowsTab::showDisplayName(const QString& key) const
{
    return m_memo.displayName(key);
}

// The id is set first, because m_records asks the tab which episode is open. Forgetting the former
// record makes rebuild() ask for this one. If it has to be read, the details appear with the
// rebuild that m_records triggers afterwards.
void TvShowsTab::openEpisode(qint64 id)
{
    m_openEpisode = id;
    m_records.forgetOpen();
    rebuild();
}

void TvShowsTab::closeEpisode()
{
    m_openEpisode.reset();
    rebuild();
}

void TvShowsTab::setPageFilters(PageFilters filters)
{
    m_page = std::move(filters);
    rebuild();
}

void TvShowsTab::toggleEpisode(const QString& path)
{
    if (!m_selectedEpisodes.remove(path))
        m_selectedEpisodes.insert(path);
    rebuild();
}

// m_listedRows follows the page's filters but not the folding, which is applied later when the
// list entries are made. Episodes in a folded season are therefore toggled along with the visible
// ones.
void TvShowsTab::toggleListedEpisodes()
{
    QStringList listed;
    listed.reserve(m_listedRows.size());
    for (int i : m_listedRows)
        listed << std::as_const(m_rows)[i].filePath;
    toggleAllListed(m_selectedEpisodes, listed);
    rebuild();
}

void TvShowsTab::toggleSeason(int season)
{
    if (!m_openShow)
        return;
    // operator[] makes an entry for the show if there is none, and from then on rebuildPage()
    // leaves its folding alone. rebuild() may clear m_folded, so this reference must not be used
    // after it.
    QSet<int>& folded = m_folded[*m_openShow];
    if (!folded.remove(season))
        folded.insert(season);
    rebuild();
}

void TvShowsTab::foldAllSeasons(bool fold)
{
    if (!m_openShow)
        return;
    // Unfolding stores an empty set and does not remove the entry. Without an entry rebuildPage()
    // would apply the starting state again and could fold the seasons straight back.
    m_folded[*m_openShow] = fold ? m_showSeasons : QSet<int>();
    rebuild();
}

QSet<int> TvShowsTab::foldedSeasons() const
{
    return m_openShow ? m_folded.value(*m_openShow) : QSet<int>();
}

QList<ListFilter> TvShowsTab::listFilters()
{
    const ShowListView& v = m_view;
    return sharedListFilters(m_filters, int(v.badgeOf.size()), int(v.matched.size()), int(v.duplicates.size()),
                             v.codecChoices, v.hdrChoices, [this] { rebuild(); });
}

// The one place where state becomes what is shown. It makes m_view first, then picks a page: the
// open episode's details, else the open show's page, else the list. `rebuilt` is emitted on each
// of these paths, so a new early return has to emit it too.
void TvShowsTab::rebuild()
{
    const bool startCollapsed = m_links.seasonsStartCollapsed ? m_links.seasonsStartCollapsed() : true;
    // When the setting differs from the one at the last build, the remembered folds are dropped,
    // so shows take the new starting state. The first build has nothing to compare with and clears
    // nothing.
    if (m_lastStartCollapsed && *m_lastStartCollapsed != startCollapsed)
        m_folded.clear();
    m_lastStartCollapsed = startCollapsed;

    m_view =
        m_memo.build(m_rows, m_filters, m_facts->copiesByPath(), m_facts->showNames(), m_facts->showNamesVersion());
    // The counts are fetched once, at the first build that has shows, and reused by later builds.
    // If the facts give none, an empty table is kept.
    if (!m_missingLoaded && !m_memo.grouping().showKeys.isEmpty()) {
        m_missingLoaded = true;
        m_missingCounts = m_facts->missingEpisodeCounts().value_or(QHash<qint64, int>());
    }
    // An open show that the filters leave out, or that is no longer in the library, falls through
    // to the list, while m_openShow stays set and its page returns when the show does. An open
    // episode missing from the show's rows falls back to the show's page in the same way.
    if (m_openShow && m_view.rowsByShow.contains(*m_openShow)) {
        const QList<int> showRows = m_view.rowsByShow.value(*m_openShow);
        if (m_openEpisode) {
            for (int i : showRows)
                if (std::as_const(m_rows)[i].id == *m_openEpisode) {
                    // Without the whole record yet, the details come once it is read.
                    if (const db::LibraryEpisode* record = m_records.open(*m_openEpisode))
                        showEpisodeDetails(*record, showRows);
                    emit rebuilt();
                    return;
                }
        }
        rebuildPage(showRows);
        emit rebuilt();
        return;
    }

    m_pages->setCurrentWidget(m_listPage);
    const LibraryFileFacts& facts = *m_facts;
    // Without technical filters every show lists all of its rows, so the
    // summaries made for the row list hold (and are kept for the next build).
    const bool wholeShows = m_view.episodeCount == int(m_rows.size());
    // If 120 of 120 rows are in the view, the shared summaries are used and renewed when the rows
    // or flags have changed. If a codec filter leaves 80, they are not touched, and each listed
    // show is summed below from its remaining rows.
    if (wholeShows && !m_summaries.holdsFor(m_rows, facts.flagsVersion()))
        m_summaries =
            summarizeShows(m_rows, m_view.rowsByShow, facts.audioFlagged(), facts.shrinkable(), facts.flagsVersion());
    QList<ShowItem> items;
    items.reserve(m_view.listed.size());
    for (const QString& key : m_view.listed) {
        ShowItem item;
        item.key = key;
        item.name = m_memo.displayName(key);
        // cend() stands for "no summary kept", both when filters narrow the shows and when the key
        // is not found. The lines below test for that one value.
        const auto kept = wholeShows ? m_summaries.byShow.constFind(key) : m_summaries.byShow.cend();
        if (kept != m_summaries.byShow.cend()) {
            item.rows = kept->rows;
        } else {
            const QList<int> showRows = m_view.rowsByShow.value(key);
            item.rows.reserve(showRows.size());
            for (int i : showRows)
                item.rows << &std::as_const(m_rows)[i];
        }
        item.badge = m_view.badgeOf.contains(key) ? std::optional<QString>(m_view.badgeOf.value(key)) : std::nullopt;
        item.duplicates = m_view.duplicates.value(key);
        const ShowSummary summary = kept != m_summaries.byShow.cend()
                                        ? *kept
                                        : summarizeShow(item.rows, facts.audioFlagged(), facts.shrinkable());
        item.attention = summary.attention;
        item.tvdbId = summary.tvdbId;
        item.tmdbId = summary.tmdbId;
        item.missing = showMissingCount(item.rows, m_missingCounts);
        item.selected = m_selectedShows.contains(key);
        items << item;
    }
    // The items hold pointers into m_rows, so the model is given the list along with them. Both
    // must come from the same buffer.
    m_showModel->setContent(m_rows, std::move(items), m_facts);
    m_frame->bar()->setFilters(listFilters());
    // Two counts are needed: the select-all box follows the listed shows, while the buttons and
    // the label follow the whole selection. With five shows selected and a search that lists two
    // of them, these are 2 and 5.
    int selectedListed = 0;
    for (const QString& k : m_view.listed)
        selectedListed += m_selectedShows.contains(k) ? 1 : 0;
    const qsizetype n = m_selectedShows.size();
    if (m_merge) {
        m_merge->setEnabled(n >= 2);
        m_merge->setToolTip(n >= 2 ? QStringLiteral("Treat these as one show. Nothing on disk moves — only the show "
                                                    "name stored against each episode changes.")
                                   : QStringLiteral("Select two or more shows to merge them"));
    }
    if (m_fixMatch)
        m_fixMatch->setToolTip(n == 1
                                   ? QStringLiteral("Match this show to a different series, or say it is not a show.")
                                   : QStringLiteral("Go through the %1 selected shows one at a time. For each, fix "
                                                    "the match, skip it, or stop.")
                                         .arg(n));
    LibraryListFrame::Shown shown;
    shown.listed = int(m_view.listed.size());
    shown.listedSelected = selectedListed;
    shown.selected = int(n);
    shown.countText = QStringLiteral("Showing %1 of %2 shows").arg(m_view.listed.size()).arg(m_view.totalShows);
    shown.mode = m_mode;
    shown.hintShown = m_mode == ViewMode::cards;
    m_frame->show(shown);
    m_episodesTotal->setText(QStringLiteral("%1 episodes").arg(m_view.episodeCount));
    emit rebuilt();
}

// Needs m_openShow to be set and `showRows` to be that show's rows, as rebuild() makes sure. The
// order matters: m_pageRows gives the seasons, the seasons give the folding and the season
// choices, and these with the filters give m_listedRows, which the counts and the selection state
// read.
void TvShowsTab::rebuildPage(const QList<int>& showRows)
{
    ensureShowPage();
    const QString key = *m_openShow;
    m_pageRows = sortedPageRows(m_rows, showRows);
    if (m_nameButton) {
        // Only a show matched to a TheTVDB series can be given a name.
        bool matched = false;
        // One matched episode with a series id is enough; the rest of the show may still be
        // unmatched.
        for (int i : m_pageRows) {
            const db::EpisodeListRow& r = std::as_const(m_rows)[i];
            matched = matched || (r.matchStatus == QLatin1String("Matched") && r.seriesTvdbId);
        }
        m_nameButton->setVisible(matched);
    }
    m_showSeasons.clear();
    for (int i : m_pageRows)
        m_showSeasons.insert(seasonOf(std::as_const(m_rows)[i]));
    // The starting state is applied once per show, after which the user's folding is kept. Seasons
    // 1, 2 and 3 start folded when the setting is on, but a show with a single season starts open,
    // since folding it would hide the whole page.
    if (!m_folded.contains(key)) {
        const bool startCollapsed = m_lastStartCollapsed.value_or(true);
        m_folded.insert(key, startCollapsed && m_showSeasons.size() > 1 ? m_showSeasons : QSet<int>());
    }
    const QSet<int> folded = m_folded.value(key);
    const QStringList seasonChoices = seasonFilterOptions(m_showSeasons);
    // A season chosen earlier may not exist in this show, which would leave the list empty. The
    // copy falls back to "All" for this build, while m_page keeps the choice in case the season
    // comes back.
    PageFilters effective = m_page;
    if (!seasonChoices.contains(effective.season))
        effective.season = kShowsAll;
    m_listedRows = listedPageRows(m_rows, m_pageRows, effective, m_facts->copiesByPath());
    m_episodeModel->setContent(m_rows, seasonListEntries(m_rows, m_listedRows, folded), m_selectedEpisodes, folded,
                               m_facts);

    m_pageTitle->setText(m_memo.displayName(key));
    {
        // The matched rows alone provide the ids here, so a guess stored on an unmatched episode
        // cannot cause the name warning. Without an id there is nothing to compare and the warning
        // stays hidden.
        QList<std::optional<qint64>> tvdb, tmdb;
        for (int i : m_pageRows) {
            const db::EpisodeListRow& r = std::as_const(m_rows)[i];
            if (r.matchStatus == QLatin1String("Matched")) {
                tvdb << r.seriesTvdbId;
                tmdb << r.seriesTmdbId;
            }
        }
        const std::optional<qint64> tvdbId = mostCommonValue(tvdb);
        const std::optional<qint64> tmdbId = mostCommonValue(tmdb);
        m_nameClash->setVisible(
            (tvdbId || tmdbId) &&
            chosenNameClash(m_facts->chosenNames(), QStringLiteral("show"), tmdbId, tvdbId).has_value());
    }
    m_pagePoster->setPoster(pagePosterFile());
    QStringList folders;
    QList<const db::EpisodeListRow*> pageRecords;
    // Counted over the whole page and not the filtered list, so the numbers in the filter labels
    // hold still: with three undecided episodes the label says 3 whichever filter is on.
    int attention = 0, duplicates = 0;
    for (int i : m_pageRows) {
        const db::EpisodeListRow& r = std::as_const(m_rows)[i];
        pageRecords << &r;
        const QString folder = showFolderOf(r.filePath);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
        attention += isAttentionStatus(r.matchStatus) ? 1 : 0;
        duplicates += m_facts->copiesByPath().contains(r.filePath) ? 1 : 0;
    }
    // Sorted so that the line and the copied text do not depend on the order of the episodes.
    std::sort(folders.begin(), folders.end());
    m_folders->setVisible(!folders.isEmpty());
    m_folders->setLine(showFoldersLine(folders), folders.join(QLatin1Char('\n')),
                       folders.size() == 1 ? QStringLiteral("folder") : QStringLiteral("folders"));
    m_folders->setToolTip(folders.join(QLatin1Char('\n')) + QStringLiteral("\n\nClick to copy"));
    m_pageCounts->setText(showPageCounts(pageRecords));
    {
        QList<std::optional<qint64>> ids;
        for (int i : m_pageRows)
            ids << std::as_const(m_rows)[i].seriesTvdbId;
        const std::optional<qint64> tvdbId = mostCommonValue(ids);
        // With no overview at hand the placeholder text is shown. If the lookups bring one later,
        // their `arrived` signal rebuilds the page.
        showPageOverview(tvdbId ? m_lookups->overview(*tvdbId) : std::nullopt);
    }

    int selectedListed = 0;
    for (int i : m_listedRows)
        selectedListed += m_selectedEpisodes.contains(std::as_const(m_rows)[i].filePath) ? 1 : 0;
    m_pageSelectAll->setCheckState(
        selectAllState(int(m_listedRows.size()), selectedListed, !m_selectedEpisodes.isEmpty()));
    m_pageSelection->setVisible(!m_selectedEpisodes.isEmpty());
    m_pageSelected->setText(QStringLiteral("%1 selected").arg(m_selectedEpisodes.size()));
    // Folding and the season choice need at least two seasons. With one of three folded, both
    // buttons are enabled; with three folded, Collapse all is disabled, and with none folded,
    // Expand all is.
    const bool several = m_showSeasons.size() >= 2;
    m_collapseAll->setVisible(several);
    m_expandAll->setVisible(several);
    m_seasonChoice->setVisible(several);
    m_collapseAll->setEnabled(folded.size() < m_showSeasons.size());
    m_expandAll->setEnabled(!folded.isEmpty());
    // Held over the three fills, because each one can change a box's index. Without it a build
    // would post new filters, and those would cause another build. It must be reset on any way
    // out.
    m_fillingChoices = true;
    fillChoice(m_seasonChoice, seasonChoices, effective.season);
    // The count is part of the label, so the label changes from build to build. The current entry
    // is therefore chosen from m_page and not from the former text, and the handler merely checks
    // whether the value differs from "All".
    const QString needs = QStringLiteral("Needs a match decision (%1)").arg(attention);
    fillChoice(m_statusChoice, {kShowsAll, needs}, m_page.needsDecisionOnly ? needs : kShowsAll);
    const QString only = QStringLiteral("Duplicates only (%1)").arg(duplicates);
    fillChoice(m_duplicateChoice, {kShowsAll, only}, m_page.duplicatesOnly ? only : kShowsAll);
    m_duplicateChoice->setVisible(duplicates > 0);
    m_fillingChoices = false;
    m_pageCount->setText(QStringLiteral("Showing %1 of %2 episodes").arg(m_listedRows.size()).arg(m_pageRows.size()));
    m_pages->setCurrentWidget(m_showPage);
}

// The placeholder and the overview take turns. The label is made anew when the text differs and is
// otherwise reused, so a plain rebuild leaves it in place. Deleting the old one also takes it out
// of the layout, and the hidden placeholder still marks where the new one goes.
void TvShowsTab::showPageOverview(const std::optional<QString>& overview)
{
    m_pageDescription->setVisible(!overview);
    if (!overview) {
        if (m_pageOverview)
            m_pageOverview->hide();
        return;
    }
    if (!m_pageOverview || m_pageOverview->text() != *overview) {
        delete m_pageOverview;
        m_pageOverview = new ElidedTextLabel(*overview, 4, m_showPage);
        m_pageOverview->setObjectName(QStringLiteral("tv-show-overview"));
        m_pageFacts->insertWidget(m_pageFacts->indexOf(m_pageDescription) + 1, m_pageOverview);
    }
    m_pageOverview->show();
}

// Used by both the show page and the episode details, so they show the same poster. The ids come
// from the show's rows in the present view, matched or not, unlike those for the name warning.
std::optional<QString> TvShowsTab::pagePosterFile() const
{
    if (!m_openShow)
        return std::nullopt;
    QList<std::optional<qint64>> tvdb, tmdb;
    for (int i : m_view.rowsByShow.value(*m_openShow)) {
        tvdb << m_rows[i].seriesTvdbId;
        tmdb << m_rows[i].seriesTmdbId;
    }
    return m_facts->showPosterFile(*m_openShow, mostCommonValue(tvdb), mostCommonValue(tmdb));
}

// Called once, from buildPageActions(), which tests m_pageSelection to know whether it has run.
// The widget starts hidden, and rebuildPage() shows it while something is selected.
QWidget* TvShowsTab::buildPageSelection()
{
    // What acts on the selected episodes, shown while some are selected.
    m_pageSelection = new QWidget(m_showPage);
    auto* row = new QHBoxLayout(m_pageSelection);
    row->setContentsMargins(0, 0, 0, 0);
    m_pageSelected = new QLabel(m_pageSelection);
    m_pageSelected->setObjectName(QStringLiteral("tv-selected-episodes"));
    row->addWidget(m_pageSelected);
    if (m_links.shows.addToPlaylist) {
        auto* add = new IconButton(QStringLiteral("add"), QStringLiteral("Add selected episodes to a playlist"),
                                   m_pageSelection);
        add->setObjectName(QStringLiteral("tv-add-selected-to-playlist"));
        connect(add, &QToolButton::clicked, this, [this] {
            if (!m_openShow)
                return;
            // Every row of the page whose file is selected, listed or not.
            QList<db::EpisodeListRow> rows;
            for (int i : m_pageRows)
                if (m_selectedEpisodes.contains(std::as_const(m_rows)[i].filePath))
                    rows << std::as_const(m_rows)[i];
            if (!rows.isEmpty())
                runShowsSlot(m_links.shows.addToPlaylist, {*m_openShow}, rows);
        });
        row->addWidget(add);
    }
    if (m_links.shows.removeSelected) {
        auto* remove =
            new KitButton(QStringLiteral("Remove or delete selected"), KitButton::Kind::Standard, m_pageSelection);
        remove->setObjectName(QStringLiteral("tv-remove-or-delete-selected"));
        remove->setToolTip(
            QStringLiteral("Remove the selected episodes from the library, keeping their files, or delete the files."));
        connect(remove, &QPushButton::clicked, this, [this] {
            if (!m_openShow)
                return;
            // The episodes shown whose file is selected, in list order.
            QList<db::EpisodeListRow> rows;
            // Narrower than the playlist button on purpose of scope: a selected episode that the
            // page filters hide is left alone. With three selected and one of them filtered out,
            // adding passes three and removing passes two.
            for (int i : m_listedRows)
                if (m_selectedEpisodes.contains(std::as_const(m_rows)[i].filePath))
                    rows << std::as_const(m_rows)[i];
            if (!rows.isEmpty())
                runShowsSlot(m_links.shows.removeSelected, {*m_openShow}, rows);
        });
        row->addWidget(remove);
    }
    auto* clear = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Clear selection"), m_pageSelection);
    clear->setObjectName(QStringLiteral("tv-clear-episode-selection"));
    connect(clear, &QToolButton::clicked, this, [this] { clearEpisodeSelection(); });
    row->addWidget(clear);
    m_pageSelection->hide();
    return m_pageSelection;
}

void TvShowsTab::clearEpisodeSelection()
{
    m_selectedEpisodes.clear();
    rebuild();
}

bool TvShowsTab::scanning() const
{
    // Without a scan slot no control was made, so the tab counts as not scanning and setScanning()
    // does nothing.
    return m_scan && m_scan->scanning();
}

void TvShowsTab::setScanning(bool on, QString status)
{
    if (m_scan)
        m_scan->setScanning(on, status);
}

void TvShowsTab::clearShowSelection()
{
    m_selectedShows.clear();
    rebuild();
}

// Reads m_openShow without a test, so a show must be open. `row` is the whole record from
// m_records, while `showRows` are indexes into m_rows that help where the record has gaps.
void TvShowsTab::showEpisodeDetails(const db::LibraryEpisode& row, const QList<int>& showRows)
{
    const QString name = m_memo.displayName(*m_openShow);
    // An episode without a series id borrows the one its show's rows agree on, so an unmatched
    // episode can still get its cached title and overview.
    std::optional<qint64> tvdbId = row.seriesTvdbId;
    if (!tvdbId) {
        QList<std::optional<qint64>> ids;
        for (int i : showRows)
            ids << std::as_const(m_rows)[i].seriesTvdbId;
        tvdbId = mostCommonValue(ids);
    }
    std::optional<CachedEpisodeFacts> cached;
    // Tests whether the numbers are present, not whether they are above zero, so season 0 is
    // looked up as well. The lookup takes the episode before the season, and swapping the two
    // would compile unnoticed.
    if (tvdbId && row.season && row.episode)
        if (const std::optional<db::CachedEpisode> e = m_lookups->episode(*row.episode, *row.season, *tvdbId))
            cached = CachedEpisodeFacts{e->name.value_or(QString()), e->overview.value_or(QString()),
                                        e->firstAired.value_or(QString()), e->runtime};
    ItemDetails d;
    d.back = [this] { closeEpisode(); };
    d.backLabel = QStringLiteral("Back to ") + name;
    d.title = name;
    d.note = episodeLine(row, cached);
    if (cached && !cached->overview.trimmed().isEmpty())
        d.description = cached->overview;
    d.summary = episodeSummaryLine(row);
    d.issues = attentionOf(row, m_facts->audioFlagged(), m_facts->shrinkable());
    d.posterFile = pagePosterFile();
    d.posterIcon = QStringLiteral("home");
    d.posterWidth = 210;
    d.facts = episodeFacts(row, cached);
    d.filePath = row.filePath;
    d.tracks = TrackInventory::decode(row.tracksJson);
    // The record is passed twice: as the row, and as the whole record, which spares the actions
    // another read. It is captured by value because the pane keeps this function after the present
    // call has ended.
    d.actions = [this, row, key = *m_openShow](QWidget* parent) -> QWidget* {
        library_view::LibraryRowCallbacks c = episodeRowCallbacks(this, m_links, key, row, row);
        return new library_view::LibraryItemActionBar(row.isMissing, library_view::hasTrackList(row.tracksJson),
                                                      row.filePath, std::move(c), parent);
    };
    ItemDetailsPane* pane = ensureDetailsPane();
    pane->setDetails(std::move(d));
    m_pages->setCurrentWidget(pane);
    pane->setFocus();
}

// The menu can stay open while a load replaces the model's items and m_rows, so the key, name and
// rows are copied into the entries. An entry then acts on the show as it was when the menu opened.
QMenu* TvShowsTab::showMenu(int showRow, QWidget* parent)
{
    const ShowItem& show = m_showModel->show(showRow);
    const QString key = show.key;
    const QString name = show.name;
    QList<db::EpisodeListRow> rows;
    rows.reserve(show.rows.size());
    for (const db::EpisodeListRow* r : show.rows)
        rows << *r;
    auto* menu = new library_view::LibraryItemActionMenu(parent);
    menu->setObjectName(QStringLiteral("show-menu"));
    QPointer<TvShowsTab> self(this);
    // Gives null when the slot is empty, and no entry is added. Callers that go on to use the
    // action must know that the slot is set.
    const auto entry = [&](const QString& text, const ShowActionSlots::Shows& slot) -> QAction* {
        if (!slot)
            return nullptr;
        return menu->addAction(text, this, [self, slot, key, rows] {
            if (self)
                self->runShowsSlot(slot, {key}, rows);
        });
    };
    if (!rows.isEmpty())
        entry(QStringLiteral("Open folder"), m_links.shows.openFolder);
    entry(QStringLiteral("Fix match…"), m_links.shows.fixMatch);
    // Only a show matched to a TheTVDB series can be given a name.
    const bool matched = std::any_of(rows.cbegin(), rows.cend(), [](const db::EpisodeListRow& r) {
        return r.matchStatus == QLatin1String("Matched") && r.seriesTvdbId.value_or(0) >= 1;
    });
    if (matched)
        entry(QStringLiteral("Name…"), m_links.shows.name);
    entry(QStringLiteral("Rename all episodes"), m_links.shows.sendToSortbay);
    entry(QStringLiteral("Organize…"), m_links.shows.organise);
    if (const ShowInDuplicates duplicates = m_links.shows.showInDuplicates; duplicates && show.duplicates > 0) {
        const QStringList paths = copiedPaths(show.rows, m_facts->copiesByPath());
        menu->addAction(QStringLiteral("Show in Duplicates"), this, [self, duplicates, name, paths] {
            if (self)
                duplicates(self.data(), name, paths);
        });
    }
    if (m_links.shows.removeOrDelete) {
        menu->addSeparator();
        const QColor red = library_view::LibraryItemActionMenu::dangerColor();
        // Cannot be null here, since the enclosing test is on the same slot.
        QAction* remove = entry(QStringLiteral("Remove or delete series…"), m_links.shows.removeOrDelete);
        remove->setIcon(kitIcon(QStringLiteral("trash"), red, 16));
        library_view::LibraryItemActionMenu::markDangerous(remove, red);
    }
    return menu;
}

// `row` is an index into m_rows and is not checked, so it has to come from a current list entry.
// The row is copied because the menu's actions run later, when that index may mean another
// episode.
QMenu* TvShowsTab::episodeActionsMenu(int row, QWidget* parent)
{
    const db::EpisodeListRow r = std::as_const(m_rows)[row];
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("episode-actions-menu"));
    library_view::addRowActionEntries(menu, this, r.isMissing, r.hasTracks, r.filePath,
                                      episodeRowCallbacks(this, m_links, m_openShow.value_or(QString()), r));
    return menu;
}

// Takes an index into m_rows like episodeActionsMenu() and copies the row for the same reason. It
// puts Details ahead of the shared row actions and adds the entries for duplicates, moving,
// copying and ad breaks after them.
QMenu* TvShowsTab::episodeMenu(int row, QWidget* parent)
{
    const db::EpisodeListRow r = std::as_const(m_rows)[row];
    const QString showKey = m_openShow.value_or(QString());
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("episode-menu"));
    QPointer<TvShowsTab> self(this);
    const qint64 id = r.id;
    menu->addAction(QStringLiteral("Details"), this, [self, id] {
        if (self)
            self->openEpisode(id);
    });
    library_view::addRowActionEntries(menu, this, r.isMissing, r.hasTracks, r.filePath,
                                      episodeRowCallbacks(this, m_links, showKey, r));
    // Offered when a duplicate group holds the file. The title and path are captured, so the entry
    // does not depend on the row still being listed.
    if (const ShowInDuplicates show = m_links.shows.showInDuplicates;
        show && m_facts->copiesByPath().contains(r.filePath)) {
        menu->addAction(QStringLiteral("Show in Duplicates"), this,
                        [self, show, title = duplicatesTitleOf(r), path = r.filePath] {
                            if (self)
                                show(self.data(), title, {path});
                        });
    }
    menu->addSeparator();
    if (const ShowActionSlots::Shows move = m_links.shows.moveToShow) {
        menu->addAction(QStringLiteral("Move to another show…"), this, [self, move, showKey, r] {
            if (self)
                self->runShowsSlot(move, {showKey}, {r});
        });
    }
    QMenu* copy = menu->addMenu(QStringLiteral("Copy"));
    auto entry = [this, copy](const QString& label, const QString& value, const QString& word) {
        addCopyEntry(copy, this, label, value, word);
    };
    entry(QStringLiteral("Show name"), showKey, QStringLiteral("show name"));
    if (r.episodeTitle && !r.episodeTitle->isEmpty())
        entry(QStringLiteral("Episode title"), *r.episodeTitle, QStringLiteral("episode title"));
    entry(QStringLiteral("Filename"), r.fileName, QStringLiteral("filename"));
    // The display path is copied when the row has one, else the path the row is stored under.
    entry(QStringLiteral("Full path"), r.displayPath.value_or(r.filePath), QStringLiteral("full path"));
    if (r.seriesTvdbId)
        entry(QStringLiteral("TVDB ID (%1)").arg(*r.seriesTvdbId), QString::number(*r.seriesTvdbId),
              QStringLiteral("TVDB ID"));
    // The slot needs the whole record, which the listed row does not carry, so the record is read
    // when the entry is chosen and not when the menu is built.
    if (const ShowActionSlots::Episode detect = m_links.shows.detectAdBreaks)
        addDetectAdBreaksEntry(
            menu, this,
            overWhole(overWholeRecord(this, r, std::optional<db::LibraryEpisode>(), &TvShowsTab::withWholeEpisodes),
                      detect));
    return menu;
}

}  // namespace pel::views
