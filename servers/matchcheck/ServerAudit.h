// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The audit of a server's own matches: every server file's match is held
// against what its file name identifies, first from the library (offline),
// then, with online mode on, from the metadata service. Runs on the
// interface thread as asynchronous steps and yields every 64 items.

#include "servers/clients/MediaServerConnection.h"
#include "core/work/PoolRun.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

// What a file's name identifies, or nothing; failures are the caller's to log.
using IdentityLookup = std::function<QCoro::Task<std::optional<FileNameIdentity>>(servers::MediaServerItem item)>;
using ItemVerdict =
    std::function<void(const servers::MediaServerItem& item, const std::optional<ServerMatchFinding>& finding)>;
using ProgressReport = std::function<void(int done, int total)>;

inline constexpr int kAuditYieldEvery = 64;
// From this many items the bulk steps of an audit run on a pool thread.
inline constexpr int kAuditPoolFrom = 1024;

// One pass over the items: `deep` looks up also what the server matched with
// a title that agrees; `sample` keeps two episodes per show and season.
QCoro::Task<AuditPassCounts> auditServer(QList<servers::MediaServerItem> items, IdentityLookup lookup,
                                         ItemVerdict onItem, ProgressReport onProgress = {}, bool deep = false,
                                         bool sample = true);

// Every item of every library, in order; failures propagate.
QCoro::Task<QList<servers::MediaServerItem>> collectServerItems(servers::MediaServerConnection& connection);

// The Plex server's machine identifier; none on any failure.
QCoro::Task<std::optional<QString>> readPlexMachineIdentifier(servers::PlexConnection& connection);

// The library's own identification of a file, by the exact path: an episode
// row gives its show, a film row its film, with score 100.
class LocalFileNameLookup {
public:
    LocalFileNameLookup(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films);
    std::optional<FileNameIdentity> identify(const servers::MediaServerItem& item) const;
    IdentityLookup asLookup() const;

private:
    QHash<QString, FileNameIdentity> m_byPath;
};

// The library's episodes and films read and made into the lookup on a pool
// thread, where the rows also go: a library of many thousand files would
// hold the interface thread for tens of milliseconds in each step.
// None once `alive` went false (the database may be gone with its owner).
QCoro::Task<std::shared_ptr<const LocalFileNameLookup>> readLocalFileNameLookup(db::AppDatabase& database,
                                                                                std::shared_ptr<bool> alive);
IdentityLookup asLookup(std::shared_ptr<const LocalFileNameLookup> table);

// Lets go of a large value on a pool thread; the caller must hold no other
// share of it, else only the count drops there.
template <class T>
QCoro::Task<> releaseInPool(T value)
{
    auto held = std::make_shared<T>(std::move(value));
    std::function<void()> drop = [held]() mutable { held.reset(); };
    held.reset();
    co_await runInPool(std::move(drop));
}

// Library first; the online lookup only for files the library does not know.
IdentityLookup lookupLocalThenOnline(IdentityLookup local, IdentityLookup online);

}  // namespace pel::matchcheck
