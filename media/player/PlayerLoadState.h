// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How far one source of a player surface got in opening its file, the phase
// the load overlay shows, and that phase's texts. Three timers decide when a
// slow start, a failed start and a buffering stall become visible.

#include "core/types/SubtitleEnums.h"
#include "media/player/PlayerEnums.h"
#include "database/access/TableWatch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace pel::player {

// Keeps the load progress of one source as flags, fed by the note functions and read through
// phase() and the texts made from it. The slow timer runs from construction, the other two start
// on an error or a stall. A listener redraws on changed() and asks for the phase again, since the
// signal carries no value. dispose() is final and may be called more than once.
class PlayerLoadState : public QObject {
    Q_OBJECT
public:
    // Counted from construction, not from the player's first answer.
    static constexpr std::chrono::milliseconds kSlowAfter{20000};
    // How long after an error the file may still prove itself by a length or a picture.
    static constexpr std::chrono::milliseconds kGrace{2000};
    static constexpr std::chrono::milliseconds kBufferingShownAfter{400};
    // The newest are kept.
    static constexpr int kMaxMessages = 5;

    // Starts the slow timer on `clock`.
    PlayerLoadState(QString path, QString label, std::shared_ptr<db::WatchClock> clock, QObject* parent = nullptr);
    ~PlayerLoadState() override;

    void noteError(const QString& text);
    void noteLength(qint64 durationUs);
    void noteFirstFrame();
    void noteFailure(const QString& error);
    void noteTracks(bool hasAudio, bool hasVideo);
    void noteBuffering(bool flag);
    void noteMissing();
    void dispose();

    PelPlayerLoadPhase phase() const;
    QString title() const;
    std::optional<QString> detail() const;
    QString report() const;

    const QString& path() const { return m_path; }
    const QString& label() const { return m_label; }
    bool showing() const { return m_showing; }
    bool soundOnly() const { return m_soundOnly; }
    bool lengthRead() const { return m_lengthRead; }
    bool notFound() const { return m_notFound; }
    // True when the wait after an error ran out. A failure given to noteFailure() sets errorText()
    // instead, so ask phase() whether the load failed.
    bool failed() const { return m_failed; }
    bool slow() const { return m_slow; }
    bool buffering() const { return m_buffering; }
    bool bufferingShown() const { return m_bufferingShown; }
    bool disposed() const { return m_disposed; }
    // Set but empty means a failure that came without a text.
    const std::optional<QString>& errorText() const { return m_errorText; }
    const QStringList& playerMessages() const { return m_messages; }

signals:
    void changed();

private:
    void notify();
    void graceEnded();
    void bufferingTimerFired();

    QString m_path;
    QString m_label;
    // Declared before the timers, so it is destroyed after them.
    std::shared_ptr<db::WatchClock> m_clock;
    bool m_showing = false;
    bool m_soundOnly = false;
    bool m_lengthRead = false;
    bool m_notFound = false;
    std::optional<QString> m_errorText;
    bool m_failed = false;
    bool m_slow = false;
    bool m_buffering = false;
    bool m_bufferingShown = false;
    bool m_disposed = false;
    QStringList m_messages;
    std::unique_ptr<db::WatchClock::Timer> m_slowTimer;
    std::unique_ptr<db::WatchClock::Timer> m_graceTimer;
    std::unique_ptr<db::WatchClock::Timer> m_bufferingTimer;
};

QString playerLoadPhaseMessage(PelPlayerLoadPhase phase, const QString& label);
// None for phases that need no advice, such as loading and showing.
std::optional<QString> playerLoadPhaseDetail(PelPlayerLoadPhase phase);

}  // namespace pel::player
