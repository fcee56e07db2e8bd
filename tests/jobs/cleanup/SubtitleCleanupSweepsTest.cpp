// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/SubtitleCleanupSweeps.h"

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "security/audit/AuditLog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pel;

namespace {

// Checks the sweeps that find subtitle backups, subtitles without a video and subtitles in
// languages that are not kept, and the service steps that remove them. The helper lays out
// one-byte files below a temporary folder, with a chosen age where age matters. The scans and name
// rules are tested on their own first. LibraryCleanupService then runs against a real test
// database and in-memory preferences. Those service tests store a switch, run a step and look at
// the disk, so their statements depend on the order they stand in.
QString putSubtitleCleanupSweeps(const QDir& root, const QString& relative, const QDateTime& modified = {})
{
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("x");
        // The write has to reach the disk before the time is set. Bytes still buffered would go
        // out on close and move the modification time back to the present. The time is set while
        // the file is open because QFile needs an open handle for it.
        file.flush();
        // The default argument is an invalid date, which leaves the file with the time of its
        // creation.
        if (modified.isValid())
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return path;
}

TEST(SubtitleCleanupSweeps, BackupsAreFoundByTheirLiveSubtitleAndAged)
{
    struct Live {
        const char* bak;
        std::optional<QString> live;
    };
    // A number before .bak is dropped together with it, so Film.en.srt.2.bak leads to the same
    // live file as Film.en.srt.bak. The match ignores case but keeps the spelling of the name. A
    // backup of something other than a subtitle gives no result, and neither does a subtitle that
    // is no backup.
    for (const Live& c : {Live{"/m/Film.en.srt.bak", QStringLiteral("/m/Film.en.srt")},
                          Live{"/m/Film.en.srt.2.bak", QStringLiteral("/m/Film.en.srt")},
                          Live{"/m/Film.ASS.BAK", QStringLiteral("/m/Film.ASS")}, Live{"/m/Film.mkv.bak", std::nullopt},
                          Live{"/m/Film.srt", std::nullopt}})
        EXPECT_EQ(liveSubtitleOfBackup(QString::fromLatin1(c.bak)), c.live) << c.bak;

    QTemporaryDir dir;
    const QDir root(dir.path());
    const QDateTime now = QDateTime::currentDateTime();
    putSubtitleCleanupSweeps(root, QStringLiteral("Show/S01/E01.en.srt.bak"), now.addDays(-30));
    // This is one minute short of 29 days, so its age must come out as 28: days are counted whole
    // and rounded down.
    putSubtitleCleanupSweeps(root, QStringLiteral("Show/S01/E02.en.srt.bak"), now.addDays(-29).addSecs(60));
    // Old enough and rightly named, but inside the trash folder, so the scan must pass it over.
    // The next file is left out for the other reason: notes.txt is no subtitle.
    putSubtitleCleanupSweeps(root, QStringLiteral("Show/.pel-trash/E03.en.srt.bak"), now.addDays(-90));
    putSubtitleCleanupSweeps(root, QStringLiteral("Show/S01/notes.txt.bak"), now.addDays(-90));
    // The second folder does not exist. The scan must still return what the first one holds.
    QList<SubtitleBakCandidate> found = scanSubtitleBaks({dir.path(), root.filePath(QStringLiteral("gone"))}, now);
    // Sorted by path so that the checks by index do not depend on the order in which the file
    // system lists the files.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(found.size(), 2) << "trash folders and other backups are left out";
    EXPECT_EQ(found[0].ageDays, 30);
    EXPECT_EQ(found[1].ageDays, 28);
    EXPECT_TRUE(found[0].liveSubtitlePath.endsWith(QStringLiteral("E01.en.srt")));
}

TEST(SubtitleCleanupSweeps, OrphansAreSubtitlesNoVideoBelongsTo)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // The one video in this tree. Other.srt sits next to it but does not share its name, while the
    // Gone folder has no video at all.
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.mkv"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.en.forced.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Other.srt"));
    // Two levels below the video and named only by a number, so it can be matched by its place in
    // the Subs folder alone.
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Subs/English/2.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Subs/1.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Gone/Subs/1.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral("Gone/Alone.fr.srt"));

    // One checker answers for all the paths, so an answer for one folder must not leak into the
    // next.
    SubtitleOrphanCheck check;
    struct Case {
        const char* path;
        bool orphan;
    };
    // Next to a video the name decides, so Other.srt is an orphan. Inside Subs the folder above
    // decides: 1.srt belongs to something under Film, where a video lies, and is an orphan under
    // Gone.
    for (const Case& c :
         {Case{"Film/Film.en.forced.srt", false}, Case{"Film/Film.srt", false}, Case{"Film/Other.srt", true},
          Case{"Film/Subs/1.srt", false}, Case{"Film/Subs/English/2.srt", false}, Case{"Gone/Subs/1.srt", true},
          Case{"Gone/Alone.fr.srt", true}})
        EXPECT_EQ(check.isOrphan(root.filePath(QString::fromLatin1(c.path))), c.orphan) << c.path;
    // The comparison ignores case, and the answer is the stem as the video spells it, not as the
    // subtitle does.
    EXPECT_EQ(check.matchingVideoStem(root.filePath(QStringLiteral("Film/film.EN.srt"))), QStringLiteral("Film"));

    // The scan over the whole folder must agree with the single checks above: the three paths
    // marked as orphans there, and no others.
    const QList<OrphanSubtitleCandidate> orphans = scanOrphanSubtitles({dir.path()});
    QStringList names;
    for (const OrphanSubtitleCandidate& o : orphans)
        names << QDir(dir.path()).relativeFilePath(o.path);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Film/Other.srt"), QStringLiteral("Gone/Alone.fr.srt"),
                                  QStringLiteral("Gone/Subs/1.srt")}));
}

