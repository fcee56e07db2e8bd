// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/StartupInterfaces.h"
#include "app/shell/StartupRepairs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace pel {
class MetadataLanguageSink;
class NotificationSink;
class PreferencesAccess;
class SecureStore;
class ThemeState;
}  // namespace pel

namespace pel::app {

class AppController;

// The application controller's start-up work: preferences, appearance, the
// legacy key purge, the metadata client's language, then the repairs and
// resumptions of what an earlier run left, and the watch folders. Runs once
// per process on the interface thread; every step after the first guards
// itself, so a failure is logged and the rest goes on.
class AppControllerStartup : public QObject {
    Q_OBJECT
public:
    using Starter = std::function<void(std::function<QCoro::Task<>()> work, std::function<void(const QString&)>)>;

    struct Links {
        AppController* controller = nullptr;
        std::shared_ptr<db::AppDatabase> database;
        // Step 1: the preferences store, once it is available.
        std::function<QCoro::Task<std::shared_ptr<PreferencesAccess>>()> preferences;
        ThemeState* theme = nullptr;
        SecureStore* secure = nullptr;
        MetadataLanguageSink* metadata = nullptr;
        RootScan scanRoot;
        QueueEnrichment* enrichment = nullptr;
        FolderWatcher* watcher = nullptr;
        // A watch-folder file into the rename queue, marked for renaming when
        // its row renames arrivals; none: the queue's intake alone.
        std::function<QCoro::Task<int>(QString path, db::WatchfolderConfig row)> takeArrival;
        PipelineRunner* pipelines = nullptr;
        NotificationSink* notifications = nullptr;
        OriginalsScanner* originals = nullptr;
        UsageTelemetry* telemetry = nullptr;
        // The naming preset the usage snapshot reports.
        std::function<QString()> namingPreset;
        // Starts work that uses the database without waiting for it (counted,
        // so that the database closes only after it).
        Starter start;
    };

    explicit AppControllerStartup(Links links, QObject* parent = nullptr);

    // The start-up sequence; completes once the steps it waits for are done.
    QCoro::Task<> init();

    // The six appearance holders from the settings (their defaults when absent).
    void restoreAppearance(const PreferencesAccess& preferences);
    // Runs the template on the file; a missing template is reported to the
    // user once per template and run, later files only log it.
    QCoro::Task<> kickOffWatchFolderPipeline(QString filePath, db::WatchfolderConfig row, qint64 templateId);
    // A watch-folder file the service could not take on its own.
    QCoro::Task<> notifyNeedsLook(QString filePath, QString message);
    // A file the watch folder hands to the rename queue.
    QCoro::Task<> onFileReady(QString filePath, db::WatchfolderConfig row);
    // Starts a watcher for every enabled row; gives the number running.
    QCoro::Task<int> startAllWatchers();
    // Registers the files in the `_originals` folders, once per installation.
    QCoro::Task<> retroactiveOriginalsScanOnce();

    const QSet<qint64>& missingTemplates() const { return m_missingTemplates; }

private:
    QCoro::Task<> purgeLegacyKey(std::shared_ptr<PreferencesAccess> preferences);
    void startSide(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure);

    Links m_links;
    QSet<qint64> m_missingTemplates;
    bool m_started = false;
};

}  // namespace pel::app
