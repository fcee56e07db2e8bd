// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/BinaryUpdate.h"

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>

using namespace pel;
using pel::test::FakeHttpServer;

namespace {

// An Ed25519 key made for this run, standing in for the publisher's.
class PublisherKey {
public:
    PublisherKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~PublisherKey() { EVP_PKEY_free(m_key); }
    // The destructor frees the key, so a copy would free the same EVP_PKEY a second time.
    PublisherKey(const PublisherKey&) = delete;
    PublisherKey& operator=(const PublisherKey&) = delete;

    // Builds the SubjectPublicKeyInfo by hand: a fixed 12-byte DER header for Ed25519 followed by
    // the 32 raw key bytes, 44 in all, which is the length BinaryManifestSig insists on.
    QString spkiBase64() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return QString::fromLatin1((QByteArray::fromHex("302a300506032b6570032100") + raw).toBase64());
    }
    // Ed25519 takes the whole message in one call and does its own hashing, so no digest is named.
    // A signature is always 64 bytes, which is why the buffer can be sized beforehand. The raw
    // bytes are returned so that a test can shorten or lengthen them before encoding.
    QByteArray signature(const QByteArray& bytes) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        QByteArray sig(64, '\0');
        size_t length = 64;
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    QString sign(const QByteArray& bytes) const { return QString::fromLatin1(signature(bytes).toBase64()); }

private:
    EVP_PKEY* m_key;
};

// Created on first use and then shared by the whole process, so the public key given to an updater
// in options() matches the signatures made in publish().
const PublisherKey& publisher()
{
    static const PublisherKey key;
    return key;
}

// Builds the archive entirely in memory. The entries point at the callers' data without copying
// it, so members must stay alive until zip_close(), which is when libzip reads them and writes the
// archive.
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close() drops the archive's own reference to the source. This extra one keeps the buffer
    // alive so the finished bytes can be read back, and zip_source_free() below releases it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [path, data] : members)
        zip_file_add(archive, path.toUtf8().constData(),
                     zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0), ZIP_FL_ENC_UTF_8);
    zip_close(archive);
    zip_stat_t st;
    // The size is only final after zip_close(), so this cannot move further up.
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened gives a marker text instead of empty bytes, so a missing file is
// not mistaken for an empty one and shows up plainly in a failed comparison.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Both arguments are pasted in as raw JSON. The version can therefore be given as 1.0 or as a
// quoted "1" to test its type, and binaries is the inside of the object without its braces.
QString manifestText(const QString& binaries, const QString& version = QStringLiteral("1"))
{
    return QStringLiteral(R"({"schema":"pel-binaries-manifest","version":%1,"binaries":{%2}})").arg(version, binaries);
}

// Has the length of a SHA-256 in hex, which is enough for the tests that only parse manifests and
// download nothing.
const QString kSha = QString(64, u'a');

