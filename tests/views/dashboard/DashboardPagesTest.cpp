// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"
#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardPages.h"
#include "views/dashboard/StatusTones.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace pagestest {

// Keeps the order of the pages, so comparing the result with an expected list checks their
// positions as well as which pages are there.
QStringList ids(const QList<DashboardPage>& pages)
{
    QStringList out;
    for (const DashboardPage& p : pages)
        out << p.id;
    return out;
}

// Builds a new service for each call, so preferences are the one thing that carries over between
// loads. syncWait blocks until the load has finished, which lets a test inspect the store on the
// next line.
QList<DashboardPage> load(MemoryPreferences& prefs)
{
    DashboardPagesService service(prefs);
    return syncWait(service.loadPages());
}

// Decodes the saved text directly, without the repairs that loadPages makes, so a test can tell
// what was written back from what was merely returned. Both dereferences need a value: the key has
// to be set and its text decodable, so call it after a load.
QList<DashboardPage> stored(MemoryPreferences& prefs)
{
    return *DashboardPagesService::decodePages(*TextPreference("dashboard_pages_v2").stored(prefs));
}

// The order counts: it is the order of the tabs on a first start, and the lists are compared
// position by position.
const QStringList kBuiltInIds{"overview", "quality", "activity", "explorer", "servers"};

}  // namespace pagestest

using namespace pagestest;

