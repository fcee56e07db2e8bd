// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "library/probe/ScanExclusions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

ScanExclusionEntry entry(const QString& value, ScanExclusionKind kind, ScanExclusionSource source, qint64 at = 0)
{
    return ScanExclusionEntry{value, kind, source, at};
}

TEST(ScanExclusions, StoredElementsAreReadLeniently)
{
    const auto entries = decodeScanExclusionEntries(
        R"([{"value":"/x","kind":"weird","source":"nope","addedAt":-4},{"kind":"file"},{"value":""},)"
        R"({"value":"/m/a.mkv","kind":"file","source":"removeAndIgnore","addedAt":1700},5])");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], entry("/x", ScanExclusionKind::pattern, ScanExclusionSource::other, 0));
    EXPECT_EQ(entries[1], entry("/m/a.mkv", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, 1700));
    EXPECT_EQ(decodeScanExclusionEntries(encodeScanExclusionEntries(entries)), entries);
    EXPECT_EQ(encodeScanExclusionEntries({entries[1]}),
              R"([{"value":"/m/a.mkv","kind":"file","source":"removeAndIgnore","addedAt":1700}])");
    EXPECT_TRUE(decodeScanExclusionEntries(R"({"value":"/x"})").isEmpty());

    LogCapture log;
    EXPECT_TRUE(decodeScanExclusionEntries("[oops").isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).startsWith("ScanExclusions: stored list unreadable: "));
}

TEST(ScanExclusions, Matching)
{
    const ScanExclusions m = ScanExclusions::fromEntries({
        entry("/Media/TV/a.mkv", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore),
        entry("/Media/TV/Old", ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore),
        entry("/media/tv/extras", ScanExclusionKind::folder, ScanExclusionSource::typed),
        entry("*.sample", ScanExclusionKind::pattern, ScanExclusionSource::typed),
        entry("", ScanExclusionKind::pattern, ScanExclusionSource::typed),
    });
    struct {
        const char* path;
        bool excluded;
    } cases[] = {
        {"/media/tv/a.mkv", true},
        {"/media/TV/./a.mkv", true},
        {"/media/tv/a.mkv.bak", false},
        {"/media/tv/old/x.mkv", true},
        {"/media/tv/older/x.mkv", false},
        {"/media/TV/Extras/a.mkv", true},
        {"/media/tv/extras-old/b.mkv", true},
        {"/m/film.SAMPLE.mkv", false},
        {"/m/x*.sample", true},
        {"/elsewhere/b.mkv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.matches(c.path), c.excluded) << c.path;
    EXPECT_FALSE(ScanExclusions::fromEntries({}).matches("/anything"));
}

TEST(ScanExclusions, KindsAndIdentityKeys)
{
    test::TempDir dir;
    struct {
        QString text;
        ScanExclusionKind kind;
    } cases[] = {
        {"*.nfo", ScanExclusionKind::pattern},   {"/m/TV/", ScanExclusionKind::folder},
        {dir.path(), ScanExclusionKind::folder}, {dir.path() + "/none", ScanExclusionKind::file},
        {"extras", ScanExclusionKind::pattern},  {"a\\b", ScanExclusionKind::file},
        {"what?", ScanExclusionKind::pattern},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyExclusionKind(c.text), c.kind) << c.text.toStdString();

    EXPECT_EQ(exclusionIdentityKey(entry("sample", ScanExclusionKind::pattern, ScanExclusionSource::typed)),
              exclusionIdentityKey(entry("SAMPLE", ScanExclusionKind::pattern, ScanExclusionSource::typed)));
    EXPECT_EQ(exclusionIdentityKey(entry("/M/TV", ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore)),
              "/m/tv/");
    EXPECT_EQ(exclusionIdentityKey(entry("/M/./a.mkv", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore)),
              "/m/a.mkv");
}

TEST(ScanExclusions, OlderListsAreMigratedOnceAndRemoved)
{
    MemoryPreferences settings;
    settings.values.insert("vtb_scan_exclusion_entries",
                           QString(R"([{"value":"keep","kind":"pattern","source":"typed","addedAt":5}])"));
    settings.values.insert("vtb_scan_exclusions", QStringList{"/m/a.mkv", "/m/a.mkv", "/m/Old", "KEEP", "", "junk"});
    settings.values.insert("vtb_scan_exclusions_files", QStringList{"/m/a.mkv"});
    settings.values.insert("vtb_scan_exclusions_folders", QStringList{"/m/old/"});

    const auto entries = test::await(ScanExclusions::load(settings));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].value, "keep");
    EXPECT_EQ(entries[1].value, "/m/a.mkv");
    EXPECT_EQ(entries[1].kind, ScanExclusionKind::file);
    EXPECT_EQ(entries[1].source, ScanExclusionSource::removeAndIgnore);
    EXPECT_GT(entries[1].addedAt, 0);
    EXPECT_EQ(entries[2].value, "/m/Old");
    EXPECT_EQ(entries[2].kind, ScanExclusionKind::folder);
    EXPECT_EQ(entries[3].value, "junk");  // "KEEP" has the identity key of "keep"
    EXPECT_EQ(entries[3].source, ScanExclusionSource::typed);
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions"));
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions_files"));
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions_folders"));
    EXPECT_EQ(decodeScanExclusionEntries(settings.getString("vtb_scan_exclusion_entries").value_or(QString())),
              entries);

    // Nothing to migrate the second time.
    EXPECT_EQ(test::await(ScanExclusions::load(settings)), entries);
    const ScanExclusions m = test::await(ScanExclusions::create(settings));
    EXPECT_TRUE(m.matches("/M/a.mkv"));
}

TEST(ScanExclusions, UnreadableStoredListIsEmptyAndNotOverwritten)
{
    MemoryPreferences settings;
    settings.values.insert("vtb_scan_exclusion_entries", QString("{broken"));
    EXPECT_TRUE(test::await(ScanExclusions::load(settings)).isEmpty());
    EXPECT_EQ(settings.getString("vtb_scan_exclusion_entries").value_or(QString()), "{broken");
}

}  // namespace
