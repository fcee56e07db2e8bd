// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/analysis/HoverFrames.h"
#include "media/analysis/SavingsAnalysisRuntime.h"
#include "media/pictures/PhotoConvertJob.h"
#include "media/pictures/PictureRenders.h"
#include "media/pictures/ThumbnailService.h"
#include "media/transcode/TranscodeLookups.h"

#include <memory>

namespace pel {
class MoveJournal;
}

namespace pel::db {
class AppDatabase;
}

namespace pel::app {

class CompositionRoot;

// The one photo conversion run, the home-media tiles' thumbnails and renders
// (TIFF/AVIF/HEIC pictures, video stills) and the transcode queue's look-ups
// over the open database.
class MediaWiring {
public:
    MediaWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal);
    ~MediaWiring();

    PhotoConvertJob& photoConvertJob() { return *m_photoConvertJob; }
    ThumbnailService& pictureThumbnails() { return *m_pictureThumbnails; }
    PictureRenderService& pictureRenders() { return *m_pictureRenders; }
    VideoThumbnailService& videoThumbnails() { return *m_videoThumbnails; }
    // The stills a video tile flips through under the pointer.
    HoverFrameRuns& hoverFrames() { return *m_hoverFrames; }
    TranscodeLookups& transcodeLookups() { return *m_transcodeLookups; }
    // The library's savings analysis that Shrink & Convert and the scheduler share.
    SavingsAnalysisRuntime& savingsAnalysis() { return *m_savingsAnalysis; }

private:
    std::unique_ptr<PhotoConvertService> m_photoConvert;
    std::unique_ptr<PhotoConvertJob> m_photoConvertJob;
    std::unique_ptr<ThumbnailService> m_pictureThumbnails;
    std::unique_ptr<PictureRenderService> m_pictureRenders;
    std::unique_ptr<VideoThumbnailService> m_videoThumbnails;
    std::unique_ptr<HoverFrameRuns> m_hoverFrames;
    std::unique_ptr<TranscodeLookups> m_transcodeLookups;
    std::unique_ptr<SavingsAnalysisRuntime> m_savingsAnalysis;
};

}  // namespace pel::app
