// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"

#include "core/guard/PathAccessGuard.h"
#include "library/storage/DatabaseAllowedRoots.h"

#include "app/composition/GateWorkControl.h"
#include "app/composition/StartupFirstFrameServices.h"
#include "app/composition/UnbuiltServices.h"
#include "app/settings/IndexedSecureStore.h"
#include "app/startup/ErrorReports.h"
#include "core/log/Log.h"
#include "core/process/ChildProcesses.h"
#include "database/access/DbConnection.h"
#include "database/access/Preflight.h"
#include "database/state/DatabaseProviders.h"
#include "library/scan/LibraryScanController.h"
#include "core/work/BackgroundJobGate.h"

#include <QDir>
#include <QMutex>

namespace pel::app {

namespace composition {

QMutex databaseMutex;

}  // namespace composition

CompositionRoot::CompositionRoot(Options options)
    : m_timings(options.timings),
      m_locations(options.locations ? *options.locations : db::DatabaseLocations::platform()),
      m_keyTimings(options.keyTimings),
      m_secureStore(std::move(options.secureStore)),
      m_ownSettings(std::move(options.settings)),
      m_settings(m_ownSettings.get()),
      m_factoryReset(std::make_unique<UnbuiltFactoryReset>()),
      m_appLock(std::make_unique<NoAppLock>()),
      m_startup(std::make_unique<UnbuiltStartupServices>()),
      m_firstFrame(std::make_unique<StartupFirstFrameServices>(std::make_unique<UnbuiltFirstFrameServices>(),
                                                               [this] { return runStorageHealthCheck(); })),
      m_background(std::make_unique<GateWorkControl>(m_gate)),
      m_providers(std::make_unique<db::DatabaseProviders>())
{
    m_uiScale = std::make_unique<UiScaleController>(
        [this](double v) { settings().setLater(QString::fromLatin1(UiScaleController::kPreferenceKey), v); });
    if (!m_secureStore) {
        m_keyring = std::make_unique<KeychainSecureStore>();
        settings();
        if (m_store)
            m_secureStore = std::make_unique<IndexedSecureStore>(*m_keyring, *m_store);
        else
            m_secureStore = std::move(m_keyring);
    }
}

CompositionRoot::~CompositionRoot()
{
    if (!m_shutDown && m_database)
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("destroyed before its shutdown step; closing the database without waiting"));
    releaseProviders();
    m_work.beginClosing();
    closeOpenDatabase();
}

QCoro::Task<> CompositionRoot::shutdown()
{
    if (m_shutDown)
        co_return;
    m_shutDown = true;
    releaseProviders();
    m_work.beginClosing();
    const std::chrono::milliseconds limit = m_timings.databaseCloseLimit;
    if (!co_await m_work.idleWithin(limit))
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("%1 background task(s) still running after %2 ms; closing the database anyway")
                    .arg(m_work.running())
                    .arg(limit.count()));
    closeOpenDatabase();
    // A scan fails on the closed database at its next statement; its
    // controller must outlive that.
    if (m_library && !co_await m_library->scansEndedWithin(limit))
        logLine(QStringLiteral("CompositionRoot"), QStringLiteral("a library scan was still running at the end"));
    // The last window geometry and any other late setting reach the file.
    if (m_store) {
        try {
            co_await m_store->flush();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("PreferencesStore"), QString::fromUtf8(e.what()));
        }
    }
}

PreferencesAccess& CompositionRoot::settings()
{
    if (m_settings)
        return *m_settings;
    const QString path = QDir(m_locations.appDataDir).filePath(QString::fromLatin1(PreferencesStore::kFileName));
    try {
        m_store = PreferencesStore::load(path);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PreferencesStore"),
                QStringLiteral("could not read %1 — %2; settings of this session are not saved")
                    .arg(path, QString::fromUtf8(e.what())));
    }
    if (m_store) {
        m_settings = m_store.get();
    } else {
        m_ownSettings = std::make_unique<MemoryPreferences>();
        m_settings = m_ownSettings.get();
    }
    return *m_settings;
}

OnboardingCompletedState& CompositionRoot::onboardingCompleted()
{
    if (!m_onboarding)
        m_onboarding = std::make_unique<OnboardingCompletedState>(settings());
    return *m_onboarding;
}

UpdateService& CompositionRoot::updateService()
{
    if (!m_update)
        m_update = std::make_unique<UnbuiltUpdateService>();
    return *m_update;
}

QCoro::Task<> CompositionRoot::preflightDatabase()
{
    db::PreflightContext context{db::DatabaseFiles(m_locations), *m_secureStore, m_keyTimings};
    co_await db::preflightDatabase(std::move(context));
}

