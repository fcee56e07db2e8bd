// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A player of one source over the libmpv client API. libmpv calls back on its
// own threads; those callbacks only post to this object's thread, where the
// events are read and turned into signals. Commands go out asynchronously and
// their replies complete the awaiting coroutines.
//
// With a video output the player renders through libmpv's software render
// API into a QImage (no GPU is needed); the first successful render is the
// first frame. Without one ("vo" null) the first playback restart is.
//
// libmpv refuses to start unless LC_NUMERIC is "C" (the program's main sets it).

#include "media/player/PlayerBackend.h"

#include <QHash>
#include <QImage>
#include <QPromise>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

struct mpv_handle;
struct mpv_render_context;
struct mpv_node;

namespace pel::player {

class MpvPlayer final : public PlayerBackend {
    Q_OBJECT
public:
    struct Options {
        bool videoOutput = true;
        // Audio output list before the surface sets its own; tests pass "null".
        QString audioOutput;
    };

    // Throws PelError when libmpv cannot make a player.
    explicit MpvPlayer(Options options, QObject* parent = nullptr);
    ~MpvPlayer() override;

    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<> open(PlayerSource source, bool play) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(qint64 ms) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setSubtitle(std::optional<QString> path) override;
    QCoro::Task<std::optional<QByteArray>> screenshot() override;
    void dispose() override;

    bool isPlaying() const override { return m_playing; }
    qint64 position() const override { return m_positionUs; }
    QImage frame() const override { return m_frame; }
    void setViewSize(QSize size) override;

    qint64 duration() const { return m_durationUs; }
    bool isDisposed() const { return m_mpv == nullptr; }
    // Any property as text (for tests and diagnostics); none when unreadable.
    std::optional<QString> propertyText(const char* name) const;

private:
    struct Reply {
        int error = 0;
        QVariant value;
    };
    using Converter = std::function<QVariant(const mpv_node*)>;

    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void drainEvents();
    void renderFrame();
    void handleProperty(quint64 id, const void* data, int format);
    void updatePlaying();
    void prepareOpen(const PlayerSource& source, bool play);
    QCoro::Task<Reply> command(QStringList args, Converter convert = {});
    QCoro::Task<Reply> setPropertyAsync(QString name, QString value);
    void finishReply(quint64 id, int error, const mpv_node* result);
    void failAllPending();
    void requireAlive() const;

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    Options m_options;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<bool> m_renderQueued{false};
    quint64 m_nextReply = 100;
    struct Pending;
    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    // Commands that need a loaded file (adding a subtitle, seeking) wait here until the
    // file has loaded or ended, or the player is disposed.
    std::vector<std::shared_ptr<QPromise<void>>> m_loadWaiters;
    void settleLoadWaiters();
    // Waits until the file has loaded or ended; false when the player went meanwhile.
    QCoro::Task<bool> loadSettled();
    bool m_opening = false;  // a file asked for has neither loaded nor ended yet

    bool m_loaded = false;
    bool m_paused = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_frameWanted = false;
    bool m_firstFrameSent = false;
    qint64 m_positionUs = 0;
    qint64 m_durationUs = 0;
    QSize m_videoSize;
    QSize m_viewSize;
    QImage m_frame;
};

}  // namespace pel::player
