// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "library/probe/ScanExclusions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the list of paths and patterns that a scan leaves out: its JSON form, its matching, the
// migration from three older preference keys, and the edits that add or remove entries. The
// preference tests run on an in-memory store, so the stored text can be compared with what a call
// returned. Entries are held to be the same when their identity keys are equal, and the tests for
// loading, adding and removing rest on that. This helper builds the entries, with an added time of
// 0 unless one is given.
ScanExclusionEntry entry(const QString& value, ScanExclusionKind kind, ScanExclusionSource source, qint64 at = 0)
{
    return ScanExclusionEntry{value, kind, source, at};
}

TEST(ScanExclusions, StoredElementsAreReadLeniently)
{
    // Five elements go in and two come out: the one without a value, the one with an empty value
    // and the bare 5 are dropped. An unknown kind falls back to pattern, an unknown source to
    // other, and the negative time to 0.
    const auto entries = decodeScanExclusionEntries(
        R"([{"value":"/x","kind":"weird","source":"nope","addedAt":-4},{"kind":"file"},{"value":""},)"
        R"({"value":"/m/a.mkv","kind":"file","source":"removeAndIgnore","addedAt":1700},5])");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], entry("/x", ScanExclusionKind::pattern, ScanExclusionSource::other, 0));
    EXPECT_EQ(entries[1], entry("/m/a.mkv", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, 1700));
    EXPECT_EQ(decodeScanExclusionEntries(encodeScanExclusionEntries(entries)), entries);
    // The exact text pins the field names, their order and the compact form, because the list is
    // stored as this string.
    EXPECT_EQ(encodeScanExclusionEntries({entries[1]}),
              R"([{"value":"/m/a.mkv","kind":"file","source":"removeAndIgnore","addedAt":1700}])");
    // A lone object is valid JSON but not a list, so it yields nothing.
    EXPECT_TRUE(decodeScanExclusionEntries(R"({"value":"/x"})").isEmpty());

    // The capture is set up only now, so the single expected line belongs to the broken text
    // below.
    LogCapture log;
    EXPECT_TRUE(decodeScanExclusionEntries("[oops").isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).startsWith("ScanExclusions: stored list unreadable: "));
}

TEST(ScanExclusions, Matching)
{
    // The removed folder Old does not cover older, while the typed folder extras, written without
    // a trailing slash, does cover extras-old. film.SAMPLE.mkv stays in although it has .SAMPLE
    // inside, and x*.sample, which contains the pattern character for character, is excluded. The
    // empty pattern must match nothing, or /elsewhere/b.mkv would be excluded as well.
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
    // An empty list must exclude nothing, not everything.
    EXPECT_FALSE(ScanExclusions::fromEntries({}).matches("/anything"));
}

TEST(ScanExclusions, KindsAndIdentityKeys)
{
    // A real directory is needed because a path without a trailing slash is taken as a folder when
    // it is one on disk. The /none path below it does not exist and is taken as a file.
    test::TempDir dir;
    // A backslash counts as a separator, so a\b is a file. Text with no separator is a pattern,
    // with or without a wildcard.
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

    // The key folds case for patterns, folders and files alike. A folder also gains a trailing
    // slash, and a file path loses its ./ part.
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
    // Of these six values the repeated a.mkv, the empty one and KEEP fall away, which leaves three
    // to join the stored keep, four in all. The two lists below tell the kind of a value, and
    // /m/old/ still finds /m/Old despite its case and slash.
    settings.values.insert("vtb_scan_exclusions", QStringList{"/m/a.mkv", "/m/a.mkv", "/m/Old", "KEEP", "", "junk"});
    settings.values.insert("vtb_scan_exclusions_files", QStringList{"/m/a.mkv"});
    settings.values.insert("vtb_scan_exclusions_folders", QStringList{"/m/old/"});

    const auto entries = test::await(ScanExclusions::load(settings));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].value, "keep");
    EXPECT_EQ(entries[1].value, "/m/a.mkv");
    // a.mkv is named in the files list and comes out as a removed file, while junk, which is in
    // neither of the two side lists, comes out as typed.
    EXPECT_EQ(entries[1].kind, ScanExclusionKind::file);
    EXPECT_EQ(entries[1].source, ScanExclusionSource::removeAndIgnore);
    // The older lists carry no times, so the migration has to supply one.
    EXPECT_GT(entries[1].addedAt, 0);
    EXPECT_EQ(entries[2].value, "/m/Old");
    EXPECT_EQ(entries[2].kind, ScanExclusionKind::folder);
    EXPECT_EQ(entries[3].value, "junk");  // "KEEP" has the identity key of "keep"
    EXPECT_EQ(entries[3].source, ScanExclusionSource::typed);
    // The older keys have to go, or an entry taken off later would come back from them at the next
    // load.
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions"));
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions_files"));
    EXPECT_FALSE(settings.values.contains("vtb_scan_exclusions_folders"));
    // The stored list equals the returned one, so the merged list was saved and not just computed.
    EXPECT_EQ(
        decodeScanExclusionEntries(TextPreference("vtb_scan_exclusion_entries").stored(settings).value_or(QString())),
        entries);

    // Nothing to migrate the second time.
    EXPECT_EQ(test::await(ScanExclusions::load(settings)), entries);
    // The migrated entry /m/a.mkv also takes effect in matching, here with a path in other case.
    const ScanExclusions m = test::await(ScanExclusions::create(settings));
    EXPECT_TRUE(m.matches("/M/a.mkv"));
}

