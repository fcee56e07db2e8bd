// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/AppControllerStartup.h"

#include "app/control/AppController.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppearanceSettings.h"
#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/secure/SecureStore.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/PreferenceKey.h"
#include "core/text/TitleText.h"
#include "core/theme/ThemeState.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/engine/NamingSettings.h"

#include <QFileInfo>
#include <QTimer>

namespace pel::app {

namespace controller_startup {

// Brings the program up in a fixed order and handles what the watch folders report afterwards.
// init() awaits the steps that must end before the rest begins (preferences, legacy key purge,
// recovery of orphaned items) and hands the others to startSide or startWork without waiting for
// them. The watcher's callbacks lead to onFileReady, notifyNeedsLook and
// kickOffWatchFolderPipeline. The object can go away while a coroutine is suspended, so code that
// needs members after a wait tests a QPointer first. Two stored flags let the purge and the
// originals scan run again at later starts until each has succeeded once.
QString lastPart(const QString& path)
{
    QString p = path;
    // Without this a path ending in a separator would give an empty name. "C:\in\show\" loses its
    // last character, the cut is then at 5, and mid(6) gives "show". Both separators count,
    // whatever the platform.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? p : p.mid(cut + 1);
}

constexpr BoolPreference kLegacyFlag{"legacy_tmdb_key_removed"};
constexpr BoolPreference kOriginalsFlag{"preserved_originals_retroactive_scan_v1_done"};

}  // namespace controller_startup

using controller_startup::lastPart;

AppControllerStartup::AppControllerStartup(Links links, QObject* parent) : QObject(parent), m_links(std::move(links)) {}

// A start function in the links takes over the running of side work; startWork is the default.
// Either way the caller goes on at once, and failures reach only onFailure.
void AppControllerStartup::startSide(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure)
{
    if (m_links.start)
        m_links.start(std::move(work), std::move(onFailure));
    else
        startWork(std::move(work), std::move(onFailure));
}

QCoro::Task<> AppControllerStartup::init()
{
    if (m_started)
        co_return;
    // Set before the first wait, so a second call made while the first is suspended returns at
    // once. It returns without waiting for the first to finish.
    m_started = true;
    QPointer<AppControllerStartup> self(this);
    // 1. No guard: without preferences the controller stays not ready.
    const std::shared_ptr<PreferencesAccess> preferences = co_await m_links.preferences();
    if (!self)
        co_return;
    AppController* controller = m_links.controller;
    // Preferences are set before markReady(), so whoever reacts to the controller being ready
    // finds them there.
    controller->setPreferences(preferences);
    controller->markReady();
    setNamingDropCharacters(NamingKeys::dropCharacters.read(*preferences));
    restoreAppearance(*preferences);

    if (!controller_startup::kLegacyFlag.stored(*preferences).value_or(false)) {
        // A failed purge must not stop the start-up: it is logged, the flag stays unset, and the
        // next start tries again.
        try {
            co_await purgeLegacyKey(preferences);
        } catch (...) {
            logLine(QStringLiteral("AppController.init"),
                    QStringLiteral("legacy TMDB key purge failed (%1)").arg(errorText(std::current_exception())));
        }
        if (!self)
            co_return;
    }

    if (m_links.metadata) {
        m_links.metadata->setOriginalLanguageTitles(LookupSettings::titleOriginalLanguage.read(*preferences));
        m_links.metadata->setLookupLanguage(toThreeLetterLanguageCode(LookupSettings::language.read(*preferences)));
    }

    std::shared_ptr<db::AppDatabase> database = m_links.database;
    // Awaited, unlike the jobs below, so that the index resume and the queue enrichment start only
    // once the orphaned items have been dealt with.
    co_await recoverOrphanedProcessingItems(*database);
    if (!self)
        co_return;

    // The job holds its own shared pointers to the database and preferences, so it does not depend
    // on this object staying alive.
    startSide([database, preferences]() { return runLibraryNameRepairOnce(*database, *preferences); },
              [](const QString& error) {
                  logLine(QStringLiteral("Startup"), QStringLiteral("show-name repair failed: ") + error);
              });
    RootScan scan = m_links.scanRoot;
    startSide([database, scan]() { return resumeIncompleteIndexing(*database, scan); },
              [](const QString& error) {
                  logLine(QStringLiteral("Startup"), QStringLiteral("index resume failed: ") + error);
              });
    QueueEnrichment* enrichment = m_links.enrichment;
    startSide([enrichment]() { return enrichment->enrichQueue(); },
              [](const QString& error) { logLine(QStringLiteral("AppController.enrichQueue"), error); });

    if (m_links.watcher) {
        WatchfolderCallbacks callbacks;
        // `self` is tested twice, when the watcher calls and again when the work begins, because
        // the object may go away in between. Path and row are copied, as the references are only
        // good for the call.
        callbacks.fileReady = [self](const QString& path, const db::WatchfolderConfig& row) {
            if (self)
                startWork(
                    [self, path, row]() -> QCoro::Task<> {
                        if (self)
                            co_await self->onFileReady(path, row);
                    },
                    [](const QString& error) { logLine(QStringLiteral("[Watchfolder]"), error); });
        };
        callbacks.needsLook = [self](const QString& path, const QString& message) {
            if (self)
                startWork(
                    [self, path, message]() -> QCoro::Task<> {
                        if (self)
                            co_await self->notifyNeedsLook(path, message);
                    },
                    [](const QString& error) { logLine(QStringLiteral("WatchfolderService"), error); });
        };
        // Put off to the next pass of the event loop, so the watcher's call returns before the
        // pipeline work begins.
        callbacks.runPipeline = [self](const QString& path, const db::WatchfolderConfig& row, qint64 templateId) {
            QTimer::singleShot(0, self, [self, path, row, templateId] {
                // No failure handler is passed: kickOffWatchFolderPipeline catches and logs its
                // own errors.
                if (self)
                    startWork([self, path, row, templateId]() -> QCoro::Task<> {
                        if (self)
                            co_await self->kickOffWatchFolderPipeline(path, row, templateId);
                    });
            });
        };
        // The callbacks go in before any watcher is started, so the first file reported already
        // has a handler.
        m_links.watcher->setCallbacks(std::move(callbacks));
        startSide(
            [self]() -> QCoro::Task<> {
                if (self)
                    co_await self->startAllWatchers();
            },
            [](const QString& error) { logLine(QStringLiteral("WatchfolderService"), error); });
    }

    if (!controller_startup::kOriginalsFlag.stored(*preferences).value_or(false)) {
        // Left until control is back in the event loop, to keep the scan out of the start-up path.
        // The empty handler is enough because retroactiveOriginalsScanOnce catches its own errors.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->startSide(
                    [self]() -> QCoro::Task<> {
                        if (self)
                            co_await self->retroactiveOriginalsScanOnce();
                    },
                    {});
        });
    }
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_links.telemetry)
            return;
        UsageTelemetry* telemetry = self->m_links.telemetry;
        // The preset is fetched here, while `self` is known to be alive; the work itself captures
        // only the telemetry pointer and this string.
        const QString preset = self->m_links.namingPreset ? self->m_links.namingPreset() : QString();
        startWork([telemetry, preset]() { return telemetry->checkWeeklySnapshot(preset); },
                  [](const QString& error) {
                      logLine(QStringLiteral("TelemetryService"),
                              QStringLiteral("weekly snapshot check failed: ") + error);
                  });
    });
}

