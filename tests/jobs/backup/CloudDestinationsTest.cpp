// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/CloudDestinations.h"

#include "core/types/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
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
                              QStringLiteral("")};
    CloudBackupDestination dav = s3;
    dav.id = QStringLiteral("lx3ka");
    dav.type = CloudProviderType::webDav;
    dav.webDavUrl = QStringLiteral("https://dav.example.com/files/");
    dav.credentialsKey = QStringLiteral("cloud_backup_cred_lx3ka");
    syncWait(saveCloudDestinations(prefs, {s3, dav}));
    EXPECT_EQ(readCloudDestinations(prefs), (QList<CloudBackupDestination>{s3, dav}));
    EXPECT_EQ(cloudDestinationJson(s3).dump(),
              R"({"id":"lx3k9","label":"Office","type":"s3Compatible","s3Endpoint":"https://s3.example.com",)"
              R"("s3Bucket":"b","s3Region":null,"webDavUrl":null,"webDavUsername":null,)"
              R"("credentialsKey":"cloud_backup_cred_lx3k9","remotePrefix":""})");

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
        {"defaults filled in", R"([{"id":"a","label":"A","credentialsKey":"k","type":"ftp"}])", 1},
    };
    for (const Stored& c : cases) {
        syncWait(prefs.setString(kCloudDestinationsKey, QString::fromUtf8(c.text)));
        EXPECT_EQ(readCloudDestinations(prefs).size(), c.count) << c.name;
    }
    const CloudBackupDestination read = readCloudDestinations(prefs).value(0);
    EXPECT_EQ(read.type, CloudProviderType::s3Compatible);
    EXPECT_EQ(read.remotePrefix, QStringLiteral("pel-backups/"));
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
    QString start(const QString& program, QStringList arguments, const QByteArray& readyLine)
    {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return program + QStringLiteral(" is not installed");
        m_port = freePort();
        for (QString& a : arguments)
            a.replace(QStringLiteral("{port}"), QString::number(m_port)).replace(QStringLiteral("{dir}"), m_dir.path());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(path, arguments);
        if (!m_process.waitForStarted(10000))
            return program + QStringLiteral(" did not start");
        QByteArray seen;
        QDeadlineTimer deadline(30000);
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
            syncWait(testCloudClient(WebDavTestClient{c.url, QStringLiteral("pel"), c.password}));
        if (!c.answer)
            EXPECT_EQ(answer, std::nullopt) << c.name << ": " << answer.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(answer && answer->startsWith(*c.answer))
                << c.name << ": " << answer.value_or(QString()).toStdString();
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
        const std::optional<QString> answer = syncWait(testCloudClient(
            S3TestClient{c.accessKey, QStringLiteral("S3RVER"), QStringLiteral("us-east-1"), c.endpoint, c.bucket}));
        if (!c.answer)
            EXPECT_EQ(answer, std::nullopt) << c.name << ": " << answer.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(answer && answer->startsWith(*c.answer))
                << c.name << ": " << answer.value_or(QString()).toStdString();
    }
}

}  // namespace
