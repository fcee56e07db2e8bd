// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/CloudDestinations.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace pel::backup {

namespace {

const QByteArray kTestQuery = "list-type=2&max-keys=1";

std::optional<QString> trimmedOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

Json nullable(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// A missing key or null reads as none; any other kind of value makes the record unreadable.
bool readNullable(const Json& object, const char* key, std::optional<QString>& out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string())
        return false;
    out = fromJson(*it);
    return true;
}

QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString failureText(const std::exception_ptr& error)
{
    return errorText(error);
}

}  // namespace

Json cloudDestinationJson(const CloudBackupDestination& d)
{
    Json object = Json::object();
    object["id"] = d.id;
    object["label"] = d.label;
    object["type"] = d.type == CloudProviderType::webDav ? "webDav" : "s3Compatible";
    object["s3Endpoint"] = nullable(d.s3Endpoint);
    object["s3Bucket"] = nullable(d.s3Bucket);
    object["s3Region"] = nullable(d.s3Region);
    object["webDavUrl"] = nullable(d.webDavUrl);
    object["webDavUsername"] = nullable(d.webDavUsername);
    object["credentialsKey"] = d.credentialsKey;
    object["remotePrefix"] = nullable(d.remotePrefix);
    return object;
}

std::optional<CloudBackupDestination> cloudDestinationFromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    CloudBackupDestination d;
    const auto text = [&](const char* key, QString& out) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            return false;
        out = fromJson(*it);
        return true;
    };
    if (!text("id", d.id) || !text("label", d.label) || !text("credentialsKey", d.credentialsKey))
        return std::nullopt;
    d.type = jsonText(value, "type") == QLatin1String("webDav") ? CloudProviderType::webDav
                                                                : CloudProviderType::s3Compatible;
    if (!readNullable(value, "s3Endpoint", d.s3Endpoint) || !readNullable(value, "s3Bucket", d.s3Bucket) ||
        !readNullable(value, "s3Region", d.s3Region) || !readNullable(value, "webDavUrl", d.webDavUrl) ||
        !readNullable(value, "webDavUsername", d.webDavUsername) ||
        !readNullable(value, "remotePrefix", d.remotePrefix))
        return std::nullopt;
    if (!d.remotePrefix)
        d.remotePrefix = QStringLiteral("pel-backups/");
    return d;
}

