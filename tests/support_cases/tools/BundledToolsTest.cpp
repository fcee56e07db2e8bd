// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/BundledTools.h"

#include "core/json/Json.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pel;

namespace {

// Checks how a replaced tool version is recorded on disk and how a tool is switched between its
// installed and its kept version. The first test feeds JSON texts to the record parser; the others
// share a fixture that lays out a program folder in a temporary directory, with the installed
// files in app/ffmpeg and a kept copy below its .previous folder. Each kept copy comes with a
// record of the SHA-256 digests of its files, so a test can spoil a copy by changing the files
// afterwards. Outcomes are read back from the files, the installed record and the in-memory
// preferences.
QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened yields a marker text, so a missing file is told apart from an empty
// one when a comparison fails.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, because QFile does not create them when it opens a file.
// ASSERT_TRUE returns from the function it stands in, which is why this one is void; a failure
// ends put, not the test that called it.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The files text goes between the braces of "files", while extra goes after the closing brace and
// so must bring its own leading comma. Both are filled in by one arg call, so a percent sign
// inside files is not taken for a placeholder.
QString recordText(const QString& files, const QString& extra = {})
{
    return QStringLiteral(R"({"schema":"pel-binary-previous","version":1,"key":"ffmpeg","binaryVersion":"7.1",)"
                          R"("files":{%1}%2})")
        .arg(files, extra);
}

TEST(KeptVersionRecord, RefusesARecordThatBreaksAnyRule)
{
    // 64 characters is the length of a SHA-256 digest in hex. Capitals are used so that the last
    // check can show that parsing turns them into lower case.
    const QString digest = QString(64, u'A');
    const QString one = QStringLiteral(R"("ffmpeg":"%1")").arg(digest);
    // 201 entries with distinct names, f0 to f200, and valid digests, so that only their number
    // can be the reason for the refusal.
    QStringList many;
    for (int i = 0; i < 201; ++i)
        many << QStringLiteral(R"("f%1":"%2")").arg(i).arg(digest);
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    // Each refused text departs from the accepted "no time" record in one respect, so a wrong
    // result points to a single rule. A new case should keep to that.
    const Case cases[] = {
        {"valid", recordText(one, QStringLiteral(R"(,"exportedAt":"2026-03-01T09:00:00Z")")), true},
        {"no time", recordText(one), true},
        {"201 files", recordText(many.join(u',')), false},
        {"no files", recordText(QString()), false},
        {"slash in a name", recordText(QStringLiteral(R"("bin/ffmpeg":"%1")").arg(digest)), false},
        {"protected name in capitals", recordText(QStringLiteral(R"("PELORIN":"%1")").arg(digest)), false},
        {"short digest", recordText(QStringLiteral(R"("ffmpeg":"%1")").arg(QString(63, u'a'))), false},
        {"other schema", QString(recordText(one)).replace(QStringLiteral("pel-binary-previous"), QStringLiteral("x")),
         false},
        {"version 2",
         QString(recordText(one)).replace(QStringLiteral(R"("version":1)"), QStringLiteral(R"("version":2)")), false},
        {"blank version text",
         QString(recordText(one))
             .replace(QStringLiteral(R"("binaryVersion":"7.1")"), QStringLiteral(R"("binaryVersion":" ")")),
         false},
        {"too long", recordText(one, QStringLiteral(R"(,"pad":"%1")").arg(QString(66000, u'x'))), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptVersionRecord::fromJson(c.text).has_value(), c.accepted) << c.name;
    // The time is optional: without it the record still parses and its time reads as 0
    // milliseconds since the epoch.
    const std::optional<KeptVersionRecord> record = KeptVersionRecord::fromJson(recordText(one));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->exportedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(record->files.front().second, digest.toLower());
}

// A program folder whose FFmpeg was updated to 7.1 over the build's own.
class ToolSwitch : public ::testing::Test {
protected:
    // The order of these members matters. Each path is built from the one above it, and since
    // destruction runs in reverse, tools goes before the updater it refers to, and both go before
    // prefs.
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("app"));
    QString tool = program + QStringLiteral("/ffmpeg");
    MemoryPreferences prefs;
    std::unique_ptr<BinaryUpdate> updater;
    std::unique_ptr<BundledTools> tools;

    void SetUp() override
    {
        put(tool + QStringLiteral("/ffmpeg"), "ffmpeg 7.1");
        put(tool + QStringLiteral("/ffprobe"), "ffprobe 7.1");
        // The kept copy holds ffmpeg but not ffprobe, which lets a test see what a switch does
        // with a file that only the installed version has.
        keep(QStringLiteral("bundled"), {{QStringLiteral("ffmpeg"), "bundled ffmpeg"}},
             QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
        // This record is where the installed version comes from: the rows report the 7.1 written
        // here, and a switch rewrites it.
        BinaryUpdate::writeInstalledRecord(tool, {{kFfmpegToolKey, QStringLiteral("7.1")}});
        BinaryUpdateOptions options;
        options.programFolder = program;
        options.preferences = &prefs;
        updater = std::make_unique<BinaryUpdate>(options);
        tools = std::make_unique<BundledTools>(*updater, &prefs);
    }

    // Lays down a kept version with a record that matches its bytes. The folder is normally named
    // by versionFolderName; passing another name makes the folder and the record disagree, and
    // passing another key makes the record belong to a different tool.
    void keep(const QString& version, const QList<QPair<QString, QByteArray>>& files, const QDateTime& at,
              const QString& key = kFfmpegToolKey, QString folder = {})
    {
        if (folder.isEmpty())
            folder = versionFolderName(version);
        const QString kept = tool + QStringLiteral("/.previous/") + folder;
        QHash<QString, QString> hashes;
        for (const auto& [name, bytes] : files) {
            put(kept + u'/' + name, bytes);
            // The digests come from the same bytes that were just written, so the copy is intact
            // until a test alters it.
            hashes.insert(name, digestOf(bytes));
        }
        writeKeptVersionRecord(kept, key, version, hashes, at);
    }
    QList<BundledToolRow> rows() { return test::await(tools->readVersions()); }
};

TEST_F(ToolSwitch, GoesBackToTheBuildsVersionAndForwardAgain)
{
    QList<BundledToolRow> before = rows();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].installedVersion, QStringLiteral("7.1"));
    EXPECT_TRUE(before[0].writable);
    // The flag beside the version is true while the kept files are intact; the next test removes
    // one and expects false.
    EXPECT_EQ(before[0].kept, (KeptVersionInfo{QStringLiteral("bundled"), true}));
    EXPECT_FALSE(before[0].isForward());