TEST(SubtitleCleanupSweeps, TheAutomaticStepsFollowTheirSwitchesAndTheDailyLimit)
{
    test::TempDir files;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    const QDir root(files.filePath(QStringLiteral("lib")));
    QDir().mkpath(root.path());
    db::LibraryRoot row;
    row.path = root.path();
    row.type = QStringLiteral("movies");
    // The service receives only the database and the preferences, so this row is what leads it to
    // the folder.
    test::await(database->upsertLibraryRoot(row));
    const QDateTime now = QDateTime::currentDateTime();
    const QString old = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.en.srt.bak"), now.addDays(-40));
    const QString young = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.fr.srt.bak"), now.addDays(-3));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.mkv"));
    const QString orphan = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Leftover.srt"));
    // The service reads this variable through a reference, so assigning to it later moves the
    // service's time. It is declared before the service so that it outlives it.
    QDateTime clock = now;
    LibraryCleanupService service(*database, prefs);
    service.clock = [&clock] { return clock; };

    EXPECT_EQ(test::await(service.autoCleanSubtitleBaks()), 0) << "switched off";
    // A step that is switched off must not record a run. A stamp left here would make the daily
    // limit hold back the real run further down, which uses the same clock.
    EXPECT_FALSE(TextPreference("subtitle_cleanup_last_auto_run").stored(prefs));
    EXPECT_EQ(test::await(service.autoCleanOrphanSubtitles()), 0);
    EXPECT_TRUE(QFileInfo::exists(orphan));

    test::await(BoolPreference("subtitle_cleanup_clean_bak_files").store(prefs, true));
    // Zero days could be read as "everything is old enough". Here it means that nothing is
    // removed, and again no run is recorded.
    test::await(IntPreference("subtitle_cleanup_bak_retention_days").store(prefs, qint64(0)));
    EXPECT_EQ(test::await(service.autoCleanSubtitleBaks()), 0) << "a retention of 0 days does nothing";
    EXPECT_FALSE(TextPreference("subtitle_cleanup_last_auto_run").stored(prefs));

    // With 30 days kept, the backup aged 40 days goes and the one aged 3 days stays.
    test::await(IntPreference("subtitle_cleanup_bak_retention_days").store(prefs, qint64(30)));
    EXPECT_EQ(test::await(service.autoCleanSubtitleBaks()), 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
    // With one day kept, the younger backup is due as well. If it survives the next call, only the
    // daily limit can be the reason.
    test::await(IntPreference("subtitle_cleanup_bak_retention_days").store(prefs, qint64(1)));
    clock = now.addSecs(23 * 3600);
    EXPECT_EQ(test::await(service.autoCleanSubtitleBaks()), 0) << "23 hours after the last run";
    EXPECT_TRUE(QFileInfo::exists(young));
    // The limit ends at exactly 24 hours, not after them.
    clock = now.addSecs(24 * 3600);
    EXPECT_EQ(test::await(service.autoCleanSubtitleBaks()), 1) << "24 hours after it";
    EXPECT_FALSE(QFileInfo::exists(young));

    // The clock still stands at the moment of the last backup run, so this also shows that a run
    // of the backup step does not use up the day for the orphan step.
    test::await(BoolPreference("subtitle_cleanup_clean_orphans").store(prefs, true));
    EXPECT_EQ(test::await(service.autoCleanOrphanSubtitles()), 1);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    // The removed subtitle now lies in a trash folder below this same root, where it has no video
    // beside it. It would be found again and again if the scan went in there.
    EXPECT_EQ(scanOrphanSubtitles({root.path()}).size(), 0) << "the trash is not swept";
    security::AuditLog log(*database);
    // One audit entry for each removed file: two backups and one orphan. The limit of 10 leaves
    // room for surplus entries to show up.
    EXPECT_EQ(test::await(log.query(10, QStringLiteral("subtitle_cleanup_deleted"))).size(), 3);
}

