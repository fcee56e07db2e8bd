// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/HomeVideoRouting.h"

#include "core/log/Log.h"
#include "core/text/TitleText.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "library/parse/CaptureDate.h"
#include "library/probe/FileRules.h"
#include "library/probe/ReleasePatterns.h"
#include "library/scan/ScanLibraryRows.h"
#include "database/queries/IdentifyQueries.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include "library/identify/IdentifySupport.h"

namespace pel {

namespace routing_detail {

// Turns unmatched episodes and films that stand apart from the rest of the library into home-video
// items. readRoutingSnapshot first collects the candidates, then passes over the file rows and
// keeps facts about the candidates' folders; RoutingFolderFacts::passes decides on each candidate
// from these facts. moveToHomeVideos creates the items and deletes the old rows in one transaction
// per call. The facts have to be complete before the first test, since later moves do not update
// them.
QString routingParentFolder(const QString& filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    // A separator at position 0 is the root, which is kept: "/a.mp4" gives "/", "/v/trip/a.mp4"
    // gives "/v/trip", and a bare file name gives an empty folder.
    if (cut <= 0)
        return cut == 0 ? filePath.left(1) : QString();
    return filePath.left(cut);
}

// The parent folder and, for a season-style folder, the one above it; lower case.
QStringList routingFolderCandidates(const QString& filePath)
{
    // Folder keys are lower case throughout, so paths differing only in case share their facts.
    // The file's own folder is always the first entry, which callers rely on.
    const QString folder = routingParentFolder(filePath).toLower();
    QStringList out{folder};
    if (isSeasonOrDiscFolderName(lastPathSegment(folder))) {
        const QString above = routingParentFolder(folder);
        // The root is its own parent, hence the comparison with the folder itself.
        if (!above.isEmpty() && above != folder)
            out << above;
    }
    return out;
}

struct RoutingFileEntry {
    QString path;
    QString name;
};

// Facts about every folder of the library, gathered before any move.
struct RoutingFolderFacts {
    // Folders with a matched file directly in them or, for folders above a season folder, in that
    // season folder.
    QSet<QString> matched;
    QHash<QString, int> counts;
    QHash<QString, QList<RoutingFileEntry>> files;
    // Answers of isReleaseFolder. They stay right only as long as files no longer changes.
    QHash<QString, bool> releaseMemo;

    // One file with a release-style name is enough to mark the folder. A folder without recorded
    // files is not a release folder.
    bool isReleaseFolder(const QString& folder)
    {
        auto it = releaseMemo.constFind(folder);
        if (it != releaseMemo.constEnd())
            return *it;
        bool release = false;
        for (const RoutingFileEntry& f : files.value(folder)) {
            if (looksLikeReleaseName(f.name, f.path)) {
                release = true;
                break;
            }
        }
        releaseMemo.insert(folder, release);
        return release;
    }

    // A file passes only if its name does not look like a release, no matched file is known in its
    // folder or the one above a season folder, no neighbour has a release name, and the folder is
    // small.
    bool passes(const QString& fileName, const QString& filePath)
    {
        if (looksLikeReleaseName(fileName, filePath))
            return false;
        const QStringList candidates = routingFolderCandidates(filePath);
        for (const QString& c : candidates)
            if (matched.contains(c))
                return false;
        const QString& folder = candidates.front();
        if (isReleaseFolder(folder))
            return false;
        // The count includes the file itself and matched files alike: a folder of four still
        // passes, one of five does not.
        return counts.value(folder) <= 4;
    }
};

// The rows routing may move: unmatched episodes of one show, or unmatched films.
struct RoutingCandidate {
    qint64 id = 0;
    QString name;
    QString path;
    QString label;  // films: the title, or the file name without one
};

struct RoutingSnapshot {
    QList<QList<RoutingCandidate>> shows;  // in the order of the show names
    QList<RoutingCandidate> films;
    RoutingFolderFacts facts;
};

// Length of routingParentFolder(filePath), which is always a prefix of it.
qsizetype routingParentLength(QStringView filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    // These cases must agree with routingParentFolder. Candidates' folder keys come from there and
    // the rows' keys from here, so a difference would keep the sets from meeting.
    return cut > 0 ? cut : (cut == 0 ? 1 : 0);
}

// One pass over every file row, keeping facts only about the folders the
// candidates can ask for. Rows come mostly grouped by folder, so a folder is
// lowered and looked up once per run of rows, not once per row.
struct RoutingFolderPass {
    // The two sets and the facts belong to the caller and must outlive the pass.
    const QSet<QString>& primaries;
    const QSet<QString>& wanted;
    RoutingFolderFacts& facts;
    QString raw;  // the run's folder as stored
    // Without this flag, a first row with no folder would equal the initial empty raw and its run
    // would never be set up.
    bool started = false;
    QString folder;
    bool primary = false;
    bool folderWanted = false;
    std::optional<QString> above;  // the run's folder above a season folder, when it is wanted
    bool aboveKnown = false;

