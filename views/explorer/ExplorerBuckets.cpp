// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ExplorerBuckets.h"

#include <QSet>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace pel::views {

namespace {

// Groups library files by one property and reduces each group to a single figure for the chart,
// then finds the files behind a chosen group. `explorerBuckets` and `explorerFiles` apply the same
// content filter, search and group key, which is what keeps a bucket and its file list in
// agreement; a change to one selection has to be made in the other. Group keys are plain display
// text, so files with no usable value meet under this one shared word. The remaining functions
// supply the drop-down choices and format the figures.
const QString kUnknownGroup = QStringLiteral("Unknown");

QString groupOrUnknown(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : kUnknownGroup;
}
QString groupOrUnknown(const QString& text)
{
    return text.isEmpty() ? kUnknownGroup : text;
}

// The dimensions both kinds of file share; `name` is the show or title.
template <class Row>
QString explorerKeyOf(const Row& r, const QString& by, const std::optional<QString>& name)
{
    // The names compared here are the keys listed in `explorerDimensions`; a dimension added there
    // without a branch here would put every file under "Unknown".
    if (by == QLatin1String("resolution"))
        return groupOrUnknown(r.resolution);
    if (by == QLatin1String("videoCodec"))
        return groupOrUnknown(r.videoCodec);
    if (by == QLatin1String("audioCodec"))
        return groupOrUnknown(r.audioCodec);
    if (by == QLatin1String("audioChannels"))
        return r.audioChannels ? QString::number(*r.audioChannels) : kUnknownGroup;
    // The format counts only when the file is flagged as HDR. A flagged file without a format name
    // goes under "HDR", so this dimension never yields "Unknown".
    if (by == QLatin1String("hdrFormat"))
        return !r.isHdr                                 ? QStringLiteral("SDR")
               : r.hdrFormat && !r.hdrFormat->isEmpty() ? *r.hdrFormat
                                                        : QStringLiteral("HDR");
    if (by == QLatin1String("qualityVerdict"))
        return groupOrUnknown(r.qualityVerdict);
    if (by == QLatin1String("showName"))
        return groupOrUnknown(name);
    if (by == QLatin1String("matchStatus"))
        return groupOrUnknown(r.matchStatus);
    if (by == QLatin1String("integrityStatus"))
        return groupOrUnknown(r.integrityStatus);
    if (by == QLatin1String("hasSubtitle"))
        return r.hasSubtitle ? QStringLiteral("Yes") : QStringLiteral("No");
    if (by == QLatin1String("extension"))
        return groupOrUnknown(r.extension);
    if (by == QLatin1String("yearAdded"))
        return r.addedAt && r.addedAt->isValid() ? QString::number(r.addedAt->date().year()) : kUnknownGroup;
    // Year first with a two-digit month, such as "2024-03", so the keys of different years stay
    // apart.
    if (by == QLatin1String("monthAdded"))
        return r.addedAt && r.addedAt->isValid() ? r.addedAt->date().toString(QStringLiteral("yyyy-MM"))
                                                 : kUnknownGroup;
    return kUnknownGroup;
}

struct BucketTally {
    QString key;
    qint64 files = 0;
    double bytes = 0;
    double bitrateSum = 0;
    // Counts only the files that added to `bitrateSum`, so it can be lower than `files`.
    qint64 bitrates = 0;
};

// Any metric key without a branch falls through to the file count. The size figures use binary
// units: 3 files of 1048576 bytes each give an average of 1. An average with nothing to divide by
// is 0, which later drops the group from the chart.
double bucketFigure(const BucketTally& t, const QString& metric)
{
    if (metric == QLatin1String("totalSize"))
        return t.bytes / 1073741824.0;
    if (metric == QLatin1String("avgSize"))
        return t.files > 0 ? t.bytes / double(t.files) / 1048576.0 : 0;
    if (metric == QLatin1String("avgBitrate"))
        return t.bitrates > 0 ? t.bitrateSum / double(t.bitrates) : 0;
    return double(t.files);
}

// A hit in either the title or the file name is enough; a missing title just leaves the file name
// to decide.
bool explorerQueryMatches(const std::optional<QString>& a, const QString& b, const QString& lowerQuery)
{
    return (a && a->contains(lowerQuery, Qt::CaseInsensitive)) || b.contains(lowerQuery, Qt::CaseInsensitive);
}

}  // namespace