TEST(BinaryManifest, ReadsOnlyValidDocumentsAndKeepsUsableBuilds)
{
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    const QString component = QStringLiteral(R"("ffmpeg":{"version":"7.1"})");
    // Each refused case departs from an accepted document in one respect. The version has to be a
    // whole JSON number no higher than 1: the text "1" and the real 1.0 are both refused. The
    // component has no build for any platform, and that alone does not make the document invalid.
    const Case cases[] = {
        {"version 1", manifestText(component), true},
        {"version 0", manifestText(component, QStringLiteral("0")), true},
        {"version 2", manifestText(component, QStringLiteral("2")), false},
        {"version as text", manifestText(component, QStringLiteral("\"1\"")), false},
        {"version real", manifestText(component, QStringLiteral("1.0")), false},
        {"no version", QStringLiteral(R"({"schema":"pel-binaries-manifest","binaries":{}})"), false},
        {"other schema", QStringLiteral(R"({"schema":"x","version":1,"binaries":{}})"), false},
        {"binaries not an object", QStringLiteral(R"({"schema":"pel-binaries-manifest","version":1,"binaries":[]})"),
         false},
        {"not JSON", QStringLiteral("{"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinariesManifest::fromJson(c.text).has_value(), c.accepted) << c.name;

    // The third placeholder takes a raw JSON array, so members that are not strings can be passed
    // too.
    const QString build = QStringLiteral(R"({"url":"%1","sha256":"%2","members":%3})");
    // Wraps a single build in an otherwise valid manifest and returns what is left of it. The
    // check on m separates the two outcomes: an unusable build is dropped, but the document around
    // it must still be accepted.
    const auto linuxOf = [&](const QString& url, const QString& sha, const QString& members) {
        const std::optional<BinariesManifest> m = BinariesManifest::fromJson(
            manifestText(QStringLiteral(R"("ffmpeg":{"version":"7.1","linux":%1})").arg(build.arg(url, sha, members))));
        EXPECT_TRUE(m);
        return m ? m->component(kFfmpegToolKey)->linux : std::nullopt;
    };
    const QString https = QStringLiteral("https://dl.example/ffmpeg.zip");
    // The number 3 is skipped and "ffmpeg" kept, so one bad member does not cost the whole build.
    // The assert guards the dereference on the next line.
    ASSERT_TRUE(linuxOf(https, kSha, QStringLiteral(R"([3,"ffmpeg"])")));
    EXPECT_EQ(linuxOf(https, kSha, QStringLiteral(R"([3,"ffmpeg"])"))->members, QStringList{QStringLiteral("ffmpeg")});
    // Everything but the scheme is valid here, so it is plain http that gets the build dropped.
    EXPECT_FALSE(linuxOf(QStringLiteral("http://dl.example/ffmpeg.zip"), kSha, QStringLiteral(R"(["ffmpeg"])")));
    EXPECT_FALSE(linuxOf(https, kSha, QStringLiteral("[]")));
    // Once the numbers are skipped no member remains, which ends the same way as the empty list
    // above.
    EXPECT_FALSE(linuxOf(https, kSha, QStringLiteral("[1,2]")));
    // 63 and 65 characters lie just either side of the required 64.
    EXPECT_FALSE(linuxOf(https, QString(63, u'a'), QStringLiteral(R"(["ffmpeg"])")));
    EXPECT_FALSE(linuxOf(https, QString(65, u'a'), QStringLiteral(R"(["ffmpeg"])")));
    EXPECT_TRUE(linuxOf(https, QString(64, u'z'), QStringLiteral(R"(["ffmpeg"])")));  // content is checked at install

    // Four entries go in and two come out. "bad" is not an object and "empty" has a blank version,
    // so both are dropped, while "b" survives and loses only its unusable dir.
    const std::optional<BinariesManifest> mixed = BinariesManifest::fromJson(manifestText(QStringLiteral(
        R"("b":{"version":"1","dir":7},"bad":3,"empty":{"version":""},"a":{"version":"2","dir":"tools"})")));
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->binaries.size(), 2);
    EXPECT_EQ(mixed->binaries[0].first, QStringLiteral("b"));  // document order
    EXPECT_FALSE(mixed->binaries[0].second.dir);
    EXPECT_EQ(mixed->binaries[1].second.dir, QStringLiteral("tools"));
}

TEST(BinaryManifest, DeclaredFoldersStayInsideTheProgramFolder)
{
    // nullopt means refused, whereas an empty declaration is accepted and stays empty, so the two
    // must not be merged. Backslashes become slashes before the checks, which is why "\x" is
    // refused just like an absolute path. Three levels are allowed and a fourth is not.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"tools/ffmpeg", QStringLiteral("tools/ffmpeg")},
        {"tools\\ffmpeg", QStringLiteral("tools/ffmpeg")},
        {"  ffmpeg ", QStringLiteral("ffmpeg")},
        {"", QString(QLatin1String(""))},
        {"a/b/c", QStringLiteral("a/b/c")},
        {"a/b/c/d", std::nullopt},
        {"tools/../x", std::nullopt},
        {"tools//x", std::nullopt},
        {"./x", std::nullopt},
        {"/opt/x", std::nullopt},
        {"\\x", std::nullopt},
        {"C:tools", std::nullopt},
        {"tools/has space", std::nullopt},
    };
    for (const auto& [declared, expected] : cases)
        EXPECT_EQ(normalizeDeclaredDir(QString::fromUtf8(declared)), expected) << declared;
    // The length limit is 64 characters: 65 is refused and 64 passes unchanged.
    EXPECT_EQ(normalizeDeclaredDir(QString(65, u'a')), std::nullopt);
    EXPECT_EQ(normalizeDeclaredDir(QString(64, u'a')), QString(64, u'a'));

    // The capitals matter: on a file system that ignores case, "PELORIN.EXE" would overwrite the
    // program just as the lower-case name would.
    for (const char* name : {"PELORIN.EXE", "Pel-Binaries-Installed.json", "pelorin", ""})
        EXPECT_FALSE(isAllowedMemberName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(isAllowedMemberName(QStringLiteral("ffprobe")));
    EXPECT_EQ(toolDisplayName(kTessalyToolKey), QStringLiteral("Tessaly"));
    // A tool without a display name of its own is shown by its key.
    EXPECT_EQ(toolDisplayName(QStringLiteral("other")), QStringLiteral("other"));
}

TEST(BinaryManifest, AcceptsOnlyTheExactBytesThePublisherSigned)
{
    const QByteArray manifest = manifestText(QStringLiteral(R"("ffmpeg":{"version":"7.1"})")).toUtf8();
    const BinaryManifestSig sig(publisher().spkiBase64());
    // The raw signature is cut to 63 bytes and stretched to 65 below. Both still encode to valid
    // Base64, so those cases test the length and not the decoding.
    const QByteArray raw = publisher().signature(manifest);
    PublisherKey other;
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> signature;
        bool valid;
    };
    // A line break after the signature is tolerated, since publish() serves its signature file
    // with one. One extra space in the manifest is not, although the JSON means the same: the
    // signature covers bytes, not content.
    const Case cases[] = {
        {"signed", manifest, publisher().sign(manifest), true},
        {"trailing line break", manifest, publisher().sign(manifest) + u'\n', true},
        {"white space changed", manifest + ' ', publisher().sign(manifest), false},
        {"other key", manifest, other.sign(manifest), false},
        {"63 bytes", manifest, QString::fromLatin1(raw.left(63).toBase64()), false},
        {"65 bytes", manifest, QString::fromLatin1((raw + 'x').toBase64()), false},
        {"not Base64", manifest, QStringLiteral("%%%"), false},
        {"none", manifest, std::nullopt, false},
        {"blank", manifest, QStringLiteral("  \n"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sig.verify(c.bytes, c.signature), c.valid) << c.name;

    EXPECT_EQ(sig.publicKey().size(), 32);
    // Decodes the key built into the program, so a mistyped constant would fail here.
    EXPECT_EQ(BinaryManifestSig(BinaryUpdate::builtInPublicKey()).publicKey().size(), 32);
    // 43 bytes fail on length alone. 44 bytes pass that check and fail on the DER header, so each
    // message is reached by its own input.
    const std::pair<QString, QString> broken[] = {
        {QString::fromLatin1(QByteArray(43, 'k').toBase64()), QStringLiteral("Ed25519 SPKI must be 44 bytes, got 43")},
        {QString::fromLatin1(QByteArray(44, 'k').toBase64()),
         QStringLiteral("Not an Ed25519 SubjectPublicKeyInfo (DER prefix mismatch)")},
    };
    for (const auto& [key, message] : broken) {
        try {
            BinaryManifestSig(key).publicKey();
            // Reached only when publicKey() did not throw; without it a key wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << "accepted " << message.toStdString();
        } catch (const PelError& e) {
            EXPECT_EQ(e.toString(), message);
        }
        // For the same broken keys verify() reports false and does not throw, so its callers get a
        // plain refusal.
        EXPECT_FALSE(BinaryManifestSig(key).verify(manifest, publisher().sign(manifest)));
    }
}

TEST(BinaryUpdateRules, BlockedVersionsAndPendingUpdates)
{
    // An unset or blank value blocks nothing, and spaces around a version are ignored. "7.1.0" is
    // blocked by "7.1", so the two are compared as versions and not as text.
    const std::tuple<const char*, std::optional<QString>, bool> blocked[] = {
        {"7.1", std::nullopt, false},           {"7.1", QStringLiteral(" "), false},
        {"7.1", QStringLiteral(" 7.1 "), true}, {"7.1.0", QStringLiteral("7.1"), true},
        {"7.2", QStringLiteral("7.1"), false},  {"nightly", QStringLiteral("7.1"), false},
    };
    for (const auto& [offered, value, expected] : blocked)
        EXPECT_EQ(isBlockedVersion(QString::fromUtf8(offered), value), expected) << offered;
    EXPECT_EQ(blockedVersionKey(kFfmpegToolKey).name(), QStringLiteral("pel_binary_blocked_ffmpeg"));

    // arg() replaces every %1, so one call fills in all three checksums. Against the record below,
    // ffmpeg is already at 7.1, tessaly-natives goes from 1.9 to 2.0, winonly has no Linux build
    // and extra was never installed.
    const std::optional<BinariesManifest> manifest = BinariesManifest::fromJson(manifestText(
        QStringLiteral(
            R"("ffmpeg":{"version":"7.1","linux":{"url":"https://x/f.zip","sha256":"%1","members":["ffmpeg"]}},)"
            R"("tessaly-natives":{"version":"2.0","linux":{"url":"https://x/t.zip","sha256":"%1","members":["libw.so"]}},)"
            R"("winonly":{"version":"1.0"},)"
            R"("extra":{"version":"3.0","linux":{"url":"https://x/e.zip","sha256":"%1","members":["e"]}})")
            .arg(kSha)));
    ASSERT_TRUE(manifest);
    const InstalledToolVersions record{{QStringLiteral("ffmpeg"), QStringLiteral("7.1")},
                                       {QStringLiteral("tessaly-natives"), QStringLiteral("1.9")}};
    // Two updates remain, in the order of the manifest. A tool missing from the record counts as
    // pending.
    EXPECT_EQ(selectPendingUpdates(*manifest, record, {}),
              (QList<PendingToolUpdate>{{QStringLiteral("tessaly-natives"), QStringLiteral("2.0")},
                                        {QStringLiteral("extra"), QStringLiteral("3.0")}}));
    // The third argument maps a tool to its blocked version; blocking 3.0 of extra takes only that
    // one out.
    EXPECT_EQ(selectPendingUpdates(*manifest, record, {{QStringLiteral("extra"), QStringLiteral("3.0")}}),
              (QList<PendingToolUpdate>{{QStringLiteral("tessaly-natives"), QStringLiteral("2.0")}}));

    // These names become folders below ".previous". A space or slash turns into an underscore, so
    // "7.1 beta/2" stays a single folder. A blank name or one with a leading dot falls back to
    // "bundled".
    const std::pair<const char*, const char*> folders[] = {{"7.1", "7.1"},
                                                           {"7.1 beta/2", "7.1_beta_2"},
                                                           {".hidden", "bundled"},
                                                           {"  ", "bundled"},
                                                           {"1.0+build", "1.0+build"}};
    for (const auto& [version, folder] : folders)
        EXPECT_EQ(versionFolderName(QString::fromUtf8(version)), QString::fromUtf8(folder)) << version;
    // Long versions are cut, here from 70 characters to 64.
    EXPECT_EQ(versionFolderName(QString(70, u'v')).size(), 64);
}

// The publisher's download host on loopback, and a program folder with the
// tool files that came with the build.
class BinaryUpdateHost : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The paths build on one another through member initialisers, so dir, program and ffmpegFolder
    // must stay declared in this order.
    QString program = dir.filePath(QStringLiteral("app"));
    QString ffmpegFolder = program + QStringLiteral("/ffmpeg");
    // It has to speak TLS, because a manifest entry with an http address loses its build.
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    // Outlives the updaters a test creates, so a setting stored for one is still there for the
    // next.
    MemoryPreferences prefs;

    // What the host answers now; a later publication replaces it.
    std::shared_ptr<QHash<QString, FakeHttpServer::Answer>> served =
        std::make_shared<QHash<QString, FakeHttpServer::Answer>>();

    void SetUp() override
    {
        // Routes are set up once, but each handler looks up its answer when the request arrives.
        // That is how a later publish() takes effect without new routes. A path with nothing
        // published gets a default answer.
        for (const QString& path : {QStringLiteral("/binaries-manifest.json"),
                                    QStringLiteral("/binaries-manifest.json.sig"), QStringLiteral("/tools/ffmpeg.zip")})
            server.route("GET", path, [served = served, path](const auto&) { return served->value(path); });
        QDir().mkpath(ffmpegFolder);
        // Stands for the tool shipped with the build. No installed record is written beside it, so
        // its version is unknown to the updater.
        QFile bundled(ffmpegFolder + QStringLiteral("/ffmpeg"));
        ASSERT_TRUE(bundled.open(QIODevice::WriteOnly));
        bundled.write("bundled ffmpeg");
    }

    // Returned by value, so a test can change one field, such as the public key, before building
    // its updater. The clock is fixed because the time ends up in the record of the kept files.
    BinaryUpdateOptions options()
    {
        BinaryUpdateOptions o;
        o.programFolder = program;
        o.manifestUrl = server.url(QStringLiteral("/binaries-manifest.json"));
        o.publicKeySpki = publisher().spkiBase64();
        o.preferences = &prefs;
        o.extraCaCertificates = {test::sharedTestTls().authority};
        o.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC); };
        return o;
    }

    // Serves a manifest offering `version` of FFmpeg as this zip, signed or not.
    QByteArray publish(const QString& version, const QByteArray& archive, std::optional<QString> checksum = {},
                       bool sign = true, const QString& members = QStringLiteral(R"(["ffmpeg","ffprobe"])"))
    {
        // Without an explicit checksum the manifest carries the true hash of the archive; passing
        // one is how a test creates a mismatch.
        const QByteArray manifest =
            manifestText(QStringLiteral(R"("ffmpeg":{"version":"%1","linux":{"url":"%2","sha256":"%3","members":%4}})")
                             .arg(version, server.url(QStringLiteral("/tools/ffmpeg.zip")).toString(),
                                  checksum.value_or(sha256Hex(archive)), members))
                .toUtf8();
        FakeHttpServer::Answer doc;
        doc.body = manifest;
        served->insert(QStringLiteral("/binaries-manifest.json"), doc);
        FakeHttpServer::Answer sig;
        sig.contentType = "text/plain";
        sig.status = sign ? 200 : 404;
        // Signs exactly the bytes being served. When unsigned, the signature address answers 404
        // with an empty body, while the manifest itself stays available.
        sig.body = sign ? publisher().sign(manifest).toLatin1() + '\n' : QByteArray();
        served->insert(QStringLiteral("/binaries-manifest.json.sig"), sig);
        FakeHttpServer::Answer zip;
        zip.contentType = "application/zip";
        zip.body = archive;
        served->insert(QStringLiteral("/tools/ffmpeg.zip"), zip);
        return manifest;
    }

    // Counts archive downloads only, so a test can tell that an updater read the manifest but
    // fetched no tool.
    int archiveRequests() const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == QStringLiteral("/tools/ffmpeg.zip");
        return n;
    }
    // Looks for what an interrupted install would leave: hidden zip files and ".new" files.
    // Without QDir::Hidden the names with a leading dot would not be listed and the check would
    // pass for nothing.
    QStringList leftovers() const
    {
        return QDir(ffmpegFolder)
            .entryList(QStringList{QStringLiteral(".*.zip"), QStringLiteral("*.new")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(BinaryUpdateHost, InstallsASignedNewerToolAndKeepsTheReplacedFiles)
{
    // The tools sit in a "bin" folder inside the archive but must land directly in the tool
    // folder. README is in the archive and not among the manifest's members, so it must not be
    // written.
    const QByteArray archive = zipOf({{QStringLiteral("bin/ffmpeg"), QByteArray("ffmpeg 7.1")},
                                      {QStringLiteral("bin/ffprobe"), QByteArray("ffprobe 7.1")},
                                      {QStringLiteral("README"), QByteArray("not listed")}});
    publish(QStringLiteral("7.1"), archive);
    BinaryUpdate updater(options());
    EXPECT_EQ(test::await(updater.checkAndApply()), QStringList{kFfmpegToolKey});

    EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffmpeg")), QByteArray("ffmpeg 7.1"));
    EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffprobe")), QByteArray("ffprobe 7.1"));
    EXPECT_FALSE(QFile::exists(ffmpegFolder + QStringLiteral("/README")));
    // zipOf() sets no permissions on its entries, so the executable bit has to come from the
    // installer.
    EXPECT_TRUE(QFile::permissions(ffmpegFolder + QStringLiteral("/ffprobe")) & QFileDevice::ExeOwner);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(updater.installedVersionOf(kFfmpegToolKey), QStringLiteral("7.1"));

    // The files that came with the build wait in ".previous/bundled" with their record.
    const QString kept = ffmpegFolder + QStringLiteral("/.previous/bundled");
    EXPECT_EQ(fileBytes(kept + QStringLiteral("/ffmpeg")), QByteArray("bundled ffmpeg"));
    const std::optional<Json> record = parseJson(fileBytes(kept + QStringLiteral("/kept.json")));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["schema"], "pel-binary-previous");
    EXPECT_EQ((*record)["binaryVersion"], "bundled");
    EXPECT_EQ((*record)["exportedAt"], "2026-03-01T09:00:00.000Z");
    EXPECT_EQ((*record)["files"]["ffmpeg"], sha256Hex("bundled ffmpeg").toStdString());
    EXPECT_FALSE(record->at("files").contains("ffprobe"));  // nothing was there to keep

    // The same version again is not newer: nothing is fetched.
    const int fetched = archiveRequests();
    EXPECT_TRUE(test::await(updater.checkAndApply()).isEmpty());
    EXPECT_EQ(archiveRequests(), fetched);

    // A newer one replaces the kept version: one set-aside version per folder.
    publish(QStringLiteral("7.2"), zipOf({{QStringLiteral("ffmpeg"), QByteArray("ffmpeg 7.2")}}));
    // This archive has no ffprobe although the manifest still lists it, and the update counts as
    // installed all the same.
    EXPECT_EQ(test::await(updater.checkAndApply()), QStringList{kFfmpegToolKey});
    // Only 7.1 is left: the "bundled" folder from the first update is gone.
    EXPECT_EQ(QDir(ffmpegFolder + QStringLiteral("/.previous")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("7.1")});
    EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/.previous/7.1/ffmpeg")), QByteArray("ffmpeg 7.1"));
}

TEST_F(BinaryUpdateHost, NothingIsInstalledFromAnUnverifiedManifestOrAMismatchedArchive)
{
    const QByteArray archive = zipOf({{QStringLiteral("ffmpeg"), QByteArray("evil ffmpeg")}});
    // Fields left at their defaults describe a valid publication, so each case below breaks one
    // thing only.
    struct Case {
        const char* name;
        bool sign;
        std::optional<QString> checksum;
        QByteArray key;  // empty: the publisher's
        QString members = QStringLiteral(R"(["ffmpeg"])");
    };
    PublisherKey other;
    // The last case is properly signed and has the right checksum; a single protected name among
    // its members is enough to stop the whole install, ffmpeg included.
    const Case cases[] = {
        {"no signature", false, std::nullopt, {}},
        {"signed by someone else", true, std::nullopt, other.spkiBase64().toLatin1()},
        {"checksum of other bytes", true, sha256Hex("other bytes"), {}},
        {"names a protected file",
         true,
         std::nullopt,
         {},
         QStringLiteral(R"(["ffmpeg","pel-binaries-installed.json"])")},
    };
    // The cases share one program folder, so a file left by one would also fail those after it.
    // Besides the empty result, the checks cover the disk: the old tool is untouched, and there is
    // no record, no kept version and no temporary file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(QStringLiteral("9.0"), archive, c.checksum, c.sign, c.members);
        BinaryUpdateOptions o = options();
        if (!c.key.isEmpty())
            o.publicKeySpki = QString::fromLatin1(c.key);
        BinaryUpdate updater(o);
        EXPECT_TRUE(test::await(updater.checkAndApply()).isEmpty());
        EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffmpeg")), QByteArray("bundled ffmpeg"));
        EXPECT_FALSE(QFile::exists(program + QStringLiteral("/ffmpeg/") + kInstalledRecordName));
        EXPECT_FALSE(QDir(ffmpegFolder + QStringLiteral("/.previous")).exists());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(BinaryUpdateHost, AChecksumInCapitalsMatchesAndAReadOnlyFolderDownloadsNothing)
{
    const QByteArray archive = zipOf({{QStringLiteral("ffmpeg"), QByteArray("ffmpeg 8")}});
    publish(QStringLiteral("8.0"), archive, sha256Hex(archive).toUpper());
    BinaryUpdate updater(options());
    // Passed straight to installComponent(), so the capitals reach the comparison with the
    // downloaded bytes. Hex digits mean the same in either case, and a strict text comparison
    // would refuse a good archive.
    BinaryBuild build{server.url(QStringLiteral("/tools/ffmpeg.zip")).toString(),
                      sha256Hex(archive).toUpper(),
                      {QStringLiteral("ffmpeg")}};
    EXPECT_TRUE(test::await(updater.installComponent(kFfmpegToolKey, build, ffmpegFolder)));

    // A folder that cannot be made stands for a read-only mount (tests may run as root).
    QFile blocker(dir.filePath(QStringLiteral("mount")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int before = archiveRequests();
    // The target lies below a regular file, so creating it fails even for root, whom permission
    // bits would not stop. The unchanged count shows that the folder is tried before anything is
    // downloaded.
    EXPECT_FALSE(
        test::await(updater.installComponent(kFfmpegToolKey, build, blocker.fileName() + QStringLiteral("/ffmpeg"))));
    EXPECT_EQ(archiveRequests(), before);
}

TEST_F(BinaryUpdateHost, ToolFoldersResolveOnlyInsideTheProgramFolder)
{
    BinaryUpdate updater(options());
    const QString base = QDir::cleanPath(program);
    // ffmpeg has a folder of its own, and kTessalyToolKey goes into the program folder itself. An
    // unknown tool has no default and can be placed only when the manifest declares a folder for
    // it.
    EXPECT_EQ(updater.installDirFor(kFfmpegToolKey, std::nullopt), base + QStringLiteral("/ffmpeg"));
    EXPECT_EQ(updater.installDirFor(kTessalyToolKey, std::nullopt), base);
    EXPECT_EQ(updater.installDirFor(QStringLiteral("other"), std::nullopt), std::nullopt);
    EXPECT_EQ(updater.installDirFor(QStringLiteral("other"), QStringLiteral("tools/x")),
              base + QStringLiteral("/tools/x"));
    // A bad declaration gives no folder at all; it does not fall back to the tool's default.
    EXPECT_EQ(updater.installDirFor(kFfmpegToolKey, QStringLiteral("../outside")), std::nullopt);
    EXPECT_EQ(updater.recordDir(), base + QStringLiteral("/ffmpeg"));
}

TEST_F(BinaryUpdateHost, TheLaunchCheckInstallsOrOffersByTheAutomaticSetting)
{
    // The three blocks below share the preferences and the files on disk, so their order counts:
    // the first two must leave the bundled tool in place for the third to replace.
    publish(QStringLiteral("7.5"), zipOf({{QStringLiteral("ffmpeg"), QByteArray("ffmpeg 7.5")}}));
    {
        test::await(kAutoUpdateKey.store(prefs, false));
        BinaryUpdate updater(options());
        // Has to be connected before the launch check, or the single notice would be missed.
        QSignalSpy notices(&updater, &BinaryUpdate::noticeChanged);
        test::await(updater.runAtLaunch());
        // The notice holds two lists, tools installed and tools offered. With automatic updates
        // off only the second is filled, and the file on disk stays as it was.
        EXPECT_EQ(updater.notice(), (ToolUpdateNotice{{}, {PendingToolUpdate{kFfmpegToolKey, QStringLiteral("7.5")}}}));
        EXPECT_EQ(notices.count(), 1);
        EXPECT_TRUE(updater.recheckScheduled());
        EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffmpeg")), QByteArray("bundled ffmpeg"));
    }
    {
        test::await(blockedVersionKey(kFfmpegToolKey).store(prefs, QStringLiteral("7.5")));
        BinaryUpdate updater(options());
        test::await(updater.runAtLaunch());
        EXPECT_TRUE(updater.notice().isEmpty());  // the blocked version is not offered
        // Left in place, the block would also keep the automatic install below from happening.
        test::await(blockedVersionKey(kFfmpegToolKey).remove(prefs));
    }
    {
        test::await(kAutoUpdateKey.store(prefs, true));
        BinaryUpdate updater(options());
        test::await(updater.runAtLaunch());
        // The same publication now appears in the installed list, and nothing is left to offer.
        EXPECT_EQ(updater.notice(), (ToolUpdateNotice{{kFfmpegToolKey}, {}}));
        EXPECT_FALSE(updater.recheckScheduled());
        EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffmpeg")), QByteArray("ffmpeg 7.5"));
        updater.clearNotice();
        EXPECT_TRUE(updater.notice().isEmpty());
    }
}

TEST_F(BinaryUpdateHost, AForcedReinstallKeepsNothingAndRecordsTheVersion)
{
    publish(QStringLiteral("7.0"), zipOf({{QStringLiteral("ffmpeg"), QByteArray("ffmpeg 7.0")}}));
    BinaryUpdate updater(options());
    // Unlike checkAndApply(), this overwrites the bundled file without setting it aside, so no
    // ".previous" folder appears.
    EXPECT_TRUE(test::await(updater.reinstall(kFfmpegToolKey)));
    EXPECT_EQ(fileBytes(ffmpegFolder + QStringLiteral("/ffmpeg")), QByteArray("ffmpeg 7.0"));
    EXPECT_FALSE(QDir(ffmpegFolder + QStringLiteral("/.previous")).exists());
    EXPECT_EQ(updater.installedVersionOf(kFfmpegToolKey), QStringLiteral("7.0"));
    // The manifest has no such tool, which is reported as false and not as an error.
    EXPECT_FALSE(test::await(updater.reinstall(QStringLiteral("not-offered"))));

    FfmpegInstallController controller(updater);
    QList<FfmpegInstallState> seen;
    // Copies the state at each signal, because by the time reinstall() returns only the final one
    // can still be read.
    QObject::connect(&controller, &FfmpegInstallController::stateChanged, [&] { seen.append(controller.state()); });
    // 7.0 is already installed and recorded, yet it is installed again and counted: a reinstall
    // does not ask whether the version is newer.
    EXPECT_EQ(test::await(controller.reinstall()), 1);
    // One change for the start and one for the end. The assert also protects the indexing below.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].busy);
    EXPECT_EQ(seen[0].status, QStringLiteral("downloading and verifying…"));
    EXPECT_EQ(controller.state().status, QStringLiteral("installed"));

    served->insert(QStringLiteral("/binaries-manifest.json.sig"), FakeHttpServer::Answer{});  // no valid signature now
    // The failure comes back as a count of 0 and a message in the state. Busy must be cleared on
    // this path too, or the controller would seem to be working for ever.
    EXPECT_EQ(test::await(controller.reinstall()), 0);
    EXPECT_FALSE(controller.state().busy);
    EXPECT_TRUE(controller.state().error.value_or(QString()).startsWith(QStringLiteral("Could not reinstall FFmpeg.")));
}

}  // namespace
