// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/NamingServices.h"
#include "app/composition/RenameProfiles.h"
#include "library/metadata/MetadataWriters.h"
#include "naming/analysis/WritingRenameFileExtras.h"
#include "naming/compliance/FileNamesActions.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/organise/OrganiseChoices.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/run/ReviewDismissalStore.h"
#include "naming/track_record/TrackRecord.h"

#include <functional>
#include <memory>

namespace pel {
class MoveJournal;
class QueueFileTrash;
class SortbayQueue;
}  // namespace pel

namespace pel::app {

class CompositionRoot;
class ServersWiring;

// The naming engine, the rename profiles, the Track Record store, the folder
// renames and the rename run over the open database, with the recoveries of
// their moves registered on the move journal.
class NamingWiring {
public:
    // `queue` is the Sortbay queue once start-up has made it (an undone title
    // override lays the chosen names over it again); `refreshStats` renews
    // the library statistics after an undo.
    NamingWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                 ServersWiring& servers, std::function<SortbayQueue*()> queue,
                 std::function<QCoro::Task<>()> refreshStats);
    ~NamingWiring();

    RenameProfiles& renameProfiles() { return m_profiles; }
    NamingServices& services() { return m_naming; }
    TrackRecord& trackRecord() { return *m_trackRecord; }
    FolderRenameService& folderRenames() { return m_folderRenames; }
    RenameAudit& renameAudit() { return *m_renameAudit; }
    RenameRunService& renameRun() { return *m_renameRun; }
    OrganiseChoicesStore& organiseChoices() { return m_organiseChoices; }
    ReviewDismissalStore& reviewDismissals() { return m_reviewDismissals; }

private:
    RenameProfiles m_profiles;
    NamingServices m_naming;
    // Before the Track Record: its undo renames folders back through it.
    FolderRenameService m_folderRenames;
    std::unique_ptr<TrackRecord> m_trackRecord;
    ReviewDismissalStore m_reviewDismissals;
    std::unique_ptr<RenameAudit> m_renameAudit;
    MetadataWriterService m_metadataWriter;
    WritingRenameFileExtras m_renameExtras;
    std::unique_ptr<RenameRunService> m_renameRun;
    OrganiseChoicesStore m_organiseChoices;
};

// The Sortbay's shared pieces (state, live rows, actions, trash) and the
// clean-up screen's file-names actions, over the queue start-up made.
class SortbayWiring {
public:
    SortbayWiring(CompositionRoot& root, db::AppDatabase& database, NamingWiring& naming, SortbayQueue& queue,
                  std::function<QCoro::Task<QStringList>()> libraryRoots);
    ~SortbayWiring();

    sortbay::SortbayHub& hub() { return *m_hub; }
    FileNamesActions& fileNamesActions() { return *m_fileNames; }

private:
    std::unique_ptr<QueueFileTrash> m_trash;
    std::unique_ptr<FileNamesActions> m_fileNames;
    std::unique_ptr<sortbay::SortbayHub> m_hub;
};

}  // namespace pel::app
