// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/LibraryRowTranscode.h"

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/transcode/TranscodeLookups.h"
#include "media/transcode/TranscodeQuickAction.h"
#include "media/transcode/ui/TranscodeDialogs.h"

namespace pel {

// Turns the links of a library row into the callbacks that transcodeFromLibraryRow works with,
// then awaits that flow for the given path. The GPU service, database and lookups are captured as
// raw pointers and must outlive the run. The screen is held by a QPointer and tested at each use,
// because it can be deleted while the coroutine is suspended.
QCoro::Task<> transcodeLibraryRowFile(LibraryRowTranscodeLinks links, QPointer<QWidget> screen, QString path)
{
    TranscodeQuickActionLinks quick;
    quick.queue = links.queue;
    GpuCapabilityService* gpu = links.gpu;
    // Captures of a coroutine lambda live in the lambda object, not in the coroutine frame, so
    // this callback must stay alive until the task it returned has finished. The same goes for the
    // other coroutine callbacks below.
    quick.capabilities = [gpu]() -> QCoro::Task<GpuCapabilities> {
        if (!gpu)
            co_return GpuCapabilities::empty();
        const GpuCapabilities caps = co_await gpu->get();
        co_return caps;
    };
    db::AppDatabase* database = links.database;
    quick.userProfiles = [database]() -> QCoro::Task<QList<TranscodeProfile>> {
        QList<TranscodeProfile> custom;
        // Without a database the answer is an empty list, the same as when no custom profiles are
        // stored.
        if (!database)
            co_return custom;
        const QList<db::TranscodeProfileRow> rows = co_await database->customTranscodeProfiles();
        for (const db::TranscodeProfileRow& row : rows)
            custom.append(TranscodeProfile::fromRow(row));
        co_return custom;
    };
    quick.hdrFormatOf = links.hdrFormatOf;
    quick.preferences = links.preferences;
    if (TranscodeLookups* lookups = links.lookups) {
        quick.factsOf = [lookups](QString path) { return lookups->factsOf(std::move(path)); };
        quick.estimateTime = [lookups](QString path, TranscodeProfile profile) {
            return lookups->estimateEncodeTimeLabel(std::move(path), std::move(profile));
        };
    }
    quick.choose = [screen](QuickActionInputs inputs) -> QCoro::Task<std::optional<FileTranscodeChoice>> {
        // A screen that is gone counts as no choice made, and in the HDR question below as a
        // refusal.
        if (!screen)
            co_return std::nullopt;
        const std::optional<FileTranscodeChoice> choice = co_await FileTranscodeDialog::ask(screen, std::move(inputs));
        co_return choice;
    };
    quick.confirmHdrLoss = [screen](QString warning) -> QCoro::Task<bool> {
        if (!screen)
            co_return false;
        const bool yes = co_await confirmHdrLoss(screen, std::move(warning));
        co_return yes;
    };
    quick.shown = [screen] { return screen && screen->isVisible(); };
    quick.notice = [screen](NoticeSeverity severity, QString title, QString text) {
        if (screen)
            ScreenNotices(screen).notice(severity, title, text);
    };
    co_await transcodeFromLibraryRow(std::move(quick), std::move(path));
}

}  // namespace pel
