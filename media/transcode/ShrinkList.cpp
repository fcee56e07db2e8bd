// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ShrinkList.h"

#include "media/analysis/SavingsModel.h"
#include "media/transcode/TranscodeQueueService.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pel {

namespace {

// Picks which savings estimates are listed and in what order, and words the texts around them.
// shrinkListDigest joins the steps: it tallies the estimates, filters and sorts them, brings the
// ticks up to date, then counts the ticked photos among the rows shown. Rows are indices, so they
// mean something only beside the estimate list they were made from. Ticks are file paths instead,
// which lets them carry over to a new list.
bool isPhoto(const db::FileSavingsEstimate& e)
{
    return e.kind == QLatin1String("photo");
}

// Both nouns bring their own leading space. Only exactly 1 takes the singular, so 0 gives "0
// photos".
QString countedShrink(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1String(n == 1 ? one : many);
}

}  // namespace

// The position of a kind here is also the position of its tally in shrinkKindTallies, so the order
// matters beyond display.
const QStringList& shrinkKinds()
{
    static const QStringList kinds = {QStringLiteral("movie"), QStringLiteral("tv"), QStringLiteral("home"),
                                      QStringLiteral("photo")};
    return kinds;
}

// A kind that is none of the other three falls through to "Movies".
QString shrinkKindLabel(const QString& kind)
{
    if (kind == QLatin1String("tv"))
        return QStringLiteral("TV");
    if (kind == QLatin1String("home"))
        return QStringLiteral("Home videos");
    if (kind == QLatin1String("photo"))
        return QStringLiteral("Photos");
    return QStringLiteral("Movies");
}

