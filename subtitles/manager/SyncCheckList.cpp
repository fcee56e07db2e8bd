// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/SyncCheckList.h"

#include "core/fs/FileOperations.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Turns library episodes and films into the rows of a subtitle timing list, and works out from a
// table of results which rows show, how they group and what text they carry. Rows and results meet
// through the key of kind and id, so a result counts here only when it is stored under the row's
// key(). Nothing is kept between calls: rows are built, filtered by syncRowVisible, grouped, then
// summed up against the results passed in. A stored result can outlive the subtitle it was
// measured on, so currentSyncResult also compares paths before handing one out.
QString syncTwoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString syncFileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A missing show name and one of only spaces give the same label, so their rows can share a group.
QString syncShowLabel(const SyncCheckItem& row)
{
    const QString trimmed = row.show.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Unknown show") : trimmed;
}

// Rounds to a whole percent, so 0.596 reads as 60 although it is below the 0.6 limit tested in
// syncResultLine.
QString syncPercent(double confidence)
{
    return QString::number(std::lround(confidence * 100));
}

QString syncOneDecimal(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

}  // namespace

// The kind keeps an episode and a film with the same id from sharing one result.
QString indexedKey(const QString& kind, qint64 id)
{
    return kind + QLatin1Char(':') + QString::number(id);
}

QList<SyncCheckItem> buildSyncCheckItems(const QList<db::LibraryEpisode>& episodes,
                                         const QList<db::LibraryMovie>& movies)
{
    QList<SyncCheckItem> out;
    for (const db::LibraryEpisode& e : episodes) {
        // The flag alone is not enough, because the path is dereferenced below; a row flagged as
        // having a subtitle but without a path is left out.
        if (!e.hasSubtitle || !e.subtitlePath || e.subtitlePath->isEmpty())
            continue;
        SyncCheckItem item;
        item.id = e.id;
        item.kind = QStringLiteral("episode");
        // A missing number is written as 00, so season 1 without an episode number ends in
        // "S01E00". item.season stays empty in that case, which lets the grouping tell "no season"
        // from season 0.
        item.title = e.showName.value_or(QString()) + QStringLiteral(" S") + syncTwoDigits(e.season.value_or(0)) +
                     QLatin1Char('E') + syncTwoDigits(e.episode.value_or(0));
        item.subtitleFileName = syncFileNameOf(*e.subtitlePath);
        item.show = e.showName;
        item.season = e.season;
        item.videoPath = e.filePath;
        item.subtitlePath = *e.subtitlePath;
        out << item;
    }
    for (const db::LibraryMovie& m : movies) {
        if (!m.hasSubtitle || !m.subtitlePath || m.subtitlePath->isEmpty())
            continue;
        SyncCheckItem item;
        item.id = m.id;
        item.kind = QStringLiteral("movie");
        item.title = m.title && !m.title->isEmpty() ? *m.title : m.fileName;
        item.subtitleFileName = syncFileNameOf(*m.subtitlePath);
        item.videoPath = m.filePath;
        item.subtitlePath = *m.subtitlePath;
        out << item;
    }
    return out;
}

// A stored result with zero confidence counts as not analysed, so its row is never settled and
// stays in the "not analyzed" count.
bool syncAnalysed(const SyncResults& results, const SyncCheckItem& row)
{
    const auto it = results.constFind(row.key());
    return it != results.cend() && it->confidence > 0;
}

// Looks up by key only; whether the result was measured on the row's present file is for
// currentSyncResult to decide.
bool syncNeedsSync(const SyncResults& results, const SyncCheckItem& row)
{
    const auto it = results.constFind(row.key());
    return it != results.cend() && it->needsShift();
}

bool syncSettled(const SyncResults& results, const SyncCheckItem& row)
{
    return syncAnalysed(results, row) && !syncNeedsSync(results, row);
}

bool syncRowVisible(const SyncResults& results, const SyncCheckItem& row, bool showSettled, const QString& filter)
{
    // Settled rows drop out before the filter is read, so a search finds them only while
    // showSettled is on.
    if (!showSettled && syncSettled(results, row))
        return false;
    const QString needle = filter.trimmed().toLower();
    return needle.isEmpty() || row.title.toLower().contains(needle) || row.subtitleFileName.toLower().contains(needle);
}

QList<SyncCheckGroup> groupSyncCheckItems(const QList<SyncCheckItem>& visibleRows)
{
    struct Slot {
        SyncCheckGroup group;
        QString show;
        std::optional<qint64> season;
        bool movies = false;
    };
    QList<Slot> buckets;
    // Maps a group key to its index in buckets. An index stays valid when the list grows and moves
    // its elements, which a pointer would not.
    QHash<QString, int> at;
    for (const SyncCheckItem& row : visibleRows) {
        Slot slot;
        if (row.kind == QStringLiteral("movie")) {
            // Show keys contain a '|' and this one does not, so a show called "movies" cannot fall
            // into the film group.
            slot.group.key = QStringLiteral("movies");
            slot.group.label = QStringLiteral("Movies");
            slot.movies = true;
        } else {
            slot.show = syncShowLabel(row);
            slot.season = row.season;
            // Season 1 of "Dark" gives "Dark|1", and its rows without a season give "Dark|-".
            slot.group.key =
                slot.show + QLatin1Char('|') + (row.season ? QString::number(*row.season) : QStringLiteral("-"));
            slot.group.label =
                row.season ? slot.show + QStringLiteral(" · Season ") + syncTwoDigits(*row.season) : slot.show;
        }
        auto found = at.constFind(slot.group.key);
        if (found == at.cend()) {
            // The size is read before the append, so it is the index the new slot is about to get.
            found = at.insert(slot.group.key, int(buckets.size()));
            buckets << slot;
        }
        buckets[*found].group.rows << row;
    }
    // Shows compare without regard to case, while the keys keep it: "Dark" and "dark" are two
    // groups that tie here, and the stable sort leaves them in order of first appearance.
    std::stable_sort(buckets.begin(), buckets.end(), [](const Slot& a, const Slot& b) {
        if (a.movies != b.movies)
            return b.movies;
        const int byShow = QString::compare(a.show.toLower(), b.show.toLower());
        if (byShow != 0)
            return byShow < 0;
        if (a.season.has_value() != b.season.has_value())
            return a.season.has_value();
        return a.season.value_or(0) < b.season.value_or(0);
    });
    QList<SyncCheckGroup> out;
    for (Slot& s : buckets)
        out << std::move(s.group);
    return out;
}

