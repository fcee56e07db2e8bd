// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingPanelModel.h"
#include "jobs/processing/ProcessingTasks.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the list model behind the processing panel, fed by a real ProcessingCenter,
// ProcessingTasks and BackgroundJobGate. A change in the centre or the gate only marks the model
// as pending; its timer later rebuilds the rows once for all changes of that interval. Tests that
// don't care about timing call rebuild() or hand made-up inputs to apply() instead. Qt's model
// tester is attached where rows change, so a wrong row signal ends the test.
BackgroundJobEntry panelEntry(const QString& id, ProcessingState state, qint64 done = 0,
                              std::optional<qint64> total = {})
{
    BackgroundJobEntry e;
    e.id = id;
    e.title = QStringLiteral("Task ") + id;
    e.state = state;
    e.done = done;
    e.total = total;
    return e;
}

class ProcessingPanelModelTest : public ::testing::Test {
protected:
    // Fixed worker and core numbers keep the panel's texts independent of the machine. The model
    // gets pointers to the fixture's members, so it must not outlive the fixture.
    ProcessingPanelModel::Sources sources()
    {
        ProcessingPanelModel::Sources s;
        s.tasks = &tasks;
        s.gate = &gate;
        s.workers = [] { return 3; };
        s.cores = 6;
        return s;
    }
    // Reduces the model to its row kinds, so that a whole layout can be compared in one line.
    QList<PanelRowKind> kinds(const ProcessingPanelModel& model)
    {
        QList<PanelRowKind> out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << PanelRowKind(model.index(i).data(ProcessingPanelModel::KindRole).toInt());
        return out;
    }

    ProcessingCenter center;
    // Built from the centre, which therefore has to be declared first.
    ProcessingTasks tasks{center};
    BackgroundJobGate gate;
};

TEST_F(ProcessingPanelModelTest, RowsFollowTheSectionsAndPassTheModelTester)
{
    ProcessingPanelModel model(sources());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    using K = PanelRowKind;
    // Even an empty panel has two rows, so index 0 is valid from the start.
    EXPECT_EQ(kinds(model), (QList<K>{K::nothingRunning, K::closing}));

    center.upsert(panelEntry("a", ProcessingState::running, 2, 8));
    BackgroundJobEntry failed = panelEntry("b", ProcessingState::failed);
    failed.error = QStringLiteral("disk full");
    failed.step = QStringLiteral("copying");
    center.upsert(failed);
    center.upsert(panelEntry("c", ProcessingState::queued).withStep(QStringLiteral("not shown while queued")));
    // Applies the changes now instead of waiting for the interval.
    model.rebuild();
    // Queued "c" stands above failed "b" although it was added later: rows go by section, not by
    // arrival. Indexes 1, 3 and 5 are the tasks a, c and b, and 7 to 9 the notes.
    EXPECT_EQ(kinds(model), (QList<K>{K::heading, K::task, K::heading, K::task, K::heading, K::task, K::heading,
                                      K::note, K::note, K::note, K::closing}));
    EXPECT_EQ(model.index(0).data().toString(), "Running");
    EXPECT_EQ(model.index(1).data(ProcessingPanelModel::StatusRole).toString(), "2 of 8");
    // 2 / 8 = 0.25.
    EXPECT_DOUBLE_EQ(model.index(1).data(ProcessingPanelModel::FractionRole).toDouble(), 0.25);
    EXPECT_EQ(model.index(2).data().toString(), "Queued");
    EXPECT_EQ(model.index(3).data(ProcessingPanelModel::StepRole).toString(), "");
    // No total was given, so there is no fraction at all rather than 0.
    EXPECT_FALSE(model.index(3).data(ProcessingPanelModel::FractionRole).isValid());
    // A failed row shows its error in place of the last step, "copying".
    EXPECT_EQ(model.index(5).data(ProcessingPanelModel::StepRole).toString(), "disk full");
    EXPECT_TRUE(model.index(5).data(ProcessingPanelModel::StepIsErrorRole).toBool());
    EXPECT_TRUE(model.index(5).data(ProcessingPanelModel::FailedRole).toBool());
    // The 2 slots belong to the gate and are not the 3 workers given in sources().
    EXPECT_EQ(model.index(7).data().toString(), "Worker slots: 0 of 2 busy");
    EXPECT_TRUE(model.content().pauseButtonShown);
}

TEST_F(ProcessingPanelModelTest, BurstsOfChangesRebuildOncePerInterval)
{
    ProcessingPanelModel model(sources());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Building the model may already count, so only the difference is checked.
    const int before = model.rebuildCount();
    QSignalSpy rebuilt(&model, &ProcessingPanelModel::contentChanged);
    QElapsedTimer clock;
    // Started before the first change, so the measured time can't be shorter than the timer's own.
    clock.start();
    for (int i = 0; i < 200; ++i)
        center.upsert(panelEntry(QStringLiteral("scan"), ProcessingState::running, i, 200));
    gate.setPaused(true);
    // The loop above never returns to the event loop, so the timer has had no chance to fire.
    EXPECT_EQ(model.rebuildCount(), before);  // nothing applied inside the burst
    EXPECT_TRUE(model.hasPendingChange());
    // wait() runs the event loop, which lets the timer fire.
    ASSERT_TRUE(rebuilt.wait(2000));
    // The interval's timer is a coarse one, which Qt lets fire up to 5 % early;
    // the elapsed clock also truncates to whole milliseconds. Firing early is
    // harmless for coalescing, so the floor allows exactly that much.
    const qint64 interval = ProcessingPanelModel::kCoalesce.count();
    // An interval of 200 ms, say, would give a floor of 200 - 10 - 1 = 189.
    EXPECT_GE(clock.elapsed(), interval - interval / 20 - 1);
    EXPECT_EQ(model.rebuildCount(), before + 1);
    // The loop ends with i = 199; the states before it were never shown.
    EXPECT_EQ(model.index(1).data(ProcessingPanelModel::StatusRole).toString(), "199 of 200");
    EXPECT_EQ(model.content().pauseButtonLabel, "Resume background work");

    // Progress of the same rows updates them in place, without a reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy updates(&model, &QAbstractItemModel::dataChanged);
    center.upsert(panelEntry(QStringLiteral("scan"), ProcessingState::running, 200, 200));
    ASSERT_TRUE(rebuilt.wait(2000));
    EXPECT_EQ(resets.size(), 0);
    // One changed row gives one signal.
    EXPECT_EQ(updates.size(), 1);
}

TEST_F(ProcessingPanelModelTest, GateLabelsReachTheWorkerLine)
{
    ProcessingPanelModel model(sources());
    ProcessingPanelInputs in = model.readInputs();
    EXPECT_EQ(in.workers, 3);
    EXPECT_EQ(in.cores, 6);
    // Overwriting the gate's part of the inputs shows busy slots without starting real jobs.
    in.gateRunning = {QStringLiteral("Library rescan")};
    in.gateWaiting = {QStringLiteral("Duplicate scan"), QStringLiteral("Codec backfill")};
    model.apply(in);
    const QStringList notes = model.content().slowNotes;
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.first(), "Worker slots: 1 of 2 busy (Library rescan) · waiting: Duplicate scan, Codec backfill");
    // A running gate label is not a task: with no entries the panel still says that nothing is
    // running.
    EXPECT_TRUE(model.content().nothingRunning);
}

}  // namespace
}  // namespace pel
