// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/CloudDestinations.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QTemporaryDir>

using namespace pel;
using namespace pel::backup;

namespace {

const QByteArray kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const QDateTime kExampleTime(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC);

TEST(CloudDestinationRecords, StoredListsReadBackOrAsEmpty)
{
    MemoryPreferences prefs;
    CloudBackupDestination s3{QStringLiteral("lx3k9"),
                              QStringLiteral("Office"),
                              CloudProviderType::s3Compatible,
                              QStringLiteral("https://s3.example.com"),
                              QStringLiteral("b"),
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              QStringLiteral("cloud_backup_cred_lx3k9"),
                              QStringLiteral(""),
                              std::nullopt};
    CloudBackupDestination dav = s3;
    dav.id = QStringLiteral("lx3ka");
    dav.type = CloudProviderType::webDav;
    dav.webDavUrl = QStringLiteral("https://dav.example.com/files/");
    dav.credentialsKey = QStringLiteral("cloud_backup_cred_lx3ka");
    dav.pinnedCertSha256 = QString(64, u'e');  // a trusted certificate travels with its destination
    syncWait(saveCloudDestinations(prefs, {s3, dav}));
    EXPECT_EQ(readCloudDestinations(prefs), (QList<CloudBackupDestination>{s3, dav}));
    EXPECT_EQ(cloudDestinationJson(s3).dump(),
              R"({"id":"lx3k9","label":"Office","type":"s3Compatible","s3Endpoint":"https://s3.example.com",)"
              R"("s3Bucket":"b","s3Region":null,"webDavUrl":null,"webDavUsername":null,)"
              R"("credentialsKey":"cloud_backup_cred_lx3k9","remotePrefix":"","pinnedCertSha256":null})");

    struct Stored {
        const char* name;
        const char* text;
        int count;
    };
    const Stored cases[] = {
        {"empty", "", 0},
        {"not JSON", "{oops", 0},
        {"not an array", R"({"id":"a"})", 0},
        {"one element unreadable", R"([{"id":"a","label":"A","credentialsKey":"k"},{"id":5}])", 0},
        {"a pin of another kind", R"([{"id":"a","label":"A","credentialsKey":"k","pinnedCertSha256":5}])", 0},
        {"defaults filled in",
         R"([{"id":"a","label":"A","credentialsKey":"k","type":"ftp","pinnedCertSha256":"not a fingerprint"}])", 1},
    };
    for (const Stored& c : cases) {
        syncWait(kCloudDestinationsKey.store(prefs, QString::fromUtf8(c.text)));
        EXPECT_EQ(readCloudDestinations(prefs).size(), c.count) << c.name;
    }
    const CloudBackupDestination read = readCloudDestinations(prefs).value(0);
    EXPECT_EQ(read.type, CloudProviderType::s3Compatible);
    EXPECT_EQ(read.remotePrefix, QStringLiteral("pel-backups/"));
    EXPECT_FALSE(read.pinnedCertSha256) << "a pin that is no fingerprint trusts nothing";
}

TEST(CloudDestinationRecords, SavingStoresTheSecretsOnlyInTheSecureStore)
{
    test::InMemorySecureStore secure;
    CloudDestinationForm s3;
    s3.label = QStringLiteral("  Office ");
    s3.s3Endpoint = QStringLiteral(" https://s3.example.com ");
    s3.s3Bucket = QStringLiteral("backups");
    s3.s3Region = QStringLiteral("  ");
    s3.accessKey = QStringLiteral(" AK ");
    s3.secretKey = QStringLiteral(" SK ");
    s3.webDavUsername = QStringLiteral("kept");
    const qint64 at = 1734600000123;
    const std::optional<CloudBackupDestination> made = syncWait(saveNewCloudDestination(secure, s3, at));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, QString::number(at, 36));
    EXPECT_EQ(made->credentialsKey, QStringLiteral("cloud_backup_cred_") + made->id);
    EXPECT_EQ(made->label, QStringLiteral("Office"));
    EXPECT_EQ(made->s3Endpoint, QStringLiteral("https://s3.example.com"));
    EXPECT_EQ(made->s3Region, std::nullopt);
    EXPECT_EQ(made->webDavUsername, QStringLiteral("kept"));
    EXPECT_EQ(secure.entries().value(made->credentialsKey), QStringLiteral("AK\nSK"));
    EXPECT_FALSE(cloudDestinationJson(*made).dump().find("SK") != std::string::npos);

