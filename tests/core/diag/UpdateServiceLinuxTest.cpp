// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/UpdateServiceLinux.h"

#include "core/diag/ErrorJournal.h"
#include "core/diag/VersionNumbers.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace pel;
using pel::test::FakeHttpServer;

namespace {

// Runs the openssl found on the path and returns its standard output. A timeout or a non-zero exit
// code is recorded as a test failure, with the error output in the message, but the caller still
// gets whatever was printed.
QByteArray runOpenssl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A key pair made for this test run, and signing with it.
struct TestSigner {
    // Declared first because privatePath is built from it. The folder and the private key in it
    // are removed when the signer is destroyed.
    QTemporaryDir dir;
    QString privatePath = dir.filePath(QStringLiteral("key.pem"));
    QByteArray publicPem;

    TestSigner()
    {
        runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                    QStringLiteral("-out"), privatePath});
        // Only the public half is printed; it is what the service under test gets as its key.
        publicPem = runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), privatePath, QStringLiteral("-pubout")});
    }
    // Returns the signature as Base64, the form the feed carries. An Ed25519 signature is 64
    // bytes, which makes 88 characters. The two file names are reused, so each call overwrites the
    // files of the one before.
    QString sign(const QByteArray& bytes) const
    {
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        const QString out = dir.filePath(QStringLiteral("sig.bin"));
        QFile file(in);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before openssl runs, so that buffered bytes are on disk and the whole input is
        // signed.
        file.close();
        // Ed25519 signs the message itself rather than a digest made beforehand, hence -rawin.
        runOpenssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"), privatePath,
                    QStringLiteral("-rawin"), QStringLiteral("-in"), in, QStringLiteral("-out"), out});
        QFile sig(out);
        EXPECT_TRUE(sig.open(QIODevice::ReadOnly));
        return QString::fromLatin1(sig.readAll().toBase64());
    }
};

// Made on first use and then shared by the tests in this process, so the key is generated only
// once.
const TestSigner& signer()
{
    static const TestSigner s;
    return s;
}

