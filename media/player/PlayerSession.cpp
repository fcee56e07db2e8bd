// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PlayerSession.h"

#include "core/fs/FileOperations.h"
#include "core/types/PelError.h"
#include "library/scan/ScanSupport.h"
#include "media/player/PlayingSurfaces.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

namespace pel::player {

using std::chrono::milliseconds;

// Runs one or two players behind a surface: open() makes them, loads their sources and routes
// their reports to the load states, the view and the controller. With one source the controls go
// straight to its player. With two, m_offsets[1] is B's position minus A's, and seeks and starts
// pass through a queue of realignments that place both sides. While the pair plays, a drift check
// corrects B or takes over the offset it measures. Coroutines keep a copy of m_alive and test it
// after a wait before they touch the session, which may have gone meanwhile.
QList<SubtitleCandidate> sidecarSubtitles(const QString& videoPath)
{
    QList<SubtitleCandidate> out;
    for (const auto& s : SubtitleSidecars::listForVideo(videoPath))
        out << SubtitleCandidate{s.path, s.language};
    return out;
}

bool pathIsMissing(const QString& path)
{
    // QFileInfo follows links: a dangling link counts as missing too.
    return !QFileInfo::exists(path);
}

// A realignment's completion, kept with the failure it ended in.
struct PlayerSession::Completion {
    QPromise<void> promise;
    QFuture<void> future;
    // Kept beside the future, not in it: the next run in the queue awaits the future and goes on
    // regardless, while requestRealign() rethrows this to its own callers.
    std::exception_ptr error;
    // Started at once, so the future can be awaited before the work begins.
    Completion()
    {
        promise.start();
        future = promise.future();
    }
    void finish()
    {
        // A second call does nothing.
        if (!future.isFinished())
            promise.finish();
    }
};

struct PlayerSession::Sleep {
    QPromise<void> promise;
    std::unique_ptr<db::WatchClock::Timer> timer;
    bool finished = false;
    void finish()
    {
        // Both the timer and dispose() may end a sleep; the first one counts.
        if (finished)
            return;
        finished = true;
        promise.finish();
    }
};

PlayerSession::PlayerSession(PlayerEnvironment environment, PlayerSessionOptions options, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_options(std::move(options))
{
    // The rest of the class relies on this: index 0 exists, and index 1 exists exactly when a pair
    // is compared.
    if (m_options.sources.isEmpty() || m_options.sources.size() > 2)
        throw PelError(QStringLiteral("A player surface takes one or two sources."));
    // Whatever the environment leaves out gets its real counterpart here, so later code uses these
    // three without a test.
    if (!m_env.clock)
        m_env.clock = std::make_shared<db::SteadyWatchClock>();
    if (!m_env.listSubtitles)
        m_env.listSubtitles = &sidecarSubtitles;
    if (!m_env.isMissing)
        m_env.isMissing = &pathIsMissing;
    const int n = sourceCount();
    for (int i = 0; i < n; ++i) {
        // Volumes run from 0 to 100: a stored 130 becomes 100.
        m_volumes << double(std::clamp(m_options.sources[i].volume, 0, 100));
        m_muted << m_options.sources[i].muted;
        m_candidates << QList<SubtitleCandidate>();
        m_selectedSubtitle << std::nullopt;
        m_offsetFiles << std::nullopt;
        m_writtenOffsetFiles << QStringList();
        m_offsetFailureShown << false;
        // The first source is the reference, so its offset is 0 whatever its options say.
        m_offsets << (i == 0 ? 0 : m_options.sources[i].offsetMs);
    }
    // An already finished link, so the first realignment in the queue has nothing to wait for.
    m_chain = std::make_shared<Completion>();
    m_chain->finish();
    m_loneSideTimer = m_env.clock->timer([this]() { loneSideTimerFired(); });
    m_driftTimer = m_env.clock->timer([this]() {
        // A tick already on its way when the monitor was stopped must not arm the timer again.
        if (!m_driftRunning)
            return;
        // Armed before the check, so that its early returns cannot end the monitoring.
        m_driftTimer->start(kDriftPeriod);
        checkDrift();
    });
}

PlayerSession::~PlayerSession()
{
    // Runs while *m_alive is still true, and the owner may also call it long before destruction;
    // that is why coroutines test m_shown or m_disposed as well.
    dispose();
    *m_alive = false;
}

// The task and a copy of the label travel as parameters, so they live in the coroutine's own
// frame. Captures would die with the lambda at the end of this call.
void PlayerSession::detach(QCoro::Task<> task, const char* what)
{
    // Started now, finished whenever; a failure is logged, never thrown.
    [](QCoro::Task<> t, QByteArray label) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[PelPlayerSurface]" << label << "failed:" << errorText(e);
        }
    }(std::move(task), QByteArray(what));
}

// --- opening -------------------------------------------------------------------

