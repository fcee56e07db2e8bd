// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/triggers/ui/DriveTriggerPicker.h"

#include "tests/support/GTestWaits.h"

#include <QLabel>

using namespace pel;

namespace {

// Everything gets the same model and neither size nor label, so drives differ only in what a test
// passes in.
RemovableDrive pickerDrive(const QString& serial, int partition, const QString& mount)
{
    return {serial, QStringLiteral("Stick"), mount, std::nullopt, partition, QString()};
}

}  // namespace

// Selecting, choosing a folder on the drive, and a listing that no longer
// holds the selected drive.
TEST(DrivePicker, SelectFolderAndRefresh)
{
    // Two partitions of one stick share the serial, so the picker can't tell them apart by that
    // alone.
    QList<RemovableDrive> attached{pickerDrive(QStringLiteral("X7K2P9QZM4"), 1, QStringLiteral("/media/a")),
                                   pickerDrive(QStringLiteral("X7K2P9QZM4"), 2, QStringLiteral("/media/b"))};
    // The list is captured by reference, so a later refresh() sees what the test has changed
    // since. The folder dialog always cancels; the test calls takeFolder() itself instead.
    DriveListPicker picker(
        [&attached]() -> QCoro::Task<QList<RemovableDrive>> {
            const QList<RemovableDrive> now = attached;
            co_return now;
        },
        [](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    picker.refresh();
    // The listing is a coroutine, so the event loop has to run until it is done before drives()
    // can be read.
    QTRY_VERIFY(!picker.isListing());
    ASSERT_EQ(picker.drives().size(), 2);
    EXPECT_FALSE(picker.selected());

    picker.selectDrive(0);
    picker.takeFolder(QStringLiteral("/media/a/"));
    EXPECT_EQ(picker.folder(), QString()) << "the mount point itself is the whole drive";
    picker.takeFolder(QStringLiteral("/media/a/Films/New"));
    EXPECT_EQ(picker.folder(), QStringLiteral("Films/New"));
    // The path starts with the same letters as /media/a but is another folder, so a bare text
    // prefix is not enough to accept it. A refused folder leaves the earlier choice in place.
    picker.takeFolder(QStringLiteral("/media/ab/Films"));
    EXPECT_EQ(picker.folder(), QStringLiteral("Films/New")) << "another drive's folder is refused";
    // Has to be an ASSERT, because the next line reads the optional's value.
    ASSERT_TRUE(picker.folderProblem());
    EXPECT_TRUE(picker.folderProblem()->endsWith(QStringLiteral(". Pick a folder inside /media/a.")));

    picker.selectDrive(1);
    EXPECT_EQ(picker.folder(), QString()) << "the second partition starts on the whole drive";
    EXPECT_FALSE(picker.folderProblem());

    picker.takeFolder(QStringLiteral("/media/b/Shows"));
    // Takes away the selected partition and leaves the other, so the selection must be cleared and
    // not slide to the drive that remains.
    attached.removeLast();
    picker.refresh();
    QTRY_VERIFY(!picker.isListing());
    EXPECT_FALSE(picker.selected()) << "an unplugged drive is no longer selected";
    EXPECT_EQ(picker.folder(), QString());

    attached.clear();
    picker.refresh();
    QTRY_VERIFY(!picker.isListing());
    EXPECT_TRUE(picker.findChild<QLabel*>(QStringLiteral("no-drives")));
}
