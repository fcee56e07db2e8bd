// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/RemovableDrives.h"

#include "library/probe/ToolPaths.h"

#include "core/log/Log.h"
#include "core/text/TextSanitizer.h"
#include "core/types/PelError.h"

#include <QRegularExpression>
#include <QSet>

namespace pel {

namespace {

// Lists mounted USB and memory-card drives by running lsblk and reading its JSON output. Each
// top-level device is checked for its kind and serial, then yields either one drive for the whole
// disk or one for each mounted child. Fields of an unexpected type are treated as absent, and a
// failed listing gives an empty list, so callers cannot tell it from having no drives. The serial
// and partition number together form the key by which a drive is recognised between listings.
QString cleanedText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return sanitizeDisplayText(QString::fromStdString(it->get<std::string>()), 128);
}

// The size may come as a number or as text, so 64000000000 and "64000000000" give the same value;
// text that is not a whole number gives nothing.
std::optional<qint64> sizeOf(const Json& object)
{
    const auto it = object.find("size");
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return qint64(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// lsblk reports null for an unmounted device and "[SWAP]" for active swap, neither of which is a
// folder.
bool usableMount(const Json& value)
{
    return value.is_string() && !value.get<std::string>().empty() && value.get<std::string>() != "[SWAP]";
}

bool isRemovable(const Json& device)
{
    const auto tran = device.find("tran");
    if (tran != device.end() && tran->is_string() &&
        (tran->get<std::string>() == "usb" || tran->get<std::string>() == "mmc"))
        return true;
    const auto name = device.find("name");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    return name != device.end() && name->is_string() && name->get<std::string>().rfind("mmcblk", 0) == 0;
}

}  // namespace

// The single field wins; otherwise the first usable entry of the array does, so [null, "/media/x"]
// gives "/media/x".
std::optional<QString> mountPointOf(const Json& device)
{
    if (!device.is_object())
        return std::nullopt;
    const auto single = device.find("mountpoint");
    if (single != device.end() && usableMount(*single))
        return QString::fromStdString(single->get<std::string>());
    const auto many = device.find("mountpoints");
    if (many != device.end() && many->is_array())
        for (const Json& m : *many)
            if (usableMount(m))
                return QString::fromStdString(m.get<std::string>());
    return std::nullopt;
}

QList<RemovableDrive> parseLsblkDrives(const QByteArray& output)
{
    // Parsing with exceptions switched off turns broken output into a discarded value, which the
    // next test catches.
    const Json root = Json::parse(output.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return {};
    const auto devices = root.find("blockdevices");
    if (devices == root.end() || !devices->is_array())
        return {};
    // The allowed characters leave out "#", which separates serial and partition in
    // removableDriveKey.
    static const QRegularExpression serialPattern(QStringLiteral("^[A-Za-z0-9 ._:\\-]+$"));
    QList<RemovableDrive> out;
    for (const Json& device : *devices) {
        if (!device.is_object() || !isRemovable(device))
            continue;
        const auto serialValue = device.find("serial");
        // Triggers find their drive by serial, so a device without one is of no use here.
        if (serialValue == device.end() || !serialValue->is_string())
            continue;
        const QString serial = QString::fromStdString(serialValue->get<std::string>()).trimmed();
        if (serial.isEmpty() || serial.size() > 257 || !serialPattern.match(serial).hasMatch())
            continue;
        const QString model = cleanedText(device, "model");
        // A file system directly on the disk is reported as partition 0, and the children are not
        // looked at.
        if (const std::optional<QString> mount = mountPointOf(device)) {
            out.push_back({serial, model, *mount, sizeOf(device), 0, cleanedText(device, "label")});
            continue;
        }
        const auto children = device.find("children");
        if (children == device.end() || !children->is_array())
            continue;
        int position = 0;
        for (const Json& child : *children) {
            // Counted before any child is skipped, so the number is the place in the list: with
            // the first partition unmounted, the second is still 2.
            ++position;
            if (!child.is_object())
                continue;
            const std::optional<QString> mount = mountPointOf(child);
            if (!mount)
                continue;
            std::optional<qint64> size = sizeOf(child);
            // Without a size of its own the partition takes that of the whole device.
            if (!size)
                size = sizeOf(device);
            out.push_back({serial, model, *mount, size, position, cleanedText(child, "label")});
        }
    }
    return out;
}

QCoro::Task<QList<RemovableDrive>> listRemovableDrives()
{
    try {
        // Older listers do not know the MOUNTPOINTS column.
        for (const char* columns : {"NAME,SERIAL,TRAN,MOUNTPOINT,MOUNTPOINTS,LABEL,MODEL,SIZE",
                                    "NAME,SERIAL,TRAN,MOUNTPOINT,LABEL,MODEL,SIZE"}) {
            ToolRun run;
            run.executable = QStringLiteral("lsblk");
            run.arguments = {QStringLiteral("-J"), QStringLiteral("-b"), QStringLiteral("-o"),
                             QString::fromLatin1(columns)};
            const ToolRunResult result = co_await runTool(std::move(run));
            // An unknown column makes lsblk exit with an error, which leads to the second, shorter
            // column list.
            if (result.exitCode == 0 && !result.timedOut)
                co_return parseLsblkDrives(result.output);
        }
    } catch (...) {
        logLine(QStringLiteral("removable drives"),
                QStringLiteral("listing failed: ") + errorText(std::current_exception()));
    }
    co_return QList<RemovableDrive>();
}

// Serial " ABC123 " with partition 1 gives "abc123#1". Trimming and lower case follow
// driveMatches, so both agree on which serials are the same.
QString removableDriveKey(const RemovableDrive& drive)
{
    return drive.serial.trimmed().toLower() + QLatin1Char('#') + QString::number(drive.partition);
}

// Judges the ASCII letters and digits alone, in upper case, so separators neither lengthen a
// serial nor hide a pattern.
bool looksLikeGenericSerial(const QString& serial)
{
    QString s;
    for (const QChar c : serial)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            s += c.toUpper();
    if (s.size() < 6)
        return true;
    // Catches fillers made of one or two repeated characters, such as "FFFFFFFF" or "12121212".
    if (QSet<QChar>(s.begin(), s.end()).size() <= 2)
        return true;
    // True from 60 percent zeros, in whole numbers: "000000A1B2" has 6 of 10, and 60 >= 60 makes
    // it generic, while 5 of 10 would pass.
    if (s.count(QLatin1Char('0')) * 10 >= s.size() * 6)
        return true;
    // Catches any stretch of the counting sequence, such as "123456" or "ABCDEF".
    return QStringLiteral("0123456789ABCDEF").contains(s);
}

}  // namespace pel
