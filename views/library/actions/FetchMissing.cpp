// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/FetchMissing.h"

#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "library/scan/FileEnrichment.h"
#include "naming/track_record/FileMoves.h"

namespace pel::views {

namespace {

// Counts what the library lacks and turns the counts into the choices and texts of the fetch
// dialog. The counting runs a series of database queries and fills one set of gaps; the rest are
// plain functions of that set, so nothing after it touches the database. The per-kind count is the
// common base: the tick rules, the labels and the test for a complete library rest on it, so they
// agree with each other. A count query is read through its column "n", and an empty result, a
// lacking column or a value that is not an integer counts as 0.
qint64 countIn(const db::QueryResult& r)
{
    const int n = r.columnIndex(QStringLiteral("n"));
    if (r.rows.empty() || n < 0 || !r.rows.front()[size_t(n)].isInteger())
        return 0;
    return r.rows.front()[size_t(n)].integer();
}

// Only 1 takes the singular: 0 and 3 both give "s".
QString missingPlural(qint64 n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

}  // namespace

QCoro::Task<LibraryGaps> countLibraryGaps(db::AppDatabase& database)
{
    LibraryGaps gaps;
    gaps.filmsWithoutDescription = countIn(co_await db::filmsWithoutDescriptionCount(database));
    gaps.filmsToLookUp = countIn(co_await db::unmatchedFilmCount(database, false));
    // The flag asks for those tried before. They are kept apart from the films still to look up,
    // because they join a run only when the user chooses to retry.
    const qint64 filmsTried = countIn(co_await db::unmatchedFilmCount(database, true));
    gaps.showsToLookUp = countIn(co_await db::unmatchedShowCount(database, false));
    const qint64 showsTried = countIn(co_await db::unmatchedShowCount(database, true));
    const QList<db::CachedSeriesRow> series = co_await database.allCachedSeries();
    // Only series with a positive id count, and a poster address of blanks is treated like none.
    for (const db::CachedSeriesRow& s : series)
        if (s.tvdbId > 0 && (!s.posterUrl || s.posterUrl->trimmed().isEmpty()))
            ++gaps.showsWithoutPoster;
    const auto [episodes, movies] = co_await countFileDataCandidates(database, true, std::nullopt);
    // Episodes and movies are counted separately and shown as one number: 4 and 2 give 6.
    gaps.filesWithoutDetails = episodes + movies;
    gaps.triedBefore = filmsTried + showsTried;
    co_return gaps;
}

QString gapKindName(LibraryGapKind kind)
{
    switch (kind) {
        case LibraryGapKind::descriptions: return QStringLiteral("descriptions");
        case LibraryGapKind::identify: return QStringLiteral("identify");
        // Leaves the switch for the return below, so the function has a value on every path.
        case LibraryGapKind::fileData: break;
    }
    return QStringLiteral("fileData");
}

qint64 gapCount(const LibraryGaps& gaps, LibraryGapKind kind)
{
    switch (kind) {
        case LibraryGapKind::descriptions: return gaps.filmsWithoutDescription;
        // Three gaps share this kind: 3 films, 2 shows and 4 missing posters give 9. Earlier
        // lookups without a match are in none of the kinds.
        case LibraryGapKind::identify: return gaps.filmsToLookUp + gaps.showsToLookUp + gaps.showsWithoutPoster;
        case LibraryGapKind::fileData: break;
    }
    return gaps.filesWithoutDetails;
}

bool nothingMissing(const LibraryGaps& gaps)
{
    for (LibraryGapKind kind : kGapKinds)
        if (gapCount(gaps, kind) != 0)
            return false;
    return true;
}

bool gapTickable(const LibraryGaps& gaps, LibraryGapKind kind, bool online)
{
    // A count of 0 can never be ticked. Offline, only file details remain, as they are read from
    // the files themselves.
    return gapCount(gaps, kind) != 0 && (kind == LibraryGapKind::fileData || online);
}

FetchChoice presetFetchChoice(const LibraryGaps& gaps, bool online)
{
    FetchChoice choice;
    // The kind's enum value is the index into ticks, so the values must stay within 0 to 2 to
    // match the array.
    for (LibraryGapKind kind : kGapKinds)
        choice.ticks[size_t(kind)] = gapCount(gaps, kind) >= 1 && gapTickable(gaps, kind, online);
    return choice;
}

QString gapLabel(const LibraryGaps& gaps, LibraryGapKind kind, bool online)
{
    QString label;
    switch (kind) {
        case LibraryGapKind::descriptions: label = QStringLiteral("Film descriptions and running times"); break;
        case LibraryGapKind::identify: label = QStringLiteral("Films and shows to look up, and missing posters"); break;
        case LibraryGapKind::fileData: label = QStringLiteral("File details (codec, bitrate, tracks)"); break;
    }
    const qint64 n = gapCount(gaps, kind);
    label += QStringLiteral(": ") + formatThousands(n);
    // The hint appears only when there is something to fetch; at 0 the kind could not be ticked
    // online either.
    if (n >= 1 && kind != LibraryGapKind::fileData && !online)
        label += QStringLiteral(" (needs online mode)");
    return label;
}

QString retryLabel(qint64 triedBefore)
{
    return QStringLiteral("Also look up the ") + formatThousands(triedBefore) +
           QStringLiteral(" that were looked up before and matched nothing");
}

QString fetchMissingIntro(const LibraryGaps& gaps)
{
    // Earlier lookups without a match do not hinder this text, as they are not part of any kind's
    // count.
    if (nothingMissing(gaps))
        return QStringLiteral(
            "Nothing is missing: every matched film has a description, every file has been read, "
            "and nothing is waiting to be matched.");
    return QStringLiteral(
        "What the library still lacks. Ticked items start now and show under Processing; the rest wait for their "
        "schedule.");
}

QString lookingUpText(const LibraryGaps& gaps, bool retry)
{
    // Posters are left out of the sum, so a pass with posters alone gets the other text. With 2
    // films, 1 show and 5 tried before, n is 3, or 8 with retry.
    const qint64 n = gaps.filmsToLookUp + gaps.showsToLookUp + (retry ? gaps.triedBefore : 0);
    if (n == 0)
        return QStringLiteral("fetching missing posters");
    return QStringLiteral("looking up ") + formatThousands(n) + QStringLiteral(" film") + missingPlural(n) +
           QStringLiteral(" and show") + missingPlural(n);
}

// Needs at least one name in either list, which isEmpty tells beforehand; with both empty the
// title would lack its subject.
StartedJobsTexts startedJobsTexts(const StartedJobs& jobs)
{
    StartedJobsTexts out;
    out.success = !jobs.started.isEmpty();
    const QString running = jobs.alreadyRunning.join(QStringLiteral(" and "));
    // Anything started makes the notice a success, and jobs already running then move to the text.
    // With A and B started and C running, the title is "Started: A, B" and the text opens with C.
    out.title = out.success ? QStringLiteral("Started: ") + jobs.started.join(QStringLiteral(", "))
                            : running + QStringLiteral(" is already running");
    const QString progress = QStringLiteral("Progress is under Processing.");
    out.text = jobs.alreadyRunning.isEmpty()
                   ? progress
                   : running + QStringLiteral(" was already running, so it was not started again. ") + progress;
    return out;
}

}  // namespace pel::views
