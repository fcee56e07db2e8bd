// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handle through which a screen drives a player surface it does not own.
// The surface fills the operation slots once it has opened its sources and
// empties them when it goes; the controller itself holds no player.

#include "core/types/PelError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace pel::player {

// An operation asked in a state that cannot serve it (no surface bound).
class PlayerStateError : public PelError {
public:
    using PelError::PelError;
};

// An index outside the surface's sources; name() is the argument's name.
class PlayerRangeError : public PelError {
public:
    PlayerRangeError(QString name, qsizetype value, qsizetype count)
        : PelError(QStringLiteral("%1 %2 is outside 0..%3").arg(name).arg(value).arg(count - 1)),
          m_name(std::move(name))
    {}
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// Throws PlayerRangeError naming "sourceIndex" unless 0 <= index < count.
void checkSourceIndex(int index, int count);

struct PlayerOperationSlots {
    std::function<QCoro::Task<>()> play;
    std::function<QCoro::Task<>()> pause;
    std::function<QCoro::Task<>(qint64 targetUs)> seek;
    std::function<QCoro::Task<>(int source, std::optional<QString> subtitle)> setSubtitleTrack;
    std::function<QCoro::Task<>(int source, double seconds)> setSubtitleOffset;
    std::function<QCoro::Task<>(int source, int ms)> setOffsetMs;
    // The two-source surface's own; a surface with one source leaves them empty.
    std::function<QCoro::Task<>(int deltaMs)> nudgeOffsetMs;
    std::function<QCoro::Task<>()> captureSyncPoint;
    std::function<QCoro::Task<>()> resetOffset;
    std::function<QCoro::Task<>(bool sideIsA, int deltaMs)> scrubSide;
    std::function<QCoro::Task<std::optional<QByteArray>>(int source)> screenshot;
};

class PelPlayerController : public QObject {
    Q_OBJECT
public:
    explicit PelPlayerController(QObject* parent = nullptr);

    // Positions and lengths in microseconds.
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    qint64 positionB() const { return m_positionB; }
    qint64 durationB() const { return m_durationB; }
    int offsetMs() const { return m_offsetMs; }

    void setPosition(qint64 us);
    void setDuration(qint64 us);
    void setPlaying(bool playing);
    void setPositionB(qint64 us);
    void setDurationB(qint64 us);
    void setOffsetMsValue(int ms);

    bool isBound() const { return bool(m_slots.play); }
    // Called by the surface only: all eleven slots in one step, or all emptied.
    void bind(PlayerOperationSlots operations);
    void unbind();
    const PlayerOperationSlots& operationSlots() const { return m_slots; }

    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(qint64 targetUs);
    QCoro::Task<std::optional<QByteArray>> screenshot(int sourceIndex);
    QCoro::Task<> nudgeOffsetMs(int deltaMs);
    QCoro::Task<> resetOffset();
    QCoro::Task<> scrubSide(bool sideIsA, int deltaMs);
    QCoro::Task<> captureSyncPoint();
    QCoro::Task<> setOffsetMs(int ms);
    QCoro::Task<> setSubtitleTrack(std::optional<QString> subtitle);
    QCoro::Task<> setSubtitleOffset(double seconds);

    // Throws the state error naming the action when no surface is bound.
    void requireSurface(const char* action) const;

signals:
    // Once per change of any notified value.
    void changed();

private:
    template <class T>
    void assign(T& field, T value);
    // A compare-only operation asked of a surface with one source, which
    // leaves those slots empty.
    [[noreturn]] static void emptySlot(const char* action);

    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    qint64 m_positionB = 0;
    qint64 m_durationB = 0;
    int m_offsetMs = 0;
    PlayerOperationSlots m_slots;
};

}  // namespace pel::player
