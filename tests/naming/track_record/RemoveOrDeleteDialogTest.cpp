// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "naming/track_record/ui/RemoveOrDeleteDialog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

using namespace pel;

// Covers the choice between removing an item and deleting its file, from the dialog's wording to
// the answer it gives and the notices afterwards. A request made by removeOrDeleteRequestFor
// carries the count, noun and trash setting; these shape the texts, and the trash setting also
// travels on into the answer. Dialog cases read labels or click real buttons, while the text and
// notice cases call plain functions without a widget. The last case only renders images and
// asserts nothing.
QStringList labelTexts(const QWidget& dialog)
{
    QStringList out;
    // findChildren searches the whole widget tree, so a text is found however deeply the layout
    // nests it. Callers use contains() and do not rely on the order.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        out.push_back(label->text());
    return out;
}

RemoveOrDeleteRequest oneFilm(bool trashOn)
{
    // Only the trash setting varies between callers; the 30 is the number of days quoted in the
    // trash text.
    return removeOrDeleteRequestFor(1, QStringLiteral("Heat (1995)"), QStringLiteral("film"),
                                    QStringLiteral("Its library entry is removed."), trashOn, 30);
}

TEST(RemoveOrDeleteDialog, OneFilmWithTheTrashOn)
{
    RemoveOrDeleteDialog dialog(oneFilm(true));
    EXPECT_EQ(dialog.title(), QStringLiteral("Remove or delete this film?"));
    const QStringList texts = labelTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Heat (1995)\"")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Delete the file")));
    // Put together from the request: the 30 days come from its last argument, and the closing
    // sentence is the library text passed in by the caller.
    EXPECT_TRUE(
        texts.contains(QStringLiteral("It moves to the PEL trash in its library folder for 30 days, and Undo "
                                      "in Track Record puts it back before then. Its library entry is "
                                      "removed.")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "The file stays where it is. The next scan adds it to the library again as a new item to identify; Undo on "
        "the message that follows, or in Track Record, puts it back sooner, as it was, with its match.")));
    EXPECT_EQ(dialog.keepOutBox()->text(), QStringLiteral("Keep it out of future scans"));
    // Keeping a file out of scans has to be chosen, so the box starts unchecked.
    EXPECT_FALSE(dialog.keepOutBox()->isChecked());
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Move file to trash"));
    EXPECT_LE(dialog.maximumWidth(), 520);
}

TEST(RemoveOrDeleteDialog, TheCheckboxRenamesTheRemoveButtonAndIsTheAnswer)
{
    RemoveOrDeleteDialog dialog(oneFilm(true));
    // Shown first so that the checkbox has its laid-out height when the click points are worked
    // out.
    dialog.show();
    EXPECT_EQ(dialog.secondaryButton()->text(), QStringLiteral("Remove from library"));
    // Clicks near the left edge, on the box itself. The default click point is the widget's
    // centre, which can miss the clickable part of a checkbox stretched wider than its label.
    QTest::mouseClick(dialog.keepOutBox(), Qt::LeftButton, {}, QPoint(6, dialog.keepOutBox()->height() / 2));
    EXPECT_EQ(dialog.secondaryButton()->text(), QStringLiteral("Remove and ignore"));
    QTest::mouseClick(dialog.keepOutBox(), Qt::LeftButton, {}, QPoint(6, dialog.keepOutBox()->height() / 2));
    EXPECT_EQ(dialog.secondaryButton()->text(), QStringLiteral("Remove from library"));
    // The third click leaves the box checked (on, off, on), which is why the answer below has its
    // second field true.
    QTest::mouseClick(dialog.keepOutBox(), Qt::LeftButton, {}, QPoint(6, dialog.keepOutBox()->height() / 2));
    QTest::mouseClick(dialog.secondaryButton(), Qt::LeftButton);
    // The third field repeats the request's trash setting, here oneFilm(true).
    EXPECT_EQ(dialog.answer(), (RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, true, true}));
}

TEST(RemoveOrDeleteDialog, CancelAnswersNothingAndDeleteAnswersTheMode)
{
    struct Case {
        bool trashOn;
        bool cancel;
        std::optional<RemoveOrDeleteAnswer> answer;
    };
    const Case cases[] = {
        {true, true, std::nullopt},
        {true, false, RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, true}},
        {false, false, RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, false}},
    };
    for (const Case& c : cases) {
        const RemoveOrDeleteRequest request = oneFilm(c.trashOn);
        // The task starts at once and pauses while the dialog is open. Awaiting it here would wait
        // on a dialog that nobody has clicked yet, so the await comes after the click.
        QCoro::Task<std::optional<RemoveOrDeleteAnswer>> asked = confirmDeleteFiles(nullptr, request);
        RemoveOrDeleteDialog* dialog = nullptr;
        // Runs the event loop until the dialog is the active modal widget. The assignment inside
        // the macro keeps the pointer from the try that succeeded.
        QTRY_VERIFY((dialog = qobject_cast<RemoveOrDeleteDialog*>(QApplication::activeModalWidget())) != nullptr);
        QTest::mouseClick(c.cancel ? dialog->closeButton() : dialog->primaryButton(), Qt::LeftButton);
        EXPECT_EQ(test::await(std::move(asked)), c.answer);
    }
}

