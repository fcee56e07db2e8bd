// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library browser's Dashboard: the page the user chose among the
// dashboard pages, its section cards drawn from figures the database worker
// computed. This thread only lays them out.

#include "core/settings/PreferenceKey.h"
#include "jobs/cleanup/SmartPurge.h"
#include "naming/engine/ComplianceReport.h"
#include "views/dashboard/ContentTimeline.h"
#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardPages.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/FfprobeInstallStatus.h"
#include "views/dashboard/ServerWatch.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <any>
#include <functional>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pel {
class AppPalette;
class ComplianceReportState;
class PreferencesAccess;
class SkippedRootsTally;
namespace db {
class DatabaseProviders;
}
namespace jobs {
class BackgroundMaintenanceScheduler;
class ScheduledJobsNotifier;
}  // namespace jobs
}  // namespace pel

namespace pel::dashboard {

struct DashboardLinks {
    db::DatabaseProviders* providers = nullptr;  // the summary and the snapshots
    db::AppDatabase* database = nullptr;         // the growth counts; none: not drawn
    PreferencesAccess* preferences = nullptr;    // the pages; none: the built-in pages, nothing kept
    // The forced file-date backfill of the timeline; none: no button.
    std::function<QCoro::Task<int>()> backfillFileDates;
    // The held compliance report; none: no report is ever shown.
    ComplianceReportState* complianceReport = nullptr;
    // Where the compliance cache lives; the held report is read from it when
    // nothing is held yet. Empty: not read.
    QString appDataFolder;
    // The naming check (its cache, held report and time stamp included); none: not offered.
    std::function<QCoro::Task<ComplianceReport>()> runComplianceCheck;
    // Queues paths on the Sortbay and answers how many it took; none: not offered.
    std::function<QCoro::Task<int>(QStringList)> sendToSortbay;
    std::function<QCoro::Task<SmartPurgeResult>()> smartPurge;
    // The integrity scan, reporting (done, total) and filling the tally; answers the flagged count.
    std::function<QCoro::Task<int>(std::function<void(int, int)>, SkippedRootsTally*)> integrityScan;
    // The scheduler the maintenance card reads; none: a build without jobs.
    jobs::BackgroundMaintenanceScheduler* scheduler = nullptr;
    // Switches the library browser to a tab by its name; none: tab buttons do nothing.
    std::function<void(const QString&)> showTab;
    // Chooses the section the Cleanup tab opens on, by its index; none: it opens where it was.
    std::function<void(int section)> setCleanupSection;
    // Leaves the library browser (after "Go to Sortbay").
    std::function<void()> goBack;
    // Whether the program's own ffprobe copy exists, asked off this thread.
    std::function<QCoro::Task<bool>()> ffprobePresent;
    // Installs ffprobe, answering 1 when it did and 0 otherwise (the reason in
    // the install status); none: "Install now" does nothing.
    std::function<QCoro::Task<int>()> installFfprobe;
    // Calls `changed` with the packaged-tools installer's state at once and
    // after each change while `context` lives; the view keeps the
    // application's install status in step with it.
    std::function<void(QObject* context, std::function<void(const FfprobeInstallState&)> changed)> followFfprobeInstall;
    // Fills codec and resolution data in, answering how many files it filled.
    std::function<QCoro::Task<int>()> backfillCodecData;
    // The "File data" card of the file-data pass, made once and kept across
    // rebuilds; none: the Media quality section goes without it.
    std::function<QWidget*(QWidget* parent)> makeFileDataPanel;
    // Files not yet read by the file-data pass that lack technical data; none: 0.
    std::function<QCoro::Task<qint64>()> fileDataPending;
    // Calls `changed` after each change of the file data while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> followFileData;
    // Starts the file-data pass for missing data, not waited for; none: not offered.
    std::function<void()> readMissingFileData;
    std::function<QDateTime()> now;  // none: the system clock
    // The library browser's own panels that two sections show: the library
    // changes card and the Library Explorer; none: those sections stay empty.
    std::function<QWidget*(QWidget* parent)> makeLibraryChanges;
    std::function<QWidget*(QWidget* parent)> makeLibraryExplorer;
    // The servers panel: `followServers` hands over the saved media-server
    // connections (none while they are read or when they cannot be) at once
    // and after every change of them or of their health check, while the
    // context lives. None: no servers are shown.
    std::function<void(QObject* context,
                       std::function<void(const std::optional<QList<db::ServerConnectionRow>>&)> changed)>
        followServers;
    std::function<ServerHealthView()> serverHealth;
    std::function<void()> checkServers;  // not waited for
    // The save dialog of "Export library"; none: the desktop's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString suggestedName)>
        chooseSaveFile;
};

// What the sections read of the view and what their controls change.
// The rows a derived value is made from, shared with the pool thread that makes it.
struct DashboardRowLists {
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    QDateTime now;
};

struct DashboardState {
    QDateTime viewCreatedAt;
    bool complianceRunning = false;
    std::optional<QDateTime> lastComplianceCheckAt;
    std::optional<qint64> complianceFileCountAtCheck;
    bool integrityRunning = false;
    int integrityDone = 0, integrityTotal = 0;
    qint64 integrityProgressShownAt = 0;
    std::optional<QDateTime> lastIntegrityScanAt;
    std::optional<qint64> integrityFileCountAtScan;
    bool smartPurgeRunning = false;
    QStringList collapsedSections;
    std::optional<bool> ffprobePresent;
    qint64 fileDataPending = 0;  // 0 until read
    bool maintenanceExpanded = false;
    TimelineChoices timeline;
};

class StatsDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit StatsDashboardView(DashboardLinks links, QWidget* parent = nullptr);
    ~StatsDashboardView() override;

