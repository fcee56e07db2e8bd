// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Going back to an older release: which one the feed offers, whether it can
// still open the library database, and preparing its package through the
// self-updater, which checks its signature like any other download.

#include "core/diag/AppcastFeed.h"
#include "core/types/AppEnums.h"
#include "core/types/PelError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ApiLatencyInterceptor;
class PreferencesAccess;

namespace net {
class HttpClient;
}

struct DowngradeOfferSource {
    QString currentVersion;
    QUrl site;  // the publisher's web site, where the feeds are
    std::shared_ptr<net::HttpClient> client;

    static DowngradeOfferSource make(QString currentVersion, QUrl site, QList<QSslCertificate> extraCaCertificates = {},
                                     const ApiLatencyInterceptor* latency = nullptr);
};

struct DowngradeOffer {
    QString version;
    AppcastEnclosure enclosure;
    DowngradeSchemaVerdict verdict = DowngradeSchemaVerdict::unknown;
};

// Refusals of `installPreviousVersion`, in words for the user.
class DowngradeError : public PelError {
public:
    using PelError::PelError;
};

// The first Linux enclosure in feed order that is signed and older than the
// running version (not the newest of the older ones).
std::optional<AppcastEnclosure> findOlderLinuxEnclosure(const QString& currentVersion,
                                                        const QList<AppcastEnclosure>& enclosures);
// Never throws: a failure is logged and offers nothing.
QCoro::Task<std::optional<DowngradeOffer>> fetchDowngradeOffer(PreferencesAccess& preferences,
                                                               DowngradeOfferSource source);
// The self-updater's download with its signature check.
using PackageDownload = std::function<QCoro::Task<>(QString url, std::optional<QString> signature, QString version)>;

// Throws DowngradeError for a blocked or unsigned offer; otherwise the outcome
// is in the updater's state.
QCoro::Task<> installPreviousVersion(DowngradeOffer offer, PackageDownload download);

// The texts of the going-back row and its confirmation.
QString downgradeBlockedText(const QString& version);
QString downgradeCompatibilityText(DowngradeSchemaVerdict verdict, const QString& version);
QString downgradeConfirmTitle(const QString& version);
QString downgradeConfirmText(DowngradeSchemaVerdict verdict, const QString& version);

}  // namespace pel