void PlayerSession::open()
{
    // Opens once; neither a second call nor one after dispose() does anything.
    if (m_opened || m_disposed)
        return;
    m_opened = true;
    m_shown = true;
    const int n = sourceCount();
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<PlayerBackend> p;
        try {
            p = m_env.makePlayer();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[PelPlayerSurface] no player:" << errorText(e);
        }
        // A player that could not be made leaves a null entry, so that index i means the same
        // source in the lists of players, states and options. Later code must test for it.
        m_players.push_back(std::move(p));
    }
    for (auto& p : m_players) {
        if (!p)
            continue;
        detach(p->setProperty(QStringLiteral("target-colorspace-hint"), QStringLiteral("yes")), "colour hint");
        // mpv tries the outputs in this order; the last, null, lets a file play on a machine
        // without working sound.
        detach(p->setProperty(QStringLiteral("ao"), QStringLiteral("pipewire,pulse,alsa,null")), "audio output");
    }
    for (int i = 0; i < n; ++i) {
        const PlayerSource& s = m_options.sources[i];
        // An address is shown and copied without its user info or query.
        auto state = std::make_unique<PlayerLoadState>(loggablePath(s.path), playerSourceLabel(s), m_env.clock);
        // The load states are made for all sources before the first is opened, because
        // openSource() takes its pointer from this list.
        connect(state.get(), &PlayerLoadState::changed, this, &PlayerSession::viewChanged);
        m_loadStates.push_back(std::move(state));
    }
    for (int i = 0; i < n; ++i)
        detach(openSource(i), "open");
    if (isCompare())
        watchComparePair();
    else
        watchSingleSource();
    // Bound last, so a screen cannot call an operation before the players, states and report
    // handlers are in place.
    bindController();
    emit viewChanged();
}

QCoro::Task<> PlayerSession::openSource(int i)
{
    auto alive = m_alive;
    PlayerBackend* p = m_players[size_t(i)].get();
    PlayerLoadState* state = m_loadStates[size_t(i)].get();
    if (!p) {
        // The failure is shown for this source alone; the other side of a pair still opens.
        state->noteFailure(QStringLiteral("The video player could not be started."));
        co_return;
    }
    // Connected before the file is opened, so that an early first frame or failure is not missed.
    connect(p, &PlayerBackend::firstFrame, state, &PlayerLoadState::noteFirstFrame);
    connect(p, &PlayerBackend::videoFailed, state, &PlayerLoadState::noteFailure);
    // A pair opens paused: play() must first place both sides at their offset.
    const bool autoplay = m_options.autoplay && sourceCount() == 1;
    // A copy, since m_options may be gone by the time the awaited calls go on.
    const PlayerSource source = m_options.sources[i];
    // Runs beside the opening, so a slow drive does not hold up the player.
    detach(checkFileExists(i), "file check");
    applyVolume(i);
    detach(loadSourceSubtitles(i), "subtitles");
    try {
        co_await p->open(source, autoplay);
    } catch (const std::exception& e) {
        // The state pointer is used only after this test, because the session owns the state.
        if (*alive && m_shown)
            state->noteFailure(errorText(e));
        co_return;
    }
    if (!*alive || !m_shown)
        co_return;
    // Places B at its offset from A's start: an offset of 1500 seeks B to 1500 ms, while -300
    // leaves it at 0.
    if (i > 0 && m_offsets[i] != 0)
        detach(p->seek(std::max(0, m_offsets[i])), "start offset");
}

QCoro::Task<> PlayerSession::checkFileExists(int i)
{
    const QString path = m_options.sources[i].path;
    // An address is not a path on disk, and looking it up would report it missing.
    if (path.contains(QLatin1String("://")))
        co_return;
    auto alive = m_alive;
    // The job gets copies of the function and the path, so it never reaches into the session from
    // a pool thread.
    auto lookup = m_env.isMissing;
    bool missing = false;
    try {
        std::function<bool()> job = [lookup, path]() { return lookup(path); };
        missing = co_await runInPool(std::move(job));
    } catch (...) {
        // A lookup that failed says nothing about the file, so no phase is set.
        co_return;
    }
    if (*alive && m_shown && missing)
        m_loadStates[size_t(i)]->noteMissing();
}

QCoro::Task<> PlayerSession::loadSourceSubtitles(int i)
{
    auto alive = m_alive;
    const PlayerSource source = m_options.sources[i];
    PlayerBackend* p = m_players[size_t(i)].get();
    // A subtitle named by the source wins, and the folder is then not searched, so the candidates
    // stay empty.
    if (source.subtitlePath && !source.subtitlePath->isEmpty()) {
        co_await p->setSubtitle(*source.subtitlePath);
        if (*alive && m_shown) {
            // Recorded once the player has taken the file. If setSubtitle() throws, the selection
            // stays as it was and detach() logs the failure.
            m_selectedSubtitle[i] = source.subtitlePath;
            emit viewChanged();
        }
        co_return;
    }
    if (!m_options.autoSubtitles || source.isUrl())
        co_return;
    auto list = m_env.listSubtitles;
    const QString path = source.path;
    std::function<QList<SubtitleCandidate>()> job = [list, path]() { return list(path); };
    QList<SubtitleCandidate> found = co_await runInPool(std::move(job));
    if (!*alive || !m_shown)
        co_return;
    // Published before one is chosen, so the menu has its entries even when no candidate is
    // preferred or the chosen one fails to load.
    m_candidates[i] = found;
    emit viewChanged();
    const auto chosen = preferredSubtitle(found);
    if (!chosen)
        co_return;
    co_await p->setSubtitle(chosen->path);
    if (*alive && m_shown) {
        m_selectedSubtitle[i] = chosen->path;
        emit viewChanged();
    }
}

void PlayerSession::reportError(int i, const QString& text)
{
    // The load state gathers the text for its report; the owner's callback gets the same text with
    // the source's index.
    m_loadStates[size_t(i)]->noteError(text);
    if (m_options.onError)
        m_options.onError(text, i);
}

