// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/SupportWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/settings/ConnectivityChecks.h"
#include "core/diag/ErrorJournal.h"
#include "core/net/HttpClient.h"
#include "core/settings/OnlineMode.h"
#include "database/state/DatabaseProviders.h"
#include "security/audit/AuditLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace pel::app {

namespace {

QString appVersion()
{
    return QCoreApplication::applicationVersion();
}

QCoro::Task<QList<Json>> journalEntries(PreferencesAccess* preferences)
{
    co_return ErrorJournal::read(preferences);
}

QCoro::Task<QList<Json>> stallLines(QString dataFolder)
{
    co_return readUiStallLog(dataFolder);
}

QCoro::Task<QList<Json>> auditLines(std::shared_ptr<db::AppDatabase> database)
{
    QList<Json> out;
    if (!database)
        co_return out;
    security::AuditLog log(*database);
    const QList<db::AuditLogEntry> entries = co_await log.query(DiagnosticsBundle::kMaxAuditEntries);
    for (const db::AuditLogEntry& e : entries)
        out.append(security::auditEntryJson(e));
    co_return out;
}

DiagnosticsSources programSources(CompositionRoot& root,
                                  std::function<QCoro::Task<std::optional<QString>>(QString)> pickSavePath)
{
    DiagnosticsSources s;
    s.pickSavePath = std::move(pickSavePath);
    PreferencesAccess* settings = &root.settings();
    SupportService* support = &root.support();
    s.bundleInfo = [settings, support] {
        BundleInfoReaders r;
        r.packageInfo = [] {
            const QString version = appVersion();
            if (version.isEmpty())
                throw PelError(QStringLiteral("no package information"));
            return std::pair<QString, QString>{version, programBuildNumber()};
        };
        r.osVersion = [] { return QSysInfo::prettyProductName(); };
        r.supportId = [support] { return support->anonymousSupportId(); };
        r.onlineMode = [settings] { return onlineModeOn(*settings); };
        return DiagnosticsBundle::bundleInfo(std::move(r));
    };
    s.recentErrors = [settings] { return journalEntries(settings); };
    DiagnosticsService* diagnostics = &root.diagnostics();
    s.apiLatency = [diagnostics] { return DiagnosticsBundle::apiLatencyReport(diagnostics); };
    s.auditEntries = [&root] { return auditLines(root.database()); };
    const QString dataFolder = root.appDataFolder();
    s.stallLog = [dataFolder] { return stallLines(dataFolder); };
    return s;
}

}  // namespace

QString programBuildNumber()
{
    return QStringLiteral("1");
}

std::unique_ptr<SupportService> makeSupportService(CompositionRoot& root)
{
    SupportServiceDeps deps;
    deps.secureStore = &root.secureStore();
    deps.preferences = std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), &root.settings());
    PreferencesAccess* settings = &root.settings();
    deps.onlineMode = [settings] { return onlineModeOn(*settings); };
    const QUrl base = root.addresses().support;
    const ApiLatencyInterceptor* latency = root.latency();
    deps.makeClient = [base, latency] { return net::createApiHttpClient(base, latency); };
    deps.appVersion = [] { return appVersion(); };
    deps.journal = &root.errorJournal();
    return std::make_unique<SupportService>(std::move(deps));
}

QCoro::Task<std::optional<QString>> saveProgramDiagnostics(
    CompositionRoot& root, std::function<QCoro::Task<std::optional<QString>>(QString)> pickSavePath)
{
    DiagnosticsBundle bundle(programSources(root, std::move(pickSavePath)), QDir::homePath());
    const std::optional<QString> path = co_await saveDiagnosticsZip(&bundle);
    co_return path;
}

std::function<QCoro::Task<SelfTestChecks>()> programSelfTestChecks(CompositionRoot& root)
{
    return [&root] {
        SelfTestSources sources;
        sources.database = root.database();
        sources.secureStore = &root.secureStore();
        PreferencesAccess* settings = &root.settings();
        sources.onlineMode = [settings] { return onlineModeOn(*settings); };
        db::DatabaseProviders* providers = &root.providers();
        sources.metadataClient = [providers] { return &providers->metadataProxyClient(); };
        return buildSelfTestChecks(std::move(sources));
    };
}

std::function<QCoro::Task<std::optional<DowngradeOffer>>()> programDowngradeOffer(CompositionRoot& root)
{
    PreferencesAccess* settings = &root.settings();
    const QUrl site = root.addresses().releases;
    const ApiLatencyInterceptor* latency = root.latency();
    return [settings, site, latency] {
        return fetchDowngradeOffer(*settings, DowngradeOfferSource::make(appVersion(), site, {}, latency));
    };
}

}  // namespace pel::app
