// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "core/ui/NavigationPane.h"
#include "naming/organise/PageNames.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/review/ui/NeedsReviewTab.h"
#include "views/roots/ui/LibraryRootAdding.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {
// The pane's selectable entries by index, the order the tab names keep too.
const QStringList kPaneKeys{QStringLiteral("tv"),
                            QStringLiteral("movies"),
                            QStringLiteral("home_media"),
                            QStringLiteral("review"),
                            QStringLiteral("dashboard"),
                            QStringLiteral("missing_episodes"),
                            QStringLiteral("match_checker"),
                            QStringLiteral("duplicates"),
                            QStringLiteral("organization"),
                            QStringLiteral("subtitles"),
                            QStringLiteral("playlists"),
                            QStringLiteral("shrink_convert"),
                            QStringLiteral("cleanup"),
                            QStringLiteral("audio_quality"),
                            QStringLiteral("servers"),
                            QStringLiteral("maintenance")};
// The place of "dashboard" in kPaneKeys, counted from zero: tv 0, movies 1, home_media 2, review
// 3, dashboard 4. An entry put in before it has to move this number too.
constexpr int kDashboardIndex = 4;

// The entry chosen last, for the whole run; not saved.
int& sharedPaneIndex()
{
    // A function static, so the screens made in one run share it: a screen opened again starts on
    // the entry chosen last.
    static int index = kDashboardIndex;
    return index;
}

// Picks the colour at the moment of the call. A colour already handed to the pane does not follow
// a theme change, which is why followBadges applies the badges again.
QColor byTheme(const char* dark, const char* light)
{
    return QColor(QLatin1String(KitTheme::current().isDark() ? dark : light));
}
}  // namespace

