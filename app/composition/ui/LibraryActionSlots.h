// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The flows behind the library tabs' action slots, over the program's
// services.

#include "app/composition/ui/LibraryChoiceDialogs.h"
#include "naming/track_record/ui/RemovalNotice.h"
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "views/library/LibraryTabActions.h"
#include "views/library/actions/EpisodeMove.h"
#include "views/library/actions/LibraryFileDeletion.h"
#include "views/library/actions/PlaylistEntries.h"
#include "views/library/actions/Reclassify.h"
#include "views/library/actions/SeriesRemoval.h"
#include "views/library/actions/ShowMerge.h"
#include "views/library/actions/TitleOverrideService.h"
#include "views/library/ui/LibraryUpkeep.h"
#include "views/review/NameChoices.h"
#include "views/review/ui/FixMatchDialog.h"
#include "views/review/ui/FixMatchRuns.h"

#include "library/scan/LibraryScanController.h"
#include "naming/sortbay/SortbayIntake.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/organise/ui/OrganiseFlow.h"

#include "subtitles/generation/ui/SingleSubtitleDialog.h"

namespace pel {
class LibraryIdentify;
class MetadataProxyClient;
}

namespace pel::app {

// A hand-over of library files to the Sortbay: what is already queued is
// looked for under each file's path and the path it is shown under.
struct SortbaySendServices {
    // Display paths and the queue; none: paths go as given.
    db::AppDatabase* database = nullptr;
    // The queue's intake; answers how many it took.
    std::function<QCoro::Task<int>(QStringList paths)> intake;
    // What the intake's last call left out.
    std::function<SortbayAddSkips()> intakeSkips;
    // Its filter and the "Adding" count; none: neither is touched.
    pel::sortbay::SortbayState* state = nullptr;
    // Opens the Sortbay screen as a new page over `from` and answers it (the
    // notices of the hand-over show there); none: it is not opened.
    std::function<QWidget*(QWidget* from)> openSortbay;

