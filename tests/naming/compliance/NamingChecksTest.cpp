// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QTemporaryDir>

#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/compliance/FolderSuggestionsController.h"
#include "naming/compliance/NamingChecks.h"
#include "tests/database/access/DbTestHelpers.h"

using namespace pel;

namespace naming_checks_test {

class NamingChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::LibraryEpisode e;
        e.filePath = QStringLiteral("/tv/Show/show.s01e01.x264.mkv");
        e.fileName = QStringLiteral("show.s01e01.x264.mkv");
        e.extension = QStringLiteral(".mkv");
        e.showName = QStringLiteral("Show");
        e.season = 1;
        e.episode = 1;
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        ASSERT_GT(syncWait(database->upsertLibraryEpisode(e)), 0);

        steps.snapshot = []() { return NamingSettings(); };
        steps.writeCache = [this](ComplianceReport report) -> QCoro::Task<> {
            cached = report;
            co_return;
        };
        steps.holdReport = [this](ComplianceReport report) { held = report; };
        steps.preferences = &prefs;
    }

    QTemporaryDir appData;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    ComplianceCheckSteps steps;
    std::optional<ComplianceReport> cached;
    std::optional<ComplianceReport> held;
};

TEST_F(NamingChecksTest, ACheckWritesTheCacheHoldsTheReportAndStampsTheTime)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ComplianceReport report = syncWait(runComplianceCheck(*database, steps));
    EXPECT_EQ(report.deviatingFiles, 1);
    EXPECT_EQ(cached, report);
    EXPECT_EQ(held, report);
    ASSERT_TRUE(IntPreference("vtb_last_compliance_scan_ms").stored(prefs));
    EXPECT_GE(*IntPreference("vtb_last_compliance_scan_ms").stored(prefs), before);

    // A failed scan writes nothing.
    cached.reset();
    held.reset();
    prefs.values.clear();
    database->close();
    EXPECT_ANY_THROW(syncWait(runComplianceCheck(*database, steps)));
    EXPECT_FALSE(cached);
    EXPECT_FALSE(held);
    EXPECT_FALSE(TextPreference("vtb_last_compliance_scan_ms").isSet(prefs));
}

}  // namespace naming_checks_test
