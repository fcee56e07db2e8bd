// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace pel::db {

// One debug line of the database layer (already prefixed by its tag, such as
// "[db-migrate] "). Never given a statement's text or a key.
void dbLog(const QString& line);

// Replaces where the lines go (tests collect them); an empty sink restores the
// default. Returns the previous sink.
using DbLogSink = std::function<void(const QString&)>;
DbLogSink setDbLogSink(DbLogSink sink);

}  // namespace pel::db
