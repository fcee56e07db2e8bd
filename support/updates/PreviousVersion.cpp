// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/updates/PreviousVersion.h"

#include "core/diag/VersionNumbers.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "database/access/SchemaHistory.h"

namespace pel {

// Finds an older release in the update feed and prepares going back to it. The source made here
// carries the running version, the site and one shared HTTP client; fetching reads the feed
// through it, picks an enclosure and joins it with a verdict from the database's schema history.
// The resulting offer goes to the install step, which refuses or passes it to the download
// function it was given. The text functions turn the same verdict and version into words for the
// user.
DowngradeOfferSource DowngradeOfferSource::make(QString currentVersion, QUrl site,
                                                QList<QSslCertificate> extraCaCertificates,
                                                const ApiLatencyInterceptor* latency)
{
    net::HttpClientOptions options;
    options.baseUrl = site;
    options.extraCaCertificates = std::move(extraCaCertificates);
    options.latency = latency;
    return DowngradeOfferSource{std::move(currentVersion), std::move(site),
                                std::make_shared<net::HttpClient>(std::move(options))};
}

std::optional<AppcastEnclosure> findOlderLinuxEnclosure(const QString& currentVersion,
                                                        const QList<AppcastEnclosure>& enclosures)
{
    for (const AppcastEnclosure& e : enclosures)
        if (e.os == QLatin1String("linux") && e.version && e.signature && isNewerVersion(currentVersion, *e.version))
            return e;
    return std::nullopt;
}

// The source is taken by value so that it lives in the coroutine across its suspensions;
// `preferences` is a reference and must outlive the task.
QCoro::Task<std::optional<DowngradeOffer>> fetchDowngradeOffer(PreferencesAccess& preferences,
                                                               DowngradeOfferSource source)
{
    try {
        net::HttpRequest request;
        request.url = co_await appcastUrlFor(preferences, source.site);
        request.timeouts = net::HttpTimeouts{{}, {}, std::chrono::seconds(20)};
        const std::shared_ptr<net::HttpClient> client = source.client;
        const net::HttpResponse response = co_await client->send(request);
        // Thrown to reach the outer catch, so a bad answer is logged. A feed with no older release
        // returns nothing without a log line.
        if (response.status != 200)
            throw PelError(QStringLiteral("feed answered HTTP %1").arg(response.status));
        const QList<AppcastEnclosure> enclosures = parseAppcastEnclosures(QString::fromUtf8(response.body));
        const std::optional<AppcastEnclosure> older = findOlderLinuxEnclosure(source.currentVersion, enclosures);
        if (!older)
            co_return std::nullopt;
        std::optional<db::SchemaHistory> history;
        // Has its own try because the outer one would drop the whole offer; here `history` stays
        // empty and the offer is still made.
        try {
            history = co_await db::readSchemaHistory(preferences);
        } catch (const std::exception&) {
            // An unreadable history only makes the verdict unknown.
        }
        co_return DowngradeOffer{*older->version, *older, downgradeSchemaVerdict(history, *older->version)};
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("Downgrade"), QStringLiteral("offer check failed — ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<> installPreviousVersion(DowngradeOffer offer, PackageDownload download)
{
    // Only a blocked verdict stops the install. An unknown one goes through, so warning the user
    // is left to the confirmation text.
    if (offer.verdict == DowngradeSchemaVerdict::blocked)
        throw DowngradeError(QStringLiteral("This version cannot open your current library database."));
    // The search only checks that a signature is present, so the empty one is caught here, before
    // anything is downloaded.
    if (!offer.enclosure.signature || offer.enclosure.signature->isEmpty())
        throw DowngradeError(QStringLiteral("The previous version is not signed."));
    co_await download(offer.enclosure.url, offer.enclosure.signature, offer.version);
}

QString downgradeBlockedText(const QString& version)
{
    return QStringLiteral("Version ") + version +
           QStringLiteral(" cannot open your current library database, so going back is unavailable.");
}

QString downgradeCompatibilityText(DowngradeSchemaVerdict verdict, const QString& version)
{
    switch (verdict) {
        case DowngradeSchemaVerdict::safe:
            return QStringLiteral("Your library database is compatible with that version.");
        case DowngradeSchemaVerdict::unknown:
            return QStringLiteral("PEL has no record of running version ") + version +
                   QStringLiteral(
                       " on this machine, so database compatibility cannot be confirmed. A backup from "
                       "Settings → Storage & Backups first is strongly recommended.");
        // Blocked has its own text in downgradeBlockedText, so this yields an empty string.
        // Listing it instead of using a default lets compilers warn when a verdict is added.
        case DowngradeSchemaVerdict::blocked: break;
    }
    return QString();
}

QString downgradeConfirmTitle(const QString& version)
{
    return QStringLiteral("Go back to version ") + version + u'?';
}

QString downgradeConfirmText(DowngradeSchemaVerdict verdict, const QString& version)
{
    return QStringLiteral(
               "The previous version will be downloaded, verified, and installed. The app will "
               "restart.\n\n") +
           downgradeCompatibilityText(verdict, version) +
           QStringLiteral(
               "\n\nUpdates to the version you are leaving will stop being offered until you check for "
               "updates manually.");
}

}  // namespace pel