    RoutingFolderPass(const QSet<QString>& primaries, const QSet<QString>& wanted, RoutingFolderFacts& facts)
        : primaries(primaries), wanted(wanted), facts(facts)
    {}

    // Takes path, file name and two columns of which either one being set marks the file as
    // matched.
    void take(const db::Values& row)
    {
        const QString& path = row[0].text();
        const QStringView parent = QStringView(path).left(routingParentLength(path));
        // The comparison is case-sensitive. "/V/Trip" after "/v/trip" merely starts a new run that
        // adds to the same lower-case folder.
        if (!started || parent != raw) {
            started = true;
            raw = parent.toString();
            folder = raw.toLower();
            primary = primaries.contains(folder);
            folderWanted = wanted.contains(folder);
            aboveKnown = false;
            above.reset();
        }
        // Done before the match test, because matched files count towards the folder's size and
        // names too.
        if (primary) {
            facts.counts[folder] += 1;
            facts.files[folder].append({path, row[1].text()});
        }
        if (row[2].isNull() && row[3].isNull())
            return;
        if (folderWanted)
            facts.matched.insert(folder);
        // Worked out at the first matched row of a run and reused for the rest; runs without a
        // match never pay for it.
        if (!aboveKnown) {
            aboveKnown = true;
            const QString up = routingParentFolder(folder);
            // The cheap set test first: the season pattern is the costly part.
            if (!up.isEmpty() && up != folder && wanted.contains(up) &&
                isSeasonOrDiscFolderName(lastPathSegment(folder)))
                above = up;
        }
        // Marks the show's folder for a match inside a season folder. A match in "/tv/x/season 1"
        // thereby also holds back a candidate in "/tv/x/season 2", whose test looks at "/tv/x".
        if (above)
            facts.matched.insert(*above);
    }
};

// The snapshot as the worker hands its rows over, step by step.
struct RoutingSnapshotReader {
    RoutingSnapshot snapshot;
    QSet<QString> primaries;
    QSet<QString> wanted;
    // Refers to the other members of this same object, so the reader must not be copied or moved
    // while the pass exists.
    std::optional<RoutingFolderPass> pass;

