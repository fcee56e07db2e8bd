// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/triggers/TriggerSchedule.h"
#include "pipelines/triggers/TriggerText.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace pel;

namespace {

// Runs the body with the process's local zone set to `tz`.
class ZoneScope {
public:
    // TZ belongs to the whole process, so only one scope should be alive at a time. The old value
    // is copied into a string before the change, because the pointer from getenv may no longer be
    // valid after it.
    explicit ZoneScope(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        qputenv("TZ", tz);
        // Makes the C library read TZ again; setting the variable alone need not change the local
        // zone.
        tzset();
    }
    // Puts the zone back even when a failed ASSERT leaves the test early, so later tests don't
    // inherit it.
    ~ZoneScope()
    {
        if (m_old)
            qputenv("TZ", m_old->c_str());
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which is restored by unsetting it and not by setting an
    // empty value.
    std::optional<std::string> m_old;
};

// The time is read in the zone in force, so call this only inside the ZoneScope it is meant for.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Minutes count from midnight, so 180 is 03:00. Kind and enabled keep the struct's defaults, and
// the cases that expect a run rely on those being a schedule that is switched on.
PipelineTrigger daily(int minutes, QDateTime created, std::optional<QDateTime> last = std::nullopt)
{
    PipelineTrigger t;
    t.cadence = ScheduleCadence::dailyAt;
    t.dailyAtMinutes = minutes;
    t.createdAt = created;
    t.lastFiredAt = last;
    return t;
}

// Without a last run the interval counts from the creation time.
PipelineTrigger every(int hours, QDateTime created, std::optional<QDateTime> last = std::nullopt)
{
    PipelineTrigger t;
    t.cadence = ScheduleCadence::intervalHours;
    t.intervalHours = hours;
    t.createdAt = created;
    t.lastFiredAt = last;
    return t;
}

const char* const kZones[] = {"Europe/Berlin", "America/New_York"};

}  // namespace

// Checks two functions against one table: whether a trigger is due, and when it runs next. When a
// run is overdue, the next run is now and not the slot that was missed.
TEST(Schedule, DailyAndInterval)
{
    for (const char* zone : kZones) {
        // Must come before the table, since at() turns its numbers into times in the current zone.
        // New York's clocks go forward on 8 March 2026, so there the first slot, at 03:00, is the
        // very moment after the jump.
        ZoneScope scope(zone);
        struct Case {
            const char* what;
            PipelineTrigger t;
            QDateTime now;
            bool due;
            std::optional<QDateTime> next;
        };
        // Made at noon, after that day's 03:00 had passed. That slot is not made up for, and the
        // first run is the next morning.
        const PipelineTrigger made = daily(180, at(2026, 3, 7, 12, 0));
        // This copy and the next one each differ from the plain trigger in a single field, so that
        // field alone explains why they have no next run.
        PipelineTrigger off = made;
        off.enabled = false;
        PipelineTrigger files = made;
        files.kind = PipelineTriggerKind::newFiles;
        // The missed-slots row last ran on 2 March and looks again on 9 March at 02:00. Six slots
        // went by, 3 to 8 March, yet one run is due, at once. In the interval rows 10:00 plus 6
        // hours is 16:00: at 15:00 that is still ahead, and at 17:00 the next run is 17:00.
        const Case cases[] = {
            {"made at noon", made, at(2026, 3, 7, 12, 5), false, at(2026, 3, 8, 3, 0)},
            {"first slot", made, at(2026, 3, 8, 3, 0), true, at(2026, 3, 8, 3, 0)},
            {"ran at 03:00", daily(180, at(2026, 3, 1, 0, 0), at(2026, 3, 8, 3, 0)), at(2026, 3, 9, 2, 59), false,
             at(2026, 3, 9, 3, 0)},
            {"missed slots run once", daily(180, at(2026, 3, 1, 0, 0), at(2026, 3, 2, 3, 0)), at(2026, 3, 9, 2, 0),
             true, at(2026, 3, 9, 2, 0)},
            {"interval before", every(6, at(2026, 3, 1, 0, 0), at(2026, 3, 8, 10, 0)), at(2026, 3, 8, 15, 0), false,
             at(2026, 3, 8, 16, 0)},
            {"interval after", every(6, at(2026, 3, 1, 0, 0), at(2026, 3, 8, 10, 0)), at(2026, 3, 8, 17, 0), true,
             at(2026, 3, 8, 17, 0)},
            {"interval from creation", every(1, at(2026, 3, 8, 10, 0)), at(2026, 3, 8, 11, 0), true,
             at(2026, 3, 8, 11, 0)},
            {"off", off, at(2026, 3, 9, 3, 0), false, std::nullopt},
            {"not a schedule", files, at(2026, 3, 9, 3, 0), false, std::nullopt},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(triggerIsDue(c.t, c.now), c.due) << zone << ": " << c.what;
            EXPECT_EQ(triggerNextRun(c.t, c.now), c.next) << zone << ": " << c.what;
        }
    }
}

// Puts a daily slot at half past the very hour that the change skips or repeats, in both zones and
// both directions. A slot must still exist on that day, and exactly one run must belong to it.
TEST(Schedule, AcrossClockChanges)
{
    struct Case {
        const char* zone;
        QDate date;  // the day of the change
        // The hour as the clock on the wall shows it. Berlin repeats 02:00 to 03:00 in autumn, New
        // York 01:00 to 02:00.
        int skippedOrRepeatedHour;
        bool spring;
    };
    const Case cases[] = {
        {"Europe/Berlin", QDate(2026, 3, 29), 2, true},
        {"Europe/Berlin", QDate(2026, 10, 25), 2, false},
        {"America/New_York", QDate(2026, 3, 8), 2, true},
        {"America/New_York", QDate(2026, 11, 1), 1, false},
    };
    for (const Case& c : cases) {
        ZoneScope scope(c.zone);
        // For hour 2 this is 150 minutes, or 02:30.
        const int minutes = c.skippedOrRepeatedHour * 60 + 30;
        // Created two days ahead, so the slot on the day before the change already lies after the
        // creation time.
        const PipelineTrigger t = daily(minutes, QDateTime(c.date.addDays(-2), QTime(12, 0), Qt::LocalTime));
        // The day is passed as a plain number and may fall outside the month. The call for the day
        // before relies on that: for 1 November it passes day 0, which means 31 October.
        const QDateTime slot = triggerSlotOn(t, c.date.year(), c.date.month(), c.date.day());
        if (c.spring) {
            // Skipped: the same minutes after the change, one hour on.
            EXPECT_EQ(slot.time(), QTime(c.skippedOrRepeatedHour + 1, 30)) << c.zone;
        } else {
            // Repeated: the first occurrence, the one before the clocks go back.
            EXPECT_EQ(slot.time(), QTime(c.skippedOrRepeatedHour, 30)) << c.zone;
            // Proves which of the two it is. One real hour after the first 02:30 the clock shows
            // 02:30 again; after the second it would show 03:30.
            EXPECT_EQ(slot.addSecs(3600).toLocalTime().time(), QTime(c.skippedOrRepeatedHour, 30)) << c.zone;
        }
        EXPECT_EQ(slot.date(), c.date) << c.zone;
        // The day before the change, a run at the slot leaves the next one on the change day.
        const QDateTime before = triggerSlotOn(t, c.date.year(), c.date.month(), c.date.day() - 1);
        PipelineTrigger ran = t;
        ran.lastFiredAt = before;
        // Asked one minute after the run, so the slot just used must not be offered again.
        EXPECT_EQ(triggerNextRun(ran, before.addSecs(60)), slot) << c.zone;
        EXPECT_FALSE(triggerIsDue(ran, slot.addSecs(-60))) << c.zone;
        EXPECT_TRUE(triggerIsDue(ran, slot)) << c.zone;
        // Interval schedules count real hours across the change.
        const PipelineTrigger hourly = every(24, before);
        // Measured in elapsed seconds, 24 * 3600 = 86400, whatever the clock on the wall did in
        // between.
        EXPECT_EQ(before.secsTo(*triggerNextRun(hourly, before)), 24 * 3600) << c.zone;
    }
}

TEST(Schedule, SlotOnRollsOver)
{
    ZoneScope scope("Europe/Berlin");
    const PipelineTrigger t = daily(1439, at(2026, 1, 1, 0, 0));
    // February 2026 has 28 days, so day 30 runs on to 2 March.
    EXPECT_EQ(triggerSlotOn(t, 2026, 2, 30), at(2026, 3, 2, 23, 59));
    PipelineTrigger wild = t;
    // A stored value past the end of the day is held at 1439 minutes, 23:59. Were it wrapped
    // instead, 5000 minutes would give 11:20.
    wild.dailyAtMinutes = 5000;
    EXPECT_EQ(triggerSlotOn(wild, 2026, 2, 1).time(), QTime(23, 59));
}

TEST(TriggerText, Descriptions)
{
    // The defaults describe a daily run at 03:00, so each row passes only what its text depends
    // on.
    const auto trigger = [](PipelineTriggerKind kind, const char* folder, int hours = 24,
                            ScheduleCadence cadence = ScheduleCadence::dailyAt, int minutes = 180) {
        PipelineTrigger t;
        t.kind = kind;
        t.folder = QString::fromUtf8(folder);
        t.intervalHours = hours;
        t.cadence = cadence;
        t.dailyAtMinutes = minutes;
        return t;
    };
    PipelineTrigger drive = trigger(PipelineTriggerKind::driveAttached, "");
    drive.serial = "4C530001";
    // Has a label and no serial. The folder's trailing slash must not hide its last part, which
    // the text shows as Films.
    PipelineTrigger labelled = trigger(PipelineTriggerKind::driveAttached, "Media/Films/");
    labelled.label = "BACKUP";
    struct Case {
        PipelineTrigger t;
        const char* text;
    };
    // A folder is shown by its last part, with either kind of slash as separator. A path made only
    // of slashes has no such part and is shown whole, and an empty folder stands for the library.
    const Case cases[] = {
        {trigger(PipelineTriggerKind::schedule, "", 24, ScheduleCadence::dailyAt, 0), "Schedule (Daily at 00:00)"},
        {trigger(PipelineTriggerKind::schedule, "", 24, ScheduleCadence::dailyAt, 1439), "Schedule (Daily at 23:59)"},
        {trigger(PipelineTriggerKind::schedule, "", 5, ScheduleCadence::intervalHours), "Schedule (Every 5 hours)"},
        {trigger(PipelineTriggerKind::schedule, "", 1, ScheduleCadence::intervalHours), "Schedule (Every hour)"},
        {trigger(PipelineTriggerKind::newFiles, "/srv/media/Inbox/"), "New files in Inbox"},
        {trigger(PipelineTriggerKind::newFiles, "C:\\Down\\New"), "New files in New"},
        {trigger(PipelineTriggerKind::newFiles, "//\\"), "New files in //\\"},
        {trigger(PipelineTriggerKind::newFiles, ""), "New files in the library"},
        {drive, "When drive 4C530001 is attached"},
        {labelled, "When BACKUP is attached (Films)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeTrigger(c.t), QString::fromUtf8(c.text));
    EXPECT_EQ(formatMinutesOfDay(-5), "00:55");
}

TEST(TriggerText, RemovableDrives)
{
    struct Case {
        RemovableDrive d;
        const char* text;
    };
    // Sizes use powers of ten: below 10 GB with one decimal, from there on without. The choice is
    // made before rounding, so 9.96 GB reads 10.0 and 15.5 GB reads 16. A label equal to the model
    // is shown once, a size of zero counts as unknown, and the serial appears only when nothing
    // else is left to show.
    const Case cases[] = {
        {{"S1", "Ultra", "/m", 64'000'000'000, 0, "BACKUP"}, "BACKUP on Ultra (64 GB)"},
        {{"S1", "Ultra", "/m", 8'000'000'000, 0, "BACKUP"}, "BACKUP on Ultra (8.0 GB)"},
        {{"S1", "Ultra", "/m", 9'960'000'000, 0, "BACKUP"}, "BACKUP on Ultra (10.0 GB)"},
        {{"S1", "Ultra", "/m", 15'500'000'000, 0, ""}, "Ultra (16 GB)"},
        {{"S1", "BACKUP", "/m", std::nullopt, 0, "BACKUP"}, "BACKUP"},
        {{"S1", "", "/m", 2'000'000'000, 0, ""}, "2.0 GB"},
        {{"S1", "", "/m", 0, 0, ""}, "S1"},
        {{"S1", "", "/m", std::nullopt, 0, ""}, "S1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeRemovableDrive(c.d), QString::fromUtf8(c.text));
}
