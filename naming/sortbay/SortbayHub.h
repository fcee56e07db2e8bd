// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's shared pieces, made once by the composition root: the state
// holder fed by the live queue rows, the list actions, and what every Sortbay
// screen is opened with.

#include "naming/engine/NamingSettings.h"
#include "naming/engine/NonVideoNaming.h"
#include "naming/sortbay/SortbayListActions.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace pel {
class RenameProfileRepository;
class RenameRunService;
class SortbayQueue;
}  // namespace pel

namespace pel::sortbay {

struct SortbayHubServices {
    db::AppDatabase* database = nullptr;
    SortbayQueue* queue = nullptr;
    RenameRunService* run = nullptr;
    PreferencesAccess* preferences = nullptr;
    PathAccessGuard* guard = nullptr;
    RenameAudit* audit = nullptr;
    const FileKindLookup* kinds = nullptr;
    std::function<FolderLayouts()> folderLayouts;
    // True while background work holds the reloads to their longer wait.
    std::function<bool()> isBusy;
    std::function<void()> clearLookupCache;
};

class SortbayHub : public QObject {
    Q_OBJECT
public:
    SortbayHub(SortbayHubServices services, QueueFileTrash& trash, QObject* parent = nullptr);
    ~SortbayHub() override;

    SortbayState& state() { return m_state; }
    SortbayListActions& actions() { return *m_actions; }
    // Starts the live rows (a first read at once).
    void start();
    // Stops them before the database closes; the last rows stay shown.
    void stop();
    const SortbayHubServices& services() const { return m_services; }
    QueueFileTrash& trash() const { return m_trash; }
    // The rename profiles of the database; none without one.
    RenameProfileRepository* profiles() const { return m_profiles.get(); }
    const FileKindLookup* kinds() const { return m_services.kinds ? m_services.kinds : &m_libraryKinds; }
    FolderLayouts folderLayouts() const
    {
        return m_services.folderLayouts ? m_services.folderLayouts() : FolderLayouts();
    }

private:
    SortbayHubServices m_services;
    QueueFileTrash& m_trash;
    // Filter and sort of the list, one at a time; outlives the state so a
    // sort in flight finishes before it goes.
    QThreadPool m_sortPool;
    SortbayState m_state;
    LibraryFileKindLookup m_libraryKinds;
    std::unique_ptr<SortbayListActions> m_actions;
    std::unique_ptr<RenameProfileRepository> m_profiles;
    std::unique_ptr<db::WatchedValue<QList<MediaItem>>> m_rows;
};

}  // namespace pel::sortbay
