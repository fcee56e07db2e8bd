// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/WatchfoldersPanel.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

namespace {

// What the panel asked its actions to do.
struct Calls {
    QList<std::pair<qint64, bool>> enabled;
    QList<std::pair<qint64, std::optional<qint64>>> pipelines;
    QList<qint64> removed;
    QList<WatchfolderAddRequest> added;
    WatchfolderPanelActions actions()
    {
        WatchfolderPanelActions a;
        a.setEnabled = [this](const db::WatchfolderConfig& row, bool on) { enabled << std::pair(row.id, on); };
        a.setPipeline = [this](const db::WatchfolderConfig& row, std::optional<qint64> id) {
            pipelines << std::pair(row.id, id);
        };
        a.remove = [this](const db::WatchfolderConfig& row) { removed << row.id; };
        a.add = [this](WatchfolderAddRequest r) -> QCoro::Task<> {
            added << r;
            co_return;
        };
        return a;
    }
};

db::WatchfolderConfig folder(qint64 id, const QString& source)
{
    db::WatchfolderConfig row;
    row.id = id;
    row.sourcePath = source;
    row.enabled = true;
    return row;
}

QStringList panelLabelTexts(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

QStringList pickerItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

const QList<PipelineTemplateChoice> kTemplates{{1, QStringLiteral("Films"), false},
                                               {2, QStringLiteral("Default Movie"), true}};

class WatchfoldersPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = std::make_unique<WatchfoldersPanel>(calls.actions());
        panel->resize(600, 500);
        panel->show();
        panel->setTemplates(kTemplates);
    }
    Calls calls;
    std::unique_ptr<WatchfoldersPanel> panel;
};

TEST_F(WatchfoldersPanelTest, RowsShowTheirSwitchLabelsAndPipeline)
{
    EXPECT_TRUE(panel->emptyState()->isVisible());
    EXPECT_TRUE(panelLabelTexts(panel->emptyState()).contains(QStringLiteral("No watchfolders configured.")));
    EXPECT_TRUE(
        panelLabelTexts(panel->emptyState()).contains(QStringLiteral("Add a folder to auto-process new files.")));
    EXPECT_EQ(panel->addButton()->text(), QStringLiteral("Add watchfolder"));

    db::WatchfolderConfig full = folder(1, QStringLiteral("/srv/incoming"));
    full.destinationRootPath = QStringLiteral("/srv/media");
    full.autoRenameOnMatch = true;
    full.namingPresetId = QStringLiteral("plex");
    full.lastTriggeredAt = QDateTime(QDate(2024, 3, 7), QTime(9, 5));  // local time
    full.processedCount = 12;
    full.pipelineTemplateId = 2;
    db::WatchfolderConfig paused = folder(2, QStringLiteral("/srv/old"));
    paused.enabled = false;
    paused.pipelineTemplateId = -4;
    paused.processedCount = 0;
    db::WatchfolderConfig deleted = folder(3, QStringLiteral("/srv/other"));
    deleted.pipelineTemplateId = 99;
    panel->setRows({full, paused, deleted});

    EXPECT_FALSE(panel->emptyState()->isVisible());
    const auto views = panel->rowViews();
    ASSERT_EQ(views.size(), 3);
    struct {
        bool enabled;
        QString destination;  // empty: no destination line
        QStringList labels;
        QString pipeline;
    } expected[] = {
        {true,
         "Destination: /srv/media",
         {"Auto-rename", "Preset: plex", "Last: 3/7 9:05", "12 files"},
         "Default Movie (built-in)"},
        {false, "", {}, "Regex-only (now the Apply regex profile action)"},
        {true, "", {}, "None — auto-rename only"},
    };
    for (int i = 0; i < 3; ++i) {
        const WatchfolderRowView* v = views[i];
        EXPECT_EQ(v->sourceLabel()->toolTip(), v->row().sourcePath);
        EXPECT_TRUE(v->sourceLabel()->text().startsWith(v->row().sourcePath.left(4))) << i;
        EXPECT_EQ(v->enabledSwitch()->isChecked(), expected[i].enabled) << i;
        EXPECT_EQ(v->deleteButton()->toolTip(), QStringLiteral("Delete watchfolder"));
        EXPECT_EQ(v->destinationLabel() ? v->destinationLabel()->text() : QString(), expected[i].destination) << i;
        EXPECT_EQ(v->smallLabels(), expected[i].labels) << i;
        EXPECT_EQ(v->pipelinePicker()->currentText(), expected[i].pipeline) << i;
    }
    EXPECT_EQ(pickerItems(views[0]->pipelinePicker()),
              (QStringList{"None — auto-rename only", "Films", "Default Movie (built-in)"}));
    EXPECT_EQ(pickerItems(views[1]->pipelinePicker()).size(), 4) << "the retired action is offered only to its row";

    panel->setRows({});
    EXPECT_TRUE(panel->rowViews().isEmpty());
    EXPECT_TRUE(panel->emptyState()->isVisible());
}

