// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/SettingsScreens.h"
#include "app/settings/ui/CoachTipLayer.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/SupportWiring.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/composition/ui/ProgramShell.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/AboutSettingsPage.h"
#include "app/shell/ui/ProgramScreens.h"
#include "app/support/ui/SupportScreen.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/LibraryViewPanels.h"
#include "app/settings/ui/NamingSettingsPage.h"
#include "app/settings/ui/SecurityPrivacyPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/settings/OnlineMode.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/DatabaseKey.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "jobs/ui/StorageBackupsPage.h"
#include "media/transcode/ui/PreservedOriginalsSection.h"
#include "security/audit/AuditLog.h"
#include "views/settings/ui/RetainedSubtitleLanguagesPanel.h"
#include "naming/patterns/ui/PatternAssistCard.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "pipelines/ui/AutomationRulesPage.h"
#include "naming/editor/ui/RulesAndProfilesPage.h"
#include "security/reset/ui/FactoryResetFlow.h"
#include "security/ui/AlertEndpointsPage.h"
#include "security/ui/SecuritySettingsScreen.h"
#include "servers/ui/ServerIntegrationsPage.h"
#include "views/settings/ui/LibraryRootsPage.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/engine/BackendProber.h"
#include "subtitles/engine/GpuFingerprint.h"
#include "subtitles/engine/SpeechLibrary.h"
#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/screens/ui/AiModelsPage.h"
#include "subtitles/screens/ui/TessalySettingsPage.h"
#include "views/docs/ui/DocsScreen.h"

#include <QCoreApplication>
#include <QDir>

#include <QPointer>

namespace pel::app {

namespace {

// Builds the pages of the settings window, and the support screen, over the root's services.
// programSettingsPages returns the factory the window uses: it turns a category into a page kind
// and calls that page's builder. Pages that work on the library return null while no database is
// open; the others are still made, with the parts that need the library's settings left out or
// null. Links that lead back to the window hold a QPointer, because the window can close before
// they are used. The root and the security screens must outlive the factory and its pages.
AppSettings* appSettings(CompositionRoot& root)
{
    OpenDatabase* open = root.open();
    return open ? &open->naming().services().settings() : nullptr;
}

// Made with or without a library. Without one the settings are null and the preferences reset has
// no link, while the factory reset is still there, as it goes through the security screens.
QWidget* generalPage(CompositionRoot& root, SecurityScreens& security)
{
    GeneralSettingsPage::Deps deps;
    deps.settings = appSettings(root);
    deps.uiScale = &root.uiScale();
    AppSettings* settings = deps.settings;
    if (settings) {
        // Two steps are handed to the confirmation: the reset itself, and a call that makes the
        // root's onboarding state be read again. Without the second, a value read before the reset
        // could still be taken as current.
        deps.resetPreferences = [settings, &root](QWidget* page) {
            security::confirmResetPreferences(
                page, [settings]() -> QCoro::Task<> { co_await settings->resetPreferences(); },
                [&root] { root.onboardingCompleted().invalidate(); });
        };
    }
    deps.factoryReset = [&security](QWidget* page) {
        security.resetFlow().confirmFactoryReset(page, security::FactoryResetFlow::Options{});
    };
    return new GeneralSettingsPage(std::move(deps));
}

// Needs the open database for its roots, watchfolders and counts, so it gives null without one.
QWidget* libraryPage(CompositionRoot& root, SecurityScreens& security)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    LibraryRootsPageLinks links;
    links.controller = &open->library().vestibra();
    security::PinPrompts* lock = &security.prompts();
    links.requirePinFor = [lock](QWidget* context, QString action, QString refusal, bool isDelete) {
        return lock->requirePinFor(context, std::move(action), std::move(refusal), isDelete);
    };
    FileEnrichment* counts = &open->library().fileEnrichment();
    // Sends the enrichment's own signal from outside it. Whoever listens for new counts reloads,
    // and the page need not know who that is.
    links.refreshLibraryState = [counts] { emit counts->countsNeedReload(); };
    AppSettings* settings = &open->naming().services().settings();
    links.viewSections = [settings] { return libraryViewSections(settings); };
    links.indexingBanner = [&root, open](int topSpacing, QWidget* parent) {
        return makeIndexingBanner(root, *open, topSpacing, parent);
    };
    WatchfolderService* watchfolders = &open->library().watchfolders();
    // The dialog is made later, on demand. The shared handle keeps the database object alive for
    // it; the watchfolder service is a plain pointer and depends on the open library staying in
    // place.
    std::shared_ptr<db::AppDatabase> database = open->sharedDatabase();
    return new LibraryRootsPage(std::move(links), [watchfolders, database](QWidget* parent) -> QDialog* {
        return makeWatchfoldersDialog(*watchfolders, *database, parent);
    });
}

QWidget* rulesPage(CompositionRoot& root, SettingsScreen& screen)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    ProfileScreensSetup setup;
    setup.feed = &open->naming().renameProfiles().feed();
    setup.patterns.preferences = &root.settings();
    setup.patterns.secure = &root.secureStore();
    setup.patterns.assist = &root.patternAssist();
    // Becomes null when the settings window is destroyed, so following the link after that does
    // nothing.
    QPointer<SettingsScreen> window(&screen);
    setup.openAiSettings = [window] {
        if (window)
            window->select(SettingsCategory::patternAssist);
    };
    return new RulesAndProfilesPage(std::move(setup));
}

