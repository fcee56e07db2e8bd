// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include "app/composition/GateWorkControl.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/StartupFirstFrameServices.h"
#include "app/composition/SupportWiring.h"
#include "app/settings/IndexedSecureStore.h"
#include "app/settings/PreferencesStore.h"
#include "app/startup/ErrorReports.h"
#include "core/log/Log.h"
#include "core/work/PreciseDeadline.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/SortbayListActions.h"
#include "database/access/DbConnection.h"
#include "database/access/Preflight.h"
#include "database/state/DatabaseProviders.h"
#include "views/dashboard/LibraryStats.h"
#include "library/metadata/MetadataAddresses.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/scan/LibraryScanController.h"
#include "library/scan/ScanRegistry.h"
#include "library/storage/DatabaseAllowedRoots.h"
#include "media/player/MpvPlayer.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent>

namespace pel::app {

namespace {

// Holds the language settings until the metadata client exists, then passes
// them on.
class MetadataLanguageAdapter final : public MetadataLanguageSink {
public:
    explicit MetadataLanguageAdapter(db::DatabaseProviders& providers) : m_providers(providers) {}
    // The value is stored before the client is looked up, so a call that comes before the client
    // exists is not lost: applyTo hands the stored value over later. setOriginalLanguageTitles
    // works the same way.
    void setLookupLanguage(const QString& code) override
    {
        m_language = code;
        if (MetadataProxyClient* c = client())
            c->setLanguage(code);
    }
    void setOriginalLanguageTitles(bool on) override
    {
        m_original = on;
        if (MetadataProxyClient* c = client())
            c->setPreferOriginalTitles(on);
    }
    void applyTo(MetadataProxyClient& c) const
    {
        c.setLanguage(m_language);
        c.setPreferOriginalTitles(m_original);
    }
    // Called by the client factory once it has made a client. Until then client() gives null and
    // the setters just store their values.
    void clientCreated() { m_created = true; }

private:
    // The flag keeps an early setting from asking the providers for a client before the factory
    // has made one.
    MetadataProxyClient* client() { return m_created ? &m_providers.metadataProxyClient() : nullptr; }
    db::DatabaseProviders& m_providers;
    // What a client starts with when no setting arrived before it was made: "eng" with original
    // titles off.
    QString m_language = QStringLiteral("eng");
    bool m_original = false;
    bool m_created = false;
};

// Held while createDatabase builds the database and while the closing paths copy the pointer to
// it. They release it before closing, so a slow close does not hold up another thread that needs
// the lock.
QMutex databaseMutex;

// An address given for a test or a trial: https anywhere, plain http only to
// a fake on this machine, so no token crosses a network in the clear.
std::optional<QUrl> addressOverride(const char* variable)
{
    // An unset variable and an empty one read the same here, and both leave the default address in
    // place.
    const QString text = qEnvironmentVariable(variable);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QHostAddress host(url.host());
    const bool local = url.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback();
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("https") && !local)) {
        logLine(QStringLiteral("CompositionRoot"),
                QString::fromLatin1(variable) +
                    QStringLiteral(" ignored: an https address or an http address on the loopback range is needed"));
        return std::nullopt;
    }
    // The user name and password are cut from the logged text; the returned address still has
    // them.
    logLine(QStringLiteral("CompositionRoot"),
            QString::fromLatin1(variable) + QStringLiteral(" points to ") + url.toDisplayString(QUrl::RemoveUserInfo));
    return url;
}

}  // namespace

// The values are given by position, so they must stay in the order of the struct's fields:
// metadata, serviceStatus, releases, support, tools. crashReports is left out and keeps the
// initializer from its declaration.
OutsideAddresses OutsideAddresses::defaults()
{
    return OutsideAddresses{defaultMetadataEndpoint(), defaultServiceStatusAddress(),
                            QUrl(QStringLiteral("https://pelorin.app")),
                            QUrl(QStringLiteral("https://support.pelorin.app")),
                            QUrl(QStringLiteral("https://downloads.pelorin.app/binaries-manifest.json"))};
}