    explicit operator bool() const { return bool(intake); }
};

struct LibraryActionServices {
    RemoveOrDeleteServices removal;  // its notice of a removal is set here
    RemovalNoticeServices notice;
    // Takes files into the Sortbay queue; the slots set its intake from LibraryRowLinks.
    SortbaySendServices sendToSortbay;
    // Merging shows; without a database no merge is offered.
    ShowMergeServices merge;
    // Which show key the merged shows keep, offered by their shown names (same
    // positions); none: the "Merge into one show" dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QStringList names, QStringList shown)> askKeptName;
    // Chosen names; without a database no "Name…" is offered.
    TitleOverrideServices names;
    std::function<QCoro::Task<std::optional<NameChoice>>(QWidget*, NameAsk)> askName;  // none: the name picker
    // The other titles the metadata service knows for a show or film; none: typed names and the service's only.
    std::function<QCoro::Task<std::optional<views::AlternativeTitles>>(NameTarget)> loadTitles;
    // None: online.
    std::function<bool()> onlineMode;
    // Starts laying the chosen names over the Sortbay's proposals again; none: nothing.
    std::function<void()> relabelQueue;
    // Starts looking up what waits in the Sortbay queue; none: nothing.
    std::function<void()> enrichQueue;
    // Opens the Sortbay over a screen; none: notices do not offer it.
    std::function<void(QWidget* from)> openSortbay;
    // Films into episodes; without a database the entries are not offered.
    ReclassifyServices reclassify;
    // Deleting files through the trash; without a database every deletion
    // answers "The library is not open."
    LibraryFileDeletionServices deletion;
    // Adding to playlists; the slots set it from LibraryRowLinks.
    db::AppDatabase* playlists = nullptr;
    // Which playlist; none: the "Add to playlist" dialog.
    std::function<QCoro::Task<std::optional<db::PlaylistRow>>(QWidget*, QList<db::PlaylistRow>)> askPlaylist;
    // Fixing matches; the slots set its database from LibraryRowLinks. The
    // notice's "Send to Sortbay" goes through sendToSortbay above.
    views::FixMatchDialogLinks fixMatch;
    std::function<void()> reidentifyLibrary;
    // Moving episodes into other shows; without a database not offered.
    EpisodeMoveServices move;
    // Which show; none: the "Move to another show" dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QStringList names)> askShow;
    // Generating subtitles; the slots set its queue from LibraryRowLinks.
    SingleSubtitleDialogLinks subtitles;
    // Organize… of films and shows; without a database not offered.
    OrganiseFlowServices organise;
    // Opens a folder in the desktop's file manager; none: "Open folder" is not offered.
    std::function<QCoro::Task<bool>(QString folder)> revealFolder;
    // Scanning library roots again; without both "Scan for new movies" is not offered.
    std::function<QCoro::Task<QList<db::LibraryRoot>>()> libraryRoots;
    std::function<QCoro::Task<RootScanResult>(db::LibraryRoot, LibraryScanController::ProgressCallback)> scanRoot;
    // The lookup pass behind "Find posters" and "Fetch missing"; none: no poster control.
    LibraryIdentify* identify = nullptr;
    // "Fetch missing"; without a database it is not offered. Its online mode
    // and lookup pass are the ones above.
    views::FetchMissingServices fetch;
};

// "Generate subtitles" for one video, and the "Generating subtitles" panel;
// each opens over `screen` and deletes itself once closed.
SingleSubtitleDialog* openSubtitleGeneration(const SingleSubtitleDialogLinks& links, QWidget* screen, qint64 itemId,
                                             QString videoPath, QString title, bool isEpisode);
QDialog* openSubtitleJobs(SubtitleGenQueue* queue, QWidget* screen);

// The titles a show or film is also known by, for the name picker: the name
// in the naming language and the English record of the metadata service.
QCoro::Task<std::optional<views::AlternativeTitles>> loadNameCandidates(MetadataProxyClient* client, NameTarget target);

// Queues library files by their display paths, leaving out what is queued
// already under the path, its normalised form or its display path.
QCoro::Task<SortbayAddSkips> queueLibraryFilesInSortbay(SortbaySendServices services, QStringList paths);
// The same with the Sortbay's filter reset and its "Adding" count shown meanwhile.
QCoro::Task<SortbayAddSkips> addPathsToSortbay(SortbaySendServices services, QStringList paths);
// Opens the Sortbay, hands it the files and says what was left out, or that it failed.
QCoro::Task<> sendFilesToSortbay(SortbaySendServices services, QWidget* screen, QStringList paths);

// Fix match one subject after another, sending to the Sortbay, and removing or deleting the given films or episodes: the choice, the PIN, the
// work and its notice with Undo. A tab that asked is cleared of its selection
// once something was attempted.
// The links of the notice a fix-match outcome leaves: "Send to Sortbay",
// "Open Sortbay", the queue's enrichment and the library's identification.
views::FixMatchNoticeLinks fixMatchNotices(const LibraryActionServices& services);
// The removal services with file deletion and the removal notice (and its Undo) set.
RemoveOrDeleteServices removalWithNotice(const LibraryActionServices& services);
// "Find posters" and "Fetch missing", for both tabs.
views::LibraryUpkeepSlots upkeepSlots(const LibraryActionServices& services);
// What the rows' quick actions run on beyond the services; production has
// each, so none is left out.
struct LibraryRowLinks {
    db::AppDatabase& database;    // Fix match and Add to playlist
    SubtitleGenQueue& subtitles;  // "Generate with AI" and the jobs panel
    // The Sortbay queue's intake, as in SortbaySendServices.
    std::function<QCoro::Task<int>(QStringList paths)> sortbayIntake;
};
// The slots of every film, with its file played and converted by `play` and
// `shrinkConvert`; the optional slots the services cannot fill stay empty.
views::FilmActionSlots filmActionSlots(LibraryActionServices services, LibraryRowLinks row,
                                       views::FilmActionSlots::Film play, views::FilmActionSlots::Film shrinkConvert);
views::ShowActionSlots showActionSlots(LibraryActionServices services, LibraryRowLinks row,
                                       views::ShowActionSlots::Episode play,
                                       views::ShowActionSlots::Episode shrinkConvert);

}  // namespace pel::app