// Works without a library too: the setup then has no setUseOnlineMode, and the rest comes straight
// from the root.
QWidget* patternAssistPage(CompositionRoot& root)
{
    PatternAssistCard::Setup setup;
    setup.preferences = &root.settings();
    setup.secure = &root.secureStore();
    setup.assist = &root.patternAssist();
    if (AppSettings* settings = appSettings(root))
        setup.setUseOnlineMode = [settings](bool on) { return settings->setUseOnlineMode(on); };
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::patternAssist);
    auto* header = new SettingsHeroHeader(heading.title, heading.description,
                                          settingsCategoryInfo(SettingsCategory::patternAssist).iconName);
    auto* page = new SettingsPageColumn(header);
    auto* card = new PatternAssistCard(std::move(setup));
    // Until its values are read the page is the card's progress ring alone.
    header->setVisible(!card->isLoading());
    // The header is the connection's context, so Qt drops the connection when the header is
    // destroyed.
    QObject::connect(card, &PatternAssistCard::loaded, header, [header] { header->show(); });
    page->addSection(card);
    return page;
}

QWidget* securityPage(CompositionRoot& root, SecurityScreens& security)
{
    SecurityPrivacyPage::Deps deps;
    deps.telemetry = &root.telemetry();
    deps.preferences = &root.settings();
    CompositionRoot* program = &root;
    // The library's settings are looked up at each call instead of being captured, so a database
    // opened or closed after the page was made is taken into account. With none open the preset is
    // an empty string.
    deps.namingPreset = [program] {
        AppSettings* settings = appSettings(*program);
        return settings ? settings->namingPreset() : QString();
    };
    security::PinPrompts* prompts = &security.prompts();
    // The security settings screen is built when the page asks for it, so its links reflect
    // whether a library is open at that time.
    deps.makeSecuritySettings = [program, prompts]() -> QWidget* {
        security::SecuritySettingsScreen::Deps d;
        d.pins = &program->pins();
        d.biometrics = &program->biometrics();
        d.preferences = &program->settings();
        d.prompts = prompts;
        // Asked anew for each use. The plain pointer keeps nothing open and is null when the root
        // has no database, so the caller should not store it.
        d.database = [program] { return program->database().get(); };
        // Tips need the state kept with the library's settings; without them the offer is left
        // empty.
        if (AppSettings* settings = appSettings(*program)) {
            CoachTipStateHolder* tips = &settings->coachTips();
            d.offerPinSetupTips = [tips](QWidget* screen) { offerCoachTips(screen, tips, CoachTipTrigger::pinSetup); };
        }
        return new security::SecuritySettingsScreen(std::move(d));
    };
    return new SecurityPrivacyPage(std::move(deps));
}