QString formatBadgeCount(qint64 count)
{
    // 999 is still written out; 1000 becomes "999+".
    return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

int VestibraStorageScreen::paneIndex()
{
    return sharedPaneIndex();
}

void VestibraStorageScreen::setPaneIndex(int index)
{
    // Stored without a range check; makeFullLibrary checks the number when it reads it back.
    sharedPaneIndex() = index;
}

// Draws one badge from the count and style kept in m_badgeCounts. A new count is put into the map
// before this is called, and the theme handler walks the map's own keys, so the entry is there in
// both cases.
void VestibraStorageScreen::applyBadge(const QString& key)
{
    const auto [count, style] = m_badgeCounts.value(key);
    // The colour for the plain style; the warning and error styles replace it.
    QColor colour = toQColor(KitTheme::current().palette().secondaryTextColor());
    bool capped = false;
    switch (style) {
        case BadgeStyle::reviewWarning: colour = byTheme("#FCD34D", "#92400E"); break;
        case BadgeStyle::matchWarning:
            colour = byTheme("#FDE047", "#854D0E");
            capped = true;
            break;
        case BadgeStyle::error:
            colour = byTheme("#FFB0A6", "#961212");
            // The Dashboard's integrity count is capped; the failed jobs are not.
            capped = key == QLatin1String("dashboard");
            break;
        case BadgeStyle::plain: break;
    }
    // A count of zero gives an empty text. With 1500, the match checker and the dashboard show
    // "999+", while review, audio quality and maintenance show "1500".
    const QString text = count > 0 ? (capped ? formatBadgeCount(count) : QString::number(count)) : QString();
    m_navigation->setBadge(key, text, colour);
}

// The page for a library without roots: one action and a note that the other settings are kept. It
// knows nothing of the library; the click goes to the function it was given.
EmptyLibraryState::EmptyLibraryState(std::function<void()> onAddRoot, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyLibraryState"));
    auto* column = new QVBoxLayout(this);
    auto* actions = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    m_add = new KitButton(QStringLiteral("Add library root"), KitButton::Kind::Accent, actions);
    m_add->setIcon(kitIcon(QStringLiteral("add"), Qt::white, 14));
    // The handler keeps its own copy of the function, as the constructor's parameter is gone by
    // the time of a click. An empty function makes the button do nothing.
    connect(m_add, &QPushButton::clicked, this, [onAddRoot] {
        if (onAddRoot)
            onAddRoot();
    });
    actionColumn->addWidget(m_add, 0, Qt::AlignHCenter);
    auto* note = new QLabel(QStringLiteral("Your media servers, backup folder, and other settings are unchanged — "
                                           "they're ready to use as soon as you add a root."),
                            this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    QFont f = note->font();
    f.setPointSizeF(11);
    note->setFont(f);
    QPalette p = note->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    note->setPalette(p);
    // Takes the action column made above as part of its content, so the button sits inside the
    // empty-state view and the note below it.
    auto* view = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("Your library is empty"),
                                    QStringLiteral("Vestibra tracks media inside folders you tell it about (library "
                                                   "roots). Add one to start."),
                                    actions, this);
    // A fixed width lets the wrapped texts take the height they need.
    auto* holder = new QWidget(this);
    holder->setFixedWidth(480);
    auto* held = new QVBoxLayout(holder);
    held->setContentsMargins(0, 0, 0, 0);
    held->addWidget(view);
    held->addSpacing(8);
    held->addWidget(note);
    // Equal stretches on both sides centre the holder across the page; the two in `column` centre
    // it from top to bottom.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(holder);
    row->addStretch(1);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

// The order of the steps matters. The command bar's buttons exist before stateChanged is
// connected, and that connection, the stack, the setup maker and the full page are all in place
// before the closing rebuild(), which uses every one of them.
VestibraStorageScreen::VestibraStorageScreen(VestibraStorageLinks links, const SetupPageMaker& makeSetupPage,
                                             QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("vestibraStorageScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(makeCommandBar());
    // Only the full screen has the library's commands; the other states keep "Back".
    connect(this, &VestibraStorageScreen::stateChanged, this, [this] {
        const bool full = m_state == State::full;
        m_smartPurgeButton->setVisible(full);
        m_rootsButton->setVisible(full);
        m_settingsButton->setVisible(full);
    });
    // Banners sit between the command bar and the stack, so they stay in view whichever state's
    // page is showing.
    if (m_links.makeBanners)
        for (QWidget* banner : m_links.makeBanners(this))
            outer->addWidget(banner);

    m_stack = new QStackedLayout;
    outer->addLayout(m_stack, 1);
    m_loadingPage = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addWidget(new ProgressRing(m_loadingPage), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);

    // The setup and empty-library pages are made when first shown: a
    // library with roots never needs them.
    m_makeSetupPage = makeSetupPage;
    // Made at once, unlike the setup and empty pages, but without a section page in it: those wait
    // until the full state is reached.
    m_fullPage = makeFullLibrary();
    m_stack->addWidget(m_fullPage);

    // The signal is connected before start(), so the first load cannot be missed. Later loads take
    // the same way through setRoots. Without a controller there is no table to follow.
    if (m_links.controller) {
        m_watchedRoots = std::make_unique<db::WatchedRows<db::LibraryRoot>>(m_links.controller->database());
        connect(&m_watchedRoots->watch(), &db::TableWatch::loaded, this, [this] { setRoots(m_watchedRoots->rows()); });
        m_watchedRoots->start();
    }
    // Picks a first page without waiting for the roots, and through stateChanged gives the three
    // library buttons their first visibility.
    rebuild();
}

// Returns a layout without a parent; the constructor's addLayout takes it over. The buttons are
// children of the screen from the start.
QHBoxLayout* VestibraStorageScreen::makeCommandBar()
{
    auto* bar = new QHBoxLayout;
    auto* back = new IconButton(QStringLiteral("chevron-down"), QStringLiteral("Back"), this);
    // With an arrow type set, a QToolButton draws that arrow in place of its icon, so the button
    // points left although it was made with "chevron-down".
    back->setArrowType(Qt::LeftArrow);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_links.onBack)
            m_links.onBack();
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Vestibra Storage"), this);
    QFont f = title->font();
    f.setPointSizeF(14);
    f.setBold(true);
    title->setFont(f);
    // The stretch gives the title the spare width, which pushes the status indicator and the
    // buttons to the far end.
    bar->addWidget(title, 1);
    if (m_links.makeWorkStatusIndicator)
        bar->addWidget(m_links.makeWorkStatusIndicator(this));
    auto* purge = new IconButton(QStringLiteral("refresh"),
                                 QStringLiteral("Run Smart Purge — detect moved/renamed/missing files"), this);
    purge->setObjectName(QStringLiteral("vtb-smart-purge"));
    // The link is tested at the click. The button is there even when the link is not, and then
    // does nothing; the roots and settings buttons work the same way.
    connect(purge, &QToolButton::clicked, this, [this] {
        if (m_links.runSmartPurge)
            m_links.runSmartPurge(this);
    });
    // Kept for the stateChanged handler in the constructor, which hides this button and the next
    // two outside the full state.
    m_smartPurgeButton = purge;
    bar->addWidget(purge);
    auto* roots = new IconButton(QStringLiteral("menu"),
                                 QStringLiteral("Library roots — add or remove the folders PEL scans"), this);
    roots->setObjectName(QStringLiteral("vtb-library-roots"));
    connect(roots, &QToolButton::clicked, this, [this] {
        if (m_links.openLibraryRoots)
            m_links.openLibraryRoots();
    });
    m_rootsButton = roots;
    bar->addWidget(roots);
    auto* settings =
        new IconButton(QStringLiteral("settings"), QStringLiteral("Settings — opens the main app Settings"), this);
    settings->setObjectName(QStringLiteral("vtb-settings"));
    connect(settings, &QToolButton::clicked, this, [this] {
        if (m_links.openSettings)
            m_links.openSettings();
    });
    m_settingsButton = settings;
    bar->addWidget(settings);
    return bar;
}

QWidget* VestibraStorageScreen::makeFullLibrary()
{
    // The full library: a navigation pane beside the storage page and the
    // library tabs, each tab made when it is first chosen.
    auto* library = new QWidget(this);
    auto* libraryRow = new QHBoxLayout(library);
    libraryRow->setContentsMargins(0, 0, 0, 0);
    // The pane has to exist before the two calls below, and the entries before the badges:
    // followBadges passes over a key that has no item yet.
    m_navigation = new NavigationPane(library);
    addNavigationEntries();
    followBadges();
    m_navigation->addStretch();
    // Sixteen entries are taller than a small window: the pane scrolls.
    auto* paneScroll = new QScrollArea(library);
    paneScroll->setObjectName(QStringLiteral("vtb-navigation-scroll"));
    paneScroll->setFrameShape(QFrame::NoFrame);
    paneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the pane fill the scroll area's width and grow past its height, so what scrolls is the
    // vertical direction alone.
    paneScroll->setWidgetResizable(true);
    paneScroll->setWidget(m_navigation);
    // As wide as the pane at the interface scale, with room for its scroll bar.
    watchUiScale(paneScroll, [paneScroll](const UiScale& scale) {
        paneScroll->setFixedWidth(qRound(scale.dimension(200)) + paneScroll->verticalScrollBar()->sizeHint().width());
    });
    libraryRow->addWidget(paneScroll);
    m_sections = new QStackedWidget(library);
    libraryRow->addWidget(m_sections, 1);

    // The page of the last entry chosen in this run, Dashboard at first. The
    // entry is chosen now; its page is made once the full library is shown,
    // which with a database is a later turn of the event loop than the frame.
    const int stored = paneIndex();
    // The stored index is checked because setPaneIndex takes any number: 20, or -1, falls back to
    // Dashboard. Index 7 gives "duplicates".
    const QString& wanted = kPaneKeys[stored >= 0 && stored < kPaneKeys.size() ? stored : kDashboardIndex];
    // The stored entry may have no item in this pane. If Dashboard is wanted but has no page
    // maker, the screen opens on TV Shows, which is shown without a condition.
    const QString opening = m_navigation->itemWidget(wanted) ? wanted : QStringLiteral("tv");
    if (opening != QLatin1String("tv")) {
        // Done before currentChanged is connected below, so choosing the entry does not run
        // showSection and no page is made yet. For the same reason the index is stored by hand on
        // the next line.
        m_navigation->setCurrentKey(opening);
        setPaneIndex(int(kPaneKeys.indexOf(opening)));
    }
    // From here on a choice in the pane is remembered for the run and its page shown. A key
    // outside kPaneKeys leaves the stored index alone.
    connect(m_navigation, &NavigationPane::currentChanged, this, [this](const QString& key) {
        if (const qsizetype index = kPaneKeys.indexOf(key); index >= 0)
            setPaneIndex(int(index));
        showSection(key);
    });
    return library;
}

// The keys used here tie three places together: kPaneKeys gives them their index, this table their
// item, and sectionPage their page. A new page needs all three; a key missing from sectionPage
// would open TV Shows.
void VestibraStorageScreen::addNavigationEntries()
{
    m_navigation->setObjectName(QStringLiteral("vtb-navigation"));
    struct Entry {
        const char* key;
        const char* title;
        const char* icon;
        // Follows from whether the page's maker was given. TV Shows and Movies are built by this
        // class itself, so theirs is true.
        bool shown;
    };
    // In the order of the pane's indexes; a page this build was not given
    // keeps its index but has no entry.
    const QList<QList<Entry>> sections = {
        {{"tv", "TV Shows", "home", true},
         {"movies", "Movies", "folder", true},
         {"home_media", "Home media", "home", bool(m_links.makeHomeMediaPage)},
         {"review", "Needs review", "search", bool(m_links.makeNeedsReviewPage)}},
        {{"dashboard", "Dashboard", "info", bool(m_links.makeDashboardPage)},
         {"missing_episodes", "Missing Episodes", "warning", bool(m_links.makeMissingEpisodesPage)},
         {"match_checker", "Match Checker", "search", bool(m_links.makeMatchCheckerPage)},
         {"duplicates", "Duplicates", "copy", bool(m_links.makeDuplicatesPage)},
         {"organization", "Organization", "folder", bool(m_links.makeOrganizationPage)}},
        {{"subtitles", "Subtitles", "file", bool(m_links.makeSubtitleManagerPage)},
         {"playlists", "Playlists", "menu", bool(m_links.makePlaylistsPage)},
         {"shrink_convert", "Shrink & Convert", "copy", bool(m_links.makeShrinkConvertPage)},
         {"cleanup", "Cleanup", "trash", bool(m_links.makeCleanupPage)},
         {"audio_quality", "Audio quality", "warning", bool(m_links.makeAudioQualityPage)},
         {"servers", "Servers", "server", bool(m_links.makeServersPage)},
         {"maintenance", "Maintenance", "settings", bool(m_links.makeMaintenancePage)}},
    };
    // Matched to `sections` by position, so a section added above needs its header at the same
    // place here.
    const QStringList headers = {QStringLiteral("Library"), QStringLiteral("Insights"), QStringLiteral("Manage")};
    bool first = true;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // A section whose pages this build was not given has no header.
        if (std::none_of(sections[i].cbegin(), sections[i].cend(), [](const Entry& e) { return e.shown; }))
            continue;
        // Separators go between shown sections, not before the first. If no Insights page was
        // given, Library and Manage have a single one between them.
        if (!first)
            m_navigation->addSeparator();
        first = false;
        m_navigation->addHeader(headers[i]);
        for (const Entry& e : sections[i])
            if (e.shown)
                m_navigation->addItem(QLatin1String(e.key), QLatin1String(e.title), QLatin1String(e.icon));
    }
}

// Connects the count sources to the pane's badges. A badge is set up if its source was given and
// its entry is in the pane; otherwise the key is passed over.
void VestibraStorageScreen::followBadges()
{
    const auto follow = [this](const QString& key, const auto& follower, BadgeStyle style) {
        if (!follower || !m_navigation->itemWidget(key))
            return;
        // The follower gets the entry's widget and a function to call with new counts. Each count
        // is stored with its style first, so the badge can be drawn again later without asking the
        // source.
        follower(m_navigation->itemWidget(key), [this, key, style](int count) {
            m_badgeCounts.insert(key, {count, style});
            applyBadge(key);
        });
    };
    follow(QStringLiteral("review"), m_links.followNeedsReviewCount, BadgeStyle::reviewWarning);
    follow(QStringLiteral("dashboard"), m_links.followIntegrityProblems, BadgeStyle::error);
    follow(QStringLiteral("match_checker"), m_links.followMatchIssueCount, BadgeStyle::matchWarning);
    follow(QStringLiteral("audio_quality"), m_links.followAudioFlaggedCount, BadgeStyle::plain);
    follow(QStringLiteral("maintenance"), m_links.followFailedJobs, BadgeStyle::error);
    // The badge colours are chosen by theme and handed over as fixed values, so a theme change
    // draws each known badge again. applyBadge reads the map without changing it, which keeps this
    // loop's iterator valid.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] {
        for (auto it = m_badgeCounts.cbegin(); it != m_badgeCounts.cend(); ++it)
            applyBadge(it.key());
    });
}