// Each variable is handled by itself: one that is missing or refused leaves its default, and the
// others still apply.
OutsideAddresses OutsideAddresses::fromEnvironment()
{
    OutsideAddresses a = defaults();
    if (const std::optional<QUrl> metadata = addressOverride("PEL_METADATA_URL"))
        a.metadata = *metadata;
    if (const std::optional<QUrl> status = addressOverride("PEL_STATUS_URL"))
        a.serviceStatus = *status;
    if (const std::optional<QUrl> releases = addressOverride("PEL_RELEASES_URL"))
        a.releases = *releases;
    if (const std::optional<QUrl> support = addressOverride("PEL_SUPPORT_URL"))
        a.support = *support;
    if (const std::optional<QUrl> tools = addressOverride("PEL_TOOLS_URL"))
        a.tools = *tools;
    if (const std::optional<QUrl> crashes = addressOverride("PEL_CRASH_REPORTS_URL"))
        a.crashReports = *crashes;
    return a;
}

// Members are built in the order of their declaration in the class, whatever the order of this
// list; m_settings, m_statsLoader and m_providers each read a member declared before them.
// StartupFirstFrameServices receives the root while it is still being built. In the body the order
// counts too: settings first, then the secure store and diagnostics, then the outside clients, and
// last the start-up hooks that point to them.
CompositionRoot::CompositionRoot(Options options)
    : m_timings(options.timings),
      m_locations(options.locations ? *options.locations : db::DatabaseLocations::platform()),
      m_keyTimings(options.keyTimings),
      m_addresses(std::move(options.addresses)),
      m_secureStore(std::move(options.secureStore)),
      m_ownSettings(std::move(options.settings)),
      m_settings(m_ownSettings.get()),
      m_firstFrame(std::make_unique<StartupFirstFrameServices>(*this)),
      m_background(std::make_unique<GateWorkControl>(m_gate, m_playingSurfaces)),
      m_statsCache(std::make_shared<db::StatsCacheService>(m_locations.appDataDir)),
      m_statsLoader(std::make_unique<db::CachedStatsLoader>(m_statsCache)),
      m_providers(std::make_unique<db::DatabaseProviders>(*m_statsLoader))
{
    // Finished tasks of earlier runs come back before any new one finishes.
    m_history = std::make_unique<ProcessingHistory>(m_processing, m_locations.appDataDir);
    m_processingTasks = std::make_unique<ProcessingTasks>(m_processing);
    // The load runs as tracked work with a bare pointer to the history. m_work is declared after
    // m_history and is therefore destroyed before it.
    m_work.start([history = m_history.get()] { return history->loadHistory(); }, {});
    // The lambda asks for settings() each time it runs. It must not take the pointer here, because
    // m_settings is still null at this point unless the options brought their own settings.
    m_uiScale = std::make_unique<UiScaleController>(
        [this](double v) { UiScaleController::kPreferenceKey.storeLater(settings(), v); });
    loadSettings();
    // Needs the result of loadSettings. With a preferences file, the keyring stays in m_keyring
    // and the indexed store refers to it, which is why m_keyring is declared before m_secureStore.
    // Without a file, the keyring itself moves into m_secureStore and m_keyring is left null.
    if (!m_secureStore) {
        m_keyring = std::make_unique<KeychainSecureStore>();
        if (m_store)
            m_secureStore = std::make_unique<IndexedSecureStore>(*m_keyring, *m_store);
        else
            m_secureStore = std::move(m_keyring);
    }
    // The settings live as long as the root; nothing to own here.
    m_diagnostics =
        std::make_unique<DiagnosticsService>(std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), &settings()));
    // Must follow the secure store and the diagnostics, since both are dereferenced inside.
    createOutsideClients();

    // The last field is true when the caller chose the folders. The locations were copied, not
    // moved, in the initializer list, so the option can still be asked here.
    SecurityWiring::Folders folders{m_locations.appDataDir, m_locations.legacyDataDir, m_locations.documentsDir,
                                    options.locations.has_value()};
    m_security = std::make_unique<SecurityWiring>(*m_secureStore, settings(), m_store.get(), std::move(folders));

    TelemetryService* telemetry = m_telemetry.get();
    PreferencesAccess* telemetrySettings = &settings();
    BinaryUpdate* tools = m_binaryUpdate.get();
    // The second hook looks at m_open when it runs, so indexing that ends without an open database
    // starts no maintenance jobs. The other two hooks use plain pointers to objects the root owns.
    m_startup = std::make_unique<ProgramStartupServices>(
        [telemetry, telemetrySettings] { return telemetry->init(*telemetrySettings); },
        [this](int newFiles, std::optional<QString> root) -> QCoro::Task<> {
            if (m_open)
                co_await m_open->jobs().maintenance().runPostIndexJobs(newFiles, std::move(root));
        },
        [tools] { return tools->runAtLaunch(); });
}

