// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/SmartPurge.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PurgeQueries.h"
#include "library/probe/FileRules.h"
#include "library/scan/LibraryScanController.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"
#include "library/storage/Fingerprint.h"
#include "library/vestibra/VtbDaily.h"
#include "naming/track_record/FileMoves.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace pel {

namespace smart_purge {

// Looks for the files of library rows that are no longer at their stored path and decides whether
// each was moved, probably renamed or is gone. A run reads the rows, tests their paths, settles
// the clear cases, indexes the library roots for the rest, classifies these and writes the outcome
// in one transaction. Paths under unreachable roots are only counted. Probable renames wait for
// reconcilePossibleRename; missing rows go only after scheduleMissingEntryRemoval has set a time
// and a later run finds it passed. SmartPurgeService holds the busy state and spaces the automatic
// runs.
const QString kLog = QStringLiteral("smartPurge");
// Time of the last automatic attempt, stored before it runs. The key below holds the end of the
// last run that completed, automatic or not.
constexpr IntPreference kLastAutoKey{"vtb_last_auto_smart_purge_ms"};
constexpr IntPreference kLastPurgeKey{"vtb_last_purge_ms"};
constexpr qint64 kDayMs = 86400000;
constexpr qint64 kHourMs = 3600000;

// "/a/film.mkv" gives "/a". A file directly under the root gives "/", and so does a name without a
// slash.
QString purgeFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Without a slash lastIndexOf is -1, so the text from 0 on, the whole of it, is returned.
QString purgeBaseName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The dot belongs to the result: "a.b.mkv" gives ".mkv". A dot in first place starts a hidden
// name, not an extension, so ".hidden" gives an empty text.
QString purgeExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? QString() : fileName.mid(dot);
}

// The counterpart of purgeExtensionOf: stem and extension put together give the name again.
QString purgeStemOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? fileName : fileName.left(dot);
}

// A stored hash can be a failure marker with this prefix. Two equal markers would not prove equal
// content, so they must not be compared as fingerprints.
bool purgeUsableHash(const std::optional<QString>& hash)
{
    return hash && !hash->isEmpty() && !hash->startsWith(QLatin1String("hash_error_"));
}

// Any kind other than "episode" is taken for a movie, here as in purgeDeleteRow.
LibraryTable purgeTableOf(const QString& kind)
{
    return kind == QLatin1String("episode") ? LibraryTable::episodes : LibraryTable::movies;
}

// One row of either video table, as the purge reads it.
struct SmartPurgeRow {
    // "episode" or "movie", as set by readAllPurgeRows; it decides which table the id belongs to.
    QString kind;
    qint64 id = 0;
    QString path;
    std::optional<QString> displayPath;
    QString fileName;
    std::optional<qint64> size;
    std::optional<QString> hash;
    bool missing = false;
    // Once this time has come, settleRowsOnDisk deletes the row if it is marked missing and its
    // file is still not there.
    std::optional<QDateTime> removalDueAt;
    std::optional<QString> subtitlePath;
};

struct SmartPurgeRows {
    QList<SmartPurgeRow> rows;
    QStringList paths;
};

std::optional<QString> purgeTextOf(const db::Value& v)
{
    // Keeps null apart from an empty text: null becomes no value, an empty text stays one.
    return v.isText() ? std::optional<QString>(v.text()) : std::nullopt;
}

// One row as the purge reads it, made on the database worker.
void takeSmartPurgeRow(const QString& kind, const db::Values& v, SmartPurgeRows& out)
{
    // Columns are read by position: id, path, display path, file name, size, hash, missing flag,
    // removal time in seconds, subtitle path. A change to the query's column order must be made
    // here too.
    SmartPurgeRow& r = out.rows.emplaceBack();
    r.kind = kind;
    r.id = v[0].integer();
    r.path = v[1].text();
    r.displayPath = purgeTextOf(v[2]);
    r.fileName = v[3].text();
    if (v[4].isInteger())
        r.size = v[4].integer();
    r.hash = purgeTextOf(v[5]);
    r.missing = v[6].isInteger() && v[6].integer() != 0;
    if (v[7].isInteger())
        r.removalDueAt = db::dateTimeFromStoredSeconds(v[7].integer());
    r.subtitlePath = purgeTextOf(v[8]);
    out.paths << r.path;
}

// Deletes one row in the table of its kind. Given a transaction's database, the deletion is part
// of that transaction.
QCoro::Task<> purgeDeleteRow(db::AppDatabase& database, QString kind, qint64 id)
{
    const QList<qint64> ids{id};
    if (kind == QLatin1String("episode"))
        co_await deleteEpisodeRowsByIds(database, ids);
    else
        co_await deleteMoviesByIdBatched(database, ids);
}

// Blocking: the sidecars of the new place decide the row's subtitle fields.
struct MovedSubtitleFields {
    // With both `has` and `keep` false the row's subtitle fields are cleared: nothing lies beside
    // the new place and the old subtitle is gone.
    bool has = false;
    std::optional<QString> language;
    std::optional<QString> path;
    bool keep = false;  // none found and the old one still there: leave them
};

