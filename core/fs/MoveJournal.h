// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace pel {

// One file move about to happen, noted on disk before the move starts so that
// a crash part-way can be finished or dropped at the next start.
struct MoveIntent {
    MoveIntent() = default;
    MoveIntent(QString id_, QString kind_, QString from_, QString to_, Json payload_ = Json::object(),
               QString group_ = {})
        : id(std::move(id_)),
          kind(std::move(kind_)),
          from(std::move(from_)),
          to(std::move(to_)),
          payload(std::move(payload_)),
          group(std::move(group_))
    {}

    QString id;    // given by MoveJournal::begin
    QString kind;  // who moves and why; picks the finisher at recovery
    QString from;
    QString to;
    Json payload = Json::object();  // what the finisher needs to write its records
    // The moves of one item (a file and its sidecars) share a group: recovery
    // settles them all before their records are written. Empty: on its own.
    QString group;

    Json toJson() const;
    static std::optional<MoveIntent> fromJson(const Json& json);
};

// What the disk shows of an interrupted move once recovery has settled it.
enum class MoveOutcome {
    notMoved,  // the file is at `from` (a stray copy, if any, is gone)
    moved,     // the file is at `to` only
    unclear,   // neither path holds it, or both hold different files
};

// The move journal: one small JSON file per move in progress, in a folder of
// the program's data. An intent is written and synced before its move and
// removed once the caller has written the records of the move.
class MoveJournal {
public:
    explicit MoveJournal(QString folder);
    // A recovery still running stops at its next step.
    ~MoveJournal();

    const QString& folder() const { return m_folder; }

    // Notes the intent on disk and returns its id; throws MoveBackError
    // ("Could not note the move: ...") when it cannot be written, so that no
    // move runs unrecorded.
    QString begin(MoveIntent intent);
    // Drops a finished intent; a failure is only logged (recovery finds the
    // move done and drops it then).
    void finish(const QString& id);
    // Intents on disk, oldest first; unreadable notes are logged and removed.
    QList<MoveIntent> pending() const;

    // Settles what an interrupted move left: removes the hidden partial copy,
    // and when both paths hold the same bytes deletes the source. Blocking.
    static MoveOutcome settleOnDisk(const MoveIntent& intent);

    // Called at recovery with each intent of `kind` and its outcome, so that
    // the owner makes its records agree with the disk. A throw keeps the
    // intent for the next start.
    using Finisher = std::function<QCoro::Task<>(MoveIntent, MoveOutcome)>;
    void setFinisher(const QString& kind, Finisher finisher);

    // The same for a whole group, called once with all its intents (oldest
    // first) after every one of them is settled on disk, when any of them is
    // of `kind`. It may note and make further moves in the group (finishing
    // the item; an intent without a group lends its id as the group); they
    // are dropped with the group. A throw keeps the group.
    struct Settled {
        MoveIntent intent;
        MoveOutcome outcome = MoveOutcome::unclear;
    };
    using GroupFinisher = std::function<QCoro::Task<>(QList<Settled>)>;
    void setGroupFinisher(const QString& kind, GroupFinisher finisher);

    // Removes what writes of notes killed before their rename left, settles
    // every pending intent (on a pool thread), runs its finisher and drops it.
    // Returns how many intents were dropped. Runs once at start-up, before
    // anything else moves files. A journal destroyed meanwhile ends it after
    // the step under way; the intents left stay for the next start.
    QCoro::Task<int> recover();

private:
    QString notePath(const QString& id) const;
    int removeStaleTemporaries() const;
    // Drops the notes of a group, those noted while it was finished too.
    int dropGroup(const QString& group, const QStringList& ids);

    QString m_folder;
    mutable std::mutex m_mutex;
    QHash<QString, Finisher> m_finishers;
    QHash<QString, GroupFinisher> m_groupFinishers;
    // False once the journal is gone: a recovery resumed after a wait checks it
    // before it touches the journal again.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
