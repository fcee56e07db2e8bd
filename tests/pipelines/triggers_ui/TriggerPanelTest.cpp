// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/ui/TriggerPanel.h"

#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

// Checks the wording of trigger cards, the paths that add, switch and remove triggers, and which
// failures reach the user. TriggerWorld gives the panel its links: the database, the choosers, a
// clock that the test sets, and an after-change callback that counts its calls and can be made to
// throw. The panel reads its triggers asynchronously, so a test waits until triggers() has a value
// before using the list, and waits again after a change. The screenshot test at the end shares the
// same world.
class NoFolder final : public TriggerFolderChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFolder(QString) override { co_return std::nullopt; }
};

struct TriggerWorld : PanelWorld {
    NoFolder chooser;
    NoDrivePicker picker;
    AttachedDrives drives;
    // The optional is set and the list in it is empty, which is a different state from an optional
    // without a value.
    LibraryRootsLive roots{std::optional<QStringList>(QStringList{})};
    PipelineTriggerStore store{db.database};
    int changes = 0;
    // Read when the callback runs, so a test can set it after the panel is made.
    bool reloadFails = false;
    QDateTime clock = QDateTime(QDate(2026, 3, 7), QTime(9, 5));

    // The links hold pointers into this world and lambdas that capture it, so the panel has to be
    // destroyed before the world.
    std::unique_ptr<PipelineTriggerPanel> panel(const PipelineTemplate& t)
    {
        TriggerPanelLinks l;
        l.database = db.database;
        l.chooser = &chooser;
        l.picker = &picker;
        l.drives = &drives;
        l.roots = &roots;
        l.afterChange = [this]() -> QCoro::Task<> {
            // Counted before the throw, so a reload that fails still shows in `changes`.
            ++changes;
            if (reloadFails)
                throw std::runtime_error("the folders could not be read");
            co_return;
        };
        l.clock = [this] { return clock; };
        return std::make_unique<PipelineTriggerPanel>(l, t, QStringLiteral("pipeline"));
    }
};

}  // namespace

TEST(TriggerPanel, CardLines)
{
    PipelineTrigger t;
    t.cadence = ScheduleCadence::dailyAt;
    t.dailyAtMinutes = 180;
    // Made at 12:00 on 6 March, after that day's 03:00, so the first time due is 03:00 on 7 March
    // (180 minutes after midnight).
    t.createdAt = QDateTime(QDate(2026, 3, 6), QTime(12, 0));
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 5));
    EXPECT_EQ(formatTriggerTime(now), QStringLiteral("2026-03-07 09:05"));
    // Today's 03:00 went by since it was made: it is due now.
    EXPECT_EQ(triggerCardStatus(t, now), (QStringList{"Next run 2026-03-07 09:05.", "Not run yet."}));
    // This run uses up 7 March, so the next one moves to 03:00 on 8 March.
    t.lastFiredAt = QDateTime(QDate(2026, 3, 7), QTime(3, 0));
    t.lastResult = QStringLiteral("2 files");
    EXPECT_EQ(triggerCardStatus(t, now), (QStringList{"Next run 2026-03-08 03:00.", "Last 2026-03-07 03:00: 2 files"}));
    // Being off replaces the line about the next run, and without a result the last line ends
    // after the time, with no colon.
    t.enabled = false;
    t.lastResult.reset();
    EXPECT_EQ(triggerCardStatus(t, now),
              (QStringList{"Off: this trigger starts nothing until you switch it on. A trigger loaded from a file "
                           "always starts off.",
                           "Last 2026-03-07 03:00"}));
}