// Returns a marker for a file that cannot be opened, so that it is not mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives each test its own folder, server, preferences and installed package. Members are
// initialised in the order written: the folder before the paths in it, the target before appImage,
// and the preferences before the journal that uses them.
class UpdateServiceLinuxTest : public ::testing::Test {
protected:
    // 27 bytes repeated 2000 times, so 54000 bytes, which servePackage sends as two halves of
    // 27000.
    const QByteArray package = QByteArray("#!/bin/sh\necho new release\n").repeated(2000);
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("Pelorin.AppImage"));
    QString downloads = dir.filePath(QStringLiteral("tmp"));
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    ErrorJournal journal{prefs};
    // The path the service believes it runs from. It is read through a lambda, so a test can clear
    // or redirect it without touching target.
    QString appImage = target;
    QStringList relaunched;
    QList<QUrl> opened;

    // Creates the download folder and an old package whose content differs from the new one, so
    // each test can tell whether a swap took place.
    void SetUp() override
    {
        QDir().mkpath(downloads);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old release");
    }

    // An empty key means the signer's public key. The lambdas hold this and the journal is passed
    // by address, so a service made from this must not outlive the fixture.
    UpdateServiceConfig config(QByteArray key = {})
    {
        UpdateServiceConfig c;
        c.site = server.url(QStringLiteral("/"));
        c.publicKeyPem = key.isEmpty() ? signer().publicPem : key;
        c.currentVersion = QStringLiteral("1.2.0");
        c.tempDir = downloads;
        c.appImagePath = [this] { return appImage; };
        c.extraCaCertificates = {test::sharedTestTls().authority};
        c.journal = &journal;
        // Only records the path instead of starting a program; openPage does the same for web
        // pages.
        c.relaunch = [this](const QString& t) { relaunched.append(t); };
        c.openPage = [this](const QUrl& page) { opened.append(page); };
        return c;
    }

    // Each answer is used once.
    void serveFeed(const QString& path, const QString& version, const QString& signature)
    {
        FakeHttpServer::Answer feed;
        feed.contentType = "application/xml";
        // A null signature leaves the attribute out, while a non-null one is written even if it is
        // blank, so a feed can be unsigned in different ways. The three values go into one arg
        // call, so a percent sign in one of them is not taken for a placeholder.
        feed.body =
            QStringLiteral(
                "<rss><channel><item><enclosure url=\"%1\" sparkle:os=\"linux\" "
                "sparkle:version=\"%2\" %3/></item></channel></rss>")
                .arg(server.url(QStringLiteral("/pkg/Pelorin.AppImage")).toString(), version,
                     signature.isNull() ? QString() : QStringLiteral("sparkle:edSignature=\"%1\"").arg(signature))
                .toUtf8();
        server.enqueue("GET", path, feed);
    }
    void servePackage(const QByteArray& bytes)
    {
        FakeHttpServer::Answer pkg;
        pkg.contentType = "application/octet-stream";
        // Both parts are cut at size / 2, so together they are the whole package; with an odd size
        // the second part is one byte longer.
        pkg.chunks = {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)};
        pkg.chunkDelay = std::chrono::milliseconds(40);  // the halves arrive apart: progress in between
        server.enqueue("GET", QStringLiteral("/pkg/Pelorin.AppImage"), pkg);
    }
    QStringList leftInTemp() const { return QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// The whole path of a good update: one check reads the feed, downloads and verifies the package,
// and installUpdate then swaps it in and relaunches. Each stage also has to clean up its files.
TEST_F(UpdateServiceLinuxTest, FindsDownloadsVerifiesAndSwapsInANewerSignedRelease)
{
    serveFeed(QStringLiteral("/appcast.xml"), QStringLiteral("1.3.0"), signer().sign(package));
    servePackage(package);
    UpdateServiceLinux service(*prefs, config());
    QList<UpdateState> seen;
    // Connected before the check starts, so that the first state, checking, is recorded too.
    QObject::connect(&service, &UpdateServiceLinux::stateChanged, [&] { seen.append(service.state()); });

    test::await(service.checkForUpdates());
    ASSERT_EQ(service.state().status, UpdateStatus::readyToInstall)
        << service.state().message.value_or("").toStdString();
    EXPECT_EQ(service.state().version, QStringLiteral("1.3.0"));
    EXPECT_EQ(service.state().progress, 1.0);
    EXPECT_EQ(seen.front().status, UpdateStatus::checking);
    // The progress is optional, so it is tested before it is read. A value strictly between 0 and
    // 1 can be seen because the second half of the package arrives later.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const UpdateState& s) {
        return s.status == UpdateStatus::downloading && s.progress && *s.progress > 0.0 && *s.progress < 1.0;
    }));
    // Stops here when there is no path, since the lines below dereference it.
    ASSERT_TRUE(service.downloadedPath());
    EXPECT_EQ(readAll(*service.downloadedPath()), package);
    EXPECT_TRUE(QFile::permissions(*service.downloadedPath()) & QFileDevice::ExeOwner);
    EXPECT_EQ(leftInTemp().size(), 1);  // the package only; the check's files are gone

    // Whoever still holds the running package keeps reading the old bytes:
    // it is replaced by rename, not written into.
    QFile running(target);
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));
    test::await(service.installUpdate());
    EXPECT_EQ(relaunched, QStringList{target});
    EXPECT_EQ(readAll(target), package);
    EXPECT_EQ(running.readAll(), QByteArray("old release"));
    EXPECT_TRUE(QFile::permissions(target) & QFileDevice::ExeOwner);
    // The side file next to the target must be gone after the swap, and the next line requires the
    // same of the download.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".update.tmp")));
    EXPECT_TRUE(leftInTemp().isEmpty());
}

