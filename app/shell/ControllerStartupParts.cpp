// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ControllerStartupParts.h"

#include "naming/sortbay/WatchfolderArrivals.h"

#include "app/settings/AppSettings.h"
#include "core/diag/TelemetryService.h"
#include "core/state/ProviderErrors.h"
#include "library/metadata/MetadataProxyClient.h"

namespace pel::app {

namespace startup_parts {

// Builds the services behind the controller's start-up and forwards the start-up steps to them.
// Small adapters present the metadata client, the rename queue and the telemetry service through
// the interfaces that AppControllerStartup expects. The constructor works in order of dependency:
// the analysers, the queue that uses them, then the start-up object that receives pointers to
// these parts. Services linked by raw pointer are not owned and must outlive this object, while
// the database is shared.
class ClientLanguage final : public MetadataLanguageSink {
public:
    explicit ClientLanguage(MetadataProxyClient* client) : m_client(client) {}
    void setLookupLanguage(const QString& code) override
    {
        // The metadata client is an optional link; without one, language changes are dropped.
        if (m_client)
            m_client->setLanguage(code);
    }
    void setOriginalLanguageTitles(bool on) override
    {
        if (m_client)
            m_client->setPreferOriginalTitles(on);
    }

private:
    MetadataProxyClient* m_client;
};

// The rename queue behind the start-up's view of it.
class QueueOfSortbay final : public QueueEnrichment {
public:
    explicit QueueOfSortbay(SortbayQueue& queue) : m_queue(queue) {}
    QCoro::Task<> enrichQueue() override { return m_queue.enrichQueue(); }
    QCoro::Task<int> processPaths(QStringList paths) override { return m_queue.processPaths(std::move(paths)); }

private:
    // The queue belongs to the same ControllerStartupParts and is declared before the member that
    // holds this adapter, so it is destroyed after it.
    SortbayQueue& m_queue;
};

// The weekly snapshot check as the start-up sees it.
class ServiceUsageTelemetry final : public UsageTelemetry {
public:
    explicit ServiceUsageTelemetry(TelemetryService& service) : m_service(service) {}
    QCoro::Task<> checkWeeklySnapshot(QString namingPreset) override
    {
        return m_service.checkWeeklySnapshot(std::move(namingPreset));
    }

private:
    TelemetryService& m_service;
};

}  // namespace startup_parts

// The initialisers read m_links, not the moved-from parameter, and rely on m_links being declared
// first. The telemetry and guard links are dereferenced here, so they must be set.
ControllerStartupParts::ControllerStartupParts(Links links)
    : m_links(std::move(links)),
      m_language(std::make_unique<startup_parts::ClientLanguage>(m_links.metadataClient)),
      m_notifications(m_links.notifications),
      m_telemetry(std::make_unique<startup_parts::ServiceUsageTelemetry>(*m_links.telemetry)),
      m_transcode(std::make_unique<TranscodeQueueState>(m_links.database, *m_links.guard))
{
    // Starts at the placement that finds nothing in place and is redirected below when a planner
    // can decide.
    const QueuePlacement* placement = &m_placement;
    const PreferencesAccess& queuePreferences = m_links.preferences ? *m_links.preferences : m_unsetPreferences;
    // The planner's placement also reads settings, so it needs both links. With a planner alone,
    // the default placement stays in use.
    if (m_links.planner && m_links.preferences) {
        m_plannerPlacement = std::make_unique<PlannerPlacement>(*m_links.planner, queuePreferences);
        placement = m_plannerPlacement.get();
    }
    m_analyser =
        std::make_unique<MetadataQueueItemAnalyser>(*m_links.database, queuePreferences, m_links.metadataClient);
    ContentAnalyzerTools tools;
    tools.children = m_links.children;
    m_contentService = std::make_unique<ContentAnalysisService>(std::move(tools));
    m_contentAnalyser =
        std::make_unique<MetadataQueueContentAnalyser>(*m_contentService, queuePreferences, m_links.metadataClient);
    m_queue = std::make_unique<SortbayQueue>(*m_links.database, *m_links.guard, *m_analyser, *m_contentAnalyser,
                                             *m_links.queueLookups, *placement, *m_notifications);
    SortbayQueueServices queueServices;
    queueServices.preferences = &queuePreferences;
    // The lambda captures the pointer itself, so the names object has to live as long as the queue
    // may call it.
    if (DatabaseChosenNames* names = m_links.chosenNames)
        queueServices.chosenNames = [names](QString label) { return names->readOrNull(std::move(label)); };
    queueServices.planner = m_links.planner;
    m_queue->setServices(std::move(queueServices));
    m_enrichment = std::make_unique<startup_parts::QueueOfSortbay>(*m_queue);
    AppControllerStartup::Links l;
    l.controller = m_links.controller;
    l.database = m_links.database;
    PreferencesAccess* preferences = m_links.preferences;
    // The shared pointer aliases an empty one: it points at the store but has no owner count, so
    // dropping the last copy does not delete the store. Without a store it compares equal to null.
    l.preferences = [preferences]() -> QCoro::Task<std::shared_ptr<PreferencesAccess>> {
        // The store is the composition root's; nothing to own here.
        co_return std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), preferences);
    };
    l.theme = m_links.theme;
    l.secure = m_links.secure;
    l.metadata = m_language.get();
    l.scanRoot = m_links.scanRoot;
    l.enrichment = m_enrichment.get();
    l.watcher = m_links.watcher;
    SortbayQueue* queue = m_queue.get();
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    // Captures the queue pointer and a share of the database instead of this object. The file goes
    // in through the queue's own intake, together with the queue's pending arrival ids; the row's
    // autoRenameOnMatch says whether it is marked for renaming.
    l.takeArrival = [queue, database](QString path, db::WatchfolderConfig row) {
        std::function<QCoro::Task<int>(QStringList)> intake = [queue](QStringList paths) {
            return queue->processPaths(std::move(paths));
        };
        return takeWatchfolderArrival(*database, std::move(intake), queue->pendingArrivalIds(), std::move(path),
                                      row.autoRenameOnMatch);
    };
    l.pipelines = m_links.pipelines;
    l.notifications = m_notifications;
    l.originals = m_links.originals;
    l.telemetry = m_telemetry.get();
    l.namingPreset = m_links.namingPreset;
    l.start = m_links.start;
    // Made last because its links point at the parts above. It is also the last member, so it is
    // destroyed before them.
    m_startup = std::make_unique<AppControllerStartup>(std::move(l));
}

ControllerStartupParts::~ControllerStartupParts() = default;

QCoro::Task<> ControllerStartupParts::initAppController()
{
    return m_startup->init();
}

QCoro::Task<> ControllerStartupParts::restoreTranscodeQueue()
{
    return m_transcode->loadFromDb();
}

QCoro::Task<> ControllerStartupParts::seedDefaultWorkflowRules()
{
    // The qualifier is needed: an unqualified call would find this method instead of the free
    // function of the same name.
    return app::seedDefaultWorkflowRules(*m_links.database);
}

QCoro::Task<> ControllerStartupParts::sweepSmartRenameQueue()
{
    // Dereferences the preferences link directly; the in-memory defaults that can stand in for the
    // queue are not used here.
    return sweepStaleSmartRenameItems(*m_links.database, *m_links.preferences, true);
}

QCoro::Task<int> ControllerStartupParts::refreshStaleSeries()
{
    // Qualified for the same reason as the rule seeding, and it too needs the preferences link.
    return app::refreshStaleSeries(*m_links.database, *m_links.preferences, m_links.seedSeries);
}

}  // namespace pel::app