// Defined here, where the type of the row watcher is complete, as the unique_ptr that holds it
// needs the whole type to delete it.
VestibraStorageScreen::~VestibraStorageScreen() = default;

// From the first call on m_roots holds a value, even if the list is empty, and each call picks the
// state anew.
void VestibraStorageScreen::setRoots(QList<db::LibraryRoot> roots)
{
    m_roots = std::move(roots);
    rebuild();
}

// Chooses one of four states from the roots and the setup's progress, and makes the page for it if
// needed. It may run any number of times: pages once made are used again.
void VestibraStorageScreen::rebuild()
{
    State next = State::loading;
    // Three answers are possible: finished, not finished, and not known yet. Without the link,
    // setup counts as finished.
    const std::optional<bool> onboarded =
        m_links.onboardingCompleted ? m_links.onboardingCompleted() : std::optional<bool>(true);
    // Roots are looked at first, so a library that has them opens in full even if setup was not
    // completed. Without roots, "finished" gives the empty page, "not finished" the setup page,
    // and "not known yet" stays on loading.
    if (m_roots && !m_roots->isEmpty())
        next = State::full;
    else if (onboarded)
        next = *onboarded ? State::empty : State::setup;
    m_state = next;
    switch (next) {
        case State::loading: m_stack->setCurrentWidget(m_loadingPage); break;
        case State::setup:
            // Made on first need and kept, so coming back to this state shows the same page with
            // what was entered in it.
            if (!m_setupPage) {
                m_setupPage = m_makeSetupPage(this);
                m_stack->addWidget(m_setupPage);
            }
            m_stack->setCurrentWidget(m_setupPage);
            break;
        case State::empty:
            if (!m_emptyPage) {
                m_emptyPage = new EmptyLibraryState([this] { addRootFromStorageView(); }, this);
                m_stack->addWidget(m_emptyPage);
            }
            m_stack->setCurrentWidget(m_emptyPage);
            break;
        case State::full:
            // The pane shows on this turn and the opening page comes on the
            // next ones, so neither waits for the other.
            if (m_sections->count() == 0)
                openFirstPageLater();
            m_stack->setCurrentWidget(m_fullPage);
            break;
    }
    // Sent after each rebuild, even when the state is the same as before; a listener has to cope
    // with repeats, as the button handler does.
    emit stateChanged();
}