QList<CloudBackupDestination> readCloudDestinations(const PreferencesAccess& preferences)
{
    const QString stored = preferences.getString(kCloudDestinationsKey).value_or(QString());
    if (stored.trimmed().isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(stored);
    if (!parsed || !parsed->is_array())
        return {};
    QList<CloudBackupDestination> list;
    for (const Json& element : *parsed) {
        std::optional<CloudBackupDestination> d = cloudDestinationFromJson(element);
        if (!d)
            return {};
        list.append(std::move(*d));
    }
    return list;
}

QCoro::Task<> saveCloudDestinations(PreferencesAccess& preferences, QList<CloudBackupDestination> list)
{
    Json array = Json::array();
    for (const CloudBackupDestination& d : list)
        array.push_back(cloudDestinationJson(d));
    co_await preferences.setString(kCloudDestinationsKey, QString::fromUtf8(dumpJson(array, -1)));
}

bool cloudFormComplete(const CloudDestinationForm& form)
{
    if (form.label.trimmed().isEmpty())
        return false;
    if (form.type == CloudProviderType::webDav)
        return !form.webDavUrl.trimmed().isEmpty();
    return !form.s3Endpoint.trimmed().isEmpty() && !form.s3Bucket.trimmed().isEmpty();
}

QCoro::Task<std::optional<CloudBackupDestination>> saveNewCloudDestination(SecureStore& secure,
                                                                           CloudDestinationForm form, qint64 nowMs)
{
    if (!cloudFormComplete(form))
        co_return std::nullopt;
    CloudBackupDestination d;
    d.id = QString::number(nowMs, 36);
    d.credentialsKey = kCloudCredentialPrefix + d.id;
    d.label = form.label.trimmed();
    d.type = form.type;
    d.s3Endpoint = trimmedOrNull(form.s3Endpoint);
    d.s3Bucket = trimmedOrNull(form.s3Bucket);
    d.s3Region = trimmedOrNull(form.s3Region);
    d.webDavUrl = trimmedOrNull(form.webDavUrl);
    d.webDavUsername = trimmedOrNull(form.webDavUsername);
    d.remotePrefix = form.remotePrefix.trimmed();
    const QString secret = form.type == CloudProviderType::webDav
                               ? form.webDavPassword
                               : form.accessKey.trimmed() + QLatin1Char('\n') + form.secretKey.trimmed();
    const SecureResult written = co_await secure.write(d.credentialsKey, secret);
    if (!written.ok())
        throw PelError(QStringLiteral("The credentials could not be stored in this computer's secure storage: ") +
                       written.error);
    co_return d;
}

QUrl WebDavTestClient::baseAddress() const
{
    QString address = url;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return QUrl(address);
}

QByteArray WebDavTestClient::authorization() const
{
    return "Basic " + (username + QLatin1Char(':') + password).toUtf8().toBase64();
}

QCoro::Task<std::optional<CloudTestClient>> buildCloudDestinationClient(SecureStore& secure, CloudBackupDestination d)
{
    const SecureResult stored = co_await secure.read(d.credentialsKey);
    if (!stored.ok())
        co_return std::nullopt;
    if (d.type == CloudProviderType::webDav) {
        if (!d.webDavUrl)
            co_return std::nullopt;
        co_return CloudTestClient(WebDavTestClient{*d.webDavUrl, d.webDavUsername.value_or(QString()), stored.value});
    }
    if (!d.s3Endpoint || !d.s3Bucket)
        co_return std::nullopt;
    const qsizetype cut = stored.value.indexOf(QLatin1Char('\n'));
    S3TestClient client;
    client.accessKey = cut < 0 ? stored.value : stored.value.left(cut);
    client.secretKey = cut < 0 ? QString() : stored.value.mid(cut + 1);
    client.region = d.s3Region.value_or(QStringLiteral("us-east-1"));
    client.endpoint = *d.s3Endpoint;
    client.bucket = *d.s3Bucket;
    co_return CloudTestClient(std::move(client));
}

QByteArray signatureV4Authorization(const SignatureV4Input& in)
{
    const QDateTime at = in.at.toUTC();
    const QByteArray dateStamp = at.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray requestTime = at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();

    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : in.headers)
        headers.append({name.toLower(), value.trimmed()});
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray canonicalHeaders;
    QByteArrayList names;
    for (const auto& [name, value] : headers) {
        canonicalHeaders += name + ':' + value + '\n';
        names.append(name);
    }
    const QByteArray signedHeaders = names.join(';');
    const QByteArray canonicalRequest = in.method + '\n' + in.canonicalPath.toUtf8() + '\n' +
                                        in.canonicalQuery.toUtf8() + '\n' + canonicalHeaders + '\n' + signedHeaders +
                                        '\n' + in.payloadHash;
    const QByteArray scope = dateStamp + '/' + in.region.toUtf8() + '/' + in.service.toUtf8() + "/aws4_request";
    const QByteArray stringToSign =
        "AWS4-HMAC-SHA256\n" + requestTime + '\n' + scope + '\n' + sha256Hex(canonicalRequest);
    QByteArray key = hmac("AWS4" + in.secretKey.toUtf8(), dateStamp);
    key = hmac(key, in.region.toUtf8());
    key = hmac(key, in.service.toUtf8());
    key = hmac(key, "aws4_request");
    const QByteArray signature = hmac(key, stringToSign).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + in.accessKey.toUtf8() + '/' + scope + ", SignedHeaders=" + signedHeaders +
           ", Signature=" + signature;
}