void PlayerSession::watchSingleSource()
{
    PlayerBackend* p = m_players[0].get();
    if (!p)
        return;
    PlayerLoadState* state = m_loadStates[0].get();
    m_subscriptions << connect(p, &PlayerBackend::positionChanged, this, [this](qint64 us) {
        // During a drag the shown position belongs to the user, and a report would pull the handle
        // back. The controller still gets the report below.
        if (!m_dragging && m_shown)
            setPosition(double(us / 1000));
        if (m_options.controller)
            m_options.controller->setPosition(us);
    });
    m_subscriptions << connect(p, &PlayerBackend::durationChanged, this, [this, state](qint64 us) {
        state->noteLength(us);
        if (m_shown) {
            m_durationMs = double(us) / 1000.0;
            emit viewChanged();
        }
        if (m_options.controller)
            m_options.controller->setDuration(us);
    });
    m_subscriptions << connect(p, &PlayerBackend::playingChanged, this, [this](bool playing) {
        // Before the m_shown test, so that the hold follows the player itself and not what the
        // view shows.
        setPlaybackHold(playing);
        if (m_shown && m_playingFlag != playing) {
            m_playingFlag = playing;
            emit viewChanged();
        }
        if (m_options.controller)
            m_options.controller->setPlaying(playing);
    });
    m_subscriptions << connect(p, &PlayerBackend::bufferingChanged, state, &PlayerLoadState::noteBuffering);
    m_subscriptions << connect(p, &PlayerBackend::tracksChanged, state, [state](const PlayerTracks& t) {
        state->noteTracks(t.hasRealAudio(), t.hasRealVideo());
    });
    m_subscriptions << connect(p, &PlayerBackend::errorReported, this, [this](const QString& t) { reportError(0, t); });
    // A player that started while it was being opened has reported it already.
    if (p->isPlaying())
        emit p->playingChanged(true);
}

void PlayerSession::watchComparePair()
{
    PlayerBackend* a = m_players[0].get();
    PlayerBackend* b = m_players[1].get();
    // Without both players there is nothing to compare, so neither side's reports are connected.
    if (!a || !b)
        return;
    // The same handlers on each side; only the fields they write differ.
    for (int i = 0; i < 2; ++i) {
        const bool sideA = i == 0;
        PlayerBackend* p = m_players[size_t(i)].get();
        PlayerLoadState* state = m_loadStates[size_t(i)].get();
        // These pointers lead to members of the session, so the handlers must not outlive it;
        // dispose() cuts the connections.
        std::optional<std::chrono::milliseconds>* lastReport = sideA ? &m_lastReportA : &m_lastReportB;
        qint64* position = sideA ? &m_positionA : &m_positionB;
        qint64* duration = sideA ? &m_durationA : &m_durationB;
        bool* buffering = sideA ? &m_bufferingA : &m_bufferingB;
        void (PelPlayerController::*setPosition)(qint64) =
            sideA ? &PelPlayerController::setPosition : &PelPlayerController::setPositionB;
        void (PelPlayerController::*setDuration)(qint64) =
            sideA ? &PelPlayerController::setDuration : &PelPlayerController::setDurationB;
        m_subscriptions << connect(p, &PlayerBackend::positionChanged, this,
                                   [this, lastReport, position, setPosition](qint64 us) {
                                       *lastReport = m_env.clock->now();
                                       if (m_shown) {
                                           *position = us;
                                           // The shown position is A's.
                                           emit positionValueChanged(double(m_positionA / 1000));
                                       }
                                       if (m_options.controller)
                                           (m_options.controller->*setPosition)(us);
                                   });
        m_subscriptions << connect(p, &PlayerBackend::durationChanged, this,
                                   [this, state, duration, setDuration](qint64 us) {
                                       state->noteLength(us);
                                       if (m_shown) {
                                           *duration = us;
                                           emit viewChanged();
                                       }
                                       if (m_options.controller)
                                           (m_options.controller->*setDuration)(us);
                                   });
        m_subscriptions << connect(p, &PlayerBackend::playingChanged, this, [this]() { onComparePlayingChanged(); });
        // Read by the lone side logic, which does not stop a side whose partner is only buffering.
        m_subscriptions << connect(p, &PlayerBackend::bufferingChanged, this, [buffering](bool f) { *buffering = f; });
        m_subscriptions << connect(p, &PlayerBackend::tracksChanged, state, [state](const PlayerTracks& t) {
            state->noteTracks(t.hasRealAudio(), t.hasRealVideo());
        });
    }
    m_subscriptions << connect(a, &PlayerBackend::errorReported, this, [this](const QString& t) { reportError(0, t); });
    m_subscriptions << connect(b, &PlayerBackend::errorReported, this, [this](const QString& t) { reportError(1, t); });
}

void PlayerSession::onComparePlayingChanged()
{
    if (!m_shown || !isCompare() || !m_players[0] || !m_players[1])
        return;
    // Both sides share this handler, so it reads both states instead of relying on the one that
    // changed.
    const bool a = m_players[0]->isPlaying();
    const bool b = m_players[1]->isPlaying();
    // Either side running is enough to hold playback.
    setPlaybackHold(a || b);
    if (a && b) {
        m_loneSideTimer->stop();
        setPlayingFlag(true);
    } else if (a != b) {
        // The two sides seldom start or stop at the same instant. The shown flag is left alone and
        // the other side gets a short wait to follow.
        m_loneSideTimer->stop();
        // With A playing and B buffering no timer starts, because B is expected to resume by
        // itself.
        const bool partnerBuffering = a ? m_bufferingB : m_bufferingA;
        if (!partnerBuffering)
            m_loneSideTimer->start(kLoneSideWait);
    } else {
        m_loneSideTimer->stop();
        setPlayingFlag(false);
    }
}

