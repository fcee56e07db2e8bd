// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/organise/PageNames.h"
#include "naming/organise/ui/OrganizationPage.h"
#include "naming/organise/ui/OrganizationTabs.h"
#include "tests/support/TestSupport.h"

using namespace pel;

namespace organization_tabs_test {

// Lookup ignores case, repeated spaces, dashes and underscores, and treats "&" and "and" alike, so
// "  SHRINK -- and_convert " still finds index 11. Different names may share an index: "Home
// videos" and "home media" both give 2. An unknown name, an empty one and a lone " & " give no
// index, which callers must tell apart from the valid index 0 of "TV Shows".
TEST(PageNames, FoundByLooseNamesAndAliases)
{
    struct Case {
        const char* name;
        std::optional<int> index;
    } cases[] = {
        {"Shrink & Convert", 11}, {"shrink and convert", 11}, {"  SHRINK -- and_convert ", 11},
        {"Home videos", 2},       {"home media", 2},          {"TV Shows", 0},
        {"match-checker", 6},     {"Maintenance", 15},        {"Library", std::nullopt},
        {"", std::nullopt},       {" & ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageIndexByName(QString::fromUtf8(c.name)), c.index) << c.name;
    EXPECT_EQ(libraryPageNames().size(), 16);
}

// The current name is the text after the last slash, so "/lib/TV/b.mkv" gives "b.mkv"; a path
// ending in a slash would give an empty name.
ComplianceDeviation deviation(const QString& path, const QString& expected)
{
    ComplianceDeviation d;
    d.filePath = path;
    d.currentFileName = path.section(u'/', -1);
    d.expectedFileName = expected;
    return d;
}

// The order of members matters: the initializer of ignored calls data.path(), so data must be
// declared first. sources() hands out raw pointers to report and ignored, so a World must outlive
// any page built from it; the tests declare it before the page for that reason.
struct World {
    test::TempDir data;
    ComplianceReportState report;
    IgnoredFileNames ignored{data.path()};

    OrganizationSources sources()
    {
        OrganizationSources s;
        s.report = &report;
        s.ignored = &ignored;
        return s;
    }
    void setReport(QList<ComplianceDeviation> deviations)
    {
        ComplianceReport r;
        r.deviations = std::move(deviations);
        report.set(r);
    }
    void ignore(QStringList paths)
    {
        // The paths are stored first and refresh() runs after that has finished; the other way
        // round, the held names would lack the paths just added.
        test::await(ignored.store().addPaths(paths));
        test::await(ignored.refresh());
    }
};

TEST(OrganizationNaming, IgnoredFilesLeaveTheListAndTheCount)
{
    World w;
    OrganizationPage* page = makeOrganizationPage(w.sources());
    std::unique_ptr<OrganizationPage> owned(page);
    // The ignored names load asynchronously. This runs the event loop until they are there, or
    // fails after five seconds, so the counts below do not race with the load.
    QTRY_VERIFY_WITH_TIMEOUT(w.ignored.loaded(), 5000);
    // No naming check has run yet.
    EXPECT_EQ(page->tabTexts().value(1), QStringLiteral("Naming (0)"));
    page->findChild<QPushButton*>(QStringLiteral("organization-tab-1"))->click();
    auto* naming = page->findChild<NamingIssuesView*>();
    ASSERT_NE(naming, nullptr);
    EXPECT_TRUE(naming->showsEmptyState());

    w.setReport({deviation(QStringLiteral("/lib/a.mkv"), QStringLiteral("A (2001).mkv")),
                 deviation(QStringLiteral("/lib/TV/b.mkv"), QStringLiteral("B - S01E01.mkv")),
                 deviation(QStringLiteral("/lib/c.mkv"), QStringLiteral("C (1999).mkv"))});
    EXPECT_EQ(page->tabTexts().value(1), QStringLiteral("Naming (3)"));
    EXPECT_FALSE(naming->showsEmptyState());
    // A row shows the bare current name and the expected one; the folder is left out.
    EXPECT_EQ(naming->lines().value(0), QStringLiteral("a.mkv  →  A (2001).mkv"));

    // A path written with a redundant "./" still names the same file.
    w.ignore({QStringLiteral("/lib/./TV/b.mkv")});
    // Three deviations less one ignored gives 2, although the ignored path is spelled differently
    // from the one in the report.
    EXPECT_EQ(page->tabTexts().value(1), QStringLiteral("Naming (2)"));
    EXPECT_EQ(naming->lines(),
              (QStringList{QStringLiteral("a.mkv  →  A (2001).mkv"), QStringLiteral("c.mkv  →  C (1999).mkv")}));

    // The report still holds its three deviations here. The ignored names alone bring the count to
    // 0, and the empty state has to come back without a new report.
    w.ignore({QStringLiteral("/lib/a.mkv"), QStringLiteral("/lib/c.mkv")});
    EXPECT_EQ(page->tabTexts().value(1), QStringLiteral("Naming (0)"));
    EXPECT_TRUE(naming->showsEmptyState());
}

TEST(OrganizationOrganizeBy, ButtonsSwitchPagesAndTabs)
{
    World w;
    // The callback below captures this list by reference, so it is declared before the page and
    // outlives it.
    QStringList pages;
    OrganizationSources s = w.sources();
    s.showPage = [&pages](const QString& page) { pages << page; };
    std::unique_ptr<OrganizationPage> page(makeOrganizationPage(s));
    page->findChild<QPushButton*>(QStringLiteral("organization-tab-3"))->click();
    EXPECT_EQ(page->currentTab(), 3);
    for (const char* key : {"tv-shows", "movies", "home-media"})
        page->findChild<QPushButton*>(QStringLiteral("organize-by-") + QLatin1String(key))->click();
    // The buttons are found by key but pass on the display name of the page: "tv-shows" arrives as
    // "TV Shows".
    EXPECT_EQ(pages, (QStringList{QStringLiteral("TV Shows"), QStringLiteral("Movies"), QStringLiteral("Home media")}));
    // The folder map is a tab of this same page, so its button moves from tab 3 to tab 0.
    page->findChild<QPushButton*>(QStringLiteral("organize-by-folder-map"))->click();
    EXPECT_EQ(page->currentTab(), 0);
}

// After its first frame the page takes the cached report of the last check
// when none is held; a held report stays, and a page closed first reads nothing.
TEST(OrganizationOpening, TakesTheCachedReportOnlyWhenNoneIsHeld)
{
    struct Case {
        const char* name;
        bool held;
        bool closedBeforeTheFirstFrame;
        int namingCount;  // of the shared report afterwards; -1: none held
    };
    const Case cases[] = {
        {"nothing held", false, false, 2},
        {"a report held", true, false, 1},
        {"closed before the first frame", false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The cached report has two deviations and the held one has one, so the count alone tells
        // which report won.
        ComplianceReport cached;
        cached.deviations = {deviation(QStringLiteral("/lib/a.mkv"), QStringLiteral("A (2001).mkv")),
                             deviation(QStringLiteral("/lib/c.mkv"), QStringLiteral("C (1999).mkv"))};
        test::await(ComplianceCacheService::write(w.data.path(), cached));
        if (c.held)
            w.setReport({deviation(QStringLiteral("/lib/b.mkv"), QStringLiteral("B (2010).mkv"))});
        OrganizationSources s = w.sources();
        s.appDataFolder = w.data.path();
        auto page = std::unique_ptr<OrganizationPage>(makeOrganizationPage(s));
        if (c.closedBeforeTheFirstFrame) {
            // No events have run since the page was made, so its first frame has not come yet when
            // it is destroyed.
            page.reset();
            QCoreApplication::processEvents();
            // The read the page would have started has had its time.
            ASSERT_TRUE(test::await(ComplianceCacheService::read(w.data.path())));
            QCoreApplication::processEvents();
            EXPECT_FALSE(w.report.value());
            continue;
        }
        // With a report held nothing visible changes, so there is no condition to wait for. The
        // test reads the cache itself and runs events on both sides, which gives a wrongly started
        // read time to overwrite the held report. Without one, the arrival of the value is the
        // signal.
        if (c.held) {
            QCoreApplication::processEvents();
            ASSERT_TRUE(test::await(ComplianceCacheService::read(w.data.path())));
            QCoreApplication::processEvents();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(w.report.value().has_value(), 5000);
        }
        ASSERT_TRUE(w.report.value());
        EXPECT_EQ(int(w.report.value()->deviations.size()), c.namingCount);
        // The tab label leaves out ignored names, so it is read once they have loaded.
        QTRY_VERIFY_WITH_TIMEOUT(w.ignored.loaded(), 5000);
        EXPECT_EQ(page->tabTexts().value(1), QStringLiteral("Naming (%1)").arg(c.namingCount));
    }
}

}  // namespace organization_tabs_test
