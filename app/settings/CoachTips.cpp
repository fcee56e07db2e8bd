// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/CoachTips.h"

#include <QPointer>

namespace pel {

namespace {

using P = CoachTipPriority;
using T = CoachTipTrigger;

// One day, 86400 seconds, compared with the whole seconds between the last shown tip and now.
constexpr qint64 kPacingSeconds = 24 * 60 * 60;
constexpr int kTipsPerRun = 1;

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order matters: tips of equal priority that share a trigger are offered in this
// order, so "track-record.revert" comes before "track-record.search".
const QList<CoachTipDefinition>& coachTipCatalogue()
{
    static const QList<CoachTipDefinition> catalogue = {
        {QStringLiteral("welcome.swap-tabs"),
         P::firstRun,
         QStringLiteral("Open features from their cards"),
         QStringLiteral("Each card on the home screen is a different surface — The Sortbay, Vestibra Storage, The "
                        "Track Record. Try clicking around."),
         true,
         {T::appLaunch},
         false},
        {QStringLiteral("sortbay.intro"),
         P::featureIntro,
         QStringLiteral("Sortbay is your rename surface"),
         QStringLiteral("Drop files here or scan a folder. Items are classified, then routed via your active rename "
                        "profile."),
         true,
         {T::sortbayOpened},
         false},
        {QStringLiteral("inspector.regex"),
         P::featureIntro,
         QStringLiteral("Edit names manually"),
         QStringLiteral("Click the proposed name to edit; \"Apply custom name\" persists. Regex profiles are under "
                        "Settings → Naming."),
         true,
         {T::inspectorOpened},
         false},
        {QStringLiteral("track-record.revert"),
         P::featureIntro,
         QStringLiteral("Every operation is reversible"),
         QStringLiteral("Pick a row → Undo. Track Record is your safety net for any rename, move, or delete."),
         true,
         {T::trackRecordOpened},
         false},
        {QStringLiteral("track-record.search"),
         P::featureIntro,
         QStringLiteral("Find old operations fast"),
         QStringLiteral("Filename or path keywords; also filter by date / source / type."),
         true,
         {T::trackRecordOpened},
         false},
        {QStringLiteral("library.scan-shortcut"),
         P::powerUser,
         QStringLiteral("Press F5 to rescan"),
         QStringLiteral("Anywhere in the library; useful when files arrive outside PEL."),
         true,
         {T::libraryOpened},
         false},
        {QStringLiteral("subtitle-manager.generate-ai"),
         P::featureIntro,
         QStringLiteral("Generate subtitles locally with AI"),
         QStringLiteral("Tessaly runs the transcription on your machine — no cloud accounts, no API keys. Click "
                        "\"Generate with AI\" to pick the languages you want and start a job."),
         true,
         {T::subtitleManagerOpened},
         false},
        {QStringLiteral("dashboard.shortcut.zoom"),
         P::powerUser,
         QStringLiteral("Ctrl + scroll wheel zooms"),
         QStringLiteral("Make the UI smaller to fit more on a big monitor; bigger to read easier on a small one. "
                        "Settings → General has a slider too."),
         true,
         {T::dashboardOpened},
         false},
        {QStringLiteral("transcode.priority"),
         P::featureIntro,
         QStringLiteral("Transcodes run at low priority"),
         QStringLiteral("They won't fight your games or work. Configure concurrency in Settings → Resource limits."),
         true,
         {T::transcodeOpened},
         false},
        {QStringLiteral("pin.lockable"),
         P::featureIntro,
         QStringLiteral("PIN protects destructive actions"),
         QStringLiteral("Bulk delete, library wipe, and clearing Track Record require it."),
         true,
         {T::pinSetup},
         false},
        {QStringLiteral("support.contact"),
         P::featureIntro,
         QStringLiteral("Bug reports have a UUID"),
         QStringLiteral("Always include the support UUID at the top of the page so we can correlate logs."),
         true,
         {T::supportOpened},
         false},
        {QStringLiteral("coach.toggle"),
         P::firstRun,
         QStringLiteral("Tips can be turned off"),
         QStringLiteral("Settings → General → \"Show feature tips\". You won't see this reminder again."),
         false,
         {T::firstTipDismissed},
         true},
    };
    return catalogue;
}

// Scans the catalogue for an exact match and returns a copy. An id that is not in the catalogue
// gives no value, so callers test the result before reading a priority or the pacing flag.
std::optional<CoachTipDefinition> coachTipById(const QString& id)
{
    for (const CoachTipDefinition& tip : coachTipCatalogue())
        if (tip.id == id)
            return tip;
    return std::nullopt;
}

// Keeps catalogue order, which queueCoachTips then preserves among tips of equal priority. A
// trigger that no tip lists gives an empty list.
QList<CoachTipDefinition> coachTipsForTrigger(CoachTipTrigger trigger)
{
    QList<CoachTipDefinition> tips;
    for (const CoachTipDefinition& tip : coachTipCatalogue())
        if (tip.triggers.contains(trigger))
            tips.append(tip);
    return tips;
}

// Each insertion sees the ones before it. With "library.scan-shortcut" (powerUser) queued and the
// two track-record tips (featureIntro) offered, "track-record.revert" goes in at 0 and
// "track-record.search" at 1, which leaves the powerUser tip last.
QStringList queueCoachTips(QStringList queued, const QList<CoachTipDefinition>& offered)
{
    for (const CoachTipDefinition& tip : offered) {
        qsizetype at = queued.size();
        for (qsizetype i = 0; i < queued.size(); ++i) {
            const std::optional<CoachTipDefinition> there = coachTipById(queued[i]);
            // A larger enum value means a lower priority, so this relies on the declaration order
            // of CoachTipPriority. The strict comparison puts a new tip behind queued ones of its
            // own priority.
            if (there && int(there->priority) > int(tip.priority)) {
                at = i;
                break;
            }
        }
        queued.insert(at, tip.id);
    }
    return queued;
}

bool coachTipPacingAllows(const CoachTipState& state, const QDateTime& now)
{
    if (state.shownThisRun >= kTipsPerRun)
        return false;
    // No stored time means there is no earlier tip to wait for.
    if (!state.lastShownAt)
        return true;
    // Reads the text form that markShown writes. A text that does not parse counts as no earlier
    // tip, so a damaged value cannot block tips for good.
    const QDateTime last = QDateTime::fromString(*state.lastShownAt, Qt::ISODateWithMs);
    if (!last.isValid())
        return true;
    // Exactly one day is enough: 86399 seconds refuses, 86400 allows. If the clock now stands
    // before the stored time, the difference is negative and the tip waits.
    return last.secsTo(now) >= kPacingSeconds;
}

// An empty `now` is replaced by the system clock in UTC, so m_now can always be called; passing a
// function fixes the time used for pacing.
CoachTipController::CoachTipController(CoachTipStateHolder& holder, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent),
      m_holder(holder),
      m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTimeUtc(); }))
{}