// Leaves m_settings non-null in all cases: the given settings, the loaded file, or memory when
// loading throws. In the first and last case m_store stays null, which also means a plain keyring
// and no flush at shutdown.
void CompositionRoot::loadSettings()
{
    if (m_settings)
        return;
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
}

namespace {

// The address is a by-value parameter and so lives in the coroutine's frame. A lambda coroutine
// would reach its captures through the lambda object, which may be gone after the first
// suspension. The client is a bare pointer and must outlive the task.
QCoro::Task<> startCrashReports(CrashReportClient* client, QUrl address, bool on)
{
    if (!on)
        co_return;
    CrashReportConfig config;
    config.address = std::move(address);
    co_await client->start(config);
}

}  // namespace

void CompositionRoot::createOutsideClients()
{
    // An aliasing pointer with an empty owner: it points to the settings but counts and deletes
    // nothing. Its copies are valid for as long as the root's settings exist, however many there
    // are.
    const std::shared_ptr<PreferencesAccess> shared(std::shared_ptr<void>(), &settings());
    m_latency = std::make_unique<ApiLatencyInterceptor>(diagnostics());
    m_errorJournal = std::make_unique<ErrorJournal>(shared);
    // The sink is global and holds a bare pointer to the journal, so the destructor has to clear
    // it before the journal goes.
    setErrorJournalSink(
        [journal = m_errorJournal.get()](const QString& message, const QString& source, const QString& where) {
            journal->append(message, source, {}, {}, where);
        });
    TelemetryService::Options telemetry;
    // No build numbering yet: every build is build 1 of its version.
    telemetry.appVersion = (QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0.1.0")
                                                                             : QCoreApplication::applicationVersion()) +
                           QStringLiteral("+1");
    OfflineReportService::Options outbox;
    outbox.intake = m_addresses.support;
    // The lambda reads m_database at each call. The service is made before the database and gets
    // null until createDatabase has run.
    m_offlineReports = std::make_unique<OfflineReportService>([this] { return m_database; }, std::move(outbox));
    TelemetryService::OfflineReportSwitch offlineReports = [reports = m_offlineReports.get()](bool on) {
        if (on)
            reports->scheduleSync();
        else
            reports->stop();
    };
    CrashReportClient::Options crashes;
    crashes.outboxFolder = QDir(m_locations.appDataDir).filePath(QStringLiteral("crash-reports"));
    // Uses the same version text as telemetry, and must be read before that options object is
    // moved into the telemetry service below.
    crashes.release = telemetry.appVersion;
    m_crashReports = std::make_unique<CrashReportClient>(std::move(crashes));
    // Turning reports off leaves a started client running until the next start.
    TelemetryService::CrashReportSwitch crashReporting = [client = m_crashReports.get(),
                                                          address = m_addresses.crashReports](bool on) {
        return startCrashReports(client, address, on);
    };
    m_telemetry =
        std::make_unique<TelemetryService>(std::move(crashReporting), std::move(offlineReports), std::move(telemetry));
    // The rename counters count once start-up has read the opt-in, and follow later changes.
    QObject::connect(m_telemetry.get(), &TelemetryService::changed, m_telemetry.get(), [this] {
        m_renameTelemetry.initialised = m_telemetry->initialised();
        m_renameTelemetry.telemetryOptIn = m_telemetry->telemetryOptIn();
    });
    m_metadataToken = std::make_shared<SecureStoreMetadataToken>(*m_secureStore, kMetadataTokenKey);
    ServiceStatusClient::Setup status;
    status.address = m_addresses.serviceStatus;
    status.preferences = shared;
    status.appVersion = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("unknown")
                                                                         : QCoreApplication::applicationVersion();
    status.latency = m_latency.get();
    m_serviceStatus = std::make_unique<ServiceStatusClient>(std::move(status));
    UpdateServiceConfig updates;
    updates.site = m_addresses.releases;
    updates.currentVersion = QCoreApplication::applicationVersion();
    updates.latency = m_latency.get();
    updates.journal = m_errorJournal.get();
    updates.openPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };
    m_update = std::make_unique<LinuxUpdates>(settings(), std::move(updates));
    BinaryUpdateOptions tools;
    tools.manifestUrl = m_addresses.tools;
    tools.publicKeySpki = BinaryUpdate::builtInPublicKey();
    tools.preferences = &settings();
    tools.latency = m_latency.get();
    m_binaryUpdate = std::make_unique<BinaryUpdate>(std::move(tools));
    m_metadataLanguage = std::make_unique<MetadataLanguageAdapter>(*m_providers);
    // Runs when the providers make the client, not here. It therefore reads the root's members at
    // that later time, and they have to outlive the providers.
    m_providers->setMetadataClientFactory([this, shared](std::shared_ptr<db::AppDatabase> database) {
        MetadataProxyClient::Setup setup;
        setup.database = std::move(database);
        setup.preferences = shared;
        setup.token = m_metadataToken;
        setup.endpoint = m_addresses.metadata;
        setup.latency = m_latency.get();
        setup.journal = m_errorJournal.get();
        setup.jitter = &m_jitter;
        auto client = std::make_shared<MetadataProxyClient>(std::move(setup));
        client->setStatusRefresh(m_serviceStatus.get());
        // The cast is unchecked. It holds because this method itself puts a
        // MetadataLanguageAdapter into m_metadataLanguage.
        auto* language = static_cast<MetadataLanguageAdapter*>(m_metadataLanguage.get());
        // The stored values go straight to the new client, and the flag is set afterwards. Setters
        // that follow reach the client through the providers.
        language->applyTo(*client);
        language->clientCreated();
        MetadataProxyClient* raw = client.get();
        ServiceStatusClient* statusClient = m_serviceStatus.get();
        // The clean-up holds bare pointers, so it does not itself keep the client alive. It
        // disposes the metadata client before the status client that was given to it for
        // refreshes.
        return db::MetadataClientInstall{client, [raw, statusClient] {
                                             raw->dispose();
                                             statusClient->dispose();
                                         }};
    });
}