TEST(SubtitleCleanupSweeps, LanguagesAreReadAfterTheVideosNameOrFromALanguageFolder)
{
    struct Case {
        const char* path;
        std::optional<QString> stem;
        std::optional<QString> language;
    };
    // An empty optional. In the table it stands both for a video that is not known and for a
    // language that is not found.
    const std::optional<QString> none;
    // With a known stem only the part after it is read, so the word in "English Film" is no
    // language, and in Film.Extended.en.forced.srt the code is found before "forced". Three-letter
    // codes come out as two letters, fre as fr, while "hi" gives no language. Without a stem, a
    // language folder counts below Subs but not below Extras, and a name such as Gone.German can
    // still be read.
    for (const Case& c :
         {Case{"/m/Film.en.srt", QStringLiteral("Film"), QStringLiteral("en")},
          Case{"/m/Film.fre.srt", QStringLiteral("Film"), QStringLiteral("fr")},
          Case{"/m/Film.srt", QStringLiteral("Film"), none}, Case{"/m/Film.hi.srt", QStringLiteral("Film"), none},
          Case{"/m/English Film.srt", QStringLiteral("English Film"), none},
          Case{"/m/Film.Extended.en.forced.srt", QStringLiteral("Film.Extended"), QStringLiteral("en")},
          Case{"/m/Film/Subs/English/1.srt", none, QStringLiteral("en")},
          Case{"/m/Film/Extras/English/1.srt", none, none}, Case{"/m/Gone.German.srt", none, QStringLiteral("de")}})
        EXPECT_EQ(detectSubtitleLanguage(QString::fromLatin1(c.path), c.stem), c.language) << c.path;

    // The entry is trimmed and put in lower case, and the two-letter code joins it. The typed form
    // stays in the set too.
    EXPECT_EQ(keptLanguageSet({QStringLiteral(" ENG ")}), (QSet<QString>{QStringLiteral("eng"), QStringLiteral("en")}));
    EXPECT_EQ(keptLanguageSet({QStringLiteral("English")}),
              (QSet<QString>{QStringLiteral("english"), QStringLiteral("en")}));
    // French has two three-letter codes, fra and fre. Either one in the settings must cover files
    // marked with the other.
    EXPECT_EQ(keptLanguageSet({QStringLiteral("fra")}),
              (QSet<QString>{QStringLiteral("fra"), QStringLiteral("fr"), QStringLiteral("fre")}));
}