// Started by the button of the empty page. It hands over the chooser and the paths already
// managed, then reports what was added. It does not call rebuild(): the change to the full library
// comes through the watched root rows.
QCoro::Task<> VestibraStorageScreen::addRootFromStorageView()
{
    // The chooser can stay open for a long time, and the screen may be closed meanwhile; the test
    // after the await keeps the notice from using a screen that is gone.
    QPointer<VestibraStorageScreen> self(this);
    QStringList managed;
    // Before the roots are first set there is no list, which counts as no managed folders here.
    for (const db::LibraryRoot& r : m_roots.value_or(QList<db::LibraryRoot>()))
        managed << r.path;
    const FolderChooser choose = m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
    const std::optional<AddedLibraryRoot> added = co_await addChosenLibraryRoot(
        this, choose, QString::fromLatin1("Select media folder"), m_links.controller, managed);
    if (!self || !added)
        co_return;
    m_notices.notice(NoticeSeverity::Info,
                     QStringLiteral("Added ") + rootBaseName(added->path) + QStringLiteral(" as ") + added->kind);
}

void VestibraStorageScreen::openFirstPageLater()
{
    // The opening page is made on one turn and shown (styled, laid out and
    // painted) on the next: both in one turn would hold the window twice as
    // long. Timers rather than posted calls, so the paint of the pane and
    // timers already due come first; and the page waits one turn more, as
    // the pane's first paint and the timers due after it share the turn the
    // library arrived on.
    if (!m_opening) {
        m_opening = new QTimer(this);
        m_opening->setSingleShot(true);
        m_opening->setInterval(0);
        connect(m_opening, &QTimer::timeout, this, [this] {
            // Stops if a page is already in the stack, as when the user chose an entry in between,
            // or if the full library is no longer the state. The step is kept, so the next rebuild
            // into the full state carries on from there.
            if (m_sections->count() != 0 || m_state != State::full)
                return;
            // The turns run like this: the first one does nothing but let the paint pass, the
            // second makes the page, the third shows it. The timer is single-shot, so each turn
            // but the last starts it again.
            if (m_openingStep == OpeningStep::afterPaint) {
                m_openingStep = OpeningStep::make;
                m_opening->start();
                return;
            }
            if (m_openingStep == OpeningStep::make) {
                m_openingStep = OpeningStep::show;
                // Makes the page and keeps it in its member, but does not put it into the stack.
                // The count therefore stays zero, and the next turn gets past the test above.
                sectionPage(m_navigation->currentKey());
                m_opening->start();
                return;
            }
            // Reads the current key again. If it is still the same, sectionPage returns the page
            // made on the turn before, and what remains is adding and showing it.
            showSection(m_navigation->currentKey());
        });
    }
    // Several rebuilds may come while the opening is under way; a timer already running is left
    // alone.
    if (!m_opening->isActive())
        m_opening->start();
}

