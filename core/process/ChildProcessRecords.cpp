// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcessRecords.h"

#include "core/process/ProcFs.h"
#include "core/fs/JsonStoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <unistd.h>

namespace pel {

namespace child_records {

// Keeps a list of this process's children in memory and in a JSON file, each with its pid and
// start time. add and remove only queue a change; a pass on the one-thread writer pool applies
// what has gathered, looks new pids up in procfs, publishes the list and rewrites the file.
// readPrevious returns what is on disk at that moment, so call it before the first add if an
// earlier run's list is wanted.
JsonStoreFile storeFile(const QString& path)
{
    JsonStoreFormat format;
    format.schema = QStringLiteral("pel-child-processes");
    format.payloadKey = QStringLiteral("children");
    return JsonStoreFile(path, format, QStringLiteral("ChildProcessRecords"));
}

}  // namespace child_records

ChildProcessRecords::ChildProcessRecords(QString filePath, QString procRoot)
    : m_path(std::move(filePath)),
      m_procRoot(std::move(procRoot)),
      m_bootId(procfs::bootId(m_procRoot)),
      m_ownPid(qint64(::getpid()))
{
    // One thread keeps the passes in sequence. Two at once could both start from the same
    // m_current and lose each other's changes.
    m_writer.setMaxThreadCount(1);
}

ChildProcessRecords::~ChildProcessRecords()
{
    // Queued passes hold a bare `this`, so they must finish before the members go.
    m_writer.waitForDone();
}

void ChildProcessRecords::waitForWrites()
{
    m_writer.waitForDone();
}

QList<ChildProcessRecord> ChildProcessRecords::readPrevious() const
{
    QList<ChildProcessRecord> records;
    const JsonStoreContents contents = child_records::storeFile(m_path).read();
    // Pids start afresh with each boot, so a list from another boot, or one that cannot be matched
    // to this boot, counts as empty.
    if (!contents.present || m_bootId.isEmpty() || jsonText(contents.document, "bootId") != m_bootId)
        return records;
    for (const Json& item : contents.payload) {
        if (!item.is_object() || !item.contains("pid") || !item["pid"].is_number_integer() ||
            !item.contains("startTime") || !item["startTime"].is_number_integer())
            continue;
        records.append({item["pid"].get<qint64>(), item["startTime"].get<quint64>(), jsonText(item, "executable")});
    }
    return records;
}

void ChildProcessRecords::add(qint64 pid)
{
    queue({pid, true});
}

void ChildProcessRecords::remove(qint64 pid)
{
    queue({pid, false});
}

QList<ChildProcessRecord> ChildProcessRecords::current() const
{
    QMutexLocker lock(&m_mutex);
    return m_current;
}

void ChildProcessRecords::queue(Change change)
{
    bool first = false;
    {
        QMutexLocker lock(&m_mutex);
        // Only the change that finds the queue empty starts a pass. applyQueued empties the queue
        // under the same lock, so a later change starts a new one. Three quick adds can thus share
        // one pass and one write.
        first = m_queued.isEmpty();
        m_queued.append(change);
    }
    // A pass already queued takes this change too.
    if (first)
        (void)QtConcurrent::run(&m_writer, [this] { applyQueued(); });
}

void ChildProcessRecords::applyQueued()
{
    QList<Change> changes;
    QList<ChildProcessRecord> children;
    {
        QMutexLocker lock(&m_mutex);
        changes = std::exchange(m_queued, {});
        children = m_current;
    }
    bool changed = false;
    for (const Change& change : changes) {
        if (!change.added) {
            if (children.removeIf([&change](const ChildProcessRecord& r) { return r.pid == change.pid; }) > 0)
                changed = true;
            continue;
        }
        // Read after the start, so the id may already belong to another
        // process: only a child of this one is ours.
        const procfs::ProcStat stat = procfs::readStat(m_procRoot, change.pid);
        // No start time means the process could not be read, for instance because it has already
        // ended; such an add is dropped.
        if (!stat.startTime || stat.parentPid != m_ownPid)
            continue;
        children.append({change.pid, *stat.startTime, procfs::executable(m_procRoot, change.pid)});
        changed = true;
    }
    if (!changed)
        return;
    {
        // The lock covers only the swap, so current() and new changes do not wait for the disk.
        QMutexLocker lock(&m_mutex);
        m_current = children;
    }
    Json list = Json::array();
    for (const ChildProcessRecord& r : children)
        list.push_back({{"pid", r.pid}, {"startTime", r.startTime}, {"executable", r.executable}});
    const Json extra = {{"bootId", m_bootId}};
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    child_records::storeFile(m_path).write(list, extra);
}

}  // namespace pel