    const SwitchResult back = test::await(tools->rollBack(kFfmpegToolKey));
    ASSERT_TRUE(back.ok) << back.title.toStdString() << " " << back.detail.toStdString();
    EXPECT_EQ(back.to, QStringLiteral("bundled"));
    EXPECT_EQ(back.from, QStringLiteral("7.1"));
    EXPECT_FALSE(back.forward);
    EXPECT_EQ(contentOf(tool + QStringLiteral("/ffmpeg")), QByteArray("bundled ffmpeg"));
    EXPECT_EQ(contentOf(tool + QStringLiteral("/ffprobe")), QByteArray("ffprobe 7.1"));  // the kept version lacks it
    EXPECT_EQ(BinaryUpdate::readInstalledRecord(tool).value(kFfmpegToolKey), QStringLiteral("bundled"));
    // Going back marks the version that was left as blocked. Going forward to it again clears the
    // mark, as checked further down.
    EXPECT_EQ(blockedVersionKey(kFfmpegToolKey).stored(prefs), QStringLiteral("7.1"));
    // Hidden entries are listed too, so this proves that the bundled copy was used up by the
    // switch and that 7.1 is the only thing left in its place.
    EXPECT_EQ(
        QDir(tool + QStringLiteral("/.previous")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("7.1")});
    EXPECT_EQ(contentOf(tool + QStringLiteral("/.previous/7.1/ffmpeg")), QByteArray("ffmpeg 7.1"));

    const QList<BundledToolRow> between = rows();
    ASSERT_EQ(between.size(), 1);
    EXPECT_EQ(between[0].kept, (KeptVersionInfo{QStringLiteral("7.1"), true}));
    EXPECT_TRUE(between[0].isForward());

    // The same call now runs the other way, because the kept copy is the 7.1 that the first switch
    // put aside. The two versions trade places each time.
    const SwitchResult forward = test::await(tools->rollBack(kFfmpegToolKey));
    ASSERT_TRUE(forward.ok);
    EXPECT_TRUE(forward.forward);
    EXPECT_EQ(forward.to, QStringLiteral("7.1"));
    EXPECT_EQ(contentOf(tool + QStringLiteral("/ffmpeg")), QByteArray("ffmpeg 7.1"));
    EXPECT_FALSE(blockedVersionKey(kFfmpegToolKey).isSet(prefs));
    EXPECT_EQ(BinaryUpdate::readInstalledRecord(tool).value(kFfmpegToolKey), QStringLiteral("7.1"));
    EXPECT_EQ(contentOf(tool + QStringLiteral("/.previous/bundled/ffmpeg")), QByteArray("bundled ffmpeg"));
}

