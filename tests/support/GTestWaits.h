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

#include <QString>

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
