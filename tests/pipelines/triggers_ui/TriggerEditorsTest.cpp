// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "pipelines/triggers/ui/TriggerEditors.h"

#include "core/theme/AppPalette.h"
#include "core/theme/ThemeCatalog.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace pel;

namespace {

// Lets what the editors posted run (the scripted pickers answer at once).
void settleTriggerEditors()
{
    test::drainPendingWork();
}

// Answers each chooser call with the scripted folder (nothing: cancelled).
class ScriptedChooser final : public TriggerFolderChooser {
public:
    // Keeps the title before answering, so a test can tell that the question was asked even when
    // the answer was to cancel.
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override
    {
        titles << title;
        co_return answer;
    }
    std::optional<QString> answer;
    QStringList titles;
};

// Works like the folder chooser but counts its calls, since pickDrive() gets no title to record.
class ScriptedDrivePicker final : public DrivePicker {
public:
    QCoro::Task<std::optional<DriveChoice>> pickDrive() override
    {
        ++calls;
        co_return answer;
    }
    std::optional<DriveChoice> answer;
    int calls = 0;
};

// The id of 4 reappears in the object names of the editors' buttons, and the save tests expect it
// unchanged.
PipelineTrigger trigger(PipelineTriggerKind kind)
{
    PipelineTrigger t;
    t.id = 4;
    t.templateId = 2;
    t.kind = kind;
    t.createdAt = QDateTime::fromSecsSinceEpoch(1'772'000'000);
    return t;
}

// Recognises a warning by its text colour alone, compared with the theme in force at the time of
// the call.
bool isWarning(QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == toQColor(KitTheme::current().palette().warningForeground());
}

}  // namespace

// Follows one editor through a row of edits, where the saved list is a running total. Each ASSERT
// on its size also guards the last() after it, which needs a list that isn't empty.
TEST(ScheduleEditor, EveryChangeSavesAtOnce)
{
    QList<PipelineTrigger> saved;
    ScriptedChooser chooser;
    PipelineTrigger t = trigger(PipelineTriggerKind::schedule);
    // Five is not among the choices of the hours box, so the editor has a stored value that it
    // can't show.
    t.intervalHours = 5;
    ScheduleTriggerEditor editor(
        t, "pipeline", [&](const PipelineTrigger& s) { saved << s; }, chooser);
    editor.show();
    EXPECT_TRUE(isWarning(editor.folderLabel()));
    EXPECT_EQ(editor.folderLabel()->text(), "No folder chosen yet: the schedule skips until one is set.");
    // The trigger never set a time, so 03:00 comes from the struct's default of 180 minutes.
    EXPECT_EQ(editor.timeEdit()->time(), QTime(3, 0));
    EXPECT_TRUE(editor.hoursBox()->isHidden());

    // Switching cadence keeps the other cadence's values; 5 hours shows as 24 without a save.
    editor.cadenceBox()->activated(1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().cadence, ScheduleCadence::intervalHours);
    EXPECT_EQ(saved.last().intervalHours, 5);
    EXPECT_EQ(saved.last().dailyAtMinutes, 180);
    // The box falls back to 24 for display only; the value saved above is still 5. It becomes
    // something else only when the user picks an entry.
    EXPECT_EQ(editor.hoursBox()->currentText(), "Every 24 hours");
    EXPECT_EQ(editor.hoursBox()->itemText(0), "Every hour");
    EXPECT_EQ(editor.hoursBox()->count(), 10);
    // Emitting the signal stands for a user's pick but doesn't move the box's current index, so
    // the editor has to go by the index it is handed.
    editor.hoursBox()->activated(3);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().intervalHours, 6);

    // A time saves once typed in full, not at each digit.
    editor.cadenceBox()->activated(0);
    editor.timeEdit()->setTime(QTime(1, 0));
    editor.timeEdit()->setTime(QTime(23, 59));
    // The third save is the switch back to daily. The two setTime() calls added nothing.
    EXPECT_EQ(saved.size(), 3);
    emit editor.timeEdit()->editingFinished();
    ASSERT_EQ(saved.size(), 4);
    // 23 * 60 + 59 = 1439, the last minute of the day. The half-typed 01:00 never reached the
    // saved list.
    EXPECT_EQ(saved.last().dailyAtMinutes, 1439);
    // The interval picked earlier survives the switch back to daily and the new time.
    EXPECT_EQ(saved.last().intervalHours, 6);
    EXPECT_EQ(saved.last().id, 4);
    EXPECT_EQ(saved.last().kind, PipelineTriggerKind::schedule);