// `folderNames` is the run's listing of a folder.
MovedSubtitleFields purgeSubtitleFieldsAfterMove(const QString& newPath, const std::optional<QString>& oldSubtitle,
                                                 const std::function<QStringList(const QString&)>& folderNames)
{
    MovedSubtitleFields f;
    const QList<SubtitleSidecar> sidecars = SubtitleSidecars::listForVideo(newPath, folderNames);
    // The first sidecar listed supplies both the language and the path.
    if (!sidecars.isEmpty()) {
        f.has = true;
        f.language = sidecars.first().language;
        f.path = sidecars.first().path;
        return f;
    }
    // With no old subtitle there is nothing to clear. With one that still exists, the row goes on
    // pointing at it.
    f.keep = !oldSubtitle || QFileInfo::exists(*oldSubtitle);
    return f;
}

// A row found elsewhere, with the subtitle fields of its new place.
struct SmartPurgeMove {
    SmartPurgeRow row;
    SmartPurgeFinding finding;
    MovedSubtitleFields subtitles;
};

void markFound(SmartPurgeFinding& finding, SmartPurgeVerdict verdict, const QString& path)
{
    finding.verdict = verdict;
    finding.newPath = path;
    finding.newFileName = purgeBaseName(path);
}

// The paths found on disk, tested in parts side by side: a library's worth
// of stat calls on one worker is most of a run.
struct ExistingPaths {
    QList<QSet<QString>> parts;
    bool contains(const QString& path) const
    {
        // The parts are asked one after another and not merged; there are at most four of them,
        // each a hash lookup.
        return std::any_of(parts.cbegin(), parts.cend(), [&path](const QSet<QString>& p) { return p.contains(path); });
    }
};

QCoro::Task<ExistingPaths> existingPathsInParts(QStringList paths, ReachabilityCheck reach)
{
    constexpr qsizetype kParts = 4;
    // The count is divided by four and rounded up, but a part has at least 1000 paths: 10000 make
    // four of 2500, while 2500 make 1000, 1000 and 500.
    const qsizetype each = std::max<qsizetype>(1000, (paths.size() + kParts - 1) / kParts);
    // Every part is started before the first is awaited, so they run together.
    std::vector<QCoro::Task<QSet<QString>>> running;
    for (qsizetype from = 0; from < paths.size(); from += each)
        running.push_back(existingUnknownPaths(paths.mid(from, each), reach));
    ExistingPaths out;
    for (QCoro::Task<QSet<QString>>& part : running)
        out.parts.append(co_await std::move(part));
    co_return out;
}

// The clock from the links when there is one, otherwise the system's. run() uses this free
// function so that it does not need the service object after a wait.
QDateTime clockNow(const SmartPurgeLinks& links)
{
    return links.now ? links.now() : QDateTime::currentDateTime();
}

}  // namespace smart_purge

using namespace smart_purge;

// Edit distance divided by the longer length: 0 for equal names, 1 when nothing matches. "movie"
// and "movies" differ by one insertion, so 1/6, about 0.17. Case counts, so classifyMissingFile
// lowers both sides first.
double fileNameDistance(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty() || b.isEmpty())
        return 1;
    // Two rows of the distance table are enough, since each cell needs only the row above and the
    // cell to its left. The first row is the cost of building a prefix of `b` from nothing.
    QList<int> previous(b.size() + 1);
    QList<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of dropping a letter of `a`, adding one of `b`, or pairing the two,
            // which is free when they are equal.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        // After the swap the finished row is in `previous`, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return double(previous[b.size()]) / double(std::max(a.size(), b.size()));
}