// Collects the stored values and lets ThemeState::choiceFromStored make one choice of them. The
// theme gets a single setChoice call, not one change for each setting. Without a theme in the
// links nothing is done.
void AppControllerStartup::restoreAppearance(const PreferencesAccess& preferences)
{
    if (!m_links.theme)
        return;
    ThemeState::Stored stored;
    stored.themeMode = AppearanceSettings::themeMode.stored(preferences);
    stored.colorPalette = AppearanceSettings::colorPalette.stored(preferences);
    stored.accentScheme = AppearanceSettings::accentScheme.stored(preferences);
    stored.accessibilityPalette = AppearanceSettings::accessibilityPalette.stored(preferences);
    stored.customAccent = AppearanceSettings::customAccent.stored(preferences);
    stored.complementaryAccents = AppearanceSettings::complementaryAccents.stored(preferences);
    m_links.theme->setChoice(ThemeState::choiceFromStored(stored));
}

QCoro::Task<> AppControllerStartup::purgeLegacyKey(std::shared_ptr<PreferencesAccess> preferences)
{
    if (m_links.secure) {
        const SecureResult removed = co_await m_links.secure->remove(QStringLiteral("tmdb_api_key"));
        // NotFound counts as success, so a machine that never had the key, or lost it in an
        // earlier attempt that failed later on, can still complete the purge.
        if (!removed.ok() && removed.status != SecureResult::Status::NotFound)
            throw PelError(removed.error);
    }
    co_await AppSettings::kLegacyApiKey.remove(*preferences);
    // Stored last: if either removal throws, the flag stays unset and the whole purge is repeated
    // at the next start.
    co_await controller_startup::kLegacyFlag.store(*preferences, true);
}