    // The folders a candidate's test looks at: its own (count, release names)
    // and, for a season folder, the one above (matched files only).
    bool noteCandidates()
    {
        const auto note = [&](const RoutingCandidate& r) {
            const QStringList candidates = routingFolderCandidates(r.path);
            primaries.insert(candidates.front());
            for (const QString& f : candidates)
                wanted.insert(f);
        };
        for (const QList<RoutingCandidate>& rows : std::as_const(snapshot.shows))
            for (const RoutingCandidate& r : rows)
                note(r);
        for (const RoutingCandidate& r : std::as_const(snapshot.films))
            note(r);
        // False when there are no candidates, in which case no folder facts are needed.
        return !primaries.isEmpty();
    }
};

QCoro::Task<RoutingSnapshot> readRoutingSnapshot(db::AppDatabase& database, QStringList showNames,
                                                 QList<qint64> filmIds)
{
    // Filled on the worker, read here once the reading is done.
    const auto reader = std::make_shared<RoutingSnapshotReader>();
    // Sized up front because the episode step writes by show index. A show without rows keeps an
    // empty list, so the indexes still line up with showNames.
    reader->snapshot.shows.resize(showNames.size());
    db::RoutingReadSteps steps;
    steps.episode = [reader](qsizetype show, const db::Values& row) {
        reader->snapshot.shows[show].append({row[0].integer(), row[1].text(), row[2].text(), QString()});
    };
    steps.film = [reader](const db::Values& row) {
        const QString& name = row[1].text();
        // The label falls back to the file name when the title column holds no text.
        reader->snapshot.films.append({row[0].integer(), name, row[2].text(), row[3].isText() ? row[3].text() : name});
    };
    steps.wantFiles = [reader]() { return reader->noteCandidates(); };
    steps.beginFiles = [reader]() {
        reader->pass.reset();
        // Built only once noteCandidates has filled both sets, since the pass tests every row
        // against them.
        reader->pass.emplace(reader->primaries, reader->wanted, reader->snapshot.facts);
    };
    steps.file = [reader](const db::Values& row) { reader->pass->take(row); };
    co_await db::readRoutingRows(database, std::move(showNames), std::move(filmIds), std::move(steps));
    // The pass refers to the facts inside the snapshot, so it goes before they are moved out.
    reader->pass.reset();
    RoutingSnapshot snapshot = std::move(reader->snapshot);
    co_return snapshot;
}

// Common form of an episode or film row on its way out. Exactly one of the two ids is set, and it
// decides which table loses the row.
struct HomeMoveRecord {
    QString displayPath;
    std::optional<qint64> episodeId;
    QString extension;
    std::optional<qint64> filmId;
    QString fileName;
    QString filePath;
    std::optional<QString> resolution;
    std::optional<qint64> fileSize;
};

}  // namespace routing_detail

using namespace routing_detail;

QString homeVideoReason(const QString& name)
{
    return QString::fromUtf8("Nothing matched \"") + name +
           QString::fromUtf8("\" and nothing else in its folder matched.");
}

// Returns the number of rows moved. Ids that no longer have a row drop out with the reads, and if
// none are left nothing is written or audited.
QCoro::Task<int> moveToHomeVideos(db::AppDatabase& database, const HomeVideoHooks& hooks, QString reason,
                                  QList<qint64> episodeIds, QList<qint64> filmIds)
{
    QList<HomeMoveRecord> records;
    if (!episodeIds.isEmpty()) {
        const QList<db::LibraryEpisode> rows = co_await db::episodesByIdsInOrder(database, episodeIds);
        for (const db::LibraryEpisode& r : rows)
            records.append({r.displayPath.value_or(r.filePath), r.id, r.extension, std::nullopt, r.fileName, r.filePath,
                            r.resolution, r.fileSize});
    }
    if (!filmIds.isEmpty()) {
        const QList<db::LibraryMovie> rows = co_await db::filmsByIdsInOrder(database, filmIds);
        for (const db::LibraryMovie& r : rows)
            records.append({r.displayPath.value_or(r.filePath), std::nullopt, r.extension, r.id, r.fileName, r.filePath,
                            r.resolution, r.fileSize});
    }
    if (records.isEmpty())
        co_return 0;

    // One time for the whole batch, so its items share the same addedAt.
    const QDateTime now = hooks.now ? hooks.now() : QDateTime::currentDateTimeUtc();
    // Creating the item and deleting the old row belong to one transaction; a failure in between
    // cannot leave the file in both places or in neither.
    std::function<QCoro::Task<>(db::AppDatabase&)> move = [records, reason, now](db::AppDatabase& tx) -> QCoro::Task<> {
        for (const HomeMoveRecord& rec : records) {
            const std::optional<db::LibraryMediaItem> existing = co_await tx.libraryMediaItemByPath(rec.filePath);
            // An item already stored for this path is left as it is, but the episode or film row
            // is still deleted below.
            if (!existing) {
                db::LibraryMediaItem item;
                item.filePath = rec.filePath;
                item.displayPath = rec.displayPath;
                item.fileName = rec.fileName;
                item.extension = rec.extension;
                item.mediaType = QString::fromUtf8("HomeVideo");
                item.title = homeVideoTitle(rec.fileName);
                item.album = lastPathSegment(routingParentFolder(rec.filePath));
                item.description = reason;
                item.fileSize = rec.fileSize;
                item.resolution = rec.resolution;
                const qsizetype slash = std::max(rec.fileName.lastIndexOf(u'/'), rec.fileName.lastIndexOf(u'\\'));
                // With no separator in the name, slash is -1 and the whole name is read. Without a
                // recognizable date, dateTaken stays unset.
                if (const auto date = captureDateFromFileName(rec.fileName.mid(slash + 1)))
                    item.dateTaken = date->dateTime;
                item.addedAt = now;
                item.isMissing = false;
                co_await tx.upsertLibraryMediaItem(item);
            }
            if (rec.episodeId)
                co_await tx.deleteLibraryEpisode(*rec.episodeId);
            if (rec.filmId)
                co_await db::deleteLibraryRowById(tx, db::tables::libraryMovies, *rec.filmId);
        }
    };
    co_await database.transaction(move);

    Json details = Json::object();
    details["files"] = records.size();
    details["reason"] = reason.toStdString();
    // The audit entry names only the first file's folder, even when the batch spans several.
    const QString target = routingParentFolder(records.front().filePath);
    hooks.audit(QString::fromUtf8("move_to_home_videos"), target, details);
    // Unlike now, the audit and refresh hooks are called without a test, so both have to be set.
    // They run after the commit and never for a move that was rolled back.
    hooks.refreshStatsCache();
    co_return int(records.size());
}

QCoro::Task<int> routeUnmatchedToHomeVideos(db::AppDatabase& database, const HomeVideoHooks& hooks,
                                            QStringList showNames, QList<qint64> filmIds)
{
    if (showNames.isEmpty() && filmIds.isEmpty())
        co_return 0;
    // The candidates and their folders' facts in one read on the worker, so
    // every test sees the library as it was before the first move.
    RoutingSnapshot snapshot = co_await readRoutingSnapshot(database, showNames, filmIds);
    // Not const, because the tests fill the release memo.
    RoutingFolderFacts& facts = snapshot.facts;

    int moved = 0;
    for (qsizetype i = 0; i < showNames.size(); ++i) {
        QList<qint64> ids;
        for (const RoutingCandidate& r : std::as_const(snapshot.shows[i]))
            if (facts.passes(r.name, r.path))
                ids << r.id;
        if (!ids.isEmpty()) {
            const QList<qint64> noFilms;
            // All passing episodes of a show move together and share one reason.
            const auto more = co_await moveToHomeVideos(database, hooks, homeVideoReason(showNames[i]), ids, noFilms);
            moved += more;
        }
    }
    for (const RoutingCandidate& r : std::as_const(snapshot.films)) {
        if (!facts.passes(r.name, r.path))
            continue;
        const QList<qint64> one{r.id};
        const QList<qint64> noEpisodes;
        // Films move one at a time, each with its own reason and transaction, so a later failure
        // leaves the earlier moves in place.
        const auto more = co_await moveToHomeVideos(database, hooks, homeVideoReason(r.label), noEpisodes, one);
        moved += more;
    }
    co_return moved;
}

QCoro::Task<int> routeUnmatchedGuarded(db::AppDatabase& database, const HomeVideoHooks& hooks, QStringList showNames,
                                       QList<qint64> filmIds)
{
    try {
        // Awaited inside the try block, so that errors raised while the task runs are caught here
        // as well.
        auto awaitedValue =
            co_await routeUnmatchedToHomeVideos(database, hooks, std::move(showNames), std::move(filmIds));
        co_return awaitedValue;
    } catch (...) {
        logLine(QString::fromUtf8("LibraryIdentify"),
                QString::fromUtf8("home-video routing skipped: %1").arg(errorText(std::current_exception())));
        // Zero is returned after an error even if some moves were already committed.
        co_return 0;
    }
}

}  // namespace pel
