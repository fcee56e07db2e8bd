// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One media player of one source, as the player surface and the compare sync
// use it. The program's is libmpv (MpvPlayer); tests drive fakes. Reports
// arrive as signals on the interface thread.

#include "media/player/PlayerTypes.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace pel::player {

class PlayerBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Completes once the player took the value; a failure is the caller's to ignore.
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
    // Loads the file or URL, playing at once or staying paused. Completes when
    // the player accepted the file; what it finds in it comes as reports.
    virtual QCoro::Task<> open(PlayerSource source, bool play) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(qint64 ms) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    // Shows the subtitle file, or no subtitles.
    virtual QCoro::Task<> setSubtitle(std::optional<QString> path) = 0;
    // The current frame as encoded image bytes, or none.
    virtual QCoro::Task<std::optional<QByteArray>> screenshot() = 0;
    // Stops and frees the player; reports stop and later calls fail.
    virtual void dispose() = 0;

    virtual bool isPlaying() const = 0;
    // The latest reported position, microseconds.
    virtual qint64 position() const = 0;

    // The video output: the latest rendered picture, and the size the view
    // shows it at (pixels); players without an output give none.
    virtual QImage frame() const { return {}; }
    virtual void setViewSize(QSize) {}

signals:
    void positionChanged(qint64 us);
    void durationChanged(qint64 us);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void tracksChanged(const pel::player::PlayerTracks& tracks);
    void errorReported(const QString& text);
    // The first picture was rendered (once per player); or the output failed.
    void firstFrame();
    void videoFailed(const QString& error);
    void frameReady();
};

using PlayerFactory = std::function<std::unique_ptr<PlayerBackend>()>;

}  // namespace pel::player
