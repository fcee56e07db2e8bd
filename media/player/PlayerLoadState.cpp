// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PlayerLoadState.h"

namespace pel::player {

// Collects what a player reports about one opening file as separate flags, from which phase()
// picks the one phase to show. The note functions set the flags and call notify() when the shown
// state may have changed; title(), detail() and report() are worked out from the phase on request.
// The timers add what no report tells: a slow start, errors not followed by a length or picture,
// and buffering long enough to show. The first picture ends the load, and most notes are ignored
// after it. After dispose() the notes change nothing and no signal is sent.
PlayerLoadState::PlayerLoadState(QString path, QString label, std::shared_ptr<db::WatchClock> clock, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_label(std::move(label)), m_clock(std::move(clock))
{
    m_slowTimer = m_clock->timer([this]() {
        if (m_disposed || m_showing)
            return;
        // A mild verdict: phase() lets a picture, a missing file or a failure outrank it,
        // whichever order they came in.
        m_slow = true;
        notify();
    });
    m_graceTimer = m_clock->timer([this]() { graceEnded(); });
    m_bufferingTimer = m_clock->timer([this]() { bufferingTimerFired(); });
    m_slowTimer->start(kSlowAfter);
}

PlayerLoadState::~PlayerLoadState()
{
    dispose();
}

void PlayerLoadState::notify()
{
    if (!m_disposed)
        emit changed();
}

void PlayerLoadState::noteError(const QString& text)
{
    if (m_disposed || m_showing)
        return;
    const QString t = text.trimmed();
    // Only a repeat of the last message is dropped: A, A, B, A is kept as A, B, A.
    if (!t.isEmpty() && (m_messages.isEmpty() || m_messages.last() != t)) {
        m_messages << t;
        // The oldest go first: a sixth message pushes out the first.
        while (m_messages.size() > kMaxMessages)
            m_messages.removeFirst();
        notify();
    }
    // A running wait is not restarted, so a steady stream of errors cannot put off the verdict.
    // Even a blank error starts it.
    if (!m_graceTimer->isActive())
        m_graceTimer->start(kGrace);
}

void PlayerLoadState::graceEnded()
{
    if (m_disposed)
        return;
    m_graceTimer->stop();
    // A length means the file was opened, so the errors before it were not fatal.
    if (m_showing || m_lengthRead)
        return;
    m_failed = true;
    notify();
}

void PlayerLoadState::noteLength(qint64 durationUs)
{
    // Zero or less is no length and proves nothing about the file.
    if (m_disposed || durationUs <= 0)
        return;
    m_lengthRead = true;
    // A length that arrives after the wait takes the failure back. It does not clear m_errorText,
    // so a failure given to noteFailure() stands.
    if (m_failed) {
        m_failed = false;
        notify();
    }
}

void PlayerLoadState::noteFirstFrame()
{
    if (m_disposed || m_showing)
        return;
    m_showing = true;
    m_slowTimer->stop();
    m_graceTimer->stop();
    // A stall that began before the picture is timed afresh from here, so the spinner cannot
    // appear together with the first frame.
    m_bufferingShown = false;
    m_bufferingTimer->stop();
    if (m_buffering)
        m_bufferingTimer->start(kBufferingShownAfter);
    notify();
}

void PlayerLoadState::noteFailure(const QString& error)
{
    if (m_disposed || m_showing)
        return;
    // Even an empty text fills the optional, which is enough for phase() to say failed; report()
    // then uses a general sentence.
    m_errorText = error.trimmed();
    notify();
}

void PlayerLoadState::noteTracks(bool hasAudio, bool hasVideo)
{
    if (m_disposed)
        return;
    // Needs a known audio track: with neither sound nor picture listed this is false, and the load
    // goes on as before.
    const bool soundOnly = hasAudio && !hasVideo;
    if (soundOnly == m_soundOnly)
        return;
    m_soundOnly = soundOnly;
    notify();
}

void PlayerLoadState::noteBuffering(bool flag)
{
    if (m_disposed || flag == m_buffering)
        return;
    m_buffering = flag;
    // A stall that ends before the timer fires is never shown: at 400 ms, one of 300 ms leaves no
    // trace.
    m_bufferingTimer->stop();
    if (flag) {
        m_bufferingTimer->start(kBufferingShownAfter);
    } else if (m_bufferingShown) {
        m_bufferingShown = false;
        notify();
    }
}

void PlayerLoadState::bufferingTimerFired()
{
    if (m_disposed)
        return;
    m_bufferingTimer->stop();
    m_bufferingShown = true;
    // Before the picture the flag alters no phase, and noteFirstFrame() clears it, so there is
    // nothing to announce.
    if (m_showing)
        notify();
}

void PlayerLoadState::noteMissing()
{
    if (m_disposed || m_showing)
        return;
    m_notFound = true;
    notify();
}

void PlayerLoadState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_slowTimer)
        m_slowTimer->stop();
    if (m_graceTimer)
        m_graceTimer->stop();
    if (m_bufferingTimer)
        m_bufferingTimer->stop();
    // Cuts the receivers of changed(), whoever connected them.
    disconnect(this, &PlayerLoadState::changed, nullptr, nullptr);
}

