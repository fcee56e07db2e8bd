// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turning dropped or sent paths into new queue rows. The walk of one path runs
// on a thread of its own so that a silent drive never holds the interface.

#include "database/queries/SharedServices.h"
#include "database/schema/Records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

// The refusal text for a path given for import, or nothing when it may be taken.
std::optional<QString> validateImportPath(const QString& path);

struct IntakeResult {
    QList<db::MediaItem> rows;  // in discovery order
    db::PathIntakeCounts counts;
    // Files passed over because their names are not valid UTF-8 (shown with
    // replacement characters): nothing could find them again by that text.
    QStringList undecodable;
    // The queued paths (canonical) and hashes known after this walk, its own
    // rows among them, for the next path's walk; left empty, with `walked`
    // false, when the walk was given up on.
    QSet<QString> knownPaths;
    QSet<QString> knownHashes;
    bool walked = false;
};

// One entry of a recursive listing; `relativePath` is below the listed folder.
struct IntakeListingEntry {
    QString path;
    QString relativePath;
    bool regularFile = false;
    // A name that is not valid UTF-8 (shown with replacement characters).
    bool undecodable = false;
};

struct IntakeLimits {
    std::chrono::milliseconds perPath = std::chrono::minutes(15);
    std::chrono::milliseconds betweenEntries = std::chrono::seconds(60);
    std::chrono::milliseconds perFile = std::chrono::seconds(60);
};

struct IntakeEnvironment {
    IntakeLimits limits;
    // Lists `folder` recursively without following links; the sink answers
    // false to stop. Throws when the listing fails. Runs on a thread of its own.
    std::function<void(const QString& folder, const std::function<bool(const IntakeListingEntry&)>& sink)> lister;
    // The fingerprint of a file (empty or "hash_error_..." when it failed).
    std::function<QString(const QString& path)> fingerprint;
};

IntakeEnvironment defaultIntakeEnvironment();

// The walk of one path, run off the interface thread; no database access.
IntakeResult intakeWorker(const QString& path, QSet<QString> knownPaths, QSet<QString> knownHashes,
                          const IntakeEnvironment& env);

}  // namespace pel