    // A cancelled chooser, or an empty answer, changes nothing.
    QTest::mouseClick(editor.folderButton(), Qt::LeftButton);
    // The first click was answered with no value, as when the user cancels. This one gets a value
    // that is empty, which the editor has to treat the same way.
    chooser.answer = QString();
    QTest::mouseClick(editor.folderButton(), Qt::LeftButton);
    settleTriggerEditors();
    EXPECT_EQ(saved.size(), 4);
    // Both clicks did reach the chooser, so the unchanged count comes from the answers and not
    // from a dead button.
    EXPECT_EQ(chooser.titles,
              (QStringList{"Pick the folder this schedule sweeps", "Pick the folder this schedule sweeps"}));
    chooser.answer = "/srv/media/Sweep";
    QTest::mouseClick(editor.folderButton(), Qt::LeftButton);
    settleTriggerEditors();
    ASSERT_EQ(saved.size(), 5);
    EXPECT_EQ(saved.last().folder, "/srv/media/Sweep");
    EXPECT_FALSE(isWarning(editor.folderLabel()));
    EXPECT_EQ(editor.folderLabel()->toolTip(), "/srv/media/Sweep");
}

// Covers the two notes under the folder box, which depend on different things: the warning on
// whether there are library folders at all, the outside note on whether the chosen folder lies in
// one of them.
TEST(NewFilesEditor, FoldersAndNotes)
{
    QList<PipelineTrigger> saved;
    ScriptedChooser chooser;
    // No value differs from an empty list, but the warning shows here as well.
    LibraryRootsLive roots(std::optional<QStringList>{});  // still loading
    PipelineTrigger t = trigger(PipelineTriggerKind::newFiles);
    NewFilesTriggerEditor editor(
        t, "action", [&](const PipelineTrigger& s) { saved << s; }, chooser, roots);
    // isVisible() is false for children of a window that isn't shown, so the checks below need
    // this call.
    editor.show();
    EXPECT_EQ(editor.otherFolderButton()->objectName(), "trigger-other-folder-4");
    EXPECT_EQ(editor.folderBox()->itemText(0), "Any library folder");
    EXPECT_TRUE(editor.noRootsWarning()->isVisible());
    EXPECT_TRUE(isWarning(editor.noRootsWarning()));
    // The noun passed to the constructor ends up in the text, so one editor serves both pipelines
    // and actions.
    EXPECT_TRUE(editor.noRootsWarning()->text().endsWith("will start this action."));
    EXPECT_FALSE(editor.outsideNote()->isVisible());

    // The editor follows the live list without being built again. Three entries are the general
    // one and two roots, which puts /srv/films at index 2.
    roots.setPaths(QStringList{"/srv/media", "/srv/films"});
    EXPECT_FALSE(editor.noRootsWarning()->isVisible());
    ASSERT_EQ(editor.folderBox()->count(), 3);
    editor.folderBox()->activated(2);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().folder, "/srv/films");

    // A subfolder of a root is in the library: an extra entry, no note.
    chooser.answer = "/srv/media/Inbox";
    QTest::mouseClick(editor.otherFolderButton(), Qt::LeftButton);
    settleTriggerEditors();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(chooser.titles.last(), "Pick the folder to watch for new files");
    EXPECT_EQ(editor.folderBox()->count(), 4);
    EXPECT_EQ(editor.folderBox()->currentText(), "/srv/media/Inbox");
    EXPECT_FALSE(editor.outsideNote()->isVisible());

    // Lies under neither root. It is still saved; the note only informs.
    chooser.answer = "/home/me/Downloads";
    QTest::mouseClick(editor.otherFolderButton(), Qt::LeftButton);
    settleTriggerEditors();
    EXPECT_TRUE(editor.outsideNote()->isVisible());
    EXPECT_FALSE(editor.noRootsWarning()->isVisible());
    chooser.answer.reset();
    QTest::mouseClick(editor.otherFolderButton(), Qt::LeftButton);
    settleTriggerEditors();
    // The saves were /srv/films, the inbox and the downloads folder. The cancelled dialog added
    // none.
    EXPECT_EQ(saved.size(), 3);
    // /srv/media2 shares its beginning with the root but is a folder beside it. The root itself,
    // with or without a trailing slash, is inside, and so is an empty folder even when there are
    // no roots.
    EXPECT_TRUE(isOutsideLibrary("/srv/media2", {"/srv/media"}));
    EXPECT_FALSE(isOutsideLibrary("/srv/media/", {"/srv/media"}));
    EXPECT_FALSE(isOutsideLibrary("", {}));
}