void PlayerSession::loneSideTimerFired()
{
    m_loneSideTimer->stop();
    if (!m_shown || !isCompare() || !m_players[0] || !m_players[1])
        return;
    // Read again, since either side may have changed during the wait.
    const bool a = m_players[0]->isPlaying();
    const bool b = m_players[1]->isPlaying();
    if (a == b)
        return;
    // The partner may have begun to buffer after the timer was started.
    if (a ? m_bufferingB : m_bufferingA)
        return;
    // Stops the side still running: A when a is true, otherwise B.
    detach(m_players[a ? 0 : 1]->pause(), "lone side pause");
    setPlayingFlag(false);
}

void PlayerSession::setPlayingFlag(bool playing)
{
    if (m_playingFlag == playing)
        return;
    m_playingFlag = playing;
    emit viewChanged();
    if (m_options.controller)
        m_options.controller->setPlaying(playing);
}

void PlayerSession::setPlaybackHold(bool flag)
{
    // Lets join() and leave() alternate strictly, however often the players report the same state.
    if (flag == m_holdingPlayback)
        return;
    m_holdingPlayback = flag;
    if (!m_env.playing)
        return;
    if (flag)
        m_env.playing->join(this);
    else
        m_env.playing->leave(this);
}

void PlayerSession::bindController()
{
    if (!m_options.controller)
        return;
    PlayerOperationSlots s;
    // The handlers capture this session; dispose() unbinds them before it goes.
    s.play = [this]() { return play(); };
    s.pause = [this]() { return pause(); };
    s.seek = [this](qint64 us) { return seek(us); };
    s.setSubtitleTrack = [this](int i, std::optional<QString> sub) { return setSubtitleTrack(i, std::move(sub)); };
    s.setSubtitleOffset = [this](int i, double seconds) { return setSubtitleOffset(i, seconds); };
    s.setOffsetMs = [this](int i, int ms) { return setOffsetMsHandler(i, ms); };
    // For one source these four stay empty, and the controller answers such a call with its "not
    // available on this surface" error.
    if (isCompare()) {
        s.nudgeOffsetMs = [this](int d) { return nudgeOffsetMs(d); };
        s.captureSyncPoint = [this]() { return captureSyncPoint(); };
        s.resetOffset = [this]() { return resetOffset(); };
        s.scrubSide = [this](bool sideIsA, int d) { return scrubSide(sideIsA, d); };
    }
    s.screenshot = [this](int i) { return screenshot(i); };
    m_options.controller->bind(std::move(s));
}

// --- disposal ------------------------------------------------------------------

void PlayerSession::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that a call coming back in during the steps below returns at once.
    m_disposed = true;
    // Releases the hold here, because the playing reports that would do it are cut off below.
    setPlaybackHold(false);
    m_shown = false;
    m_loneSideTimer->stop();
    stopDriftMonitor();
    if (m_options.controller)
        m_options.controller->unbind();
    // Reports are cut before the players are disposed, so that stopping them does not run the
    // handlers of a session half taken down.
    for (const auto& c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    for (auto& p : m_players)
        if (p) {
            disconnect(p.get(), nullptr, this, nullptr);
            p->dispose();
        }
    // firstFrame and videoFailed are connected straight to the load states, which ignore them once
    // disposed.
    for (auto& s : m_loadStates)
        s->dispose();
    // After the players, which may still have a shifted subtitle file open.
    for (const QStringList& files : std::as_const(m_writtenOffsetFiles))
        for (const QString& f : files)
            removeFile(f);
    // Waits still pending end now; their coroutines see the session gone.
    const auto sleeps = std::exchange(m_sleeps, {});
    // Walks a list already taken out of m_sleeps, so ending a sleep cannot change it underfoot.
    for (const auto& s : sleeps) {
        // The timer goes first and can no longer fire into a finished sleep.
        s->timer.reset();
        s->finish();
    }
}

// --- controls --------------------------------------------------------------------

QCoro::Task<> PlayerSession::togglePlay()
{
    if (m_playingFlag)
        co_await pause();
    else
        co_await play();
}

QCoro::Task<> PlayerSession::stepFrame(int direction)
{
    const double target =
        std::clamp(m_shownPosition + direction * double(kFrameStepMs), 0.0, std::max(0.0, m_durationMs));
    // seek() takes microseconds: 1041 ms is passed as 1041000.
    co_await seek(roundHalfAway(target) * 1000);
}

void PlayerSession::setVolume(int sourceIndex, double volume)
{
    checkSourceIndex(sourceIndex, sourceCount());
    // Kept even while the source is muted; applyVolume() decides what the player gets.
    m_volumes[sourceIndex] = std::clamp(volume, 0.0, 100.0);
    emit viewChanged();
    applyVolume(sourceIndex);
}

void PlayerSession::setMuted(int sourceIndex, bool muted)
{
    checkSourceIndex(sourceIndex, sourceCount());
    m_muted[sourceIndex] = muted;
    emit viewChanged();
    applyVolume(sourceIndex);
}

void PlayerSession::applyVolume(int sourceIndex)
{
    PlayerBackend* p = player(sourceIndex);
    if (!p)
        return;
    // Muting sends 0 and leaves m_volumes alone, so unmuting brings the old volume back.
    detach(p->setVolume(m_muted[sourceIndex] ? 0.0 : m_volumes[sourceIndex]), "volume");
}

void PlayerSession::setPosition(double ms)
{
    // Changes the shown position only; the player is not sought.
    m_shownPosition = ms;
    emit positionValueChanged(ms);
}

