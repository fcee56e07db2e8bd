// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/CleanupBatch.h"

#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Runs batches of four items whose action succeeds, returns a reason or throws, then compares the
// returned result with the entry left in the processing list. A last batch without items checks
// that no entry appears at all.
TEST(CleanupBatch, EveryItemIsTriedAndTheTaskSaysHowManyWent)
{
    struct Case {
        const char* name;
        // Indexed by item number, so a list needs four values; 0 lets the item succeed.
        QList<int> failing;  // 1: a reason, 2: a throw
        const char* step;
        std::optional<QString> error;
        ProcessingState state;
    } cases[] = {
        {"all deleted", {0, 0, 0, 0}, "4 of 4 deleted", std::nullopt, ProcessingState::done},
        {"one refused",
         {0, 1, 0, 0},
         "3 of 4 deleted",
         QStringLiteral("1 of 4 could not be deleted"),
         ProcessingState::failed},
        {"one throws",
         {2, 0, 0, 1},
         "2 of 4 deleted",
         QStringLiteral("2 of 4 could not be deleted"),
         ProcessingState::failed},
    };
    for (const Case& c : cases) {
        ProcessingCenter processing;
        QList<int> tried;
        const QList<int> failing = c.failing;
        // The coroutine reads its captures from this function object, which therefore has to
        // outlive the awaited batch.
        const std::function<QCoro::Task<std::optional<QString>>(int)> action =
            [&tried, failing](int i) -> QCoro::Task<std::optional<QString>> {
            tried << i;
            // A throw counts like a returned reason: with {2, 0, 0, 1}, items 0 and 3 fail and 2
            // of 4 are done.
            if (failing[i] == 2)
                throw PelError(QStringLiteral("disk gone"));
            co_return failing[i] == 1 ? std::optional<QString>(QStringLiteral("in use")) : std::nullopt;
        };
        const CleanupBatchResult r = test::await(runCleanupBatch(
            &processing, 4, action, QStringLiteral("Deleting 4 files from the trash"), QStringLiteral("deleted")));
        // The items run in order, and a failure at item 0 does not stop the three after it.
        EXPECT_EQ(tried, (QList<int>{0, 1, 2, 3})) << c.name;
        EXPECT_EQ(r.done + r.failures.size(), 4) << c.name;
        // The processing list is new for each case, so the single entry belongs to this batch.
        ASSERT_EQ(processing.entries().size(), 1) << c.name;
        const BackgroundJobEntry& e = processing.entries().first();
        EXPECT_TRUE(e.id.startsWith(QStringLiteral("cleanup-"))) << c.name;
        EXPECT_EQ(e.title, QStringLiteral("Deleting 4 files from the trash"));
        EXPECT_EQ(e.step, QString::fromLatin1(c.step)) << c.name;
        EXPECT_EQ(e.error, c.error) << c.name;
        EXPECT_EQ(e.state, c.state) << c.name;
    }

    ProcessingCenter processing;
    const std::function<QCoro::Task<std::optional<QString>>(int)> never =
        [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    const CleanupBatchResult empty =
        test::await(runCleanupBatch(&processing, 0, never, QStringLiteral("Nothing"), QStringLiteral("deleted")));
    EXPECT_EQ(empty.done, 0);
    EXPECT_TRUE(processing.entries().isEmpty());
}

}  // namespace