QList<int> visibleEstimates(const QList<db::FileSavingsEstimate>& estimates, const ShrinkListFilter& filter)
{
    // Photos are listed even when converting gains little. An unset kind compares unequal to
    // "photo", so the list of every kind still hides such photos unless the switch is on.
    const bool everything = filter.showEverything || filter.kind == QStringLiteral("photo");
    const QString needle = filter.text.trimmed().toLower();
    QList<int> rows;
    rows.reserve(estimates.size());
    for (int i = 0; i < estimates.size(); ++i) {
        const db::FileSavingsEstimate& e = estimates[i];
        if (filter.kind && e.kind != *filter.kind)
            continue;
        if (!everything && e.notWorthwhile)
            continue;
        if (!needle.isEmpty() && !e.fileName.toLower().contains(needle))
            continue;
        rows << i;
    }
    const auto& e = estimates;
    switch (filter.sort) {
        case ShrinkListSort::saving:
            // Estimates not worth converting go last however large their saving. Savings of 1, 5
            // (not worthwhile) and 3 come out as 3, 1, 5. Equal savings keep the order of the
            // estimates.
            std::stable_sort(rows.begin(), rows.end(), [&e](int a, int b) {
                if (e[a].notWorthwhile != e[b].notWorthwhile)
                    return !e[a].notWorthwhile;
                return e[a].estimatedSavingsBytes > e[b].estimatedSavingsBytes;
            });
            break;
        case ShrinkListSort::size:
            std::stable_sort(rows.begin(), rows.end(),
                             [&e](int a, int b) { return e[a].currentSizeBytes > e[b].currentSizeBytes; });
            break;
        case ShrinkListSort::name: {
            // Lower-cased once, not in every comparison.
            QStringList keys(estimates.size());
            // Keys are stored by estimate index, not by place in the row list, because the
            // comparator receives estimate indices. That is why the list is as long as the
            // estimates although only the visible entries are filled.
            for (int i : rows)
                keys[i] = e[i].fileName.toLower();
            std::stable_sort(rows.begin(), rows.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
            break;
        }
    }
    return rows;
}

int littleToGainCount(const QList<db::FileSavingsEstimate>& estimates, const std::optional<QString>& kind)
{
    // The name filter plays no part here, so the count can include files that the typed text would
    // hide.
    return int(std::count_if(estimates.begin(), estimates.end(), [&kind](const db::FileSavingsEstimate& e) {
        return (!kind || e.kind == *kind) && e.notWorthwhile;
    }));
}

QList<ShrinkKindTally> shrinkKindTallies(const QList<db::FileSavingsEstimate>& estimates)
{
    QList<ShrinkKindTally> out;
    // Starting with a zero tally for each kind gives a kind without estimates its entry too, and
    // lets the index found below address the right one.
    for (const QString& kind : shrinkKinds())
        out << ShrinkKindTally{kind, 0, 0, 0};
    for (const db::FileSavingsEstimate& e : estimates) {
        const qsizetype at = shrinkKinds().indexOf(e.kind);
        // An estimate of a kind outside the four is left out of the tallies.
        if (at < 0)
            continue;
        ShrinkKindTally& t = out[at];
        ++t.measured;
        // Savings add up only for files worth converting, so the total matches the worth count and
        // not the measured one.
        if (!e.notWorthwhile) {
            ++t.worth;
            t.savingsBytes += e.estimatedSavingsBytes;
        }
    }
    return out;
}

QString emptyKindText(const QString& kind, bool analysing)
{
    if (analysing)
        return QStringLiteral("Still checking your library.");
    if (kind == QLatin1String("photo"))
        return QStringLiteral("No photos yet. Add a Home media folder to list them.");
    if (kind == QLatin1String("home"))
        return QStringLiteral("No home videos yet. Add a Home media folder to list them.");
    if (kind == QLatin1String("tv"))
        return QStringLiteral("No TV episodes in your library folders.");
    return QStringLiteral("No films in your library folders.");
}

KindTileText kindTileText(const ShrinkKindTally& t, bool analysing)
{
    KindTileText out;
    const bool photo = t.kind == QLatin1String("photo");
    // The photo tile counts all its photos, the others only the files worth converting. With 10
    // measured and 4 worth it, photos show "10" and "10 photos · 4 would shrink by …", while
    // movies show "4" and "of 10 checked · saves …".
    out.number = QString::number(photo ? t.measured : t.worth);
    out.label = photo ? QStringLiteral("Photos") : shrinkKindLabel(t.kind) + QStringLiteral(" worth converting");
    if (t.measured == 0) {
        out.sub = emptyKindText(t.kind, analysing);
    } else if (photo) {
        out.sub = countedShrink(t.measured, " photo", " photos") + QStringLiteral(" · ") + QString::number(t.worth) +
                  QStringLiteral(" would shrink");
        if (t.worth > 0)
            out.sub += QStringLiteral(" by ") + formatBytes(t.savingsBytes);
    } else {
        out.sub = QStringLiteral("of ") + QString::number(t.measured) + QStringLiteral(" checked");
        if (t.worth > 0)
            out.sub += QStringLiteral(" · saves ") + formatBytes(t.savingsBytes);
    }
    return out;
}

QString showEverythingLabel(bool on, int hidden)
{
    if (on)
        return QStringLiteral("Showing everything");
    return QStringLiteral("Show everything (%1 more with little to gain)").arg(hidden);
}

QString photoSelectionText(int selected, int visible)
{
    if (selected == 0)
        return QStringLiteral("Select photos to convert");
    return QStringLiteral("%1 of %2 photos selected").arg(selected).arg(visible);
}

QString convertPhotosLabel(int selected)
{
    if (selected == 0)
        return QStringLiteral("Convert photos\u2026");
    return QStringLiteral("Convert %1 photo%2\u2026")
        .arg(selected)
        .arg(selected == 1 ? QString() : QStringLiteral("s"));
}

QString shrinkEmptyStateText(const QList<db::FileSavingsEstimate>& estimates, const ShrinkListFilter& filter,
                             bool analysing)
{
    // Typed text is named first as the reason, ahead of the kind and the little-to-gain
    // explanation.
    if (!filter.text.isEmpty())
        return QStringLiteral("No files match \"") + filter.text + QLatin1Char('"') +
               (analysing ? QStringLiteral(" yet. Still checking your library.") : QStringLiteral("."));
    const bool kindHasRows =
        filter.kind && std::any_of(estimates.begin(), estimates.end(),
                                   [&filter](const db::FileSavingsEstimate& e) { return e.kind == *filter.kind; });
    if (!filter.kind || kindHasRows) {
        const int hidden = littleToGainCount(estimates, filter.kind);
        return QStringLiteral("Nothing here would shrink enough to be worth converting. ") +
               countedShrink(hidden, " file was", " files were") +
               QStringLiteral(" checked; turn on \"Show everything\" to see each one and why.");
    }
    // Reached only with a kind set and no estimate of it, which makes the dereference valid.
    return analysing ? QStringLiteral("Still checking your library. Files appear here as they are measured.")
                     : emptyKindText(*filter.kind, false);
}

ShrinkRowTexts shrinkRowTexts(const db::FileSavingsEstimate& e, const std::optional<QString>& blocked)
{
    ShrinkRowTexts t;
    const bool worth = !e.notWorthwhile;
    const bool photo = isPhoto(e);
    const bool measured = e.measuredSavingsBytes.has_value();
    // The measured size counts only together with a measured saving. Size and percentage each fall
    // back to the estimate on their own when their measured value is absent.
    const qint64 targetSize =
        measured && e.measuredTargetSizeBytes ? *e.measuredTargetSizeBytes : e.estimatedTargetSizeBytes;
    const double percent = measured && e.measuredSavingsPercent ? *e.measuredSavingsPercent : e.estimatedSavingsPercent;
    t.title = e.fileName;
    const QString codec =
        e.currentCodec && !e.currentCodec->isEmpty() ? e.currentCodec->toUpper() : QStringLiteral("?");
    QStringList detail;
    if (photo) {
        detail << codec;
        // Turns "4000x3000" into "4000 × 3000".
        if (e.currentResolution && !e.currentResolution->isEmpty())
            detail << QString(*e.currentResolution).replace(QLatin1Char('x'), QStringLiteral(" × "));
    } else {
        detail << shrinkKindLabel(e.kind) << codec << e.currentResolution.value_or(QStringLiteral("?"));
        if (e.isHdr && e.hdrFormat)
            detail << *e.hdrFormat;
    }
    t.detail = detail.join(QStringLiteral(" • "));
    // A profile is recommended only for a video worth converting that has a target codec.
    // Otherwise the blocking reason, if given, takes the place of the estimate's own
    // recommendation text.
    if (!worth || photo || !e.recommendedTargetCodec) {
        t.advice = blocked ? *blocked : e.recommendation;
        t.adviceAccent = worth;
    } else {
        t.advice = QStringLiteral("Recommended: %1 (%2)")
                       .arg(e.recommendedProfileName, codecDisplayName(e.recommendedTargetCodec));
        t.adviceAccent = true;
    }
    if (worth && e.hardwareNote)
        t.hardwareNote = *e.hardwareNote;
    t.currentSize = formatBytes(e.currentSizeBytes);
    if (worth) {
        const QString to =
            photo ? QStringLiteral("as JPEG") : QStringLiteral("→ ") + codecDisplayName(e.recommendedTargetCodec);
        // The tilde marks an estimated size; a measured one stands without it.
        t.target = to + QLatin1Char(' ') + (measured ? QString() : QStringLiteral("~")) + formatBytes(targetSize);
        // The range needs both bounds and is dropped once a measurement exists.
        if (!measured && e.estimatedTargetMinBytes && e.estimatedTargetMaxBytes)
            t.range = QStringLiteral("usually %1–%2")
                          .arg(formatBytes(*e.estimatedTargetMinBytes), formatBytes(*e.estimatedTargetMaxBytes));
        // Rounded to a whole percent, halves away from zero: 44.5 gives "-45%".
        t.badge = QStringLiteral("-%1%").arg(std::lround(percent));
        t.badgeMeasured = measured;
    } else {
        t.badge = QStringLiteral("—");
    }
    if (e.estimateBasis)
        t.basis = *e.estimateBasis;
    return t;
}

QSet<QString> keptSelection(const QSet<QString>& selected, const QList<db::FileSavingsEstimate>& estimates)
{
    if (selected.isEmpty())
        return {};
    QSet<QString> kept;
    for (const db::FileSavingsEstimate& e : estimates)
        if (selected.contains(e.filePath))
            kept.insert(e.filePath);
    return kept;
}

QSet<QString> changedTicks(QSet<QString> selected, const ShrinkTickChange& change)
{
    if (!change.everyShownPhoto) {
        // QSet::remove returns false when the path was not ticked, which is the case where it has
        // to be added.
        if (!selected.remove(change.path))
            selected.insert(change.path);
        return selected;
    }
    QStringList shown;
    // The indices belong to the list stored with the change, not to the current estimates. Videos
    // among the rows are passed over.
    for (int i : change.shownRows)
        if (isPhoto(change.shownOf[i]))
            shown << change.shownOf[i].filePath;
    // Decided once, before the loop alters the selection. With a and b ticked out of a, b and c,
    // the first change ticks all three and a second clears them. Ticks on photos outside these
    // rows stay as they are.
    const bool all = !shown.isEmpty() && std::all_of(shown.begin(), shown.end(),
                                                     [&selected](const QString& p) { return selected.contains(p); });
    for (const QString& p : shown) {
        if (all)
            selected.remove(p);
        else
            selected.insert(p);
    }
    return selected;
}

namespace {

// Qt 6.4 compares two equal-length lists of ints with memcmp even when both
// are empty, and an empty list may hold no storage at all: null to memcmp.
bool sameRows(const QList<int>& a, const QList<int>& b)
{
    // Unequal lengths end the test at once, and two empty lists count as equal without reaching
    // the comparison.
    return a.size() == b.size() && (a.isEmpty() || a == b);
}

}  // namespace

ShrinkListDigest shrinkListDigest(const ShrinkListRequest& r)
{
    ShrinkListDigest d;
    d.tallies = shrinkKindTallies(r.estimates);
    d.littleToGain = littleToGainCount(r.estimates, r.filter.kind);
    // The photo kind shows everything of its own.
    ShrinkListFilter effective = r.filter;
    effective.showEverything = r.filter.showEverything || r.filter.kind == QStringLiteral("photo");
    d.rows = visibleEstimates(r.estimates, effective);
    // Equal indices are not enough, since the same positions may now hold different estimates. The
    // short index lists are compared first, so the estimates are compared only when those agree.
    d.rowsChanged = !(sameRows(d.rows, r.shownRows) && r.estimates == r.shownEstimates);
    // Pruning comes before the tick changes, which then apply in list order to its result.
    d.selection = r.newEstimates ? keptSelection(r.selection, r.estimates) : r.selection;
    // The set is moved in and handed back, which avoids a copy for each change; the assignment
    // gives d.selection its value again. Two flips of one path cancel out.
    for (const ShrinkTickChange& change : r.tickChanges)
        d.selection = changedTicks(std::move(d.selection), change);
    // Counted after the ticks are final. A ticked photo hidden by the filter stays in the
    // selection but is not counted here, so tickedPhotos can be smaller than the selection.
    for (int i : d.rows) {
        if (!isPhoto(r.estimates[i]))
            continue;
        ++d.shownPhotos;
        if (d.selection.contains(r.estimates[i].filePath))
            d.tickedPhotoRows.append(i);
    }
    d.tickedPhotos = int(d.tickedPhotoRows.size());
    if (d.rows.isEmpty())
        d.emptyText = shrinkEmptyStateText(r.estimates, r.filter, r.analysing);
    return d;
}

}  // namespace pel
