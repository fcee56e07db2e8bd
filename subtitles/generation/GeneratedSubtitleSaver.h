// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A finished generation's SRT text becomes a file beside the video and a
// review row: written under a free sidecar name through a temporary file and a
// rename (so the final name never holds half a subtitle), recorded for review,
// and checked against the episode the video is filed as.

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

// A failure whose message the user sees unchanged.
class SubtitleGenUserError : public PelError {
public:
    using PelError::PelError;
};

// Runs the enabled workflow rules of an event over its facts (a JSON object
// of dotted names to values); answers whether a rule approved.
using WorkflowRulesRun = std::function<QCoro::Task<bool>(QString event, Json facts)>;

// The episodes of a show's season from the media servers, each an object with
// "episode_number", "name" and "overview"; empty offline or when none knows it.
using EpisodeSynopsisLoader = std::function<QCoro::Task<QList<Json>>(QString showName, int season)>;

struct EpisodeVerification {
    int claimedSeason = 0;
    int claimedEpisode = 0;
    bool mismatch = false;
    double confidence = 0;
    std::optional<int> suspectedSeason;
    std::optional<int> suspectedEpisode;
};

EpisodeVerification compareWithSynopses(int claimedEpisode, int claimedSeason, const QList<Json>& synopses,
                                        const QString& showName, const QString& srtText);
// "Subtitle content matches S01E07 (63%), not the episode it is filed as. Verify the file."
QString episodeMismatchNote(const EpisodeVerification& outcome);

// The free name beside the video: stem[.n].lang.srt, from copy 2 on.
QString sidecarCandidate(const QString& videoPath, const std::optional<QString>& language, int copy);
// Exclusive creation, then the text through a temporary file and a rename.
// Blocking; throws PelError.
QString writeBesideVideoSync(const QString& videoPath, const std::optional<QString>& language, const QString& text);
QCoro::Task<QString> writeBesideVideo(QString videoPath, std::optional<QString> language, QString text);
void deleteQuietly(const QString& path);

struct GeneratedSubtitle {
    qint64 jobId = 0;
    QString srtText;
};

class GeneratedSubtitleSaver {
public:
    GeneratedSubtitleSaver(db::AppDatabase& database, WorkflowRulesRun rules = {}, EpisodeSynopsisLoader synopses = {})
        : m_db(database), m_rules(std::move(rules)), m_synopses(std::move(synopses))
    {}

    // The saved path. Throws PelError (placeholder output) or SubtitleGenUserError.
    QCoro::Task<QString> save(GeneratedSubtitle completed, SubtitleGenJobSettings settings, QString videoPath);
    QCoro::Task<QString> reviewStatusFor(QString label, QString videoPath);
    QCoro::Task<> recordReviewItem(QString status, QString label, std::optional<QString> confidenceJson,
                                   QString savedPath, QString srtText, QString videoPath);
    // Never fails towards the caller.
    QCoro::Task<> verifyAgainstEpisode(QString srtText, QString videoPath);

private:
    db::AppDatabase& m_db;
    WorkflowRulesRun m_rules;
    EpisodeSynopsisLoader m_synopses;
};

}  // namespace pel