void VestibraStorageScreen::showSection(const QString& key)
{
    // Moves the pane along when the call comes from code, such as showPage, and not from a click
    // in the pane.
    m_navigation->setCurrentKey(key);
    QWidget* page = sectionPage(key);
    // sectionPage answers a key that has no page with the TV tab. The pane is then set to "tv", so
    // the marked entry and the visible page agree.
    if (page == m_tvTab)
        m_navigation->setCurrentKey(QStringLiteral("tv"));
    // Pages are children of the stack from their making, but join it when first shown. Adding one
    // a second time is avoided by this test.
    if (m_sections->indexOf(page) < 0)
        m_sections->addWidget(page);
    m_sections->setCurrentWidget(page);
}

// Returns the page for a key, making it on the first request and the same one afterwards. It
// neither adds nor shows the page, which lets openFirstPageLater do the making and the showing on
// separate turns.
QWidget* VestibraStorageScreen::sectionPage(const QString& key)
{
    views::LibraryTabLinks links(m_links.filmActions, m_links.showActions);
    // The tabs keep a pointer to the controller's database and a function that uses the
    // controller, so the controller has to outlive them. Without one, both links stay unset.
    if (VtbController* controller = m_links.controller) {
        links.database = &controller->database();
        // The lists are read again at most every 4 s while a scan runs.
        links.isBusy = [controller] { return controller->scans().busy() || controller->scans().hasBackgroundWork(); };
    }
    links.seasonsStartCollapsed = m_links.seasonsStartCollapsed;
    links.facts = m_links.libraryFacts;
    // Gives a tab a way to send the user to another page by name, through the same road as a
    // choice made from code.
    links.showPage = [this](const QString& page) { showPage(page); };
    if (key == QLatin1String("movies")) {
        if (!m_moviesTab)
            m_moviesTab = new views::MoviesTab(links, m_sections);
        return m_moviesTab;
    }
    // Pairs each key with the address of its maker and of the member that keeps its page. Because
    // these are addresses, a page stored through `*made` below lands in the member itself and is
    // found there on the next call.
    const std::pair<const char*, std::pair<std::function<QWidget*(QWidget*)>*, QWidget**>> pages[] = {
        {"home_media", {&m_links.makeHomeMediaPage, &m_homeMediaPage}},
        {"review", {&m_links.makeNeedsReviewPage, &m_needsReviewPage}},
        {"dashboard", {&m_links.makeDashboardPage, &m_dashboardPage}},
        {"missing_episodes", {&m_links.makeMissingEpisodesPage, &m_missingEpisodesPage}},
        {"match_checker", {&m_links.makeMatchCheckerPage, &m_matchCheckerPage}},
        {"duplicates", {&m_links.makeDuplicatesPage, &m_duplicatesPage}},
        {"organization", {&m_links.makeOrganizationPage, &m_organizationPage}},
        {"subtitles", {&m_links.makeSubtitleManagerPage, &m_subtitleManagerPage}},
        {"playlists", {&m_links.makePlaylistsPage, &m_playlistsPage}},
        {"shrink_convert", {&m_links.makeShrinkConvertPage, &m_shrinkConvertPage}},
        {"cleanup", {&m_links.makeCleanupPage, &m_cleanupPage}},
        {"audio_quality", {&m_links.makeAudioQualityPage, &m_audioQualityPage}},
        {"servers", {&m_links.makeServersPage, &m_serversPage}},
        {"maintenance", {&m_links.makeMaintenancePage, &m_maintenancePage}},
    };
    for (const auto& [name, page] : pages) {
        const auto& [make, made] = page;
        // A key whose maker is empty is passed over like a key that does not match, and so ends at
        // the TV tab below.
        if (key != QLatin1String(name) || !*make)
            continue;
        if (!*made)
            *made = (*make)(m_sections);
        return *made;
    }
    // TV Shows, and any key without a page.
    if (!m_tvTab)
        m_tvTab = new views::TvShowsTab(links, m_sections);
    return m_tvTab;
}

// Opens a page by its name from outside the pane. A name that is not known, or whose entry is not
// in the pane, leaves the current page as it is; here there is no fallback to TV Shows.
void VestibraStorageScreen::showPage(const QString& name)
{
    const std::optional<int> index = pageIndexByName(name);
    if (!index)
        return;
    // By position in the tab-name list; a tab this build has no page for changes nothing.
    const QStringList& keys = kPaneKeys;
    // The index comes from a list kept elsewhere, so it is checked against this one before use: 0
    // to 15 are valid for the sixteen keys.
    if (*index < 0 || *index >= keys.size())
        return;
    const QString& key = keys[*index];
    if (m_navigation->itemWidget(key))
        showSection(key);
}

}  // namespace pel
