// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/MediaWiring.h"

#include "app/composition/CompositionRoot.h"
#include "core/fs/MoveJournal.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "jobs/cleanup/ProgramTrash.h"
#include "library/probe/QualityAnalysis.h"
#include "media/pictures/PhotoReplace.h"
#include "media/transcode/TranscodeReplace.h"

namespace pel::app {

// Builds the media services over one open database, passing the root's path guard, job gate, child
// processes and notifications down as bare pointers, so the root and the journal have to outlive
// this object. Recovery for interrupted replacements is registered with the journal before the
// services are made. The conversion service precedes its job and the video thumbnails precede the
// hover frames, because the later one is built over the earlier.
MediaWiring::MediaWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal)
{
    // In-place replacements cut short by the last exit are rolled back or
    // completed by the journal's recovery.
    installPhotoReplaceRecovery(journal, database.get());
    installTranscodeReplaceRecovery(journal, database.get(), programTrash(*database, root.settings()));
    PhotoConvertService::Setup setup;
    setup.guard = &root.pathGuard();
    setup.gate = &root.jobGate();
    setup.children = &root.childProcesses();
    setup.journal = &journal;
    m_photoConvert = std::make_unique<PhotoConvertService>(std::move(setup));
    // The getter keeps its own shared pointer, so the database object lives as long as the job
    // holds the getter, although callers receive a bare pointer.
    m_photoConvertJob = std::make_unique<PhotoConvertJob>(*m_photoConvert, &root.processing(), &root.notifications(),
                                                          [database] { return database.get(); });
    // The caches of the home-media tiles, in the program's data folder.
    const QString appData = root.appDataFolder();
    ThumbnailService::Setup thumbs;
    thumbs.appDataDirectory = [appData] { return std::optional<QString>(appData); };
    m_pictureThumbnails = std::make_unique<ThumbnailService>(std::move(thumbs));
    RenderServices renders;
    renders.appDataDirectory = [appData] { return std::optional<QString>(appData); };
    renders.gate = &root.jobGate();
    renders.children = &root.childProcesses();
    // Passed without a move because the video thumbnails below are built from the same setup.
    m_pictureRenders = std::make_unique<PictureRenderService>(renders);
    m_videoThumbnails = std::make_unique<VideoThumbnailService>(renders);
    m_hoverFrames = std::make_unique<HoverFrameRuns>(*m_videoThumbnails);

    m_transcodeLookups = std::make_unique<TranscodeLookups>(
        database, std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, &root.childProcesses()),
        &root.gpuCapabilities());
    SavingsAnalysisSetup savings;
    savings.appDataFolder = appData;
    // A bare pointer that keeps nothing alive, unlike the shared one given to the look-ups above.
    savings.database = database.get();
    savings.gpu = &root.gpuCapabilities();
    savings.gate = &root.jobGate();
    savings.children = &root.childProcesses();
    savings.published = &root.providers().transcodeAnalysis();
    savings.processing = &root.processing();
    savings.notifications = &root.notifications();
    m_savingsAnalysis = std::make_unique<SavingsAnalysisRuntime>(savings);
}

MediaWiring::~MediaWiring() = default;

}  // namespace pel::app