    CloudDestinationForm dav;
    dav.type = CloudProviderType::webDav;
    dav.label = QStringLiteral("Home");
    dav.webDavUrl = QStringLiteral("https://dav.example.com/");
    dav.webDavPassword = QStringLiteral(" spaced pass ");
    const std::optional<CloudBackupDestination> home = syncWait(saveNewCloudDestination(secure, dav, at + 1));
    ASSERT_TRUE(home);
    EXPECT_EQ(secure.entries().value(home->credentialsKey), QStringLiteral(" spaced pass "));

    struct Incomplete {
        const char* name;
        CloudDestinationForm form;
    };
    CloudDestinationForm noLabel = s3;
    noLabel.label = QStringLiteral("   ");
    CloudDestinationForm noBucket = s3;
    noBucket.s3Bucket = {};
    CloudDestinationForm noUrl = dav;
    noUrl.webDavUrl = QStringLiteral(" ");
    for (const Incomplete& c : {Incomplete{"no label", noLabel}, Incomplete{"S3 without a bucket", noBucket},
                                Incomplete{"WebDAV without an address", noUrl}}) {
        EXPECT_FALSE(cloudFormComplete(c.form)) << c.name;
        EXPECT_FALSE(syncWait(saveNewCloudDestination(secure, c.form, at + 2))) << c.name;
    }
    EXPECT_EQ(secure.entries().size(), 2);

    secure.failWith(QStringLiteral("cloud_backup_cred_") + QString::number(at + 3, 36), SecureResult::Status::Error);
    EXPECT_THROW(syncWait(saveNewCloudDestination(secure, s3, at + 3)), std::exception);
}

TEST(CloudDestinationRecords, ClientsComeFromTheRecordAndItsSecret)
{
    test::InMemorySecureStore secure;
    CloudBackupDestination d;
    d.credentialsKey = QStringLiteral("cloud_backup_cred_a");
    d.s3Endpoint = QStringLiteral("http://127.0.0.1:9000/");
    d.s3Bucket = QStringLiteral("b");
    EXPECT_FALSE(syncWait(buildCloudDestinationClient(secure, d))) << "no secret";

    syncWait(secure.write(d.credentialsKey, QStringLiteral("AK\nline one\nline two")));
    const std::optional<CloudTestClient> client = syncWait(buildCloudDestinationClient(secure, d));
    ASSERT_TRUE(client && std::holds_alternative<S3TestClient>(*client));
    const S3TestClient& s3 = std::get<S3TestClient>(*client);
    EXPECT_EQ(s3.accessKey, QStringLiteral("AK"));
    EXPECT_EQ(s3.secretKey, QStringLiteral("line one\nline two"));
    EXPECT_EQ(s3.region, QStringLiteral("us-east-1"));
    EXPECT_EQ(s3TestAddress(s3).toString(), QStringLiteral("http://127.0.0.1:9000/b/?list-type=2&max-keys=1"));
    EXPECT_EQ(s3HostHeader(s3.endpoint), QByteArray("127.0.0.1:9000"));
    EXPECT_EQ(s3HostHeader(QStringLiteral("https://s3.example.com:443")), QByteArray("s3.example.com"));

    const net::HttpHeaders headers = signS3Request(s3, {}, {}, QStringLiteral("/b/"), kExampleTime);
    const auto header = [&](const QByteArray& name) {
        for (const auto& h : headers)
            if (h.first == name)
                return h.second;
        return QByteArray();
    };
    EXPECT_EQ(header("x-amz-date"), QByteArray("20130524T000000Z"));
    EXPECT_EQ(header("x-amz-content-sha256"), kEmptyHash);
    EXPECT_TRUE(header("Authorization")
                    .startsWith("AWS4-HMAC-SHA256 Credential=AK/20130524/us-east-1/s3/aws4_request, "
                                "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="));

    d.type = CloudProviderType::webDav;
    EXPECT_FALSE(syncWait(buildCloudDestinationClient(secure, d))) << "WebDAV without an address";
    d.webDavUrl = QStringLiteral("http://dav.example.com/files");
    const std::optional<CloudTestClient> dav = syncWait(buildCloudDestinationClient(secure, d));
    ASSERT_TRUE(dav && std::holds_alternative<WebDavTestClient>(*dav));
    const WebDavTestClient& w = std::get<WebDavTestClient>(*dav);
    EXPECT_EQ(w.baseAddress().toString(), QStringLiteral("http://dav.example.com/files/"));
    EXPECT_EQ(w.authorization(), "Basic " + QByteArray(":AK\nline one\nline two").toBase64());
}

