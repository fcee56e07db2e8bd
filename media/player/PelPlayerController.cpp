// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PelPlayerController.h"

namespace pel::player {

// Relays a screen's operations to the handlers a surface has bound into m_slots, and keeps the
// values the surface reports back. The surface calls bind() with its handlers and unbind() when it
// goes; between the two, isBound() holds because it tests the play slot. Most operations check
// that first and throw a PlayerStateError naming the action, which reaches the caller when it
// awaits the task. The setters share assign(), so changed() is emitted on a real change and not on
// a repeated report.
void checkSourceIndex(int index, int count)
{
    // With a count of 2, indexes 0 and 1 pass, while 2 throws "sourceIndex 2 is outside 0..1".
    if (index < 0 || index >= count)
        throw PlayerRangeError(QStringLiteral("sourceIndex"), index, count);
}

PelPlayerController::PelPlayerController(QObject* parent) : QObject(parent) {}

template <class T>
void PelPlayerController::assign(T& field, T value)
{
    if (field == value)
        return;
    // Stored before the signal, so a listener that reads the getter from changed() sees the new
    // value.
    field = value;
    emit changed();
}

void PelPlayerController::setPosition(qint64 us)
{
    assign(m_position, us);
}
void PelPlayerController::setDuration(qint64 us)
{
    assign(m_duration, us);
}
void PelPlayerController::setPlaying(bool playing)
{
    assign(m_playing, playing);
}
void PelPlayerController::setPositionB(qint64 us)
{
    assign(m_positionB, us);
}
void PelPlayerController::setDurationB(qint64 us)
{
    assign(m_durationB, us);
}
void PelPlayerController::setOffsetMsValue(int ms)
{
    assign(m_offsetMs, ms);
}

void PelPlayerController::bind(PlayerOperationSlots operations)
{
    m_slots = std::move(operations);
}

void PelPlayerController::unbind()
{
    // A default-built set has an empty play slot, which is what makes isBound() false again.
    m_slots = PlayerOperationSlots{};
}

void PelPlayerController::requireSurface(const char* action) const
{
    if (isBound())
        return;
    throw PlayerStateError(QStringLiteral("PelPlayerController.%1 called but no surface is currently bound. "
                                          "The surface binds its actions when it is set up and unbinds them when "
                                          "it is disposed, so calls outside that window throw.")
                               .arg(QLatin1String(action)));
}

void PelPlayerController::emptySlot(const char* action)
{
    // requireSurface() has passed by now, since it looks at the play slot alone; this error tells
    // a bound surface without the operation from no surface at all.
    throw PlayerStateError(
        QStringLiteral("PelPlayerController.%1 is not available on this surface.").arg(QLatin1String(action)));
}

// Each operation copies its handler before awaiting it: a surface that binds
// or goes meanwhile must not pull the running handler from under it.
QCoro::Task<> PelPlayerController::play()
{
    requireSurface("play");
    auto handler = m_slots.play;
    co_await handler();
}

QCoro::Task<> PelPlayerController::pause()
{
    requireSurface("pause");
    auto handler = m_slots.pause;
    co_await handler();
}

QCoro::Task<> PelPlayerController::seek(qint64 targetUs)
{
    requireSurface("seek");
    auto handler = m_slots.seek;
    co_await handler(targetUs);
}

QCoro::Task<std::optional<QByteArray>> PelPlayerController::screenshot(int sourceIndex)
{
    requireSurface("screenshot");
    auto handler = m_slots.screenshot;
    std::optional<QByteArray> image = co_await handler(sourceIndex);
    co_return image;
}

QCoro::Task<> PelPlayerController::nudgeOffsetMs(int deltaMs)
{
    requireSurface("nudgeOffsetMs");
    auto handler = m_slots.nudgeOffsetMs;
    // Calling an empty std::function would throw std::bad_function_call, which names no action.
    if (!handler)
        emptySlot("nudgeOffsetMs");
    co_await handler(deltaMs);
}

QCoro::Task<> PelPlayerController::resetOffset()
{
    requireSurface("resetOffset");
    auto handler = m_slots.resetOffset;
    if (!handler)
        emptySlot("resetOffset");
    co_await handler();
}

QCoro::Task<> PelPlayerController::scrubSide(bool sideIsA, int deltaMs)
{
    requireSurface("scrubSide");
    auto handler = m_slots.scrubSide;
    if (!handler)
        emptySlot("scrubSide");
    co_await handler(sideIsA, deltaMs);
}

QCoro::Task<> PelPlayerController::captureSyncPoint()
{
    requireSurface("captureSyncPoint");
    auto handler = m_slots.captureSyncPoint;
    if (!handler)
        emptySlot("captureSyncPoint");
    co_await handler();
}

QCoro::Task<> PelPlayerController::setOffsetMs(int ms)
{
    // Tests its own slot instead of calling requireSurface(), so that the message can tell the
    // caller to wait for the mount.
    auto handler = m_slots.setOffsetMs;
    if (!handler)
        throw PlayerStateError(
            QStringLiteral("PelPlayerController.setOffsetMs called before the surface bound. "
                           "Wait for the widget to mount before driving the controller."));
    // Source 1 is the second source: the offset is B's distance from A, and A is the fixed
    // reference.
    co_await handler(1, ms);
}

QCoro::Task<> PelPlayerController::setSubtitleTrack(std::optional<QString> subtitle)
{
    requireSurface("setSubtitleTrack");
    auto handler = m_slots.setSubtitleTrack;
    co_await handler(0, std::move(subtitle));
}

QCoro::Task<> PelPlayerController::setSubtitleOffset(double seconds)
{
    auto handler = m_slots.setSubtitleOffset;
    // Without a handler this does nothing, unlike the operations above, which throw.
    if (!handler)
        co_return;
    co_await handler(0, seconds);
}

}  // namespace pel::player