// Each row offers a newer version that must not be installed. Besides the message, a row checks
// whether the package was fetched at all, that no file stays behind, and that a later
// installUpdate does nothing.
TEST_F(UpdateServiceLinuxTest, RefusesEveryPackageWithoutAValidSignature)
{
    QByteArray tampered = package;
    // Changes one letter in the fourth repetition (100 = 3 * 27 + 19) and keeps the length, so
    // only the signature can tell the two packages apart.
    tampered[100] = 'X';
    // A second, valid public key that did not sign the package. Its private half is deleted with
    // the folder when the lambda returns.
    const QByteArray otherKey = [] {
        QTemporaryDir d;
        const QString k = d.filePath(QStringLiteral("k.pem"));
        runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                    QStringLiteral("-out"), k});
        return runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), k, QStringLiteral("-pubout")});
    }();
    // Taken from the function that words the failure, so the test does not repeat its text.
    const QString invalidText = signatureFailureText(SignatureCheckResult::invalid, std::nullopt);
    struct Case {
        const char* name;
        QByteArray served;
        QString signature;
        QByteArray key;
        QString message;
        bool fetched;
    };
    // A package whose signature is missing or could never verify is refused
    // before it is fetched.
    const QString notSigned = QStringLiteral("Update is not signed");
    const QString signature = signer().sign(package);
    // Rows that fetch come first. A package queued for a row that does not fetch it stays queued,
    // and a fetching row after it could be served that one. The shortened signature is still
    // proper Base64: 84 of 88 characters decode to 63 bytes, one too few.
    const Case cases[] = {
        {"tampered package", tampered, signature, {}, invalidText, true},
        {"wrong key", package, signature, otherKey, invalidText, true},
        {"not Base64", package, QStringLiteral("@@not base64@@"), {}, invalidText, false},
        {"Base64 cut short", package, signature.left(signature.size() - 4), {}, invalidText, false},
        {"Base64, but not 64 bytes", package, QStringLiteral("c2ln"), {}, invalidText, false},
        {"unsigned", package, QString(), {}, notSigned, false},
        {"empty signature", package, QStringLiteral(""), {}, notSigned, false},
        {"blank signature", package, QStringLiteral("  \t "), {}, notSigned, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveFeed(QStringLiteral("/appcast.xml"), QStringLiteral("1.3.0"), c.signature);
        servePackage(c.served);
        // The server is shared by the rows, so the requests are cleared for the check below to see
        // this row's only.
        server.clearRequests();
        UpdateServiceLinux service(*prefs, config(c.key));
        test::await(service.checkForUpdates());
        EXPECT_EQ(service.state().status, UpdateStatus::error);
        EXPECT_EQ(service.state().message, c.message);
        // A request for something other than the feed counts as a fetch of the package.
        const bool fetched = std::any_of(server.requests().begin(), server.requests().end(),
                                         [](const auto& r) { return r.path != QStringLiteral("/appcast.xml"); });
        EXPECT_EQ(fetched, c.fetched) << "whether the package was downloaded";
        EXPECT_FALSE(service.downloadedPath());
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
        // With nothing verified there is nothing to install, so this must neither relaunch nor
        // touch the old package.
        test::await(service.installUpdate());
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(readAll(target), QByteArray("old release"));
    }
}

// The package and its signature are good here, but the tool that checks them cannot be started.
// That has to end as an error, not as an unverified update.
TEST_F(UpdateServiceLinuxTest, AMissingVerifierRefusesAndIsJournalled)
{
    serveFeed(QStringLiteral("/appcast.xml"), QStringLiteral("1.3.0"), signer().sign(package));
    servePackage(package);
    UpdateServiceConfig c = config();
    // A path in the test's own folder where nothing is created, so starting it fails whether or
    // not openssl is installed.
    c.openssl = dir.filePath(QStringLiteral("no-such-openssl"));
    UpdateServiceLinux service(*prefs, c);
    test::await(service.checkForUpdates());
    EXPECT_EQ(service.state().status, UpdateStatus::error);
    EXPECT_TRUE(
        service.state().message.value_or("").contains(QStringLiteral("Details: openssl could not be started (")))
        << service.state().message.value_or("").toStdString();
    EXPECT_TRUE(leftInTemp().isEmpty());
    // The journal keeps its entries in the preferences, so the stored text is searched for the
    // failure's code.
    EXPECT_TRUE(ErrorJournal::kSettingKey.stored(*prefs).value_or("").contains(u"update_verifier_failed"));
}