TEST_F(WatchfoldersPanelTest, SwitchAndPickerCallTheirActions)
{
    db::WatchfolderConfig row = folder(7, QStringLiteral("/srv/in"));
    row.pipelineTemplateId = 1;
    panel->setRows({row});
    WatchfolderRowView* v = panel->rowViews().front();
    v->enabledSwitch()->click();
    ASSERT_EQ(calls.enabled.size(), 1);
    EXPECT_EQ(calls.enabled[0], std::pair(qint64(7), false));

    ComboBox* picker = v->pipelinePicker();
    emit picker->activated(1);  // the row's own pipeline: nothing to store
    EXPECT_TRUE(calls.pipelines.isEmpty());
    picker->setCurrentIndex(0);
    emit picker->activated(0);
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    ASSERT_EQ(calls.pipelines.size(), 2);
    EXPECT_EQ(calls.pipelines[0], std::pair(qint64(7), std::optional<qint64>()));
    EXPECT_EQ(calls.pipelines[1], std::pair(qint64(7), std::optional<qint64>(2)));
}

TEST_F(WatchfoldersPanelTest, DeleteAsksFirstAndRemovesOnlyOnRemove)
{
    db::WatchfolderConfig row = folder(4, QStringLiteral("/srv/in"));
    row.pipelineTemplateId = 99;
    row.destinationRootPath = QStringLiteral("/srv/out");
    panel->setRows({row});
    panel->rowViews().front()->deleteButton()->click();
    auto* dialog = panel->findChild<ContentDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Remove watchfolder?"));
    EXPECT_EQ(panelLabelTexts(dialog->content()),
              (QStringList{"This watchfolder will stop running:", "Source: /srv/in", "Pipeline: (deleted template #99)",
                           "Destination: /srv/out", "Files already inside the source folder will not be touched."}));
    EXPECT_EQ(dialog->primaryButton()->text(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Cancel"));
    dialog->closeButton()->click();
    EXPECT_TRUE(calls.removed.isEmpty());

    ContentDialog* again = panel->confirmRemove(row);
    again->primaryButton()->click();
    EXPECT_EQ(calls.removed, QList<qint64>{4});
}

TEST_F(WatchfoldersPanelTest, AddDialogValidatesCleansAndConfirms)
{
    AddWatchfolderDialog* dialog = panel->openAddDialog();
    EXPECT_EQ(dialog->title(), QStringLiteral("Add watchfolder"));
    EXPECT_TRUE(panelLabelTexts(dialog->content()).contains(QStringLiteral("Source directory (monitored)")));
    EXPECT_TRUE(panelLabelTexts(dialog->content())
                    .contains(QStringLiteral("Destination Root (optional — relocate after rename)")));
    EXPECT_TRUE(panelLabelTexts(dialog->content())
                    .contains(QStringLiteral("Pipeline (optional — runs the full template on every new file)")));
    EXPECT_EQ(dialog->sourceBox()->placeholderText(), QStringLiteral("/path/to/watch"));
    EXPECT_EQ(dialog->destinationBox()->placeholderText(), QStringLiteral("/path/to/media"));
    EXPECT_EQ(pickerItems(dialog->pipelinePicker()),
              (QStringList{"None — auto-rename only", "Films", "Default Movie (built-in)"}));
    EXPECT_EQ(dialog->pipelinePicker()->currentIndex(), 0);
    EXPECT_EQ(dialog->autoRenameBox()->text(), QStringLiteral("Auto-rename matching files without review"));
    EXPECT_FALSE(dialog->autoRenameBox()->isChecked());
    EXPECT_EQ(dialog->primaryButton()->text(), QStringLiteral("Add"));
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Cancel"));

    // Blanks only: nothing is saved and no notice shows.
    dialog->sourceBox()->setText(QStringLiteral("  \t "));
    dialog->primaryButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.added.isEmpty());
    EXPECT_FALSE(NoticeOverlay::of(panel.get()));

    // Cancel discards what was typed.
    dialog = panel->openAddDialog();
    dialog->sourceBox()->setText(QStringLiteral("/srv/cancelled"));
    dialog->closeButton()->click();
    EXPECT_TRUE(calls.added.isEmpty());

    dialog = panel->openAddDialog();
    dialog->sourceBox()->setText(QStringLiteral(" /srv/new\tfolder "));
    dialog->destinationBox()->setText(QStringLiteral("   "));
    dialog->pipelinePicker()->setCurrentIndex(1);
    dialog->autoRenameBox()->setChecked(true);
    dialog->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return NoticeOverlay::of(panel.get()) != nullptr; }, 2000));
    ASSERT_EQ(calls.added.size(), 1);
    EXPECT_EQ(calls.added[0], (WatchfolderAddRequest{"/srv/new folder", std::nullopt, 1, true}));
    const QList<NoticeBar*> bars = NoticeOverlay::of(panel.get())->bars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->severity(), NoticeSeverity::Success);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Watchfolder added"));
    EXPECT_TRUE(panelLabelTexts(bars[0]).contains(QStringLiteral("Now watching /srv/new folder")));
    auto* dismiss = qobject_cast<KitButton*>(bars[0]->action());
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->text(), QStringLiteral("Dismiss"));
    dismiss->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return NoticeOverlay::of(panel.get())->bars().isEmpty(); }, 2000));
}

