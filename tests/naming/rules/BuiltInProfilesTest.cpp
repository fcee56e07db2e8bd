// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "naming/rules/BuiltInProfiles.h"

using namespace pel;

namespace {

const RenameProfile& byName(const QList<RenameProfile>& all, const char* name)
{
    for (const RenameProfile& p : all)
        if (p.name == QString::fromUtf8(name))
            return p;
    static RenameProfile none;
    ADD_FAILURE() << "no built-in " << name;
    return none;
}

}  // namespace

TEST(BuiltInProfiles, ListAndReadBack)
{
    const QList<RenameProfile> all = builtInRenameProfiles();
    ASSERT_EQ(all.size(), 21);
    EXPECT_EQ(all.first().name, QStringLiteral("Remove Spaces"));
    EXPECT_EQ(all.last().name, QStringLiteral("Sentence Case"));
    const int ruleCounts[] = {1, 1, 1, 1, 1, 2, 1, 2, 1, 3, 1, 2, 1, 1, 1, 1, 4, 1, 2, 1, 1};
    for (int i = 0; i < all.size(); ++i) {
        const RenameProfile& p = all[i];
        EXPECT_TRUE(p.isBuiltIn);
        EXPECT_FALSE(p.autoApply);
        EXPECT_EQ(p.id, 0);
        // Every pattern survives the reading gate: the stored rules read back whole.
        const Json raw = Json::parse(p.rulesJson.toStdString());
        ASSERT_EQ(int(raw.size()), ruleCounts[i]) << p.name.toStdString();
        const QList<RenameRule> rules = p.rules();
        ASSERT_EQ(rules.size(), ruleCounts[i]) << p.name.toStdString();
        for (int r = 0; r < rules.size(); ++r)
            EXPECT_EQ(QString::fromStdString(rules[r].toJson().dump()), QString::fromStdString(raw[r].dump()))
                << p.name.toStdString();
    }
    EXPECT_EQ(byName(all, "Photo Rename (Date)").extensionFilters,
              QStringLiteral(R"([".jpg",".jpeg",".png",".heic",".heif",".raw",".cr2",".nef",".arw",".tif",".tiff"])"));
    EXPECT_EQ(byName(all, "Remove Spaces").extensionFilters, QStringLiteral(R"(["*"])"));
}

TEST(BuiltInProfiles, SampleNames)
{
    const QList<RenameProfile> all = builtInRenameProfiles();
    const QDateTime modified(QDate(2026, 3, 20), QTime(14, 30, 52));
    struct Case {
        const char* profile;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Remove Spaces", "my holiday clip.mp4", "my_holiday_clip.mp4"},
        {"Lowercase All", "My Song.MP3", "my song.MP3"},
        {"Title Case", "the end of days.txt", "The End of Days.txt"},
        {"Number Files", "Track.mp3", "001 - Track.mp3"},
        {"Dots to Spaces + Title Case", "the.quick_brown.fox.mkv", "The Quick Brown Fox.mkv"},
        {"Dashes to Spaces", "a-b–c—d.txt", "a b c d.txt"},
        {"Strip Brackets", "Movie (2010) [1080p] {x}.mkv", "Movie.mkv"},
        {"Strip Leading Numbers", "01 - Song.mp3", "Song.mp3"},
        {"Clean Scene Tags", "Some.Movie.2010.1080p.BluRay.x264.mkv", "Some Movie 2010.mkv"},
        {"Lowercase Extension", "Photo.JPG", "Photo.jpg"},
        {"Trim Whitespace", "  a   b  .txt", "a b.txt"},
        {"Spaces to Dots (Scene)", "Show Name S01E01.mkv", "Show.Name.S01E01.mkv"},
        {"Folder Name Prefix", "clip.mp4", "Holiday - clip.mp4"},
        {"Date + Counter", "clip.mp4", "2026-03-20_001.mp4"},
        {"Camel to Spaces", "myFileName.txt", "my File Name.txt"},
        {"Sanitize for Web", "My File (Final)!! -- v2.TXT", "my-file-final-v2.TXT"},
        {"Photo Rename (Date)", "DSC0001.jpg", "IMG_20260320_143052_001.jpg"},
        {"Music Rename (Counter + Name)", "07 - Song Name.flac", "01 - Song Name.flac"},
        {"Replace First Only", "Report (Copy) copy.docx", "Report copy.docx"},
        {"Sentence Case", "hELLO wORLD.txt", "Hello world.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyRenameProfile(byName(all, c.profile), QString::fromUtf8(c.input), 1,
                                     QStringLiteral("/home/u/Holiday/") + QString::fromUtf8(c.input), modified),
                  QString::fromUtf8(c.expected))
            << c.profile;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(applyRenameProfile(byName(all, "Add Date Prefix"), QStringLiteral("a.txt")),
              today + QStringLiteral(" a.txt"));
}
