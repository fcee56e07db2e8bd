// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/watchdog/UiStallWatchdog.h"

#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace pel {
namespace {

using namespace std::chrono_literals;

// Drives the watchdog by hand: each test supplies a clock, a local time, a log path and gate
// labels as callbacks, then calls tick() late on purpose and reads back the signal, the log file
// and the captured log lines. The file is written after tick() has returned, so tests pump the
// event loop until isWriting() turns false before they look at it. The first tick only sets the
// expected time, so it has to come before any late one. One test uses the real timer and a blocked
// thread instead of the hand-driven clock.
bool waitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition that comes true during the last round of
    // events still counts even though the time is up.
    return condition();
}

// A file that can't be opened yields an empty list, which lets a wait condition poll for a log
// that doesn't exist yet.
QList<QByteArray> fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // Text ending in a newline splits into one extra empty piece: "a\nb\n" gives "a", "b" and "".
    // Only that last piece is dropped, so a blank line inside the file would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The 89 milliseconds check the zero padding, since the text must read .089.
const QDateTime kAt(QDate(2026, 3, 4), QTime(5, 6, 7, 89));

TEST(UiStallTest, DescriptionAndJsonLine)
{
    // 2'349'999 µs is 2349.999 ms. The JSON must cut this to 2349, where rounding would give 2350,
    // and the text shows 2.3s.
    UiStall s{kAt, 2'349'999us, {QStringLiteral("Scan Films"), QStringLiteral("Fingerprints")}, {}};
    EXPECT_EQ(s.describe(), QStringLiteral("2026-03-04T05:06:07.089  froze 2.3s  Scan Films, Fingerprints"));
    s.running.clear();
    s.waiting = {QStringLiteral("Integrity sweep")};
    EXPECT_EQ(
        s.describe(),
        QStringLiteral("2026-03-04T05:06:07.089  froze 2.3s  nothing on the work gate · waiting: Integrity sweep"));
    EXPECT_EQ(
        dumpJson(s.toJson(), -1),
        QByteArray(R"({"at":"2026-03-04T05:06:07.089","blocked_ms":2349,"running":[],"waiting":["Integrity sweep"]})"));
}

// The watchdog on a hand-driven clock; the timer is never started.
class WatchdogTest : public ::testing::Test {
protected:
    // The callbacks read the fixture's members when called, so a test can change clock, path or
    // running after the watchdog has been built. They hold this, so the watchdog must not outlive
    // the fixture; as a local of the test body it doesn't.
    UiStallWatchdog::Sources sources()
    {
        UiStallWatchdog::Sources s;
        s.monotonicMicros = [this] { return clock; };
        s.localNow = [] { return kAt; };
        s.logPath = [this] { return path; };
        s.runningLabels = [this] { return running; };
        return s;
    }
    // Lines the expected tick up with the hand-driven clock, as start() would.
    void prime(UiStallWatchdog& w) { w.tick(); }
    // A tick that comes `late` after it was due.
    void lateTick(UiStallWatchdog& w, std::chrono::microseconds late)
    {
        // 250'000 µs is the normal gap between two ticks, so only the rest counts as lateness:
        // with late = 0 the tick is exactly on time.
        clock += 250'000 + late.count();
        w.tick();
    }
    // Declared before path, whose initializer already needs the folder.
    test::TempDir dir;
    QString path = dir.filePath(QStringLiteral("ui_stalls.log"));
    qint64 clock = 1'000'000;
    QStringList running;
};

TEST_F(WatchdogTest, OnlyFreezesWithinTheRangeAreRecorded)
{
    UiStallWatchdog w(sources());
    prime(w);
    int recorded = 0;
    QObject::connect(&w, &UiStallWatchdog::stallRecorded, [&](const UiStall&) { ++recorded; });
    // Both ends of the range are included: 1.5 s and 60 s are recorded, one microsecond below or
    // above is not. The cases share one watchdog, so each tick must also reset the expected time;
    // if lateness added up, 1.4 s followed by 1.499999 s would be recorded.
    const struct {
        std::chrono::microseconds late;
        bool recorded;
    } cases[] = {{1'400'000us, false}, {1'499'999us, false},  {1'500'000us, true},
                 {60'000'000us, true}, {60'000'001us, false}, {0us, false}};
    for (const auto& c : cases) {
        const int before = recorded;
        lateTick(w, c.late);
        // Compared right after the tick with no events processed in between, so the signal has to
        // be emitted from within tick().
        EXPECT_EQ(recorded - before, c.recorded ? 1 : 0) << c.late.count();
    }
    ASSERT_TRUE(waitUntil([&] { return !w.isWriting(); }));
    const auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\"blocked_ms\":1500"));
    EXPECT_TRUE(lines[1].contains("\"blocked_ms\":60000"));
}