QWidget* tessalyPage(CompositionRoot& root, SettingsScreen& screen)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    TessalyPageLinks links;
    links.preferences = &root.settings();
    links.profiles = [] { return CuratedModels::asrProfiles(); };
    InstalledModels* installed = &open->subtitles().installedModels();
    links.installedIds = [installed] { return installed->installedAsrModelIds(); };
    links.engineLibraryPresent = [] { return speechEngineLibraryAvailable(); };
    GpuCapabilityService* gpu = &root.gpuCapabilities();
    const QString appData = root.appDataFolder();
    // Puts the line together from three sources: the graphics facts, the cached probe verdicts and
    // the guard's blocked backends. `probes` and `hardware` live in the coroutine's frame, so they
    // last across the waits between the steps.
    links.hardwareLine = [gpu, appData]() -> QCoro::Task<std::optional<QString>> {
        // The transcoder's detection runs once per process; its answer tells a card is there.
        GpuPresenceQuery present = [gpu]() -> QCoro::Task<bool> {
            const GpuCapabilities caps = co_await gpu->get();
            co_return caps.primaryVendor != GpuVendor::none;
        };
        const GraphicsProbes probes;
        const SpeechGpuFacts facts = co_await speechGpuFacts(probes, std::move(present));
        SpeechHardwareFacts hardware;
        hardware.gpuPresent = facts.hasUsableGpu;
        hardware.videoMemoryMiB = facts.videoMemoryMb;
        // Unset means that no verdict is known, which is different from a known list that is
        // empty. describeSpeechHardware gets the optional as it is, so it can tell the two apart.
        std::optional<QList<WhisperBackend>> working;
        // The cached verdicts are an extra. If reading them throws a standard exception, `working`
        // stays unset and the line is still made from the graphics facts and the guard.
        try {
            const std::optional<ProbeVerdicts> cached = co_await cachedProbeVerdicts(
                appData, probes, speechNativesVersion(QCoreApplication::applicationDirPath()));
            if (cached)
                working = cached->working;
        } catch (const std::exception&) {
        }
        // The guard state is read in the pool, away from the thread that draws the page. The
        // function has a name so that it lives in the frame until the pool run is over.
        const std::function<GuardState()> readGuard = [appData] { return speechGuardState(appData); };
        const GuardState guard = co_await runInPool(readGuard);
        const QSet<WhisperBackend> blocked(guard.blocked.begin(), guard.blocked.end());
        co_return std::optional<QString>(describeSpeechHardware(blocked, hardware, working));
    };
    links.guardState = [appData] { return speechGuardState(appData); };
    // With an empty data folder the file name would be a relative path, pointing into whatever the
    // working directory is, so nothing is reset in that case.
    links.resetGuard = [appData] {
        if (!appData.isEmpty())
            WhisperBackendGuard(QDir(appData).filePath(WhisperBackendGuard::kFileName)).reset();
    };
    QPointer<SettingsScreen> window(&screen);
    links.openAiModels = [window] {
        if (window)
            window->openAiModels();
    };
    return new TessalySettingsPage(std::move(links));
}