// Walks the roots and records wanted videos by lower-case name and by size. Without `wantedNames`
// every name is wanted; an empty `wantedSizes` turns matching by size off. One hit, by name or by
// size, is enough. It blocks on the disk, so indexLibraryFor runs it on the pool.
LibraryFileIndex buildLibraryFileIndex(const QStringList& roots, const QSet<qint64>& wantedSizes,
                                       const std::optional<QSet<QString>>& wantedNames)
{
    LibraryFileIndex index;
    QStringList stack;
    for (const QString& root : roots) {
        const QFileInfo info(root);
        if (info.isDir())
            stack << root;
    }
    // The directory entries' own types spare a status call for every file
    // that is wanted neither by name nor (when sizes are wanted) by size.
    while (!stack.isEmpty()) {
        const QString folder = stack.takeLast();
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        // A folder that cannot be opened is passed over and the walk goes on with the rest.
        if (!dir)
            continue;
        const int fd = ::dirfd(dir);
        // Keeps a root that already ends in a slash, such as "/", from producing a double one.
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        while (const dirent* e = ::readdir(dir)) {
            const char* raw = e->d_name;
            // The entries "." and ".." must be left out: pushing them on the stack would walk the
            // same folders again without end.
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            struct stat st {};
            bool haveStat = false;
            // Some file systems do not report a type in the directory entry, so it is asked for
            // here. AT_SYMLINK_NOFOLLOW describes the link itself and not its target; following it
            // would hide that it is one.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStat = true;
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : 0;
            }
            // Links are not followed: a link to a parent folder would make the walk circle, and
            // one to another folder would list its files twice.
            if (type == DT_LNK)
                continue;
            const QString name = QFile::decodeName(raw);
            if (type == DT_DIR) {
                stack << prefix + name;
                continue;
            }
            if (type != DT_REG)
                continue;
            QString lower = name.toLower();
            const bool byName = !wantedNames || wantedNames->contains(lower);
            bool bySize = false;
            if (!wantedSizes.isEmpty()) {
                // The size is needed only when sizes are wanted, and a status fetched above for an
                // unknown type is used again. A file whose status cannot be read is left out, even
                // if its name is wanted.
                if (!haveStat && ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                bySize = wantedSizes.contains(qint64(st.st_size));
            }
            if (!byName && !bySize)
                continue;
            const QString path = prefix + name;
            if (!isIndexableVideoPath(path))
                continue;
            // Resolved only for files that passed the tests. The index thus holds canonical paths,
            // which classifyCandidates compares with the rows' paths.
            const QString canonical = canonicalPathOrSelf(path);
            if (byName)
                index.byName.insert(std::move(lower), canonical);
            if (bySize)
                index.bySize[qint64(st.st_size)] << canonical;
        }
        ::closedir(dir);
    }
    return index;
}

// Tries the evidence from strong to weak and stops at the first hit: equal fingerprint, then equal
// name in another folder, both giving `moved`; then a single file of equal size, then a likely
// neighbour in the old folder, both giving `renamed`. Without a hit the verdict is `missing`.
// `index` is held by reference across waits, so it must outlive the task.
QCoro::Task<SmartPurgeFinding> classifyMissingFile(MissingRowFacts row, const LibraryFileIndex& index,
                                                   std::shared_ptr<QHash<QString, QString>> fingerprints)
{
    SmartPurgeFinding finding;
    finding.kind = row.kind;
    finding.id = row.id;
    finding.oldPath = row.path;
    finding.oldFileName = row.fileName;
    const QString folder = purgeFolderOf(row.path);
    const QString extension = purgeExtensionOf(row.fileName);
    // An unknown size or one of 0 looks for no partners: all empty files are equally long, which
    // says nothing.
    const QStringList sameSize = row.size && *row.size >= 1 ? index.bySize.value(*row.size) : QStringList();
    if (purgeUsableHash(row.hash)) {
        for (const QString& candidate : sameSize) {
            // The cache is shared by all rows of a run, so a file is hashed once even when several
            // rows have its size. A failed fingerprint is stored as well and not tried again.
            if (!fingerprints->contains(candidate)) {
                std::function<QString()> hashing = [candidate] { return fingerprintFileNow(candidate); };
                const QString made = co_await runInPool(std::move(hashing));
                fingerprints->insert(candidate, made);
            }
            const QString known = fingerprints->value(candidate);
            // A failed fingerprint never matches, so an unreadable candidate is passed over.
            if (!known.isEmpty() && !known.startsWith(QLatin1String("hash_error_")) && known == *row.hash) {
                markFound(finding, SmartPurgeVerdict::moved, candidate);
                co_return finding;
            }
        }
    }
    const auto named = index.byName.constFind(row.fileName.toLower());
    // The name is looked up without regard to case, so "Film.mkv" can find "film.mkv" in the same
    // folder. That is not a move and is left to the tests below. Both folders are made canonical,
    // so a different spelling of one folder does not look like another place.
    if (named != index.byName.constEnd() && canonicalPathOrSelf(purgeFolderOf(*named)) != canonicalPathOrSelf(folder)) {
        markFound(finding, SmartPurgeVerdict::moved, *named);
        co_return finding;
    }
    // Reached only without a usable stored hash; with one, the files of equal size have already
    // been compared above. Size alone is weak evidence, so exactly one file with the same
    // extension must remain, and the verdict is just `renamed`.
    if (!purgeUsableHash(row.hash) && !sameSize.isEmpty()) {
        QStringList kept;
        for (const QString& candidate : sameSize)
            if (purgeExtensionOf(purgeBaseName(candidate)).compare(extension, Qt::CaseInsensitive) == 0)
                kept << candidate;
        if (kept.size() == 1) {
            markFound(finding, SmartPurgeVerdict::renamed, kept.first());
            co_return finding;
        }
    }
    // Lists the videos left in the old folder. It captures copies because it runs on a pool
    // worker.
    std::function<QStringList()> listing = [folder, extension] {
        QStringList out;
        const QDir dir(folder);
        if (!dir.exists())
            return out;
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
            if (!entry.isSymLink() && purgeExtensionOf(entry.fileName()) == extension &&
                isIndexableVideoPath(entry.filePath()))
                out << canonicalPathOrSelf(entry.filePath());
        return out;
    };
    QStringList beside = co_await runInPool(std::move(listing));
    // A single neighbour with the same extension is accepted whatever its name. The verdict
    // `renamed` does not repoint the row; that waits for reconcilePossibleRename.
    if (beside.size() == 1) {
        markFound(finding, SmartPurgeVerdict::renamed, beside.first());
        co_return finding;
    }
    if (beside.size() > 1) {
        const QString stem = purgeStemOf(row.fileName).toLower();
        // Puts the closest stem first. Extensions are left out of the comparison, since they are
        // equal here and would make all names look more alike.
        std::stable_sort(beside.begin(), beside.end(), [&stem](const QString& a, const QString& b) {
            return fileNameDistance(stem, purgeStemOf(purgeBaseName(a)).toLower()) <
                   fileNameDistance(stem, purgeStemOf(purgeBaseName(b)).toLower());
        });
        // Less than half of the longer stem may differ. "episode one" and "episode 1" are 3 edits
        // apart over 11 letters, about 0.27, and pass; 4 edits over 8 letters give 0.5 and do not.
        if (fileNameDistance(stem, purgeStemOf(purgeBaseName(beside.first())).toLower()) < 0.5) {
            markFound(finding, SmartPurgeVerdict::renamed, beside.first());
            co_return finding;
        }
    }
    finding.verdict = SmartPurgeVerdict::missing;
    co_return finding;
}