    // Whether the first load has answered (a value or an error) and its page is whole.
    bool loaded() const { return m_loaded && m_laterCard < 0; }
    // Whether a load of the figures is still under way.
    bool reloading() const { return m_reloads > 0; }
    QString activePageId() const { return m_activePageId; }
    void selectPage(const QString& id);
    QCoro::Task<> reload();
    QCoro::Task<> backfillFileDates();
    QCoro::Task<> readFileMonths();
    // What the last backfill reported; empty before one ran.
    QString backfillResult() const { return m_backfillResult; }

    const DashboardState& state() const { return m_state; }
    const DashboardLinks& links() const { return m_links; }
    QDateTime now() const;
    // episodeCount + movieCount of the summary; 0 without one.
    qint64 libraryFileCount() const;
    std::optional<ComplianceReport> complianceReport() const;
    const QList<db::LibraryEpisode>& episodes() const;
    const QList<db::LibraryMovie>& movies() const;
    jobs::ScheduledJobsNotifier* jobsNotifier() const { return m_jobs; }
    // Empty while the connections are read or could not be.
    const QList<ServerWatchEntry>& serverWatch() const { return m_serverWatch; }
    ServerHealthView serverHealth() const;
    // A value derived from the episode and film rows, kept under `key` and
    // made on the pool: this thread never walks the rows. A value first asked
    // for reads as `T{}` until it is made; when either list is replaced the
    // kept value stands until it is made again from the new rows. The page
    // redraws once the value lands.
    template <class T>
    T derivedFromRows(const QString& key, const std::function<T(const DashboardRowLists&)>& compute)
    {
        return std::any_cast<T>(
            derived(key, std::any(T{}), [compute](const DashboardRowLists& rows) { return std::any(compute(rows)); }));
    }
    // Whether a value derived from the rows is not yet made, or still stands
    // for rows since replaced.
    bool rowValuesPending() const;
    bool canRunComplianceCheck() const;
    bool canRunIntegrityScan() const;
    // The page's card column while its sections are built, else null. A
    // section makes its outer widget here: moving a styled tree into the page
    // afterwards restyles every styled widget in it, most of a build's time.
    QWidget* sectionHost() const { return m_sectionHost; }