// First a table of feed answers on the stable channel, then the switch between channels. An entry
// that cannot be used counts as no update, while an answer that cannot be read as a feed is an
// error.
TEST_F(UpdateServiceLinuxTest, ReadsTheFeedOfTheChosenChannelAndReportsFeedFailures)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        UpdateStatus expected;
        QString messageStart;
    };
    // The fixture runs as 1.2.0, so the first row is not newer. The entry without an address has
    // version 9, which would be newer, so the missing address alone rules it out.
    const Case cases[] = {
        {"same version",
         200,
         "<rss><item><enclosure url=\"https://x/p\" sparkle:os=\"linux\" sparkle:version=\"1.2.0\"/></item></rss>",
         UpdateStatus::upToDate,
         {}},
        {"no version",
         200,
         "<rss><item><enclosure url=\"https://x/p\" sparkle:os=\"linux\"/></item></rss>",
         UpdateStatus::upToDate,
         {}},
        {"no address",
         200,
         "<rss><item><enclosure sparkle:os=\"linux\" sparkle:version=\"9\"/></item></rss>",
         UpdateStatus::upToDate,
         {}},
        {"empty body", 200, "", UpdateStatus::error, QStringLiteral("Empty appcast response")},
        {"not XML", 200, "<rss><item>", UpdateStatus::error, QStringLiteral("appcast is not valid XML: ")},
        {"server error", 503, "down", UpdateStatus::error, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        FakeHttpServer::Answer a;
        a.status = c.status;
        a.body = c.body;
        server.enqueue("GET", QStringLiteral("/appcast.xml"), a);
        UpdateServiceLinux service(*prefs, config());
        test::await(service.checkForUpdates());
        EXPECT_EQ(service.state().status, c.expected);
        if (c.expected == UpdateStatus::error) {
            // The server error row has an empty start, which matches whatever the message is; the
            // next line makes sure there is one.
            EXPECT_TRUE(service.state().message.value_or("").startsWith(c.messageStart));
            EXPECT_FALSE(service.state().message.value_or("").isEmpty());
        }
        ASSERT_EQ(server.requests().size(), 1);
    }

    // The beta channel reads its own feed; switching to it checks at once.
    server.clearRequests();
    // The same version as the running one, so the check ends after the feed and needs no package.
    serveFeed(QStringLiteral("/appcast-beta.xml"), QStringLiteral("1.2.0"), QString());
    // Stored before the switch is announced, so that the check finds the beta feed as the one to
    // read.
    test::await(writeUpdateChannel(*prefs, UpdateChannel::beta));
    UpdateServiceLinux service(*prefs, config());
    test::await(service.onChannelChanged(UpdateChannel::beta));
    EXPECT_EQ(service.state().status, UpdateStatus::upToDate);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/appcast-beta.xml"));
    // Going back to stable does not check at once: the count stays at the one request made for
    // beta.
    test::await(service.onChannelChanged(UpdateChannel::stable));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateServiceLinuxTest, NoConnectionIsSaidInOneSentenceAndTheDetailIsLogged)
{
    UpdateServiceConfig c = config();
    // Nothing listens on port 1 of the loopback: the connection is refused.
    c.site = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    UpdateServiceLinux service(*prefs, c);
    test::await(service.checkForUpdates());
    EXPECT_EQ(service.state().status, UpdateStatus::error);
    EXPECT_EQ(
        service.state().message,
        std::optional<QString>(QStringLiteral("Could not check for updates: no connection to the update server.")));
    // An error that already has its own text is passed on unchanged; only the connection failure
    // above is replaced by a general sentence.
    EXPECT_EQ(updateCheckErrorText(PelError(QStringLiteral("Empty appcast response"))),
              QStringLiteral("Empty appcast response"));
}

// Without a package of its own to replace, the service reports the newer version but downloads
// nothing. installUpdate then opens the download page instead of relaunching.
TEST_F(UpdateServiceLinuxTest, OutsideAnAppImageOnlyPointsToTheDownloadPage)
{
    // An empty path is how the service learns that it does not run from an AppImage.
    appImage.clear();
    serveFeed(QStringLiteral("/appcast.xml"), QStringLiteral("2.0.0"), signer().sign(package));
    servePackage(package);
    UpdateServiceLinux service(*prefs, config());
    test::await(service.checkForUpdates());
    EXPECT_EQ(service.state().status, UpdateStatus::readyToInstall);
    EXPECT_EQ(service.state().version, QStringLiteral("2.0.0"));
    EXPECT_EQ(server.requests().size(), 1);  // the feed only
    test::await(service.installUpdate());
    ASSERT_EQ(opened.size(), 1);
    // Only the path is compared, since the server's port differs between runs.
    EXPECT_EQ(opened[0].path(), QStringLiteral("/download"));
    EXPECT_TRUE(relaunched.isEmpty());
}

// The download lands in its own folder and succeeds, so the failure comes only when the package is
// to be put beside a target whose folder is missing. The error must be reported and nothing
// relaunched.
TEST_F(UpdateServiceLinuxTest, AFailedSwapLeavesTheRunningPackageAlone)
{
    serveFeed(QStringLiteral("/appcast.xml"), QStringLiteral("1.3.0"), signer().sign(package));
    servePackage(package);
    appImage = dir.filePath(QStringLiteral("gone/Pelorin.AppImage"));  // its folder does not exist
    UpdateServiceLinux service(*prefs, config());
    test::await(service.checkForUpdates());
    ASSERT_EQ(service.state().status, UpdateStatus::readyToInstall);
    test::await(service.installUpdate());
    EXPECT_EQ(service.state().status, UpdateStatus::error);
    EXPECT_TRUE(service.state().message.value_or("").startsWith(QStringLiteral("Failed to install update: ")));
    EXPECT_TRUE(relaunched.isEmpty());
}

}  // namespace