namespace smart_purge {

// Makes the health service usable as a plain function. Without a service each path counts as
// reachable. The pointer is captured as it is, so the service must outlive the function.
ReachabilityCheck reachabilityOf(StorageHealth* health)
{
    return [health](const QString& path) -> std::optional<UnreachableRoot> {
        if (!health)
            return std::nullopt;
        const std::optional<StorageHealthEntry> e = health->unreachableRootFor(path);
        if (!e)
            return std::nullopt;
        return UnreachableRoot{e->shortLabel(), e->description()};
    };
}

// A path on an unplugged drive is left alone and counted for the summary.
bool skipUnreachable(StorageHealth* health, const QString& path, SmartPurgeResult& result)
{
    if (!health)
        return false;
    const std::optional<StorageHealthEntry> root = health->unreachableRootFor(path);
    if (!root)
        return false;
    result.skipped.add(*root);
    return true;
}

// Every row of both video tables, with their paths in the same order.
QCoro::Task<SmartPurgeRows> readAllPurgeRows(db::AppDatabase& database)
{
    // Filled on the worker, read here once the reading is done.
    const auto reading = std::make_shared<SmartPurgeRows>();
    const std::function<void(bool, qint64)> reserve = [reading](bool, qint64 more) {
        // Both tables fill the same lists, so the announced number is added to what is already
        // there.
        reading->rows.reserve(reading->rows.size() + qsizetype(more));
        reading->paths.reserve(reading->paths.size() + qsizetype(more));
    };
    const std::function<void(bool, const db::Values&)> take = [reading](bool episodes, const db::Values& row) {
        takeSmartPurgeRow(episodes ? QStringLiteral("episode") : QStringLiteral("movie"), row, *reading);
    };
    co_await db::readPurgeRows(database, reserve, take);
    SmartPurgeRows read = std::move(*reading);
    co_return read;
}

// Rows whose file is there lose their missing marks, missing rows past their
// approved removal time go; the rows left are the ones to look for.
QCoro::Task<QList<SmartPurgeRow>> settleRowsOnDisk(const SmartPurgeLinks& links, const QList<SmartPurgeRow>& rows,
                                                   const ExistingPaths& existing, QDateTime at,
                                                   SmartPurgeResult& result)
{
    db::AppDatabase& database = *links.database;
    QList<SmartPurgeRow> candidates;
    int removed = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Every 64 rows a sleep of zero length lets the event loop run, so a long list does not
        // block it.
        if (i % 64 == 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const SmartPurgeRow& row = rows[i];
        // Must come before the tests below: with its drive away a file seems gone, and a row past
        // its removal time would be deleted although the file still exists.
        if (skipUnreachable(links.health, row.path, result))
            continue;
        if (existing.contains(row.path)) {
            // Only rows with something to clear are written, so a library in order causes no
            // writes here.
            if (row.missing || row.removalDueAt)
                co_await db::markRowPresent(database, libraryTableName(purgeTableOf(row.kind)), row.id);
            continue;
        }
        // Both are needed, the missing mark and a removal time that has been reached; a time equal
        // to `at` counts as reached. A marked row without a time stays a candidate and is looked
        // for again in each run.
        if (row.missing && row.removalDueAt && *row.removalDueAt <= at) {
            co_await purgeDeleteRow(database, row.kind, row.id);
            ++removed;
            continue;
        }
        candidates << row;
    }
    if (removed > 0) {
        // Reported and the statistics refreshed only after a deletion, as nothing else in this
        // step changes the number of rows.
        logLine(kLog, QStringLiteral("removed %1 entries whose approved removal grace window elapsed").arg(removed));
        if (links.refreshStatsCache)
            links.refreshStatsCache();
    }
    co_return candidates;
}

// Home media only follows the disk: items are flagged missing or back.
QCoro::Task<> followHomeMedia(const SmartPurgeLinks& links, const ReachabilityCheck& reach, SmartPurgeResult& result)
{
    db::AppDatabase& database = *links.database;
    const db::QueryResult items = co_await db::homeMediaPresence(database);
    QStringList itemPaths;
    for (const db::Values& r : items.rows)
        itemPaths << r[1].text();
    // All paths are tested before the loop, so the loop itself only compares the answers with the
    // stored flags.
    const QSet<QString> itemsThere = co_await existingUnknownPaths(itemPaths, reach);
    QList<qint64> nowMissing;
    QList<qint64> back;
    for (const db::Values& r : items.rows) {
        const QString path = r[1].text();
        if (skipUnreachable(links.health, path, result))
            continue;
        const bool flagged = r[2].integer() != 0;
        // Only items whose flag disagrees with the disk are gathered. Without any, no transaction
        // is opened.
        if (!itemsThere.contains(path) && !flagged)
            nowMissing << r[0].integer();
        else if (itemsThere.contains(path) && flagged)
            back << r[0].integer();
    }
    if (nowMissing.isEmpty() && back.isEmpty())
        co_return;
    // Both directions are written through `tx` in one transaction, so either all flags change or
    // none.
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> flagging = [nowMissing,
                                                                     back](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 changed = 0;
        if (!nowMissing.isEmpty()) {
            const auto more = co_await markRowsMissing(tx, LibraryTable::mediaItems, nowMissing, true);
            changed += more;
        }
        if (!back.isEmpty()) {
            const auto more = co_await markRowsMissing(tx, LibraryTable::mediaItems, back, false);
            changed += more;
        }
        co_return changed;
    };
    co_await database.transaction(flagging);
    logLine(kLog, QStringLiteral("home media: %1 now missing, %2 back").arg(nowMissing.size()).arg(back.size()));
    if (links.refreshStatsCache)
        links.refreshStatsCache();
}

// The reachable library roots walked for the sizes and names the candidates had.
QCoro::Task<LibraryFileIndex> indexLibraryFor(const SmartPurgeLinks& links, const QList<SmartPurgeRow>& candidates)
{
    StorageHealth* health = links.health;
    // Stays empty when no candidate has a known size; the index then skips matching by size and
    // the status calls it needs.
    QSet<qint64> wanted;
    for (const SmartPurgeRow& r : candidates)
        if (r.size && *r.size > 0)
            wanted.insert(*r.size);
    QStringList roots;
    const QList<db::LibraryRoot> rootRows = co_await links.database->allLibraryRoots();
    // Roots that cannot be reached are not walked.
    for (const db::LibraryRoot& root : rootRows)
        if (!health || !health->isUnreachable(root.path))
            roots << root.path;
    // Waits before the walk, so a pause keeps this long disk work from starting.
    if (links.waitWhilePaused)
        co_await links.waitWhilePaused();
    QSet<QString> wantedNames;
    // In lower case, as buildLibraryFileIndex compares them.
    for (const SmartPurgeRow& r : candidates)
        wantedNames.insert(r.fileName.toLower());
    std::function<LibraryFileIndex()> walking = [roots, wanted, wantedNames] {
        return buildLibraryFileIndex(roots, wanted, wantedNames);
    };
    const LibraryFileIndex index = co_await runInPool(std::move(walking));
    co_return index;
}

// What the run writes once every candidate is classified.
struct SmartPurgePlan {
    // Rows to be pointed at a new path; movesWithSidecars fills in their subtitle fields before
    // anything is written.
    QList<SmartPurgeMove> moves;
    QList<SmartPurgeRow> dropped;  // found where another row already points
    QList<qint64> flagEpisodes;
    QList<qint64> flagMovies;
    bool empty() const
    {
        return moves.isEmpty() && dropped.isEmpty() && flagEpisodes.isEmpty() && flagMovies.isEmpty();
    }
};

// Sorts each candidate into the plan, which is what gets written, and into the result, which is
// what gets reported. A move is taken only if no other row holds the new path; otherwise the row
// is to be deleted and its finding is listed under flaggedMissing. Nothing is written here.
QCoro::Task<SmartPurgePlan> classifyCandidates(StorageHealth* health, const QList<SmartPurgeRow>& rows,
                                               const QList<SmartPurgeRow>& candidates, const ExistingPaths& existing,
                                               const LibraryFileIndex& index, SmartPurgeResult& result)
{
    // One cache for all candidates, so rows of equal size do not hash the same files again.
    const auto fingerprints = std::make_shared<QHash<QString, QString>>();
    // Paths held by rows that are not flagged missing, as the run goes on:
    // every existing path is a row's, so only the others are gathered.
    QSet<QString> liveBesides;
    // A row on an absent drive that is not marked missing still owns its path, so that path counts
    // as taken.
    if (health)
        for (const SmartPurgeRow& r : rows)
            if (!r.missing && health->isUnreachable(r.path))
                liveBesides.insert(r.path);
    SmartPurgePlan plan;
    for (const SmartPurgeRow& row : candidates) {
        const MissingRowFacts facts{row.kind, row.id, row.path, row.fileName, row.size, row.hash};
        const SmartPurgeFinding finding = co_await classifyMissingFile(facts, index, fingerprints);
        if (finding.verdict == SmartPurgeVerdict::moved) {
            if (existing.contains(*finding.newPath) || liveBesides.contains(*finding.newPath)) {
                plan.dropped << row;
                result.flaggedMissing << finding;
            } else {
                // Claimed at once, so that two rows cannot be sent to one file: if A and B both
                // match X, A is repointed and B, coming later, is dropped.
                liveBesides.insert(*finding.newPath);
                plan.moves << SmartPurgeMove{row, finding, {}};
                result.repointed << finding;
            }
            continue;
        }
        // Applies to probable renames too: until one is confirmed its row is marked missing. Rows
        // already marked need no second write.
        if (!row.missing)
            (row.kind == QLatin1String("episode") ? plan.flagEpisodes : plan.flagMovies) << row.id;
        if (finding.verdict == SmartPurgeVerdict::renamed)
            result.pendingReconcile << finding;
        else
            result.flaggedMissing << finding;
    }
    co_return plan;
}

// Blocking: the moves with the subtitle fields of their new places.
std::function<QList<SmartPurgeMove>()> movesWithSidecars(QList<SmartPurgeMove> moves)
{
    // Captures a copy of the moves, so the function can run on a worker without touching the
    // caller's plan.
    return [moves] {
        // Files often move together: each folder is listed once, and
        // only its subtitle names are kept.
        QHash<QString, QStringList> listed;
        // The listing is cached by folder for the length of one call. The lambda refers to
        // `listed` and must not be kept beyond it.
        const auto folderNames = [&listed](const QString& folder) {
            auto at = listed.constFind(folder);
            if (at == listed.cend()) {
                QStringList names = folderEntryNames(folder);
                names.removeIf([](const QString& n) { return !SubtitleSidecars::hasSidecarExtension(n); });
                // Directory order is arbitrary; sorting gives listForVideo the same input each
                // time.
                names.sort();
                at = listed.insert(folder, names);
            }
            return *at;
        };
        QList<SmartPurgeMove> out = moves;
        for (SmartPurgeMove& m : out)
            m.subtitles = purgeSubtitleFieldsAfterMove(*m.finding.newPath, m.row.subtitlePath, folderNames);
        return out;
    };
}

// Each move's row update and its Track Record entry.
void addMoveRows(db::WriteBatch& b, const QList<SmartPurgeMove>& moves, const QDateTime& changedAt)
{
    for (const SmartPurgeMove& m : moves) {
        const SmartPurgeRow& row = m.row;
        const QString newPath = *m.finding.newPath;
        const std::optional<QString> display = displayPathAfterMove(row.displayPath, row.path, newPath);
        const QString newName = m.finding.newFileName.value_or(purgeBaseName(newPath));
        // No value means that the stored subtitle fields stay. A value replaces them, also when it
        // says that there is no subtitle.
        std::optional<db::RepointedSubtitle> subtitle;
        if (!m.subtitles.keep)
            subtitle = db::RepointedSubtitle{m.subtitles.has, m.subtitles.language, m.subtitles.path};
        db::addRepointRow(b, libraryTableName(purgeTableOf(row.kind)), row.id, display, newPath, newName, subtitle);
        // The entry keeps the old and the new path and name, so the record shows where the file
        // was before the row changed. All moves of a run share one time.
        db::TrackRecordEntry entry;
        entry.sourcePath = row.path;
        entry.targetPath = newPath;
        entry.originalFileName = row.fileName;
        entry.newFileName = newName;
        entry.sourceDirectory = purgeFolderOf(row.path);
        entry.changedAt = changedAt;
        entry.source = QStringLiteral("smart_purge");
        entry.changeType = QStringLiteral("move_detected");
        b.insert(entry.toCompanion());
    }
}

// The run's row changes in one transaction: one commit, not one per row.
QCoro::Task<> writePurgePlan(db::AppDatabase& database, const SmartPurgePlan& plan, QDateTime changedAt)
{
    if (plan.empty())
        co_return;
    // Copies for the lambda, which then does not depend on the caller's plan.
    const QList<SmartPurgeMove> moves = plan.moves;
    const QList<SmartPurgeRow> dropped = plan.dropped;
    const QList<qint64> flagEpisodes = plan.flagEpisodes;
    const QList<qint64> flagMovies = plan.flagMovies;
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> writing =
        [moves, dropped, flagEpisodes, flagMovies, changedAt](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        for (const SmartPurgeRow& row : dropped)
            co_await purgeDeleteRow(tx, row.kind, row.id);
        // The moves' row updates and Track Record entries go to the worker as one batch.
        std::function<void(db::WriteBatch&)> fill = [&moves, changedAt](db::WriteBatch& b) {
            // `moves` is a reference to the outer lambda's capture. That lambda lives until the
            // transaction has been awaited, and the batch is awaited inside it.
            addMoveRows(b, moves, changedAt);
        };
        if (!moves.isEmpty())
            co_await tx.batch(std::move(fill));
        if (!flagEpisodes.isEmpty())
            co_await markRowsMissing(tx, LibraryTable::episodes, flagEpisodes, true);
        if (!flagMovies.isEmpty())
            co_await markRowsMissing(tx, LibraryTable::movies, flagMovies, true);
        co_return qint64(moves.size());
    };
    co_await database.transaction(writing);
}

}  // namespace smart_purge