QCoro::Task<> PlayerSession::endDrag(double ms)
{
    // Cleared before the seek, so the reports it causes move the shown position again.
    m_dragging = false;
    co_await seek(roundHalfAway(std::max(0.0, ms)) * 1000);
}

// --- handlers ---------------------------------------------------------------------

void PlayerSession::requirePair() const
{
    if (!m_players.size() || m_players.size() < 2 || !m_players[0] || !m_players[1])
        throw PelError(QStringLiteral("The video players of this comparison could not be started."));
}

qint64 PlayerSession::reportedMs(int i) const
{
    const PlayerBackend* p = player(i);
    // The latest report, which may lag behind the player; a missing player counts as being at 0.
    return p ? p->position() / 1000 : 0;
}

QCoro::Task<> PlayerSession::play()
{
    if (isCompare()) {
        requirePair();
        auto alive = m_alive;
        // Resuming goes through the queue, so both sides are first placed at the offset and then
        // started together.
        co_await requestRealign(std::nullopt, true);
        // Reached only when the realignment succeeded; a failed start throws past it and leaves
        // the monitor off.
        if (*alive)
            startDriftMonitor();
        co_return;
    }
    auto alive = m_alive;
    // The liveness test stands before the list is touched, because the await in the previous round
    // may have seen the session go.
    for (size_t i = 0; *alive && i < m_players.size(); ++i)
        if (PlayerBackend* p = m_players[i].get())
            co_await p->play();
}

QCoro::Task<> PlayerSession::pause()
{
    if (isCompare()) {
        requirePair();
        // Stopped first, so that no drift check seeks B while the sides are pausing.
        stopDriftMonitor();
        // Both requests go out before either is awaited; awaiting A first would let B run on for
        // that time.
        auto a = m_players[0]->pause();
        auto b = m_players[1]->pause();
        co_await a;
        co_await b;
        co_return;
    }
    auto alive = m_alive;
    for (size_t i = 0; *alive && i < m_players.size(); ++i)
        if (PlayerBackend* p = m_players[i].get())
            co_await p->pause();
}

QCoro::Task<> PlayerSession::seek(qint64 targetUs)
{
    if (isCompare()) {
        // The target is a position of A; B's follows from the offset.
        co_await requestRealign(double(targetUs / 1000), false);
        co_return;
    }
    // The surface may go while a player seeks: nothing of it is touched then.
    auto alive = m_alive;
    const qint64 ms = targetUs / 1000;
    for (int i = 0; *alive && i < sourceCount(); ++i)
        if (PlayerBackend* p = player(i))
            co_await p->seek(std::max<qint64>(0, ms + m_offsets[i]));
}

QCoro::Task<std::optional<QByteArray>> PlayerSession::screenshot(int sourceIndex)
{
    checkSourceIndex(sourceIndex, sourceCount());
    PlayerBackend* p = player(sourceIndex);
    if (!p)
        co_return std::nullopt;
    std::optional<QByteArray> image = co_await p->screenshot();
    co_return image;
}

QCoro::Task<> PlayerSession::setSubtitleTrack(int sourceIndex, std::optional<QString> subtitle)
{
    checkSourceIndex(sourceIndex, sourceCount());
    PlayerBackend* p = player(sourceIndex);
    if (!p)
        co_return;
    auto alive = m_alive;
    if (!subtitle) {
        // Turning subtitles off counts as done even if the player objects. When a file is chosen
        // instead, a failure reaches the caller and the old selection stays.
        try {
            co_await p->setSubtitle(std::nullopt);
        } catch (...) {
        }
    } else {
        co_await p->setSubtitle(*subtitle);
    }
    if (*alive && m_shown) {
        m_selectedSubtitle[sourceIndex] = subtitle;
        emit viewChanged();
    }
}

QString PlayerSession::tempFolder() const
{
    return m_env.tempFolder.isEmpty() ? QDir::tempPath() : m_env.tempFolder;
}