    // The dashboard's commands; each checks after its waits that the view is still there.
    QCoro::Task<> runComplianceCheck();
    QCoro::Task<> sendNonCompliantToSortbay();
    QCoro::Task<> runSmartPurge();
    QCoro::Task<> runIntegrityScan();
    QCoro::Task<> sendFlaggedToSortbay(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> movies);
    QCoro::Task<> revealFile(QString path);
    // "Install now": one installation at a time, told in notices while the view is shown.
    QCoro::Task<> installFfprobe();
    // Keeps an oversized file out of the transcode candidates from now on.
    QCoro::Task<> ignoreOversized(QString path, QString fileName);
    bool isSectionCollapsed(const QString& id) const { return m_state.collapsedSections.contains(id); }
    void toggleSection(const QString& id);
    void saveCollapsedSections();
    void setMaintenanceExpanded(bool expanded) { m_state.maintenanceExpanded = expanded; }
    // The content timeline's choices; the view redraws with them.
    void setTimelineChoices(const TimelineChoices& choices);
    // By name, through the browser's tab list; a name not in it changes nothing.
    void selectVestibraTab(const QString& name);
    void openCleanupUnreadableFiles();
    // The naming count's way in: Cleanup on its "File names" view.
    void openCleanupFileNames();
    void readMissingFileData();
    // The scanning subsystem's panel, made on first use; none without its link.
    QWidget* fileDataPanel();
    // Lists the files behind a figure in a dialog that is not waited for.
    void showFileListDialog(const QString& title, const std::function<bool(const db::LibraryEpisode&)>& episodeTest,
                            const std::function<bool(const db::LibraryMovie&)>& movieTest);
    void showFilesWithValue(const QString& title, const QString& field, const QString& value);
    // The header's commands.
    QCoro::Task<> customize();
    // Takes the editor's pages and page at once, then stores them.
    QCoro::Task<> applyEditorResult(QList<DashboardPage> pages, QString activePageId);
    QList<DashboardPage> pages() const { return m_pages; }
    QCoro::Task<> exportLibrary();
    // Writes the list in the chosen form to a path the user picks.
    QCoro::Task<> saveLibraryList(bool json);
    QCoro::Task<> viewLastBackup();

    // The header's commands, or their one menu when the view is narrow.
    QWidget* overflowButton() const { return m_overflow; }

    // The least time between two answers to changes of the library's rows,
    // figures or file data; changes in between are answered together.
    static constexpr int kFollowUpIntervalMs = 1000;

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Data;
    // What a change of the library asks for, answered at most once an interval.
    enum FollowUp : unsigned { RedrawFollowUp = 1, CountFollowUp = 2, ReloadFollowUp = 4 };
    // Redraws the page, once the view is shown again when the user left it.
    void rebuild();
    void drawPage();
    // Shows the page just built a little later, at the scroll position the
    // page it replaced had.
    void showWhenLaidOut(int scrolled);
    // Redraws the shown page's sections in place; false when the page's
    // frame (its tabs, notice or cards) changed and the page must be rebuilt.
    bool refreshShownPage();
    // Redraws the whole page afresh, the theme's colours included.
    void rebuildAll();
    DashboardPage activePage() const;
    QWidget* buildCard(const DashboardCard& card, const DashboardFigures& f,
                       const std::optional<ComplianceReport>& report);
    void followUp(unsigned work);
    void runFollowUps();
    // The page's pieces, top to bottom.
    void addLoadingState(QVBoxLayout* col, const AppPalette& pal);
    void addLoadError(QVBoxLayout* col, const AppPalette& pal);
    QHBoxLayout* makeHeaderCommands(const AppPalette& pal);
    void addPageTabs(QWidget* column, QVBoxLayout* cards);
    void addEmptyLibraryNotice(QWidget* column, QVBoxLayout* cards, const AppPalette& pal);
    // With `inTurns`, the cards past the first ones are left for
    // addLaterCards(), from m_laterCard on.
    void addActivePageCards(QWidget* column, QVBoxLayout* cards, const DashboardFigures& f, bool inTurns);
    // Makes the next card left for later and asks for another turn while
    // some are left.
    void addLaterCards();
    void addLaterCardsSoon();
    // The page made in turns is whole: what was asked for meanwhile is drawn.
    void laterCardsDone();
    // After a build: the values its sections asked for and that are not made
    // yet are made off this thread, then drawn.
    void deriveAskedValues();
    QWidget* buildSection(const QString& sectionId, const DashboardFigures& f);
    void loadRunStamps();
    // A check or scan that failed: no longer running, and the failure told.
    void runFailed(bool& running, const QString& title, const QString& advice, const QString& error);
    // When a check or scan ended and over how many files, kept and stored for its cool-down.
    void recordRunEnd(const IntPreference& endedMs, const IntPreference& fileCount, std::optional<QDateTime>& endedAt,
                      std::optional<qint64>& filesAtEnd);
    QCoro::Task<> checkFfprobe();
    QCoro::Task<> readFileDataPending();
    QCoro::Task<> loadCachedComplianceReport();
    void followRows();
    QCoro::Task<> refreshServerWatch(std::optional<QList<db::ServerConnectionRow>> rows);
    struct DerivedValue {
        std::any value;
        std::function<std::any(const DashboardRowLists&)> compute;
        // The lists it was made from: a replaced list is a new shared block.
        const void* episodes = nullptr;
        const void* movies = nullptr;
        // Asked for by a build since it was last made; an unasked one is dropped.
        bool asked = false;
        // False while `value` is the placeholder of a value not made yet.
        bool made = false;
    };
    const std::any& derived(const QString& key, std::any placeholder,
                            std::function<std::any(const DashboardRowLists&)> compute);
    // Whether a value asked for is still its placeholder.
    bool rowValuesUnmade() const;
    bool isCurrent(const DerivedValue& v) const;
    DashboardRowLists rowLists() const;
    struct HeldRows;
    // Makes the values derived from replaced rows again from the current rows, on the pool.
    QCoro::Task<> deriveFromRows();
    QCoro::Task<> redrawWithRows();
    // A view the user left (it was shown and is hidden now) redraws once shown again.
    bool redrawsWhenShown() const { return m_shownOnce && !isVisible(); }
    void fitHeaderCommands();