// Every unusable store ends like an empty one: the built-in pages are returned and also saved. One
// entry without a name is enough to have the stored list replaced.
TEST(DashboardPages, FirstStartAndUnusableStoresGiveTheBuiltInPages)
{
    struct Case {
        const char* name;
        // Without a value the key is not inserted at all, which is a different starting point from
        // a stored empty array.
        std::optional<QString> v2;
    };
    const Case cases[] = {{"nothing stored", std::nullopt},
                          {"empty array", "[]"},
                          {"not JSON", "{oops"},
                          {"not an array", "{}"},
                          {"a page without a name", R"([{"id":"x"}])"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        if (c.v2)
            prefs.values.insert("dashboard_pages_v2", *c.v2);
        const QList<DashboardPage> pages = load(prefs);
        EXPECT_EQ(ids(pages), kBuiltInIds);
        EXPECT_TRUE(pages[0].builtIn);
        // The Maintenance card is already part of the built-in overview, directly after
        // next_actions, so a first start does not depend on the one-time insertion tested further
        // down.
        EXPECT_EQ(pages[0].sectionIds(),
                  (QStringList{"next_actions", "maintenance", "library_stats", "library_health", "audio_issues"}));
        EXPECT_EQ(stored(prefs), pages);
        // The saved text has to be compact JSON: no space after the colon of a key and none after
        // a comma. The comma check also looks inside string values, so a built-in page name with a
        // comma and a space would fail it too.
        EXPECT_FALSE(TextPreference("dashboard_pages_v2").stored(prefs)->contains(QStringLiteral("\": ")));
        EXPECT_FALSE(TextPreference("dashboard_pages_v2").stored(prefs)->contains(QStringLiteral(", ")));
    }
}

TEST(DashboardPages, FirstFormPagesAreMigratedAndCompleted)
{
    MemoryPreferences prefs;
    // An unreadable newer value, rather than an absent one, shows that it does not block the
    // fallback to the first form.
    prefs.values.insert("dashboard_pages_v2", QStringLiteral("not json"));
    // Pages of the first form list plain section ids where the newer form has cards. The second
    // page has no section list at all.
    prefs.values.insert("dashboard_pages_v1",
                        QStringLiteral(R"([{"id":"mine","name":"Mine","sectionIds":["library_stats","media_quality"]},)"
                                       R"({"id":"quality","name":"Q","builtIn":true}])"));
    const QList<DashboardPage> pages = load(prefs);
    // Stored pages come first in their own order, then the built-in pages not among them follow in
    // built-in order. As "quality" is already there, it is not added twice.
    EXPECT_EQ(ids(pages), (QStringList{"mine", "quality", "overview", "activity", "explorer", "servers"}));
    // An assertion that stops the test, because the following lines index into the cards.
    ASSERT_EQ(pages[0].cards.size(), 2);
    EXPECT_EQ(pages[0].cards[0].id, "section_library_stats");
    EXPECT_EQ(pages[0].cards[0].sectionId(), "library_stats");
    EXPECT_FALSE(pages[0].builtIn);
    // A built-in page that was stored without sections stays empty; migration does not refill it
    // with its default cards.
    EXPECT_TRUE(pages[1].cards.isEmpty());
    EXPECT_EQ(stored(prefs), pages);
    // Migration copies, it does not move: the old key is still set after the new one has been
    // written.
    EXPECT_TRUE(TextPreference("dashboard_pages_v1").isSet(prefs));
}

// With neither flag set, a load drops the "compliance" page, inserts the Maintenance card into the
// overview and takes the server card off pages other than "servers". The second half sets both
// flags and expects the stored cards untouched.
TEST(DashboardPages, RepairsAndOneTimeChanges)
{
    const auto page = [](const char* id, QStringList sections) {
        DashboardPage p;
        p.id = QString::fromLatin1(id);
        p.name = p.id;
        for (const QString& s : sections)
            p.cards << sectionCard(s);
        return p;
    };
    struct Case {
        const char* name;
        DashboardPage overview;
        QStringList expected;
    };
    // The insertion point depends on next_actions: Maintenance goes right behind it wherever the
    // user put it, or to the top when it is absent, and is not added a second time. In the last
    // case both changes meet: metadata_servers leaves and Maintenance arrives in the same load.
    const Case cases[] = {
        {"after next_actions",
         page("overview", {"library_stats", "audio_issues", "next_actions", "library_health"}),
         {"library_stats", "audio_issues", "next_actions", "maintenance", "library_health"}},
        {"at the top", page("overview", {"library_stats"}), {"maintenance", "library_stats"}},
        {"already there", page("overview", {"maintenance", "next_actions"}), {"maintenance", "next_actions"}},
        {"servers moved away", page("overview", {"metadata_servers", "next_actions"}), {"next_actions", "maintenance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        // The "servers" and "user" pages both hold the server card, so the relocation has one page
        // that must keep it and one that must lose it.
        QList<DashboardPage> pages{c.overview, page("compliance", {}), page("servers", {"metadata_servers"}),
                                   page("user", {"metadata_servers", "library_growth"})};
        prefs.values.insert("dashboard_pages_v2", DashboardPagesService::encodePages(pages));
        const QList<DashboardPage> loaded = load(prefs);
        // "compliance" is gone, the remaining stored pages keep their order, and the three missing
        // built-in pages are appended after the user's page.
        EXPECT_EQ(ids(loaded), (QStringList{"overview", "servers", "user", "quality", "activity", "explorer"}));
        EXPECT_EQ(loaded[0].sectionIds(), c.expected);
        EXPECT_EQ(loaded[1].sectionIds(), QStringList{"metadata_servers"});
        EXPECT_EQ(loaded[2].sectionIds(), QStringList{"library_growth"});
        EXPECT_EQ(stored(prefs), loaded);
        // The flag is set in every case, including the one where the card was already there and
        // nothing was inserted. Otherwise a user who removed the card later would get it back on
        // the next load.
        EXPECT_EQ(BoolPreference("dashboard_card_added_maintenance_v1").stored(prefs), true);
        EXPECT_EQ(BoolPreference("dashboard_server_relocated_v1").stored(prefs), true);
    }

    // Once the flags are set, a removed Maintenance card and a moved server card stay as the user left them.
    MemoryPreferences prefs;
    prefs.values.insert("dashboard_card_added_maintenance_v1", true);
    prefs.values.insert("dashboard_server_relocated_v1", true);
    QList<DashboardPage> pages = builtInDashboardPages();
    // Both changes would alter this overview if they ran: one would add Maintenance, the other
    // would remove the single card it has.
    pages[0].cards = {sectionCard("metadata_servers")};
    prefs.values.insert("dashboard_pages_v2", DashboardPagesService::encodePages(pages));
    EXPECT_EQ(load(prefs)[0].sectionIds(), QStringList{"metadata_servers"});
}

// The four removed keys are the two page lists, the active page id and the server relocation flag.
// The Maintenance flag outlives the reset.
TEST(DashboardPages, ResetRemovesTheFourKeysOnly)
{
    MemoryPreferences prefs;
    for (const char* key : {"dashboard_pages_v2", "dashboard_pages_v1", "dashboard_active_page_id"})
        prefs.values.insert(key, QStringLiteral("x"));
    prefs.values.insert("dashboard_server_relocated_v1", true);
    prefs.values.insert("dashboard_card_added_maintenance_v1", true);
    DashboardPagesService service(prefs);
    // Replaces the placeholder stored above, so the reset has a really saved page id to remove.
    syncWait(service.saveActivePageId("activity"));
    EXPECT_EQ(TextPreference("dashboard_active_page_id").stored(prefs), "activity");
    syncWait(service.resetToDefaults());
    // Comparing the whole key list also catches a reset that leaves an extra key behind or writes
    // a new one. The surviving flag costs the user no card, since the built-in overview contains
    // Maintenance anyway.
    EXPECT_EQ(prefs.keys(), QStringList{"dashboard_card_added_maintenance_v1"});
}

TEST(DashboardPages, IdsAndCardJson)
{
    QList<DashboardPage> pages = builtInDashboardPages();
    // Built-in ids do not have the page_N form, so they take up no number and counting starts at
    // 1.
    EXPECT_EQ(nextFreePageId(pages), "page_1");
    pages << DashboardPage{"page_1", "A", {}, false} << DashboardPage{"page_3", "B", {}, false};
    // The lowest gap is filled: with 1 and 3 taken the answer is 2, not one past the highest.
    EXPECT_EQ(nextFreePageId(pages), "page_2");

    // The time is passed in, which makes the generated id predictable.
    const DashboardCard custom =
        newCustomCard("topN", Json{{"title", "Big"}, {"n", 5}}, QDateTime::fromMSecsSinceEpoch(1700000000123));
    // The id is the card type, an underscore and the time in microseconds: 1700000000123 ms times
    // 1000 gives 1700000000123000.
    EXPECT_EQ(custom.id, "topN_1700000000123000");
    EXPECT_FALSE(custom.sectionId());
    EXPECT_EQ(DashboardCard::fromJson(custom.toJson()), custom);
    // Keys must come out in the order they were put in. A JSON type that sorts its keys would
    // write cardType before id and n before title.
    EXPECT_EQ(QString::fromStdString(custom.toJson().dump()),
              R"({"id":"topN_1700000000123000","cardType":"topN","config":{"title":"Big","n":5}})");

    // Absent or null optional fields are tolerated and read as an empty card list and false. The
    // two lines that throw show the limit: a field that is present with the wrong type is refused.
    const DashboardPage read = DashboardPage::fromJson(Json::parse(R"({"id":"a","name":"A","cards":null})"));
    EXPECT_TRUE(read.cards.isEmpty());
    EXPECT_FALSE(read.builtIn);
    EXPECT_ANY_THROW(DashboardPage::fromJson(Json::parse(R"({"id":"a","name":"A","builtIn":"yes"})")));
    EXPECT_ANY_THROW(DashboardCard::fromJson(Json::parse(R"({"id":"a","cardType":"stat","config":[1]})")));
}

TEST(DashboardLayout, WritesTheDocumentAndReadsItBack)
{
    const QList<DashboardPage> pages = builtInDashboardPages();
    // The export time has no zone and its milliseconds are padded to three digits, so 89 becomes
    // .089 below.
    const QString text =
        buildDashboardLayoutJson(pages.mid(0, 2), "all", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
    EXPECT_TRUE(
        text.startsWith("{\n  \"schema\": \"pel-dashboard-layout\",\n  \"version\": 1,\n"
                        "  \"exportedAt\": \"2026-03-04T05:06:07.089\",\n  \"scope\": \"all\",\n"))
        << text.toStdString();
    EXPECT_EQ(parseDashboardLayout(text), pages.mid(0, 2));
    // An empty card list is written on one line as [], even though the document is otherwise
    // indented.
    EXPECT_TRUE(buildDashboardLayoutJson({DashboardPage{"e", "E", {}, false}}, "active").contains("\"cards\": []"));
}

TEST(DashboardLayout, DamagedDocumentsAreRefusedWithTheirMessage)
{
    struct Case {
        const char* text;
        const char* message;  // none: read, with `pages` pages
        int pages;
    };
    // The checks run in the order root, schema, version, page array, usable pages, and the first
    // failure supplies the message. A missing value is quoted as "null", and the number 1.0 is
    // refused although it equals 1. Unusable entries are skipped as long as one page remains: of
    // the three in the last case, the number and the string are dropped and the object is kept.
    // Version 0 is accepted.
    const Case cases[] = {
        {"{nope", "Not valid JSON.", 0},
        {"[1]", "Expected a JSON object at the root.", 0},
        {R"({"schema":"pel-rename-recipe","version":1,"pages":[]})",
         "Unknown schema \"pel-rename-recipe\". Expected \"pel-dashboard-layout\".", 0},
        {R"({"version":1,"pages":[]})", "Unknown schema \"null\". Expected \"pel-dashboard-layout\".", 0},
        {R"({"schema":"pel-dashboard-layout","version":2,"pages":[]})",
         "Unsupported export version \"2\". Max supported is 1.", 0},
        {R"({"schema":"pel-dashboard-layout","pages":[]})", "Unsupported export version \"null\". Max supported is 1.",
         0},
        {R"({"schema":"pel-dashboard-layout","version":1.0,"pages":[]})",
         "Unsupported export version \"1.0\". Max supported is 1.", 0},
        {R"({"schema":"pel-dashboard-layout","version":1,"pages":{}})", "Missing or invalid \"pages\" array.", 0},
        {R"({"schema":"pel-dashboard-layout","version":1,"pages":[]})", "No valid pages found in the payload.", 0},
        {R"({"schema":"pel-dashboard-layout","version":1,"pages":[3,"x",{"id":1,"name":"n"}]})",
         "No valid pages found in the payload.", 0},
        {R"({"schema":"pel-dashboard-layout","version":0,"pages":[3,"x",{"id":"a","name":"A","builtIn":true}]})",
         nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.message) {
            EXPECT_EQ(parseDashboardLayout(QString::fromUtf8(c.text)).size(), c.pages);
            continue;
        }
        try {
            parseDashboardLayout(QString::fromUtf8(c.text));
            // Reached when the parser did not throw; without it a damaged document that was read
            // would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const LayoutFormatError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(DashboardLayout, ImportedPagesGetFreeIdsAndAreNeverBuiltIn)
{
    // Five built-in pages plus page_2 make six, so the imported pages start at index 6.
    QList<DashboardPage> working = builtInDashboardPages();
    working << DashboardPage{"page_2", "Mine", {}, false};
    const QList<DashboardPage> imported =
        parseDashboardLayout(buildDashboardLayoutJson(builtInDashboardPages().mid(0, 3) << working.last(), "all"));
    appendImportedPages(working, imported);
    // The four imported pages are numbered one after the other, each seeing the ids given before
    // it: page_1 is free, page_2 belongs to the user's page, then 3, 4 and 5 follow. The imported
    // copy of page_2 therefore ends up as page_5.
    EXPECT_EQ(ids(working).mid(6), (QStringList{"page_1", "page_3", "page_4", "page_5"}));
    EXPECT_FALSE(working[6].builtIn);
    EXPECT_EQ(working[6].cards, working[0].cards);
}

TEST(DashboardFigures, StorageSizesAndCounts)
{
    // A unit changes only above its limit, not at it: 1048576 bytes still read as 1024 KB, and one
    // byte more gives 1 MB. KB and MB are shown as whole numbers, GB and TB with one decimal. An
    // unknown size is a question mark, which keeps it apart from a real 0.
    const std::pair<std::optional<qint64>, const char*> sizes[] = {
        {std::nullopt, "?"},          {0, "0 KB"},
        {1048576, "1024 KB"},         {1048577, "1 MB"},
        {1073741824, "1024 MB"},      {1610612736, "1.5 GB"},
        {1099511627776, "1024.0 GB"}, {1649267441664, "1.5 TB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatStorageSize(bytes), QString::fromLatin1(text));
    EXPECT_EQ(countText(1, "file"), "1 file");
    EXPECT_EQ(countText(0, "file"), "0 files");
    EXPECT_EQ(countText(2, "match"), "2 matches");
}

TEST(DashboardFigures, SnapshotChangesAndSummaryFigures)
{
    const auto snap = [](int day, qint64 tv, qint64 movies, qint64 bytes) {
        db::StatsSnapshotRow r;
        r.date = QDateTime(QDate(2026, 1, day), QTime(12, 0));
        r.tvFileCount = tv;
        r.movieFileCount = movies;
        r.tvTotalSizeBytes = bytes;
        return r;
    };
    // Integrity counts 9 OK and 2 HashMismatch as checked, which makes 11, while the 4 Unknown
    // files are left out. Files without subtitles are 10 + 5 - 4 = 11, so the two equal results
    // come from different fields.
    db::StatsSummary s;
    s.episodeCount = 10;
    s.movieCount = 5;
    s.episodeSubCount = 4;
    s.integrityBreakdown.add("OK", 9);
    s.integrityBreakdown.add("HashMismatch", 2);
    s.integrityBreakdown.add("Unknown", 4);
    s.qualityVerdictBreakdown.add("good", 3);
    s.matchIssuesSummary.add("open", 2);
    // Newest last by date, whatever the order of the rows.
    const DashboardFigures f =
        DashboardFigures::from(&s, {snap(3, 10, 5, 1000LL << 20), snap(1, 1, 1, 0), snap(2, 13, 5, 1700LL << 20)});
    // The newest snapshot is compared with the one before it by date: 15 files on day 3 against 18
    // on day 2 gives -3, and 1000 MB against 1700 MB gives -700 MB. Day 1 plays no part.
    EXPECT_EQ(f.fileCountChange, "-3");
    EXPECT_EQ(f.sizeChange, "-700 MB");
    EXPECT_EQ(f.totalFiles, 15);
    EXPECT_EQ(f.filesWithoutSubtitles, 11);
    EXPECT_EQ(f.integrityChecked, 11);
    EXPECT_EQ(f.integrityFlagged, 2);
    EXPECT_EQ(f.qualityRated, 3);
    EXPECT_EQ(f.openMatchIssues, 2);

    // A null summary gives zero figures instead of a crash, and a single snapshot has nothing to
    // be compared with, so both changes stay absent.
    const DashboardFigures none = DashboardFigures::from(nullptr, {snap(1, 1, 1, 0)});
    EXPECT_EQ(none.totalFiles, 0);
    EXPECT_FALSE(none.fileCountChange);
    EXPECT_FALSE(none.sizeChange);
    // Equal counts leave the change absent as well; it is not reported as "0".
    EXPECT_FALSE(DashboardFigures::from(&s, {snap(1, 1, 1, 0), snap(2, 1, 1, 0)}).fileCountChange);
}

TEST(StatusTones, EachToneHasItsLightAndDarkValue)
{
    struct Case {
        // A plain function pointer, so each tone function can be listed in the table and called
        // once per brightness.
        ColorF (*tone)(Brightness);
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {statusGoodColor, "#166534", "#86EFAC"},
        {statusWarningColor, "#854D0E", "#FDE047"},
        {statusErrorColor, "#991B1B", "#FCA5A5"},
        {statusCriticalColor, "#961212", "#FFB0A6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        EXPECT_EQ(c.tone(Brightness::Light).toHex(), QString::fromLatin1(c.light));
        EXPECT_EQ(c.tone(Brightness::Dark).toHex(), QString::fromLatin1(c.dark));
    }
}
