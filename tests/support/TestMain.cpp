// SPDX-License-Identifier: GPL-3.0-or-later
// The one main() of every test program: a Qt application object exists for the
// whole run, headless unless a display was asked for.
#include "database/sqlite/DatabaseWorker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    // The application object took the user's locale; libmpv refuses to start
    // unless numbers are read the C way, as the program's main also sets.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("pelorin-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-tests"));
    int code = RUN_ALL_TESTS();
    // ctest runs a suite at a time: one whose every test was skipped (an
    // engine or a tool this machine lacks) says so with the code ctest reads
    // as skipped, rather than passing.
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (code == 0 && unit->successful_test_count() == 0 && unit->skipped_test_count() > 0)
        code = 77;
    // A test can end while a database it closed is still being opened. The
    // opening finishes on its own thread; the events that would resume its
    // owner are left alone, as they may belong to objects already gone.
    const QDeadlineTimer deadline(30000);
    while (pel::db::DatabaseWorker::openingsUnderWay() > 0 && !deadline.hasExpired())
        QThread::msleep(2);  // pacing: a bounded poll after the last test
    return code;
}
