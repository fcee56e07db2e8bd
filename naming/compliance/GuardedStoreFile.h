// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fs/JsonStoreFile.h"

namespace pel {

struct GuardedStoreRead {
    JsonStoreContents contents;
    // A file is there that this store cannot read (broken, too large, another
    // schema or a later version): it is set aside before the first write.
    bool setAside = false;
};

// Blocking; for a pool thread. A file above maxBytes is not opened.
GuardedStoreRead readGuardedStore(const QString& path, const JsonStoreFormat& format, const QString& owner,
                                  qint64 maxBytes);
// Moves a file that could not be read to "<file>.unreadable-<ms>" first when
// asked, so its content is kept; false (logged) when the write failed.
bool writeGuardedStore(const QString& path, const JsonStoreFormat& format, const QString& owner, const Json& payload,
                       const Json& extra, const QDateTime& now, bool setAsideFirst);

}  // namespace pel
