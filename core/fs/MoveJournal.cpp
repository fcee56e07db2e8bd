// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/MoveJournal.h"

#include "core/fs/FileOperations.h"
#include "core/fs/MoveFileSafely.h"
#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace pel {

namespace move_journal {

const QString kLog = QStringLiteral("MoveJournal");
const QString kSuffix = QStringLiteral(".move.json");

bool isRegularFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Byte for byte, in blocks; false when either cannot be read.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 block = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(block);
        const QByteArray y = fb.read(block);
        if (x != y)
            return false;
        if (x.isEmpty())
            break;
    }
    return true;
}

}  // namespace move_journal

Json MoveIntent::toJson() const
{
    Json json = Json::object();
    json["id"] = toJsonString(id);
    json["kind"] = toJsonString(kind);
    json["from"] = toJsonString(from);
    json["to"] = toJsonString(to);
    json["payload"] = payload.is_object() ? payload : Json::object();
    if (!group.isEmpty())
        json["group"] = toJsonString(group);
    return json;
}

std::optional<MoveIntent> MoveIntent::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    for (const char* key : {"id", "kind", "from", "to"})
        if (!json.contains(key) || !json[key].is_string())
            return std::nullopt;
    MoveIntent intent;
    intent.id = jsonText(json, "id");
    intent.kind = jsonText(json, "kind");
    intent.from = jsonText(json, "from");
    intent.to = jsonText(json, "to");
    if (json.contains("payload") && json["payload"].is_object())
        intent.payload = json["payload"];
    if (json.contains("group") && json["group"].is_string())
        intent.group = jsonText(json, "group");
    if (intent.id.isEmpty() || intent.from.isEmpty() || intent.to.isEmpty())
        return std::nullopt;
    return intent;
}

MoveJournal::MoveJournal(QString folder) : m_folder(std::move(folder)) {}

MoveJournal::~MoveJournal()
{
    *m_alive = false;
}

QString MoveJournal::notePath(const QString& id) const
{
    return m_folder + u'/' + id + move_journal::kSuffix;
}

QString MoveJournal::begin(MoveIntent intent)
{
    intent.id = newOperationId();
    if (!QDir().mkpath(m_folder))
        throw MoveBackError(QStringLiteral("Could not note the move: the folder ") + m_folder +
                            QStringLiteral(" cannot be made"));
    // writeFileAtomically syncs the note and its folder before the move starts.
    const FsResult written = writeFileAtomically(notePath(intent.id), dumpJson(intent.toJson(), -1));
    if (!written.ok())
        throw MoveBackError(QStringLiteral("Could not note the move: ") + written.message());
    return intent.id;
}

void MoveJournal::finish(const QString& id)
{
    if (id.isEmpty())
        return;
    const FsResult removed = removeFile(notePath(id));
    if (!removed.ok()) {
        logLine(move_journal::kLog,
                QStringLiteral("could not drop the note ") + id + QStringLiteral(": ") + removed.message());
        return;
    }
    syncDirectory(m_folder);
}

QList<MoveIntent> MoveJournal::pending() const
{
    QList<MoveIntent> out;
    const QDir dir(m_folder);
    const QFileInfoList notes =
        dir.entryInfoList({QStringLiteral("*") + move_journal::kSuffix}, QDir::Files, QDir::Name);
    for (const QFileInfo& note : notes) {
        QFile file(note.absoluteFilePath());
        std::optional<MoveIntent> intent;
        if (file.open(QIODevice::ReadOnly)) {
            if (const std::optional<Json> json = parseJson(file.readAll()))
                intent = MoveIntent::fromJson(*json);
        }
        if (!intent) {
            // A note cut short by a crash was written before its move began
            // (the rename into place is atomic), so no move depends on it.
            logLine(move_journal::kLog, QStringLiteral("unreadable note dropped: ") + note.fileName());
            removeFile(note.absoluteFilePath());
            continue;
        }
        out.push_back(*intent);
    }
    // Ids start with the time in base 36, of equal length for centuries.
    std::sort(out.begin(), out.end(), [](const MoveIntent& a, const MoveIntent& b) { return a.id < b.id; });
    return out;
}

MoveOutcome MoveJournal::settleOnDisk(const MoveIntent& intent)
{
    using namespace move_journal;
    const QString partial = partialCopyPath(intent.to);
    if (exists(partial))
        removeFile(partial);
    // The hidden name copies had before they were named by a hash.
    const qsizetype toSlash = intent.to.lastIndexOf(u'/');
    const QString older = intent.to.left(toSlash + 1) + u'.' + intent.to.mid(toSlash + 1) + QStringLiteral(".pel-copy");
    if (exists(older))
        removeFile(older);
    const bool atFrom = exists(intent.from);
    const bool atTo = exists(intent.to);
    if (atFrom && !atTo)
        return MoveOutcome::notMoved;
    if (!atFrom && atTo)
        return MoveOutcome::moved;
    if (!atFrom && !atTo) {
        logLine(kLog,
                QStringLiteral("neither path holds the file: ") + intent.from + QStringLiteral(" -> ") + intent.to);
        return MoveOutcome::unclear;
    }
    // Both: a whole copy that was put in place before the source went, or a
    // hard link whose old name was not yet removed.
    if (isRegularFile(intent.from) && isRegularFile(intent.to) && sameContent(intent.from, intent.to)) {
        const FsResult removed = removeFile(intent.from);
        if (removed.ok()) {
            const qsizetype slash = intent.from.lastIndexOf(u'/');
            syncDirectory(slash > 0 ? intent.from.left(slash) : QStringLiteral("/"));
            return MoveOutcome::moved;
        }
        logLine(kLog, QStringLiteral("could not remove the moved file's source ") + intent.from + QStringLiteral(": ") +
                          removed.message());
        return MoveOutcome::unclear;
    }
    logLine(kLog, QStringLiteral("both paths hold different files, both kept: ") + intent.from +
                      QStringLiteral(" -> ") + intent.to);
    return MoveOutcome::unclear;
}