TEST(RemoveOrDeleteTexts, TrashOffAndPlural)
{
    const RemoveOrDeleteTexts off = removeOrDeleteTexts(oneFilm(false));
    EXPECT_EQ(off.deleteHeading, QStringLiteral("Delete the file for good"));
    EXPECT_EQ(off.deleteButton, QStringLiteral("Delete file"));
    // The request still carries 30 days, but with the trash off the text must not promise any time
    // to get the file back.
    EXPECT_EQ(off.deleteText, QStringLiteral("It is deleted permanently, because the trash is turned off in Settings → "
                                             "Storage & Backups. Its library entry is removed."));
    const RemoveOrDeleteTexts three =
        removeOrDeleteTexts(removeOrDeleteRequestFor(3, QStringLiteral("x"), QStringLiteral("episode"),
                                                     QStringLiteral("Their library entries are removed."), true, 7));
    EXPECT_EQ(three.title, QStringLiteral("Remove or delete 3 episodes?"));
    // A name is quoted only for a single item, so the "x" passed in is dropped when the count is
    // 3.
    EXPECT_TRUE(three.quotedName.isEmpty());
    EXPECT_EQ(three.deleteHeading, QStringLiteral("Delete all 3 files"));
    EXPECT_EQ(three.deleteButton, QStringLiteral("Move 3 files to trash"));
    EXPECT_EQ(three.keepOutLabel, QStringLiteral("Keep them out of future scans"));
    EXPECT_TRUE(three.keepOutCaption.startsWith(QStringLiteral("Scans skip these 3 files until you take them off")));
    // The first argument picks the action: false asks about removing and names the count and noun,
    // true asks about deleting and speaks of the file.
    EXPECT_EQ(removeOrDeletePinPrompt(false, 3, QStringLiteral("episode")),
              QStringLiteral("Enter your PIN or password to remove these 3 episodes from the library."));
    EXPECT_EQ(removeOrDeletePinPrompt(true, 1, QStringLiteral("film")),
              QStringLiteral("Enter your PIN or password to delete this file."));
}

TEST(RemoveOrDeleteNotices, BulkAndSingleOutcomes)
{
    // Three were asked for and two deleted, so the title counts the failures, 3 - 2 = 1, and the
    // line below it the successes.
    const OutcomeNotice partly = bulkDeleteNotice(3, 2, {QStringLiteral("b.mkv: Permission denied")}, true);
    EXPECT_EQ(partly, (OutcomeNotice{true, QStringLiteral("1 of 3 files could not be deleted"),
                                     QStringLiteral("2 were. The rest stay in the library."),
                                     QStringLiteral("b.mkv: Permission denied"), 12000}));
    // With none deleted the line gives advice in place of a count, even though two separate
    // reasons were passed in.
    EXPECT_EQ(bulkDeleteNotice(2, 0, {QStringLiteral("a"), QStringLiteral("b")}, true).line,
              QStringLiteral("Nothing was deleted. Check the drive is connected, then try again."));
    EXPECT_EQ(bulkDeleteNotice(1, 1, {}, true),
              (OutcomeNotice{false, QStringLiteral("1 file moved to the trash"),
                             QStringLiteral("Undo in Track Record puts it back."), QString(), 8000}));
    // The same full success with the trash off: the title changes and the line about Undo is left
    // out, since there is nothing in the trash to put back.
    EXPECT_EQ(bulkDeleteNotice(4, 4, {}, false).title, QStringLiteral("4 files deleted for good"));
    EXPECT_TRUE(bulkDeleteNotice(4, 4, {}, false).line.isEmpty());
    // This exact error text is turned into a friendlier line. Another error, such as "busy" below,
    // is passed on unchanged as the detail, and no error at all means the file was deleted.
    EXPECT_EQ(singleDeleteNotice(QStringLiteral("Incorrect PIN or password"), true).line,
              QStringLiteral("That PIN or password is not right."));
    EXPECT_EQ(singleDeleteNotice(std::nullopt, false).title, QStringLiteral("Deleted for good"));
    EXPECT_EQ(singleDeleteNotice(QStringLiteral("busy"), true).detail, QStringLiteral("busy"));
}

// Pictures of the dialog for a look by eye; written only when asked for.
TEST(RemoveOrDeleteDialog, Pictures)
{
    const QString folder = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "PEL_SHOTS_DIR not set";
    // Saving a pixmap does not create missing folders, so the folder has to exist first.
    QDir().mkpath(folder);
    ThemeState theme;
    // Connected before the loop so that each mode set there reaches the kit's colours before a
    // dialog is built.
    KitTheme::current().follow(&theme);
    for (const Brightness mode : {Brightness::Light, Brightness::Dark}) {
        theme.setThemeMode(mode);
        // Two modes and two window sizes give four pictures, each with its own window and dialog.
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            QWidget window;
            window.resize(size);
            window.show();
            RemoveOrDeleteDialog dialog(
                removeOrDeleteRequestFor(3, QString(), QStringLiteral("episode"),
                                         QStringLiteral("Their library entries are removed."), true, 30),
                &window);
            dialog.show();
            // Lets pending layout and paint events run, so the picture shows the finished dialog.
            QApplication::processEvents();
            // The mode and window size go into the name so that no picture overwrites another, for
            // example "remove-or-delete-dark-800x500.png".
            const QString name =
                QStringLiteral("%1/remove-or-delete-%2-%3x%4.png")
                    .arg(folder, mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                    .arg(size.width())
                    .arg(size.height());
            dialog.grab().save(name);
        }
    }
}

}  // namespace
