// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything of a player surface that is not drawn: its players (one per
// source), their load states, the controller binding, the playback hold, the
// single-source reports and, with two sources, the compare coupling and the
// synchronisation that keeps B at A's position plus an offset. The widget
// (PelPlayerSurface) shows it; tests drive it with fake players and a clock
// they move by hand.

#include "database/access/TableWatch.h"
#include "media/player/PelPlayerController.h"
#include "media/player/PlayerBackend.h"
#include "media/player/PlayerLoadState.h"
#include "media/player/PlayerTypes.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pel::player {

class PlayingSurfaces;

// What a surface is given by its screen, fixed for its life.
struct PlayerSessionOptions {
    QList<PlayerSource> sources;
    QPointer<PelPlayerController> controller;
    bool autoSubtitles = false;
    bool autoplay = false;
    std::function<void(const QString& text, int sourceIndex)> onError;
};

// The subtitle core's shifter, handed in by the composition root: a subtitle
// file's bytes with every cue moved by `seconds`, in the file's format ("srt",
// "ass", "ssa" or "vtt") and encoding.
using SubtitleShifter = QByteArray(const QByteArray& bytes, const QString& format, double seconds);

// What the program hands every surface: made once in the composition root.
struct PlayerEnvironment {
    explicit PlayerEnvironment(SubtitleShifter& shifter) : shiftSubtitles(&shifter) {}

    PlayerFactory makePlayer;
    PlayingSurfaces* playing = nullptr;
    std::shared_ptr<db::WatchClock> clock;
    // Subtitle files beside a video (blocking; run off the interface thread).
    std::function<QList<SubtitleCandidate>(const QString& videoPath)> listSubtitles;
    // Whether nothing exists at a path (blocking; run off the interface thread).
    std::function<bool(const QString& path)> isMissing;
    // Folder for the shifted subtitle copies; the system's temporary folder when empty.
    QString tempFolder;
    // Set from the constructor's reference, so never null.
    SubtitleShifter* shiftSubtitles;
};

// The default helpers of the environment: the library's sidecar listing and
// a file-system lookup that follows links.
QList<SubtitleCandidate> sidecarSubtitles(const QString& videoPath);
bool pathIsMissing(const QString& path);

class PlayerSession : public QObject {
    Q_OBJECT
public:
    // Sync constants.
    static constexpr std::chrono::milliseconds kDriftPeriod{500};
    static constexpr int kDriftToleranceMs = 120;
    static constexpr int kLightRealignLimit = 3;
    static constexpr int kLeadBoundMs = 1500;
    static constexpr int kScrubWaitTicks = 4;
    static constexpr std::chrono::milliseconds kLandingDeadline{800};
    static constexpr std::chrono::milliseconds kLandingPoll{40};
    static constexpr int kLandingToleranceMs = 80;
    static constexpr int kResidualAdoptMaxMs = 10000;
    static constexpr std::chrono::milliseconds kLoneSideWait{200};
    static constexpr int kFrameStepMs = 42;

    PlayerSession(PlayerEnvironment environment, PlayerSessionOptions options, QObject* parent = nullptr);
    ~PlayerSession() override;

    // Opens every source once; the widget calls it when first shown.
    void open();
    // Releases everything in the stated order; later events change nothing.
    void dispose();
    bool isShown() const { return m_shown; }
    bool isOpened() const { return m_opened; }

    int sourceCount() const { return int(m_options.sources.size()); }
    bool isCompare() const { return sourceCount() == 2; }
    const PlayerSource& source(int i) const { return m_options.sources[i]; }
    PlayerBackend* player(int i) const { return i < int(m_players.size()) ? m_players[size_t(i)].get() : nullptr; }
    PlayerLoadState* loadState(int i) const
    {
        return i < int(m_loadStates.size()) ? m_loadStates[size_t(i)].get() : nullptr;
    }
    PelPlayerController* controller() const { return m_options.controller; }

    // --- controls of the surface ---------------------------------------------
    QCoro::Task<> togglePlay();
    QCoro::Task<> stepFrame(int direction);
    void setVolume(int sourceIndex, double volume);
    void setMuted(int sourceIndex, bool muted);
    void applyVolume(int sourceIndex);
    void setPosition(double ms);
    void setDragging(bool dragging) { m_dragging = dragging; }
    // The slider was let go at `ms`: the surface seeks there.
    QCoro::Task<> endDrag(double ms);

    double volume(int i) const { return m_volumes.value(i); }
    bool muted(int i) const { return m_muted.value(i); }
    double shownPosition() const { return m_shownPosition; }
    double durationMs() const { return m_durationMs; }
    bool dragging() const { return m_dragging; }
    bool playing() const { return m_playingFlag; }
    bool holdingPlayback() const { return m_holdingPlayback; }
    qint64 positionA() const { return m_positionA; }
    qint64 positionB() const { return m_positionB; }
    qint64 durationA() const { return m_durationA; }
    qint64 durationB() const { return m_durationB; }
    bool bufferingA() const { return m_bufferingA; }
    bool bufferingB() const { return m_bufferingB; }
    const QList<SubtitleCandidate>& subtitleCandidates(int i) const { return m_candidates[i]; }
    const std::optional<QString>& selectedSubtitle(int i) const { return m_selectedSubtitle[i]; }
    std::optional<QString> subtitleOffsetFile(int i) const { return m_offsetFiles[i]; }

