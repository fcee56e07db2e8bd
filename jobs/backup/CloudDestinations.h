// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cloud places a backup could go to (S3-compatible stores and WebDAV
// servers): the records kept in the preferences, their credentials kept only
// in the secure store, and a connection test for each. Nothing is uploaded.

#include "core/json/Json.h"
#include "core/net/HttpClient.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/BackupEnums.h"
#include "jobs/backup/BackupJobEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace pel {
class PreferencesAccess;
class SecureStore;
}  // namespace pel

namespace pel::backup {

using pel::CloudProviderType;

struct CloudBackupDestination {
    QString id;
    QString label;
    CloudProviderType type = CloudProviderType::s3Compatible;
    std::optional<QString> s3Endpoint;
    std::optional<QString> s3Bucket;
    std::optional<QString> s3Region;
    std::optional<QString> webDavUrl;
    std::optional<QString> webDavUsername;
    QString credentialsKey;
    std::optional<QString> remotePrefix;
    // A certificate the user trusted after seeing its fingerprint (a NAS with
    // a self-signed one or a private authority's): SHA-256, 64 lower-case hex.
    std::optional<QString> pinnedCertSha256;

    bool operator==(const CloudBackupDestination&) const = default;
};

inline constexpr TextPreference kCloudDestinationsKey{"cloud_backup_destinations"};
inline const QString kCloudCredentialPrefix = QStringLiteral("cloud_backup_cred_");

Json cloudDestinationJson(const CloudBackupDestination& destination);
std::optional<CloudBackupDestination> cloudDestinationFromJson(const Json& value);
// Anything unreadable reads as no destinations at all.
QList<CloudBackupDestination> readCloudDestinations(const PreferencesAccess& preferences);
QCoro::Task<> saveCloudDestinations(PreferencesAccess& preferences, QList<CloudBackupDestination> list);

// What the add dialog holds; the fields of the other type are kept as well.
struct CloudDestinationForm {
    CloudProviderType type = CloudProviderType::s3Compatible;
    QString label;
    QString s3Endpoint;
    QString s3Bucket;
    QString s3Region = QStringLiteral("us-east-1");
    QString accessKey;
    QString secretKey;
    QString webDavUrl;
    QString webDavUsername;
    QString webDavPassword;
    QString remotePrefix = QStringLiteral("pel-backups/");
};

// Whether the form can be saved: a label, and the endpoint and bucket or the WebDAV address.
bool cloudFormComplete(const CloudDestinationForm& form);
// Stores the credentials and gives the record; none for an incomplete form.
// A failed secure-store write throws and leaves no record.
QCoro::Task<std::optional<CloudBackupDestination>> saveNewCloudDestination(SecureStore& secure,
                                                                           CloudDestinationForm form, qint64 nowMs);

struct S3TestClient {
    QString accessKey;
    QString secretKey;
    QString region;
    QString endpoint;
    QString bucket;
    std::optional<QString> pinnedCertSha256 = {};
};

struct WebDavTestClient {
    QString url;
    QString username;
    QString password;
    std::optional<QString> pinnedCertSha256 = {};

    QUrl baseAddress() const;
    QByteArray authorization() const;  // "Basic …"
};

using CloudTestClient = std::variant<S3TestClient, WebDavTestClient>;

// None when the credentials are missing or the record lacks its address.
QCoro::Task<std::optional<CloudTestClient>> buildCloudDestinationClient(SecureStore& secure,
                                                                        CloudBackupDestination destination);

// One request signed with AWS Signature Version 4 (headers given in any order).
struct SignatureV4Input {
    QByteArray method = "GET";
    QString canonicalPath = QStringLiteral("/");
    QString canonicalQuery;
    net::HttpHeaders headers;
    QByteArray payloadHash;  // lowercase hex
    QString accessKey;
    QString secretKey;
    QString region;
    QString service = QStringLiteral("s3");
    QDateTime at;  // UTC
};
// The canonical request the signature covers.
QByteArray signatureV4CanonicalRequest(const SignatureV4Input& input);
// The "Authorization" header value.
QByteArray signatureV4Authorization(const SignatureV4Input& input);

// The bucket listing the connection test sends: the given headers plus
// x-amz-date, x-amz-content-sha256, host and Authorization.
net::HttpHeaders signS3Request(const S3TestClient& client, const QByteArray& payload, net::HttpHeaders headers,
                               const QString& canonicalPath, const QDateTime& nowUtc);
// The Host header value: the endpoint's host, with its port when it is not the scheme's own.
QByteArray s3HostHeader(const QString& endpoint);
QUrl s3TestAddress(const S3TestClient& client);

// Nothing on success, else the message to show. Neither throws.
QCoro::Task<std::optional<QString>> testS3Connection(net::HttpClient& http, S3TestClient client, QDateTime nowUtc = {});
QCoro::Task<std::optional<QString>> testWebDavConnection(net::HttpClient& http, WebDavTestClient client);

// What an S3 error answer says: "HTTP 403: the server reported
// SignatureDoesNotMatch (…)" with the error body's Code and what it means.
QString s3AnswerProblem(int status, const QByteArray& body);

struct CloudTestOutcome {
    std::optional<QString> problem;  // none: the connection works
    // The fingerprint of a certificate refused as untrusted (not the pinned
    // one), which the user may choose to trust.
    std::optional<QString> untrustedCertificate;

    bool operator==(const CloudTestOutcome&) const = default;
};

struct CloudTestLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds send{15000};
    std::chrono::milliseconds receive{30000};
};

// Runs the right test over a client of its own, trusting the pinned
// certificate besides the system's authorities.
QCoro::Task<CloudTestOutcome> testCloudClient(CloudTestClient client, CloudTestLimits limits = {});

// "ab:cd:…": a fingerprint as the user compares it with the server's.
QString groupedFingerprint(const QString& fingerprint);

}  // namespace pel::backup
