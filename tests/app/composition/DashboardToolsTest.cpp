// SPDX-License-Identifier: GPL-3.0-or-later
// The Dashboard's "Install now" as the program wires it: the packaged-tools
// installer fetches the signed manifest and the FFmpeg package from a host on
// loopback, puts ffprobe beside the program, and the dashboard tells each
// step and then finds ffprobe present.

#include "app/composition/ui/DashboardTools.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "support/tools/BinaryUpdate.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestCertificates.h"
#include "tests/views/dashboard/DashboardFixture.h"
#include "views/dashboard/FfprobeInstallStatus.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

namespace pel::app {
namespace {

using pel::test::FakeHttpServer;

// An Ed25519 key made for this run, standing in for the publisher's.
class TestPublisher {
public:
    // Each object makes its own key pair, so a signature from sign() verifies only against the
    // spkiBase64() of the same object. The object owns the key and frees it in the destructor.
    TestPublisher() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TestPublisher() { EVP_PKEY_free(m_key); }
    // Copying is off because two objects holding one m_key would both free it.
    TestPublisher(const TestPublisher&) = delete;
    TestPublisher& operator=(const TestPublisher&) = delete;

    // Puts a fixed 12-byte header before the 32-byte raw public key, which gives 44 bytes, or 60
    // characters once in Base64.
    QString spkiBase64() const
    {
        QByteArray raw(32, '\0');
        // In and out value: OpenSSL reads it as the room in the buffer and writes back the bytes
        // used. The same holds for the 64-byte signature in sign().
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return QString::fromLatin1((QByteArray::fromHex("302a300506032b6570032100") + raw).toBase64());
    }
    // Returns the signature as Base64 text, not as the raw 64 bytes.
    QByteArray sign(const QByteArray& bytes) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 hashes the message itself; OpenSSL
        // rejects a named digest here and signs only in one call over the whole message.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        QByteArray sig(64, '\0');
        size_t length = 64;
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
        EVP_MD_CTX_free(ctx);
        return sig.toBase64();
    }

private:
    EVP_PKEY* m_key;
};

// Builds the archive in memory and returns its bytes, so the same bytes can be both hashed for the
// manifest and served.
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes a second reference. zip_close() gives up the archive's own one, and without this the
    // buffer would be gone before it is read back.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // The member data is not copied: libzip reads it during zip_close(), so the members must live
    // until then.
    for (const auto& [path, data] : members)
        zip_file_add(archive, path.toUtf8().constData(),
                     zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0), ZIP_FL_ENC_UTF_8);
    // The archive is written only here, so its size and bytes can be asked for only afterwards.
    zip_close(archive);
    zip_stat_t st;
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep().
    zip_source_free(buffer);
    return bytes;
}

// Searches from the window down, so a notice bar placed outside the view is found too. The title
// must match exactly, and a hidden bar also counts.
bool noticeShown(QWidget& view, const QString& title)
{
    for (NoticeBar* bar : view.window()->findChildren<NoticeBar*>())
        if (bar->title() == title)
            return true;
    return false;
}

KitButton* stepButton(QWidget& view, const QString& label)
{
    // Widgets passed to deleteLater() stay in the tree until this event is delivered, so without
    // it the search could return a button from a discarded card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // a rebuild's old cards
    for (KitButton* b : view.findChildren<KitButton*>(QStringLiteral("next-step-button")))
        if (b->text() == label)
            return b;
    return nullptr;
}

