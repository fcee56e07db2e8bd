// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How much disk the program's own data folder takes, in five kinds, and the
// clearing of the two kinds that are rebuilt or disposable. Files are walked
// and deleted off the interface thread.

#include "core/types/LibraryEnums.h"
#include "jobs/cleanup/CleanupEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

// The kind of a path relative to the data folder; backslashes read as slashes.
FootprintKind footprintKindOf(QString relativePath);
bool isFootprintKindClearable(FootprintKind kind);

struct FootprintCategory {
    FootprintKind kind = FootprintKind::other;
    QString label;
    qint64 bytes = 0;
    qint64 fileCount = 0;
    bool clearable = false;
    std::optional<QString> note;
};

struct FootprintReport {
    QList<FootprintCategory> categories;  // all five, in kind order
    qint64 totalBytes = 0;
    QString rootPath;
};

class AppFootprint {
public:
    explicit AppFootprint(QString appDataDirectory) : m_root(std::move(appDataDirectory)) {}

    QCoro::Task<FootprintReport> measure() const;
    // Bytes freed; throws for a kind that is not clearable, touching nothing.
    QCoro::Task<qint64> clear(FootprintKind kind) const;

    static FootprintReport measureNow(const QString& root);
    static qint64 artworkCacheBytes(const QString& root);
    static qint64 clearNow(const QString& root, FootprintKind kind);

private:
    QString m_root;
};

}  // namespace pel
