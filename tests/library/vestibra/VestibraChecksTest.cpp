// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VestibraChecks.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace pel {
namespace {

using pel::syncWait;

// Checks three helpers: the list of install folders, the test for a file's presence, and the guard
// that lets a row's action run once at a time. The first two are asked directly and compared with
// fixed answers. The guard is followed through its rebuild callback, which records the row and
// whether it counts as running at that moment.
TEST(VestibraChecks, InstallFoldersInTheirOrder)
{
    const QString program = QCoreApplication::applicationDirPath();
    const auto withTools =
        syncWait(installFolderList(QStringLiteral("/data/pel"), QStringLiteral("/opt/pel/bin/ffmpeg")));
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("App data"), QStringLiteral("/data/pel")},
        {QStringLiteral("Database"), QStringLiteral("/data/pel/pelorin.sqlite")},
        {QStringLiteral("AI models"), QStringLiteral("/data/pel/ai/models")},
        {QStringLiteral("Bundled tools"), QStringLiteral("/opt/pel/bin")},
        {QStringLiteral("Program"), program},
    };
    EXPECT_EQ(withTools, expected);
}

TEST(VestibraChecks, AFileCountsAsThereUnlessClearlyMissing)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("a.mkv"), "x");
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    const QString hidden = dir.write(QStringLiteral("locked/b.mkv"), "x");
    // Cleared only after the file inside was written; without search permission on the folder, a
    // lookup in it fails with an access error instead of "not found".
    QFile::setPermissions(locked, QFileDevice::Permissions());
    struct Case {
        QString path;
        bool expected;
    };
    // Permission bits do not hold root back, so as root the lookup of never.mkv gives a definite
    // "not there" and the expected answer flips to false.
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {file, true},
        {dir.filePath(QStringLiteral("gone.mkv")), false},
        {dir.filePath(QStringLiteral("a.mkv/under-a-file")), false},
        // The folder cannot be searched: whether the file is there is unknown.
        {hidden, true},
        {locked + QStringLiteral("/never.mkv"), !root},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileExistsOrUnknown(c.path), c.expected) << c.path.toStdString();
    // Given back so that the temporary folder can be emptied and removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(VestibraChecks, ARowActionRunsOnceAtATimeAndFreesTheRowOnFailure)
{
    QObject view;
    QList<QPair<qint64, bool>> rebuilds;
    // The callback needs the guard that is still being constructed with it, so it goes through a
    // pointer set right afterwards.
    RowActionRuns* runs = nullptr;
    RowActionRuns guard([&](qint64 id) { rebuilds.append({id, runs->isRunning(id)}); });
    runs = &guard;
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    int started = 0;
    const std::function<QCoro::Task<>()> slow = [&started, release]() -> QCoro::Task<> {
        ++started;
        co_await release->future();
    };
    // The task runs at once up to its first wait, so the row already counts as running when this
    // call returns.
    QCoro::Task<> first = guard.runRowActionOnce(&view, 7, slow);
    EXPECT_TRUE(guard.isRunning(7));
    syncWait(guard.runRowActionOnce(&view, 7, slow));  // dropped at once
    EXPECT_EQ(started, 1);
    release->finish();
    syncWait(std::move(first));
    EXPECT_FALSE(guard.isRunning(7));

    const std::function<QCoro::Task<>()> failing = []() -> QCoro::Task<> {
        // Suspends first, so the exception arrives after the call has returned, not while it is
        // starting.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("no");
    };
    bool failed = false;
    try {
        syncWait(guard.runRowActionOnce(&view, 8, failing));
    } catch (const std::runtime_error&) {
        // The row was freed before the failure arrived here.
        failed = !guard.isRunning(8);
    }
    EXPECT_TRUE(failed);
    // Two rebuilds for each action that ran, one on start and one on end. The dropped second call
    // for row 7 adds none.
    const QList<QPair<qint64, bool>> expected{{7, true}, {7, false}, {8, true}, {8, false}};
    EXPECT_EQ(rebuilds, expected);
}

}  // namespace
}  // namespace pel
