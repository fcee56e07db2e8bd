// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "naming/engine/ComplianceReport.h"

namespace pel {

// A path as the ignores hold it: absolute, redundant separators and "." and
// ".." segments resolved, letter case kept.
QString normaliseIgnoredPath(const QString& path);

// The files whose deviating names the user no longer wants listed, kept in
// "filename_ignores.json". The file is read once per run; every change works on
// a copy of the held set, holds it, then writes the whole set (a temporary file
// renamed over the old one). Interface thread only; file work on a pool thread.
class FileNameIgnoreStore {
public:
    explicit FileNameIgnoreStore(QString appDataDirectory);
    ~FileNameIgnoreStore();
    FileNameIgnoreStore(const FileNameIgnoreStore&) = delete;
    FileNameIgnoreStore& operator=(const FileNameIgnoreStore&) = delete;

    QString file() const;
    // The held set, read from the file on first use. Never fails: a file that
    // cannot be read counts as empty (logged).
    QCoro::Task<QSet<QString>> load();
    // Holds the set first, so a failed write (logged) still counts for this run.
    // A file that could not be read, was too large or of a later version is set
    // aside as "<file>.unreadable-<ms>" before it is first written over.
    QCoro::Task<> save(QSet<QString> paths);
    QCoro::Task<> addPaths(QStringList paths);
    QCoro::Task<> removePaths(QStringList paths);

    // Files above this size are not read.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

private:
    // Reads the store, adds (`ignore`) or takes out the paths, and writes it.
    QCoro::Task<> changePaths(QStringList paths, bool ignore);

    QString m_appDataDirectory;
    // A read outlives a store taken down meanwhile: it then touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<QSet<QString>> m_paths;
    bool m_setAsideBeforeWrite = false;
};

// The deviations of the report whose normalised path is not ignored; none
// without a report.
QList<ComplianceDeviation> openNamingDeviations(const std::optional<ComplianceReport>& report,
                                                const QSet<QString>& ignored);

// The one ignore store of the program with its current set, for every screen
// that leaves ignored files out (ignoredFileNamesProvider).
class IgnoredFileNames : public QObject {
    Q_OBJECT
public:
    explicit IgnoredFileNames(QString appDataDirectory, QObject* parent = nullptr);

    FileNameIgnoreStore& store() { return m_store; }
    // Empty until the first refresh completes.
    const QSet<QString>& paths() const { return m_paths; }
    bool loaded() const { return m_loaded; }
    // Loads the store's set again and tells the screens.
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    FileNameIgnoreStore m_store;
    QSet<QString> m_paths;
    bool m_loaded = false;
};

}  // namespace pel