// Needs an open database, since the installed models, the downloads and the audit trail come with
// it.
QWidget* aiModelsPage(CompositionRoot& root)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    AiModelsPageLinks links;
    links.preferences = &root.settings();
    links.installed = &open->subtitles().installedModels();
    links.downloads = &open->subtitles().modelDownloads();
    PreferencesAccess* settings = &root.settings();
    links.readOnline = [settings]() -> QCoro::Task<bool> {
        const bool on = co_await readOnlineMode(*settings);
        co_return on;
    };
    CompositionRoot* program = &root;
    // Goes through the library's settings when they are there and otherwise writes the preference
    // directly. The lookup happens at the click, because the database can have been closed since
    // the page was made.
    links.enableOnline = [program, settings]() -> QCoro::Task<> {
        if (AppSettings* app = appSettings(*program))
            co_await app->setUseOnlineMode(true);
        else
            co_await storeOnlineMode(*settings, true);
    };
    SubtitlesWiring* subtitles = &open->subtitles();
    links.outlook = [subtitles] { return subtitles->speechOutlook(); };
    std::shared_ptr<db::AppDatabase> database = open->sharedDatabase();
    // An empty target is recorded as no path, not as an empty one: "" becomes unset, "abc" stays
    // "abc".
    links.audit = [database](QString operation, QString target, Json details) -> QCoro::Task<> {
        std::optional<QString> path;
        if (!target.isEmpty())
            path = target;
        // The temporary AuditLog lives until the whole expression is done, the wait included, so
        // it needs no name.
        co_await security::AuditLog(*database).record(operation, path, details);
    };
    return new AiModelsPage(std::move(links));
}

// Collects the links of two parts, backups with storage and the preserved originals, and puts them
// under one header. It gives null without an open database.
QWidget* storageBackupsPage(CompositionRoot& root, SecurityScreens& security)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    StorageBackupsLinks links;
    security::PinPrompts* lock = &security.prompts();
    links.requirePinFor = [lock](QWidget* context, QString action, QString refusal, bool isDelete) {
        return lock->requirePinFor(context, std::move(action), std::move(refusal), isDelete);
    };
    SecureStore* secure = &root.secureStore();
    // The key is read from the secure store when the page asks for it. The links themselves hold
    // the store's address and no key text.
    links.recoveryKey = [secure]() -> QCoro::Task<std::optional<QString>> {
        db::DatabaseKeyService keys(*secure);
        const std::optional<QString> text = co_await keys.databaseKeyBase64();
        co_return text;
    };
    links.secure = secure;
    links.appDataFolder = root.appDataFolder();
    links.gate = &backup::programBackupGate();
    links.restoreFromBackup = restoreStarter(root, *open);
    std::shared_ptr<db::AppDatabase> database = open->sharedDatabase();
    // Writes a settings_change entry without a target, as the setting is named in the details.
    // Setting "a" changed to 5 gives {"setting": "a", "value": 5}.
    links.auditSettingChange = [database](QString setting, Json value) -> QCoro::Task<> {
        Json details = Json::object();
        details["setting"] = toJsonString(setting);
        details["value"] = std::move(value);
        co_await security::AuditLog(*database).record(QStringLiteral("settings_change"), std::nullopt, details);
    };
    links.cleanup = std::make_shared<LibraryCleanupService>(*database, root.settings());
    BackgroundJobGate* jobs = &root.jobGate();
    // Asked at each use, so the page sees a pause that starts or ends while it is open.
    links.backgroundPaused = [jobs] { return jobs->paused(); };
    links.makeLanguagesPanel = [](QSet<QString> retained, std::function<void(QSet<QString>)> onChange,
                                  QWidget* parent) -> QWidget* {
        // The picker shows a new set only when handed one: without it a second
        // choice would start again from the set the page opened with.
        auto held = std::make_shared<QPointer<RetainedSubtitleLanguagesPanel>>();
        // The change callback needs the panel that is still being made here, so it goes through
        // `held`, which is filled once the constructor returns. Until then it is null and no set
        // is handed back.
        auto* panel = new RetainedSubtitleLanguagesPanel(
            std::move(retained),
            [held, onChange = std::move(onChange)](QSet<QString> next) {
                // The caller gets its copy first, because the set is moved away below; swapping
                // the two steps would report a set already moved from.
                if (onChange)
                    onChange(next);
                // Opened with {en}, adding fr gives {en, fr}, which is handed back here, so adding
                // de next gives {en, fr, de} and not {en, de}. The pointer is tested after
                // onChange has run, since that call could have closed the panel.
                if (*held)
                    (*held)->setRetained(std::move(next));
            },
            parent);
        *held = panel;
        return panel;
    };
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::storageBackups);
    auto* page = new SettingsPageColumn(new SettingsPageHeader(
        heading.title, heading.description, settingsCategoryInfo(SettingsCategory::storageBackups).iconName));
    // These links hold the database as a plain pointer. The audit link above carries the shared
    // handle into the page, and that is what keeps the object alive for this section.
    PreservedOriginalsSectionLinks originals;
    originals.preferences = &root.settings();
    originals.database = database.get();
    originals.registry = &open->jobs().preservedOriginals();
    originals.authorizeDeletion = [lock](QWidget* context, QString text) {
        return lock->authorizeDeletion(context, std::move(text), QStringLiteral("Originals are still kept"));
    };
    // Third on the page, after the space the app uses.
    links.makePreservedOriginalsSection = [originals](QWidget* parent) -> QWidget* {
        // Makes a new section on each call, from its own copy of the links, so the page can ask
        // for it after this function has returned.
        auto* kept = new SettingsSection(QStringLiteral("Preserved originals"), parent);
        kept->addWidget(new PreservedOriginalsSection(originals));
        return kept;
    };
    page->addSection(new StorageBackupsPage(std::move(links), root.settings(), open->jobs().libraryBackups()));
    return page;
}

