// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/TelemetryService.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

namespace pel {

namespace usage_keys {

// Handles the user's two choices, crash reports and usage telemetry, and sends a periodic usage
// snapshot when telemetry is on. init() must run first: it reads the stored choices and keeps the
// preferences that later calls use. checkWeeklySnapshot() then decides whether a snapshot is due,
// has it built from the rename counters, posts it and, once the server has accepted it, restarts
// the period. Both opt-ins count as off until stored otherwise. Since the service may be destroyed
// while a coroutine waits, several steps check a QPointer before touching members again.
QStringList renameKinds()
{
    return {QStringLiteral("tv"), QStringLiteral("movie"), QStringLiteral("other"), QStringLiteral("unknown")};
}

// The callers here pass the names from renameKinds(), so a kind added there needs its entry in
// renameCounters too.
PreferenceKeyAt<qint64> renameCounter(const QString& kind)
{
    return renameCounters.at(kind);
}

}  // namespace usage_keys

namespace {

// Stored next to the identifier. Changing this number makes installId() replace every existing
// identifier and restart its lifetime counter.
constexpr qint64 kInstallIdScheme = 1;
// Used both as the wait between two snapshots and as the period reported inside them, so the two
// cannot drift apart.
constexpr qint64 kSnapshotPeriodDays = 7;

const QString kSource = QStringLiteral("TelemetryService");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The snapshot's address from the configured intake address; nothing unless
// it is an absolute https address with a host.
std::optional<QUrl> snapshotEndpoint(const QString& configured)
{
    const QUrl base(configured.trimmed(), QUrl::StrictMode);
    // compare() returns zero for equal text, so a non-zero result here means a scheme other than
    // https.
    if (!base.isValid() || base.host().isEmpty() || base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive))
        return std::nullopt;
    QUrl url = base;
    QString path = base.path();
    // Avoids a doubled slash: "/intake/" becomes "/intake" before the fixed path is added. A bare
    // "/" becomes empty, so kSnapshotPath has to start with its own slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + TelemetryService::kSnapshotPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

}  // namespace

// Makes a random version 4 UUID. Apart from the fixed marker bits it holds only random bits,
// nothing taken from the computer or the user.
QString generateInstallId()
{
    quint8 bytes[16];
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes), sizeof bytes / sizeof(quint32));
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
    // binary 10. For example 0xAB turns into 0x4B in byte 6, and 0xFF into 0xBF in byte 8.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

namespace UsageSnapshot {

QCoro::Task<QString> installId(PreferencesAccess& preferences)
{
    const std::optional<QString> stored = usage_keys::installId.stored(preferences);
    // An identifier is reused only when its scheme number matches too; one stored without a number
    // is replaced.
    if (stored && !stored->isEmpty() && usage_keys::installIdVersion.stored(preferences) == kInstallIdScheme)
        co_return *stored;
    const QString made = generateInstallId();
    // The identifier goes before its scheme number. If the program stops between the two writes on
    // a first run, the number is still missing and the next call makes a new identifier.
    co_await usage_keys::installId.store(preferences, made);
    co_await usage_keys::installIdVersion.store(preferences, kInstallIdScheme);
    co_await usage_keys::lifetime.store(preferences, qint64(0));
    co_return made;
}

QCoro::Task<Json> build(PreferencesAccess& preferences, QString namingPreset, QDateTime now, QString appVersion)
{
    Json period = Json::object();
    qint64 total = 0;
    for (const QString& kind : usage_keys::renameKinds()) {
        // A counter never stored counts as 0, so every kind appears in the period object. With 3
        // for "tv" and 2 for "movie" the total is 5.
        const qint64 count = usage_keys::renameCounter(kind).stored(preferences).value_or(0);
        period[toJsonString(kind)] = count;
        total += count;
    }
    period["total"] = total;
    const QString id = co_await installId(preferences);
    // Read after the identifier: a new one restarts the lifetime counter.
    const qint64 lifetime = usage_keys::lifetime.stored(preferences).value_or(0);

    Json snapshot = Json::object();
    snapshot["schema"] = "pel-usage-snapshot";
    snapshot["version"] = 1;
    snapshot["anon_install_id"] = toJsonString(id);
    // The date is taken in UTC, and the first ten characters drop the time: "2025-03-01T09:15:02Z"
    // gives "2025-03-01".
    snapshot["snapshot_date"] = toJsonString(now.toUTC().toString(Qt::ISODate).left(10));
    snapshot["snapshot_period_days"] = kSnapshotPeriodDays;
    snapshot["renames_in_period"] = period;
    snapshot["renames_lifetime"] = lifetime;
    snapshot["naming_preset"] = toJsonString(namingPreset);
    snapshot["ai_enabled"] = false;
    snapshot["app_version"] = toJsonString(appVersion);
    snapshot["platform"] = "linux";
    co_return snapshot;
}

}  // namespace UsageSnapshot

