// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/triggers/RemovableDrives.h"

using namespace pel;

// Feeds one listing with a device for each rule. The internal disk, the serial with a slash and
// the device without a serial give nothing; the card gives one drive and the stick two.
TEST(RemovableDrives, ListerAnswers)
{
    const QByteArray output = R"({"blockdevices": [
        {"name": "sda", "serial": "WD-INTERNAL1", "tran": "sata", "mountpoint": "/", "size": 500},
        {"name": "mmcblk0", "serial": "0x1234abcd", "tran": null, "mountpoint": "/media/card", "size": "2048",
         "label": "CARD", "model": null},
        {"name": "sdb", "serial": "BAD/SERIAL", "tran": "usb", "mountpoint": "/media/x"},
        {"name": "sdc", "tran": "usb", "mountpoint": "/media/y"},
        {"name": "sdd", "serial": " STICK42 ", "tran": "usb", "model": "Flash\u200e Disk", "size": 9000, "children": [
            "odd",
            {"name": "sdd1", "mountpoint": null, "mountpoints": [null]},
            {"name": "sdd2", "mountpoints": ["[SWAP]"]},
            {"name": "sdd3", "mountpoint": null, "mountpoints": ["/media/stick", "/other"], "label": "DATA", "size": 100},
            {"name": "sdd4", "mountpoint": "/media/four"}
        ]},
        "not a device"
    ]})";
    const QList<RemovableDrive> drives = parseLsblkDrives(output);
    ASSERT_EQ(drives.size(), 3);
    // The card has no children, so it is mounted as a whole and gets partition 0. Its size was
    // sent as a string and is still read as a number.
    EXPECT_EQ(drives[0], (RemovableDrive{QStringLiteral("0x1234abcd"), QString(), QStringLiteral("/media/card"), 2048,
                                         0, QStringLiteral("CARD")}))
        << "a memory card is known by its name; a SATA disk never shows";
    // With a null mountpoint the first entry of mountpoints counts. Serial and model come from the
    // parent device, label and size from the child.
    EXPECT_EQ(drives[1], (RemovableDrive{QStringLiteral("STICK42"), QStringLiteral("Flash Disk"),
                                         QStringLiteral("/media/stick"), 100, 4, QStringLiteral("DATA")}))
        << "positions count every child; swap and unmounted ones are left out";
    // The stray string "odd" takes position 1, so sdd3 is 4 and sdd4 is 5.
    EXPECT_EQ(drives[2].partition, 5);
    EXPECT_EQ(drives[2].sizeBytes, 9000) << "a child without a size takes the device's";
    // The key lowercases the serial, so two spellings of it give one key.
    EXPECT_EQ(removableDriveKey(drives[1]), QStringLiteral("stick42#4"));

    // Text that isn't JSON, a top-level array and a device list of the wrong type all end in an
    // empty list, not an exception.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"blockdevices": 3})")})
        EXPECT_TRUE(parseLsblkDrives(bad).isEmpty()) << bad.toStdString();
}

TEST(RemovableDrives, GenericSerials)
{
    // The generic ones count upwards, repeat one character or are mostly zeros, so different
    // drives could carry the same one.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("12345"), true},
        {QStringLiteral("AAAAAAAB"), true},
        {QStringLiteral("0000000000001A2B"), true},
        {QStringLiteral("0123456789AB"), true},
        {QStringLiteral("cdef01"), false},  // not a run: the digits wrap
        {QStringLiteral("4C531001520912"), false},
        {QStringLiteral("X7K2-P9QZ-M4"), false},
    };
    for (const auto& [serial, generic] : cases)
        EXPECT_EQ(looksLikeGenericSerial(serial), generic) << serial.toStdString();
}