// Gives null without an open database. Servers are listed by the connection service, but removal
// goes through the library's controller.
QWidget* serverIntegrationsPage(CompositionRoot& root)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    servers::ServerIntegrationsLinks links;
    links.servers = &open->servers().connections();
    links.health = &open->servers().health();
    links.preferences = &root.settings();
    VtbController* controller = &open->library().vestibra();
    links.removeConnection = [controller](qint64 id) { return controller->removeServerConnection(id); };
    return new servers::ServerIntegrationsPage(std::move(links));
}

// Shows the automation rules, with a link into the Sortbay's pipelines. It gives null without an
// open database.
QWidget* workflowPage(CompositionRoot& root, SecurityScreens& security, SettingsScreen& screen)
{
    OpenDatabase* open = root.open();
    if (!open)
        return nullptr;
    AutomationRulesLinks links;
    links.pipelines = &open->pipelines().list();
    links.lanes = &root.pipelineLanes();
    links.preferences = &root.settings();
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::workflow);
    links.headerTitle = heading.title;
    links.headerText = heading.description;
    links.headerIcon = settingsCategoryInfo(SettingsCategory::workflow).iconName;
    CompositionRoot* program = &root;
    SecurityScreens* lock = &security;
    QPointer<SettingsScreen> window(&screen);
    links.openPipelines = [program, lock, window] {
        // Both can have changed since the page was made: the window may be gone or the database
        // closed, and then the link does nothing.
        if (!window || !program->open())
            return;
        // A whole table is made just to take one builder out of it. The builder survives the table
        // because it shares ownership of the Sortbay's real builder, which in turn holds the
        // copied entries, so the storage view's weak link still resolves. The empty kit means that
        // a storage view reached this way has no clean-up notice.
        const ScreenBuilder sortbay =
            programScreenTable(*program, *program->open(), *lock, ProgramScreenKit{}).value(QStringLiteral("sortbay"));
        if (!sortbay)
            return;
        // The builder is copied into the function, so it stays usable when the window runs it
        // after this link has returned.
        window->openPageOverWindow([sortbay]() -> QWidget* {
            // The table hands out plain widgets, so the type is checked before the mode is set.
            // Another kind of widget, or null, is passed on unchanged.
            QWidget* built = sortbay();
            if (auto* screen = qobject_cast<sortbay::SortbayScreen*>(built))
                screen->setMode(sortbay::SortbayScreenMode::pipelines);
            return built;
        });
    };
    // The list has to exist before the page, whose links point to it, so it starts without a
    // parent. It is given to the page right after, and Qt then deletes it together with the page.
    auto* rules = new WorkflowRuleList(open->sharedDatabase());
    links.rules = rules;
    auto* page = new AutomationRulesPage(std::move(links));
    rules->setParent(page);
    return page;
}

