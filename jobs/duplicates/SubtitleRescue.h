// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saving the subtitle tracks only a copy about to be deleted holds, as
// subtitle files beside the copy that stays, before the copy goes.

#include "library/probe/ProbeOutput.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::dup {

struct SubtitleSidecarFile {
    QString path;
    std::optional<QString> language;
};

struct SubtitleSaveFormat {
    bool convert = false;  // true: converted to SubRip; false: the stream is copied
    QString extension;
};

struct SubtitleRescueOutcome {
    MediaTrack track;
    std::optional<QString> savedPath;
    std::optional<QString> reason;
};

// Subtitle files beside a video (same stem, or the stem and a dot) with the
// language their name carries.
QList<SubtitleSidecarFile> describeSidecarsForVideo(const QString& videoPath);
// The languages of the non-empty subtitle files beside a video.
QStringList sidecarLanguagesBeside(const QString& videoPath);
QString subtitleLanguageOrUnd(const std::optional<QString>& language);
std::optional<SubtitleSaveFormat> subtitleSaveFormatFor(const QString& codec);
QString subtitleSidecarName(int counter, bool forced, const QString& extension, const QString& language,
                            const QString& videoPath);
// A free name beside the video; throws PelError after 999 taken names.
QString uniqueSubtitlePath(const QString& extension, const QString& language, const QString& videoPath,
                           bool forced = false);

// One track per language the kept copy lacks inside and beside it, the
// non-forced one when a language has both.
QList<MediaTrack> tracksToRescue(const std::optional<QStringList>& sidecarLanguages,
                                 const std::optional<TrackInventory>& doomed, const std::optional<TrackInventory>& kept,
                                 const QString& keptPath);

using ToolRunner = std::function<QCoro::Task<ToolRunResult>(ToolRun run)>;

class SubtitleRescueService {
public:
    SubtitleRescueService(db::AppDatabase* database, ToolResolver ffmpeg = resolveBundledFfmpegPath,
                          ToolRunner runner = {});
    QCoro::Task<QList<SubtitleRescueOutcome>> saveTracks(QString sourcePath, QString keptPath,
                                                         QList<MediaTrack> tracks);

private:
    db::AppDatabase* m_database;
    ToolResolver m_ffmpeg;
    ToolRunner m_runner;
};

// None when every track was saved; else "<language>: <reason>" per track not
// saved, joined with "; ".
QCoro::Task<std::optional<QString>> rescueSubtitles(db::AppDatabase* database, QString doomedPath, QString keptPath,
                                                    QList<MediaTrack> tracks,
                                                    ToolResolver ffmpeg = resolveBundledFfmpegPath,
                                                    ToolRunner runner = {});

}  // namespace pel::dup
