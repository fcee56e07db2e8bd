// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's QTRY_VERIFY and QTRY_COMPARE report a timeout through QTest's own
// logger and then return from the test body. A Google Test program never
// starts that logger, so a wait that timed out ended the test early and the
// test passed. These forms report to Google Test, and give up at the timeout
// (Qt's wait twice as long again to print a hint).
//
// Every test program gets this header through the shared precompiled header
// or through TestSupport.h; it must follow Qt's.

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <ostream>

// A QString is a container of QChar to the test framework, which printed it
// as raw bytes; failures show it as text instead.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                       \
    do {                                                                                              \
        if (!QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, (timeout))) {         \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "Still false after " << (timeout) << " ms: " #expr; \
            return;                                                                                   \
        }                                                                                             \
    } while (false)

#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                    \
    do {                                                                                                      \
        if (!QTest::qWaitFor([&]() -> bool { return static_cast<bool>((expr) == (expected)); }, (timeout))) { \
            ADD_FAILURE_AT(__FILE__, __LINE__)                                                                \
                << "Still unequal after " << (timeout)                                                        \
                << " ms: " #expr " == " #expected "\n  actual: " << ::testing::PrintToString(expr)            \
                << "\n  expected: " << ::testing::PrintToString(expected);                                    \
            return;                                                                                           \
        }                                                                                                     \
    } while (false)

#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)

// The one wait for a fixed time a test may hold: the proof that something does
// NOT happen within `interval`. Runs the event loop for the whole interval and
// looks at `holds` after every turn, so a fault that shows early fails at once;
// true when it held throughout. Everything a test expects to happen is waited
// for with its condition instead (QTRY_VERIFY, QTRY_COMPARE, QTest::qWaitFor).
namespace pel::test {
template <class Holds>
bool staysTrueFor(Holds&& holds, std::chrono::milliseconds interval)
{
    if (!holds())
        return false;
    const QDeadlineTimer deadline(interval);
    while (!deadline.hasExpired()) {
        QTest::qWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, 10)));
        if (!holds())
            return false;
    }
    return true;
}
}  // namespace pel::test

// Fails the test when `expr` is false at any look within `interval` (in
// milliseconds, or a duration): it proves that nothing happens within it.
#define EXPECT_STAYS_TRUE_FOR(expr, interval)                                                                      \
    do {                                                                                                           \
        const std::chrono::milliseconds pelStaysFor_(interval);                                                    \
        if (!::pel::test::staysTrueFor([&]() -> bool { return static_cast<bool>(expr); }, pelStaysFor_))           \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "Became false within " << pelStaysFor_.count() << " ms: " #expr; \
    } while (false)
