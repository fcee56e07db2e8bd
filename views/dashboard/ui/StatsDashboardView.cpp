// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/StatsDashboardView.h"
#include "views/dashboard/ui/StatsDashboardData.h"

#include "core/settings/VestibraSettings.h"
#include "views/dashboard/DashboardSettings.h"
#include "views/explorer/ui/FileTableDialog.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"
#include "jobs/scheduler/ScheduledJobsNotifier.h"
#include "library/storage/StorageHealth.h"
#include "naming/engine/ComplianceCache.h"
#include "core/ui/DesktopChooser.h"
#include "core/work/PoolRun.h"
#include "library/metadata/UnmappedSeries.h"
#include "views/dashboard/LibraryListExport.h"
#include "views/dashboard/ui/CustomCardViews.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/DashboardEditorDialog.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/explorer/ui/FileDrillControls.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "database/queries/NamingQueries.h"
#include "database/access/TableWatch.h"
#include "database/state/DatabaseProviders.h"
#include "views/dashboard/LibraryHistory.h"
#include "views/dashboard/FfprobeInstallStatus.h"
#include "views/dashboard/StatsSummary.h"
#include "views/dashboard/StatusTones.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QFormLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace pel::dashboard {

namespace {

// Reads the library's figures and runs the Dashboard's commands, then has the page redrawn through
// rebuild(). The constructor draws the loading state and starts the reads; reload() gathers a
// whole Data aside, moves it into m_data in one step and rebuilds. Changes in providers and rows
// go through followUp(), which joins bursts into one timed run. Values counted from the rows live
// in m_derived: derived() gives a placeholder first, and deriveFromRows() makes the real value in
// the pool. A coroutine here must check its QPointer to the view after an await before it touches
// members again.
const QString kSource = QStringLiteral("StatsDashboardView");

}  // namespace

namespace {

const QList<db::LibraryEpisode> kNoDashboardEpisodes;
const QList<db::LibraryMovie> kNoDashboardMovies;

}  // namespace

// Order matters: state and connections first, then rebuild() for the loading state, then the
// reads. QCoro tasks start at once and go on after the returned Task is dropped, so reload() and
// the calls after it run side by side, and each one redraws for itself when its answer lands.
StatsDashboardView::StatsDashboardView(DashboardLinks links, QWidget* parent)
    : QWidget(parent), m_links(links), m_data(std::make_unique<Data>())
{
    setObjectName(QStringLiteral("stats-dashboard"));
    // Taken once here and handed to scanRunAllowed() later; it goes through now(), so a clock set
    // in the links counts for this stamp too.
    m_state.viewCreatedAt = now();
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_followUpTimer.setSingleShot(true);
    connect(&m_followUpTimer, &QTimer::timeout, this, [this] { runFollowUps(); });
    // A plain rebuild() could refresh the shown widgets in place and keep the old colours on them.
    // rebuildAll() drops m_column first, so refreshShownPage() declines and every card is made
    // anew with the new palette.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { rebuildAll(); });
    // The connection ends with the view, so a closed view no longer listens.
    connect(&ffprobeInstallStatus(), &FfprobeInstallStatus::changed, this, [this] { rebuild(); });
    if (m_links.followFfprobeInstall)
        m_links.followFfprobeInstall(this, [](const FfprobeInstallState& state) {
            // The shared status is set just when the state differs. Its changed signal rebuilds
            // the page, so passing on an equal state could cost a redraw for nothing.
            if (ffprobeInstallStatus().state() != state)
                ffprobeInstallStatus().set(state);
        });
    if (m_links.followFileData)
        m_links.followFileData(this, [this] { followUp(CountFollowUp); });
    if (m_links.providers) {
        // Invalidated figures must be read again, not just redrawn, so both providers ask for a
        // reload. Both signals within one interval set the same bit and cost one reload.
        connect(&m_links.providers->statsSummary(), &FutureProviderBase::invalidated, this,
                [this] { followUp(ReloadFollowUp); });
        connect(&m_links.providers->statsSnapshots(), &FutureProviderBase::invalidated, this,
                [this] { followUp(ReloadFollowUp); });
    }
    if (m_links.complianceReport)
        connect(m_links.complianceReport, &ComplianceReportState::changed, this, [this] { rebuild(); });
    // Stays unmade without a scheduler; buildSection() then tells the maintenance card that there
    // is none. As a child of the view it ends with it.
    if (m_links.scheduler)
        m_jobs = new jobs::ScheduledJobsNotifier(*m_links.scheduler, std::chrono::seconds(5), this);
    loadRunStamps();
    followRows();
    if (m_links.followServers)
        m_links.followServers(
            this, [this](const std::optional<QList<db::ServerConnectionRow>>& rows) { refreshServerWatch(rows); });
    // Nothing is loaded yet, so this draws the title and the progress ring while reload() waits
    // for its first answer.
    rebuild();
    reload();
    checkFfprobe();
    readFileDataPending();
    loadCachedComplianceReport();
}

// Fills the report state from the cache, so the compliance cards have something to show before a
// check is run. It does nothing when a report is already held or no data folder is set.
QCoro::Task<> StatsDashboardView::loadCachedComplianceReport()
{
    ComplianceReportState* held = m_links.complianceReport;
    if (!held || held->value() || m_links.appDataFolder.isEmpty())
        co_return;
    // The guard is on the report state, not on the view: after the await nothing of the view is
    // touched, so the cached report is still stored if the view has closed meanwhile.
    QPointer<ComplianceReportState> guard(held);
    std::optional<ComplianceReport> cached = co_await ComplianceCacheService::read(m_links.appDataFolder);
    // A check that ended while the cache was read holds the newer report.
    if (cached && guard && !guard->value())
        guard->set(std::move(cached));
}

// The one clock of the view. A clock given in the links replaces the system time, so run stamps,
// cooldown checks and row values all agree on the same time.
QDateTime StatsDashboardView::now() const
{
    return m_links.now ? m_links.now() : QDateTime::currentDateTime();
}

// Brings back when the last compliance check and integrity scan ended and how many files the
// library had then. Called once, before the first page; after that recordRunEnd() keeps the state
// and the preferences in step.
void StatsDashboardView::loadRunStamps()
{
    PreferencesAccess* prefs = m_links.preferences;
    if (!prefs)
        return;
    const auto stamp = [prefs](const IntPreference& key) -> std::optional<QDateTime> {
        const std::optional<qint64> ms = key.stored(*prefs);
        // Zero or a negative number counts as "never run". Without this test a stored 0 would come
        // back as a run in 1970.
        if (!ms || *ms <= 0)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(*ms);
    };
    m_state.lastComplianceCheckAt = stamp(VestibraSettings::lastComplianceScanMs);
    m_state.complianceFileCountAtCheck = VestibraSettings::lastComplianceScanFileCount.stored(*prefs);
    m_state.lastIntegrityScanAt = stamp(VestibraSettings::lastIntegrityScanMs);
    m_state.integrityFileCountAtScan = VestibraSettings::lastIntegrityScanFileCount.stored(*prefs);
    m_state.collapsedSections = DashboardSettings::collapsedSections.read(*prefs);
}

