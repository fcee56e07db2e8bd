// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/LibraryExport.h"
#include "core/diag/ErrorJournal.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace pel;
using namespace pel::backup;
using json = nlohmann::ordered_json;

namespace {

// Follows a backup from key to opened library: key derivation, packing and decoding of the
// container, validation of the JSON, choice of the file and finally the whole opening with its
// journal. smallEnvelope is the common input, and packBackupPayloadNow turns it into the
// containers that the later tests decode, locate and open. Failures travel in two ways:
// decodeBackupBytesNow returns them in its result, while validateLibraryExport, locateBackup and
// openBackupFile throw BackupOpenError.
json smallEnvelope()
{
    json e;
    e["schema"] = "pel-library-export";
    e["exportedAt"] = "2026-03-14T09:05:00.000";
    e["version"] = 5;
    e["libraryRoots"] = json::array({json{{"id", 1}, {"path", "/media/tv"}, {"type", "tv"}, {"lastScan", nullptr}}});
    e["libraryEpisodes"] = json::array();
    e["libraryMovies"] = json::array();
    return e;
}

// Turns a thrown BackupOpenError into its message so that tests can compare texts. A normal return
// gives a marker rather than an empty string, and any other exception type passes through and
// fails the test.
QString failureMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BackupOpenError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// A legacy container as older versions wrote it: salt, vector, CBC text.
QByteArray legacyContainer(const QByteArray& plain, const QString& key)
{
    // Fixed values make the container the same on every run. The salt comes first in the file, so
    // its byte 7 also keeps the container from starting with 2, the mark of the current encrypted
    // form.
    const QByteArray salt(16, '\x07');
    const QByteArray iv(16, '\x09');
    const QByteArray k = deriveBackupKey(key, salt);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // CBC padding adds between 1 and 16 bytes, so 16 spare bytes are enough: 32 bytes of input
    // become 48, and so do 33. The excess is cut off once the real length is known.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    // Writes the last, padded block directly behind the len bytes already produced; without this
    // call the text would be incomplete and could not be decrypted.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(len + tail);
    return salt + iv + out;
}

}  // namespace

