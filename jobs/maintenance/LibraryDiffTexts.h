// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library diff panel says about the changes between the last two
// completed scans: the scan times, the count chips and the sections.

#include "database/queries/LibrarySnapshotService.h"

#include <QColor>
#include <QStringList>

namespace pel::jobs {

QString formatScanAge(const QDateTime& scan, const QDateTime& now);

enum class LibraryDiffView { loading, failed, notYet, noChanges, changes };
// What the panel shows; `failed` when computing failed (the diff is then ignored).
LibraryDiffView libraryDiffView(const std::optional<db::LibraryDiff>& diff, bool failed);
QString libraryDiffViewText(LibraryDiffView view, const db::LibraryDiff& diff, const QString& error,
                            const QDateTime& now);

enum class DiffChip { added, removed, reclassified, metadata };
struct DiffChipLabel {
    DiffChip chip;
    QString text;
};
// Only the chips of non-empty lists, in display order.
QList<DiffChipLabel> libraryDiffChips(const db::LibraryDiff& diff);
QColor diffChipColor(DiffChip chip, bool dark);

struct DiffSection {
    QString title;
    QString header;     // title, "  ·  " and the count
    QStringList shown;  // at most 20 entries
    QString more;       // "+ n more", or empty
};
inline constexpr int kDiffEntriesShown = 20;
QList<DiffSection> libraryDiffSections(const db::LibraryDiff& diff);

}  // namespace pel::jobs