// The editor reads two sources: the live list of attached drives, which only changes what it
// shows, and the picker, whose answer replaces the trigger's drive and folder and is saved.
TEST(DriveEditor, ChangeDriveAndAttachedState)
{
    QList<PipelineTrigger> saved;
    ScriptedDrivePicker picker;
    AttachedDrives drives;
    PipelineTrigger t = trigger(PipelineTriggerKind::driveAttached);
    t.serial = "4C530001";
    // With a partition named, another partition of the same stick must not count as this drive.
    t.partition = 2;
    DriveTriggerEditor editor(
        t, "pipeline", [&](const PipelineTrigger& s) { saved << s; }, picker, drives);
    editor.resize(900, 200);
    editor.show();
    EXPECT_EQ(editor.changeButton()->objectName(), "trigger-change-drive-4");
    EXPECT_EQ(editor.descriptionLabel()->text(),
              "Runs this pipeline on every file in the drive each time the drive with serial 4C530001 is attached, "
              "whatever letter or place it gets. A file this pipeline already ran on is left alone. PEL looks for the "
              "drive every 10 seconds while it is open.");
    EXPECT_EQ(editor.attachedLabel()->toolTip(), "Not attached now. Attach it to change the folder.");
    // Both entries match by serial, the first despite its case and trailing space, but only the
    // second is partition 2. So the tooltip has to name /media/b although /media/a comes first in
    // the list.
    drives.setDrives({{"4c530001 ", "", "/media/a", std::nullopt, 1, ""}, {"4C530001", "", "/media/b", 1, 2, ""}});
    EXPECT_EQ(editor.attachedLabel()->toolTip(), "Attached now at /media/b.");

    QTest::mouseClick(editor.changeButton(), Qt::LeftButton);
    settleTriggerEditors();
    EXPECT_EQ(picker.calls, 1);
    // A cancelled picker is asked but saves nothing.
    EXPECT_TRUE(saved.isEmpty());
    // A choice sets four fields in a single save: serial, partition, label and folder. Partition 0
    // has to replace the old 2, or the trigger would go on waiting for the second partition of the
    // new drive.
    picker.answer = DriveChoice{{"AB12", "Ultra", "/media/c", 64'000'000'000, 0, "BACKUP"}, "Films/New"};
    QTest::mouseClick(editor.changeButton(), Qt::LeftButton);
    settleTriggerEditors();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().serial, "AB12");
    EXPECT_EQ(saved.last().partition, 0);
    // The label is saved as the finished description of the drive, in the same form that
    // describeRemovableDrive() gives, so it can be shown while the drive is away.
    EXPECT_EQ(saved.last().label, "BACKUP on Ultra (64 GB)");
    EXPECT_EQ(saved.last().folder, "Films/New");
    EXPECT_TRUE(editor.descriptionLabel()->text().startsWith(
        "Runs this pipeline on every file in \"Films/New\" on the drive each"));
}

// Draws the editors for people to look at and compares nothing. It covers two themes and two
// window sizes, four pictures in all, and is skipped unless a target folder is named.
TEST(RenderShots, TriggerEditors)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the editors";
    QDir().mkpath(dir);
    ScriptedChooser chooser;
    ScriptedDrivePicker picker;
    // Left empty, so the drive editor is drawn in its state for a drive that is not attached.
    AttachedDrives drives;
    LibraryRootsLive roots(std::optional<QStringList>(QStringList{"/srv/media", "/srv/films"}));
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        // Applied before the widgets are made, so they are built with the right colours from the
        // start.
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            // Allocated without a parent and deleted at the end of each round, which takes the
            // widgets inside with it. The choosers and live lists are declared outside the loops
            // because the editors refer to them.
            auto* window = new QWidget;
            auto* scope = new UiScaleScope(window);
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            PipelineTrigger s = trigger(PipelineTriggerKind::schedule);
            // The save callback is empty, which is fine as long as nothing here edits a trigger.
            column->addWidget(new ScheduleTriggerEditor(s, "pipeline", {}, chooser));
            s.cadence = ScheduleCadence::intervalHours;
            s.folder = "/srv/media/Downloads/Completed";
            column->addWidget(new ScheduleTriggerEditor(s, "pipeline", {}, chooser));
            PipelineTrigger n = trigger(PipelineTriggerKind::newFiles);
            // Outside both roots, so the picture includes the note about it.
            n.folder = "/home/me/Downloads";
            column->addWidget(new NewFilesTriggerEditor(n, "action", {}, chooser, roots));
            PipelineTrigger d = trigger(PipelineTriggerKind::driveAttached);
            d.serial = "4C530001";
            d.folder = "Films";
            column->addWidget(new DriveTriggerEditor(d, "pipeline", {}, picker, drives));
            column->addStretch(1);
            scope->setContent(content);
            auto* l = new QVBoxLayout(window);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(scope);
            window->setAutoFillBackground(true);
            window->resize(size);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Lets layout and painting come to rest after the window appears; a grab taken earlier
            // could catch a half-finished state.
            test::settleForShot(window);
            // Theme and size go into the name, as in trigger_editors_dark_800x500.png, so the
            // rounds don't overwrite each other.
            window->grab().save(
                dir + QStringLiteral("/trigger_editors_%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height()));
            delete window;
        }
    }
}