TEST(SubtitleCleanupSweeps, SubtitlesInLanguagesNotKeptGoToTheTrash)
{
    test::TempDir files;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    const QDir root(files.filePath(QStringLiteral("lib")));
    QDir().mkpath(root.path());
    db::LibraryRoot row;
    row.path = root.path();
    row.type = QStringLiteral("movies");
    test::await(database->upsertLibraryRoot(row));
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.mkv"));
    // The stem of the first video is also the start of this one's. Film.Extended.de.srt must be
    // matched to the longer name, or "Extended" would be left standing before the language.
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.Extended.mkv"));
    const QString english = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.en.srt"));
    const QString french = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.fre.srt"));
    const QString plain = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.srt"));
    const QString extended = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.Extended.de.srt"));
    const QString folder = putSubtitleCleanupSweeps(root, QStringLiteral("Film/Subs/Spanish/1.srt"));
    putSubtitleCleanupSweeps(root, QStringLiteral(".pel-trash/2026-01-01/Old.en.srt"));
    LibraryCleanupService service(*database, prefs);

    // An empty list of kept languages means that no choice was made. Taking it literally would
    // make each subtitle with a known language a mismatch.
    EXPECT_TRUE(test::await(service.findLanguageMismatches()).isEmpty()) << "no language is kept";
    // The switch alone is not enough either: with no language kept, the automatic step removes
    // nothing.
    test::await(BoolPreference("subtitle_cleanup_auto_languages").store(prefs, true));
    EXPECT_EQ(test::await(service.autoCleanLanguageMismatches()), 0);
    EXPECT_TRUE(QFileInfo::exists(english));

    test::await(
        TextListPreference("subtitle_cleanup_retained_languages").store(prefs, QStringList{QStringLiteral("fr")}));
    // Three of the files are mismatches: de, en and es. Film.fre.srt counts as fr and is kept,
    // Film.srt shows no language and is left alone, and the file already in the trash is not
    // looked at.
    QList<LanguageMismatchCandidate> found = test::await(service.findLanguageMismatches());
    // Capital letters sort before small ones, which puts Film.Extended before Film.en, and both
    // before the Subs folder.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].path, extended);
    EXPECT_EQ(found[0].detectedLanguage, QStringLiteral("de")) << "read after the longer video name";
    EXPECT_EQ(found[1].path, english);
    EXPECT_EQ(found[1].detectedLanguage, QStringLiteral("en"));
    EXPECT_EQ(found[2].path, folder);
    EXPECT_EQ(found[2].detectedLanguage, QStringLiteral("es"));

    QFile::remove(folder);  // gone between the scan and the removal: skipped, not counted
    EXPECT_EQ(test::await(service.trashLanguageMismatches(found, QStringLiteral("manual_language_mismatch_purge"))), 2);
    EXPECT_FALSE(QFileInfo::exists(english));
    EXPECT_FALSE(QFileInfo::exists(extended));
    EXPECT_TRUE(QFileInfo::exists(french));
    EXPECT_TRUE(QFileInfo::exists(plain));
    security::AuditLog log(*database);
    const auto entries = test::await(log.query(10, QStringLiteral("subtitle_cleanup_deleted")));
    ASSERT_EQ(entries.size(), 2);
    // The reason given by the caller and the language found both end up in the details of the
    // audit entry, so a removal can be explained later.
    EXPECT_NE(entries[0].details.value_or(QString()).indexOf(QStringLiteral("manual_language_mismatch_purge")), -1);
    EXPECT_NE(entries[0].details.value_or(QString()).indexOf(QStringLiteral("\"detectedLanguage\"")), -1);

    // With the other mismatches gone this is the only one left, so a result of 1 also shows that
    // the French and the unmarked subtitle are still spared.
    putSubtitleCleanupSweeps(root, QStringLiteral("Film/Film.it.srt"));
    EXPECT_EQ(test::await(service.autoCleanLanguageMismatches()), 1);
}

}  // namespace