TEST(ScanExclusions, UnreadableStoredListIsEmptyAndNotOverwritten)
{
    MemoryPreferences settings;
    settings.values.insert("vtb_scan_exclusion_entries", QString("{broken"));
    EXPECT_TRUE(test::await(ScanExclusions::load(settings)).isEmpty());
    // The raw text has to stay in place: writing the empty result back would destroy what could
    // still be recovered from it by hand.
    EXPECT_EQ(TextPreference("vtb_scan_exclusion_entries").stored(settings).value_or(QString()), "{broken");
}

// Renders each stored entry as kind:source:value, so that a test can compare a whole list at once.
// An absent preference is read as an empty JSON list.
QStringList storedValues(const PreferencesAccess& settings)
{
    QStringList out;
    for (const auto& e : decodeScanExclusionEntries(kScanExclusionEntriesKey.stored(settings).value_or("[]")))
        out << enumName(e.kind) + ":" + enumName(e.source) + ":" + e.value;
    return out;
}

TEST(ScanExclusions, TypedEntriesAreTrimmedGuessedAndNeverRepeated)
{
    test::TempDir dir;
    // Each of the two lists has an entry whose key a typed value below runs into: downloads meets
    // Downloads, and A.mkv meets the removed a.mkv.
    const QString listedTyped =
        encodeScanExclusionEntries({entry("Downloads", ScanExclusionKind::pattern, ScanExclusionSource::typed, 7)});
    const QString listedRemoved = encodeScanExclusionEntries(
        {entry("/srv/Media/a.mkv", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, 7)});
    struct {
        QString stored;  // empty: nothing stored
        QString typed;
        std::optional<ScanExclusionKind> added;  // none: refused
        QString addedValue;
    } cases[] = {
        {{}, " Downloads ", ScanExclusionKind::pattern, "Downloads"},
        {listedTyped, "downloads", std::nullopt, {}},
        {{}, "*.part", ScanExclusionKind::pattern, "*.part"},
        {{}, "/srv/media/tmp/", ScanExclusionKind::folder, "/srv/media/tmp/"},
        {{}, "/srv/media/a.mkv", ScanExclusionKind::file, "/srv/media/a.mkv"},
        {{}, dir.path(), ScanExclusionKind::folder, dir.path()},
        {{}, "   ", std::nullopt, {}},
        // Keys are compared whatever made the listed entry.
        {listedRemoved, "/srv/media/A.mkv", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Names the typed text in each failure of this round, as the checks below do not print it.
        SCOPED_TRACE(c.typed.toStdString());
        // Every row starts with preferences of its own, so that no entry from an earlier row can
        // cause a refusal.
        MemoryPreferences settings;
        if (!c.stored.isEmpty())
            settings.values.insert(kScanExclusionEntriesKey.name(), c.stored);
        const std::optional<ScanExclusionEntry> added = test::await(addTypedScanExclusion(settings, c.typed));
        if (!c.added) {
            EXPECT_FALSE(added);
            // A refusal must leave the preference as it was, either absent or with the same text.
            // Writing an empty list where nothing was stored would fail here.
            EXPECT_EQ(kScanExclusionEntriesKey.stored(settings),
                      c.stored.isEmpty() ? std::nullopt : std::optional(c.stored));
            continue;
        }
        // Ends the test when nothing was added, because the lines below dereference the result.
        ASSERT_TRUE(added);
        EXPECT_EQ(added->kind, *c.added);
        EXPECT_EQ(added->value, c.addedValue);
        EXPECT_EQ(added->source, ScanExclusionSource::typed);
        EXPECT_GT(added->addedAt, 0);
        // The store was empty in the rows that get here, so the returned entry must be the only
        // one listed.
        EXPECT_EQ(decodeScanExclusionEntries(kScanExclusionEntriesKey.stored(settings).value_or(QString())),
                  QList<ScanExclusionEntry>{*added});
    }
}

TEST(ScanExclusions, AddingRemovingAndSorting)
{
    MemoryPreferences settings;
    const auto showUpper = entry("/Media/Show/", ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore, 3);
    const auto showLower = entry("/media/show/", ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore, 4);
    const auto blank = entry("", ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, 4);
    // Three entries go in and one comes back: the blank one is skipped, and showLower has the same
    // key as showUpper, which came first and keeps its spelling.
    EXPECT_EQ(test::await(addScanExclusions(settings, {showUpper, blank, showLower})),
              QList<ScanExclusionEntry>{showUpper});

    // Written in a form of its own, so a second write would show.
    const QString unwritten = " " + kScanExclusionEntriesKey.stored(settings).value_or(QString());
    settings.values.insert(kScanExclusionEntriesKey.name(), unwritten);
    // When nothing is new, the result is empty and the write is left out. A rewrite would lose the
    // leading space, since the encoder's text begins with the bracket.
    EXPECT_TRUE(test::await(addScanExclusions(settings, {showLower})).isEmpty());
    EXPECT_EQ(kScanExclusionEntriesKey.stored(settings), unwritten);

    // Same key, another source: both stay listed when the typed one is taken off.
    const auto typed = entry("/media/show/", ScanExclusionKind::folder, ScanExclusionSource::typed, 5);
    // Stored directly, because addTypedScanExclusion refuses a key that is already listed,
    // whatever its source.
    settings.values.insert(kScanExclusionEntriesKey.name(), encodeScanExclusionEntries({showUpper, typed}));
    test::await(removeScanExclusion(settings, typed));
    EXPECT_EQ(storedValues(settings), QStringList{"folder:removeAndIgnore:/Media/Show/"});
    // The typed entry is gone by now, so removing it again finds nothing and must not write. The
    // added space would be lost if it did.
    const QString afterRemoval = " " + kScanExclusionEntriesKey.stored(settings).value_or(QString());
    settings.values.insert(kScanExclusionEntriesKey.name(), afterRemoval);
    test::await(removeScanExclusion(settings, typed));
    EXPECT_EQ(kScanExclusionEntriesKey.stored(settings), afterRemoval);
    // Removal goes by key and source, not by exact value: showLower has other case and another
    // time, yet it takes off showUpper.
    test::await(removeScanExclusion(settings, showLower));
    EXPECT_TRUE(storedValues(settings).isEmpty());

    // The newest come first, and equal times keep the order they came in: 9 gives b and e, 5 gives
    // a and c, and d with 0 goes last.
    const QList<ScanExclusionEntry> unsorted{
        entry("a", ScanExclusionKind::pattern, ScanExclusionSource::typed, 5),
        entry("b", ScanExclusionKind::pattern, ScanExclusionSource::typed, 9),
        entry("c", ScanExclusionKind::pattern, ScanExclusionSource::typed, 5),
        entry("d", ScanExclusionKind::pattern, ScanExclusionSource::typed, 0),
        entry("e", ScanExclusionKind::pattern, ScanExclusionSource::typed, 9),
    };
    QStringList order;
    for (const auto& e : sortScanExclusions(unsorted))
        order << e.value;
    EXPECT_EQ(order, (QStringList{"b", "e", "a", "c", "d"}));
}

}  // namespace