// Each call makes a new clock, while the playing set is shared through a pointer into the root. An
// environment must therefore not be used after the root is gone.
player::PlayerEnvironment CompositionRoot::playerEnvironment()
{
    player::PlayerEnvironment env(shiftSubtitleBytes);
    env.makePlayer = []() {
        return std::unique_ptr<player::PlayerBackend>(
            std::make_unique<player::MpvPlayer>(player::MpvPlayer::Options{}));
    };
    env.playing = &m_playingSurfaces;
    env.clock = std::make_shared<db::SteadyWatchClock>();
    return env;
}

CompositionRoot::~CompositionRoot()
{
    // Comes first so that an error reported during the rest of the destruction cannot reach the
    // journal as it goes. The remaining steps run even after a shutdown; closeOpenDatabase skips a
    // database that is already closed.
    setErrorJournalSink({});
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
    // Set before the first suspension, so a second call made while this one waits returns at once.
    // That second call does not wait for the first to end.
    m_shutDown = true;
    releaseProviders();
    m_work.beginClosing();
    // Applied twice: with 2000 ms the waits for work and for scans take up to 4 s together.
    // Clearing the Sortbay, closing and flushing have no limit here.
    const std::chrono::milliseconds limit = m_timings.databaseCloseLimit;
    const bool idle = co_await m_work.idleWithin(limit);
    if (!idle)
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("%1 background task(s) still running after %2 ms; closing the database anyway")
                    .arg(m_work.running())
                    .arg(limit.count()));
    // A normal end empties the Sortbay, with its audit entry, so the next
    // start begins with an empty queue; rows left by a crash stay. Not while
    // work still runs: a rename may still be writing its rows.
    if (idle && m_open && m_database && !m_database->isClosed())
        co_await clearSortbayAtShutdown();
    // Blocks this thread until the close ends, unlike the quit path. When that path has already
    // closed the database, nothing happens here.
    closeOpenDatabase();
    // A scan fails on the closed database at its next statement; its
    // controller must outlive that.
    if (m_open && !co_await m_open->library().scans().scansEndedWithin(limit))
        logLine(QStringLiteral("CompositionRoot"), QStringLiteral("a library scan was still running at the end"));
    // The last window geometry and any other late setting reach the file.
    if (m_store) {
        // A failed write is logged and dropped, so the shutdown still completes.
        try {
            co_await m_store->flush();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("PreferencesStore"), QString::fromUtf8(e.what()));
        }
    }
}

