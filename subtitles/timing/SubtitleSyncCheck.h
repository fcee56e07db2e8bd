// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a subtitle's cues start when people speak in its video: the cue
// times against the video's speech onsets, one offset for the whole file with
// a verdict in plain words, kept in the preferences while the video is
// unchanged. At most two analyses run at once; a batch runs many in turn.

#include "core/settings/PreferencesAccess.h"
#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class SpeechOnsetDetector;
class SubtitleSpeechCache;

namespace syncnotes {
inline const QString noFfmpeg = QStringLiteral("FFmpeg not available");
inline const QString noSubtitle = QStringLiteral("Subtitle file not found");
inline const QString noCues = QStringLiteral("No subtitle cues parsed");
inline const QString noSpeech = QStringLiteral("No speech segments detected");
}  // namespace syncnotes

struct SyncCheckTools {
    ToolResolver ffmpeg = resolveBundledFfmpegPath;
    SpeechOnsetDetector* onsets = nullptr;
    const SubtitleSpeechCache* onsetCache = nullptr;  // none: always detected
};

bool needsShift(const AudioSyncResult& result);
bool shouldStoreSyncResult(const AudioSyncResult& result);
// The verdict of a finished search (step 14 of the analysis).
QString syncVerdictNote(qint64 onsets, qint64 cues, qint64 matched, double offset, double confidence,
                        std::optional<double> guess, qint64 guessMatches, qint64 zeroMatches, double overrun);

QCoro::Task<AudioSyncResult> analyzeSubtitleSync(SyncCheckTools tools, QString subtitlePath, QString videoPath);
QCoro::Task<> storeSyncResult(PreferencesAccess& preferences, AudioSyncResult result);
std::optional<AudioSyncResult> loadStoredSyncResult(const PreferencesAccess& preferences, const QString& subtitlePath,
                                                    const QString& videoPath);

// One library row's analysis, two at a time.
class SubtitleSyncService {
public:
    SubtitleSyncService(db::AppDatabase& database, PreferencesAccess& preferences, SyncCheckTools tools)
        : m_db(database), m_preferences(preferences), m_tools(std::move(tools))
    {}
    // None when the row is missing or has no subtitle.
    QCoro::Task<std::optional<AudioSyncResult>> analyze(QString kind, qint64 id, bool force);
    QCoro::Task<std::optional<AudioSyncResult>> analyzePair(QString subtitlePath, QString videoPath, bool force);
    // Unlinks the subtitle of the row of that video, while the video exists.
    QCoro::Task<> clearSubtitleLink(QString videoPath);
    int inFlight() const { return m_running; }

private:
    QCoro::Task<> acquire();
    void release();
    db::AppDatabase& m_db;
    PreferencesAccess& m_preferences;
    SyncCheckTools m_tools;
    int m_running = 0;
    std::deque<std::function<void()>> m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~SubtitleSyncService() { *m_alive = false; }
};

struct SyncBatchItem {
    QString kind;  // "episode" or "movie"
    qint64 id = 0;
    QString label;
    QString key() const { return kind + QLatin1Char(':') + QString::number(id); }
};

struct SubtitleSyncBatchState {
    bool running = false;
    int done = 0;
    int total = 0;
    QString currentLabel;
    QSet<QString> inProgress;
    QHash<QString, AudioSyncResult> results;
    QDateTime startedAt;
    QDateTime finishedAt;
};

// "n analyzed, k need a sync adjustment" or "n files analyzed, all in sync".
QString syncBatchSummary(int processed, int needingShift);

class SubtitleSyncBatch : public QObject {
    Q_OBJECT
public:
    // `notify` sends the end notice (title, summary); may be empty.
    SubtitleSyncBatch(SubtitleSyncService& service, std::function<QCoro::Task<>(QString, QString)> notify = {},
                      QObject* parent = nullptr)
        : QObject(parent), m_service(service), m_notify(std::move(notify))
    {}
    const SubtitleSyncBatchState& state() const { return m_state; }
    bool isRunning() const { return m_state.running; }
    // Runs to the end (the caller puts it under the job gate).
    QCoro::Task<> run(QList<SyncBatchItem> items, bool fresh);

signals:
    void stateChanged();

private:
    void publish(SubtitleSyncBatchState state);
    SubtitleSyncService& m_service;
    std::function<QCoro::Task<>(QString, QString)> m_notify;
    SubtitleSyncBatchState m_state;
};

}  // namespace pel