TEST_F(WatchdogTest, StallsDuringAWriteFollowInOrderAndTheLogLineNamesTheGate)
{
    UiStallWatchdog w(sources());
    prime(w);
    LogCapture log;
    running = {QStringLiteral("Scan Films")};
    lateTick(w, 2s);
    // No events have run since the tick, so the first write is still open and the next two stalls
    // arrive while it is in progress.
    ASSERT_TRUE(w.isWriting());
    // Changed before the first line is known to be on disk. That line must still say Scan Films,
    // so the labels are taken when the stall is noticed and not when it is written.
    running = {QStringLiteral("Scan Shows")};
    lateTick(w, 3s);
    lateTick(w, 4s);
    ASSERT_TRUE(waitUntil([&] { return !w.isWriting() && fileLines(path).size() == 3; }));
    const auto lines = fileLines(path);
    EXPECT_TRUE(lines[0].contains("\"blocked_ms\":2000,\"running\":[\"Scan Films\"]"));
    EXPECT_TRUE(lines[1].contains("\"blocked_ms\":3000"));
    EXPECT_TRUE(lines[2].contains("\"blocked_ms\":4000,\"running\":[\"Scan Shows\"]"));
    EXPECT_TRUE(log.contains(QStringLiteral("[UiStallWatchdog] 2026-03-04T05:06:07.089  froze 2.0s  Scan Films")));
}

TEST_F(WatchdogTest, TheFileKeepsTheNewestLines)
{
    // 300 old lines fill the file to its limit. The new stall makes 301, so exactly one, number 0,
    // has to go from the front.
    QByteArray old;
    for (int i = 0; i < 300; ++i)
        old += "{\"old\":" + QByteArray::number(i) + "}\n";
    dir.write(QStringLiteral("ui_stalls.log"), old);
    UiStallWatchdog w(sources());
    prime(w);
    lateTick(w, 2s);
    ASSERT_TRUE(waitUntil([&] { return !w.isWriting(); }));
    const auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.first(), QByteArray("{\"old\":1}"));
    EXPECT_TRUE(lines.last().contains("blocked_ms"));
}

TEST_F(WatchdogTest, AnUnwritableFolderCostsOneLogLinePerWrite)
{
    // A regular file stands where the folder should be, so opening the log fails whatever rights
    // the user running the test has.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    path = blocker + QStringLiteral("/ui_stalls.log");
    UiStallWatchdog w(sources());
    prime(w);
    LogCapture log;
    lateTick(w, 2s);
    ASSERT_TRUE(waitUntil([&] { return !w.isWriting(); }));
    // The second stall comes after the first write has ended, which makes two separate writes and
    // so two log lines. It also shows that a failed write doesn't leave isWriting() stuck at true.
    lateTick(w, 2s);
    ASSERT_TRUE(waitUntil([&] { return !w.isWriting(); }));
    int failures = 0;
    for (const QString& line : log.lines())
        if (line.startsWith(QStringLiteral("[UiStallWatchdog] could not write the log: ")))
            ++failures;
    EXPECT_EQ(failures, 2);
}

TEST_F(WatchdogTest, ARealTimerNoticesABlockedThread)
{
    UiStallWatchdog::Sources s;
    s.logPath = [this] { return path; };
    // Ticks every 10 ms and records from 80 ms to 5 s. The 200 ms sleep makes the tick about 190
    // ms late, well inside that range even on a slow machine.
    UiStallWatchdog w(s, {10ms, 80'000us, 5'000'000us, 300});
    w.start();
    // A second start() must not lead to a second record: exactly one line is expected below.
    w.start();
    QCoreApplication::processEvents();
    QThread::msleep(200);  // pacing: the interface thread is busy
    ASSERT_TRUE(waitUntil([&] { return fileLines(path).size() == 1 && !w.isWriting(); }));
    EXPECT_TRUE(fileLines(path).first().contains("\"running\":[]"));
}

}  // namespace
}  // namespace pel