// Callers must have checked m_open. A standard exception is logged and goes no further, so a
// failed clearing does not keep the database from being closed.
QCoro::Task<> CompositionRoot::clearSortbayAtShutdown()
{
    try {
        co_await m_open->sortbay().hub().actions().clearList();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("SortbayListActions"), QStringLiteral("clear at shutdown failed: ") + errorText(e));
    }
}

// Like the other getters that create on first use, this tests and fills its member without a lock,
// so first calls must not come from two threads at once.
PipelineLanes& CompositionRoot::pipelineLanes()
{
    // The conversion queue of the open database follows the transcode lane itself.
    if (!m_pipelineLanes)
        m_pipelineLanes = createPipelineLanes(&settings(), {});
    return *m_pipelineLanes;
}

OnboardingCompletedState& CompositionRoot::onboardingCompleted()
{
    if (!m_onboarding)
        m_onboarding = std::make_unique<OnboardingCompletedState>(settings());
    return *m_onboarding;
}

QCoro::Task<> CompositionRoot::preflightDatabase()
{
    db::PreflightContext context{db::DatabaseFiles(m_locations), *m_secureStore, m_keyTimings};
    co_await db::preflightDatabase(std::move(context));
}

// Works on the files through their locations; it neither looks at nor closes m_database.
std::optional<QString> CompositionRoot::sidelineDatabase()
{
    return db::sidelineDatabase(db::DatabaseFiles(m_locations));
}

PatternAssist& CompositionRoot::patternAssist()
{
    if (!m_patternAssist) {
        PatternAssist::Setup setup;
        setup.preferences = &settings();
        m_patternAssist = std::make_unique<PatternAssist>(setup);
    }
    return *m_patternAssist;
}