// Takes a set of bits and joins it with what is already waiting, so ten row changes in one
// interval end in one run. For example, a Redraw followed by a Reload leaves both bits set, and
// runFollowUps() answers them with a single reload.
void StatsDashboardView::followUp(unsigned work)
{
    // Indexing changes rows many times a second and each answer redraws the
    // page: the first change is answered at once, the rest of an interval's
    // together at its end, with the state as it is then.
    m_followUps |= work;
    // The bits are already noted, and the running timer will pick them up. Starting it again with
    // every change would push the answer back for as long as changes keep coming.
    if (m_followUpTimer.isActive())
        return;
    // With no earlier run the whole interval counts as passed, so the first change is answered at
    // once. A change that comes 30 ms after the last run waits for the interval less 30 ms.
    const qint64 since = m_lastFollowUp.isValid() ? m_lastFollowUp.elapsed() : kFollowUpIntervalMs;
    if (since >= kFollowUpIntervalMs)
        runFollowUps();
    else
        m_followUpTimer.start(int(kFollowUpIntervalMs - since));
}

// Called by followUp(), by its timer and by showEvent(). When the view is hidden it returns before
// the bits are cleared, so showEvent() still finds them and runs them then.
void StatsDashboardView::runFollowUps()
{
    // A view the user left answers what changed meanwhile once shown again.
    if (redrawsWhenShown())
        return;
    // Cleared before the work starts, not after. A count that lands during the run may ask for a
    // redraw through followUp(), and that bit must survive for the next run.
    const unsigned work = std::exchange(m_followUps, 0u);
    if (!work)
        return;
    // The interval is measured from the start of a run, so a follow-up raised by the work below
    // already waits its turn and does not run again at once.
    m_lastFollowUp.start();
    if (work & CountFollowUp)
        readFileDataPending();
    // Fresh figures redraw the page when they are read, with the rows as they are then.
    if (work & ReloadFollowUp)
        reload();
    else if (work & RedrawFollowUp)
        redrawWithRows();
}

// Without an opened database there are no row providers to follow, and the view goes on with the
// empty lists of episodes() and movies().
void StatsDashboardView::followRows()
{
    if (!m_links.providers || !m_links.providers->database.hasValue())
        return;
    auto& episodes = m_links.providers->libraryEpisodes();
    auto& movies = m_links.providers->libraryMovies();
    // New or changed rows can change what the file-data pass has left to read.
    connect(&episodes, &StreamProviderBase::valueChanged, this, [this] { followUp(RedrawFollowUp | CountFollowUp); });
    connect(&movies, &StreamProviderBase::valueChanged, this, [this] { followUp(RedrawFollowUp | CountFollowUp); });
    // Listening starts after both connections are made, so a value that comes as soon as listening
    // begins is not missed.
    episodes.listen();
    movies.listen();
}

ServerHealthView StatsDashboardView::serverHealth() const
{
    return m_links.serverHealth ? m_links.serverHealth() : ServerHealthView{};
}

// Joins the server rows with their watch figures for the page. No rows, an empty list or a failed
// query leave the figures empty; the known servers are still listed in the last two cases as far
// as there are any. Takes the rows by value because they are used after the await.
QCoro::Task<> StatsDashboardView::refreshServerWatch(std::optional<QList<db::ServerConnectionRow>> rows)
{
    // Numbers this read. If the servers change twice, reads 1 and 2 run at the same time; should 1
    // land last, it finds m_serverWatchReads at 2 and drops its older answer.
    const int read = ++m_serverWatchReads;
    QPointer<StatsDashboardView> self(this);
    QMap<QString, ServerWatchFigures> figures;
    if (rows && !rows->isEmpty() && m_links.database) {
        try {
            figures = co_await serverWatchStats(*m_links.database, 30, now());
        } catch (const std::exception& e) {
            logLine(QStringLiteral("StatsDashboardView"),
                    QStringLiteral("server watch figures failed — ") + QString::fromUtf8(e.what()));
        }
    }
    // A later change already started a newer read.
    if (!self || read != m_serverWatchReads)
        co_return;
    m_serverWatch = rows ? serverWatchOverview(*rows, figures) : QList<ServerWatchEntry>();
    rebuild();
}