SmartPurgeService::SmartPurgeService(SmartPurgeLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{}

// A running library scan counts as busy as well, since it works on the same library.
bool SmartPurgeService::busy() const
{
    return m_running || (m_links.scans && m_links.scans->busy());
}

QDateTime SmartPurgeService::now() const
{
    return m_links.now ? m_links.now() : QDateTime::currentDateTime();
}

// Runs once and reports the busy state around it. It does not test busy() itself; that is up to
// the caller, as in maybeAutoSmartPurge. A failure is held back until the state is reset and then
// thrown on, so the service does not stay busy after an error.
QCoro::Task<SmartPurgeResult> SmartPurgeService::smartPurge()
{
    QPointer<SmartPurgeService> self(this);
    m_running = true;
    emit busyChanged(true);
    std::exception_ptr failure;
    SmartPurgeResult result;
    try {
        result = co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    // The service can be destroyed while the run waits. Its members may be touched only if the
    // guarded pointer is still set; the result is a local and can be returned either way.
    if (self) {
        m_running = false;
        emit busyChanged(false);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<SmartPurgeResult> SmartPurgeService::run()
{
    // Only copies are used after the first wait.
    const SmartPurgeLinks links = m_links;
    // Shares ownership, so the database stays alive until the run ends, even if the service goes
    // first.
    const std::shared_ptr<db::AppDatabase> database = links.database;
    StorageHealth* health = links.health;
    SmartPurgeResult result;
    // Comes first because each later decision to skip, mark or delete a row rests on which roots
    // can be reached.
    if (health && links.sources)
        co_await health->refreshIfStale(*links.sources);
    // One moment for the whole run, so all removal times are measured against the same clock
    // reading.
    const QDateTime at = clockNow(links);
    const ReachabilityCheck reach = reachabilityOf(health);
    SmartPurgeRows read = co_await readAllPurgeRows(*database);
    const QList<SmartPurgeRow> rows = std::move(read.rows);
    QStringList paths = std::move(read.paths);
    const ExistingPaths existing = co_await existingPathsInParts(std::move(paths), reach);

    const QList<SmartPurgeRow> candidates = co_await settleRowsOnDisk(links, rows, existing, at, result);
    if (links.waitWhilePaused)
        co_await links.waitWhilePaused();
    co_await followHomeMedia(links, reach, result);
    // Logged only now, when video rows and home-media items have both been counted.
    if (const std::optional<QString> summary = result.skipped.summary())
        logLine(kLog, *summary);
    PreferencesAccess* preferences = links.preferences;
    // With nothing to look for, the walk over the library is spared, but the run still counts as
    // completed.
    if (candidates.isEmpty()) {
        const qint64 stamp = clockNow(links).toMSecsSinceEpoch();
        co_await kLastPurgeKey.store(*preferences, stamp);
        co_return result;
    }

    const LibraryFileIndex index = co_await indexLibraryFor(links, candidates);
    SmartPurgePlan plan = co_await classifyCandidates(health, rows, candidates, existing, index, result);
    // Sidecars are looked up before the transaction opens, so it is not held open by disk access,
    // and on the pool, because the lookup blocks.
    if (!plan.moves.isEmpty()) {
        std::function<QList<SmartPurgeMove>()> sidecars = movesWithSidecars(plan.moves);
        plan.moves = co_await runInPool(std::move(sidecars));
    }
    const QDateTime changedAt = clockNow(links);
    co_await writePurgePlan(*database, plan, changedAt);
    // Stamped after the writing: a run that throws before this leaves the time of the last
    // completed one.
    const qint64 stamp = clockNow(links).toMSecsSinceEpoch();
    co_await kLastPurgeKey.store(*preferences, stamp);
    co_return result;
}

// Returns true when an attempt was made, even if it failed, and false when the service was busy or
// the last attempt is too recent.
QCoro::Task<bool> SmartPurgeService::maybeAutoSmartPurge(bool urgent)
{
    if (busy())
        co_return false;
    PreferencesAccess* preferences = m_links.preferences;
    const qint64 last = kLastAutoKey.stored(*preferences).value_or(0);
    const qint64 at = now().toMSecsSinceEpoch();
    // An hour must have passed for an urgent call, a day for any other: five hours after the last
    // attempt an urgent call runs and an ordinary one does not.
    if (at - last < (urgent ? kHourMs : kDayMs))
        co_return false;
    const qint64 stamp = at;
    // Stored before the run, so one that fails is not tried again until the interval has passed.
    co_await kLastAutoKey.store(*preferences, stamp);
    try {
        const SmartPurgeResult r = co_await smartPurge();
        if (r.total() > 0)
            logLine(QStringLiteral("maybeAutoSmartPurge"), QStringLiteral("%1 repointed, %2 flagged missing, %3 "
                                                                          "pending reconcile")
                                                               .arg(r.repointed.size())
                                                               .arg(r.flaggedMissing.size())
                                                               .arg(r.pendingReconcile.size()));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("maybeAutoSmartPurge"), QStringLiteral("failed: ") + errorText(e));
    }
    co_return true;
}

// Sets a removal time for the findings judged missing and ignores the others; no row is deleted
// here. When the time has come, a later run deletes the row if the file is still gone, or clears
// its marks if the file is back. Returns the number of rows scheduled.
QCoro::Task<qint64> SmartPurgeService::scheduleMissingEntryRemoval(QList<SmartPurgeFinding> findings)
{
    // Worked out once, so all rows of a call fall due together.
    const qint64 due = db::dateTimeToStoredSeconds(now().addSecs(kRemovalGraceSeconds));
    QList<qint64> episodes;
    QList<qint64> movies;
    for (const SmartPurgeFinding& f : findings) {
        if (f.verdict != SmartPurgeVerdict::missing)
            continue;
        (f.kind == QLatin1String("episode") ? episodes : movies) << f.id;
    }
    if (episodes.isEmpty() && movies.isEmpty())
        co_return 0;
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> scheduling =
        [episodes, movies, due](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 scheduled = 0;
        for (const LibraryTable table : kVideoTables) {
            const QList<qint64>& ids = table == LibraryTable::episodes ? episodes : movies;
            if (ids.isEmpty())
                continue;
            const auto more = co_await db::scheduleRowRemovals(tx, libraryTableName(table), ids, due);
            scheduled += more;
        }
        co_return scheduled;
    };
    const qint64 scheduled = co_await m_links.database->transaction(scheduling);
    co_return scheduled;
}

// Settles a probable rename. Accepting points the row at the new path; declining deletes the row
// and leaves the disk alone. Returns false when nothing was done: no new path, no such row, or a
// drive that is away.
QCoro::Task<bool> SmartPurgeService::reconcilePossibleRename(SmartPurgeFinding finding, bool accept)
{
    const SmartPurgeLinks links = m_links;
    const std::shared_ptr<db::AppDatabase> database = links.database;
    const LibraryTable table = purgeTableOf(finding.kind);
    if (accept) {
        if (!finding.newPath)
            co_return false;
        const QString newPath = canonicalPathOrSelf(*finding.newPath);
        // The path and display path are read from the row now, as it may have changed or gone
        // since the finding was made.
        const db::QueryResult r = co_await db::rowPathAndDisplay(*database, libraryTableName(table), finding.id);
        if (r.rows.empty())
            co_return false;
        const QString oldPath = r.rows.front()[0].text();
        const std::optional<QString> oldDisplay =
            r.rows.front()[1].isText() ? std::optional<QString>(r.rows.front()[1].text()) : std::nullopt;
        const std::optional<QString> display = displayPathAfterMove(oldDisplay, oldPath, newPath);
        co_await db::repointRow(*database, libraryTableName(table), finding.id, display, newPath,
                                purgeBaseName(newPath));
        co_return true;
    }
    StorageHealth* health = links.health;
    // The finding can be old, so reachability is brought up to date before a deletion rests on it.
    if (health && links.sources)
        co_await health->refreshIfStale(*links.sources);
    // While the drive is away, the old file may well still be there, so its row is not given up.
    if (health && health->isUnreachable(finding.oldPath))
        co_return false;
    co_await purgeDeleteRow(*database, finding.kind, finding.id);
    if (links.refreshStatsCache)
        links.refreshStatsCache();
    co_return true;
}

jobs::JobBody moveDetectionJobBody(SmartPurgeService* service)
{
    // The job can outlive the service. The guarded pointer then becomes null, and the body answers
    // 0 without touching it.
    QPointer<SmartPurgeService> guarded(service);
    return [guarded]() -> QCoro::Task<std::optional<qint64>> {
        if (!guarded)
            co_return std::optional<qint64>(0);
        const bool started = co_await guarded->maybeAutoSmartPurge(false);
        // Counts attempts, not rows: 1 says that a run was started, even if it found nothing or
        // failed.
        co_return std::optional<qint64>(started ? 1 : 0);
    };
}

}  // namespace pel
