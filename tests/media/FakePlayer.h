// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted player: records every command, answers at once, and reports
// only what the test tells it to (seeks land at once unless told otherwise).

#include "media/player/PlayerBackend.h"

#include <QStringList>

#include <functional>

namespace pel::test {

class FakePlayer final : public player::PlayerBackend {
public:
    QStringList calls;
    bool playingState = false;
    qint64 positionUs = 0;
    double volume = -1;
    bool landOnSeek = true;
    bool failSeek = false;
    bool failOpen = false;
    bool disposed = false;
    std::optional<QByteArray> shot;

    QCoro::Task<> setProperty(QString name, QString value) override
    {
        calls << QStringLiteral("set %1=%2").arg(name, value);
        co_return;
    }
    QCoro::Task<> open(player::PlayerSource source, bool play) override
    {
        calls
            << QStringLiteral("open %1 %2").arg(source.path, play ? QStringLiteral("play") : QStringLiteral("paused"));
        if (failOpen)
            throw PelErrorLike(QStringLiteral("cannot open"));
        if (play)
            setPlaying(true);
        co_return;
    }
    QCoro::Task<> play() override
    {
        calls << QStringLiteral("play");
        setPlaying(true);
        co_return;
    }
    QCoro::Task<> pause() override
    {
        calls << QStringLiteral("pause");
        setPlaying(false);
        co_return;
    }
    QCoro::Task<> seek(qint64 ms) override
    {
        calls << QStringLiteral("seek %1").arg(ms);
        if (failSeek)
            throw PelErrorLike(QStringLiteral("seek failed"));
        if (landOnSeek)
            report(ms);
        co_return;
    }
    QCoro::Task<> setVolume(double v) override
    {
        calls << QStringLiteral("volume %1").arg(v);
        volume = v;
        co_return;
    }
    QCoro::Task<> setSubtitle(std::optional<QString> path) override
    {
        calls << QStringLiteral("sub %1").arg(path.value_or(QStringLiteral("none")));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> screenshot() override
    {
        calls << QStringLiteral("shot");
        std::optional<QByteArray> s = shot;
        co_return s;
    }
    void dispose() override { disposed = true; }
    bool isPlaying() const override { return playingState; }
    qint64 position() const override { return positionUs; }

    void setPlaying(bool b)
    {
        if (b == playingState)
            return;
        playingState = b;
        emit playingChanged(b);
    }
    void report(qint64 ms)
    {
        positionUs = ms * 1000;
        emit positionChanged(positionUs);
    }
    void reportDuration(qint64 ms) { emit durationChanged(ms * 1000); }
    QStringList take() { return std::exchange(calls, {}); }

    struct PelErrorLike : std::runtime_error {
        explicit PelErrorLike(const QString& t) : std::runtime_error(t.toStdString()) {}
    };
};

}  // namespace pel::test