    // --- handlers bound into the controller ------------------------------------
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(qint64 targetUs);
    QCoro::Task<> setSubtitleTrack(int sourceIndex, std::optional<QString> subtitle);
    QCoro::Task<> setSubtitleOffset(int sourceIndex, double seconds);
    QCoro::Task<> setOffsetMsHandler(int sourceIndex, int ms);
    QCoro::Task<> nudgeOffsetMs(int deltaMs);
    QCoro::Task<> captureSyncPoint();
    QCoro::Task<> resetOffset();
    QCoro::Task<> scrubSide(bool sideIsA, int deltaMs);
    QCoro::Task<std::optional<QByteArray>> screenshot(int sourceIndex);

    // --- two-source synchronisation -------------------------------------------
    QCoro::Task<> requestRealign(std::optional<double> targetMs, bool resume);
    void startDriftMonitor();
    void stopDriftMonitor();
    bool driftMonitorRunning() const;
    void checkDrift();
    qint64 expectedPositionB(qint64 aMs) const;
    qint64 measuredDriftMs() const;
    int offsetMs(int i) const { return m_offsets.value(i); }
    bool realigning() const { return m_realigning; }
    bool pendingAdoption() const { return m_pendingAdoption; }
    int lightRealignCount() const { return m_lightRealigns; }
    int leadMs() const { return m_leadMs; }
    int realignmentsRun() const { return m_realignmentsRun; }

signals:
    // The view should be drawn again (not sent for position reports).
    void viewChanged();
    // The position value moved (ms): the position text, slider and strip follow it.
    void positionValueChanged(double ms);
    // A notice for the user, shown while the screen is open.
    void noticeRequested(const QString& title, const QString& text);

private:
    struct Completion;
    using CompletionPtr = std::shared_ptr<Completion>;

    void watchSingleSource();
    void watchComparePair();
    void onComparePlayingChanged();
    void loneSideTimerFired();
    void setPlaybackHold(bool flag);
    void setPlayingFlag(bool playing);
    void bindController();
    QCoro::Task<> openSource(int i);
    QCoro::Task<> checkFileExists(int i);
    QCoro::Task<> loadSourceSubtitles(int i);
    QCoro::Task<> realignBoth(std::optional<double> targetMs, bool resume);
    QCoro::Task<> runQueued(CompletionPtr previous, CompletionPtr mine, std::optional<double> targetMs, bool resume,
                            bool plain);
    void adoptMeasuredOffset(const QString& reason);
    void lightRealign(const QString& reason);
    QCoro::Task<> sleepFor(std::chrono::milliseconds wait);
    void reportError(int i, const QString& text);
    qint64 reportedMs(int i) const;
    void requirePair() const;
    void detach(QCoro::Task<> task, const char* what);
    QString tempFolder() const;

    PlayerEnvironment m_env;
    PlayerSessionOptions m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_shown = false;
    bool m_opened = false;
    bool m_disposed = false;

    std::vector<std::unique_ptr<PlayerBackend>> m_players;
    std::vector<std::unique_ptr<PlayerLoadState>> m_loadStates;
    QList<double> m_volumes;
    QList<bool> m_muted;
    QList<QList<SubtitleCandidate>> m_candidates;
    QList<std::optional<QString>> m_selectedSubtitle;
    QList<std::optional<QString>> m_offsetFiles;
    QList<QStringList> m_writtenOffsetFiles;
    QList<bool> m_offsetFailureShown;
    QList<int> m_offsets;
    QList<QMetaObject::Connection> m_subscriptions;

    double m_shownPosition = 0;
    double m_durationMs = 0;
    bool m_dragging = false;
    bool m_playingFlag = false;
    bool m_holdingPlayback = false;
    qint64 m_positionA = 0, m_positionB = 0, m_durationA = 0, m_durationB = 0;  // microseconds
    bool m_bufferingA = false, m_bufferingB = false;
    std::unique_ptr<db::WatchClock::Timer> m_loneSideTimer;
    std::optional<std::chrono::milliseconds> m_lastReportA, m_lastReportB;

    // Sync state.
    bool m_realigning = false;
    bool m_pendingAdoption = false;
    std::optional<std::chrono::milliseconds> m_scrubTime;
    int m_ticksWaited = 0;
    int m_lightRealigns = 0;
    int m_leadMs = 0;
    std::optional<std::chrono::milliseconds> m_lastLightRealign;
    CompletionPtr m_chain;
    CompletionPtr m_waitingPlain;
    std::unique_ptr<db::WatchClock::Timer> m_driftTimer;
    bool m_driftRunning = false;
    int m_realignmentsRun = 0;

    struct Sleep;
    QList<std::shared_ptr<Sleep>> m_sleeps;
};

// The format a subtitle file is shifted in, by its extension: srt, ass, ssa or
// vtt; anything else is taken as SRT.
QString subtitleShiftFormat(const QString& path);

}  // namespace pel::player
