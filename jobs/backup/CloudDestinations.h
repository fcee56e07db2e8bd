// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cloud places a backup could go to (S3-compatible stores and WebDAV
// servers): the records kept in the preferences, their credentials kept only
// in the secure store, and a connection test for each. Nothing is uploaded.

#include "core/json/Json.h"
#include "core/net/HttpClient.h"
#include "core/types/BackupEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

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

    bool operator==(const CloudBackupDestination&) const = default;
};

inline const QString kCloudDestinationsKey = QStringLiteral("cloud_backup_destinations");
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
};

struct WebDavTestClient {
    QString url;
    QString username;
    QString password;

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
// Runs the right test over a client of its own.
QCoro::Task<std::optional<QString>> testCloudClient(CloudTestClient client);

}  // namespace pel::backup
