// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/TrackRecordScreens.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "core/log/Log.h"
#include "core/ui/PageStack.h"
#include "security/audit/AuditLog.h"
#include "security/lock/ui/PinPrompts.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <QPointer>

namespace pel::app {

namespace {

// The audit entry of a clear; a failed write is logged and the clear stands.
QCoro::Task<> auditTrackRecordClear(std::shared_ptr<db::AppDatabase> database, QString mode, int rows)
{
    // Without a database there is nowhere to write, so the task ends normally and the clear that
    // awaits it carries on.
    if (!database)
        co_return;
    // The await sits inside the try, so an exception thrown while the entry is being written is
    // caught here too, and does not travel back to the clear, whose rows are already gone.
    try {
        security::AuditLog log(*database);
        const std::optional<Json> details(Json{{"rows", rows}, {"mode", mode.toStdString()}});
        const std::optional<QString> target;
        co_await log.record(QStringLiteral("track_record_clear"), target, details);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("track_record"),
                QStringLiteral("audit of the clear failed: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

QWidget* makeTrackRecordScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                               std::shared_ptr<track_record_view::TrackRecordSelection> selection,
                               QString initialSource, QString initialChangeType)
{
    track_record_view::TrackRecordScreenLinks links;
    links.store = &open.naming().trackRecord();
    // The screen gets the bare pointer, and this function's own share ends on return. The caller
    // has to keep its shared pointer for as long as the screen can use the selection.
    links.selection = selection.get();
    links.preferences = &root.settings();
    security::PinPrompts* lock = &prompts;
    links.requirePinFor = [lock](QWidget* context, QString action, QString refusal) {
        return lock->requirePinFor(context, std::move(action), std::move(refusal));
    };
    // The audit closure holds a share of the database, so an entry still being written keeps it
    // alive.
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    links.auditClear = [database](QString mode, int rows) {
        return auditTrackRecordClear(database, std::move(mode), rows);
    };
    CoachTipStateHolder* tips = &open.naming().services().settings().coachTips();
    links.offerCoachTips = [tips](QWidget* shown) { offerCoachTips(shown, tips, CoachTipTrigger::trackRecordOpened); };
    links.initialSource = std::move(initialSource);
    links.initialChangeType = std::move(initialChangeType);
    auto* screen = new track_record_view::TrackRecordScreen(std::move(links));
    // This pointer turns null when the screen is destroyed, so the back action does not hold a
    // stale address.
    QPointer<track_record_view::TrackRecordScreen> self(screen);
    screen->setOnBack([self] { PageStack::closePageOf(self); });
    return screen;
}

}  // namespace pel::app
