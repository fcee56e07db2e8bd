// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/MatchingEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace pel {

// DismissalOutcome (accepted, ignored) is the shared enum.

// Decisions by file path, in the order they were first made.
class DismissalMap {
public:
    std::optional<DismissalOutcome> value(const QString& path) const;
    void insert(const QString& path, DismissalOutcome outcome);  // keeps the place of a path already there
    std::optional<DismissalOutcome> take(const QString& path);
    const QList<std::pair<QString, DismissalOutcome>>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool operator==(const DismissalMap&) const = default;

private:
    QList<std::pair<QString, DismissalOutcome>> m_entries;
};

// The decisions the user took on the needs-review screen, per file path, in
// "review_dismissals.json" of the data folder. Loaded once and kept in
// memory; used on the interface thread, the file is read and written on a
// pool thread.
class ReviewDismissalStore {
public:
    explicit ReviewDismissalStore(std::function<QString()> appDataDirectory);

    QString file() const;
    QCoro::Task<DismissalMap> load();
    // Makes the map the one in memory, then writes the file (a temporary file
    // renamed over it). A file that was there but could not be taken (another
    // format, a newer version, damaged) is set aside before the first write.
    QCoro::Task<> save(DismissalMap map);
    // Moves the old path's decision to the new path; writes only when there was one.
    QCoro::Task<> carry(QString oldPath, QString newPath);

private:
    std::function<QString()> m_appDataDirectory;
    std::optional<DismissalMap> m_map;
    bool m_fileChecked = false;
};

}  // namespace pel
