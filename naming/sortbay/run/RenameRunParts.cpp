// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/RenameRunParts.h"

#include "core/diag/TelemetryService.h"
#include "core/settings/PreferenceKey.h"
#include "core/state/ProviderErrors.h"
#include "core/settings/PreferencesAccess.h"

namespace pel {

// Stores what a run publishes for the screens and counts finished renames in the preferences. Each
// setter replaces one field and then emits changed(), which carries no data, so a listener reads
// the getters again. The three message and progress setters and the running flag stay silent when
// the value is unchanged.
void RenameRunState::setRenameRunMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    m_message = std::move(message);
    emit changed();
}

void RenameRunState::setRenameStoppedMessage(std::optional<QString> message)
{
    if (message == m_stopped)
        return;
    m_stopped = std::move(message);
    emit changed();
}

void RenameRunState::setRenameRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit changed();
}

void RenameRunState::setRenameProgress(RenameProgress progress)
{
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    emit changed();
}

void RenameRunState::setSubtitleRenameFailures(QList<SidecarRenameOutcome> failures)
{
    // No comparison here: even an empty list over an empty one emits changed().
    m_subtitleFailures = std::move(failures);
    emit changed();
}

void RenameRunState::setTrackRecordWriteFailures(QStringList failures)
{
    m_trackRecordFailures = std::move(failures);
    emit changed();
}

QCoro::Task<> RenameTelemetry::countRename(PreferencesAccess& preferences, QString kind)
{
    if (!initialised || !telemetryOptIn)
        co_return;
    static const QStringList kinds = {QStringLiteral("tv"), QStringLiteral("movie"), QStringLiteral("other"),
                                      QStringLiteral("unknown")};
    // The kind picks the preference key, so an unlisted one is folded into "unknown" before the
    // key is built.
    if (!kinds.contains(kind))
        kind = QStringLiteral("unknown");
    const PreferenceKeyAt<qint64> key = usage_keys::renameCounter(kind);
    // With the counter at 4 this stores 5; the lifetime total is read only after that store has
    // ended.
    co_await key.store(preferences, key.read(preferences) + 1);
    co_await usage_keys::lifetime.store(preferences, usage_keys::lifetime.read(preferences) + 1);
}

}  // namespace pel
