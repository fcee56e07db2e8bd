// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

namespace pel::db {

// One snapshot batch as the listing reports it: its number and newest capture time.
struct LibrarySnapshotBatch {
    qint64 batchId = 0;
    QDateTime capturedAt;

    static LibrarySnapshotBatch fromRow(const QStringList& labels, const Values& row);
};

// One changed file of a comparison of two batches (the comparison itself
// belongs to the statistics); the reader fills the display name.
struct LibraryDiffEntry {
    QString filePath;
    QString itemKind;
    std::optional<qint64> oldSize, newSize;
    std::optional<QString> oldStatus, newStatus;
    std::optional<QString> displayName;
};

// Reads the library snapshot batches; made for each use over one database object.
class LibrarySnapshotService {
public:
    explicit LibrarySnapshotService(AppDatabase& database) : m_db(database) {}

    // The newest two batches, newest first.
    QCoro::Task<QList<LibrarySnapshotBatch>> listBatches();
    QCoro::Task<QList<LibrarySnapshotEntry>> entriesOfBatch(qint64 batchId);
    // File names by path from the episodes, then the films, 500 distinct paths a query.
    QCoro::Task<QHash<QString, QString>> displayNamesByPath(QStringList paths);
    static QList<LibraryDiffEntry> withDisplayNames(const QList<LibraryDiffEntry>& entries,
                                                    const QHash<QString, QString>& names);

private:
    AppDatabase& m_db;
};

}  // namespace pel::db
