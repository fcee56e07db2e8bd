// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/PageStack.h"
#include "jobs/ui/CleanupNotices.h"
#include "library/ui/FileDataCard.h"
#include "library/ui/ManageWatchfoldersDialog.h"
#include "security/lock/ui/PinPrompts.h"
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"
#include "app/composition/CompositionRoot.h"
#include "app/screens/ui/SortbayScreens.h"
#include "app/probe/SpeechProbe.h"
#include "core/process/ChildProcessRecords.h"
#include "core/process/ChildProcesses.h"
#include "app/process/OrphanFfmpegReaper.h"
#include "app/settings/PreferencesStore.h"
#include "app/watchdog/UiStallWatchdog.h"
#include "app/shell/StartedWork.h"
#include "app/shell/ui/AppShell.h"
#include "app/shell/ui/ProgramScreens.h"
#include "app/shell/ui/ShellIcons.h"
#include "app/startup/ErrorReports.h"
#include "app/startup/InstanceLock.h"
#include "app/startup/StartupOptions.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/DatabaseFiles.h"
#include "database/access/PoolRun.h"
#include "security/audit/AuditLog.h"
#include "security/lock/ui/ChooserWatch.h"
#include "security/lock/ui/LockScreen.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/reset/ui/FactoryResetFlow.h"
#include "security/ui/InAppNoticeOverlay.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Errors that escape an event handler are reported and the program goes on.
class PelApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            pel::app::reportUncaughtError(pel::errorText(std::current_exception()));
            return true;
        }
    }
};

// Stops FFmpeg processes an earlier run left behind; runs beside the start.
void reapLeftovers(pel::ChildProcesses& children)
{
    try {
        const QString records =
            QDir(pel::db::appDataDirectory()).filePath(QString::fromLatin1(pel::ChildProcessRecords::kFileName));
        const QString ffmpeg = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg/ffmpeg"));
        pel::startLeftoverReaper(records, QFileInfo::exists(ffmpeg) ? std::optional<QString>(ffmpeg) : std::nullopt,
                                 children);
    } catch (const std::exception& e) {
        pel::logLine(QStringLiteral("OrphanFfmpegReaper"), QString::fromUtf8(e.what()));
    }
}

