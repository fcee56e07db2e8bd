// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

namespace pel {

// One child this installation started: its process id with the kernel's start
// time (so a reused id never matches) and its program.
struct ChildProcessRecord {
    qint64 pid = 0;
    quint64 startTime = 0;
    QString executable;
    bool operator==(const ChildProcessRecord&) const = default;
};

// The record file of tracked children, `child_processes.json` in the
// application data folder: {"schema": "pel-child-processes", "version": 1,
// "savedAt", "children": [{"pid", "startTime", "executable"}], "bootId"}.
// A run reads what the previous run left (for the leftover reaper), then
// keeps the file up to date with its own children. Reading /proc and writing
// the file happen on one worker thread, in call order: a start costs the
// calling thread no disk work, and changes that queue up while a write runs
// go out together in the next one.
class ChildProcessRecords {
public:
    static constexpr const char* kFileName = "child_processes.json";

    explicit ChildProcessRecords(QString filePath, QString procRoot = QStringLiteral("/proc"));
    ~ChildProcessRecords();  // waits for queued writes

    // The children recorded by an earlier run during this boot (start times of
    // another boot mean nothing).
    QList<ChildProcessRecord> readPrevious() const;

    // Records a started child (start time and program read from /proc); a
    // process that is already gone, or is no child of this one (its id was
    // taken again), is not recorded.
    void add(qint64 pid);
    void remove(qint64 pid);
    // The children as the worker last wrote them; after waitForWrites, what
    // the file holds.
    QList<ChildProcessRecord> current() const;
    void waitForWrites();

private:
    struct Change {
        qint64 pid = 0;
        bool added = false;
    };
    void queue(Change change);
    void applyQueued();

    QString m_path;
    QString m_procRoot;
    QString m_bootId;
    qint64 m_ownPid = 0;
    mutable QMutex m_mutex;
    QList<Change> m_queued;               // guarded by m_mutex
    QList<ChildProcessRecord> m_current;  // written by the worker, guarded by m_mutex
    QThreadPool m_writer;
};

}  // namespace pel
