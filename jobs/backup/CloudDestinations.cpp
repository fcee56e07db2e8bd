// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/CloudDestinations.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"

#include "servers/clients/CertificatePins.h"
#include "servers/clients/MediaServerConnection.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>

namespace pel::backup {

namespace {

// Keeps the list of cloud backup destinations and tests whether one answers with its credentials.
// The records are one JSON array in the preferences, while each secret lies in the SecureStore
// under the record's credentialsKey. For a test, buildCloudDestinationClient joins record and
// secret into a WebDAV or S3 client, and testCloudClient sends one request with it: a PROPFIND, or
// a bucket listing signed with AWS Signature Version 4. This query goes into both the signature
// and the address, which must agree or the server computes another signature.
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

// Qt's hash takes the message first and the key second, the reverse of this helper's order.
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

// The record carries only the name of the secure storage entry, not the secret itself. Optional
// fields without a value are written as null, which readNullable reads back as none.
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
    object["pinnedCertSha256"] = nullable(d.pinnedCertSha256);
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
    // These three must be present as strings; without them the record is refused. An empty string
    // passes.
    if (!text("id", d.id) || !text("label", d.label) || !text("credentialsKey", d.credentialsKey))
        return std::nullopt;
    // The type is not checked as strictly: whatever is not "webDav" is read as S3.
    d.type = jsonText(value, "type") == QLatin1String("webDav") ? CloudProviderType::webDav
                                                                : CloudProviderType::s3Compatible;
    if (!readNullable(value, "s3Endpoint", d.s3Endpoint) || !readNullable(value, "s3Bucket", d.s3Bucket) ||
        !readNullable(value, "s3Region", d.s3Region) || !readNullable(value, "webDavUrl", d.webDavUrl) ||
        !readNullable(value, "webDavUsername", d.webDavUsername) ||
        !readNullable(value, "remotePrefix", d.remotePrefix) ||
        !readNullable(value, "pinnedCertSha256", d.pinnedCertSha256))
        return std::nullopt;
    // A pin that is not a fingerprint trusts nothing.
    if (d.pinnedCertSha256 && !servers::isValidFingerprint(*d.pinnedCertSha256))
        d.pinnedCertSha256.reset();
    // Only a missing or null prefix gets the default. An empty one, as saveNewCloudDestination
    // keeps for a blank field, stays empty.
    if (!d.remotePrefix)
        d.remotePrefix = QStringLiteral("pel-backups/");
    return d;
}

QList<CloudBackupDestination> readCloudDestinations(const PreferencesAccess& preferences)
{
    const QString stored = kCloudDestinationsKey.stored(preferences).value_or(QString());
    if (stored.trimmed().isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(stored);
    if (!parsed || !parsed->is_array())
        return {};
    QList<CloudBackupDestination> list;
    for (const Json& element : *parsed) {
        std::optional<CloudBackupDestination> d = cloudDestinationFromJson(element);
        // One unreadable element empties the whole result; the readable ones before it are not
        // returned.
        if (!d)
            return {};
        list.append(std::move(*d));
    }
    return list;
}

// Replaces the stored array as a whole, so the caller passes every destination that is to stay,
// not only a new one.
QCoro::Task<> saveCloudDestinations(PreferencesAccess& preferences, QList<CloudBackupDestination> list)
{
    Json array = Json::array();
    for (const CloudBackupDestination& d : list)
        array.push_back(cloudDestinationJson(d));
    co_await kCloudDestinationsKey.store(preferences, QString::fromUtf8(dumpJson(array, -1)));
}

// Asks only for a label and the parts of the address. A blank region is fine, since
// buildCloudDestinationClient fills it in.
bool cloudFormComplete(const CloudDestinationForm& form)
{
    if (form.label.trimmed().isEmpty())
        return false;
    if (form.type == CloudProviderType::webDav)
        return !form.webDavUrl.trimmed().isEmpty();
    return !form.s3Endpoint.trimmed().isEmpty() && !form.s3Bucket.trimmed().isEmpty();
}

// Stores the secret and returns the matching record; adding that record to the saved list is left
// to the caller. An incomplete form gives none before anything is written, and a failed write
// throws, so a returned record has its secret stored.
QCoro::Task<std::optional<CloudBackupDestination>> saveNewCloudDestination(SecureStore& secure,
                                                                           CloudDestinationForm form, qint64 nowMs)
{
    if (!cloudFormComplete(form))
        co_return std::nullopt;
    CloudBackupDestination d;
    // The time in base 36, so 1000 becomes "rs". The credentials key is built from it, so two
    // destinations saved with the same nowMs would share one secret entry.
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
    // An S3 secret is two values in one entry, split again at the first line break. Trimming keeps
    // a pasted line end from being taken for that separator. A WebDAV password is stored as typed,
    // since blanks may belong to it.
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
    // The Basic scheme joins both with a colon before encoding, so "a" and "b" give "Basic YTpi".
    // The server splits at the first colon, so a user name cannot contain one.
    return "Basic " + (username + QLatin1Char(':') + password).toUtf8().toBase64();
}

// Gives none when the secret cannot be read or the record lacks the address parts its type needs.
// Nothing is sent over the network here.
QCoro::Task<std::optional<CloudTestClient>> buildCloudDestinationClient(SecureStore& secure, CloudBackupDestination d)
{
    const SecureResult stored = co_await secure.read(d.credentialsKey);
    if (!stored.ok())
        co_return std::nullopt;
    if (d.type == CloudProviderType::webDav) {
        if (!d.webDavUrl)
            co_return std::nullopt;
        co_return CloudTestClient(
            WebDavTestClient{*d.webDavUrl, d.webDavUsername.value_or(QString()), stored.value, d.pinnedCertSha256});
    }
    if (!d.s3Endpoint || !d.s3Bucket)
        co_return std::nullopt;
    // The inverse of the joining in saveNewCloudDestination: for "AK\nSK" the cut is 2, left(2) is
    // "AK" and mid(3) is "SK". Without a line break the whole text is the access key and the
    // secret key is empty.
    const qsizetype cut = stored.value.indexOf(QLatin1Char('\n'));
    S3TestClient client;
    client.accessKey = cut < 0 ? stored.value : stored.value.left(cut);
    client.secretKey = cut < 0 ? QString() : stored.value.mid(cut + 1);
    client.region = d.s3Region.value_or(QStringLiteral("us-east-1"));
    client.endpoint = *d.s3Endpoint;
    client.bucket = *d.s3Bucket;
    client.pinnedCertSha256 = d.pinnedCertSha256;
    co_return CloudTestClient(std::move(client));
}

namespace {

// A header value as it is signed: no blanks at its ends and every run of blanks
// inside it, the line breaks of a folded value among them, one space.
QByteArray canonicalHeaderValue(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    // A run of blanks is only remembered here and written as one space when another character
    // follows. Blanks at the end are thus never written, and those at the start are dropped
    // because out is still empty: "  a   b " becomes "a b".
    bool blank = false;
    for (const char c : value) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

struct CanonicalHeaders {
    QByteArray lines;  // "name:value\n" for each name, sorted
    QByteArray names;  // the signed header names, ";" between them
};

// Names lowercased and sorted; the values of a name given more than once
// joined with commas in the order they were given.
CanonicalHeaders canonicalHeaders(const net::HttpHeaders& headers)
{
    QList<QPair<QByteArray, QByteArrayList>> byName;
    for (const auto& [name, value] : headers) {
        const QByteArray lower = name.trimmed().toLower();
        // Searching the list by lowercased name brings repeated headers together while their
        // values keep the order given, which sorting all pairs by name with std::sort would not
        // ensure.
        const auto it =
            std::find_if(byName.begin(), byName.end(), [&lower](const auto& entry) { return entry.first == lower; });
        if (it == byName.end())
            byName.append({lower, {canonicalHeaderValue(value)}});
        else
            it->second.append(canonicalHeaderValue(value));
    }
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CanonicalHeaders out;
    QByteArrayList names;
    // "X-A: 1", "Host: h" and "x-a: 2" give the lines "host:h\nx-a:1,2\n" and the names
    // "host;x-a".
    for (const auto& [name, values] : byName) {
        out.lines += name + ':' + values.join(',') + '\n';
        names.append(name);
    }
    out.names = names.join(';');
    return out;
}

}  // namespace

QByteArray signatureV4CanonicalRequest(const SignatureV4Input& in)
{
    const CanonicalHeaders headers = canonicalHeaders(in.headers);
    // Each header line already ends in a line break, so the extra one makes the empty line the
    // format requires before the names. Path and query are inserted as they are; the caller must
    // pass them encoded as they are sent, with the query parameters sorted.
    return in.method + '\n' + in.canonicalPath.toUtf8() + '\n' + in.canonicalQuery.toUtf8() + '\n' + headers.lines +
           '\n' + headers.names + '\n' + in.payloadHash;
}

QByteArray signatureV4Authorization(const SignatureV4Input& in)
{
    // The date stamp and the request time come from this one UTC instant. The time must also equal
    // the x-amz-date header, which signS3Request makes from the same value.
    const QDateTime at = in.at.toUTC();
    const QByteArray dateStamp = at.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray requestTime = at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    const QByteArray signedHeaders = canonicalHeaders(in.headers).names;
    const QByteArray canonicalRequest = signatureV4CanonicalRequest(in);
    // The scope is used twice, in the text to sign and in the Credential part of the result, and
    // the two must be identical.
    const QByteArray scope = dateStamp + '/' + in.region.toUtf8() + '/' + in.service.toUtf8() + "/aws4_request";
    const QByteArray stringToSign =
        "AWS4-HMAC-SHA256\n" + requestTime + '\n' + scope + '\n' + sha256Hex(canonicalRequest);
    // Each result is the raw key of the next step, which binds the final key to one day, region
    // and service. Only the signature itself is turned into hex; a hex key in between would give a
    // different signature.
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

// Returns the given headers plus the three added here and the Authorization. The path must be the
// one actually sent, and the query signed is always kTestQuery, so this serves the connection
// test's request only.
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
    // Copied after the date, hash and host were added, so these are signed, and before
    // Authorization, which cannot be part of its own signature.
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

QString s3AnswerProblem(int status, const QByteArray& body)
{
    QString code;
    QXmlStreamReader xml(body);
    // Stops at the first Code element. A body that is not XML puts the reader into an error state,
    // which counts as the end, so an empty or HTML answer leaves the code empty and only the
    // status is reported.
    while (!xml.atEnd() && code.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Code"))
            code = xml.readElementText().trimmed();
    }
    const QString head = QStringLiteral("HTTP %1").arg(status);
    if (code.isEmpty())
        return head;
    QString meaning;
    if (code == QLatin1String("SignatureDoesNotMatch"))
        meaning = QStringLiteral("the secret key does not match the access key");
    else if (code == QLatin1String("InvalidAccessKeyId"))
        meaning = QStringLiteral("the server does not know this access key");
    else if (code == QLatin1String("NoSuchBucket"))
        meaning = QStringLiteral("there is no bucket of this name");
    else if (code == QLatin1String("AccessDenied"))
        meaning = QStringLiteral("the key may not list this bucket");
    else if (code == QLatin1String("RequestTimeTooSkewed"))
        meaning = QStringLiteral("this computer's clock differs too much from the server's");
    // Status 403 with AccessDenied reads "HTTP 403: the server reported AccessDenied (the key may
    // not list this bucket)". A code not listed above is shown without the brackets.
    return head + QStringLiteral(": the server reported ") + code +
           (meaning.isEmpty() ? QString() : QStringLiteral(" (") + meaning + u')');
}

namespace {

// The answer's problem, or nothing for a success; transport failures throw.
QCoro::Task<std::optional<QString>> s3Exchange(net::HttpClient& http, S3TestClient client, QDateTime nowUtc)
{
    // An invalid time stands for the present, which is what testCloudClient passes; a caller with
    // a valid time gets a repeatable signature.
    const QDateTime at = nowUtc.isValid() ? nowUtc : QDateTime::currentDateTimeUtc();
    const net::HttpHeaders signedHeaders =
        signS3Request(client, {}, {}, QLatin1Char('/') + client.bucket + QLatin1Char('/'), at);
    net::HttpRequest request;
    request.url = s3TestAddress(client);
    // The Authorization header travels in the request's credentials, apart from the ordinary
    // headers; the others go out with the values that were signed.
    for (const auto& header : signedHeaders) {
        if (header.first == "Authorization")
            request.credentials.append(header);
        else
            request.headers.append(header);
    }
    // One mebibyte is ample for a listing of one key or an error document.
    request.maxBodyBytes = 1024 * 1024;
    const net::HttpResponse answer = co_await http.send(std::move(request));
    if (answer.status >= 200 && answer.status <= 299)
        co_return std::nullopt;
    co_return s3AnswerProblem(answer.status, answer.body);
}

QCoro::Task<std::optional<QString>> webDavExchange(net::HttpClient& http, WebDavTestClient client)
{
    net::HttpRequest request;
    request.method = "PROPFIND";
    request.url = QUrl(client.url);
    // Depth 0 asks about the address itself and not what lies in it, so the answer stays small for
    // a full folder. The usual answer, 207, falls within the success range below.
    request.headers.append(qMakePair(QByteArray("Depth"), QByteArray("0")));
    request.credentials.append(qMakePair(QByteArray("Authorization"), client.authorization()));
    const net::HttpResponse answer = co_await http.send(std::move(request));
    if (answer.status >= 200 && answer.status <= 299)
        co_return std::nullopt;
    co_return QStringLiteral("Server returned HTTP %1").arg(answer.status);
}

// The generic wording: the answer's problem, or "Connection failed: " and the error.
QCoro::Task<std::optional<QString>> worded(QCoro::Task<std::optional<QString>> exchange, QString kind)
{
    std::exception_ptr failure;
    std::optional<QString> problem;
    try {
        // A QCoro task holds an exception until it is awaited, so whatever the exchange threw
        // surfaces here, inside the try.
        problem = co_await std::move(exchange);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return problem;
    logLine(QStringLiteral("cloud_backup"), kind + QStringLiteral(" connection test failed: ") + failureText(failure));
    co_return QStringLiteral("Connection failed: ") + failureText(failure);
}

QString cloudLimitText(std::chrono::milliseconds limit)
{
    // Whole seconds show no decimals: 10000 ms gives "10 s" and 1500 ms gives "1.5 s".
    return QString::number(double(limit.count()) / 1000.0) + QStringLiteral(" s");
}

// Whether something at the address takes a TCP connection: a time-out while
// connecting may mean no server there, or one that took the connection and
// then said nothing (a TLS or HTTP server that hangs).
QCoro::Task<bool> acceptsConnections(QUrl url)
{
    QTcpSocket socket;
    // The address's own port wins; otherwise the scheme decides, with 80 for http and 443 for
    // anything else.
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    const bool connected =
        co_await qCoro(socket).connectToHost(url.host(), quint16(port), QIODevice::ReadWrite,
                                             QAbstractSocket::AnyIPProtocol, std::chrono::milliseconds(3000));
    // The connection itself was the question, so the socket is dropped at once without a TLS
    // handshake or a request.
    socket.abort();
    co_return connected;
}

}  // namespace

QCoro::Task<std::optional<QString>> testS3Connection(net::HttpClient& http, S3TestClient client, QDateTime nowUtc)
{
    std::optional<QString> problem = co_await worded(s3Exchange(http, std::move(client), nowUtc), QStringLiteral("S3"));
    // A refusing status is a failed test too, logged as a thrown exchange is.
    if (problem && !problem->startsWith(QLatin1String("Connection failed: "))) {
        logLine(QStringLiteral("cloud_backup"), QStringLiteral("S3 connection test failed: ") + *problem);
        // worded has already logged and prefixed what was thrown, and the prefix tells the two
        // cases apart, because texts from s3AnswerProblem start with "HTTP". Without the check a
        // thrown failure would be logged and prefixed twice.
        problem = QStringLiteral("Connection failed: ") + *problem;
    }
    co_return problem;
}

// Unlike the S3 test, a refusing status comes back as webDavExchange worded it, without the
// prefix; only thrown failures carry "Connection failed: ".
QCoro::Task<std::optional<QString>> testWebDavConnection(net::HttpClient& http, WebDavTestClient client)
{
    std::optional<QString> problem = co_await worded(webDavExchange(http, std::move(client)), QStringLiteral("WebDAV"));
    co_return problem;
}

QString groupedFingerprint(const QString& fingerprint)
{
    QStringList pairs;
    // "ab12cd" becomes "AB:12:CD". The bound i + 1 takes full pairs only, so a single last digit
    // would be left out.
    for (qsizetype i = 0; i + 1 < fingerprint.size(); i += 2)
        pairs << fingerprint.mid(i, 2).toUpper();
    return pairs.join(u':');
}

QCoro::Task<CloudTestOutcome> testCloudClient(CloudTestClient client, CloudTestLimits limits)
{
    // The code below relies on exactly one of these two pointers being set: where webDav is null,
    // s3 is used without a further check.
    const auto* webDav = std::get_if<WebDavTestClient>(&client);
    const auto* s3 = std::get_if<S3TestClient>(&client);
    const std::optional<QString> pin = webDav ? webDav->pinnedCertSha256 : s3->pinnedCertSha256;
    const QUrl address = webDav ? webDav->baseAddress() : s3TestAddress(*s3);

    net::HttpClientOptions options;
    options.timeouts = {limits.connect, limits.send, limits.receive};
    if (webDav) {
        options.baseUrl = webDav->baseAddress();
        options.errorStatusFrom = 500;
    }
    // The pinned certificate passes; any other untrusted one is refused and
    // its fingerprint kept, for the user to compare and perhaps trust.
    if (pin && servers::isValidFingerprint(*pin))
        options.pinnedSha256 = QByteArray::fromHex(pin->toLatin1());
    // Shared with the callback, so the fingerprint it records can still be read after the client
    // is gone. It stays empty when no certificate was refused through the callback.
    auto refused = std::make_shared<std::optional<QString>>();
    options.untrustedCertificate = [refused](const QSslCertificate& leaf) {
        *refused = servers::certificateFingerprint(leaf);
        return false;
    };
    std::optional<QString> problem;
    // The exception is kept and worked on after the handlers, because C++ does not allow co_await
    // inside a catch block and the connection time-out below has to await acceptsConnections.
    std::exception_ptr failure;
    std::optional<net::HttpTransportError::Type> transport;
    {
        // The client lives only in this block, so it is gone before acceptsConnections opens a
        // connection of its own to the same server.
        net::HttpClient http(options);
        try {
            if (webDav)
                problem = co_await webDavExchange(http, *webDav);
            else
                problem = co_await s3Exchange(http, *s3, QDateTime());
        } catch (const net::HttpTransportError& e) {
            transport = e.type();
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    CloudTestOutcome outcome;
    // Nothing thrown and no refusing status: the untouched outcome is the success.
    if (!failure && !problem)
        co_return outcome;
    if (failure) {
        // Both conditions are needed, since the text quotes the fingerprint; a certificate error
        // without one gets the general wording at the end. The outcome carries the fingerprint
        // ungrouped, and the pairs with colons are for the message only.
        if (transport == net::HttpTransportError::Type::badCertificate && *refused) {
            outcome.untrustedCertificate = *refused;
            problem = pin ? QStringLiteral(
                                "the server's certificate is not the one you trusted for this "
                                "destination. Its SHA-256 fingerprint is now %1. Trust it only if you "
                                "expected the server's certificate to change.")
                                .arg(groupedFingerprint(**refused))
                          : QStringLiteral(
                                "the server's certificate is not trusted by this computer: it is "
                                "self-signed or issued by a private authority. Its SHA-256 fingerprint "
                                "is %1. Trust it only if it matches the fingerprint your server shows.")
                                .arg(groupedFingerprint(**refused));
        } else if (transport == net::HttpTransportError::Type::connectionTimeout) {
            // The time-out alone cannot tell a silent server from an absent one, so a plain TCP
            // connection is tried. With a limit of 10 s the text ends in "did not answer within 10
            // s" if it succeeds, and "could not be reached within 10 s" if not. This may add up to
            // three seconds to the test.
            const bool accepted = co_await acceptsConnections(address);
            problem = accepted
                          ? QStringLiteral("the server accepted the connection but did not answer within ") +
                                cloudLimitText(limits.connect)
                          : QStringLiteral("the server could not be reached within ") + cloudLimitText(limits.connect);
        } else if (transport == net::HttpTransportError::Type::sendTimeout) {
            problem = QStringLiteral("the server accepted the connection but did not take the request within ") +
                      cloudLimitText(limits.send);
        } else if (transport == net::HttpTransportError::Type::receiveTimeout) {
            problem = QStringLiteral("the server accepted the request but did not answer within ") +
                      cloudLimitText(limits.receive);
        } else {
            problem = failureText(failure);
        }
    }
    // A problem is set on every way here: either the exchange returned one, or a branch above
    // filled it in for the failure.
    logLine(QStringLiteral("cloud_backup"), (webDav ? QStringLiteral("WebDAV") : QStringLiteral("S3")) +
                                                QStringLiteral(" connection test failed: ") + *problem);
    // A WebDAV refusing status keeps its own sentence, such as "Server returned HTTP 401". Thrown
    // failures and all S3 problems get the prefix, matching testWebDavConnection and
    // testS3Connection.
    outcome.problem = (failure || s3) ? QStringLiteral("Connection failed: ") + *problem : *problem;
    co_return outcome;
}

}  // namespace pel::backup
