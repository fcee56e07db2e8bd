// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which leading part of a server's file paths stands for which local library
// root, inferred from sample paths the server reported and the library
// roots: the server side is saved as the connection's media path prefix.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

struct PathMappingSuggestion {
    QString serverPrefix;
    QString localFolder;
    QString exampleServerPath;
    int matchedSegments = 0;
    QStringList serverPrefixOptions;
    QStringList localFolderOptions;
    bool operator==(const PathMappingSuggestion&) const = default;
};

struct SampleRootMatch {
    QString prefix;
    int matchedSegments = 0;
    bool operator==(const SampleRootMatch&) const = default;
};

QString toForwardSlashes(const QString& path);
QStringList pathSegments(const QString& path);
QString stripTrailingSeparators(const QString& path);
// The path without as many trailing segments as `tail` has; either slash
// separates.
QString stripTrailingSegments(const QString& path, const QString& tail);

QStringList serverPrefixCandidates(const QStringList& samples);
std::optional<SampleRootMatch> matchSampleToRoot(const QString& root, const QString& sample);
QString snapToCandidatePrefix(const QString& prefix, const QStringList& candidates);
std::optional<PathMappingSuggestion> inferServerPathMapping(const QStringList& roots, const QStringList& samples);

// Saves the prefix (empty: none) on the connection; false when the
// connection is gone. Failures propagate.
QCoro::Task<bool> saveServerPathPrefix(db::AppDatabase& database, qint64 connectionId, QString prefix);

}  // namespace pel::matchcheck
