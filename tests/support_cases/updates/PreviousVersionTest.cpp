// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/updates/PreviousVersion.h"

#include "core/diag/UpdateServiceLinux.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace pel;
using pel::test::FakeHttpServer;

namespace {

// Checks the way back to an earlier release. An offer is picked from the update feed, judged
// against the recorded database schema history, and then either refused or downloaded and
// verified. Choice, refusal and wording are tested on plain values; the fixture runs the whole
// path against a TLS server on loopback, from the channel preference through the feed and
// fetchDowngradeOffer to installPreviousVersion, which calls the download function it is given.
// Keys and signatures come from the openssl command, which must be installed where the tests run.
QByteArray opensslOutput(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failure the function goes on and returns whatever was printed.
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// An Ed25519 key pair made for this run: the publisher's stand-in.
struct ReleaseKey {
    // Must come before privatePath, which is built from it. The folder and the private key in it
    // are removed when the object is destroyed.
    QTemporaryDir dir;
    QString privatePath = dir.filePath(QStringLiteral("key.pem"));
    QByteArray publicPem;

    ReleaseKey()
    {
        // The private key goes to a file, because later openssl runs read it from there; the
        // public key is taken from standard output.
        opensslOutput({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                       QStringLiteral("-out"), privatePath});
        publicPem =
            opensslOutput({QStringLiteral("pkey"), QStringLiteral("-in"), privatePath, QStringLiteral("-pubout")});
    }
    // Signs through two fixed files in the key's folder, which every call overwrites, so calls
    // must not overlap. An Ed25519 signature has 64 bytes, which makes 88 characters of Base64.
    QString sign(const QByteArray& bytes) const
    {
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        const QString out = dir.filePath(QStringLiteral("sig.bin"));
        QFile file(in);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes to disk; openssl would otherwise sign a file that is
        // not yet complete.
        file.close();
        // With -rawin openssl takes the message itself and not a digest made beforehand.
        opensslOutput({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"), privatePath,
                       QStringLiteral("-rawin"), QStringLiteral("-in"), in, QStringLiteral("-out"), out});
        QFile sig(out);
        EXPECT_TRUE(sig.open(QIODevice::ReadOnly));
        return QString::fromLatin1(sig.readAll().toBase64());
    }
};

// The key is made on first use and shared for the rest of the run, so the feed and the updater
// agree on it, and tests that need no real signature do not wait for openssl.
const ReleaseKey& releaseKey()
{
    static const ReleaseKey key;
    return key;
}

// The default makes the entry count as signed when a release is chosen; std::nullopt makes an
// unsigned one.
AppcastEnclosure linuxRelease(const QString& version, std::optional<QString> signature = QStringLiteral("c2ln"))
{
    return AppcastEnclosure{QStringLiteral("https://example.invalid/") + version, QStringLiteral("linux"), version,
                            std::move(signature)};
}

TEST(PreviousVersion, OffersTheFirstSignedOlderLinuxReleaseInFeedOrder)
{
    // Both entries are signed and older than 1.2.0, so the system of one and the missing version
    // of the other are the only reasons to skip them.
    AppcastEnclosure mac = linuxRelease(QStringLiteral("1.1.0"));
    mac.os = QStringLiteral("macos");
    AppcastEnclosure noVersion = linuxRelease(QStringLiteral("1.0.0"));
    noVersion.version.reset();
    struct Case {
        const char* name;
        QList<AppcastEnclosure> feed;
        std::optional<QString> offered;
    };
    // The running version is 1.2.0 in every case. In the first feed 1.3.0 is newer and 1.2.0 is
    // equal, so 1.1.0 is the first that is older. In the second, 1.0.0 comes first and wins
    // although 1.1.0 is closer: the order of the feed decides, not the highest version.
    const Case cases[] = {
        {"newest first gives the one just before",
         {linuxRelease(QStringLiteral("1.3.0")), linuxRelease(QStringLiteral("1.2.0")),
          linuxRelease(QStringLiteral("1.1.0"))},
         QStringLiteral("1.1.0")},
        {"oldest first gives the oldest",
         {linuxRelease(QStringLiteral("1.0.0")), linuxRelease(QStringLiteral("1.1.0")),
          linuxRelease(QStringLiteral("1.3.0"))},
         QStringLiteral("1.0.0")},
        {"unsigned older releases are never offered",
         {linuxRelease(QStringLiteral("1.1.0"), std::nullopt), linuxRelease(QStringLiteral("1.0.0"), std::nullopt)},
         std::nullopt},
        {"other systems and versionless entries are skipped", {mac, noVersion}, std::nullopt},
        {"running version newer than every entry", {linuxRelease(QStringLiteral("0.9.0"))}, QStringLiteral("0.9.0")},
        {"nothing older", {linuxRelease(QStringLiteral("1.2.0")), linuxRelease(QStringLiteral("2.0.0"))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AppcastEnclosure> found = findOlderLinuxEnclosure(QStringLiteral("1.2.0"), c.feed);
        EXPECT_EQ(found ? found->version : std::nullopt, c.offered);
    }
}

TEST(PreviousVersion, RefusesABlockedOrUnsignedOfferBeforeDownloading)
{
    int downloads = 0;
    // Counts its calls and fetches nothing. The co_return makes the lambda a coroutine, so that it
    // yields the task the caller waits for.
    const PackageDownload download = [&downloads](QString, std::optional<QString>, QString) -> QCoro::Task<> {
        ++downloads;
        co_return;
    };
    // Signed, but with a blocked verdict. The next offer is the reverse, unsigned with a safe
    // verdict, so each breaks one rule only.
    DowngradeOffer blocked{QStringLiteral("1.1.0"), linuxRelease(QStringLiteral("1.1.0")),
                           DowngradeSchemaVerdict::blocked};
    DowngradeOffer unsigned_{QStringLiteral("1.1.0"), linuxRelease(QStringLiteral("1.1.0"), std::nullopt),
                             DowngradeSchemaVerdict::safe};
    const std::pair<DowngradeOffer, QString> cases[] = {
        {blocked, QStringLiteral("This version cannot open your current library database.")},
        {unsigned_, QStringLiteral("The previous version is not signed.")},
    };
    for (const auto& [offer, message] : cases) {
        try {
            test::await(installPreviousVersion(offer, download));
            // Reached only when nothing was thrown, which means that an offer was accepted that
            // should have been refused.
            ADD_FAILURE() << "accepted " << message.toStdString();
        } catch (const DowngradeError& e) {
            EXPECT_EQ(e.toString(), message);
        }
    }
    // The count covers both offers: each refusal has to come before the download function is
    // called.
    EXPECT_EQ(downloads, 0);
}

TEST(PreviousVersion, ConfirmationNamesTheDatabaseCompatibility)
{
    const QString v = QStringLiteral("1.1.0");
    EXPECT_EQ(downgradeConfirmTitle(v), QStringLiteral("Go back to version 1.1.0?"));
    // The newlines are part of the check: the sentence on compatibility stands as a paragraph of
    // its own.
    EXPECT_TRUE(downgradeConfirmText(DowngradeSchemaVerdict::safe, v)
                    .contains(QStringLiteral("\n\nYour library database is compatible with that version.\n\n")));
    EXPECT_TRUE(downgradeConfirmText(DowngradeSchemaVerdict::unknown, v)
                    .contains(QStringLiteral("PEL has no record of running version 1.1.0 on this machine")));
    EXPECT_TRUE(downgradeConfirmText(DowngradeSchemaVerdict::unknown, v)
                    .endsWith(QStringLiteral("will stop being offered until you check for updates manually.")));
    EXPECT_EQ(downgradeBlockedText(v),
              QStringLiteral("Version 1.1.0 cannot open your current library database, so going back is unavailable."));
}

// The release site on loopback: the feed lists the running release and older
// ones, and the packages are served as they are signed (or tampered with).
class PreviousVersionSite : public ::testing::Test {
protected:
    // One round of the script is 21 bytes, so the package has 10500. The signature test alters a
    // single one of them.
    const QByteArray olderPackage = QByteArray("#!/bin/sh\necho 1.1.0\n").repeated(500);
    QTemporaryDir dir;
    QString downloads = dir.filePath(QStringLiteral("tmp"));
    QString target = dir.filePath(QStringLiteral("Pelorin.AppImage"));
    // The server presents a test certificate, so each client below is given its authority as an
    // extra one to accept.
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();

    void SetUp() override { QDir().mkpath(downloads); }

    // Queues a feed on the given path, with the running 1.2.0 first and then 1.1.0. The older
    // release lists a Windows enclosure before the Linux one, with the same address, so only the
    // system named in the feed tells them apart. The loops call this anew before each fetch.
    void serveFeed(const QString& path, const QString& olderSignature)
    {
        FakeHttpServer::Answer feed;
        feed.contentType = "application/xml";
        const QString older = server.url(QStringLiteral("/pkg/Pelorin-1.1.0.AppImage")).toString();
        // The site address ends in a slash, which chopped(1) removes because the text after %1
        // starts with one. %2 is used twice, for both enclosures of 1.1.0.
        feed.body = QStringLiteral(
                        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                        "<item><sparkle:version>1.2.0</sparkle:version>"
                        "<enclosure url=\"%1/pkg/Pelorin-1.2.0.AppImage\" sparkle:os=\"linux\" "
                        "sparkle:edSignature=\"c2ln\"/></item>"
                        "<item><sparkle:version>1.1.0</sparkle:version>"
                        "<enclosure url=\"%2\" sparkle:os=\"windows\" sparkle:edSignature=\"c2ln\"/>"
                        "<enclosure url=\"%2\" sparkle:os=\"linux\" sparkle:edSignature=\"%3\"/></item>"
                        "</channel></rss>")
                        .arg(server.url(QStringLiteral("/")).toString().chopped(1), older, olderSignature)
                        .toUtf8();
        server.enqueue("GET", path, feed);
    }

    DowngradeOfferSource source()
    {
        return DowngradeOfferSource::make(QStringLiteral("1.2.0"), server.url(QStringLiteral("/")),
                                          {test::sharedTestTls().authority});
    }

    // With an empty key the updater checks against the shared release key. Passing another public
    // key makes a correctly signed package fail.
    UpdateServiceConfig updaterConfig(QByteArray key = {})
    {
        UpdateServiceConfig c;
        c.site = server.url(QStringLiteral("/"));
        c.publicKeyPem = key.isEmpty() ? releaseKey().publicPem : key;
        c.currentVersion = QStringLiteral("1.2.0");
        c.tempDir = downloads;
        // Captures the fixture, so the updater must not outlive the test.
        c.appImagePath = [this] { return target; };
        c.extraCaCertificates = {test::sharedTestTls().authority};
        // Does nothing, so that no program is started from within the tests.
        c.relaunch = [](const QString&) {};
        return c;
    }

    QStringList leftInTemp() const { return QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

TEST_F(PreviousVersionSite, FindsTheOlderReleaseOnTheChosenChannelWithItsSchemaVerdict)
{
    struct Case {
        const char* name;
        QString channel;
        QString feedPath;
        QString history;
        DowngradeSchemaVerdict verdict;
    };
    // The recorded schema decides the verdict: 1.1.0 noted with 54 is safe, with 53 it is blocked.
    // An empty or unreadable history gives unknown, and an offer is still made. The beta case also
    // shows that the channel selects the feed path.
    const Case cases[] = {
        {"never ran here", QStringLiteral("stable"), QStringLiteral("/appcast.xml"), QString(),
         DowngradeSchemaVerdict::unknown},
        {"ran with this schema", QStringLiteral("stable"), QStringLiteral("/appcast.xml"),
         QStringLiteral(R"({"1.1.0":54})"), DowngradeSchemaVerdict::safe},
        {"ran with an older schema", QStringLiteral("beta"), QStringLiteral("/appcast-beta.xml"),
         QStringLiteral(R"({"1.1.0":53,"1.2.0":54})"), DowngradeSchemaVerdict::blocked},
        {"history not readable", QStringLiteral("stable"), QStringLiteral("/appcast.xml"), QStringLiteral("{oops"),
         DowngradeSchemaVerdict::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences live on from one round to the next, so both values are set again each
        // time.
        test::await(TextPreference("update_channel").store(*prefs, c.channel));
        test::await(TextPreference("pel_schema_history").store(*prefs, c.history));
        serveFeed(c.feedPath, QStringLiteral("c2ln"));
        const std::optional<DowngradeOffer> offer = test::await(fetchDowngradeOffer(*prefs, source()));
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->version, QStringLiteral("1.1.0"));
        // The Windows enclosure comes first in the feed and must have been passed over.
        EXPECT_EQ(offer->enclosure.os, QStringLiteral("linux"));
        EXPECT_EQ(offer->verdict, c.verdict);
    }
}

// Neither an HTTP error nor a body that is no feed reaches the caller as an exception; both simply
// give no offer.
TEST_F(PreviousVersionSite, AFeedThatFailsOffersNothing)
{
    FakeHttpServer::Answer notFound;
    notFound.status = 404;
    server.enqueue("GET", QStringLiteral("/appcast.xml"), notFound);
    EXPECT_FALSE(test::await(fetchDowngradeOffer(*prefs, source())));
    FakeHttpServer::Answer notXml;
    notXml.body = "not a feed";
    server.enqueue("GET", QStringLiteral("/appcast.xml"), notXml);
    EXPECT_FALSE(test::await(fetchDowngradeOffer(*prefs, source())));
}

TEST_F(PreviousVersionSite, GoingBackPreparesOnlyAPackageWhoseSignatureVerifies)
{
    QByteArray tampered = olderPackage;
    // Changes one byte and keeps the length: the first line takes up indexes 0 to 9, so index 10
    // is the "e" of "echo".
    tampered[10] = 'X';
    // Only the public half is needed, since nothing is signed with this key. The private file goes
    // with the temporary folder when the lambda returns.
    const QByteArray otherKey = [] {
        QTemporaryDir d;
        const QString k = d.filePath(QStringLiteral("k.pem"));
        opensslOutput({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                       QStringLiteral("-out"), k});
        return opensslOutput({QStringLiteral("pkey"), QStringLiteral("-in"), k, QStringLiteral("-pubout")});
    }();
    // Changed bytes and a wrong key fail the same check, so both cases expect the same text.
    const QString refused = signatureFailureText(SignatureCheckResult::invalid, std::nullopt);
    struct Case {
        const char* name;
        QByteArray served;
        QByteArray key;
        UpdateStatus status;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"signed by the publisher", olderPackage, {}, UpdateStatus::readyToInstall, std::nullopt},
        {"tampered on the way", tampered, {}, UpdateStatus::error, refused},
        {"signed with another key", olderPackage, otherKey, UpdateStatus::error, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The signature is made over the untouched package in every round. In the tampered case it
        // is therefore the served bytes that do not fit, and in the last case the updater's key.
        serveFeed(QStringLiteral("/appcast.xml"), releaseKey().sign(olderPackage));
        const std::optional<DowngradeOffer> offer = test::await(fetchDowngradeOffer(*prefs, source()));
        ASSERT_TRUE(offer);
        FakeHttpServer::Answer package;
        package.contentType = "application/octet-stream";
        package.body = c.served;
        server.enqueue("GET", QStringLiteral("/pkg/Pelorin-1.1.0.AppImage"), package);
        // A new updater for each round, so no status or downloaded path carries over.
        UpdateServiceLinux updater(*prefs, updaterConfig(c.key));
        // The updater is captured by reference; it stays alive because the download is awaited
        // within the same round.
        const PackageDownload download = [&updater](QString url, std::optional<QString> signature, QString version) {
            return updater.downloadAndVerify(std::move(url), std::move(signature), std::move(version));
        };
        // A failed signature is not thrown here, unlike a refused offer. The call returns, and the
        // outcome has to be read from the updater's state.
        test::await(installPreviousVersion(*offer, download));
        EXPECT_EQ(updater.state().status, c.status);
        if (c.message) {
            EXPECT_EQ(updater.state().message, c.message);
            // A refused package leaves neither a path to install from nor a file in the download
            // folder.
            EXPECT_FALSE(updater.downloadedPath());
            EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
        } else {
            EXPECT_EQ(updater.state().version, QStringLiteral("1.1.0"));
            ASSERT_TRUE(updater.downloadedPath());
            QFile file(*updater.downloadedPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), olderPackage);
            // The successful round runs first and leaves its package behind. Without this removal
            // the later rounds would not find the download folder empty.
            QFile::remove(*updater.downloadedPath());
        }
    }
}

}  // namespace