void MoveJournal::setFinisher(const QString& kind, Finisher finisher)
{
    std::lock_guard lock(m_mutex);
    m_finishers.insert(kind, std::move(finisher));
}

void MoveJournal::setGroupFinisher(const QString& kind, GroupFinisher finisher)
{
    std::lock_guard lock(m_mutex);
    m_groupFinishers.insert(kind, std::move(finisher));
}

int MoveJournal::removeStaleTemporaries() const
{
    // writeFileAtomically names its temporary "<note>.tmp-<random>"; one left
    // by a kill before the rename never became a note, so no move needs it.
    const QDir dir(m_folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*") + move_journal::kSuffix + QStringLiteral(".tmp-*")}, QDir::Files);
    int removed = 0;
    for (const QString& name : names)
        if (removeFile(dir.filePath(name)).ok())
            ++removed;
    if (removed > 0)
        logLine(move_journal::kLog, QStringLiteral("stale temporary notes removed: %1").arg(removed));
    return removed;
}

int MoveJournal::dropGroup(const QString& group, const QStringList& ids)
{
    QStringList drop = ids;
    if (!group.isEmpty())
        for (const MoveIntent& intent : pending())
            if (intent.group == group && !drop.contains(intent.id))
                drop.append(intent.id);
    for (const QString& id : drop)
        finish(id);
    return int(drop.size());
}

namespace move_journal {

QString outcomeName(MoveOutcome outcome)
{
    return outcome == MoveOutcome::moved      ? QStringLiteral("moved")
           : outcome == MoveOutcome::notMoved ? QStringLiteral("not moved")
                                              : QStringLiteral("unclear");
}

}  // namespace move_journal

QCoro::Task<int> MoveJournal::recover()
{
    // The pool's work needs only the folder: a journal of its own keeps it
    // off this one, which may be gone before the work ends.
    const QString folder = m_folder;
    const std::shared_ptr<const bool> alive = m_alive;
    std::function<QList<MoveIntent>()> list = [folder] {
        const MoveJournal onDisk(folder);
        onDisk.removeStaleTemporaries();
        return onDisk.pending();
    };
    const QList<MoveIntent> intents = co_await runInPool(std::move(list));
    if (!*alive)
        co_return 0;
    // The notes of a group together, in the order of its oldest note.
    QList<QList<MoveIntent>> groups;
    QHash<QString, qsizetype> groupAt;
    for (const MoveIntent& intent : intents) {
        if (intent.group.isEmpty()) {
            groups.append({intent});
            continue;
        }
        const auto at = groupAt.constFind(intent.group);
        if (at == groupAt.constEnd()) {
            groupAt.insert(intent.group, groups.size());
            groups.append({intent});
        } else {
            groups[*at].append(intent);
        }
    }
    int dropped = 0;
    for (const QList<MoveIntent>& group : groups) {
        // Every move of the item is settled before any record is written, so
        // that the records see the disk as it stays.
        std::function<QList<Settled>()> settle = [group] {
            QList<Settled> out;
            for (const MoveIntent& intent : group)
                out.append(Settled{intent, settleOnDisk(intent)});
            return out;
        };
        const QList<Settled> settled = co_await runInPool(std::move(settle));
        if (!*alive)
            co_return dropped;
        GroupFinisher groupFinisher;
        {
            std::lock_guard lock(m_mutex);
            for (const MoveIntent& intent : group)
                if (!groupFinisher)
                    groupFinisher = m_groupFinishers.value(intent.kind);
        }
        if (groupFinisher) {
            QStringList ids;
            for (const MoveIntent& intent : group)
                ids.append(intent.id);
            try {
                co_await groupFinisher(settled);
            } catch (const std::exception& error) {
                logLine(move_journal::kLog, QStringLiteral("records of an interrupted move not finished, kept for "
                                                           "the next start: ") +
                                                group.first().to + QStringLiteral(": ") +
                                                QString::fromUtf8(error.what()));
                continue;
            }
            for (const Settled& s : settled)
                logLine(move_journal::kLog, QStringLiteral("interrupted move settled (%1): %2 -> %3")
                                                .arg(move_journal::outcomeName(s.outcome), s.intent.from, s.intent.to));
            // An intent on its own is the group of its id for the moves its
            // finisher adds.
            const QString key = group.first().group.isEmpty() ? group.first().id : group.first().group;
            std::function<int()> drop = [folder, key, ids] { return MoveJournal(folder).dropGroup(key, ids); };
            const auto more = co_await runInPool(std::move(drop));
            dropped += more;
            continue;
        }
        for (const Settled& s : settled) {
            if (!*alive)
                co_return dropped;
            Finisher finisher;
            {
                std::lock_guard lock(m_mutex);
                finisher = m_finishers.value(s.intent.kind);
            }
            if (finisher) {
                try {
                    co_await finisher(s.intent, s.outcome);
                } catch (const std::exception& error) {
                    logLine(move_journal::kLog, QStringLiteral("records of an interrupted move not finished, kept "
                                                               "for the next start: ") +
                                                    s.intent.to + QStringLiteral(": ") +
                                                    QString::fromUtf8(error.what()));
                    continue;
                }
                if (!*alive)
                    co_return dropped;
            }
            logLine(move_journal::kLog, QStringLiteral("interrupted move settled (%1): %2 -> %3")
                                            .arg(move_journal::outcomeName(s.outcome), s.intent.from, s.intent.to));
            finish(s.intent.id);
            ++dropped;
        }
    }
    co_return dropped;
}

}  // namespace pel