// A settled row adds to neither count: one settled row, one needing a shift and one without a
// result give "3 files · 1 need sync · 1 not analyzed".
QString syncGroupSummary(const SyncResults& results, const SyncCheckGroup& group)
{
    const qsizetype n = group.rows.size();
    qsizetype needing = 0;
    qsizetype unanalysed = 0;
    for (const SyncCheckItem& row : group.rows) {
        needing += syncNeedsSync(results, row) ? 1 : 0;
        unanalysed += syncAnalysed(results, row) ? 0 : 1;
    }
    QStringList parts{QString::number(n) + QStringLiteral(" file") + (n == 1 ? QString() : QStringLiteral("s"))};
    if (needing > 0)
        parts << QString::number(needing) + QStringLiteral(" need sync");
    if (unanalysed > 0)
        parts << QString::number(unanalysed) + QStringLiteral(" not analyzed");
    return parts.join(QStringLiteral(" · "));
}

// Uses the same test by which applyAllSyncFixes picks its candidates, so the number on the label
// agrees with what that would offer for the same rows and results.
QString syncGroupApplyLabel(const SyncResults& results, const SyncCheckGroup& group)
{
    qsizetype needing = 0;
    for (const SyncCheckItem& row : group.rows)
        needing += syncNeedsSync(results, row) ? 1 : 0;
    if (needing < 1)
        return {};
    return QStringLiteral("Apply ") + QString::number(needing) + QStringLiteral(" fix") +
           (needing == 1 ? QString() : QStringLiteral("es"));
}

bool sameSubtitlePath(const QString& a, const QString& b)
{
    return lexicalCanonicalPath(a) == lexicalCanonicalPath(b);
}

std::optional<AudioSyncResult> currentSyncResult(const SyncResults& results, const SyncCheckItem& row)
{
    const auto it = results.constFind(row.key());
    // An offset measured on another file would shift this one wrongly, so such a result is treated
    // as absent.
    if (it == results.cend() || !sameSubtitlePath(it->subtitlePath, row.subtitlePath))
        return std::nullopt;
    return *it;
}

// The tests run from no confidence, through 0.6 and above, to what is left in between. Each branch
// changes only what differs from the default muted line: confidence 0.4 with 6 of 20 onsets ends
// as "Low-confidence result (40%, 6/20 …".
SyncResultLine syncResultLine(const AudioSyncResult& r)
{
    SyncResultLine line;
    if (r.confidence <= 0) {
        const QString note = r.note.value_or(QStringLiteral("No data"));
        // Recognised by a piece of the note's text, so rewording that note where it is made would
        // show it here unexplained.
        line.text = note.contains(QStringLiteral("No speech segments"))
                        ? QStringLiteral(
                              "Could not detect speech in this video's audio — the file may be quiet, use a "
                              "non-standard codec, or contain only music. Subtitle file is fine; algorithm just has "
                              "no reference points to align against.")
                        : note;
        return line;
    }
    if (r.confidence >= 0.6 && r.needsShift()) {
        line.tone = SyncResultLine::Tone::Amber;
        line.mark = true;
        line.text = QStringLiteral("Offset ") + (r.suggestedOffset >= 0 ? QStringLiteral("+") : QString()) +
                    syncOneDecimal(r.suggestedOffset) + QStringLiteral(" s (") + syncPercent(r.confidence) +
                    QStringLiteral("% confident, ") + QString::number(r.matchedPairs) +
                    QStringLiteral(" speech/cue pairs)");
        return line;
    }
    if (r.confidence >= 0.6) {
        line.tone = SyncResultLine::Tone::Green;
        line.mark = true;
        line.debugReport = false;
        line.text = QStringLiteral("In sync (offset ") + syncOneDecimal(r.suggestedOffset) + QStringLiteral(" s)");
        return line;
    }
    line.mark = true;
    line.text = QStringLiteral("Low-confidence result (") + syncPercent(r.confidence) + QStringLiteral("%, ") +
                QString::number(r.matchedPairs) + QLatin1Char('/') + QString::number(r.totalSpeechOnsets) +
                QStringLiteral(
                    " speech onsets matched). Manual verification recommended — open the video to confirm "
                    "alignment.");
    return line;
}

double manualAlignStart(const std::optional<AudioSyncResult>& r)
{
    // An offset of zero counts as no suggestion, so the low-confidence guess gets its turn before
    // the start falls back to 0.
    if (r && r->confidence > 0 && r->suggestedOffset != 0)
        return r->suggestedOffset;
    if (r && r->lowConfidenceGuess)
        return *r->lowConfidenceGuess;
    return 0;
}

}  // namespace pel