QCoro::Task<> PlayerSession::setSubtitleOffset(int sourceIndex, double seconds)
{
    if (sourceIndex < 0 || sourceIndex >= sourceCount())
        co_return;
    // This is the original file, never a shifted copy, so offsets do not add up: 0.5 s followed by
    // 0.8 s gives 0.8 s.
    const std::optional<QString> selected = m_selectedSubtitle[sourceIndex];
    if (!selected || selected->isEmpty())
        co_return;
    PlayerBackend* p = player(sourceIndex);
    if (!p)
        co_return;
    auto alive = m_alive;
    // Remembered now and deleted only after its replacement is in use.
    const std::optional<QString> previous = m_offsetFiles[sourceIndex];
    try {
        // Less than a millisecond counts as none, so 0.0004 s goes back to the original file.
        if (std::abs(seconds) < 0.001) {
            co_await p->setSubtitle(*selected);
            if (!*alive)
                co_return;
            m_offsetFiles[sourceIndex].reset();
        } else {
            const QString path = *selected;
            const QString folder = tempFolder();
            // The job works on copies, as it runs on a pool thread while the session may change or
            // go.
            const auto shift = m_env.shiftSubtitles;
            // The path written, or the error (thrown across the pool it would lose its text).
            const std::function<std::pair<QString, QString>()> job = [path, seconds, folder, shift]() {
                QFile in(path);
                if (!in.open(QIODevice::ReadOnly))
                    return std::pair<QString, QString>({}, QStringLiteral("Could not read ") + path);
                const QByteArray bytes = in.readAll();
                if (in.error() != QFileDevice::NoError)
                    return std::pair<QString, QString>({}, QStringLiteral("Could not read ") + path);
                const QString format = subtitleShiftFormat(path);
                const QByteArray shifted = shift(bytes, format, seconds);
                // The ending keeps the subtitle format, and the X's are replaced to make the name
                // unique, so two shifts never share a file.
                QTemporaryFile out(folder + QStringLiteral("/pel_subtitle_offset_XXXXXX.") + format);
                // The file must outlive this object, since the player reads it later; the session
                // deletes it.
                out.setAutoRemove(false);
                if (!out.open() || out.write(shifted) < 0 || !out.flush())
                    return std::pair<QString, QString>({}, QStringLiteral("Could not write the shifted subtitles"));
                return std::pair<QString, QString>(out.fileName(), {});
            };
            const auto [written, failure] = co_await runInPool(std::move(job));
            if (written.isEmpty())
                throw PelError(failure);
            if (!*alive) {
                // No list is left to record the file in, so it is removed here.
                removeFile(written);
                co_return;
            }
            // Listed before the player is asked, so that dispose() deletes the file even if
            // loading it fails.
            m_writtenOffsetFiles[sourceIndex] << written;
            co_await p->setSubtitle(written);
            if (!*alive)
                co_return;
            m_offsetFiles[sourceIndex] = written;
        }
        // After a return to the original, m_offsetFiles is empty and the old copy goes too.
        if (previous && previous != m_offsetFiles[sourceIndex]) {
            removeFile(*previous);
            m_writtenOffsetFiles[sourceIndex].removeAll(*previous);
        }
        // A success arms the notice again; until then a run of failures, as when a slider is
        // moved, shows it once.
        m_offsetFailureShown[sourceIndex] = false;
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        qDebug().noquote() << "[PelPlayerSurface] subtitle offset failed:" << errorText(e);
        if (!m_offsetFailureShown[sourceIndex] && m_shown) {
            m_offsetFailureShown[sourceIndex] = true;
            emit noticeRequested(QStringLiteral("Could not apply the subtitle offset"),
                                 QStringLiteral("Try a smaller adjustment, or reopen the subtitle track."));
        }
    }
}

QCoro::Task<> PlayerSession::setOffsetMsHandler(int sourceIndex, int ms)
{
    checkSourceIndex(sourceIndex, sourceCount());
    // The first source is the reference and has no offset to set.
    if (sourceIndex == 0)
        co_return;
    m_offsets[sourceIndex] = ms;
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(ms);
    // No target and no resume: A is sought to where it already is, and B to its new distance from
    // it.
    co_await requestRealign(std::nullopt, false);
}

QCoro::Task<> PlayerSession::nudgeOffsetMs(int deltaMs)
{
    requirePair();
    // Nudges add up: an offset of 100 nudged by -40 becomes 60.
    m_offsets[1] += deltaMs;
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(m_offsets[1]);
    // While both play only B is sought, so A runs on without a break.
    if (m_players[0]->isPlaying() && m_players[1]->isPlaying()) {
        // The new offset gets the full number of correction tries.
        m_lightRealigns = 0;
        lightRealign(QStringLiteral("offset nudge %1 ms").arg(deltaMs));
        co_return;
    }
    co_await requestRealign(std::nullopt, false);
}

QCoro::Task<> PlayerSession::resetOffset()
{
    m_offsets[1] = 0;
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(0);
    co_await requestRealign(std::nullopt, false);
}

QCoro::Task<> PlayerSession::captureSyncPoint()
{
    // Takes the present distance as the offset: A at 5000 and B at 5200 give 200. Nothing is
    // sought, as both already stand where they should.
    const int offset = int(reportedMs(1) - reportedMs(0));
    m_offsets[1] = offset;
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(offset);
    co_return;
}

QCoro::Task<> PlayerSession::scrubSide(bool sideIsA, int deltaMs)
{
    requirePair();
    auto alive = m_alive;
    // Keeps checkDrift() away, which would otherwise undo the move as drift.
    m_realigning = true;
    const int side = sideIsA ? 0 : 1;
    const qint64 length = (side == 0 ? m_durationA : m_durationB) / 1000;
    qint64 target = reportedMs(side) + deltaMs;
    // A length of 0 means it is not known yet, and then only the lower bound holds. With a length
    // of 10000, a side at 9800 moved by 500 stops at 10000.
    target = std::max<qint64>(0, length > 0 ? std::min(target, length) : target);
    try {
        co_await m_players[size_t(side)]->seek(target);
    } catch (...) {
        if (*alive)
            m_realigning = false;
        throw;
    }
    if (!*alive)
        co_return;
    // The moved side counts with its target, because its report of the new position may not have
    // come yet.
    const qint64 newA = sideIsA ? target : reportedMs(0);
    const qint64 newB = sideIsA ? reportedMs(1) : target;
    m_offsets[1] = int(newB - newA);
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(m_offsets[1]);
    // checkDrift() waits for reports newer than this and then replaces the offset computed here
    // with the measured one.
    m_scrubTime = m_env.clock->now();
    m_ticksWaited = 0;
    m_pendingAdoption = true;
    m_realigning = false;
}

// --- synchronisation ------------------------------------------------------------

qint64 PlayerSession::expectedPositionB(qint64 aMs) const
{
    const qint64 x = aMs + m_offsets.value(1);
    const qint64 lengthB = m_durationB / 1000;
    // With B 8000 ms long, A at 9000 and an offset of 200, B is expected to rest at its end, 8000.
    // Without this limit, a shorter B would count as drifting.
    if (lengthB > 0)
        return std::clamp<qint64>(x, 0, lengthB);
    return std::max<qint64>(0, x);
}