    DashboardLinks m_links;
    std::unique_ptr<Data> m_data;
    QList<DashboardPage> m_pages;
    QString m_activePageId;
    bool m_loaded = false;
    // The first page drawn over the loaded figures on screen is made a few
    // cards a turn, so that its build and its first layout never hold the
    // interface thread for long; later pages are drawn whole.
    bool m_drawnLoaded = false;
    qsizetype m_laterCard = -1;      // the next card of the shown page still to make; -1: none
    bool m_redrawWhenWhole = false;  // a redraw asked for while the page was being made
    int m_reloads = 0;
    QString m_backfillResult;
    DashboardState m_state;
    jobs::ScheduledJobsNotifier* m_jobs = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<QString, DerivedValue> m_derived;
    int m_deriving = 0;  // steps under way
    int m_derivations = 0;
    // Placeholders handed out so far: a section built with one keeps its
    // shown twin while the page is refreshed, until the value lands.
    int m_placeholdersGiven = 0;
    bool m_shownOnce = false;
    bool m_redrawWhenShown = false;
    QVBoxLayout* m_root = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_sectionHost = nullptr;
    // The shown page: what its frame was built from and its sections by card
    // (null where a card drew nothing), from layout position m_firstCardAt.
    QPointer<QWidget> m_column;
    QVBoxLayout* m_cards = nullptr;
    int m_firstCardAt = 0;
    QList<QPointer<QWidget>> m_sections;
    QList<DashboardPage> m_shownPages;
    DashboardPage m_shownPage;
    bool m_shownEmptyNotice = false;
    // While sections are drawn afresh to refresh shown ones, the kept panels
    // stay where they are and the fresh sections get stand-ins for them.
    bool m_refreshing = false;
    QList<QPointer<QWidget>> m_headerCommands;
    QPointer<QWidget> m_overflow;
    QList<ServerWatchEntry> m_serverWatch;
    QPointer<QWidget> m_fileDataPanel;
    int m_fileDataReads = 0;
    int m_serverWatchReads = 0;
    unsigned m_followUps = 0;
    QTimer m_followUpTimer;
    QElapsedTimer m_lastFollowUp;
};

}  // namespace pel::dashboard
