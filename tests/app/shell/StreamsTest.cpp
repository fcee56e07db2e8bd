// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ShellStreams.h"
#include "app/startup/ErrorReports.h"
#include "core/log/Log.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// The size check runs before any event loop turn, so the first value must come from within
// subscribe itself. QTRY_VERIFY then runs the event loop until two ticks of 20 ms have followed.
TEST(ShellStreams, TheClockAnswersAtOnceAndThenOnEveryTick)
{
    ClockTicker clock(std::chrono::milliseconds(20));
    QObject context;
    QList<QDateTime> seen;
    clock.subscribe(&context, [&](const QDateTime& t) { seen << t; });
    ASSERT_EQ(seen.size(), 1);
    QTRY_VERIFY(seen.size() >= 3);
    EXPECT_LE(seen[0], seen[2]);
}

TEST(ShellStreams, WarningColourOfEachSet)
{
    EXPECT_EQ(warningColor(true), ColorF::fromArgb32(0xFFFCD34D));
    EXPECT_EQ(warningColor(false), ColorF::fromArgb32(0xFF92400E));
}

TEST(ErrorReportFilters, KnownHarmlessFaultsAreNotReported)
{
    struct Case {
        const char* text;
        bool ignored;
    };
    // The false cases repeat part of an ignored text without its context: the decrypt message
    // counts as harmless only together with the store's file name.
    const Case cases[] = {
        {"TypeError: Slider state has no member showValueIndicator", true},
        {"keychain data file is being used by another process", true},
        {"keychain store: errno = 32", true},
        {"secure_store.dat: Failed to decrypt data", true},
        {"Failed to decrypt data", false},  // not the store's file
        {"being used by another process", false},
        {"QWidget::repaint: Recursive repaint detected", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isIgnoredErrorText(QString::fromLatin1(c.text)), c.ignored) << c.text;
}

TEST(ErrorReportFilters, OtherErrorsAreLoggedAndJournaled)
{
    QStringList journal;
    // Joins the three parts with bars so that one string comparison checks them all.
    setErrorJournalSink([&](const QString& message, const QString& source, const QString& where) {
        journal << source + QLatin1Char('|') + message + QLatin1Char('|') + where;
    });
    LogCapture log;
    // Four frames go in and the journal keeps the first three, joined with " < ".
    reportUncaughtError(QStringLiteral("boom"), QStringLiteral("a()\nb()\nc()\nd()"));
    // This one matches the harmless list, so the journal must still hold a single entry.
    reportUncaughtError(QStringLiteral("Slider showValueIndicator"));
    // The sink refers to the local journal list, so it has to be removed before the test returns.
    setErrorJournalSink({});
    EXPECT_EQ(journal, QStringList{QStringLiteral("async|boom|a() < b() < c()")});
    EXPECT_TRUE(log.contains(QStringLiteral("[startup] === Uncaught async error ===")));
    EXPECT_TRUE(log.contains(QStringLiteral("[startup] boom")));
}

}  // namespace
}  // namespace pel::app