qint64 PlayerSession::measuredDriftMs() const
{
    // Positive when B is ahead: with A at 1000, an offset of 200 and B at 1260, the drift is 60.
    return reportedMs(1) - expectedPositionB(reportedMs(0));
}

QCoro::Task<> PlayerSession::requestRealign(std::optional<double> targetMs, bool resume)
{
    if (!isCompare())
        co_return;
    // A plain request only puts B back in place: it neither moves A elsewhere nor starts playback.
    const bool plain = !targetMs && !resume;
    CompletionPtr mine;
    if (plain && m_waitingPlain) {
        // Joins the plain run that has not started yet. It reads the offset when it starts, so
        // several quick offset changes cost one seek and still end at the last value.
        mine = m_waitingPlain;
    } else {
        CompletionPtr previous = m_chain;
        mine = std::make_shared<Completion>();
        // Set before runQueued() is started, which may clear it again at once when the queue is
        // empty.
        if (plain)
            m_waitingPlain = mine;
        m_chain = mine;
        // Detached, so the queue moves on whether or not this caller is still waiting.
        detach(runQueued(previous, mine, targetMs, resume, plain), "realign");
    }
    QFuture<void> done = mine->future;
    co_await done;
    // Callers that joined this run get the same failure.
    if (mine->error)
        std::rethrow_exception(mine->error);
}

QCoro::Task<> PlayerSession::runQueued(CompletionPtr previous, CompletionPtr mine, std::optional<double> targetMs,
                                       bool resume, bool plain)
{
    auto alive = m_alive;
    QFuture<void> before = previous->future;
    co_await before;
    if (!*alive) {
        // Finished even though the session is gone, or those awaiting it would hang.
        mine->finish();
        co_return;
    }
    // From its start this run no longer takes joiners: it may have read the offset already, so a
    // later change needs a run of its own.
    if (plain && m_waitingPlain == mine)
        m_waitingPlain.reset();
    try {
        co_await realignBoth(targetMs, resume);
    } catch (...) {
        // Stored, not thrown, so that finish() below is reached and the next run can start.
        mine->error = std::current_exception();
    }
    mine->finish();
}

QCoro::Task<> PlayerSession::realignBoth(std::optional<double> targetMs, bool resume)
{
    requirePair();
    auto alive = m_alive;
    m_realigning = true;
    ++m_realignmentsRun;
    try {
        PlayerBackend* a = m_players[0].get();
        PlayerBackend* b = m_players[1].get();
        // Read before the seeks, which may change what the players report.
        const bool wasPlaying = a->isPlaying() || b->isPlaying();
        const qint64 lengthA = m_durationA / 1000;
        double aTarget = targetMs ? *targetMs : double(reportedMs(0));
        // Kept within A's length when that is known; B's target is worked out from the limited
        // value, so the pair stays together.
        aTarget = std::max(0.0, lengthA > 0 ? std::min(aTarget, double(lengthA)) : aTarget);
        const qint64 aMs = roundHalfAway(aTarget);
        const qint64 bMs = expectedPositionB(aMs);
        {
            // Both seeks are under way before either is awaited.
            auto sa = a->seek(aMs);
            auto sb = b->seek(bMs);
            co_await sa;
            co_await sb;
        }
        if (!*alive)
            co_return;
        // Moving players pass their targets without resting there, so waiting for a landing makes
        // no sense; what is left is the drift check's work.
        if (wasPlaying) {
            m_lightRealigns = 0;
            if (resume) {
                auto pa = a->play();
                auto pb = b->play();
                co_await pa;
                co_await pb;
                if (!*alive)
                    co_return;
            }
            m_realigning = false;
            co_return;
        }
        // Paused players should come to rest at their targets. Their reports arrive later than the
        // seek's completion, so they are polled up to a deadline.
        const auto deadline = m_env.clock->now() + kLandingDeadline;
        bool landed = false;
        for (;;) {
            if (std::abs(reportedMs(0) - aMs) <= kLandingToleranceMs &&
                std::abs(reportedMs(1) - bMs) <= kLandingToleranceMs) {
                landed = true;
                break;
            }
            // Running out of time is no error; the run goes on with landed false.
            if (m_env.clock->now() >= deadline)
                break;
            co_await sleepFor(kLandingPoll);
            // dispose() ends the sleep early, so a wake-up does not mean the time has passed.
            if (!*alive || m_disposed)
                co_return;
        }
        const qint64 residual = std::abs(measuredDriftMs());
        // Both sides came to rest near their targets, yet not quite at the offset. When they stay
        // paused, the distance really reached becomes the offset; when they are about to play, the
        // drift check handles it.
        if (landed && !resume && residual > kDriftToleranceMs && residual < kResidualAdoptMaxMs)
            adoptMeasuredOffset(QStringLiteral("realign residual %1 ms (paused, landed)").arg(residual));
        else
            m_lightRealigns = 0;
        if (resume) {
            auto pa = a->play();
            auto pb = b->play();
            co_await pa;
            co_await pb;
            if (!*alive)
                co_return;
        }
        m_realigning = false;
    } catch (...) {
        // The flag must not stay set after a failure, or checkDrift() would never act again.
        if (*alive)
            m_realigning = false;
        throw;
    }
}

