// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/AboutReport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the plain-text diagnostics report, from the wording of single values to the order of its
// lines. Facts are filled in by hand and passed with the publisher's host and a fixed current
// time, so the health verdict doesn't depend on the real clock. Facts left unset must show as
// loading instead of as zero.
constexpr UtcMicros kReportNow = 1'800'000'000'000'000;

TEST(AboutReport, FormatsTheDatabaseSizeInItsUnit)
{
    // The unit is chosen before rounding: 1048575 bytes is still below 1 MB, so it stays in KB and
    // 1023.999 is printed as 1024.0. Gigabytes get two decimals, KB and MB one.
    const std::pair<std::optional<qint64>, const char*> cases[] = {
        {std::nullopt, "(loading)"}, {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KB"},
        {1048575, "1024.0 KB"},      {1048576, "1.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatDbFileSize(bytes), QString::fromUtf8(text)) << bytes.value_or(-1);
}

TEST(AboutReport, WritesLoadingForUnknownValuesAndNoLatencyBlockWithoutCalls)
{
    AboutFacts facts;
    facts.version = QStringLiteral("1.4.0");
    // Set but empty, so the latency block is left out and the publisher's host has no entry to
    // judge.
    facts.latency = QMap<QString, ApiLatencyStat>();
    const QStringList lines = aboutDiagnosticsReport(facts, QStringLiteral("api.example"), kReportNow).split(u'\n');
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("Application: Pelorin"));
    EXPECT_EQ(lines[1], QStringLiteral("Version: 1.4.0+0"));
    EXPECT_EQ(lines[4], QStringLiteral("DB schema version: (loading)"));
    EXPECT_EQ(lines[13], QStringLiteral("  Track Record entries: (loading)"));
    EXPECT_EQ(lines.last(), QStringLiteral("  Online services health: noRecentData"));
    EXPECT_EQ(aboutVersionText({}), QStringLiteral("?+0"));
}

TEST(AboutReport, ListsHostsNewestFirstAndJudgesThePublishersHost)
{
    AboutFacts facts;
    facts.trackRecordEntries = 4;
    facts.trackRecordReverted = 0;
    // 301 / 3 is 100.3 and prints as 100ms, while 5 / 2 in the next entry prints as 3ms, so
    // averages are rounded and not cut. Three failures in a row ending in a 503 make this host
    // degraded.
    ApiLatencyStat api{3, 301, 90, 120, 503, kReportNow - 1000, 3, {}, {}};
    ApiLatencyStat old{2, 5, 2, 3, std::nullopt, kReportNow - 5000, 0, {}, {}};
    // Has no time of a last call, so it is listed last although its name sorts first in the map,
    // and its average must be 0 in spite of the zero count.
    ApiLatencyStat never{0, 0, 0, 0, std::nullopt, std::nullopt, 0, {}, {}};
    facts.latency = QMap<QString, ApiLatencyStat>{
        {QStringLiteral("a.never"), never}, {QStringLiteral("api.example"), api}, {QStringLiteral("b.old"), old}};
    const QString report = aboutDiagnosticsReport(facts, QStringLiteral("api.example"), kReportNow);
    EXPECT_TRUE(report.contains(QStringLiteral("  Track Record entries: 4 (0 reverted)\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("  Online services health: degraded\n")));
    EXPECT_TRUE(
        report.endsWith(QStringLiteral("API latency (per host, since last factory reset):\n"
                                       "  api.example: 3 calls, avg 100ms, min 90ms, max 120ms, last status 503\n"
                                       "  b.old: 2 calls, avg 3ms, min 2ms, max 3ms\n"
                                       "  a.never: 0 calls, avg 0ms, min 0ms, max 0ms")))
        << report.toStdString();
}

}  // namespace
