// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one watch-folder service: a recursive watcher per enabled watch folder;
// a new file that passes the checks waits until it has been quiet for the
// row's quiet period (writes restart the wait, and its size and time must be
// unchanged when it is taken), is optionally moved to the destination with
// Track Record entries, and is handed to the pipeline or the rename queue.

#include "core/fs/LeasedMove.h"
#include "core/fs/RecursiveWatcher.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "library/scan/WatchfolderOperations.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PathAccessGuard;

struct WatchfolderLinks {
    db::AppDatabase* database = nullptr;
    PathAccessGuard* guard = nullptr;
    // The file move of the Track Record with the file's sidecars; throws
    // with its refusal text. None: every move is refused.
    std::function<QCoro::Task<FileMoveResult>(QString from, QString to)> move;
    // The same move with the file and each sidecar noted in `journal` under
    // the kind and payload given and left open (`FileMoveResult::openIntents`)
    // until their entries are written; used instead of `move` when set.
    std::function<QCoro::Task<FileMoveResult>(QString from, QString to, QString noteKind, Json notePayload)> moveNoted;
    MoveJournal* journal = nullptr;
    // The rename queue's import checks: why a path may not be imported.
    std::function<std::optional<QString>(const QString& path)> importProblem;
    // Whether the naming rules call a file a photo; none: its extension decides.
    std::function<bool(const QString& path)> photoRule;
    // A notification event ("watchfolderStarted", "watchfolderComplete").
    std::function<void(QString event, QVariantMap details)> notify;
    // Shown once per run when no more folders can be watched.
    std::function<void(QString title, QString text)> showLimitNotice;
    // Tests: the watcher's add-watch step, the quiet period of every row and
    // the clock it is measured on (none: the steady clock).
    RecursiveWatcher::AddWatch addWatch;
    std::optional<std::chrono::milliseconds> quietPeriod;
    std::shared_ptr<db::WatchClock> clock;
    // Tests: called with "moved" once the file and its sidecars are moved and
    // with "recorded" once their entries are written.
    std::function<void(const QString& step)> step;
};

class WatchfolderService : public QObject {
    Q_OBJECT
public:
    explicit WatchfolderService(WatchfolderLinks links, QObject* parent = nullptr);
    ~WatchfolderService() override;

    // What a taken file is handed to; set by the application controller.
    std::function<void(const QString& path, const db::WatchfolderConfig& row)> onFileReady;
    std::function<void(const QString& path, const db::WatchfolderConfig& row, qint64 templateId)> runPipeline;
    std::function<void(const QString& path, const QString& message)> needsLook;

    // Every enabled row, in list order; gives the number of live watchers.
    QCoro::Task<int> startAll();
    QCoro::Task<> startWatching(db::WatchfolderConfig row);
    QCoro::Task<db::WatchfolderConfig> addWatchfolder(WatchfolderAddRequest request);
    QCoro::Task<> removeWatchfolder(qint64 id);
    QCoro::Task<> setEnabled(qint64 id, bool enabled);
    void stopAll();

    int watcherCount() const { return int(m_watchers.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    bool isWatching(qint64 id) const { return m_watchers.contains(id); }

    static QString limitNoticeTitle();
    static QString limitNoticeText();

    // The journal kind of a move to a watch folder's destination; its
    // recovery writes the Track Record entry of a file that arrived but
    // whose entry was not written yet.
    static const QString kMoveKind;
    static void registerRecovery(MoveJournal& journal, db::AppDatabase& database);

signals:
    // After a file was handed on (or left where it is); tests wait on it.
    void arrivalSettled(const QString& path);

private:
    struct Pending;
    struct Stat {
        bool exists = false;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool operator==(const Stat&) const = default;
    };
    // An arriving path, where it leads and what it is; a member so that the
    // frames of the coroutines that carry a list of them have linkage.
    struct Looked {
        QString path;
        std::optional<QString> resolved;
        Stat stat;
    };
    static Stat statOf(const QString& path);
    void onEvents(const QList<WatchEvent>& events, db::WatchfolderConfig row);
    void admit(const QString& path, const db::WatchfolderConfig& row, std::optional<QString> resolved, Stat stat);
    void arm(const QString& path);
    void onQuiet(const QString& path);
    QCoro::Task<> processArrival(QString path, db::WatchfolderConfig row);
    QCoro::Task<> handOn(QString path, db::WatchfolderConfig row);
    void settle(const QString& path);
    std::chrono::milliseconds quietFor(const db::WatchfolderConfig& row) const;

    WatchfolderLinks m_links;
    QHash<qint64, RecursiveWatcher*> m_watchers;
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    bool m_limitShown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