QByteArray s3HostHeader(const QString& endpoint)
{
    const QUrl url(endpoint.trimmed());
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    // The peer signs the Host header it received, which carries a port that is not the scheme's own.
    if (url.port() > 0 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

net::HttpHeaders signS3Request(const S3TestClient& client, const QByteArray& payload, net::HttpHeaders headers,
                               const QString& canonicalPath, const QDateTime& nowUtc)
{
    const QDateTime at = nowUtc.toUTC();
    const QByteArray payloadHash = sha256Hex(payload);
    headers.append({"x-amz-date", at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1()});
    headers.append({"x-amz-content-sha256", payloadHash});
    headers.append({"host", s3HostHeader(client.endpoint)});
    SignatureV4Input in;
    in.canonicalPath = canonicalPath;
    in.canonicalQuery = QString::fromLatin1(kTestQuery);
    in.headers = headers;
    in.payloadHash = payloadHash;
    in.accessKey = client.accessKey;
    in.secretKey = client.secretKey;
    in.region = client.region;
    in.at = at;
    headers.append({"Authorization", signatureV4Authorization(in)});
    return headers;
}

QUrl s3TestAddress(const S3TestClient& client)
{
    QString endpoint = client.endpoint.trimmed();
    if (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return QUrl(endpoint + QLatin1Char('/') + client.bucket + QStringLiteral("/?") + QString::fromLatin1(kTestQuery));
}

QCoro::Task<std::optional<QString>> testS3Connection(net::HttpClient& http, S3TestClient client, QDateTime nowUtc)
{
    std::exception_ptr failure;
    QString problem;
    try {
        const QDateTime at = nowUtc.isValid() ? nowUtc : QDateTime::currentDateTimeUtc();
        const net::HttpHeaders signedHeaders =
            signS3Request(client, {}, {}, QLatin1Char('/') + client.bucket + QLatin1Char('/'), at);
        net::HttpRequest request;
        request.url = s3TestAddress(client);
        for (const auto& header : signedHeaders) {
            if (header.first == "Authorization")
                request.credentials.append(header);
            else
                request.headers.append(header);
        }
        const net::HttpResponse answer = co_await http.send(std::move(request));
        if (answer.status >= 200 && answer.status <= 299)
            co_return std::nullopt;
        problem = QStringLiteral("HTTP %1").arg(answer.status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        problem = failureText(failure);
    logLine(QStringLiteral("cloud_backup"), QStringLiteral("S3 connection test failed: ") + problem);
    co_return QStringLiteral("Connection failed: ") + problem;
}

QCoro::Task<std::optional<QString>> testWebDavConnection(net::HttpClient& http, WebDavTestClient client)
{
    std::exception_ptr failure;
    try {
        net::HttpRequest request;
        request.method = "PROPFIND";
        request.url = QUrl(client.url);
        request.headers.append(qMakePair(QByteArray("Depth"), QByteArray("0")));
        request.credentials.append(qMakePair(QByteArray("Authorization"), client.authorization()));
        const net::HttpResponse answer = co_await http.send(std::move(request));
        if (answer.status >= 200 && answer.status <= 299)
            co_return std::nullopt;
        co_return QStringLiteral("Server returned HTTP %1").arg(answer.status);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString problem = failureText(failure);
    logLine(QStringLiteral("cloud_backup"), QStringLiteral("WebDAV connection test failed: ") + problem);
    co_return QStringLiteral("Connection failed: ") + problem;
}

QCoro::Task<std::optional<QString>> testCloudClient(CloudTestClient client)
{
    using namespace std::chrono_literals;
    net::HttpClientOptions options;
    options.timeouts = {15s, 15s, 30s};
    if (const auto* webDav = std::get_if<WebDavTestClient>(&client)) {
        options.baseUrl = webDav->baseAddress();
        options.errorStatusFrom = 500;
    }
    net::HttpClient http(options);
    std::optional<QString> answer;
    if (auto* s3 = std::get_if<S3TestClient>(&client))
        answer = co_await testS3Connection(http, *s3);
    else
        answer = co_await testWebDavConnection(http, std::get<WebDavTestClient>(client));
    co_return answer;
}

}  // namespace pel::backup