// Installs FFprobe, tells how it went while the view is on screen, fills in missing codec data and
// looks for the tool again. The busy state is shared by the whole application, so a second view
// cannot start another installation meanwhile.
QCoro::Task<> StatsDashboardView::installFfprobe()
{
    FfprobeInstallStatus& status = ffprobeInstallStatus();
    if (status.state().busy || !m_links.installFfprobe)
        co_return;
    QPointer<StatsDashboardView> self(this);
    // The library browser keeps a left dashboard, hidden: it tells nothing then.
    const std::function<bool()> shown = [self] { return self && self->isVisible(); };
    if (shown())
        ScreenNotices(this).notice(
            NoticeSeverity::Info, QStringLiteral("Installing FFprobe…"),
            QStringLiteral("Verifying and installing the signed package. You can leave this page — it keeps going."));
    // Copies of the links' functions are kept in the coroutine's own frame. The view and its
    // m_links may be gone before the installation ends, and a coroutine made from a lambda still
    // reads its captures from the function object.
    const std::function<QCoro::Task<int>()> install = m_links.installFfprobe;
    const std::function<QCoro::Task<int>()> backfill = m_links.backfillCodecData;
    db::DatabaseProviders* providers = m_links.providers;
    int installed = 0;
    try {
        installed = co_await install();
    } catch (const std::exception& e) {
        // Put into the shared status so that other listeners see the failure too; the branch below
        // reads the error back from there for the notice. installed is still 0, so that branch is
        // taken.
        FfprobeInstallState failed;
        failed.error = QString::fromUtf8(e.what());
        status.set(failed);
    }
    // Covers both a thrown error and an installer that returned no success. A bar appears just
    // when the status carries an error text; without one the run ends silently.
    if (installed <= 0) {
        const std::optional<QString> error = status.state().error;
        if (shown() && error) {
            auto* bar = new NoticeBar(NoticeSeverity::Error, QStringLiteral("FFprobe install failed"),
                                      new CopyableErrorText(*error, 11));
            bar->setClosable(true);
            ScreenNotices(this).show(bar);
        }
        co_return;
    }
    if (!self)
        co_return;
    if (shown()) {
        ScreenNotices(this).notice(
            NoticeSeverity::Success, QStringLiteral("FFprobe installed — running codec analysis"),
            QStringLiteral("Backfilling codec and resolution data for existing library items..."));
        if (backfill) {
            try {
                const int filled = co_await backfill();
                if (shown() && filled > 0)
                    ScreenNotices(this).notice(NoticeSeverity::Success, codecDataNoticeTitle(filled));
            } catch (const std::exception& e) {
                logLine(kSource,
                        QStringLiteral("FFprobe post-install backfill failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (!self)
            co_return;
        // The backfill may have changed codec and resolution data, so the summary is read again.
        // The invalidated signal brings this view its reload through followUp().
        if (providers)
            providers->statsSummary().invalidate();
    }
    // Looked for again even when hidden: the kept view would otherwise still
    // offer the installation when the user comes back.
    co_await checkFfprobe();
}

// Counts the files whose data is still to be read. A failed count is logged and leaves the last
// number on the page.
QCoro::Task<> StatsDashboardView::readFileDataPending()
{
    if (!m_links.fileDataPending)
        co_return;
    QPointer<StatsDashboardView> self(this);
    const std::function<QCoro::Task<qint64>()> read = m_links.fileDataPending;
    // Row changes can start a new count before the last one has ended, so each takes a number and
    // the one holding the highest is believed. An unchanged count asks for no redraw, which keeps
    // steady indexing from redrawing the page for nothing.
    const int generation = ++m_fileDataReads;
    qint64 pending = 0;
    try {
        pending = co_await read();
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("StatsDashboardView: file data count failed — ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Only the newest read answers; an older one may count rows since changed.
    if (!self || generation != m_fileDataReads || pending == m_state.fileDataPending)
        co_return;
    m_state.fileDataPending = pending;
    followUp(RedrawFollowUp);
}

void StatsDashboardView::readMissingFileData()
{
    if (m_links.readMissingFileData)
        m_links.readMissingFileData();
}

// Gives out the one file-data panel, made when first asked for and kept across rebuilds so its
// counts and progress stay. It returns null when the links cannot make one, so callers must allow
// for that.
QWidget* StatsDashboardView::fileDataPanel()
{
    if (!m_fileDataPanel && m_links.makeFileDataPanel)
        m_fileDataPanel = m_links.makeFileDataPanel(this);
    // A shown panel stays in its section while the section is refreshed.
    if (m_refreshing && m_fileDataPanel && m_fileDataPanel->parentWidget() != this)
        return standInFor(m_fileDataPanel);
    return m_fileDataPanel;
}

// Asks whether FFprobe is there and redraws with the answer. When the question itself fails, the
// state stays as it was, so an error is not taken for a missing tool.
QCoro::Task<> StatsDashboardView::checkFfprobe()
{
    if (!m_links.ffprobePresent)
        co_return;
    QPointer<StatsDashboardView> self(this);
    const std::function<QCoro::Task<bool>()> ask = m_links.ffprobePresent;
    bool present = true;
    try {
        present = co_await ask();
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("StatsDashboardView: ffprobe check failed — ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    m_state.ffprobePresent = present;
    rebuild();
}

// Returns the provider's own list without a copy. The reference holds until the provider takes a
// new value, so code that goes on after an await must take a copy of the list first, as
// saveLibraryList() does.
const QList<db::LibraryEpisode>& StatsDashboardView::episodes() const
{
    if (m_links.providers && m_links.providers->database.hasValue())
        if (const auto& v = m_links.providers->libraryEpisodes().value())
            return *v;
    return kNoDashboardEpisodes;
}

const QList<db::LibraryMovie>& StatsDashboardView::movies() const
{
    if (m_links.providers && m_links.providers->database.hasValue())
        if (const auto& v = m_links.providers->libraryMovies().value())
            return *v;
    return kNoDashboardMovies;
}

DashboardRowLists StatsDashboardView::rowLists() const
{
    return DashboardRowLists{episodes(), movies(), now()};
}

// Compares the addresses of the lists' buffers and not the rows, so the test costs the same for
// ten rows as for a hundred thousand. A placeholder carries the current addresses too, which is
// why made is tested as well.
bool StatsDashboardView::isCurrent(const DerivedValue& v) const
{
    return v.made && v.episodes == episodes().constData() && v.movies == movies().constData();
}

// True for placeholders and for values made from rows since replaced. deriveAskedValues() lets the
// latter wait for the follow-up interval, because an older number is already on screen.
bool StatsDashboardView::rowValuesPending() const
{
    return std::any_of(m_derived.cbegin(), m_derived.cend(), [this](const DerivedValue& v) { return !isCurrent(v); });
}

// True just for placeholders, where the page has no real number to show yet; deriveAskedValues()
// therefore makes them at once.
bool StatsDashboardView::rowValuesUnmade() const
{
    return std::any_of(m_derived.cbegin(), m_derived.cend(), [](const DerivedValue& v) { return !v.made; });
}

// Gives a card the value kept under a key, without ever walking a filled library on this thread.
// For a known key, placeholder and compute are ignored and the first recipe stays, so the key must
// name everything the result depends on besides the rows. Two cards with the same key share one
// value.
const std::any& StatsDashboardView::derived(const QString& key, std::any placeholder,
                                            std::function<std::any(const DashboardRowLists&)> compute)
{
    auto it = m_derived.find(key);
    if (it == m_derived.end()) {
        DerivedValue made;
        made.compute = std::move(compute);
        const DashboardRowLists rows = rowLists();
        if (rows.episodes.isEmpty() && rows.movies.isEmpty()) {
            // No rows to walk: made at once, nothing to wait for.
            made.value = made.compute(rows);
            made.made = true;
        } else {
            made.value = std::move(placeholder);
            // refreshShownPage() compares this count before and after it builds a card. A higher
            // count tells it that the card shows a placeholder, and it keeps the old card until
            // the real value lands.
            ++m_placeholdersGiven;
        }
        made.episodes = rows.episodes.constData();
        made.movies = rows.movies.constData();
        it = m_derived.insert(key, std::move(made));
    }
    // Marks the value as used since it was last made. A finished derivation sets this back to
    // false, so a value whose card has left the page is not asked for again and deriveFromRows()
    // drops it after the next row change.
    it->asked = true;
    return it->value;
}

// The rows a derivation reads, shared with its pool job. When the lists are
// replaced meanwhile, whoever lets go last frees every row: not this thread.
struct StatsDashboardView::HeldRows {
    explicit HeldRows(DashboardRowLists lists) : rows(std::make_shared<const DashboardRowLists>(std::move(lists))) {}
    // Not copyable, so that each share taken on this thread through HeldRows is let go in its
    // destructor, which passes the rows on to be freed elsewhere.
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;
    ~HeldRows() { db::releaseOffInterfaceThread(std::move(rows)); }
    std::shared_ptr<const DashboardRowLists> rows;
};

// Makes all stale values that are still in use in one pool job, then puts them in together.
// Callers await it before they draw, so that the page is drawn with matching numbers.
QCoro::Task<> StatsDashboardView::deriveFromRows()
{
    QPointer<StatsDashboardView> self(this);
    // Declared before make on purpose: locals end in reverse order, so the share inside make goes
    // first, and what this frame holds last goes through the destructor of HeldRows. The rows
    // reference below points into it and is valid for the whole coroutine.
    HeldRows held(rowLists());
    const DashboardRowLists& rows = *held.rows;
    QHash<QString, std::function<std::any(const DashboardRowLists&)>> recipes;
    // Sorts the entries three ways: current ones stay untouched, stale ones nobody asked for are
    // erased, and stale ones in use have their recipe copied for the pool. The job works on the
    // copies because m_derived may change while it runs.
    for (auto it = m_derived.begin(); it != m_derived.end();) {
        if (isCurrent(*it)) {
            ++it;
        } else if (!it->asked) {
            it = m_derived.erase(it);
        } else {
            recipes.insert(it.key(), it->compute);
            ++it;
        }
    }
    if (recipes.isEmpty())
        co_return;
    // The number tells which derivation is the newest. If step 1 is still running when step 2
    // starts, step 1 finds m_derivations at 2 when it ends and leaves the values to step 2.
    const int step = ++m_derivations;
    ++m_deriving;
    // Runs on a pool thread, so it captures the recipes and a share of the rows but nothing of the
    // view. A recipe must likewise work from the rows it is given and leave widgets alone.
    const std::function<QHash<QString, std::any>()> make = [recipes, shared = held.rows] {
        QHash<QString, std::any> made;
        for (auto it = recipes.cbegin(); it != recipes.cend(); ++it)
            made.insert(it.key(), it.value()(*shared));
        return made;
    };
    QHash<QString, std::any> made;
    try {
        made = co_await runInPool(make);
    } catch (const std::exception& e) {
        // The old values stand, not made again until the rows change.
        logLine(kSource, QStringLiteral("StatsDashboardView: row figures failed — ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Counted down before the test for a newer step, so that an overtaken run is taken off as
    // well. deriveAskedValues() starts nothing while this is above zero.
    --m_deriving;
    // A step started later, from newer rows, puts its own values in.
    if (step != m_derivations)
        co_return;
    for (auto it = recipes.cbegin(); it != recipes.cend(); ++it) {
        const auto kept = m_derived.find(it.key());
        // The entry may have been erased while the job ran; its result is then dropped and not put
        // back.
        if (kept == m_derived.end())
            continue;
        if (made.contains(it.key()))
            kept->value = std::move(made[it.key()]);
        // Stamped with the rows the value was made from, not with those of this moment. If the
        // lists were replaced during the job, isCurrent() sees the difference and the value is
        // made again.
        kept->episodes = rows.episodes.constData();
        kept->movies = rows.movies.constData();
        kept->asked = false;
        // Set even when the job failed and made is empty. Otherwise rowValuesUnmade() would stay
        // true, and redrawWithRows(), rebuild() and deriveAskedValues() would call one another
        // without end.
        kept->made = true;
    }
}

// Makes the values first and draws after, so one redraw shows the new rows and their new figures.
// It rebuilds even when nothing had to be derived, since cards may read the rows directly.
QCoro::Task<> StatsDashboardView::redrawWithRows()
{
    QPointer<StatsDashboardView> self(this);
    co_await deriveFromRows();
    if (self)
        rebuild();
}

// The size of the library as of the last summary: 120 episodes and 30 movies give 150, and no
// summary yet gives 0. recordRunEnd() stores this number, and the next permission to run compares
// against it.
qint64 StatsDashboardView::libraryFileCount() const
{
    const db::StatsSummary* s = m_data->summary.get();
    return s ? s->episodeCount + s->movieCount : 0;
}

std::optional<ComplianceReport> StatsDashboardView::complianceReport() const
{
    return m_links.complianceReport ? m_links.complianceReport->value() : std::nullopt;
}

// Weighs the end of the last check, the file count then and now, and the age of this view.
// runComplianceCheck() asks again itself, so a button drawn before the answer changed starts
// nothing.
bool StatsDashboardView::canRunComplianceCheck() const
{
    return scanRunAllowed(m_state.lastComplianceCheckAt, m_state.complianceFileCountAtCheck, libraryFileCount(),
                          m_state.viewCreatedAt, now());
}

bool StatsDashboardView::canRunIntegrityScan() const
{
    return scanRunAllowed(m_state.lastIntegrityScanAt, m_state.integrityFileCountAtScan, libraryFileCount(),
                          m_state.viewCreatedAt, now());
}

namespace {

// Shows a question and gives true just for the primary button; closing the dialog in another way
// counts as no. The texts are taken by value because the coroutine still needs them after its
// caller has moved on.
QCoro::Task<bool> askDashboardQuestion(QWidget* parent, QString title, QString text, QString no, QString yes)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, parent));
    dialog->setContentText(text);
    dialog->setMaximumWidth(368);
    dialog->setCloseButtonText(no);
    dialog->setPrimaryButtonText(yes);
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    co_return r == ContentDialog::Result::Primary;
}

QString sortbayQueuedTitle(int n)
{
    return filesText(n) + QStringLiteral(" queued");
}

QString sendAllQuestion(qsizetype n)
{
    return QStringLiteral("This will add %1 non-compliant files to the Sortbay queue for renaming.").arg(n);
}

QString sortbayQueuedText(int n)
{
    return filesText(n) + QStringLiteral(
                              " added to the Sortbay. They are being processed in the background.\n\n"
                              "Navigate to the Sortbay now to review?");
}

QString flaggedQueuedQuestion(int n)
{
    return filesText(n, QStringLiteral("flagged file")) +
           QStringLiteral(" added to the Sortbay. Navigate there now to review?");
}

void noticeMovedFile(QWidget* view, const QString& path)
{
    ScreenNotices(view).notice(NoticeSeverity::Warning, QStringLiteral("Could not open the folder"),
                               path + QStringLiteral(" is no longer where the library expects it. A rescan will "
                                                     "update the location."));
}

// Tells the user that a rename would not help and offers the way to the unreadable files. The
// click is tied to the view, and the bar is held by a QPointer because it may be closed before the
// button's handler runs.
void noticeNothingToRename(QWidget* view, std::function<void()> openIntegrity)
{
    auto* open = new KitButton(QStringLiteral("Open File integrity"), KitButton::Kind::Standard);
    NoticeBar* bar = ScreenNotices(view).show(new NoticeBar(
        NoticeSeverity::Warning, QStringLiteral("Nothing here can be renamed"),
        QStringLiteral("These files are missing or will not open, so a rename would not help. Unreadable files "
                       "shows what the probe said about each one, and can re-check or delete it."),
        open));
    QObject::connect(open, &QPushButton::clicked, view, [openIntegrity, bar = QPointer<NoticeBar>(bar)] {
        if (bar)
            emit bar->closeRequested();
        openIntegrity();
    });
}

void noticeDashboardFailure(QWidget* view, const QString& title, const QString& next, const QString& error)
{
    postAppNotice(view, title, next, error);
}

void noticeSavedList(QWidget* view, const QString& path)
{
    auto* open = new KitButton(QStringLiteral("Open folder"), KitButton::Kind::Standard);
    ScreenNotices(view).show(
        new NoticeBar(NoticeSeverity::Success, QStringLiteral("Library list exported"), path, open));
    QObject::connect(open, &QPushButton::clicked, open, [path] { revealInFileManager(path, RevealOptions()); });
}

// The format picker of "Export library"; the choice lives only while it is open.
ContentDialog* exportDialog(QWidget* parent, ComboBox** format)
{
    auto* dialog = new ContentDialog(QStringLiteral("Export library"), parent);
    dialog->setMaximumWidth(368);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Format"), body));
    *format = new ComboBox(body);
    (*format)->setObjectName(QStringLiteral("export-format"));
    (*format)->addItems({QStringLiteral("CSV"), QStringLiteral("JSON")});
    row->addWidget(*format, 1);
    col->addLayout(row);
    col->addWidget(new QLabel(QStringLiteral("You choose where to save it next."), body));
    dialog->setContent(body);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setPrimaryButtonText(QStringLiteral("Export"));
    return dialog;
}

ContentDialog* lastBackupDialog(QWidget* parent, const LastBackupView& b)
{
    const AppPalette& pal = KitTheme::of(parent);
    const bool dark = pal.brightness() == Brightness::Dark;
    const QColor green = dark ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
    const QColor red = dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB7, 0x1C, 0x1C);
    auto* dialog = new ContentDialog(QStringLiteral("Last backup"), parent);
    dialog->setMaximumWidth(520);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    // One line of label and value. The label has a fixed width so that the values line up below
    // each other; a value without a valid colour gets the primary text colour.
    const auto row = [&](const QString& label, const QString& value, QColor colour = QColor()) {
        auto* line = new QHBoxLayout;
        QLabel* l = dashboardText(label, toQColor(pal.mutedTextColor()), 9.5, 400, body);
        l->setFixedWidth(120);
        line->addWidget(l);
        line->addWidget(
            dashboardText(value, colour.isValid() ? colour : toQColor(pal.primaryTextColor()), 9.5, 400, body), 1);
        col->addLayout(line);
    };
    const auto heading = [&](const QString& text) {
        col->addSpacing(8);
        col->addWidget(dashboardText(text, toQColor(pal.primaryTextColor()), 10.5, 600, body));
    };
    row(QStringLiteral("Date"), b.date);
    row(QStringLiteral("Encrypted"), b.encrypted ? QStringLiteral("Yes") : QStringLiteral("No"));
    heading(QStringLiteral("Totals"));
    row(QStringLiteral("Episodes"), QString::number(b.episodes));
    row(QStringLiteral("Movies"), QString::number(b.movies));
    row(QStringLiteral("Series"), QString::number(b.series));
    // Without figures to compare with, the whole part is left out, so "No changes" is not claimed
    // for a backup that had nothing to be measured against.
    if (b.changes) {
        heading(QStringLiteral("Changes since previous backup"));
        const QStringList names{QStringLiteral("Episodes"), QStringLiteral("Movies"), QStringLiteral("Series")};
        // The names must stand in the same order as the entries of changes. An entry with 3 added
        // and 1 removed shows "+3" and "-1"; with 3 and 0 it shows just "+3", and with 0 and 0 the
        // words "No changes".
        for (int i = 0; i < 3; ++i) {
            const BackupChangeRow c = (*b.changes)[i];
            auto* line = new QHBoxLayout;
            QLabel* l = dashboardText(names[i], toQColor(pal.mutedTextColor()), 9.5, 400, body);
            l->setFixedWidth(120);
            line->addWidget(l);
            if (c.added == 0 && c.removed == 0)
                line->addWidget(
                    dashboardText(QStringLiteral("No changes"), toQColor(pal.secondaryTextColor()), 9.5, 400, body));
            if (c.added > 0)
                line->addWidget(dashboardText(QStringLiteral("+%1").arg(c.added), green, 9.5, 600, body));
            if (c.removed > 0)
                line->addWidget(dashboardText(QStringLiteral("-%1").arg(c.removed), red, 9.5, 600, body));
            line->addStretch(1);
            col->addLayout(line);
        }
    }
    col->addSpacing(8);
    QLabel* path = dashboardText(b.manifestPath, toQColor(pal.mutedTextColor()), 8, 400, body);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(path);
    scroll->setWidget(body);
    dialog->setContent(scroll);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    return dialog;
}

void warnDashboard(QWidget* view, const QString& title)
{
    ScreenNotices(view).notice(NoticeSeverity::Warning, title);
}

}  // namespace

// The common end of a failed run. The flag is cleared before the redraw so that the card no longer
// shows a running state. running refers to a member of the view, so the caller must have checked
// that the view still exists.
void StatsDashboardView::runFailed(bool& running, const QString& title, const QString& advice, const QString& error)
{
    running = false;
    rebuild();
    noticeDashboardFailure(this, title, advice, error);
}

// Notes the end of a run twice: in the preferences for the next start, and in the view's state for
// the redraw that follows, since loadRunStamps() is not called again. Time and file count are
// taken together because scanRunAllowed() weighs them as a pair.
void StatsDashboardView::recordRunEnd(const IntPreference& endedMs, const IntPreference& fileCount,
                                      std::optional<QDateTime>& endedAt, std::optional<qint64>& filesAtEnd)
{
    const QDateTime finished = now();
    const qint64 count = libraryFileCount();
    if (m_links.preferences) {
        endedMs.storeLater(*m_links.preferences, finished.toMSecsSinceEpoch());
        fileCount.storeLater(*m_links.preferences, count);
    }
    endedAt = finished;
    filesAtEnd = count;
}

// Checks the library against the naming rules. The returned report is not used here: the cards
// read it from the shared report state through complianceReport().
QCoro::Task<> StatsDashboardView::runComplianceCheck()
{
    if (!canRunComplianceCheck() || !m_links.runComplianceCheck || m_state.complianceRunning)
        co_return;
    QPointer<StatsDashboardView> self(this);
    // Set before the first await, so a second click finds it and returns. Each way out with a
    // living view must clear it again, or the check could not be started until the view is made
    // anew.
    m_state.complianceRunning = true;
    rebuild();
    const std::function<QCoro::Task<ComplianceReport>()> check = m_links.runComplianceCheck;
    try {
        co_await check();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        logLine(kSource, QStringLiteral("StatsDashboardView: compliance check failed — ") + error);
        if (self)
            runFailed(m_state.complianceRunning,
                      QStringLiteral("Could not check your library against the naming rules"),
                      QStringLiteral("Check the drives your library lives on are connected, then run the check again."),
                      error);
        co_return;
    }
    if (!self)
        co_return;
    m_state.complianceRunning = false;
    recordRunEnd(VestibraSettings::lastComplianceScanMs, VestibraSettings::lastComplianceScanFileCount,
                 m_state.lastComplianceCheckAt, m_state.complianceFileCountAtCheck);
    rebuild();
}

QCoro::Task<> StatsDashboardView::sendNonCompliantToSortbay()
{
    const std::optional<ComplianceReport> report = complianceReport();
    if (!report || report->deviations.isEmpty() || !m_links.sendToSortbay)
        co_return;
    // Collected before the question is asked, so the number the user agrees to is the number sent,
    // even if a newer report arrives while the dialog is open.
    QStringList paths;
    for (const ComplianceDeviation& d : report->deviations)
        paths << d.filePath;
    QPointer<StatsDashboardView> self(this);
    const bool send =
        co_await askDashboardQuestion(this, QStringLiteral("Send to Sortbay"), sendAllQuestion(paths.size()),
                                      QStringLiteral("Cancel"), QStringLiteral("Send"));
    if (!send || !self)
        co_return;
    const std::function<QCoro::Task<int>(QStringList)> queue = m_links.sendToSortbay;
    const int queued = co_await queue(paths);
    if (!self)
        co_return;
    const bool go = co_await askDashboardQuestion(this, sortbayQueuedTitle(queued), sortbayQueuedText(queued),
                                                  QStringLiteral("Stay here"), QStringLiteral("Go to Sortbay"));
    if (go && self && m_links.goBack)
        m_links.goBack();
}

QCoro::Task<> StatsDashboardView::runSmartPurge()
{
    if (m_state.smartPurgeRunning || !m_links.smartPurge)
        co_return;
    QPointer<StatsDashboardView> self(this);
    m_state.smartPurgeRunning = true;
    rebuild();
    const std::function<QCoro::Task<SmartPurgeResult>()> purge = m_links.smartPurge;
    // Stays empty when the purge throws. The steps below then clear the flag and redraw for both
    // outcomes, and end before the result notice when there is no result to tell of.
    std::optional<SmartPurgeResult> result;
    try {
        result = co_await purge();
    } catch (const std::exception& e) {
        if (self)
            noticeDashboardFailure(
                this, QStringLiteral("Could not finish the smart purge"),
                QStringLiteral("Check the drives your library lives on are connected, then run it again."),
                QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_state.smartPurgeRunning = false;
    rebuild();
    if (!result)
        co_return;
    const SmartPurgeNotice n = smartPurgeNotice(*result);
    ScreenNotices(this).notice(n.clean ? NoticeSeverity::Success : NoticeSeverity::Warning, n.title, n.text);
}

QCoro::Task<> StatsDashboardView::runIntegrityScan()
{
    if (!canRunIntegrityScan() || !m_links.integrityScan || m_state.integrityRunning)
        co_return;
    QPointer<StatsDashboardView> self(this);
    m_state.integrityRunning = true;
    m_state.integrityDone = 0;
    m_state.integrityTotal = 0;
    rebuild();
    // Filled by the scan with the roots it had to skip. This frame keeps the tally alive until the
    // scan has ended and the summary is read, because the scan gets a plain pointer.
    auto tally = std::make_shared<SkippedRootsTally>();
    // The newest numbers are stored with every call, so a redraw for another reason shows them
    // too. Calls that come before the test for the view would reach a closed one, hence the
    // QPointer.
    const std::function<void(int, int)> progress = [self](int done, int total) {
        if (!self)
            return;
        DashboardState& st = self->m_state;
        const qint64 at = self->now().toMSecsSinceEpoch();
        st.integrityDone = done;
        st.integrityTotal = total;
        // At most one redraw in 250 ms, except for the last report. Drawn at 0 ms, a report at 100
        // ms is just stored and one at 260 ms is drawn; once done reaches total the wait no longer
        // applies.
        if (done < total && at - st.integrityProgressShownAt < 250)
            return;
        st.integrityProgressShownAt = at;
        self->rebuild();
    };
    const auto scan = m_links.integrityScan;
    int flagged = 0;
    try {
        flagged = co_await scan(progress, tally.get());
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        logLine(kSource, QStringLiteral("StatsDashboardView: integrity scan failed — ") + error);
        if (self)
            runFailed(m_state.integrityRunning, QStringLiteral("Could not finish the integrity scan"),
                      QStringLiteral("Check the drives your library lives on are connected, then run the scan again."),
                      error);
        co_return;
    }
    if (!self)
        co_return;
    m_state.integrityRunning = false;
    recordRunEnd(VestibraSettings::lastIntegrityScanMs, VestibraSettings::lastIntegrityScanFileCount,
                 m_state.lastIntegrityScanAt, m_state.integrityFileCountAtScan);
    // The scan may have changed the files' integrity status, which the summary counts, so the
    // figures are read again. The rebuild() below does not wait for that and shows the ended run
    // at once.
    if (m_links.providers)
        m_links.providers->statsSummary().invalidate();
    rebuild();
    const std::optional<QString> skipped = tally->summary();
    // Success needs both: no flagged file and no skipped root. A scan that found nothing but
    // passed over a root gives a warning with the skipped roots as its text.
    ScreenNotices(this).notice(flagged < 1 && !skipped ? NoticeSeverity::Success : NoticeSeverity::Warning,
                               integrityCompleteTitle(flagged), skipped.value_or(QString()));
}

// Offers the flagged files for renaming. Just those with a status a rename can help are collected;
// if none is left, the user is pointed to the unreadable files instead. The lists are taken by
// value so that they outlast the awaits.
QCoro::Task<> StatsDashboardView::sendFlaggedToSortbay(QList<db::LibraryEpisode> episodes,
                                                       QList<db::LibraryMovie> movies)
{
    QStringList paths;
    for (const db::LibraryEpisode& e : episodes)
        if (isRenameableFlag(e.integrityStatus))
            paths << e.filePath;
    for (const db::LibraryMovie& m : movies)
        if (isRenameableFlag(m.integrityStatus))
            paths << m.filePath;
    QPointer<StatsDashboardView> self(this);
    if (paths.isEmpty()) {
        noticeNothingToRename(this, [self] {
            if (self)
                self->openCleanupUnreadableFiles();
        });
        co_return;
    }
    const std::optional<QStringList> chosen = co_await views::askFilesToSend(this, paths);
    // No answer means that the picker was cancelled, an empty list that every file was unticked;
    // both end here without queuing anything.
    if (!self || !chosen || chosen->isEmpty() || !m_links.sendToSortbay)
        co_return;
    const std::function<QCoro::Task<int>(QStringList)> queue = m_links.sendToSortbay;
    const int queued = co_await queue(*chosen);
    if (!self)
        co_return;
    const bool go = co_await askDashboardQuestion(this, sortbayQueuedTitle(queued), flaggedQueuedQuestion(queued),
                                                  QStringLiteral("Stay here"), QStringLiteral("Go to Sortbay"));
    if (go && self && m_links.goBack)
        m_links.goBack();
}

QCoro::Task<> StatsDashboardView::revealFile(QString path)
{
    QPointer<StatsDashboardView> self(this);
    const RevealOptions options;
    const bool ok = co_await revealInFileManager(path, options);
    if (ok || !self)
        co_return;
    noticeMovedFile(this, path);
}

// The list holds the closed sections, so a section not named in it is open. The page is redrawn
// first and the choice stored after; without preferences it lasts as long as the view.
void StatsDashboardView::toggleSection(const QString& id)
{
    if (m_state.collapsedSections.contains(id))
        m_state.collapsedSections.removeAll(id);
    else
        m_state.collapsedSections << id;
    rebuild();
    saveCollapsedSections();
}

void StatsDashboardView::saveCollapsedSections()
{
    if (m_links.preferences)
        DashboardSettings::collapsedSections.storeLater(*m_links.preferences, m_state.collapsedSections);
}

// A name that vestibraTabPosition() does not know is ignored, so the view stays where it is.
void StatsDashboardView::selectVestibraTab(const QString& name)
{
    if (vestibraTabPosition(name) < 0 || !m_links.showTab)
        return;
    m_links.showTab(name);
}

void StatsDashboardView::openCleanupUnreadableFiles()
{
    // The section first, so the Cleanup tab shows "Unreadable files" as it opens.
    constexpr int unreadableFilesSection = 3;
    if (m_links.setCleanupSection)
        m_links.setCleanupSection(unreadableFilesSection);
    selectVestibraTab(QStringLiteral("Cleanup"));
}

void StatsDashboardView::openCleanupFileNames()
{
    // The number goes as it is to setCleanupSection(), so it must change together with the order
    // of the views on that side.
    constexpr int fileNamesView = 5;
    if (m_links.setCleanupSection)
        m_links.setCleanupSection(fileNamesView);
    selectVestibraTab(QStringLiteral("Cleanup"));
}

// Opens a list of the episodes and movies that pass the tests. An empty test lets every row of its
// kind through, so a caller who wants movies alone must give an episode test that returns false.
// The dialog gets its own lists, and later row changes do not alter what it shows.
void StatsDashboardView::showFileListDialog(const QString& title,
                                            const std::function<bool(const db::LibraryEpisode&)>& episodeTest,
                                            const std::function<bool(const db::LibraryMovie&)>& movieTest)
{
    QList<db::LibraryEpisode> shownEpisodes;
    for (const db::LibraryEpisode& e : episodes())
        if (!episodeTest || episodeTest(e))
            shownEpisodes << e;
    QList<db::LibraryMovie> shownFilms;
    for (const db::LibraryMovie& m : movies())
        if (!movieTest || movieTest(m))
            shownFilms << m;
    // The library browser's own file list: search, sort and the file's details.
    auto* dialog = new views::FileTableDialog(fileListTitle(title, shownEpisodes.size() + shownFilms.size()),
                                              shownEpisodes, shownFilms, this);
    dialog->setObjectName(QStringLiteral("dashboard-file-list"));
    // open() returns at once and nobody here keeps the pointer, so the dialog deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Stores the file with the reason "oversized" so that it can be left out later. The page is not
// redrawn here; a failure is told to the user if the view is still there, and logged in either
// case.
QCoro::Task<> StatsDashboardView::ignoreOversized(QString path, QString fileName)
{
    QPointer<StatsDashboardView> self(this);
    if (!m_links.database)
        co_return;
    db::IgnoredFile row;
    row.id = 0;
    row.filePath = path;
    row.reason = QStringLiteral("oversized");
    row.ignoredAt = now();
    try {
        co_await m_links.database->upsertIgnoredFile(row);
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("StatsDashboardView: ignore failed — ") + QString::fromUtf8(e.what()));
        if (self)
            noticeDashboardFailure(this, QStringLiteral("Could not ignore the file"),
                                   QStringLiteral("Try again in a moment."), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    ScreenNotices(this).notice(NoticeSeverity::Info, QStringLiteral("Ignored: ") + fileName);
}

QCoro::Task<> StatsDashboardView::customize()
{
    QPointer<StatsDashboardView> self(this);
    ScopedDialog<DashboardEditorDialog> dialog(new DashboardEditorDialog(m_pages, m_activePageId, this));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    // The view may have been closed while the editor was open, and the dialog, its child, with it.
    // Both are checked before the editor's state is read.
    if (!self || !dialog.get())
        co_return;
    if (r == ContentDialog::Result::Primary) {
        // The pages and the chosen id are copied out of the dialog before the next await. The
        // primary button applies them, the secondary one restores the defaults.
        const QList<DashboardPage> pages = dialog->state().pages();
        const QString id = dialog->state().current().id;
        co_await applyEditorResult(pages, id);
    } else if (r == ContentDialog::Result::Secondary && m_links.preferences) {
        DashboardPagesService service(*m_links.preferences);
        co_await service.resetToDefaults();
        if (!self)
            co_return;
        // Set here because reload() chooses the overview just on the first load; later loads keep
        // the page that was active.
        m_activePageId = QStringLiteral("overview");
        co_await reload();
    }
}

// Draws the new pages first and saves them after, so the user does not wait for storage. After the
// first await no member of the view is used, so the saving goes on even if the view closes.
QCoro::Task<> StatsDashboardView::applyEditorResult(QList<DashboardPage> pages, QString activePageId)
{
    m_pages = pages;
    m_activePageId = activePageId;
    rebuild();
    if (!m_links.preferences)
        co_return;
    DashboardPagesService service(*m_links.preferences);
    co_await service.savePages(pages);
    co_await service.saveActivePageId(activePageId);
}

QCoro::Task<> StatsDashboardView::exportLibrary()
{
    QPointer<StatsDashboardView> self(this);
    ComboBox* format = nullptr;
    ScopedDialog<ContentDialog> dialog(exportDialog(this, &format));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (r != ContentDialog::Result::Primary || !self || !dialog.get())
        co_return;
    // The position follows the order in which exportDialog() adds the formats: 0 is CSV, 1 is
    // JSON. It is read while the dialog is alive, since the box belongs to it.
    const bool json = format->currentIndex() == 1;
    co_await saveLibraryList(json);
}

QCoro::Task<> StatsDashboardView::saveLibraryList(bool json)
{
    QPointer<StatsDashboardView> self(this);
    const QString title = QStringLiteral("Save the library list");
    const QString suggested = libraryListFileName(todayYmd(), json);
    std::optional<QString> chosen;
    if (m_links.chooseSaveFile) {
        const auto choose = m_links.chooseSaveFile;
        chosen = co_await choose(this, title, suggested);
    } else {
        chosen = co_await chooseFileToSave(this, title, suggested);
    }
    if (!chosen || chosen->trimmed().isEmpty() || !self)
        co_return;
    // Copies of Qt lists share their rows, so this is cheap, and the pool job keeps writing the
    // same rows even if the provider replaces its lists meanwhile.
    const QList<db::LibraryEpisode> episodes = this->episodes();
    const QList<db::LibraryMovie> movies = this->movies();
    const QString path = *chosen;
    const std::function<FsResult()> write = [episodes, movies, path, json] {
        const QString text = json ? libraryListJson(episodes, movies) : libraryListCsv(episodes, movies);
        return writeTextFileAtomically(path, text);
    };
    // Gathers both kinds of failure, a result that is not ok and a thrown error, so that one
    // branch below logs and reports them.
    QString error;
    try {
        const FsResult written = co_await runInPool(write);
        if (!written.ok())
            error = written.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        logLine(kSource, QStringLiteral("StatsDashboardView: export failed — ") + error);
        if (self)
            noticeDashboardFailure(this, QStringLiteral("Could not export the list"),
                                   QStringLiteral("Pick a folder you can write to, then export again."), error);
        co_return;
    }
    logLine(kSource, QStringLiteral("StatsDashboardView: exported %1 items (%2)")
                         .arg(episodes.size() + movies.size())
                         .arg(json ? QStringLiteral("JSON") : QStringLiteral("CSV")));
    // The file is written and logged even if the view has closed meanwhile; just the notice needs
    // it.
    if (self)
        noticeSavedList(this, path);
}

QCoro::Task<> StatsDashboardView::viewLastBackup()
{
    QPointer<StatsDashboardView> self(this);
    const QString folder = m_links.preferences ? VestibraSettings::backupFolder.read(*m_links.preferences) : QString();
    if (folder.isEmpty()) {
        warnDashboard(this, QStringLiteral("No backup folder configured — set it in Vestibra settings"));
        co_return;
    }
    // Reading the backup touches the disk, which may be a slow or absent drive, so it runs in the
    // pool. The folder is captured by value and the job needs nothing of the view.
    const std::function<std::optional<LastBackupView>()> read = [folder] { return readLastBackup(folder); };
    const std::optional<LastBackupView> backup = co_await runInPool(read);
    if (!self)
        co_return;
    if (!backup) {
        warnDashboard(this, QStringLiteral("No backup found in the configured backup folder"));
        co_return;
    }
    ScopedDialog<ContentDialog> dialog(lastBackupDialog(this, *backup));
    dialog->setObjectName(QStringLiteral("last-backup"));
    co_await askAwaited(dialog.get());
}

// Field and value are captured by value because the two tests are plain functions handed on to
// showFileListDialog(); the title, the field and the value come from the card that was clicked.
void StatsDashboardView::showFilesWithValue(const QString& title, const QString& field, const QString& value)
{
    showFileListDialog(
        title, [field, value](const db::LibraryEpisode& e) { return rowHasValue(e, field, value); },
        [field, value](const db::LibraryMovie& m) { return rowHasValue(m, field, value); });
}

// Defined here and not in the header because m_data is a unique_ptr to Data, and deleting it needs
// the full type from StatsDashboardData.h.
StatsDashboardView::~StatsDashboardView() = default;

// Reads everything the page needs into a new Data while the old one stays on screen. The reads
// follow one another, and the view is checked between them. A failed summary puts the whole page
// into its error state; failed snapshots or counts just leave their part empty.
QCoro::Task<> StatsDashboardView::reload()
{
    QPointer<StatsDashboardView> self(this);
    // A copy in the coroutine's frame, so the pointers can still be read without going through the
    // view after an await.
    const DashboardLinks links = m_links;
    ++m_reloads;
    Data next;
    // The file months follow on their own: the old count stands meanwhile.
    next.months = links.database ? m_data->months : std::optional<QMap<QString, qint64>>(QMap<QString, qint64>());
    if (links.providers) {
        try {
            next.summary = co_await links.providers->statsSummary().read();
        } catch (const std::exception& e) {
            next.error = QString::fromUtf8(e.what());
        }
        // A view that went away starts no further reads.
        if (!self)
            co_return;
        try {
            next.snapshots = co_await links.providers->statsSnapshots().read();
        } catch (const std::exception&) {
            // The growth chart goes without; the rest of the page stands.
        }
        if (!self)
            co_return;
    }
    if (links.database) {
        try {
            next.years = co_await countFilmsByReleaseYear(*links.database);
            if (!self)
                co_return;
            next.activity = co_await db::trackRecordNewestFirst(*links.database);
        } catch (const std::exception& e) {
            logLine(kSource,
                    QStringLiteral("StatsDashboardView: growth counts failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    QList<DashboardPage> pages = builtInDashboardPages();
    if (links.preferences) {
        DashboardPagesService service(*links.preferences);
        pages = co_await service.loadPages();
    }
    if (!self)
        co_return;
    // Drawn with the values of the rows as they are now, made off this thread first.
    co_await deriveFromRows();
    if (!self)
        co_return;
    --m_reloads;
    // The first load opens the overview. Later ones leave the chosen page alone, so a background
    // refresh does not move the user.
    const bool first = !m_loaded;
    *m_data = std::move(next);
    m_pages = pages;
    if (first)
        m_activePageId = QStringLiteral("overview");
    m_loaded = true;
    rebuild();
    // Started after the page is drawn, because the page need not wait for the months;
    // readFileMonths() asks for its own redraw when the answer differs.
    if (links.database)
        QCoro::connect(readFileMonths(), this, [] {});
}

QCoro::Task<> StatsDashboardView::readFileMonths()
{
    QPointer<StatsDashboardView> self(this);
    db::AppDatabase* database = m_links.database;
    QMap<QString, qint64> months;
    try {
        months = co_await countFilesByCreationMonth(*database);
    } catch (const std::exception& e) {
        // Shown as no file dates; the rest of the page stands.
        logLine(kSource, QStringLiteral("StatsDashboardView: file months failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // No months yet differs from an empty map, so the first answer counts as a change even when no
    // file has a date. The redraw is asked for just when the growth section is on the page;
    // elsewhere the new months wait in m_data.
    const bool changed = m_data->months != months;
    m_data->months = months;
    if (changed && findChild<QWidget*>(QStringLiteral("section-library_growth")))
        followUp(RedrawFollowUp);
}

QCoro::Task<> StatsDashboardView::backfillFileDates()
{
    QPointer<StatsDashboardView> self(this);
    const std::function<QCoro::Task<int>()> run = m_links.backfillFileDates;
    int updated = 0;
    try {
        updated = co_await run();
    } catch (const std::exception& e) {
        // The pass failed as a whole: logged, no notice.
        logLine(kSource, QStringLiteral("StatsDashboardView: backfill failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    // Kept in a member as well as shown in the notice, so the text is still there after the notice
    // has gone. The reload that follows brings the new dates into the page.
    m_backfillResult = updated == 0 ? QStringLiteral("All items already have file dates")
                                    : QStringLiteral("Updated %1 items with file dates").arg(updated);
    ScreenNotices(this).notice(updated == 0 ? NoticeSeverity::Info : NoticeSeverity::Success, m_backfillResult);
    co_await reload();
}

}  // namespace pel::dashboard