TEST(BackupKey, DerivesThePublishedPbkdf2Sha256Vectors)
{
    // The third argument is the iteration count. Known vectors pin the algorithm itself: a round
    // trip alone would still pass if derivation changed on both sides, yet existing backups would
    // no longer open.
    EXPECT_EQ(deriveBackupKey(QStringLiteral("password"), "salt", 1).toHex(),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(deriveBackupKey(QStringLiteral("password"), "salt", 4096).toHex(),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // The key text is used exactly as given; trimming is the opener's business.
    EXPECT_NE(deriveBackupKey(QStringLiteral(" password"), "salt", 1),
              deriveBackupKey(QStringLiteral("password"), "salt", 1));
}

TEST(BackupContainer, PackedPlainAndEncryptedFormsDecodeToTheEnvelope)
{
    const json envelope = smallEnvelope();
    const BackupPayload plain = packBackupPayloadNow(envelope, std::nullopt);
    // Without a key the container is nothing but the gzip stream, which is why gzipBytes equals
    // the full size.
    EXPECT_TRUE(isGzipData(plain.bytes));
    EXPECT_EQ(plain.gzipBytes, plain.bytes.size());
    EXPECT_EQ(plain.jsonBytes, qint64(envelope.dump().size()));
    EXPECT_EQ(decodeBackupBytesNow(plain.bytes, std::nullopt).data, envelope);

    const BackupPayload a = packBackupPayloadNow(envelope, QStringLiteral("key-one"));
    const BackupPayload b = packBackupPayloadNow(envelope, QStringLiteral("key-one"));
    EXPECT_EQ(a.bytes[0], 2);
    // The encrypted layout is one format byte, 16 bytes of salt, a 12-byte nonce, the encrypted
    // gzip data and a 16-byte tag. That is 45 bytes of overhead, so 300 bytes of gzip would give
    // 345.
    EXPECT_EQ(a.bytes.size(), 1 + 16 + 12 + a.gzipBytes + 16);
    EXPECT_NE(a.bytes, b.bytes) << "salt and nonce are new for every backup";
    EXPECT_EQ(decodeBackupBytesNow(a.bytes, QStringLiteral("key-one")).data, envelope);
    EXPECT_EQ(decodeBackupBytesNow(b.bytes, QStringLiteral("key-one")).data, envelope);
}

TEST(BackupContainer, TellsAWrongKeyFromADamagedOrForeignFile)
{
    const QByteArray sealed = packBackupPayloadNow(smallEnvelope(), QStringLiteral("right")).bytes;
    // Used for a keyless case: half of this stream still starts like gzip, so it is reported as
    // damaged, whereas bytes that resemble neither gzip nor JSON are reported as not being a
    // backup.
    const QByteArray gzip = packBackupPayloadNow(smallEnvelope(), std::nullopt).bytes;
    // Flipped rather than overwritten: the sealed bytes are random, so a fixed value is sometimes already there.
    QByteArray oneByteChanged = sealed;
    // The header takes bytes 0 to 28, so byte 40 lies in the encrypted data. XOR with a non-zero
    // value is certain to change it.
    oneByteChanged[40] = char(oneByteChanged[40] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> key;
        QString message;
        bool wrongKey;
    };
    const QString tooLarge = QStringLiteral(
        "That backup is too large to open. A Pelorin backup is never this big, so it is probably not one.");
    // Length decides between the two messages. 44 bytes are one short of the 45 that the header
    // and tag need, so the file is called damaged whatever the key. With three bytes missing from
    // the end the length is still plausible, but authentication fails, and that cannot be told
    // from a wrong key. The 50-byte case does not start with 2 and is taken as legacy: after 32
    // bytes of salt and vector 18 remain, which is not a whole number of 16-byte blocks.
    const Case cases[] = {
        {"wrong key", sealed, QStringLiteral("wrong"), wrongKeyMessage(), true},
        {"cut to 44 bytes", sealed.left(44), QStringLiteral("right"), damagedBackupMessage(), false},
        {"cut after byte 45", sealed.left(sealed.size() - 3), QStringLiteral("right"), wrongKeyMessage(), true},
        {"one byte changed", oneByteChanged, QStringLiteral("right"), wrongKeyMessage(), true},
        {"empty with key", QByteArray(), QStringLiteral("right"), damagedBackupMessage(), false},
        {"legacy length not a multiple of 16", QByteArray(50, '\x01'), QStringLiteral("right"), damagedBackupMessage(),
         false},
        {"neither gzip nor JSON", QByteArray("hello there"), std::nullopt, notABackupMessage(), false},
        {"damaged gzip stream", gzip.left(gzip.size() / 2), std::nullopt, damagedBackupMessage(), false},
        {"gzip of something not JSON", gzipCompress("not json"), std::nullopt, damagedBackupMessage(), false},
        {"malformed UTF-8", QByteArray("{\"a\":\"\xC3\x28\"}"), std::nullopt, notABackupMessage(), false},
    };
    for (const Case& c : cases) {
        const BackupDecodeResult r = decodeBackupBytesNow(c.bytes, c.key);
        EXPECT_FALSE(r.data.has_value()) << c.name;
        EXPECT_EQ(r.error.value_or(QString()), c.message) << c.name;
        EXPECT_EQ(r.wrongKey, c.wrongKey) << c.name;
    }
    // Inflation stops at the cap: one byte over is too large, exactly the cap is read.
    const QByteArray big = gzipCompress(QByteArray(200000, ' ') + "{}");
    // The stream inflates to 200000 spaces plus two braces, 200002 bytes in all. The cap applies
    // to that inflated size, not to the much smaller compressed one. Leading spaces are valid
    // JSON, so the second call succeeds.
    EXPECT_EQ(decodeBackupBytesNow(big, std::nullopt, 200001).error.value_or(QString()), tooLarge);
    EXPECT_TRUE(decodeBackupBytesNow(big, std::nullopt, 200002).data.has_value());
}

TEST(BackupContainer, ReadsUncompressedJsonAndLegacyContainers)
{
    const json envelope = smallEnvelope();
    const QByteArray text = QByteArray::fromStdString(envelope.dump());
    EXPECT_EQ(decodeBackupBytesNow(text, std::nullopt).data, envelope);
    const QByteArray legacy = legacyContainer(gzipCompress(text), QStringLiteral("old key"));
    // The first byte tells the formats apart, so a legacy salt starting with 2 would make this
    // test exercise the wrong path.
    ASSERT_NE(legacy[0], 2);
    EXPECT_EQ(decodeBackupBytesNow(legacy, QStringLiteral("old key")).data, envelope);
    // The legacy form has no authentication tag, yet a wrong key must still be reported as one.
    // The fixed salt and vector keep this outcome the same on every run.
    EXPECT_TRUE(decodeBackupBytesNow(legacy, QStringLiteral("other")).wrongKey);
}

TEST(LibraryExportValidation, RefusesWhatIsNotALibraryExport)
{
    const auto withKeys = [](json extra) {
        json v = json::object();
        for (auto& [k, val] : extra.items())
            v[k] = val;
        return v;
    };
    const QString newer =
        QStringLiteral("This backup was made by a newer version of Pelorin. Update Pelorin, then restore it.");
    const QString tooMany = QStringLiteral(
        "This backup holds more pipelines or conversion profiles than Pelorin can restore, so it was not opened.");
    struct Case {
        const char* name;
        json value;
        QString message;  // empty: accepted
    };
    // The rules shown here: a foreign schema is refused even if a library list is present, a
    // missing schema or version is accepted, a version must be a number no higher than 5, and
    // known lists must be arrays. The limit of 1000 is inclusive and applies to templates and
    // profiles separately. The long lists hold plain zeros, so their entries are not checked at
    // this stage.
    const std::vector<Case> cases = {
        {"array", json::array(), notABackupMessage()},
        {"dashboard layout", withKeys({{"schema", "pel-dashboard-layout"}, {"libraryMovies", json::array()}}),
         QStringLiteral("That file is a dashboard layout, not a library backup.")},
        {"unknown schema", withKeys({{"schema", "pel-other"}}),
         QStringLiteral("That file is another kind of Pelorin file, not a library backup.")},
        {"version as text", withKeys({{"version", "5"}, {"libraryMovies", json::array()}}), notABackupMessage()},
        {"version 6", withKeys({{"version", 6}, {"libraryMovies", json::array()}}), newer},
        {"version -3", withKeys({{"version", -3}, {"libraryMovies", json::array()}}), QString()},
        {"only movies, no schema or version", withKeys({{"libraryMovies", json::array()}}), QString()},
        {"roots not a list", withKeys({{"libraryRoots", json::object()}}), notABackupMessage()},
        {"1001 templates",
         withKeys({{"libraryRoots", json::array()}, {"pipelineTemplates", json(std::vector<int>(1001))}}), tooMany},
        {"1000 templates",
         withKeys({{"libraryRoots", json::array()}, {"pipelineTemplates", json(std::vector<int>(1000))}}), QString()},
        {"1001 profiles",
         withKeys({{"libraryRoots", json::array()}, {"transcodeProfiles", json(std::vector<int>(1001))}}), tooMany},
    };
    for (const Case& c : cases) {
        const QString got = failureMessage([&] { validateLibraryExport(c.value); });
        EXPECT_EQ(got, c.message.isEmpty() ? QStringLiteral("<no failure>") : c.message) << c.name;
    }
    EXPECT_EQ(validateLibraryExport(smallEnvelope()).count("libraryRoots"), 1);
    // The envelope has no such list; its absence gives 0 rather than an error.
    EXPECT_EQ(validateLibraryExport(smallEnvelope()).count("statsSnapshots"), 0);
}

TEST(BackupLocation, FindsTheExportToOpenFromWhatTheUserChose)
{
    test::TempDir dir;
    // A real container is needed because one file below has a name that says nothing about
    // encryption, so its content has to. Files whose content does not matter here just hold "x".
    const QByteArray sealed = packBackupPayloadNow(smallEnvelope(), QStringLiteral("k")).bytes;
    dir.write(QStringLiteral("backups/pel_backup_2026-03-13T10-00-00/library_export.json"), "x");
    dir.write(QStringLiteral("backups/pel_backup_2026-03-13T10-00-00/backup_manifest.json"), "{}");
    dir.write(QStringLiteral("backups/pel_backup_2026-03-14T10-00-00/library_export.pel.enc"), sealed);
    dir.write(QStringLiteral("backups/pel_backup_2026-03-14T10-00-00/backup_manifest.json"), "{}");
    // Newer, but killed before its manifest: never offered.
    dir.write(QStringLiteral("backups/pel_backup_2026-03-16T10-00-00/library_export.json"), "x");
    dir.write(QStringLiteral("backups/pel_backup_2026-03-15T10-00-00/notes.txt"), "x");
    dir.write(QStringLiteral("backups/other/library_export.json"), "x");
    dir.write(QStringLiteral("both/library_export.json"), "x");
    dir.write(QStringLiteral("both/library_export.pel.enc"), sealed);
    dir.write(QStringLiteral("loose/backup.dat"), sealed);
    dir.write(QStringLiteral("loose/export.json"), "{}");
    dir.write(QStringLiteral("loose/named.enc"), "{}");
    QDir(dir.path()).mkpath(QStringLiteral("empty"));

    // Of the dated folders, the one from the 16th lacks a manifest and the one from the 15th lacks
    // an export, which leaves the 13th and the 14th; the later one wins. The folder named "other"
    // is not picked either.
    const BackupFileRef newest = locateBackup(dir.filePath(QStringLiteral("backups/")));
    EXPECT_EQ(newest.path,
              dir.filePath(QStringLiteral("backups/pel_backup_2026-03-14T10-00-00/library_export.pel.enc")));
    EXPECT_TRUE(newest.encrypted);
    // Set when the user pointed at a folder that holds backups, and without the trailing slash
    // that was typed. Choosing a single backup folder leaves it empty, as the next block shows.
    EXPECT_EQ(newest.chosenFolder, dir.filePath(QStringLiteral("backups")));

    const BackupFileRef one = locateBackup(dir.filePath(QStringLiteral("backups/pel_backup_2026-03-13T10-00-00")));
    EXPECT_FALSE(one.encrypted);
    EXPECT_FALSE(one.chosenFolder.has_value());
    // With both forms side by side the plain export is preferred. This folder has no manifest, so
    // one is not required when the export's own folder is chosen directly.
    EXPECT_EQ(locateBackup(dir.filePath(QStringLiteral("both"))).path,
              dir.filePath(QStringLiteral("both/library_export.json")));
    EXPECT_TRUE(locateBackup(dir.filePath(QStringLiteral("loose/backup.dat"))).encrypted);
    EXPECT_FALSE(locateBackup(dir.filePath(QStringLiteral("loose/export.json"))).encrypted);
    // The ending .enc is enough, even though the content is plain JSON. A file that does not exist
    // gives false instead of an exception.
    EXPECT_TRUE(isEncryptedBackupFile(dir.filePath(QStringLiteral("loose/named.enc"))));
    EXPECT_FALSE(isEncryptedBackupFile(dir.filePath(QStringLiteral("loose/missing"))));

    const QString unusable = QStringLiteral("That location cannot be used for a restore.");
    // The path would resolve to the folder accepted above, but one containing ".." is refused all
    // the same. A blank path gets the same message, while a missing one gets its own.
    EXPECT_EQ(failureMessage([&] { locateBackup(dir.filePath(QStringLiteral("backups/../both"))); }), unusable);
    EXPECT_EQ(failureMessage([&] { locateBackup(QStringLiteral("   ")); }), unusable);
    EXPECT_EQ(failureMessage([&] { locateBackup(dir.filePath(QStringLiteral("gone"))); }),
              QStringLiteral("That file or folder no longer exists."));
    EXPECT_TRUE(failureMessage([&] {
                    locateBackup(dir.filePath(QStringLiteral("empty")));
                }).startsWith(QStringLiteral("No backup was found in that folder.")));
}

TEST(BackupOpening, OpensWithTheTrimmedKeyAndJournalsRefusals)
{
    test::TempDir dir;
    // The journal stores its entries in these preferences, which is how the test can read them
    // back at the end.
    auto prefs = std::make_shared<MemoryPreferences>();
    ErrorJournal journal(prefs);
    const QString sealed = dir.write(QStringLiteral("a/library_export.pel.enc"),
                                     packBackupPayloadNow(smallEnvelope(), QStringLiteral("k3y")).bytes);
    const QString plain =
        dir.write(QStringLiteral("b/library_export.json"), packBackupPayloadNow(smallEnvelope(), std::nullopt).bytes);
    // Runs the two steps in their required order: locateBackup finds the file and whether it is
    // encrypted, then openBackupFile decodes it. Exceptions from either step reach the caller.
    const auto open = [&](const QString& path, std::optional<QString> key) {
        return test::await(openBackupFile(locateBackup(path), std::move(key), &journal));
    };
    // The surrounding blanks are removed by the opener; deriveBackupKey would treat them as part
    // of the key and derive a different one.
    EXPECT_EQ(open(sealed, QStringLiteral("  k3y \n")).count("libraryRoots"), 1);
    // A key given for an unencrypted backup is ignored and is not an error.
    EXPECT_EQ(open(plain, QStringLiteral("ignored")).count("libraryRoots"), 1);
    try {
        // After trimming nothing is left, so this counts as a missing key: the message asks for
        // one instead of calling it wrong.
        open(sealed, QStringLiteral("   "));
        // Without this line a call that did not throw would skip the catch block and its checks,
        // and the test would pass.
        ADD_FAILURE() << "a blank key opened an encrypted backup";
    } catch (const BackupOpenError& e) {
        EXPECT_TRUE(e.keyProblem());
        EXPECT_EQ(e.message(), QStringLiteral("This backup is encrypted. Enter your backup recovery key to open it."));
    }
    try {
        open(sealed, QStringLiteral("nope"));
        ADD_FAILURE() << "a wrong key opened the backup";
    } catch (const BackupOpenError& e) {
        EXPECT_TRUE(e.keyProblem());
        EXPECT_EQ(e.message(), wrongKeyMessage());
    }
    const QString journalText = ErrorJournal::kSettingKey.stored(*prefs).value_or(QString());
    EXPECT_TRUE(journalText.contains(QStringLiteral("backup_wrong_key"))) << journalText.toStdString();
    // The searched text stops after the comma, so the details that follow in the entry are left
    // open.
    EXPECT_TRUE(journalText.contains(QStringLiteral("backup open refused (encrypted, ")));
}
