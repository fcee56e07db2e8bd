// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/LibraryDiffTexts.h"

#include <QFileInfo>

namespace pel::jobs {

namespace {

QString entryName(const db::LibraryDiffEntry& e)
{
    return e.displayName.value_or(QFileInfo(e.filePath).fileName());
}

}  // namespace

QString formatScanAge(const QDateTime& scan, const QDateTime& now)
{
    const qint64 secs = std::max<qint64>(0, scan.secsTo(now));
    if (secs < 60)
        return QStringLiteral("just now");
    if (secs < 3600)
        return QString::number(secs / 60) + QStringLiteral(" min ago");
    if (secs < 86400)
        return QString::number(secs / 3600) + QStringLiteral(" h ago");
    if (secs < 7 * 86400)
        return QString::number(secs / 86400) + QStringLiteral(" d ago");
    return scan.date().toString(QStringLiteral("yyyy-MM-dd"));
}

LibraryDiffView libraryDiffView(const std::optional<db::LibraryDiff>& diff, bool failed)
{
    if (failed)
        return LibraryDiffView::failed;
    if (!diff)
        return LibraryDiffView::loading;
    if (!diff->previousCapturedAt)
        return LibraryDiffView::notYet;
    return diff->isEmpty() ? LibraryDiffView::noChanges : LibraryDiffView::changes;
}

QString libraryDiffViewText(LibraryDiffView view, const db::LibraryDiff& diff, const QString& error,
                            const QDateTime& now)
{
    const auto times = [&] {
        return formatScanAge(diff.previousCapturedAt.value_or(now), now) + QStringLiteral(" → ") +
               formatScanAge(diff.latestCapturedAt.value_or(now), now);
    };
    switch (view) {
        case LibraryDiffView::loading: return QStringLiteral("Loading library diff…");
        case LibraryDiffView::failed: return QStringLiteral("Diff unavailable: ") + error;
        case LibraryDiffView::notYet:
            return QStringLiteral(
                "Library diff isn't available yet — needs at least two completed scans to compute. Run "
                "another scan after making changes and this panel will show what's different.");
        case LibraryDiffView::noChanges:
            return QStringLiteral("No changes since the last scan (") + times() + QStringLiteral(").");
        case LibraryDiffView::changes: break;
    }
    return times();
}

QList<DiffChipLabel> libraryDiffChips(const db::LibraryDiff& diff)
{
    QList<DiffChipLabel> chips;
    const auto add = [&chips](DiffChip chip, qsizetype n, const char* noun) {
        if (n > 0)
            chips << DiffChipLabel{chip, QString::number(n) + QLatin1String(noun)};
    };
    add(DiffChip::added, diff.added.size(), " added");
    add(DiffChip::removed, diff.removed.size(), " removed");
    add(DiffChip::reclassified, diff.reclassified.size(), " reclassified");
    add(DiffChip::metadata, diff.metadataChanged.size(), " metadata");
    return chips;
}

QColor diffChipColor(DiffChip chip, bool dark)
{
    switch (chip) {
        case DiffChip::added: return dark ? QColor(134, 239, 172) : QColor(22, 101, 52);
        case DiffChip::removed: return dark ? QColor(252, 165, 165) : QColor(153, 27, 27);
        case DiffChip::reclassified: return dark ? QColor(252, 211, 77) : QColor(146, 64, 14);
        case DiffChip::metadata: break;
    }
    return dark ? QColor(253, 224, 71) : QColor(133, 77, 14);
}

QList<DiffSection> libraryDiffSections(const db::LibraryDiff& diff)
{
    QList<DiffSection> sections;
    const auto add = [&sections](const char* title, const QList<db::LibraryDiffEntry>& entries) {
        if (entries.isEmpty())
            return;
        DiffSection s;
        s.title = QLatin1String(title);
        s.header = s.title + QStringLiteral("  ·  ") + QString::number(entries.size());
        for (qsizetype i = 0; i < entries.size() && i < kDiffEntriesShown; ++i)
            s.shown << entryName(entries[i]);
        if (entries.size() > kDiffEntriesShown)
            s.more = QStringLiteral("+ %1 more").arg(entries.size() - kDiffEntriesShown);
        sections << s;
    };
    add("Added", diff.added);
    add("Removed", diff.removed);
    add("Reclassified", diff.reclassified);
    add("Metadata changed", diff.metadataChanged);
    return sections;
}

}  // namespace pel::jobs
