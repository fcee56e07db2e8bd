// SPDX-License-Identifier: GPL-3.0-or-later
// Date-times between their stored seconds and QDateTime: the shortcuts taken
// for speed must give exactly what Qt's own conversions give.
#include "database/schema/RecordSupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>

using namespace pel::db;

namespace {

// Switches the process's zone for one test and back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Instants around the daylight-saving changes of 2021 in both directions,
// minute by minute, and a coarse sweep across the supported range.
QList<qint64> sampleInstants()
{
    QList<qint64> out;
    // 2021: Europe's 28 March and 31 October, America's 14 March and 7 November,
    // Lord Howe's half-hour changes on 4 April and 3 October.
    for (qint64 day : {18'714, 18'931, 18'700, 18'938, 18'721, 18'903})
        for (qint64 m = -36 * 60; m <= 36 * 60; m += 7)
            out << (day * 86'400 + m * 60) * 1000 + 250;
    for (qint64 s = -400'000'000; s < 2'200'000'000; s += 9'876'543)
        out << s * 1000;
    return out;
}

}  // namespace

TEST(StoredTime, LocalTimesGiveQtsInstantInEveryZone)
{
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        ZoneScope scope(zone);
        for (qint64 ms : sampleInstants()) {
            // Built from an instant (daylight flag known) and from a wall-clock
            // reading (flag found by Qt), as scans and settings make them.
            const QDateTime fromInstant = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            const QDateTime fromWall(utc.date(), utc.time(), Qt::LocalTime);
            for (const QDateTime& dt : {fromInstant, fromWall}) {
                if (!dt.isValid())
                    continue;  // a wall time skipped by a change
                ASSERT_EQ(epochMSecs(dt), dt.toMSecsSinceEpoch())
                    << zone << " " << dt.toString(Qt::ISODateWithMs).toStdString();
                ASSERT_EQ(dateTimeToStoredSeconds(dt), dt.toMSecsSinceEpoch() / 1000);
            }
        }
    }
}

TEST(StoredTime, OtherSpecsAndInvalidTimesPassStraightThrough)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(-1'900, Qt::UTC);
    EXPECT_EQ(dateTimeToStoredSeconds(utc), -1) << "truncated toward zero";
    const QDateTime offset = QDateTime::fromMSecsSinceEpoch(1'700'000'000'999, Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(dateTimeToStoredSeconds(offset), 1'700'000'000);
    const QDateTime zoned = QDateTime::fromMSecsSinceEpoch(5'000, QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(epochMSecs(zoned), 5'000);
    EXPECT_EQ(epochMSecs(QDateTime()), QDateTime().toMSecsSinceEpoch());
    EXPECT_EQ(detail::store(QDateTime()), Value());
}

TEST(StoredTime, ReadTimesMatchAFreshConversionIncludingRepeats)
{
    const QTimeZone system = QTimeZone::systemTimeZone();
    QList<qint64> instants = sampleInstants();
    instants += instants.mid(0, 50);  // the same instants again, now remembered
    for (qint64 ms : instants) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, system);
        const QDateTime read = localDateTimeFromMSecs(ms);
        ASSERT_EQ(read, expected);
        ASSERT_EQ(read.timeSpec(), expected.timeSpec());
        ASSERT_EQ(read.offsetFromUtc(), expected.offsetFromUtc());
        ASSERT_EQ(read.isDaylightTime(), expected.isDaylightTime());
        ASSERT_EQ(read.toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
        ASSERT_EQ(read.timeZoneAbbreviation(), expected.timeZoneAbbreviation());
    }
}