// The two examples AWS publishes for Signature Version 4 with S3
// (access key AKIAIOSFODNN7EXAMPLE, 24 May 2013, us-east-1).
TEST(SignatureV4, MatchesThePublishedExamples)
{
    struct Example {
        const char* name;
        QString path;
        QString query;
        net::HttpHeaders extra;
        QByteArray signature;
    };
    const Example examples[] = {
        {"GET Object",
         QStringLiteral("/test.txt"),
         QString(),
         {{"Range", "bytes=0-9"}},
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"GET Bucket (list objects)",
         QStringLiteral("/"),
         QStringLiteral("max-keys=2&prefix=J"),
         {},
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const Example& e : examples) {
        SignatureV4Input in;
        in.canonicalPath = e.path;
        in.canonicalQuery = e.query;
        in.headers = e.extra;
        in.headers.append({QByteArray("Host"), QByteArray("examplebucket.s3.amazonaws.com")});
        in.headers.append({QByteArray("x-amz-date"), QByteArray("20130524T000000Z")});
        in.headers.append({"x-amz-content-sha256", kEmptyHash});
        in.payloadHash = kEmptyHash;
        in.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        in.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
        in.region = QStringLiteral("us-east-1");
        in.at = kExampleTime;
        const QByteArray authorization = signatureV4Authorization(in);
        EXPECT_TRUE(authorization.endsWith("Signature=" + e.signature)) << e.name << ": " << authorization.constData();
        EXPECT_TRUE(authorization.startsWith(
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, SignedHeaders="))
            << e.name;
    }
}

// AWS's published Signature Version 4 test suite (header signing; access key
// AKIDEXAMPLE, service "service", 30 August 2015 12:36:00 UTC, us-east-1): each
// request's headers as the suite gives them, with its canonical request and
// signature. The paths are the suite's unnormalised ones, as S3 signs them.
//
// The suite was published twice, and the two differ on one vector,
// get-header-value-multiline, whose request folds My-Header1 over three lines.
// The 2015 suite reads the fold as three values joined by commas
// ("value1,value2,value3", signature ba17b383…); its revision in the AWS common
// runtime (aws-c-auth, tests/aws-signing-test-suite/v4) reads it as one value
// whose fold is a single space, as RFC 7230 §3.2.4 unfolds it ("value1 value2
// value3", signature cfd34249…). Both are held below with their own texts: the
// signer gives the 2015 text for the three fields the 2015 suite saw, and the
// revision's for one folded field, because a server unfolds the field before
// it checks the signature (S3ServerThatChecksSignaturesDecides below: moto
// accepts the space and refuses the commas for the folded request).
TEST(SignatureV4, MatchesAwsTestSuite)
{
    const QByteArray formHash = "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e";
    struct Vector {
        const char* name;
        QByteArray method;
        QString path;
        QString query;
        net::HttpHeaders headers;  // besides Host and X-Amz-Date
        QByteArray payloadHash;
        QByteArray canonicalHeaders;  // between the query line and the blank line
        QByteArray signature;
    };
    const Vector vectors[] = {
        {"get-vanilla",
         "GET",
         "/",
         "",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla",
         "POST",
         "/",
         "",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"get-header-key-duplicate",
         "GET",
         "/",
         "",
         {{"My-Header1", "value2"}, {"My-Header1", "value2"}, {"My-Header1", "value1"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value2,value2,value1\nx-amz-date:20150830T123600Z",
         "c9d5ea9f3f72853aea855b47ea873832890dbdd183b4468f858259531a5138ea"},
        {"get-header-value-multiline, the 2015 suite: the fold as three values",
         "GET",
         "/",
         "",
         {{"My-Header1", "value1"}, {"My-Header1", "value2"}, {"My-Header1", "value3"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value1,value2,value3\nx-amz-date:20150830T123600Z",
         "ba17b383a53190154eb5fa66a1b836cc297cc0a3d70a5d00705980573d8ff790"},
        {"get-header-value-multiline, the aws-c-auth revision: one folded value",
         "GET",
         "/",
         "",
         {{"My-Header1", "value1\n  value2\n     value3"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value1 value2 value3\nx-amz-date:20150830T123600Z",
         "cfd34249e4b1c8d6b91ef74165d41a32e5fab3306300901bb65a51a73575eefd"},
        {"get-header-value-order",
         "GET",
         "/",
         "",
         {{"My-Header1", "value4"}, {"My-Header1", "value1"}, {"My-Header1", "value3"}, {"My-Header1", "value2"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value4,value1,value3,value2\nx-amz-date:20150830T123600Z",
         "08c7e5a9acfcfeb3ab6b2185e75ce8b1deb5e634ec47601a50643f830c755c01"},
        {"get-header-value-trim",
         "GET",
         "/",
         "",
         {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value1\nmy-header2:\"a b c\"\nx-amz-date:20150830T123600Z",
         "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
        {"post-header-key-sort",
         "POST",
         "/",
         "",
         {{"My-Header1", "value1"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:value1\nx-amz-date:20150830T123600Z",
         "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
        {"post-header-value-case",
         "POST",
         "/",
         "",
         {{"My-Header1", "VALUE1"}},
         kEmptyHash,
         "host:example.amazonaws.com\nmy-header1:VALUE1\nx-amz-date:20150830T123600Z",
         "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
        {"post-vanilla-query",
         "POST",
         "/",
         "Param1=value1",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
        {"get-slash-unnormalized",
         "GET",
         "//",
         "",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "c88bcd3d312d75078c0cd961d6deae3f4c754924b01669efcfcb439fd5e5b76e"},
        {"get-slashes-unnormalized",
         "GET",
         "//example//",
         "",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "87cca117541a147f6df867677d98a7d80dff226d2bfca9e4ffa899665623c7e5"},
        {"get-relative-unnormalized",
         "GET",
         "/example/..",
         "",
         {},
         kEmptyHash,
         "host:example.amazonaws.com\nx-amz-date:20150830T123600Z",
         "eca7ead57bb5aa5c8e28007acd4ff04e1ff9a0ff3b237ec1554a184887ff9282"},
        {"post-x-www-form-urlencoded",
         "POST",
         "/",
         "",
         {{"Content-Type", "application/x-www-form-urlencoded"},
          {"Content-Length", "13"},
          {"X-Amz-Content-Sha256", formHash}},
         formHash,
         "content-length:13\ncontent-type:application/x-www-form-urlencoded\nhost:example.amazonaws.com\n"
         "x-amz-content-sha256:9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e\n"
         "x-amz-date:20150830T123600Z",
         "d3875051da38690788ef43de4db0d8f280229d82040bfac253562e56c3f20e0b"},
        {"post-x-www-form-urlencoded-parameters",
         "POST",
         "/",
         "",
         {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
          {"Content-Length", "13"},
          {"X-Amz-Content-Sha256", formHash}},
         formHash,
         "content-length:13\ncontent-type:application/x-www-form-urlencoded; charset=utf-8\n"
         "host:example.amazonaws.com\n"
         "x-amz-content-sha256:9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e\n"
         "x-amz-date:20150830T123600Z",
         "328d1b9eaadca9f5818ef05e8392801e091653bafec24fcab71e7344e7f51422"},
    };
    for (const Vector& v : vectors) {
        SignatureV4Input in;
        in.method = v.method;
        in.canonicalPath = v.path;
        in.canonicalQuery = v.query;
        in.headers = {{"Host", "example.amazonaws.com"}};
        in.headers += v.headers;
        in.headers.append({QByteArray("X-Amz-Date"), QByteArray("20150830T123600Z")});
        in.payloadHash = v.payloadHash;
        in.accessKey = QStringLiteral("AKIDEXAMPLE");
        in.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
        in.region = QStringLiteral("us-east-1");
        in.service = QStringLiteral("service");
        in.at = QDateTime(QDate(2015, 8, 30), QTime(12, 36), Qt::UTC);
        QByteArrayList names;
        for (const QByteArray& line : v.canonicalHeaders.split('\n'))
            names.append(line.left(line.indexOf(':')));
        const QByteArray signedHeaders = names.join(';');
        EXPECT_EQ(signatureV4CanonicalRequest(in), v.method + '\n' + v.path.toUtf8() + '\n' + v.query.toUtf8() + '\n' +
                                                       v.canonicalHeaders + "\n\n" + signedHeaders + '\n' +
                                                       v.payloadHash)
            << v.name;
        EXPECT_EQ(signatureV4Authorization(in),
                  "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=" +
                      signedHeaders + ", Signature=" + v.signature)
            << v.name;
    }
}

// A server run for one test on a free loopback port; the test skips when it is not installed.
class LoopbackPeer {
public:
    ~LoopbackPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Empty when it started, else why not.
    QString start(const QString& program, QStringList arguments, const QByteArray& readyLine,
                  const QList<std::pair<QString, QString>>& environment = {}, int readyWithinMs = 30000)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return program + QStringLiteral(" is not installed");
        m_port = freePort();
        for (QString& a : arguments)
            a.replace(QStringLiteral("{port}"), QString::number(m_port)).replace(QStringLiteral("{dir}"), m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(path, arguments);
        if (!m_process.waitForStarted(10000))
            return program + QStringLiteral(" did not start");
        QByteArray seen;
        QDeadlineTimer deadline(readyWithinMs);
        while (!seen.contains(readyLine) && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
            seen += m_process.readAll();
        }
        return seen.contains(readyLine) ? QString() : program + QStringLiteral(" did not come up: ") + seen;
    }

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

TEST(CloudPeers, WebDavServerAnswersTheConnectionTest)
{
    LoopbackPeer peer;
    const QString problem = peer.start(
        QStringLiteral("rclone"),
        {QStringLiteral("serve"), QStringLiteral("webdav"), QStringLiteral("{dir}"), QStringLiteral("--addr"),
         QStringLiteral("127.0.0.1:{port}"), QStringLiteral("--user"), QStringLiteral("pel"), QStringLiteral("--pass"),
         QStringLiteral("right horse"), QStringLiteral("--config"), QStringLiteral("/dev/null")},
        "Server started");
    if (!problem.isEmpty())
        GTEST_SKIP() << "no WebDAV peer (install the Debian package rclone): " << problem.toStdString();
    struct Case {
        const char* name;
        QString url;
        QString password;
        std::optional<QString> answer;
    };
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackPeer::freePort());
    const Case cases[] = {
        {"right password", peer.url(), QStringLiteral("right horse"), std::nullopt},
        {"wrong password", peer.url(), QStringLiteral("wrong"), QStringLiteral("Server returned HTTP 401")},
        {"unreachable host", closed, QStringLiteral("right horse"), QStringLiteral("Connection failed: ")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> answer =
            syncWait(testCloudClient(WebDavTestClient{c.url, QStringLiteral("pel"), c.password})).problem;
        if (!c.answer)
            EXPECT_EQ(answer, std::nullopt) << c.name << ": " << answer.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(answer && answer->startsWith(*c.answer))
                << c.name << ": " << answer.value_or(QString()).toStdString();
    }
}

// A certificate of its own, as a NAS makes one: trusted by no authority.
struct SelfSignedCertificate {
    QString certificatePath, keyPath;
    QString fingerprint;  // SHA-256 of the DER, lower-case hex
};

std::optional<SelfSignedCertificate> makeSelfSigned(const QTemporaryDir& dir)
{
    SelfSignedCertificate made{dir.filePath(QStringLiteral("self.crt")), dir.filePath(QStringLiteral("self.key")), {}};
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=nas.local"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
         made.keyPath, QStringLiteral("-out"), made.certificatePath});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    const QList<QSslCertificate> read = QSslCertificate::fromPath(made.certificatePath);
    if (read.isEmpty())
        return std::nullopt;
    made.fingerprint = QString::fromLatin1(read.first().digest(QCryptographicHash::Sha256).toHex());
    return made;
}

// rclone's WebDAV server over HTTPS with a self-signed certificate: refused,
// with the fingerprint to compare, until that certificate is pinned; then
// accepted, and a pin of another certificate is refused again.
TEST(CloudPeers, WebDavOverHttpsTrustsASelfSignedCertificateOnlyOncePinned)
{
    QTemporaryDir keys;
    const std::optional<SelfSignedCertificate> self = makeSelfSigned(keys);
    ASSERT_TRUE(self) << "openssl could not make a certificate";
    LoopbackPeer peer;
    const QString problem = peer.start(
        QStringLiteral("rclone"),
        {QStringLiteral("serve"), QStringLiteral("webdav"), QStringLiteral("{dir}"), QStringLiteral("--addr"),
         QStringLiteral("127.0.0.1:{port}"), QStringLiteral("--user"), QStringLiteral("pel"), QStringLiteral("--pass"),
         QStringLiteral("right horse"), QStringLiteral("--cert"), self->certificatePath, QStringLiteral("--key"),
         self->keyPath, QStringLiteral("--config"), QStringLiteral("/dev/null")},
        "Server started");
    if (!problem.isEmpty())
        GTEST_SKIP() << "no WebDAV peer (install the Debian package rclone): " << problem.toStdString();
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(peer.port());
    const auto test = [&](std::optional<QString> pin) {
        return syncWait(
            testCloudClient(WebDavTestClient{url, QStringLiteral("pel"), QStringLiteral("right horse"), pin}));
    };

    const CloudTestOutcome before = test(std::nullopt);
    EXPECT_EQ(before.untrustedCertificate, self->fingerprint);
    ASSERT_TRUE(before.problem);
    EXPECT_TRUE(before.problem->startsWith(QStringLiteral(
        "Connection failed: the server's certificate is not trusted by this computer: it is self-signed or issued by "
        "a private authority. Its SHA-256 fingerprint is ")))
        << before.problem->toStdString();
    EXPECT_TRUE(before.problem->contains(groupedFingerprint(self->fingerprint)));
    EXPECT_FALSE(before.problem->contains(QStringLiteral("issuer certificate"))) << "said in plain words";

    EXPECT_EQ(test(self->fingerprint), CloudTestOutcome{}) << "accepted once pinned";

    const CloudTestOutcome otherPin = test(QString(64, u'0'));
    EXPECT_EQ(otherPin.untrustedCertificate, self->fingerprint);
    ASSERT_TRUE(otherPin.problem);
    EXPECT_TRUE(otherPin.problem->contains(QStringLiteral("not the one you trusted for this destination")))
        << otherPin.problem->toStdString();
}

// A server that takes the connection and never says a word, over TLS and
// over plain HTTP, and a port where nothing listens.
TEST(CloudPeers, SilentServersAreReportedInPlainWords)
{
    QTcpServer silent;  // the system accepts connections on its behalf
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    CloudTestLimits limits;
    limits.connect = std::chrono::milliseconds(1000);
    limits.send = std::chrono::milliseconds(1000);
    limits.receive = std::chrono::milliseconds(1000);
    struct Case {
        const char* name;
        QString url;
        QString answer;
    };
    const Case cases[] = {
        {"TLS never begins", QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()),
         QStringLiteral("Connection failed: the server accepted the connection but did not answer within 1 s")},
        {"plain HTTP, no answer", QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()),
         QStringLiteral("Connection failed: the server accepted the connection but did not answer within 1 s")},
    };
    for (const Case& c : cases) {
        const CloudTestOutcome outcome =
            syncWait(testCloudClient(WebDavTestClient{c.url, QStringLiteral("pel"), QStringLiteral("pw")}, limits));
        EXPECT_EQ(outcome.problem, c.answer) << c.name;
        EXPECT_FALSE(outcome.untrustedCertificate) << c.name;
    }
}

// An S3 refusal names the Code of the error answer, in AWS's published shape.
TEST(CloudPeers, S3RefusalsNameTheReportedCode)
{
    struct Case {
        QByteArray code;
        QString answer;
    };
    const Case cases[] = {
        {"SignatureDoesNotMatch",
         QStringLiteral("Connection failed: HTTP 403: the server reported "
                        "SignatureDoesNotMatch (the secret key does not match the access key)")},
        {"InvalidAccessKeyId", QStringLiteral("Connection failed: HTTP 403: the server reported InvalidAccessKeyId "
                                              "(the server does not know this access key)")},
        {"", QStringLiteral("Connection failed: HTTP 403")},
    };
    for (const Case& c : cases) {
        test::FakeHttpServer server;
        test::FakeHttpServer::Answer refusal;
        refusal.status = 403;
        refusal.contentType = "application/xml";
        refusal.body = c.code.isEmpty()
                           ? QByteArray()
                           : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + c.code +
                                 "</Code><Message>The request signature we calculated does not match the signature "
                                 "you provided.</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>";
        server.setFallback(refusal);
        const CloudTestOutcome outcome = syncWait(
            testCloudClient(S3TestClient{QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("us-east-1"),
                                         server.url().toString(), QStringLiteral("pel-backups")}));
        EXPECT_EQ(outcome.problem, c.answer) << c.code.constData();
    }
}

// A refusing status fails the test as a broken exchange does, and both are
// logged; a success is not.
TEST(CloudPeers, S3TestLogsEveryFailureAndNoSuccess)
{
    struct Case {
        const char* name;
        int status;  // 0: nobody listens
        std::optional<QString> answer;
        bool logged;
    };
    const Case cases[] = {
        {"listed", 200, std::nullopt, false},
        {"refused", 403, QStringLiteral("Connection failed: HTTP 403"), true},
        {"nobody there", 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        test::FakeHttpServer server;
        test::FakeHttpServer::Answer answer;
        answer.status = c.status;
        answer.contentType = "application/xml";
        server.setFallback(answer);
        QString endpoint = server.url().toString();
        if (c.status == 0) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            endpoint = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
            closed.close();
        }
        LogCapture log;
        net::HttpClient http;
        const std::optional<QString> problem = syncWait(
            testS3Connection(http, S3TestClient{QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("us-east-1"),
                                                endpoint, QStringLiteral("pel-backups")}));
        if (c.status == 0) {
            EXPECT_TRUE(problem && problem->startsWith(QStringLiteral("Connection failed: "))) << c.name;
        } else {
            EXPECT_EQ(problem, c.answer) << c.name;
        }
        EXPECT_EQ(log.contains(QStringLiteral("S3 connection test failed: ")), c.logged) << c.name;
        if (c.status == 403) {
            EXPECT_TRUE(log.contains(QStringLiteral("S3 connection test failed: HTTP 403"))) << c.name;
        }
    }
}

TEST(CloudPeers, S3ServerChecksTheSignedConnectionTest)
{
    LoopbackPeer peer;
    const QString problem =
        peer.start(QStringLiteral("s3rver"),
                   {QStringLiteral("--directory"), QStringLiteral("{dir}"), QStringLiteral("--address"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("{port}"),
                    QStringLiteral("--configure-bucket"), QStringLiteral("pel-backups")},
                   "listening on");
    if (!problem.isEmpty())
        GTEST_SKIP() << "no S3 peer (install s3rver from the npm registry): " << problem.toStdString();
    struct Case {
        const char* name;
        QString endpoint;
        QString accessKey;
        QString bucket;
        std::optional<QString> answer;
    };
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(LoopbackPeer::freePort());
    // s3rver knows the access key S3RVER. It reads the signed header but does
    // not recompute a Signature Version 4 signature, so a wrong secret key
    // passes there; the signature itself is checked against AWS's examples above.
    const Case cases[] = {
        {"right key, endpoint with a trailing slash", peer.url(), QStringLiteral("S3RVER"),
         QStringLiteral("pel-backups"), std::nullopt},
        {"unknown access key", peer.url(), QStringLiteral("NOT-A-KEY"), QStringLiteral("pel-backups"),
         QStringLiteral("Connection failed: ")},
        {"no such bucket", peer.url(), QStringLiteral("S3RVER"), QStringLiteral("elsewhere"),
         QStringLiteral("Connection failed: ")},
        {"unreachable host", closed, QStringLiteral("S3RVER"), QStringLiteral("pel-backups"),
         QStringLiteral("Connection failed: ")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> answer =
            syncWait(testCloudClient(S3TestClient{c.accessKey, QStringLiteral("S3RVER"), QStringLiteral("us-east-1"),
                                                  c.endpoint, c.bucket}))
                .problem;
        if (!c.answer)
            EXPECT_EQ(answer, std::nullopt) << c.name << ": " << answer.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(answer && answer->startsWith(*c.answer))
                << c.name << ": " << answer.value_or(QString()).toStdString();
    }
}

// One HTTP/1.1 exchange written as it stands (a folded header field cannot go
// through an HTTP client); the status code, or 0 when no answer came.
int rawHttpStatus(int port, const QByteArray& request, QByteArray* answer = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(10000))
        return 0;
    socket.write(request);
    QByteArray got;
    QDeadlineTimer deadline(60000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            got += socket.readAll();
    }
    got += socket.readAll();
    if (answer)
        *answer = got;
    const QList<QByteArray> status = got.left(got.indexOf("\r\n")).split(' ');
    return status.size() >= 2 && status[0].startsWith("HTTP/") ? status[1].toInt() : 0;
}

QByteArray valueBetween(const QByteArray& text, const QByteArray& open, const QByteArray& close)
{
    const qsizetype from = text.indexOf(open);
    if (from < 0)
        return {};
    const qsizetype start = from + open.size();
    return text.mid(start, text.indexOf(close, start) - start);
}

// moto recomputes every Signature Version 4 signature from the request it
// received, where s3rver only reads the header, so it decides what the
// signer's choices are worth: the connection test with right and wrong keys,
// and the folded header field on which the suite's two editions differ.
TEST(CloudPeers, S3ServerThatChecksSignaturesDecides)
{
    LoopbackPeer peer;
    // The first four requests (the user, its key, its policy and the bucket)
    // go unchecked; every later one must carry a valid signature of a known key.
    const QString problem =
        peer.start(QStringLiteral("moto_server"),
                   {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("{port}")},
                   "Running on", {{QStringLiteral("INITIAL_NO_AUTH_ACTION_COUNT"), QStringLiteral("4")}}, 240000);
    if (!problem.isEmpty())
        GTEST_SKIP() << "no signature-checking S3 peer (moto's moto_server): " << problem.toStdString();
    const int port = peer.port();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const auto iam = [&](const QByteArray& form) {
        // The scope names the service moto routes the request to; the
        // signature is not checked yet.
        QByteArray answer;
        const QByteArray request =
            "POST / HTTP/1.1\r\nHost: " + host +
            "\r\nAuthorization: AWS4-HMAC-SHA256 Credential=setup/20150830/us-east-1/iam/aws4_request, "
            "SignedHeaders=host, Signature=0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
            QByteArray::number(form.size()) + "\r\nConnection: close\r\n\r\n" + form;
        EXPECT_EQ(rawHttpStatus(port, request, &answer), 200) << form.constData() << answer.constData();
        return answer;
    };
    iam("Action=CreateUser&UserName=pel&Version=2010-05-08");
    const QByteArray key = iam("Action=CreateAccessKey&UserName=pel&Version=2010-05-08");
    const QString accessKey = QString::fromLatin1(valueBetween(key, "<AccessKeyId>", "</AccessKeyId>"));
    const QString secretKey = QString::fromLatin1(valueBetween(key, "<SecretAccessKey>", "</SecretAccessKey>"));
    ASSERT_FALSE(accessKey.isEmpty() || secretKey.isEmpty()) << key.constData();
    iam("Action=PutUserPolicy&UserName=pel&PolicyName=all&Version=2010-05-08&PolicyDocument=" +
        QUrl::toPercentEncoding(R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"s3:*",)"
                                R"("Resource":"*"}]})"));
    ASSERT_EQ(rawHttpStatus(port, "PUT /pel-backups HTTP/1.1\r\nHost: " + host +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
              200);

    struct Case {
        const char* name;
        QString accessKey;
        QString secretKey;
        std::optional<QString> answer;  // how the problem begins; none: the test passes
        const char* code;               // the S3 error code the problem names
    };
    const Case cases[] = {
        {"the right key", accessKey, secretKey, std::nullopt, ""},
        {"a wrong secret key", accessKey, secretKey + QStringLiteral("x"), QStringLiteral("Connection failed: "),
         "SignatureDoesNotMatch"},
        {"an unknown access key", QStringLiteral("AKIANOTAKNOWNKEY0000"), secretKey,
         QStringLiteral("Connection failed: "), "InvalidAccessKeyId"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> answer =
            syncWait(testCloudClient(S3TestClient{c.accessKey, c.secretKey, QStringLiteral("us-east-1"), peer.url(),
                                                  QStringLiteral("pel-backups")}))
                .problem;
        if (!c.answer) {
            EXPECT_EQ(answer, std::nullopt) << c.name << ": " << answer.value_or(QString()).toStdString();
            continue;
        }
        EXPECT_TRUE(answer && answer->startsWith(*c.answer) && answer->contains(QLatin1String(c.code)))
            << c.name << ": " << answer.value_or(QString()).toStdString();
    }

    // The folded request of get-header-value-multiline, signed both ways.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray amzDate = now.toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1();
    const auto signedWith = [&](const net::HttpHeaders& myHeader) {
        SignatureV4Input in;
        in.canonicalPath = QStringLiteral("/pel-backups");
        in.canonicalQuery = QStringLiteral("list-type=2&max-keys=1");
        in.headers = {{"Host", host}, {"X-Amz-Date", amzDate}, {"X-Amz-Content-Sha256", kEmptyHash}};
        in.headers += myHeader;
        in.payloadHash = kEmptyHash;
        in.accessKey = accessKey;
        in.secretKey = secretKey;
        in.region = QStringLiteral("us-east-1");
        in.at = now;
        return "GET /pel-backups?list-type=2&max-keys=1 HTTP/1.1\r\nHost: " + host + "\r\nX-Amz-Date: " + amzDate +
               "\r\nX-Amz-Content-Sha256: " + kEmptyHash +
               "\r\nMy-Header1: value1\r\n  value2\r\n     value3\r\nAuthorization: " + signatureV4Authorization(in) +
               "\r\nConnection: close\r\n\r\n";
    };
    QByteArray answer;
    EXPECT_EQ(rawHttpStatus(port, signedWith({{"My-Header1", "value1\n  value2\n     value3"}}), &answer), 200)
        << "the fold signed as one space (the signer's reading): " << answer.constData();
    EXPECT_EQ(
        rawHttpStatus(port, signedWith({{"My-Header1", "value1"}, {"My-Header1", "value2"}, {"My-Header1", "value3"}}),
                      &answer),
        403)
        << "the fold signed as three values (the 2015 suite's reading): " << answer.constData();
    EXPECT_TRUE(answer.contains("SignatureDoesNotMatch")) << answer.constData();
}

}  // namespace