TEST(WatchfoldersPanelDatabase, ThePanelFollowsTheTableAndStoresItsChanges)
{
    dbtest::StartupDatabase database;
    syncWait(database->execute(QStringLiteral("INSERT INTO pipeline_templates (name) VALUES ('Films')"), {},
                               db::TableUpdate{QStringLiteral("pipeline_templates"), db::UpdateKind::Insert}));
    WatchfolderPanelActions actions = databaseWatchfolderActions(*database);
    WatchfoldersPanel panel(actions);
    panel.show();
    panel.watchDatabase(*database);

    WatchfolderAddRequest request{QStringLiteral("/srv/in"), QStringLiteral("/srv/out"), std::nullopt, true};
    syncWait(actions.add(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.rowViews().size() == 1; }, 5000));
    const db::WatchfolderConfig stored = panel.rowViews().front()->row();
    EXPECT_EQ(stored.sourcePath, QStringLiteral("/srv/in"));
    EXPECT_EQ(stored.destinationRootPath, QStringLiteral("/srv/out"));
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.autoRenameOnMatch);
    EXPECT_EQ(stored.quietPeriodSeconds, 5);
    EXPECT_FALSE(stored.pipelineTemplateId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.rowViews().front()->pipelinePicker()->count() == 2; }, 5000));

    EXPECT_FALSE(syncWait(setWatchfolderPipeline(*database, stored, std::nullopt))) << "unchanged: nothing written";
    panel.rowViews().front()->enabledSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel.rowViews().size() == 1 && !panel.rowViews().front()->row().enabled; }, 5000));
    actions.remove(panel.rowViews().front()->row());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.rowViews().isEmpty(); }, 5000));
    EXPECT_TRUE(syncWait(database->allWatchfolderConfigs()).isEmpty());
}

}  // namespace