std::optional<QString> CompositionRoot::sidelineDatabase()
{
    return db::sidelineDatabase(db::DatabaseFiles(m_locations));
}

std::shared_ptr<db::AppDatabase> CompositionRoot::createDatabase()
{
    QMutexLocker lock(&composition::databaseMutex);
    if (!m_database) {
        db::DatabaseOpenConfig config;
        config.locations = m_locations;
        config.store = m_secureStore.get();
        config.timings = m_keyTimings;
        m_database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        m_guard.setRootsSource(
            std::make_shared<DatabaseAllowedRoots>(m_database, m_locations.appDataDir, m_store.get()));
        std::function<bool()> closing = m_work.stopCheck();
        m_renameProfiles = std::make_unique<RenameProfiles>(m_database, m_work, [closing](const QString& error) {
            if (closing())
                logLine(QStringLiteral("RenameProfiles"), QStringLiteral("seeding ended by the close — ") + error);
            else
                reportUncaughtError(error);
        });
        LibraryServices::Links links;
        links.database = m_database;
        links.settings = &settings();
        links.work = &m_work;
        links.health = &m_storageHealth;
        links.children = &m_children;
        links.gate = &m_gate;
        links.guard = &m_guard;
        links.postIndexHook = [this] { return m_postIndexHook; };
        links.appDataFolder = m_locations.appDataDir;
        m_library = std::make_unique<LibraryServices>(std::move(links));

        NamingServices::Links naming;
        naming.database = m_database;
        naming.store = m_store.get();
        naming.theme = &m_theme;
        naming.secure = m_secureStore.get();
        naming.appDataFolder = m_locations.appDataDir;
        m_naming = std::make_unique<NamingServices>(std::move(naming));

        installProviders();
    }
    return m_database;
}

void CompositionRoot::installProviders()
{
    db::DatabaseProviders& providers = *m_providers;
    providers.database.install(m_database);
    // The row lists reload less often while a job holds the gate or a root is scanned.
    const std::shared_ptr<ScanRegistry> scans = m_library->scanController().registry();
    BackgroundJobGate* gate = &m_gate;
    providers.backgroundActivity().setBusyCheck([gate, weak = std::weak_ptr<ScanRegistry>(scans)] {
        const std::shared_ptr<ScanRegistry> registry = weak.lock();
        return gate->running() > 0 || (registry && registry->busy());
    });
    m_appController = std::make_unique<AppController>(m_database, &providers.metadataProxyClient());
    if (m_store) {
        // The store is the root's, as is the controller; nothing to own here.
        m_appController->setPreferences(std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), m_store.get()));
    }
    QObject::connect(scans.get(), &ScanRegistry::busyChanged, &providers.backgroundActivity(), [&providers](bool busy) {
        if (!busy)
            providers.backgroundActivity().announceScansEnded();
    });
}

void CompositionRoot::releaseProviders()
{
    if (m_providers->database.hasValue())
        m_providers->dispose();
}

void CompositionRoot::closeDatabase()
{
    // Work still running would find the database closed under it, or, when
    // it was opening the database, leave the opened worker behind.
    m_work.beginClosing();
    if (!m_work.waitUntilIdle(m_timings.databaseCloseLimit))
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("%1 background task(s) still running after %2 ms; closing the database anyway")
                    .arg(m_work.running())
                    .arg(m_timings.databaseCloseLimit.count()));
    closeOpenDatabase();
}

void CompositionRoot::closeOpenDatabase()
{
    std::shared_ptr<db::AppDatabase> database;
    {
        QMutexLocker lock(&composition::databaseMutex);
        database = m_database;
    }
    if (database && !database->isClosed())
        db::closeDatabase(*database);
}

QCoro::Task<> CompositionRoot::runStorageHealthCheck()
{
    if (!m_library)
        throw std::runtime_error("the database is not open yet");
    return m_library->runStorageHealthCheck();
}

UiStallWatchdog& CompositionRoot::stallWatchdog()
{
    if (!m_stallWatchdog) {
        BackgroundJobGate* gate = &m_gate;
        UiStallSources sources;
        sources.runningLabels = [gate] { return gate->runningLabels(); };
        sources.waitingLabels = [gate] { return gate->waitingLabels(); };
        m_stallWatchdog = std::make_unique<UiStallWatchdog>(sources);
    }
    return *m_stallWatchdog;
}

DiagnosticsService& CompositionRoot::diagnostics()
{
    if (!m_diagnostics) {
        // The settings live as long as the root; nothing to own here.
        m_diagnostics = std::make_unique<DiagnosticsService>(
            std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), &settings()));
    }
    return *m_diagnostics;
}

}  // namespace pel::app