void PlayerSession::adoptMeasuredOffset(const QString& reason)
{
    if (!isCompare())
        return;
    // With A at 10000, B at 10240 and an offset of 200, the offset becomes 240 and the drift 0.
    // Neither player is moved.
    const int measured = int(reportedMs(1) - reportedMs(0));
    // Both are cleared before the comparison, because the adoption is settled even if the offset
    // was already right.
    m_pendingAdoption = false;
    m_lightRealigns = 0;
    if (measured == m_offsets[1])
        return;
    qDebug().noquote() << QStringLiteral("compare: adopting measured offset %1 ms (was %2) — %3")
                              .arg(measured)
                              .arg(m_offsets[1])
                              .arg(reason);
    m_offsets[1] = measured;
    if (m_options.controller)
        m_options.controller->setOffsetMsValue(measured);
    if (m_shown)
        emit viewChanged();
}

void PlayerSession::startDriftMonitor()
{
    if (!isCompare() || m_disposed)
        return;
    m_driftRunning = true;
    m_driftTimer->start(kDriftPeriod);
}

void PlayerSession::stopDriftMonitor()
{
    m_driftRunning = false;
    if (m_driftTimer)
        m_driftTimer->stop();
}

bool PlayerSession::driftMonitorRunning() const
{
    return m_driftRunning;
}

void PlayerSession::checkDrift()
{
    // Positions read in the middle of a realignment or a scrub would look like drift.
    if (!m_shown || m_realigning || !isCompare() || m_players.size() < 2 || !m_players[0] || !m_players[1])
        return;
    if (m_pendingAdoption) {
        // Both sides must have reported since the scrub, or the old position would be measured.
        const bool reported = m_scrubTime && m_lastReportA && m_lastReportB && *m_lastReportA > *m_scrubTime &&
                              *m_lastReportB > *m_scrubTime;
        if (!reported) {
            ++m_ticksWaited;
            // A side may stay silent, as when paused, so after enough ticks the offset is taken
            // from what is known.
            if (m_ticksWaited < kScrubWaitTicks)
                return;
        }
        adoptMeasuredOffset(reported ? QStringLiteral("after nudge")
                                     : QStringLiteral("after nudge (timed out waiting for reports)"));
        return;
    }
    if (!(m_players[0]->isPlaying() && m_players[1]->isPlaying()))
        return;
    const qint64 drift = measuredDriftMs();
    if (std::abs(drift) > kDriftToleranceMs) {
        // B has not reported since the last correction, so this drift is the old one and
        // correcting it again would overshoot.
        if (m_lastLightRealign && (!m_lastReportB || *m_lastReportB <= *m_lastLightRealign))
            return;
        if (m_lightRealigns < kLightRealignLimit) {
            // An earlier correction did not hold, so the next aims ahead by what was missed: with
            // a lead of 0 and a drift of -80, B being behind, the lead becomes 80, limited to
            // kLeadBoundMs either way.
            if (m_lightRealigns > 0)
                m_leadMs = int(std::clamp<qint64>(m_leadMs - drift, -kLeadBoundMs, kLeadBoundMs));
            lightRealign(QStringLiteral("drift %1 ms").arg(drift));
            return;
        }
        // Further seeks would only keep disturbing B; with the offset adopted, the measured drift
        // is gone.
        adoptMeasuredOffset(QStringLiteral("light realign gave up after 3 (drift %1 ms)").arg(drift));
        return;
    }
    // Back within tolerance the tries start anew, while m_leadMs stays for the next correction.
    m_lightRealigns = 0;
}

void PlayerSession::lightRealign(const QString& reason)
{
    if (!isCompare() || m_players.size() < 2 || !m_players[1])
        return;
    // With A at 5000, an offset of 200 and a lead of 80, B is sent to 5280, to make up for the
    // time its seek takes.
    qint64 target = expectedPositionB(reportedMs(0)) + m_leadMs;
    const qint64 lengthB = m_durationB / 1000;
    if (lengthB > 0)
        target = std::clamp<qint64>(target, 0, lengthB);
    ++m_lightRealigns;
    // Noted before the seek is sent, so that a report coming after it counts as new.
    m_lastLightRealign = m_env.clock->now();
    qDebug().noquote() << QStringLiteral("compare: light realign #%1 → B %2 ms (lead %3 ms) — %4")
                              .arg(m_lightRealigns)
                              .arg(target)
                              .arg(m_leadMs)
                              .arg(reason);
    detach(m_players[1]->seek(target), "light realign");
}

QCoro::Task<> PlayerSession::sleepFor(milliseconds wait)
{
    auto sleep = std::make_shared<Sleep>();
    sleep->promise.start();
    QFuture<void> done = sleep->promise.future();
    // The sleep owns the timer and the timer owns this callback, so a strong pointer here would
    // keep all three alive in a circle.
    std::weak_ptr<Sleep> weak = sleep;
    sleep->timer = m_env.clock->timer([this, weak]() {
        if (auto s = weak.lock()) {
            m_sleeps.removeAll(s);
            s->finish();
        }
    });
    sleep->timer->start(wait);
    // Listed so that dispose() can end the wait early.
    m_sleeps << sleep;
    co_await done;
}

// --- subtitle shifting --------------------------------------------------------------

QString subtitleShiftFormat(const QString& path)
{
    // Only the last ending counts, in lower case: "film.en.ASS" gives "ass".
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* known : {"srt", "ass", "ssa", "vtt"})
        if (suffix == QLatin1String(known))
            return suffix;
    // An unknown ending such as "txt" is handled as srt, so the caller always gets one of the four
    // formats.
    return QStringLiteral("srt");
}

}  // namespace pel::player