const QList<ExplorerChoice>& explorerDimensions()
{
    static const QList<ExplorerChoice> list = {
        {"resolution", "Resolution"},        {"videoCodec", "Video codec"},   {"audioCodec", "Audio codec"},
        {"audioChannels", "Audio channels"}, {"hdrFormat", "HDR format"},     {"qualityVerdict", "Quality verdict"},
        {"showName", "Show / title"},        {"matchStatus", "Match status"}, {"integrityStatus", "Integrity"},
        {"hasSubtitle", "Has subtitle"},     {"extension", "File extension"}, {"yearAdded", "Year added"},
        {"monthAdded", "Month added"},
    };
    return list;
}

const QList<ExplorerChoice>& explorerMetrics()
{
    static const QList<ExplorerChoice> list = {{"count", "File count"},
                                               {"totalSize", "Total size (GB)"},
                                               {"avgSize", "Avg file size (MB)"},
                                               {"avgBitrate", "Avg bitrate (kbps)"}};
    return list;
}

const QList<ExplorerChoice>& explorerChartTypes()
{
    static const QList<ExplorerChoice> list = {{"bar", "Bar chart"}, {"pie", "Pie chart"}};
    return list;
}

const QList<ExplorerChoice>& explorerContentFilters()
{
    static const QList<ExplorerChoice> list = {{"all", "All"}, {"tv", "TV only"}, {"movies", "Movies only"}};
    return list;
}

// Both overloads end in the same template, with a film's title standing in for the show name. An
// episode and a film with equal text therefore share one group.
QString explorerGroupKey(const db::LibraryEpisode& row, const QString& groupBy)
{
    return explorerKeyOf(row, groupBy, row.showName);
}

QString explorerGroupKey(const db::LibraryMovie& film, const QString& groupBy)
{
    return explorerKeyOf(film, groupBy, film.title);
}

// Runs in three steps: tally the files that pass the filters, turn each tally into its figure,
// then sort and fold. Folding has to come after sorting, since it takes the tail of the list as
// the smallest groups.
QList<ExplorerBucket> explorerBuckets(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                                      const ExplorerQuery& q)
{
    QList<BucketTally> tallies;
    // Maps a key to its index in `tallies`. The list, not the hash, supplies the order, because a
    // hash keeps none and ties must stay in order of first appearance.
    QHash<QString, qsizetype> at;
    const auto add = [&](const QString& key, const std::optional<qint64>& size, const std::optional<qint64>& kbps) {
        auto found = at.constFind(key);
        if (found == at.cend()) {
            // The index is taken before the append, so it is the position the new tally is about
            // to get.
            found = at.insert(key, tallies.size());
            tallies.append(BucketTally{key});
        }
        BucketTally& t = tallies[*found];
        ++t.files;
        // A file of unknown size adds 0 bytes but is still counted, so it lowers the group's
        // average size.
        t.bytes += double(size.value_or(0));
        // Missing bitrates and those below 1 are left out of both sum and count: 4000, none and
        // 2000 average to 3000, not 2000.
        if (kbps && *kbps >= 1) {
            t.bitrateSum += double(*kbps);
            ++t.bitrates;
        }
    };
    const QString query = q.searchQuery.toLower();
    // Each kind is skipped only when the filter names the other one, so "all" and any unrecognised
    // filter keep both.
    if (q.contentFilter != QLatin1String("movies"))
        for (const db::LibraryEpisode& r : episodes)
            if (query.isEmpty() || explorerQueryMatches(r.showName, r.fileName, query))
                add(explorerGroupKey(r, q.groupBy), r.fileSize, r.bitrateKbps);
    if (q.contentFilter != QLatin1String("tv"))
        for (const db::LibraryMovie& f : films)
            if (query.isEmpty() || explorerQueryMatches(f.title, f.fileName, query))
                add(explorerGroupKey(f, q.groupBy), f.fileSize, f.bitrateKbps);

    QList<ExplorerBucket> out;
    for (const BucketTally& t : std::as_const(tallies))
        if (const double v = bucketFigure(t, q.metric); v > 0)
            out.append({t.key, v});
    // A stable sort, since a plain one could reorder groups with equal figures.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.value > b.value; });
    // With 23 groups, the first 19 stay and the last 4 are added up into "Other (4)", which makes
    // 20 entries. Exactly 20 groups are left as they are.
    if (out.size() > kMaxExplorerBuckets) {
        double rest = 0;
        for (qsizetype i = kMaxExplorerBuckets - 1; i < out.size(); ++i)
            rest += out[i].value;
        const qsizetype folded = out.size() - (kMaxExplorerBuckets - 1);
        out.resize(kMaxExplorerBuckets - 1);
        out.append({QStringLiteral("Other (%1)").arg(folded), rest});
    }
    return out;
}

