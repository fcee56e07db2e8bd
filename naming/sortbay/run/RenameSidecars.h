// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files that go with a renamed video (its subtitles, .nfo files and
// pictures) and how a rename run moves them after it: each move noted in the
// journal first, so that recovery can finish or put it back.

#include "core/fs/FileOperations.h"
#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "naming/sortbay/run/SubtitlePlan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace pel::rename_run {

// The folder and the name of a path, and a path in a folder.
QString folderOf(const QString& path);
QString nameOf(const QString& path);
QString joinPath(const QString& a, const QString& b);

// The folders the run has listed, kept up to date with its own moves, so that
// a folder is read from disk once per run. Used from pool threads one call
// at a time.
class RunFolderListings {
public:
    struct Entry {
        QString name;
        bool folder = false;
        bool link = false;
    };

    QList<Entry> entries(const QString& folder)
    {
        const QString key = lexicalCanonicalPath(folder);
        QMutexLocker lock(&m_mutex);
        auto it = m_cache.find(key);
        if (it == m_cache.end()) {
            QList<Entry> list;
            const QFileInfoList infos =
                QDir(key).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
            list.reserve(infos.size());
            for (const QFileInfo& info : infos)
                list.append(Entry{info.fileName(), info.isDir(), info.isSymLink()});
            std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
            it = m_cache.insert(key, list);
        }
        return *it;
    }

    QStringList files(const QString& folder)
    {
        QStringList out;
        for (const Entry& e : entries(folder))
            if (!e.folder)
                out.append(e.name);
        return out;
    }

    void noteMove(const QString& from, const QString& to)
    {
        QMutexLocker lock(&m_mutex);
        if (auto it = m_cache.find(lexicalCanonicalPath(folderOf(from))); it != m_cache.end()) {
            const QString name = nameOf(from);
            it->removeIf([&](const Entry& e) { return e.name == name; });
        }
        if (auto it = m_cache.find(lexicalCanonicalPath(folderOf(to))); it != m_cache.end()) {
            Entry e{nameOf(to), false, false};
            const auto at = std::lower_bound(it->begin(), it->end(), e,
                                             [](const Entry& a, const Entry& b) { return a.name < b.name; });
            it->insert(at, e);
        }
    }

    void forget(const QString& folder)
    {
        QMutexLocker lock(&m_mutex);
        m_cache.remove(lexicalCanonicalPath(folder));
    }

private:
    QMutex m_mutex;
    QHash<QString, QList<Entry>> m_cache;
};

// The files a video's folder and its subtitle folders hold, as the run knows them.
QStringList sidecarCandidates(RunFolderListings& listings, const QString& videoPath);

// What the pool thread reports of an item's disk steps.
struct SubtitleStep {
    QList<SidecarRenameOutcome> outcomes;
    QStringList intents;
};
struct SidecarStep {
    QList<QPair<QString, QString>> moved;
    QList<QPair<QString, QString>> leftBehind;  // (path, why it stayed)
    QStringList intents;
};

// How the moves that go with a renamed video are noted: in the video's
// group, so that recovery settles and records them with it.
struct CompanionNotes {
    MoveJournal* journal = nullptr;
    QString batch;
    QString video;  // its new path
    QString group;
};

// Renames the video's subtitles after it, each under its target's lease and
// noted first; `afterEach` follows every rename. Blocking.
SubtitleStep moveSubtitles(RunFolderListings& listings, PathLockRegistry& locks, const CompanionNotes& notes,
                           const QString& oldPath, const std::function<void(const QString&)>& afterEach);
// Moves the video's other sidecars (.nfo, pictures, speech notes) after it.
// Blocking.
SidecarStep moveOtherSidecars(RunFolderListings& listings, PathLockRegistry& locks, const CompanionNotes& notes,
                              const QString& oldPath, const std::function<void(const QString&)>& afterEach);
// Puts back the sidecars of a video that is at its old path. Blocking.
void rollBackSidecars(const QList<QPair<QString, QString>>& moved);

}  // namespace pel::rename_run
