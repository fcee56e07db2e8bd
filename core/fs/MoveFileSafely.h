// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fs/FileOperations.h"

#include <QString>

#include <exception>
#include <functional>

namespace pel {

// A failed move, worded for the user. Also raised by the move back of a
// recorded change with its own messages.
class MoveBackError : public std::exception {
public:
    explicit MoveBackError(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The calls moveFileSafely makes, replaceable in tests.
struct MoveFileSystem {
    std::function<FsResult(const QString&, const QString&)> rename = renameNoReplace;
    std::function<FsResult(const QString&, const QString&)> copy = copyFileDurably;
    std::function<FsResult(const QString&)> remove = removeFile;
};

// Moves one file to `target`, which must not exist (an existing file there is
// never replaced). Returns false when a rename did it, true when the target is
// on another volume and the file was copied, synced, compared by size and the
// source then deleted. The original is either gone because the move finished
// or still in place; throws MoveBackError otherwise.
bool moveFileSafely(const QString& source, const QString& target, const MoveFileSystem& fs = {});

}  // namespace pel