TEST(TriggerPanel, AddsSwitchesAndRemovesTriggersUpToTheLimit)
{
    TriggerWorld w;
    const qint64 id = w.savePipeline(QStringLiteral("Nightly"), {QStringLiteral("lookup"), QStringLiteral("rename")});
    const std::optional<PipelineTemplate> t = w.db.wait(w.templates.byId(id));
    ASSERT_TRUE(t);
    auto panel = w.panel(*t);
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers().has_value(); }));
    EXPECT_TRUE(panel->triggers()->isEmpty());
    EXPECT_TRUE(panel->addButton()->isEnabled());

    syncWait(panel->addSchedule());
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers()->size() == 1; }));
    // A copy, since the panel's list changes below while the id is still needed.
    const PipelineTrigger added = panel->triggers()->front();
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.dailyAtMinutes, 180);
    EXPECT_EQ(w.changes, 1);

    auto* toggle = panel->findChild<ToggleSwitch*>(QStringLiteral("trigger-switch-") + QString::number(added.id));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    ASSERT_TRUE(w.settleUntil([&] { return !panel->triggers()->front().enabled; }));
    // Moves on to 09:06, so the check below can tell this switch-on from an earlier time.
    w.clock = w.clock.addSecs(60);
    syncWait(panel->apply([&](PipelineTriggerStore& s) { return s.setEnabled(added.id, true, w.clock); }));
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers()->front().enabled; }));
    // Switching on stores the given time as the last firing, although nothing has run.
    EXPECT_EQ(panel->triggers()->front().lastFiredAt, w.clock);

    // Starts at 1 because one trigger is already there; the loop ends exactly at the limit.
    for (int i = 1; i < PipelineTriggerPanel::kMaxTriggers; ++i)
        syncWait(panel->addSchedule());
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers()->size() == PipelineTriggerPanel::kMaxTriggers; }));
    EXPECT_FALSE(panel->addButton()->isEnabled());

    auto* remove = panel->findChild<IconButton*>(QStringLiteral("trigger-delete-") + QString::number(added.id));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers()->size() == PipelineTriggerPanel::kMaxTriggers - 1; }));
    EXPECT_TRUE(panel->addButton()->isEnabled());
}

TEST(TriggerPanel, AFailedSaveIsToldAndAFailedFolderReloadIsNot)
{
    TriggerWorld w;
    const qint64 id = w.savePipeline(QStringLiteral("Nightly"), {QStringLiteral("lookup")});
    const std::optional<PipelineTemplate> t = w.db.wait(w.templates.byId(id));
    ASSERT_TRUE(t);
    auto panel = w.panel(*t);
    NoticeOverlay* overlay = NoticeOverlay::install(panel.get());
    ASSERT_TRUE(w.settleUntil([&] { return panel->triggers().has_value(); }));

    // The save succeeds and the callback after it throws: the trigger is listed, the change
    // counted, and no notice appears.
    w.reloadFails = true;
    syncWait(panel->addSchedule());
    ASSERT_TRUE(w.settleUntil([&] { return w.changes == 1 && panel->triggers()->size() == 1; }));
    EXPECT_TRUE(overlay->bars().isEmpty());

    // The co_return is not reached, but it makes the lambda a coroutine, so the exception travels
    // in the task and comes out where that is awaited, not at the call.
    syncWait(panel->apply([](PipelineTriggerStore&) -> QCoro::Task<> {
        throw std::runtime_error("A pipeline can have at most 8 triggers.");
        co_return;
    }));
    ASSERT_EQ(overlay->bars().size(), 1);
    EXPECT_EQ(overlay->bars().front()->title(), QStringLiteral("Could not save the trigger"));
    // The callback ran after the failed save too. It threw again, as reloadFails is still set, yet
    // there is one bar.
    EXPECT_EQ(w.changes, 2);
}

TEST(RenderShots, PipelineTriggerPanel)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    TriggerWorld w;
    const qint64 id = w.savePipeline(QStringLiteral("Nightly"), {QStringLiteral("lookup"), QStringLiteral("rename")});
    const std::optional<PipelineTemplate> t = w.db.wait(w.templates.byId(id));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* panel = w.panel(*t).release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        ASSERT_TRUE(w.settleUntil([&] { return panel->triggers().has_value(); }));
        // The database outlives the frames, so the trigger added for the first frame is found
        // again by the later ones.
        if (panel->triggers()->isEmpty()) {
            syncWait(panel->addSchedule());
            ASSERT_TRUE(w.settleUntil([&] { return panel->triggers()->size() == 1; }));
        }
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipeline_triggers"), frame));
    });
}