TelemetryService::TelemetryService(CrashReportSwitch crashReporting, OfflineReportSwitch offlineReports,
                                   QObject* parent)
    : TelemetryService(std::move(crashReporting), std::move(offlineReports), Options(), parent)
{}

// Both switches are called without a test for empty, so the caller has to supply both.
TelemetryService::TelemetryService(CrashReportSwitch crashReporting, OfflineReportSwitch offlineReports,
                                   Options options, QObject* parent)
    : QObject(parent),
      m_crashReporting(std::move(crashReporting)),
      m_offlineReports(std::move(offlineReports)),
      m_options(std::move(options))
{}

TelemetryService::~TelemetryService() = default;

QDateTime TelemetryService::now() const
{
    // The same clock decides when a snapshot is due and which date it carries.
    return m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<> TelemetryService::applyCrashReporting(bool on)
{
    // Held here while it runs: a coroutine lambda keeps its captures in the
    // lambda, and the service may go meanwhile.
    const CrashReportSwitch toggle = m_crashReporting;
    co_await toggle(on);
}

QCoro::Task<> TelemetryService::init(PreferencesAccess& preferences)
{
    // Only the address is kept, so the preferences have to outlive the service's use of them.
    m_preferences = &preferences;
    m_crash = usage_keys::crashOptIn.stored(preferences).value_or(false);
    m_telemetry = usage_keys::telemetryOptIn.stored(preferences).value_or(false);
    if (m_crash) {
        // Called before crash reporting starts. With the choice off, init() calls neither switch.
        m_offlineReports(true);
        QPointer<TelemetryService> self(this);
        try {
            co_await applyCrashReporting(true);
        } catch (...) {
            // A failed start is logged and goes no further: the service still counts as
            // initialised, and the stored choice is unchanged.
            logLine(kSource, QStringLiteral("crash reporting init failed — ") + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
    }
    // Set last, so checkWeeklySnapshot() does nothing while crash reporting is still starting.
    m_initialised = true;
    logLine(kSource,
            QStringLiteral("initialized (crash=%1, telemetry=%2)").arg(boolText(m_crash), boolText(m_telemetry)));
    emit changed();
}

QCoro::Task<> TelemetryService::setOptIns(bool crashReports, PreferencesAccess& preferences, bool usageTelemetry)
{
    QPointer<TelemetryService> self(this);
    // Both choices are stored before anything acts on them, so they hold for the next start even
    // if the crash reporting switch fails below.
    co_await usage_keys::crashOptIn.store(preferences, crashReports);
    co_await usage_keys::telemetryOptIn.store(preferences, usageTelemetry);
    if (!self)
        co_return;
    m_crash = crashReports;
    m_telemetry = usageTelemetry;
    emit changed();
    try {
        co_await applyCrashReporting(crashReports);
    } catch (...) {
        logLine(kSource, QStringLiteral("crash reporting init failed — ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Runs after a failed switch as well, so offline reports follow the user's choice either way.
    m_offlineReports(crashReports);
    logLine(kSource, QStringLiteral("preferences updated (crash=%1, telemetry=%2)")
                         .arg(boolText(crashReports), boolText(usageTelemetry)));
}

QCoro::Task<Json> TelemetryService::buildSnapshot(QString namingPreset)
{
    // init() sets the pointer before its first wait, so a snapshot can already be built while
    // init() is still running.
    if (!m_preferences)
        throw PelError(QStringLiteral("the telemetry service has not started"));
    const QString version = m_options.appVersion;
    const QDateTime at = now();
    const Json snapshot = co_await UsageSnapshot::build(*m_preferences, namingPreset, at, version);
    co_return snapshot;
}

QCoro::Task<> TelemetryService::checkWeeklySnapshot(QString namingPreset)
{
    if (!m_initialised || !m_telemetry || !m_preferences)
        co_return;
    QPointer<TelemetryService> self(this);
    try {
        PreferencesAccess& preferences = *m_preferences;
        if (!onlineModeOn(preferences))
            co_return;
        const QDateTime current = now();
        if (const std::optional<QString> last = usage_keys::lastSnapshot.stored(preferences)) {
            const QDateTime sent = QDateTime::fromString(*last, Qt::ISODateWithMs);
            // Seven days are 604,800,000 ms. A snapshot sent six days ago (518,400,000 ms) is too
            // recent, while one sent exactly seven days ago is due again. A missing or unreadable
            // time counts as due.
            if (sent.isValid() && sent.msecsTo(current) < qint64(kSnapshotPeriodDays) * 24 * 3600 * 1000)
                co_return;
        }
        const Json snapshot = co_await buildSnapshot(namingPreset);
        if (!self)
            co_return;
        // On false the counters and the stored time stay as they are, so a later check tries again
        // with the renames added since.
        const bool sent = co_await sendUsageSnapshot(snapshot);
        if (!self || !sent)
            co_return;
        for (const QString& kind : usage_keys::renameKinds())
            co_await usage_keys::renameCounter(kind).store(preferences, qint64(0));
        co_await usage_keys::lastSnapshot.store(preferences, now().toUTC().toString(Qt::ISODateWithMs));
    } catch (...) {
        logLine(kSource, QStringLiteral("weekly snapshot check failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<bool> TelemetryService::sendUsageSnapshot(Json snapshot)
{
    if (!m_preferences)
        co_return false;
    const std::optional<QUrl> endpoint =
        snapshotEndpoint(usage_keys::intakeAddress.stored(*m_preferences).value_or(QString()));
    // Without a usable address nothing is sent, and the caller sees the same false as for a failed
    // post.
    if (!endpoint)
        co_return false;
    try {
        const QString origin = net::originOf(*endpoint);
        // The client is kept between posts and rebuilt only when the origin changes; a new path on
        // the same origin reuses it.
        if (!m_client || m_clientOrigin != origin) {
            net::HttpClientOptions options;
            options.timeouts.connect = m_options.connectTimeout;
            options.timeouts.receive = m_options.receiveTimeout;
            options.extraCaCertificates = m_options.extraCaCertificates;
            options.userAgent = kUserAgent;
            // A redirect would turn the post into a get; the intake answers itself.
            options.maxRedirects = 0;
            m_client = std::make_unique<net::HttpClient>(options);
            m_clientOrigin = origin;
        }
        net::HttpRequest request;
        request.method = "POST";
        request.url = *endpoint;
        request.headers = {{"Content-Type", "application/json"}, {"User-Agent", kUserAgent}};
        request.body = dumpJson(snapshot, -1);
        // Limits the answer, not the snapshot, to 65,536 bytes.
        request.maxBodyBytes = 64 * 1024;
        const net::HttpResponse response = co_await m_client->send(request);
        // Only 200 counts as accepted. Any other status, even another success code such as 204,
        // leaves the period open.
        co_return response.status == 200;
    } catch (...) {
        logLine(kSource, QStringLiteral("usage snapshot send failed: ") + errorText(std::current_exception()));
    }
    co_return false;
}

}  // namespace pel
