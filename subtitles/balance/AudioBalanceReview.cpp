// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/balance/AudioBalanceReview.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace pel {

// Turns stored balance reports into the rows, order and wording of the review page. Reports first
// pass through AudioBalanceRowViews::build, which parses a report's JSON once for each id and
// measuring time. The counts, filter and sorting then work on the finished views and read nothing
// again. severityRank is the scale they share, so a change there moves the filter, the counts and
// the worst-first order together. The text functions depend on nothing but their arguments.
QString audioBalanceFilterLabel(AudioBalanceFilter filter)
{
    switch (filter) {
        case AudioBalanceFilter::strong: return QStringLiteral("Worth fixing");
        case AudioBalanceFilter::mild: return QStringLiteral("Milder");
        case AudioBalanceFilter::all: return QStringLiteral("All");
        case AudioBalanceFilter::ignored: return QStringLiteral("Ignored");
    }
    return {};
}

QString audioBalanceSortLabel(AudioBalanceSort sort)
{
    switch (sort) {
        case AudioBalanceSort::worst: return QStringLiteral("Worst first");
        case AudioBalanceSort::name: return QStringLiteral("Name");
        case AudioBalanceSort::folder: return QStringLiteral("Folder");
        case AudioBalanceSort::newest: return QStringLiteral("Recently measured");
    }
    return {};
}

// An empty stored name, as for a path nobody has looked up, falls through to the base name, and so
// does a name belonging to another file. For "/tv/pilot.mkv", "Pilot.mkv" is shown as stored,
// while "Old.mkv" is rejected and "pilot.mkv" shown.
QString audioBalanceDisplayName(const QString& path, const QString& storedName)
{
    const QString base = QFileInfo(path).fileName();
    if (!storedName.isEmpty() && storedName.compare(base, Qt::CaseInsensitive) == 0)
        return storedName;
    return base;
}

// The literals must match the stored keys of AudioBalanceSeverity. Whatever is neither severe nor
// strong ranks 1, unknown text included, so a row cannot drop out of both grade filters.
int AudioBalanceRowView::severityRank() const
{
    if (row.severity == QStringLiteral("severe"))
        return 3;
    if (row.severity == QStringLiteral("strong"))
        return 2;
    return 1;
}

// A missing measurement counts as no gap, so callers need no check of their own.
double AudioBalanceRowView::dialogueGap() const
{
    return measurement ? measurement->dialogueGap() : 0;
}

// Adds only the part of the loudness range above 12, and the clamp keeps a steady file from
// lowering its score. A gap of 7.5 with a range of 19 scores 14.5; with a range of 10 it stays
// 7.5.
double AudioBalanceRowView::worstScore() const
{
    if (!measurement)
        return 0;
    return dialogueGap() + std::max(0.0, measurement->loudnessRange - 12);
}

// Each half appears only when its value is above zero. With neither, the stored severity is named
// instead, so the line is never empty.
QString AudioBalanceRowView::summaryLine() const
{
    QStringList parts;
    const double gap = dialogueGap();
    if (gap > 0)
        parts << QStringLiteral("dialogue sits ") + QString::number(gap, 'f', 1) +
                     QStringLiteral(" dB under the rest of the mix");
    if (measurement && measurement->loudnessRange > 0)
        parts << QStringLiteral("loudness swings ") + QString::number(measurement->loudnessRange, 'f', 1) +
                     QStringLiteral(" dB across the file");
    if (parts.isEmpty())
        return QStringLiteral("Flagged as ") + row.severity + u'.';
    return parts.join(QStringLiteral("; ")) + u'.';
}

QList<AudioBalanceRowView> AudioBalanceRowViews::build(const QList<db::AudioBalanceReport>& rows,
                                                       const QHash<QString, QString>& storedNames)
{
    QList<AudioBalanceRowView> out;
    out.reserve(rows.size());
    QSet<qint64> listed;
    for (const db::AudioBalanceReport& r : rows) {
        listed.insert(r.id);
        const QString stored = storedNames.value(r.audioPath);
        auto it = m_cache.find(r.id);
        // The id alone is not enough: a file measured again must have its report parsed again. A
        // report that gave no measurement is cached as well and not retried until its time
        // changes.
        if (it == m_cache.end() || it->measuredAt != r.measuredAt) {
            AudioBalanceRowView view;
            view.row = r;
            view.measurement = readAudioBalanceReport(r.reportJson);
            view.displayName = audioBalanceDisplayName(r.audioPath, stored);
            view.folderLabel = QFileInfo(QFileInfo(r.audioPath).path()).fileName();
            ++m_reads;
            it = m_cache.insert(r.id, Entry{r.measuredAt, stored, std::move(view)});
        } else {
            // The same measurement; the row's other columns and its name may still have moved on.
            it->view.row = r;
            if (it->storedName != stored) {
                it->storedName = stored;
                it->view.displayName = audioBalanceDisplayName(r.audioPath, stored);
            }
        }
        out << it->view;
    }
    // Forgets reports that are no longer listed, so the cache never outgrows the last list. erase
    // already returns the next position, hence no separate increment.
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_cache.erase(it);
    return out;
}

