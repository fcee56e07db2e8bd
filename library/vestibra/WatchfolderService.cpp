// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/WatchfolderService.h"

#include "core/fs/FileOperations.h"
#include "core/fs/SiblingPath.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "database/queries/VestibraQueries.h"
#include "library/probe/FileRules.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"
#include "library/vestibra/VestibraSql.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace watchfolder_service_detail {

// Turns file events from watched folders into files handed on for processing. Events pass a filter
// on the service's thread, a disk look on a worker pool and then a timed wait. Once a file has
// kept its size and time for the whole wait, its row is read again, the file may be moved and
// recorded, and it goes to the dispatcher. Two tables carry the state: live watchers by row id,
// and waiting files by path. Coroutines can outlive the service, so most of them hold a QPointer
// to it and test that after an await before touching members.
const QString kLog = QStringLiteral("WatchfolderService");

void say(const QString& text)
{
    logLine(kLog, text);
}

// A path without a slash comes back whole, because lastIndexOf then gives -1 and the cut starts at
// 0. "/in/a.mkv" gives "a.mkv", and a path ending in a slash gives an empty name.
QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A slash at index 0 means the file lies in the root, so "/a.mkv" gives "/" and not an empty
// folder. "/in/a.mkv" gives "/in".
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// The slash added before the prefix test keeps a sibling out: "/in2/a.mkv" starts with "/in" but
// is not inside it. The comparison is on text alone, so callers must resolve links first.
bool insideFolder(const QString& path, QString folder)
{
    // "/in/" and "/in" must compare alike, so trailing slashes go first. The folder is taken by
    // value for this.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The refusals of the move itself, passed to the user as they are.
bool isMoveRefusal(const QString& text)
{
    // These are matched against the start of the thrown text. A refusal whose wording no longer
    // begins like this reaches the user as the general "the system refused the move".
    static const char* const prefixes[] = {
        "The file is no longer on disk: ", "The file is already there.",
        "A file is already there: ", "Could not create the folder: ", "Another move"};
    for (const char* p : prefixes)
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// The Track Record entry of a file moved from a watch folder; a sidecar's
// names the file it went with.
db::TrackRecordEntry moveEntry(const QString& from, const QString& to, const QDateTime& at,
                               const std::optional<QString>& sidecarOf)
{
    // Both the ordinary move and the recovery after a crash build their entries here, so the two
    // cannot drift apart in shape.
    db::TrackRecordEntry e;
    e.sourcePath = from;
    e.targetPath = to;
    e.originalFileName = fileNameOf(from);
    e.newFileName = fileNameOf(to);
    e.sourceDirectory = folderOf(from);
    e.changedAt = at;
    e.source = QStringLiteral("watchfolder");
    e.changeType = QStringLiteral("watchfolder_move");
    // The details stay unset for the main file. For a sidecar they hold one key with the path it
    // was given, which processArrival sets to the main file's new place.
    if (sidecarOf) {
        Json details = Json::object();
        details["sidecarOf"] = toJsonString(*sidecarOf);
        e.details = QString::fromUtf8(dumpJson(details, -1));
    }
    return e;
}

// Where an arriving file would go: its folder exists, and the free name in it.
struct Place {
    // An empty target has two causes: the destination folder is missing, or the file already lies
    // where it would go. processArrival hands the file on unmoved in both.
    bool folderExists = false;
    QString target;
};

}  // namespace watchfolder_service_detail

using namespace watchfolder_service_detail;

// The same string labels the notes in processArrival and picks the finisher in registerRecovery.
// Notes left under an old value would find no finisher after a change.
const QString WatchfolderService::kMoveKind = QStringLiteral("watchfolder-move");

// Has to be called before the journal works through its leftover notes. The finisher keeps a bare
// pointer to the database, so the database must outlive it.
void WatchfolderService::registerRecovery(MoveJournal& journal, db::AppDatabase& database)
{
    db::AppDatabase* db = &database;
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine frame,
    // so the journal must hold this finisher for as long as a task made from it runs.
    journal.setFinisher(kMoveKind, [db](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        // With no certainty about where the file is, an entry could claim a move that did not
        // happen, so this case is logged and nothing is recorded.
        if (outcome == MoveOutcome::unclear) {
            say(QStringLiteral("interrupted move left unclear: ") + intent.from + QStringLiteral(" → ") + intent.to);
            co_return;
        }
        if (outcome != MoveOutcome::moved)
            co_return;
        // Written before the crash when only the note was left.
        const db::QueryResult found = co_await db::watchfolderMoveEntry(*db, intent.from, intent.to);
        if (!found.rows.empty())
            co_return;
        // processArrival stores the time of the move in the note as milliseconds, so a recovered
        // entry carries that time and not the time of the restart. A missing, non-integer or
        // invalid value falls back to now.
        QDateTime at;
        if (intent.payload.contains("changedAt") && intent.payload["changedAt"].is_number_integer())
            at = QDateTime::fromMSecsSinceEpoch(intent.payload["changedAt"].get<qint64>());
        if (!at.isValid())
            at = QDateTime::currentDateTime();
        // Without this key in the note the entry is written as that of a main file.
        std::optional<QString> sidecarOf;
        if (intent.payload.contains("sidecarOf") && intent.payload["sidecarOf"].is_string())
            sidecarOf = fromJsonString(intent.payload["sidecarOf"].get<std::string>());
        db::TrackRecordEntry entry = moveEntry(intent.from, intent.to, at, sidecarOf);
        co_await db->upsertTrackRecordEntry(entry);
        say(QStringLiteral("recorded the interrupted move of ") + intent.from + QStringLiteral(" → ") + intent.to);
    });
}

// One file's wait. It is shared so that a disk check still running on the pool can tell, by
// comparing pointers, whether its wait is still the current one.
struct WatchfolderService::Pending {
    // The timer's callback captures the path and not this object, so there is no ownership cycle
    // and dropping the entry drops its timer.
    std::unique_ptr<db::WatchClock::Timer> timer;
    db::WatchfolderConfig row;
    // What the file looked like when the present wait was set up. onQuiet compares a new look with
    // it.
    Stat last;
    // A write arrived since the last look began. It catches a change that leaves size and time as
    // they were.
    bool dirty = false;
    // True while the pool looks at the file. onEvents then leaves the timer alone, since the
    // result of that look decides what happens next.
    bool checking = false;
};

WatchfolderService::WatchfolderService(WatchfolderLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{
    // admit asks the clock for a timer without testing it, so there must be one from the start.
    if (!m_links.clock)
        m_links.clock = std::make_shared<db::SteadyWatchClock>();
}

WatchfolderService::~WatchfolderService()
{
    *m_alive = false;
    // The watchers are children of this object, but QObject would delete them only after the
    // members their handlers use are gone. Deleting them here keeps that order right.
    stopAll();
}

// Ends the watching and the waiting. A pool check still running finds its entry gone and drops its
// result, while a file already inside processArrival carries on. A second call finds both tables
// empty.
void WatchfolderService::stopAll()
{
    for (RecursiveWatcher* w : std::as_const(m_watchers))
        delete w;
    m_watchers.clear();
    m_pending.clear();
}

QString WatchfolderService::limitNoticeTitle()
{
    return QStringLiteral("Some watched folders are not being watched");
}

QString WatchfolderService::limitNoticeText()
{
    return QStringLiteral(
        "The system's limit on watched folders (fs.inotify.max_user_watches) was reached, so new files in some "
        "folders go unnoticed. Raise it with \"sudo sysctl fs.inotify.max_user_watches=524288\", and keep it by "
        "adding the line fs.inotify.max_user_watches=524288 to a file in /etc/sysctl.d/. Then restart PEL.");
}

// A quiet period given in the links overrides that of the rows. Otherwise a row without a value
// waits 5 seconds.
std::chrono::milliseconds WatchfolderService::quietFor(const db::WatchfolderConfig& row) const
{
    if (m_links.quietPeriod)
        return *m_links.quietPeriod;
    return std::chrono::seconds(row.quietPeriodSeconds.value_or(5));
}

// Follows symbolic links, so size and time are those of the file a link leads to. A failure of any
// kind gives a Stat with exists false. It touches no member, which lets it run on the pool.
WatchfolderService::Stat WatchfolderService::statOf(const QString& path)
{
    Stat s;
    struct stat st;
    const QByteArray encoded = QFile::encodeName(path);
    if (::stat(encoded.constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = qint64(st.st_size);
    // Whole nanoseconds, so two writes within the same second still differ: 2 s and 5 ns become
    // 2000000005.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

QCoro::Task<int> WatchfolderService::startAll()
{
    QPointer<WatchfolderService> self(this);
    // Events before the guard knows the roots would be refused and lost.
    if (m_links.guard && !m_links.guard->isLoaded()) {
        // A failed load is logged and the start goes on, so one bad load does not keep the
        // watchers from being created.
        try {
            co_await m_links.guard->loadAllowedRoots();
        } catch (const std::exception& e) {
            say(QStringLiteral("allowed folders could not be loaded — ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return 0;
    }
    // Rows are started one after another, and the service may be destroyed during any of these
    // awaits, hence the test at the top of the loop.
    const QList<db::WatchfolderConfig> rows = co_await m_links.database->allWatchfolderConfigs();
    for (const db::WatchfolderConfig& row : rows) {
        if (!self)
            co_return 0;
        if (row.enabled)
            co_await startWatching(row);
    }
    if (!self)
        co_return 0;
    say(QStringLiteral("started %1 watchers").arg(watcherCount()));
    co_return watcherCount();
}

// Gives a row one watcher, replacing one it already has. A source that is no folder leaves an
// existing watcher in place and creates none, which callers learn only from watcherCount or
// isWatching.
QCoro::Task<> WatchfolderService::startWatching(db::WatchfolderConfig row)
{
    QPointer<WatchfolderService> self(this);
    // Asked on the pool, because a folder on a slow or absent mount could block the service's
    // thread.
    std::function<bool()> looking = [path = row.sourcePath] { return QFileInfo(path).isDir(); };
    const bool exists = co_await runInPool(std::move(looking));
    if (!self)
        co_return;
    if (!exists) {
        say(QStringLiteral("source path does not exist: ") + row.sourcePath);
        co_return;
    }
    if (RecursiveWatcher* old = m_watchers.take(row.id))
        delete old;
    RecursiveWatcher::Options options;
    options.addWatch = m_links.addWatch;
    auto* watcher = new RecursiveWatcher(row.sourcePath, options, this);
    // The handler keeps the row as it was when watching began. Later edits do not reach it, which
    // is why processArrival reads the row again.
    connect(watcher, &RecursiveWatcher::events, this,
            [this, row](const QList<WatchEvent>& events) { onEvents(events, row); });
    const QString source = row.sourcePath;
    connect(watcher, &RecursiveWatcher::error, this, [source](const QString& error) {
        say(QStringLiteral("watcher error for ") + source + QStringLiteral(": ") + error);
    });
    // The flag belongs to the service and not to the watcher, so ten folders hitting the limit
    // still give one notice.
    connect(watcher, &RecursiveWatcher::watchLimit, this, [this, source](bool systemLimit) {
        if (m_limitShown)
            return;
        m_limitShown = true;
        say(QStringLiteral("watch limit reached under %1 (%2); folders beyond it are not watched")
                .arg(source, systemLimit ? QStringLiteral("fs.inotify.max_user_watches") : QStringLiteral("cap")));
        if (m_links.showLimitNotice)
            m_links.showLimitNotice(limitNoticeTitle(), limitNoticeText());
    });
    // Entered before the start is awaited, so that removeWatchfolder and setEnabled can find and
    // delete a watcher that is still starting.
    m_watchers.insert(row.id, watcher);
    // Those two can delete it during the await, and the raw pointer would then dangle. This one
    // turns null.
    QPointer<RecursiveWatcher> held(watcher);
    const bool started = co_await watcher->start();
    if (!self || !held)
        co_return;
    // Another startWatching for the same row may have put its own watcher in the table meanwhile,
    // so only this one may be taken out. It is deleted later because control may have come back
    // from inside its own start.
    if (!started && m_watchers.value(row.id) == watcher) {
        m_watchers.remove(row.id);
        watcher->deleteLater();
    }
}

// Sorts events without touching the disk itself, then looks at the remaining paths in one pool
// task and passes the results to admit.
void WatchfolderService::onEvents(const QList<WatchEvent>& events, db::WatchfolderConfig row)
{
    QStringList candidates;
    for (const WatchEvent& e : events) {
        if (e.isFolder)
            continue;
        if (e.kind == WatchEvent::Kind::written || e.kind == WatchEvent::Kind::closedWrite) {
            // A write restarts a wait that runs; it never starts one.
            if (const std::shared_ptr<Pending> p = m_pending.value(e.path)) {
                // During a running check the mark is enough: onQuiet's result handler sees it and
                // arms the timer. Otherwise the timer is restarted here.
                p->dirty = true;
                if (!p->checking)
                    arm(e.path);
            }
            continue;
        }
        if (e.kind != WatchEvent::Kind::created && e.kind != WatchEvent::Kind::movedIn)
            continue;
        const QString& path = e.path;
        // A file the program itself put back would otherwise count as a new arrival and be
        // processed again. processArrival asks once more, as the mark may come during the wait.
        if (isPutBackByProgram(path)) {
            say(QStringLiteral("left ") + path + QStringLiteral(" where it is: put back by PEL"));
            continue;
        }
        if (m_links.guard && m_links.guard->denialReason(path)) {
            say(QStringLiteral("rejected path outside sandbox: ") + path);
            continue;
        }
        if (m_links.importProblem) {
            if (const std::optional<QString> problem = m_links.importProblem(path)) {
                say(QStringLiteral("rejected path: ") + path + QStringLiteral(" — ") + *problem);
                continue;
            }
        }
        if (!acceptsWatchedFile(path, row, m_links.photoRule))
            continue;
        candidates << path;
    }
    if (candidates.isEmpty())
        return;
    QPointer<WatchfolderService> self(this);
    std::function<QList<Looked>()> looking = [candidates] {
        QList<Looked> out;
        for (const QString& path : candidates) {
            Looked l;
            l.path = path;
            // Gives an empty string for a missing file or a broken link. The path then stays
            // unresolved, its stat says it does not exist, and admit drops it.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!canonical.isEmpty())
                l.resolved = canonical;
            l.stat = statOf(path);
            out << l;
        }
        return out;
    };
    // The results come back on this object's thread, so admit can use the tables without a lock.
    QCoro::connect(runInPool(std::move(looking)), this, [self, row](const QList<Looked>& looked) {
        if (!self)
            return;
        for (const Looked& l : looked)
            self->admit(l.path, row, l.resolved, l.stat);
    });
}

// Starts or restarts the wait for one path. Refused and vanished files are dropped without an
// arrivalSettled signal.
void WatchfolderService::admit(const QString& path, const db::WatchfolderConfig& row, std::optional<QString> resolved,
                               Stat stat)
{
    // A link may lead anywhere, so its goal must lie in the watch folder. The folder is compared
    // in both forms because it may itself be a link: with /in leading to /data/in, the file
    // /in/a.mkv resolves to /data/in/a.mkv and is accepted.
    if (resolved && *resolved != path) {
        const QString source = QFileInfo(row.sourcePath).canonicalFilePath();
        if (!insideFolder(*resolved, source.isEmpty() ? row.sourcePath : source) &&
            !insideFolder(*resolved, row.sourcePath)) {
            say(QStringLiteral("rejected symlink resolving outside watch dir: ") + path + QStringLiteral(" → ") +
                *resolved);
            return;
        }
    }
    if (!stat.exists)
        return;
    // A second arrival of the same path reuses its entry, so a path has at most one timer.
    std::shared_ptr<Pending> p = m_pending.value(path);
    if (!p) {
        p = std::make_shared<Pending>();
        p->timer = m_links.clock->timer([this, path] { onQuiet(path); });
        m_pending.insert(path, p);
    }
    // The watch folder whose event came last takes the file.
    p->row = row;
    p->last = stat;
    p->dirty = false;
    arm(path);
}

// Does nothing for a path that no longer waits, so a late caller cannot bring an entry back.
void WatchfolderService::arm(const QString& path)
{
    if (const std::shared_ptr<Pending> p = m_pending.value(path))
        p->timer->start(quietFor(p->row));
}

// Runs when the timer ends. It does not take the file yet: a pool look first compares it with the
// state kept in the entry.
void WatchfolderService::onQuiet(const QString& path)
{
    std::shared_ptr<Pending> p = m_pending.value(path);
    if (!p)
        return;
    p->checking = true;
    p->dirty = false;
    QPointer<WatchfolderService> self(this);
    std::function<Stat()> stating = [path] { return statOf(path); };
    QCoro::connect(runInPool(std::move(stating)), this, [self, path, p](const Stat& now) {
        // The pointer is compared and not just the path, since the entry may have been dropped and
        // a new one made for the same path while the pool worked.
        if (!self || self->m_pending.value(path) != p)
            return;
        p->checking = false;
        if (!now.exists) {
            self->m_pending.remove(path);
            self->settle(path);
            return;
        }
        // The mark catches writes reported during the look, the comparison catches changes without
        // an event. A file kept at 100 bytes and now at 250 stores 250, waits again, and is taken
        // when the next look still finds it unchanged.
        if (p->dirty || !(now == p->last)) {
            // Changed while waiting: it waits a whole quiet period more.
            p->last = now;
            p->dirty = false;
            self->arm(path);
            return;
        }
        const db::WatchfolderConfig row = p->row;
        // Removed before the processing starts, so an arrival at the same path from here on begins
        // a wait of its own.
        self->m_pending.remove(path);
        // The lambda captures nothing and gets all it needs as parameters, because it is a
        // temporary gone after this statement while parameters live in the coroutine frame. No one
        // awaits the task, so exceptions must be caught inside.
        [](QPointer<WatchfolderService> self, QString path, db::WatchfolderConfig row) -> QCoro::Task<> {
            try {
                if (self)
                    co_await self->processArrival(path, row);
            } catch (const std::exception& e) {
                say(QStringLiteral("could not take ") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
            if (self)
                self->settle(path);
        }(self, path, row);
    });
}

// Reached for a file handed on, left in place, failed or vanished during its wait.
void WatchfolderService::settle(const QString& path)
{
    emit arrivalSettled(path);
}

// Takes one file that has been quiet. The order matters: check the row, note the trigger, move,
// record in one commit, finish the notes, hand on.
QCoro::Task<> WatchfolderService::processArrival(QString path, db::WatchfolderConfig captured)
{
    QPointer<WatchfolderService> self(this);
    db::AppDatabase& database = *m_links.database;
    const qint64 capturedId = captured.id;
    // The wait may have lasted long enough for the user to pause, remove or edit the watch folder.
    // From here on the fresh row counts, and the captured one served for its id.
    const std::optional<db::WatchfolderConfig> fresh = co_await db::watchfolderConfigById(database, capturedId);
    if (!self)
        co_return;
    if (!fresh || !fresh->enabled) {
        say(QStringLiteral("left ") + path + QStringLiteral(" where it is: the watch folder was ") +
            (fresh ? QStringLiteral("paused") : QStringLiteral("removed")));
        co_return;
    }
    const db::WatchfolderConfig row = *fresh;
    if (isPutBackByProgram(path)) {
        say(QStringLiteral("left ") + path + QStringLiteral(" where it is: put back by PEL"));
        co_return;
    }
    say(QStringLiteral("processing ") + path);
    if (m_links.notify)
        m_links.notify(QStringLiteral("watchfolderStarted"),
                       {{QStringLiteral("file"), path}, {QStringLiteral("watchfolder"), row.sourcePath}});
    co_await recordWatchfolderTrigger(database, row.id, QDateTime::currentDateTime());
    if (!self)
        co_return;
    const QString destination = row.destinationRootPath.value_or(QString());
    if (destination.isEmpty()) {
        co_await handOn(path, row);
        co_return;
    }
    // The file stays where it is and goes straight to onFileReady, without the dispatcher and so
    // without its pipeline and completion notice.
    if (m_links.guard && m_links.guard->denialReason(destination)) {
        say(QStringLiteral("destination outside sandbox: ") + destination);
        if (onFileReady)
            onFileReady(path, row);
        co_return;
    }
    const QString wanted = destination + QLatin1Char('/') + fileNameOf(path);
    std::function<Place()> placing = [destination, wanted, path] {
        Place p;
        p.folderExists = QFileInfo(destination).isDir();
        // When the destination is the folder the file is already in, looking for a free name would
        // rename it for nothing, so the target stays empty.
        if (p.folderExists && !samePath(wanted, path))
            p.target = uniqueSiblingPath(wanted);
        return p;
    };
    const Place place = co_await runInPool(std::move(placing));
    if (!self)
        co_return;
    if (!place.folderExists || place.target.isEmpty()) {
        co_await handOn(path, row);
        co_return;
    }
    const QString target = place.target;
    // One time serves the note, the file's entry and those of its sidecars, so an entry written by
    // recovery agrees with one written here.
    const QDateTime now = QDateTime::currentDateTime();
    Json payload = Json::object();
    payload["changedAt"] = now.toMSecsSinceEpoch();
    FileMoveResult moved;
    std::optional<QString> failure;
    // A missing move function throws like a refused move, so one failure path below serves both.
    try {
        if (m_links.moveNoted)
            moved = co_await m_links.moveNoted(path, target, kMoveKind, payload);
        else if (m_links.move)
            moved = co_await m_links.move(path, target);
        else
            throw std::runtime_error("no file move is installed");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;  // the notes stay open: the next start writes the entries
    if (failure) {
        say(QStringLiteral("relocation failed: ") + *failure);
        // Refusals known by their wording are shown as they are. Other error texts go to the log,
        // and the user gets a general reason.
        const QString reason = isMoveRefusal(*failure) ? *failure : QStringLiteral("the system refused the move");
        if (needsLook)
            needsLook(path, QStringLiteral("It could not be moved to ") + destination + QStringLiteral(" (") + reason +
                                QStringLiteral("), so it was left where it is and nothing was done with it."));
        co_return;
    }
    if (m_links.step)
        m_links.step(QStringLiteral("moved"));
    // The file and its sidecars in one commit; their journal notes are
    // finished only after it, so that a crash in between is recorded at the
    // next start.
    QList<db::TrackRecordEntry> entries{moveEntry(path, target, now, std::nullopt)};
    for (const auto& [from, to] : moved.sidecars)
        entries.push_back(moveEntry(from, to, now, target));
    bool recorded = false;
    try {
        // The entries are copied into the task, which keeps them valid across its awaits. An
        // exception from any upsert leaves the transaction as a whole unrecorded.
        std::function<QCoro::Task<bool>(db::AppDatabase&)> write =
            [entries](db::AppDatabase& tx) mutable -> QCoro::Task<bool> {
            for (db::TrackRecordEntry& e : entries)
                co_await tx.upsertTrackRecordEntry(e);
            co_return true;
        };
        co_await database.transaction(std::move(write));
        recorded = true;
    } catch (const std::exception& e) {
        // The file has already moved at this point, so it is still handed on from its new place
        // below. The message tells the user what is lost.
        say(QStringLiteral("Track Record write failed: ") + QString::fromUtf8(e.what()));
        if (self && needsLook)
            needsLook(target, QStringLiteral("It was moved to ") + destination +
                                  QStringLiteral(", but the move could not be saved to Track Record, so Undo will not "
                                                 "find it."));
    }
    if (recorded && m_links.step)
        m_links.step(QStringLiteral("recorded"));
    // A refused commit is told as the move standing unrecorded, so its notes
    // go too.
    if (m_links.journal)
        for (const QString& intent : moved.openIntents)
            m_links.journal->finish(intent);
    if (!self)
        co_return;
    say(QStringLiteral("relocated ") + path + QStringLiteral(" → ") + target);
    // The new path is passed on, since the old one no longer exists after the move.
    co_await handOn(target, row);
}

// Fills a dispatcher with copies of the handlers and lets it choose between them for this path and
// row.
QCoro::Task<> WatchfolderService::handOn(QString path, db::WatchfolderConfig row)
{
    WatchfolderDispatch dispatch;
    if (m_links.notify) {
        // Copied to a local so that the callback holds the function itself and not this service.
        auto notify = m_links.notify;
        dispatch.notifyComplete = [notify](const QString& file, const QString& source) {
            notify(QStringLiteral("watchfolderComplete"),
                   {{QStringLiteral("file"), file}, {QStringLiteral("watchfolder"), source}});
        };
    }
    dispatch.runPipeline = runPipeline;
    dispatch.readyFileHandler = onFileReady;
    dispatch.dispatchReadyFile(path, row);
    co_return;
}

// Throws when the row cannot be read back. The returned row says that the folder was saved, not
// that it is watched: startWatching may have found no such folder on disk.
QCoro::Task<db::WatchfolderConfig> WatchfolderService::addWatchfolder(WatchfolderAddRequest request)
{
    QPointer<WatchfolderService> self(this);
    const qint64 id = co_await saveNewWatchfolder(*m_links.database, request);
    std::optional<db::WatchfolderConfig> row = co_await db::watchfolderConfigById(*m_links.database, id);
    if (!row)
        throw std::runtime_error("the new watch folder was not saved");
    // The allowed roots are reloaded before watching starts, or the first events from the new
    // folder could be refused. A failed reload is only logged.
    if (m_links.guard) {
        try {
            co_await m_links.guard->loadAllowedRoots();
        } catch (const std::exception& e) {
            say(QStringLiteral("allowed folders not reloaded — ") + QString::fromUtf8(e.what()));
        }
    }
    if (self)
        co_await startWatching(*row);
    co_return db::WatchfolderConfig(*row);
}

// The watcher goes first, so no events arrive while the row is deleted. Files still waiting keep
// their timers, and processArrival leaves them in place once it finds the row gone.
QCoro::Task<> WatchfolderService::removeWatchfolder(qint64 id)
{
    if (RecursiveWatcher* w = m_watchers.take(id))
        delete w;
    co_await deleteWatchfolderConfig(*m_links.database, id);
    if (m_links.guard) {
        try {
            co_await m_links.guard->loadAllowedRoots();
        } catch (const std::exception& e) {
            say(QStringLiteral("allowed folders not reloaded — ") + QString::fromUtf8(e.what()));
        }
    }
}

// The new state is saved before the watcher changes. After a pause, files still waiting run to the
// end of their wait and are then left where they are.
QCoro::Task<> WatchfolderService::setEnabled(qint64 id, bool enabled)
{
    QPointer<WatchfolderService> self(this);
    co_await db::setWatchfolderEnabled(*m_links.database, id, enabled);
    if (!self)
        co_return;
    if (!enabled) {
        if (RecursiveWatcher* w = m_watchers.take(id))
            delete w;
        co_return;
    }
    // Read after the change, so the watcher starts with the row as it is now stored.
    const std::optional<db::WatchfolderConfig> row = co_await db::watchfolderConfigById(*m_links.database, id);
    if (self && row)
        co_await startWatching(*row);
}

}  // namespace pel
