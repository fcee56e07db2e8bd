// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Unpacks the listed members of a packaged tool's zip into its folder. The
// archive is outside input even after its checksum matched, so every member
// lands flat in the folder under its last name part, sizes are counted from
// the bytes actually inflated (not from what the archive claims), links are
// never made, and each file is written beside its target and moved over it.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace pel {

struct ToolExtractLimits {
    qint64 perFile = 734003200;  // a file of exactly this size is written
    qint64 total = 1572864000;   // a running total equal to it is allowed
};

struct ToolExtractRequest {
    QString key;            // for the log lines
    QString folder;         // the tool folder, which must exist
    QSet<QString> members;  // exact names to take
    QString keptFolder;     // when set, replaced files move there first
    // Gives the kept folder the first time a file is replaced (instead of
    // `keptFolder`), so an install that replaces nothing leaves older kept
    // files alone.
    std::function<QString()> prepareKeptFolder;
    ToolExtractLimits limits;
};

struct ToolExtractResult {
    QStringList written;                 // in archive order
    QHash<QString, QString> keptHashes;  // name -> lower-case SHA-256 of the kept file
    bool failed = false;                 // a file could not be kept or swapped
    QString keptFolder;                  // where replaced files went; empty when none was replaced
};

class ToolArchive {
public:
    // The application's own files, which no tool update may write (lower case).
    static const QSet<QString>& protectedNames();
    static bool isAllowedMemberName(const QString& name);
    // The last part of an archive path, or empty when it has none usable.
    static QString memberName(const QString& entryPath);

    // Throws when the bytes are not a readable zip or a file cannot be written.
    static ToolExtractResult extract(const QByteArray& zipBytes, const ToolExtractRequest& request);
};

}  // namespace pel