std::shared_ptr<db::AppDatabase> CompositionRoot::createDatabase()
{
    // Held to the end of the method, so two callers cannot build two databases. QMutex is not
    // recursive: nothing that runs below, including the constructor of OpenDatabase, may call
    // createDatabase again on this thread.
    QMutexLocker lock(&databaseMutex);
    if (m_database)
        return m_database;
    db::DatabaseOpenConfig config;
    config.locations = m_locations;
    config.store = m_secureStore.get();
    config.timings = m_keyTimings;
    m_database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    m_guard.setRootsSource(std::make_shared<DatabaseAllowedRoots>(m_database, m_locations.appDataDir, m_store.get()));
    db::DatabaseProviders& providers = *m_providers;
    // Installed before OpenDatabase is built, so that services reading through the providers find
    // a database there.
    providers.database.install(m_database);
    m_open = std::make_unique<OpenDatabase>(*this, m_database);
    // The row lists reload less often while a job holds the gate or a root is scanned.
    const std::shared_ptr<ScanRegistry> scans = m_open->library().scans().scanController().registry();
    BackgroundJobGate* gate = &m_gate;
    // The weak pointer keeps this check from prolonging the registry's life. Once the registry is
    // gone, the gate alone decides: one running job means busy, none means idle.
    providers.backgroundActivity().setBusyCheck([gate, weak = std::weak_ptr<ScanRegistry>(scans)] {
        const std::shared_ptr<ScanRegistry> registry = weak.lock();
        return gate->running() > 0 || (registry && registry->busy());
    });
    QObject::connect(scans.get(), &ScanRegistry::busyChanged, &providers.backgroundActivity(), [&providers](bool busy) {
        if (!busy)
            providers.backgroundActivity().announceScansEnded();
    });
    return m_database;
}

// The open database's services stop before the providers they may read from are disposed. If no
// database was installed, the providers are left alone.
void CompositionRoot::releaseProviders()
{
    if (m_open)
        m_open->stop();
    if (m_providers->database.hasValue())
        m_providers->dispose();
}

QCoro::Task<> CompositionRoot::closeDatabase()
{
    co_await closeDatabaseClearing(false);
}

QCoro::Task<> CompositionRoot::closeDatabaseAtQuit()
{
    co_await closeDatabaseClearing(true);
}

// Waits in turn for the tracked work, the subtitle queue and the close, each for at most the
// limit, so 2000 ms can add up to 6 s besides the Sortbay clearing. It returns normally both when
// the close ended and when it ran out of time. A later call that finds the database closed returns
// early.
QCoro::Task<> CompositionRoot::closeDatabaseClearing(bool clearSortbay)
{
    // Work still running would find the database closed under it, or, when
    // it was opening the database, leave the opened worker behind.
    m_work.beginClosing();
    // The root may go while this waits; its destructor closes the database then.
    QPointer<TrackedWork> alive(&m_work);
    // Copied into the frame because the members may be gone after any wait. For the same reason
    // each wait below is followed by a look at `alive` before a member is used.
    const std::chrono::milliseconds limit = m_timings.databaseCloseLimit;
    const bool idle = co_await m_work.idleWithin(limit);
    if (!alive)
        co_return;
    if (!idle)
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("%1 background task(s) still running after %2 ms; closing the database anyway")
                    .arg(m_work.running())
                    .arg(limit.count()));
    // The subtitle queue's job-row writes run unawaited; one still running
    // would resume into a closed database.
    if (m_open && !m_open->subtitles().queue().idle()) {
        // The outcome of the wait is not used: a queue that is still busy after the limit does not
        // stop the close.
        co_await signalWithin(&m_open->subtitles().queue(), &SubtitleGenQueue::becameIdle, limit);
        if (!alive)
            co_return;
    }
    // This local share keeps the database object alive for the rest of the coroutine, even when
    // the root goes during a wait.
    std::shared_ptr<db::AppDatabase> database;
    {
        QMutexLocker lock(&databaseMutex);
        database = m_database;
    }
    if (!database || database->isClosed())
        co_return;
    // The quit closes the database before the shutdown step runs, so the
    // Sortbay's normal-end clearing happens here; not while work still runs.
    if (clearSortbay && idle && m_open) {
        co_await clearSortbayAtShutdown();
        // Clearing suspends, so by now the root may be gone, or its destructor or another call may
        // have closed the database.
        if (!alive || database->isClosed())
            co_return;
    }
    // Closing joins the worker's thread; off the interface thread, so that a
    // statement that does not end cannot hold the interface past the limit.
    QFuture<void> closing = QtConcurrent::run(workPool(), [database] { db::closeDatabase(*database); });
    QFutureWatcher<void> watcher;  // in this frame: it outlasts the root when the root goes first
    watcher.setFuture(closing);
    // The watcher was attached first and signals through the event loop, so a close that ends
    // between this check and the wait still wakes it. One that has already ended skips the wait.
    bool finished = closing.isFinished();
    if (!finished)
        finished = co_await signalWithin(&watcher, &QFutureWatcher<void>::finished, limit);
    if (!finished) {
        // The close goes on in the work pool, where the lambda holds its own share of the
        // database.
        logLine(QStringLiteral("CompositionRoot"),
                QStringLiteral("the database did not close within %1 ms").arg(limit.count()));
        co_return;
    }
    closing.waitForFinished();  // its failure reaches the caller
}