// The refusal is in the log on the terminal already; a desktop start shows it too.
void showAlreadyRunning(const QString& text)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::information(nullptr, QStringLiteral("Pelorin"), text);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace pel::app;
    using namespace pel;
    AppImageEnvironment::restoreHostLibraryPath();
    // The probe child: before any application object, display or data folder.
    if (const int probe = pel::runSpeechProbe(argc, argv); probe != pel::kNotProbeMode)
        return probe;

    PelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // libmpv refuses to start under any other numeric locale, and the
    // application object has just set the user's.
    std::setlocale(LC_NUMERIC, "C");

    // One copy per data folder, before anything of an earlier run is touched.
    InstanceLock instanceLock;
    if (!instanceLock.claimPlatformDataFolder()) {
        showAlreadyRunning(instanceLock.refusalText());
        return InstanceLock::kAlreadyRunningExitCode;
    }

    CompositionRoot::Options options;
    CompositionRoot root(std::move(options));
    root.childProcesses().installSignalWatchers();
    reapLeftovers(root.childProcesses());
    installToolkitErrorHandler();

    // The app lock: its screen, its prompts and the reset it offers.
    pel::security::PinPrompts prompts(root.pins());
    root.setRequirePinFor([&prompts](QWidget* context, QString action, QString title) {
        return prompts.requirePinFor(context, std::move(action), std::move(title));
    });
    pel::security::FactoryResetFlow::Deps resetDeps;
    resetDeps.reset = &root.resetService();
    resetDeps.prompts = &prompts;
    resetDeps.recordAudit = [&root](QString kind) {
        return pel::security::recordFactoryResetAudit(root.database(), std::move(kind));
    };
    resetDeps.closeDatabase = [&root] {
        root.releaseProviders();
        root.closeDatabase();
    };
    resetDeps.exitProcess = [](int code) {
        std::fflush(nullptr);
        ::_exit(code);
    };
    pel::security::FactoryResetFlow resetFlow(std::move(resetDeps));
    pel::security::ChooserWatch chooserWatch(root.lockPolicy());
    chooserWatch.install();

    AppShell::Options shellOptions;
    const auto lockScreen = [&root, &resetFlow](std::function<void()> unlock) -> QWidget* {
        pel::security::LockScreen::Deps deps;
        deps.pins = &root.pins();
        deps.biometrics = &root.biometrics();
        deps.preferences = &root.settings();
        deps.onUnlocked = std::move(unlock);
        // The program's mark without its word, 72 wide at the screen's scale.
        deps.logo = [] {
            auto* logo = new QLabel;
            pel::watchUiScale(logo, [logo](const pel::UiScale& s) {
                const int size = qRound(s.space(72));
                logo->setFixedSize(size, size);
                logo->setPixmap(pel::app::productMarkPixmap(size, logo->devicePixelRatioF()));
            });
            return logo;
        };
        deps.onForgot = [&root, &resetFlow](QWidget* screen) {
            return pel::security::resetFromLockScreen(resetFlow, root.pins(), screen);
        };
        return new pel::security::LockScreen(std::move(deps));
    };
    shellOptions.version = QCoreApplication::applicationVersion();
    shellOptions.startStallWatchdog = [&root] { root.stallWatchdog().start(); };
    shellOptions.decorateRootView = [&root](QWidget* view) {
        pel::security::InAppNoticeOverlay::install(view, root.inAppNotices());
    };
    shellOptions.screens.lockScreen = lockScreen;
    shellOptions.screensFor = [lockScreen, &prompts](CompositionRoot& r) {
        ProgramScreenLinks links;
        links.controller = r.appController();
        links.settings = r.naming() ? r.naming()->settings() : nullptr;
        links.theme = &r.theme();
        links.preferences = &r.settings();
        links.firstRun.settings = links.settings;
        links.firstRun.theme = &r.theme();
        links.firstRun.naming = r.naming() ? &r.naming()->namingChange() : nullptr;
        links.firstRun.enrichment = r.startupParts() ? &r.startupParts()->enrichment() : nullptr;
        links.firstRun.database = r.database();
        links.firstRun.onboardingChanged = [&r] { r.onboardingCompleted().invalidate(); };
        links.firstRun.setOptIns = [&r](bool crashReports, bool usageTelemetry) {
            return r.telemetry().setOptIns(crashReports, r.settings(), usageTelemetry);
        };
        links.authorizeDeletion = [&prompts](QWidget* context, QString message, QString title, QString detail) {
            std::optional<QString> extra(std::move(detail));
            return prompts.authorizeDeletion(context, std::move(message), std::move(title), std::move(extra));
        };
        links.addServer = [&r](QString kind, QString name, QString url, QString token) -> QCoro::Task<> {
            pel::servers::ServerConnectionForm form;
            form.serverType = std::move(kind);
            form.name = std::move(name);
            form.url = std::move(url);
            form.typedToken = std::move(token);
            pel::servers::ServerConnectionService& service = r.serverConnections();
            co_await service.addServerIntegration(form);
        };
        links.screens.insert(QStringLiteral("vestibra"), [&r, &prompts]() -> QWidget* {
            VestibraStorageLinks l;
            l.controller = r.vestibra();
            PreferencesAccess* prefs = &r.settings();
            l.onboardingCompleted = [prefs] {
                return std::optional<bool>(prefs->getBool(QStringLiteral("onboarding_completed")).value_or(false));
            };
            FileEnrichment* enrichment = r.fileEnrichment();
            std::shared_ptr<db::AppDatabase> database = r.database();
            l.makeFileDataCard = [enrichment, database](QWidget* parent) -> QWidget* {
                return new FileDataCard(enrichment, *database, parent);
            };
            WatchfolderService* watchfolders = r.watchfolders();
            l.makeWatchfoldersDialog = [watchfolders, database](QWidget* parent) -> QDialog* {
                WatchfolderPanelActions actions;
                if (watchfolders) {
                    actions.setEnabled = [watchfolders](const db::WatchfolderConfig& row, bool on) {
                        startWork([watchfolders, id = row.id, on] { return watchfolders->setEnabled(id, on); });
                    };
                    actions.setPipeline = databaseWatchfolderActions(*database).setPipeline;
                    actions.remove = [watchfolders](const db::WatchfolderConfig& row) {
                        startWork([watchfolders, id = row.id] { return watchfolders->removeWatchfolder(id); });
                    };
                    actions.add = [watchfolders](WatchfolderAddRequest request) -> QCoro::Task<> {
                        co_await watchfolders->addWatchfolder(request);
                    };
                }
                return new ManageWatchfoldersDialog(actions, database.get(), parent);
            };
            auto* screen = new VestibraStorageScreen(l);
            QPointer<VestibraStorageScreen> self(screen);
            screen->setOnBack([self] { PageStack::closePageOf(self); });
            screen->setOpenLibraryRoots([self, &r, &prompts, prefs] {
                if (!self)
                    return;
                VestibraScreenLinks pl;
                pl.controller = r.vestibra();
                pl.preferences = prefs;
                pl.appDataFolder = r.appDataFolder();
                pl.servers = &r.serverConnections();
                pl.requirePinFor = [&prompts](QWidget* context, QString action, QString refusal, bool isDelete) {
                    return prompts.requirePinFor(context, std::move(action), std::move(refusal), isDelete);
                };
                FileEnrichment* counts = r.fileEnrichment();
                pl.refreshLibraryViews = [counts] {
                    if (counts)
                        emit counts->countsNeedReload();
                };
                pl.openPasses = r.libraryBrowserOpenServices();
                pl.cleanupNotice = [](QWidget* screen, CleanupNoticeKind kind, int count) {
                    showCleanupNotice(screen, kind, count);
                };
                auto* page = new VestibraScreen(pl);
                QPointer<VestibraScreen> held(page);
                page->setOnBack([held] { PageStack::closePageOf(held); });
                PageStack::pushFrom(self, page);
            });
            return screen;
        });
        links.screens.insert(QStringLiteral("sortbay"), [&r]() -> QWidget* { return pel::app::makeSortbayScreen(r); });
        GateScreens screens = programGateScreens(std::move(links));
        screens.lockScreen = lockScreen;
        return screens;
    };
    int code = 0;
    {
        AppShell shell(root, std::move(shellOptions));
        startWork([&shell] { return shell.start(); }, [](const QString& error) { reportUncaughtError(error); });
        code = app.exec();
    }
    // The shell is gone; the root closes what it made. syncWait, not
    // QCoro::waitFor: a failure must reach the log, and waitFor never returns
    // when the awaited task throws.
    try {
        pel::db::syncWait(root.shutdown());
    } catch (const std::exception& e) {
        pel::logLine(QStringLiteral("CompositionRoot"), QString::fromUtf8(e.what()));
    }
    return code;
}