PelPlayerLoadPhase PlayerLoadState::phase() const
{
    // Without a picture track the player's first restart is no picture either.
    if (m_soundOnly)
        return PelPlayerLoadPhase::soundOnly;
    // From here the order is the rule: a picture disproves a missing file or a failure, and both
    // of those say more than slow.
    if (m_showing)
        return PelPlayerLoadPhase::showing;
    if (m_notFound)
        return PelPlayerLoadPhase::notFound;
    if (m_errorText || m_failed)
        return PelPlayerLoadPhase::failed;
    if (m_slow)
        return PelPlayerLoadPhase::slow;
    return PelPlayerLoadPhase::loading;
}

QString playerLoadPhaseMessage(PelPlayerLoadPhase phase, const QString& label)
{
    switch (phase) {
        case PelPlayerLoadPhase::loading: return QStringLiteral("Loading…");
        case PelPlayerLoadPhase::showing: return QString();
        case PelPlayerLoadPhase::soundOnly: return label + QStringLiteral(" has sound but no picture");
        case PelPlayerLoadPhase::notFound: return QStringLiteral("Could not find ") + label;
        case PelPlayerLoadPhase::failed: return QStringLiteral("Could not play ") + label;
        case PelPlayerLoadPhase::slow: return label + QStringLiteral(" is taking a long time to open");
    }
    return QString();
}

std::optional<QString> playerLoadPhaseDetail(PelPlayerLoadPhase phase)
{
    switch (phase) {
        case PelPlayerLoadPhase::notFound:
            return QStringLiteral(
                "It may have been moved, renamed or deleted, or the drive it is on is not connected.");
        case PelPlayerLoadPhase::failed:
            return QStringLiteral("The file may be damaged, or in a format this player cannot open.");
        case PelPlayerLoadPhase::slow:
            return QStringLiteral(
                "Nothing has shown after 20 seconds. A slow or sleeping drive can take this long. It keeps trying, and "
                "the picture appears as soon as it loads.");
        default: return std::nullopt;
    }
}

QString PlayerLoadState::title() const
{
    return playerLoadPhaseMessage(phase(), m_label);
}

std::optional<QString> PlayerLoadState::detail() const
{
    return playerLoadPhaseDetail(phase());
}

QString PlayerLoadState::report() const
{
    // The path comes first and the player's messages last; the phase adds its own lines between
    // them, or none while loading, showing or sound only.
    QStringList lines{QStringLiteral("File: ") + m_path};
    switch (phase()) {
        case PelPlayerLoadPhase::failed:
            lines << (m_errorText && !m_errorText->isEmpty() ? *m_errorText
                                                             : QStringLiteral("The player could not open the file."));
            break;
        case PelPlayerLoadPhase::notFound: lines << QStringLiteral("Nothing exists at this path."); break;
        case PelPlayerLoadPhase::slow:
            // Whether the length was read tells a file that opened but shows nothing from one that
            // has not answered.
            lines << QStringLiteral("No picture after 20 seconds.")
                  << (m_lengthRead ? QStringLiteral("The player has read the file's length.")
                                   : QStringLiteral("The player has not read the file's length yet."));
            break;
        default: break;
    }
    lines << (m_messages.isEmpty() ? QStringLiteral("Player messages: none")
                                   : QStringLiteral("Player messages: ") + m_messages.join(QStringLiteral("; ")));
    return lines.join(u'\n');
}

}  // namespace pel::player