// Lets the user pick a file and saves the diagnostics there; the optional path goes back to the
// page. The root is held by reference and must outlive the task.
QCoro::Task<std::optional<QString>> saveDiagnosticsFrom(CompositionRoot& root, QWidget* page)
{
    // The page can close before the file chooser is asked for. The pointer then gives null and the
    // chooser gets no parent, instead of a destroyed one.
    QPointer<QWidget> parent(page);
    const std::function<QCoro::Task<std::optional<QString>>(QString)> pick = [parent](QString name) {
        return chooseFileToSave(parent.data(), QStringLiteral("Save diagnostics file"), name);
    };
    const std::optional<QString> path = co_await saveProgramDiagnostics(root, pick);
    co_return path;
}

// Made without a library as well: the database path depends on the data folder alone, and the
// database handle is passed as the root has it.
QWidget* aboutPage(CompositionRoot& root, SettingsScreen& screen)
{
    AboutSettingsPage::Deps deps;
    deps.updates = &root.updateService();
    deps.diagnostics = &root.diagnostics();
    deps.collectDiagnostics = [&root](QWidget* page) {
        QPointer<QWidget> parent(page);
        return saveProgramDiagnostics(root, [parent](QString name) {
            return chooseFileToSave(parent.data(), QStringLiteral("Save diagnostics file"), name);
        });
    };
    // Without this test an empty data folder would give "/pelorin.sqlite", a path at the root of
    // the file system.
    if (!root.appDataFolder().isEmpty())
        deps.databasePath = root.appDataFolder() + QStringLiteral("/pelorin.sqlite");
    deps.serviceHost = root.addresses().metadata.host();
    deps.buildNumber = programBuildNumber();
    deps.database = root.database();
    GpuCapabilityService* gpu = &root.gpuCapabilities();
    // Waits for the root's graphics detection and passes on the verified encoders alone.
    deps.verifiedEncoders = [gpu]() -> QCoro::Task<QStringList> {
        const GpuCapabilities caps = co_await gpu->get();
        co_return caps.verified;
    };
    deps.preferences = &root.settings();
    deps.fetchDowngradeOffer = programDowngradeOffer(root);
    deps.selfTestChecks = programSelfTestChecks(root);
    deps.bundledTools = std::make_shared<BundledTools>(root.binaryUpdate(), &root.settings());
    QPointer<SettingsScreen> window(&screen);
    CompositionRoot* program = &root;
    // The support page opens over the main window, not inside the settings dialog.
    deps.openSupport = [window, program](QWidget*) {
        if (window)
            window->openPageOverWindow([program] { return makeSupportScreen(*program); });
    };
    // A tool switch is audited when the library database is open.
    deps.auditToolSwitch = [&root](Json details) -> QCoro::Task<> {
        // Looked up when the switch happens and held in a local for the whole write, so closing
        // the library in the meantime does not free the object. With none open the switch goes
        // unrecorded.
        const std::shared_ptr<db::AppDatabase> database = root.database();
        if (database)
            co_await security::AuditLog(*database).record(QStringLiteral("binary_rollback"), std::nullopt, details);
    };
    return new AboutSettingsPage(std::move(deps));
}