TEST(DashboardTools, InstallNowPutsTheSignedFfprobeBesideTheProgramAndTheDashboardFindsIt)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("app"));
    const QString ffprobe = program + QStringLiteral("/ffmpeg/ffprobe");
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/ffmpeg")));
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    const TestPublisher publisher;
    const QByteArray archive =
        zipOf({{QStringLiteral("ffmpeg"), QByteArray("ffmpeg 7.1")}, {QStringLiteral("ffprobe"), QByteArray("probe")}});
    // The two-argument arg() fills both places in one pass, so a percent sign in the URL is not
    // taken for a placeholder. The hash comes from the very bytes the zip route serves.
    const QByteArray manifest =
        QStringLiteral(R"({"schema":"pel-binaries-manifest","version":1,"binaries":{"ffmpeg":{"version":"7.1",)"
                       R"("linux":{"url":"%1","sha256":"%2","members":["ffmpeg","ffprobe"]}}}})")
            .arg(server.url(QStringLiteral("/tools/ffmpeg.zip")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()))
            .toUtf8();
    bool signedManifest = false;  // first a host whose manifest does not verify
    server.route("GET", QStringLiteral("/binaries-manifest.json"), [manifest](const auto&) {
        FakeHttpServer::Answer a;
        a.body = manifest;
        return a;
    });
    // Captures by reference, so flipping signedManifest changes the next answer without a new
    // route. The manifest stays the same in both attempts; only the signature goes from 404 to
    // present.
    server.route("GET", QStringLiteral("/binaries-manifest.json.sig"), [&](const auto&) {
        FakeHttpServer::Answer a;
        a.contentType = "text/plain";
        a.status = signedManifest ? 200 : 404;
        a.body = signedManifest ? publisher.sign(manifest) + '\n' : QByteArray();
        return a;
    });
    server.route("GET", QStringLiteral("/tools/ffmpeg.zip"), [archive](const auto&) {
        FakeHttpServer::Answer a;
        a.contentType = "application/zip";
        a.body = archive;
        return a;
    });

    dashboard::fixture::DashboardFixture fx;
    BinaryUpdateOptions options;
    options.programFolder = program;
    options.manifestUrl = server.url(QStringLiteral("/binaries-manifest.json"));
    options.publicKeySpki = publisher.spkiBase64();
    options.preferences = &fx.prefs;
    // The server uses the test certificate, so its authority has to be supplied for the HTTPS
    // downloads to be accepted.
    options.extraCaCertificates = {test::sharedTestTls().authority};
    BinaryUpdate updater(options);
    FfmpegInstallController installer(updater);

    dashboard::DashboardLinks links = fx.links();
    DashboardToolLinks tools;
    tools.installer = &installer;
    tools.database = &*fx.database;
    tools.preferences = &fx.prefs;
    // Looks at the disk on every call, so the answer turns from empty to the path once the file is
    // there.
    tools.ffprobe = [ffprobe]() -> std::optional<QString> {
        if (QFile::exists(ffprobe))
            return ffprobe;
        return std::nullopt;
    };
    linkDashboardTools(links, tools);
    dashboard::StatsDashboardView view(links);
    view.show();
    QTRY_VERIFY(stepButton(view, QStringLiteral("Install now")) != nullptr);

    // A manifest that does not verify installs nothing and says why.
    stepButton(view, QStringLiteral("Install now"))->click();
    QTRY_VERIFY(noticeShown(view, QStringLiteral("FFprobe install failed")));
    EXPECT_FALSE(QFile::exists(ffprobe));
    EXPECT_FALSE(dashboard::ffprobeInstallStatus().state().busy);
    EXPECT_TRUE(dashboard::ffprobeInstallStatus().state().error.value_or(QString()).startsWith(
        QStringLiteral("Could not reinstall FFmpeg.")));
    // The failure leaves "Install now" to try again.
    QTRY_VERIFY(stepButton(view, QStringLiteral("Install now")) != nullptr);

    signedManifest = true;
    stepButton(view, QStringLiteral("Install now"))->click();
    // Checked before the event loop runs again, so the click itself must set busy.
    EXPECT_TRUE(dashboard::ffprobeInstallStatus().state().busy);
    QTRY_VERIFY(noticeShown(view, QStringLiteral("Installing FFprobe…")));
    QTRY_VERIFY(noticeShown(view, QStringLiteral("FFprobe installed — running codec analysis")));
    QFile installed(ffprobe);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // The 5 bytes "probe" tell the ffprobe member from the ffmpeg one, which holds "ffmpeg 7.1".
    EXPECT_EQ(installed.readAll(), QByteArray("probe"));
    EXPECT_EQ(dashboard::ffprobeInstallStatus().state().phase, QStringLiteral("installed"));
    // Found once installed: the step goes.
    QTRY_VERIFY(view.state().ffprobePresent == true);
    EXPECT_EQ(stepButton(view, QStringLiteral("Install now")), nullptr);
    QTRY_VERIFY(!view.reloading());
    // The status is reached through a free function and outlives this test's objects, so it is put
    // back to its default for whatever runs next in the process.
    dashboard::ffprobeInstallStatus().set({});
}

}  // namespace
}  // namespace pel::app