// Runs the template a watch folder names on one file, or tells the user that the template is gone.
// The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> AppControllerStartup::kickOffWatchFolderPipeline(QString filePath, db::WatchfolderConfig row,
                                                               qint64 templateId)
{
    QPointer<AppControllerStartup> self(this);
    const QString folder = lastPart(row.sourcePath);
    try {
        const std::optional<QString> name = co_await m_links.pipelines->findTemplate(templateId);
        if (!self)
            co_return;
        if (!name) {
            logTagged(
                QStringLiteral("AppController"),
                QStringLiteral("pipeline kickoff aborted: template %1 not found for %2").arg(templateId).arg(filePath));
            // Each file is logged, but the user is told once per template while this object lives:
            // of ten files for a missing template 7, the first notifies and the other nine end
            // here.
            if (m_missingTemplates.contains(templateId))
                co_return;
            // Recorded before the notification is awaited, so a second file arriving during that
            // wait does not notify again.
            m_missingTemplates.insert(templateId);
            // The two-argument arg() fills both places in one pass, so a folder whose name
            // contains "%2" is not filled in a second time.
            const QString text =
                QStringLiteral(
                    "The pipeline the watch folder %1 uses no longer exists, so %2 was left where it is, "
                    "and so will the next files. Choose another pipeline in Settings → Library → "
                    "Watchfolders.")
                    .arg(folder, lastPart(filePath));
            QVariantMap details;
            details.insert(QStringLiteral("title"), QStringLiteral("Watch folder could not run its pipeline"));
            details.insert(QStringLiteral("summary"), text);
            details.insert(QStringLiteral("error"), text);
            co_await m_links.notifications->notify(QStringLiteral("backgroundJobFinished"), details);
            co_return;
        }
        co_await m_links.pipelines->run(templateId, filePath, QStringLiteral("Watch folder ") + folder);
    } catch (...) {
        // The error text only: a stack trace would tell the user nothing.
        logTagged(
            QStringLiteral("AppController"),
            QStringLiteral("pipeline kickoff error for %1: %2").arg(filePath, errorText(std::current_exception())));
    }
}

// Notifies under the same event name as a missing pipeline. For "/in/a.mkv" and "no match" the
// text is "a.mkv: no match", given as both summary and error.
QCoro::Task<> AppControllerStartup::notifyNeedsLook(QString filePath, QString message)
{
    const QString summary = lastPart(filePath) + QStringLiteral(": ") + message;
    QVariantMap details;
    details.insert(QStringLiteral("title"), QStringLiteral("A watch folder file needs a look"));
    details.insert(QStringLiteral("summary"), summary);
    details.insert(QStringLiteral("error"), summary);
    co_await m_links.notifications->notify(QStringLiteral("backgroundJobFinished"), details);
}

QCoro::Task<> AppControllerStartup::onFileReady(QString filePath, db::WatchfolderConfig row)
{
    // When the links supply takeArrival it handles the file completely; the logging and enrichment
    // below are only the fallback.
    if (m_links.takeArrival) {
        co_await m_links.takeArrival(filePath, row);
        co_return;
    }
    logTagged(QStringLiteral("Watchfolder"),
              QStringLiteral("File ready: %1 (autoRename=%2)")
                  .arg(filePath, row.autoRenameOnMatch ? QStringLiteral("true") : QStringLiteral("false")));
    // A named local stays in the coroutine's frame until the await is over, so the list is valid
    // throughout processPaths.
    const QStringList paths{filePath};
    co_await m_links.enrichment->processPaths(paths);
}

// Starts a watcher for each enabled row and gives the number the watcher reports, which need not
// be the number of rows. init() calls it only when the links have a watcher, and it relies on
// that.
QCoro::Task<int> AppControllerStartup::startAllWatchers()
{
    QPointer<AppControllerStartup> self(this);
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    FolderWatcher* watcher = m_links.watcher;
    const QList<db::WatchfolderConfig> rows = co_await database->allWatchfolderConfigs();
    for (const db::WatchfolderConfig& row : rows) {
        // Tested on every round, since the object may have gone during the previous startWatcher;
        // the remaining rows are then left and the result is 0.
        if (!self)
            co_return 0;
        if (row.enabled)
            co_await watcher->startWatcher(row);
    }
    const int count = self ? watcher->watcherCount() : 0;
    logLine(QStringLiteral("WatchfolderService"), QStringLiteral("started %1 watchers").arg(count));
    co_return count;
}

// After the scan only locals are used, the shared preferences among them, so the object may go
// away during the wait.
QCoro::Task<> AppControllerStartup::retroactiveOriginalsScanOnce()
{
    std::shared_ptr<PreferencesAccess> preferences = m_links.controller->preferences();
    try {
        const int found = co_await m_links.originals->scanOriginalsFolders();
        // Reached only when the scan did not throw. A failed scan is logged and leaves the flag
        // unset, so the next start scans again; a scan that finds 0 files counts as done.
        co_await controller_startup::kOriginalsFlag.store(*preferences, true);
        logLine(QStringLiteral("PreservedOriginals"),
                QStringLiteral("retroactive scan registered %1 file(s)").arg(found));
    } catch (...) {
        logLine(QStringLiteral("PreservedOriginals"),
                QStringLiteral("retroactive scan failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel::app