void CompositionRoot::closeOpenDatabase()
{
    std::shared_ptr<db::AppDatabase> database;
    {
        QMutexLocker lock(&databaseMutex);
        database = m_database;
    }
    if (database && !database->isClosed())
        db::closeDatabase(*database);
}

QCoro::Task<> CompositionRoot::runStorageHealthCheck()
{
    // This is a plain function, not a coroutine, so the exception leaves the call itself and not
    // the awaiting of the task.
    if (!m_open)
        throw std::runtime_error("the database is not open yet");
    return m_open->library().scans().runStorageHealthCheck();
}

UnreachableFoldersMonitor& CompositionRoot::unreachableFolders()
{
    // Building the monitor also creates the notification service and the notice center if they do
    // not exist yet. The recheck link throws when it runs before the database is there.
    if (!m_unreachableFolders) {
        UnreachableFoldersMonitor::Links links;
        links.recheck = [this] { return runStorageHealthCheck(); };
        links.notifications = &notifications();
        security::InAppNoticeCenter* notices = &inAppNotices();
        links.withdrawStickyNotices = [notices] {
            // Both conditions must hold: a storageUnreachable notice that is not an error stays,
            // and so do errors of other events.
            notices->removeMatching([](const security::InAppNotice& n) {
                return n.event == NotificationEvent::storageUnreachable && n.isError;
            });
        };
        m_unreachableFolders = std::make_unique<UnreachableFoldersMonitor>(m_storageHealth, std::move(links));
    }
    return *m_unreachableFolders;
}

UiStallWatchdog& CompositionRoot::stallWatchdog()
{
    if (!m_stallWatchdog) {
        // The sources take the gate's address, not the root's. The gate is declared before the
        // watchdog and so outlives it.
        BackgroundJobGate* gate = &m_gate;
        UiStallSources sources;
        sources.runningLabels = [gate] { return gate->runningLabels(); };
        sources.waitingLabels = [gate] { return gate->waitingLabels(); };
        m_stallWatchdog = std::make_unique<UiStallWatchdog>(sources);
    }
    return *m_stallWatchdog;
}

GpuCapabilityService& CompositionRoot::gpuCapabilities()
{
    if (!m_gpuCapabilities)
        m_gpuCapabilities = std::make_unique<GpuCapabilityService>(&settings());
    return *m_gpuCapabilities;
}

SupportService& CompositionRoot::support()
{
    if (!m_support)
        m_support = makeSupportService(*this);
    return *m_support;
}

security::InAppNoticeCenter& CompositionRoot::inAppNotices()
{
    if (!m_notices)
        m_notices = std::make_unique<security::InAppNoticeCenter>(settings());
    return *m_notices;
}

security::NotificationService& CompositionRoot::notifications()
{
    // inAppNotices() creates the notice center if needed. It is declared before m_notifications
    // and is destroyed after it, so the pointer passed here stays valid.
    if (!m_notifications)
        m_notifications = std::make_unique<security::NotificationService>(settings(), *m_secureStore, &inAppNotices());
    return *m_notifications;
}

}  // namespace pel::app