AudioBalanceCounts audioBalanceCounts(const QList<AudioBalanceRowView>& rows)
{
    AudioBalanceCounts c;
    c.all = int(rows.size());
    c.worth = int(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.severityRank() >= 2; }));
    // Taken as the remainder, so both grades add up to all: ten rows with four of rank 2 or 3
    // leave six milder.
    c.milder = c.all - c.worth;
    return c;
}

// The filters all and ignored drop nothing by grade here; for ignored, the caller must pass rows
// that come from the ignored list. The sorts are stable, so equal rows keep their incoming order.
QList<AudioBalanceRowView> shownAudioBalanceRows(const QList<AudioBalanceRowView>& rows, AudioBalanceFilter filter,
                                                 const QString& search, AudioBalanceSort sort)
{
    const QString needle = search.trimmed().toLower();
    QList<AudioBalanceRowView> out;
    for (const AudioBalanceRowView& r : rows) {
        if (filter == AudioBalanceFilter::strong && r.severityRank() < 2)
            continue;
        if (filter == AudioBalanceFilter::mild && r.severityRank() != 1)
            continue;
        if (!needle.isEmpty() && !r.row.audioPath.toLower().contains(needle))
            continue;
        out << r;
    }
    const auto byName = [](const AudioBalanceRowView& a, const AudioBalanceRowView& b) {
        return a.displayName.toLower() < b.displayName.toLower();
    };
    switch (sort) {
        case AudioBalanceSort::worst:
            std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
                // Grade outweighs score: a severe row scoring 5 stands before a strong row scoring
                // 20.
                if (a.severityRank() != b.severityRank())
                    return a.severityRank() > b.severityRank();
                return a.worstScore() > b.worstScore();
            });
            break;
        case AudioBalanceSort::name: std::stable_sort(out.begin(), out.end(), byName); break;
        case AudioBalanceSort::folder:
            std::stable_sort(out.begin(), out.end(), [&byName](const auto& a, const auto& b) {
                // The label is just the last folder name, so rows from equally named folders under
                // different parents are ordered together by name.
                const QString fa = a.folderLabel.toLower();
                const QString fb = b.folderLabel.toLower();
                if (fa != fb)
                    return fa < fb;
                return byName(a, b);
            });
            break;
        case AudioBalanceSort::newest:
            std::stable_sort(out.begin(), out.end(),
                             [](const auto& a, const auto& b) { return a.row.measuredAt > b.row.measuredAt; });
            break;
    }
    return out;
}

// The order of the checks decides which reason is given, with a search explaining an empty list
// before the filter does. listedCount is the number before filtering, so above zero means the
// grade hid the rows.
QString audioBalanceEmptyText(const QString& search, AudioBalanceFilter filter, int listedCount, bool batchRunning)
{
    if (!search.trimmed().isEmpty())
        return QStringLiteral("No file here matches \"") + search + QStringLiteral("\".");
    if (filter == AudioBalanceFilter::ignored)
        return QStringLiteral(
            "Nothing ignored. Files you tell PEL to stop reporting show up here, so you can change your mind.");
    if (listedCount > 0)
        return filter == AudioBalanceFilter::strong
                   ? QStringLiteral("Nothing bad enough to be worth a fix. Milder cases are behind the next filter.")
                   : QStringLiteral("Nothing in this grade.");
    if (batchRunning)
        return QStringLiteral(
            "Nothing flagged yet. Rows appear here as each file is measured, so there is no need to wait for the "
            "end.");
    return QStringLiteral(
        "Nothing flagged. Either the analysis has not run on this library yet, or every file it measured sounded "
        "fine.");
}

QString audioBalanceStatusText(const AudioBalanceBatchState& state, int listedCount)
{
    if (state.status == AudioBalanceBatchStatus::running) {
        if (state.total == 0)
            return QStringLiteral("starting…");
        return QStringLiteral("%1 of %2 · %3 flagged so far").arg(state.done).arg(state.total).arg(state.flagged);
    }
    // Reached by any status other than running, once some files were done. The flagged number is
    // the length of the current list, not the batch's own count: 40 done, 2 failed and 5 listed
    // gives "40 checked · 5 flagged · 2 unreadable".
    if (state.done > 0) {
        QString text = QStringLiteral("%1 checked · %2 flagged").arg(state.done).arg(listedCount);
        if (state.failed > 0)
            text += QStringLiteral(" · %1 unreadable").arg(state.failed);
        return text;
    }
    return QStringLiteral("Runs on its own after a library scan. Sensitivity is in Settings → Library.");
}

}  // namespace pel
