// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/audit/AuditEntryJson.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Pins the JSON form of an audit entry: one entry is written out, compared as exact text and read
// back, then a numeric, an unreadable and a UTC timestamp go to the reader.
TEST(AuditEntryJsonTest, WriteAndRead)
{
    AuditEntryJsonFields e{12,
                           QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)),
                           "pin_check",
                           std::nullopt,
                           QString(R"({"ok":true})"),
                           std::nullopt};
    const Json j = auditEntryToJson(e);
    // The whole text is compared, so key order and the explicit nulls count too. The details are a
    // string that holds JSON, hence the escaped quotes.
    EXPECT_EQ(j.dump(), R"({"id":12,"timestamp":"2025-01-02T03:04:05.006","operation":"pin_check",)"
                        R"("targetPath":null,"details":"{\"ok\":true}","sessionId":null})");
    const auto back = auditEntryFromJson(j);
    ASSERT_TRUE(back);
    // Entry 12 comes back with id 0, so a stored id does not survive the trip.
    EXPECT_EQ(back->id, 0);
    EXPECT_EQ(back->timestamp, e.timestamp);
    EXPECT_EQ(back->details, e.details);
    EXPECT_EQ(back->targetPath, std::nullopt);
    EXPECT_FALSE(auditEntryFromJson(Json::parse(R"({"timestamp":5,"operation":"x"})")));
    EXPECT_FALSE(auditEntryFromJson(Json::parse(R"({"timestamp":"not a time","operation":"x"})")));
    const auto utc = auditEntryFromJson(Json::parse(R"({"timestamp":"2025-01-02T03:04:05.006123Z","operation":"x"})"));
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->timestamp.toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
}

}  // namespace
}  // namespace pel