TEST_F(ToolSwitch, AChangedKeptCopyIsShownAndNeverPutBack)
{
    // Only the file goes; its record stays and still names it, so the copy no longer matches what
    // was recorded.
    QFile::remove(tool + QStringLiteral("/.previous/bundled/ffmpeg"));
    const QList<BundledToolRow> now = rows();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].kept, (KeptVersionInfo{QStringLiteral("bundled"), false}));
    // The check comes before any file is moved: the refusal names the file at fault, and both the
    // installed file and the record are as before.
    const SwitchResult refused = test::await(tools->rollBack(kFfmpegToolKey));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.detail, QStringLiteral("Missing or changed: ffmpeg"));
    EXPECT_EQ(refused.message, QStringLiteral("Nothing was changed. The current version stays in place."));
    EXPECT_EQ(contentOf(tool + QStringLiteral("/ffmpeg")), QByteArray("ffmpeg 7.1"));
    EXPECT_EQ(BinaryUpdate::readInstalledRecord(tool).value(kFfmpegToolKey), QStringLiteral("7.1"));
}

TEST_F(ToolSwitch, OffersTheNewestValidKeptVersionOnly)
{
    // One month after the fixture's bundled copy, so 7.0 wins over it by time.
    const QDateTime later(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
    keep(QStringLiteral("7.0"), {{QStringLiteral("ffmpeg"), "ffmpeg 7.0"}}, later);
    // Five days newer than 7.0, but passed over because its folder name does not fit its version.
    keep(QStringLiteral("6.0"), {{QStringLiteral("ffmpeg"), "ffmpeg 6.0"}}, later.addDays(5), kFfmpegToolKey,
         QStringLiteral("renamed"));
    // The newest of all, yet recorded under another tool's key, so it does not count for FFmpeg
    // either.
    keep(QStringLiteral("6.5"), {{QStringLiteral("ffmpeg"), "other"}}, later.addDays(9), QStringLiteral("other"));
    std::optional<KeptVersion> found = BundledTools::findKeptVersion(tool, kFfmpegToolKey);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record.binaryVersion, QStringLiteral("7.0"));

    keep(QStringLiteral("6.9"), {{QStringLiteral("ffmpeg"), "ffmpeg 6.9"}},
         later);  // equal time: the first listed stays
    found = BundledTools::findKeptVersion(tool, kFfmpegToolKey);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record.binaryVersion, QStringLiteral("6.9"));  // "6.9" lists before "7.0"
    EXPECT_FALSE(BundledTools::findKeptVersion(dir.filePath(QStringLiteral("nowhere")), kFfmpegToolKey));
}

TEST_F(ToolSwitch, RefusesWhatItCannotSwitch)
{
    // The installed files stay, so the missing kept version is the only reason left to refuse.
    QDir(tool + QStringLiteral("/.previous")).removeRecursively();
    SwitchResult none = test::await(tools->rollBack(kFfmpegToolKey));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.title, QStringLiteral("There is no earlier version of FFmpeg to go back to"));

    // A program folder under a plain file stands for a read-only mount.
    put(dir.filePath(QStringLiteral("ro")), "file");
    BinaryUpdateOptions options;
    options.programFolder = dir.filePath(QStringLiteral("ro/app"));
    BinaryUpdate readOnly(options);
    BundledTools readOnlyTools(readOnly, &prefs);
    const SwitchResult refused = test::await(readOnlyTools.rollBack(kFfmpegToolKey));
    EXPECT_EQ(refused.title, QStringLiteral("This copy of Pelorin cannot change its own tools"));
    EXPECT_EQ(refused.message, QStringLiteral("Updates to FFmpeg arrive with the AppImage."));
    // Reading still gives one row for a folder that cannot exist, only marked as not writable.
    const QList<BundledToolRow> readOnlyRows = test::await(readOnlyTools.readVersions());
    ASSERT_EQ(readOnlyRows.size(), 1);
    EXPECT_FALSE(readOnlyRows[0].writable);
    // A version that is not known and the word "bundled" are shown with the same text.
    EXPECT_EQ(displayToolVersion(std::nullopt), QStringLiteral("the version that came with this build"));
    EXPECT_EQ(displayToolVersion(QStringLiteral("bundled")), QStringLiteral("the version that came with this build"));
}

}  // namespace