// Needs no database: the documentation gets its folder list from paths alone.
QWidget* docsPage(CompositionRoot& root, SettingsScreen& screen)
{
    DocsScreenLinks links;
    QPointer<SettingsScreen> window(&screen);
    // Already inside the settings window: a settings link switches its page.
    links.openSettings = [window](QWidget*, SettingsCategory category) {
        if (window)
            window->select(category);
    };
    const QString appData = root.appDataFolder();
    // With data in /data and the program in /opt/pel, the list names /data/pelorin.sqlite as the
    // database and /opt/pel/ffmpeg as the tools. The paths are put together without checking that
    // they exist.
    links.listInstallFolders = [appData]() -> QCoro::Task<QList<InstallFolder>> {
        const QString program = QCoreApplication::applicationDirPath();
        co_return QList<InstallFolder>{{QStringLiteral("App data"), appData},
                                       {QStringLiteral("Database"), appData + QStringLiteral("/pelorin.sqlite")},
                                       {QStringLiteral("AI models"), modelsFolder(appData)},
                                       {QStringLiteral("Bundled tools"), program + QStringLiteral("/ffmpeg")},
                                       {QStringLiteral("Program"), program}};
    };
    return new DocsScreen(std::nullopt, std::move(links));
}

}  // namespace

// Makes the support screen, also without a library. Online mode is then read from and stored in
// the root's preferences, and the screen opens without tips.
QWidget* makeSupportScreen(CompositionRoot& root)
{
    SupportScreen::Deps deps;
    deps.service = &root.support();
    PreferencesAccess* settings = &root.settings();
    deps.readOnline = [settings]() -> QCoro::Task<bool> {
        const bool on = co_await readOnlineMode(*settings);
        co_return on;
    };
    CompositionRoot* program = &root;
    // Chooses the road at the click, as the AI models page does: the library's settings if they
    // can be reached, otherwise the plain preference.
    deps.enableOnline = [program, settings]() -> QCoro::Task<> {
        if (AppSettings* app = appSettings(*program))
            co_await app->setUseOnlineMode(true);
        else
            co_await storeOnlineMode(*settings, true);
    };
    deps.collectDiagnostics = [program](QWidget* page) { return saveDiagnosticsFrom(*program, page); };
    auto* screen = new SupportScreen(std::move(deps));
    // The tips are offered after the screen exists, since they are attached to it, and their state
    // comes from the library's settings.
    if (AppSettings* app = appSettings(root))
        offerCoachTipsAfterFirstFrame(screen, &app->coachTips(), CoachTipTrigger::supportOpened);
    return screen;
}

// The factory keeps two addresses and nothing else, so a page reflects the state of the root when
// its category is opened. What a builder returns goes to the window unchanged, null included.
SettingsPageFactory programSettingsPages(CompositionRoot& root, SecurityScreens& security)
{
    CompositionRoot* program = &root;
    SecurityScreens* lock = &security;
    return [program, lock](SettingsCategory category, SettingsScreen& screen) -> QWidget* {
        switch (settingsPageFor(category)) {
            case SettingsPageKind::general: return generalPage(*program, *lock);
            case SettingsPageKind::library: return libraryPage(*program, *lock);
            // Gets a null settings pointer while no database is open; the page is made regardless,
            // unlike the library pages that return null.
            case SettingsPageKind::naming: return new NamingSettingsPage(appSettings(*program));
            case SettingsPageKind::rulesProfiles: return rulesPage(*program, screen);
            case SettingsPageKind::patternAssist: return patternAssistPage(*program);
            case SettingsPageKind::reportsNotifications:
                return new security::AlertEndpointsPage(
                    {&program->settings(), &program->secureStore(), &program->notifications()});
            case SettingsPageKind::securityPrivacy: return securityPage(*program, *lock);
            case SettingsPageKind::aiModels: return aiModelsPage(*program);
            case SettingsPageKind::tessaly: return tessalyPage(*program, screen);
            case SettingsPageKind::workflow: return workflowPage(*program, *lock, screen);
            case SettingsPageKind::about: return aboutPage(*program, screen);
            case SettingsPageKind::serverIntegrations: return serverIntegrationsPage(*program);
            case SettingsPageKind::storageBackups: return storageBackupsPage(*program, *lock);
            case SettingsPageKind::documentation: return docsPage(*program, screen);
            // A page kind without a case above ends here. Its null looks the same to the window as
            // that of a library page with no database, so a new kind needs its own case to be
            // shown.
            default: return nullptr;
        }
    };
}

}  // namespace pel::app