// `shown` must be the result of `explorerBuckets` for the same files and query, because it decides
// which groups count as shown on their own. Without a bucket, `shown` is not used and every file
// the query keeps is returned.
ExplorerFiles explorerFiles(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                            const ExplorerQuery& q, const std::optional<QString>& bucket,
                            const QList<ExplorerBucket>& shown)
{
    QSet<QString> named;
    bool other = false;
    if (bucket) {
        // Folding always yields a full list with the folded entry last, so all of these must hold
        // before the name is taken for the folded entry rather than an ordinary group.
        other = !shown.isEmpty() && shown.size() == kMaxExplorerBuckets && shown.last().key == *bucket &&
                bucket->startsWith(QLatin1String("Other ("));
        // The folded entry itself is left out, so `named` holds real group keys only.
        for (qsizetype i = 0; i < shown.size() - (other ? 1 : 0); ++i)
            named.insert(shown[i].key);
    }
    const auto keep = [&](const QString& key) {
        if (!bucket)
            return true;
        // Under the folded entry, this also takes in files of groups whose figure was 0 and which
        // the chart left out.
        return other ? !named.contains(key) : key == *bucket;
    };
    ExplorerFiles out;
    const QString query = q.searchQuery.toLower();
    if (q.contentFilter != QLatin1String("movies"))
        for (const db::LibraryEpisode& r : episodes)
            if ((query.isEmpty() || explorerQueryMatches(r.showName, r.fileName, query)) &&
                keep(explorerGroupKey(r, q.groupBy)))
                out.episodes.append(r);
    if (q.contentFilter != QLatin1String("tv"))
        for (const db::LibraryMovie& f : films)
            if ((query.isEmpty() || explorerQueryMatches(f.title, f.fileName, query)) &&
                keep(explorerGroupKey(f, q.groupBy)))
                out.films.append(f);
    return out;
}

QString explorerValueText(const QString& metric, double value)
{
    if (metric == QLatin1String("totalSize"))
        return QString::number(value, 'f', 1) + QStringLiteral(" GB");
    if (metric == QLatin1String("avgSize"))
        return QString::number(value, 'f', 0) + QStringLiteral(" MB");
    if (metric == QLatin1String("avgBitrate"))
        return QString::number(value, 'f', 0) + QStringLiteral(" kbps");
    // Reached for the file count and for unknown metrics: 999 shows as "999", 1500 as "1.5k".
    if (value >= 1000)
        return QString::number(value / 1000, 'f', 1) + QLatin1Char('k');
    // Whole values are shown without a decimal; others get one, so 2.25 never appears in full.
    return value == std::floor(value) ? QString::number(qint64(value)) : QString::number(value, 'f', 1);
}

qint64 explorerTotal(const QList<ExplorerBucket>& buckets)
{
    qint64 total = 0;
    for (const ExplorerBucket& b : buckets)
        total += qint64(std::trunc(b.value));
    return total;
}

std::optional<QString> explorerSliceLabel(double value, double sum)
{
    if (sum <= 0)
        return std::nullopt;
    // The limit applies to the unrounded share: 4.9 % gets no label although it would round to 5,
    // while 12.6 % reads "13%".
    const double share = value / sum * 100;
    if (share < 5)
        return std::nullopt;
    return QString::number(std::lround(share)) + QLatin1Char('%');
}

}  // namespace pel::views