QCoro::Task<> CoachTipController::offerTips(CoachTipTrigger trigger)
{
    const CoachTipState& state = m_holder.state();
    if (!state.globallyEnabled)
        co_return;
    QList<CoachTipDefinition> candidates;
    // A tip on screen has already left the queue and joins shownIds only in dismiss, so the
    // current tip needs its own check or it would be queued again.
    for (const CoachTipDefinition& tip : coachTipsForTrigger(trigger))
        if (!state.shownIds.contains(tip.id) && !state.queuedIds.contains(tip.id) && m_holder.currentTip() != tip.id)
            candidates.append(tip);
    if (candidates.isEmpty())
        co_return;
    CoachTipState next = state;
    next.queuedIds = queueCoachTips(state.queuedIds, candidates);
    // The controller may be destroyed while the write is awaited. The guarded pointer then becomes
    // null, and nothing of the object is touched after resuming.
    QPointer<CoachTipController> self(this);
    co_await m_holder.replace(next, false);
    if (self)
        self->showNextIfAllowed();
}

// Does nothing while a tip is current, so one tip never replaces another here.
void CoachTipController::showNextIfAllowed()
{
    const CoachTipState& state = m_holder.state();
    if (m_holder.currentTip() || state.queuedIds.isEmpty())
        return;
    const std::optional<CoachTipDefinition> head = coachTipById(state.queuedIds.first());
    // A head that bypasses pacing is shown even when the run's one tip is used up. Only the head
    // is examined: if pacing refuses it, a bypassing tip further back waits too.
    if (!(head && head->bypassesPacing) && !coachTipPacingAllows(state, m_now()))
        return;
    CoachTipState next = state;
    // Safe on the list because the empty queue was ruled out above. The id moves from the queue to
    // the current tip.
    const QString id = next.queuedIds.takeFirst();
    // The write is not waited for; a later one carries the newer state.
    m_holder.replace(next, false);
    m_holder.setCurrentTip(id);
}

// This is where a tip counts towards pacing, not when it becomes current. A call for an id that is
// not current changes nothing.
void CoachTipController::markShown(const QString& id)
{
    if (m_holder.currentTip() != id)
        return;
    CoachTipState next = m_holder.state();
    next.shownThisRun += 1;
    // Stored as UTC so that a change of time zone between runs does not shift the one-day wait.
    next.lastShownAt = m_now().toUTC().toString(Qt::ISODateWithMs);
    m_holder.replace(next, false);
}

// The id is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<> CoachTipController::dismiss(QString id)
{
    CoachTipState next = m_holder.state();
    // Must be read before the flag is set below, or the first dismissal would never be recognised.
    const bool first = !next.firstDismissRecorded;
    if (!next.shownIds.contains(id))
        next.shownIds.append(id);
    // Also drops the id from the queue, so a tip dismissed while still waiting does not appear
    // later.
    next.queuedIds.removeAll(id);
    next.firstDismissRecorded = true;
    QPointer<CoachTipController> self(this);
    co_await m_holder.replace(next, true);
    if (!self)
        co_return;
    // On the first dismissal offerTips queues "coach.toggle", whose firstRun priority puts it
    // ahead of waiting feature tips, and then tries the head itself. Later dismissals go straight
    // to the next queued tip, subject to pacing.
    if (first)
        co_await self->offerTips(CoachTipTrigger::firstTipDismissed);
    else
        self->showNextIfAllowed();
}

}  // namespace pel
