// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/AdBreakScan.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QPointer>

namespace pel {

namespace {

// Runs an ad break scan for a screen and tells the user about it in notices. An introductory
// notice comes first, the detection is awaited once that notice is gone, and a second notice gives
// the result or the error. The screen may close during either wait, so it is held through a
// guarded pointer and checked before anything more is shown on it.
const QString kAdBreakExplanation = QStringLiteral(
    "Shaded bars appear on the player seek surface and a \"Skip\" button shows up when the playhead enters a "
    "high-confidence segment.");

NoticeBar* dismissableNotice(QWidget* screen, NoticeSeverity severity, const QString& title, const QString& text,
                             int durationMs)
{
    // The bar or its close button may be null, so both are checked before the button gets its
    // tooltip and accessible name.
    NoticeBar* bar = ScreenNotices(screen).notice(severity, title, text, durationMs);
    if (bar && bar->closeButton()) {
        bar->closeButton()->setToolTip(QStringLiteral("Dismiss"));
        bar->closeButton()->setAccessibleName(QStringLiteral("Dismiss"));
    }
    return bar;
}

}  // namespace

QString adBreakResultTitle(int found)
{
    if (found <= 0)
        return QStringLiteral("No ad breaks detected");
    return QStringLiteral("Detected %1 segment%2").arg(found).arg(found == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<> scanForAdBreaks(QWidget* screen, AdBreakDetect detect, QString path, int introMs)
{
    QPointer<QWidget> shown(screen);
    const QPointer<NoticeBar> intro(dismissableNotice(
        screen, NoticeSeverity::Info, QStringLiteral("Scanning for ad breaks…"),
        QStringLiteral("Running blackdetect + silencedetect over the file. Takes ~10 s per minute of video on modern "
                       "hardware."),
        introMs));
    co_await untilNoticeRemoved(intro);
    int found = 0;
    try {
        found = co_await detect(path);
    } catch (const std::exception& error) {
        // With the screen gone there is nowhere to show the error, so it is dropped. Either way
        // the task ends here, and no result notice follows a failed scan.
        if (shown)
            postAppNotice(shown.data(), QStringLiteral("Could not scan this file for ad breaks"),
                          QStringLiteral("Check the file still plays, then try again."), errorText(error));
        co_return;
    }
    if (!shown)
        co_return;
    dismissableNotice(shown.data(), found > 0 ? NoticeSeverity::Success : NoticeSeverity::Warning,
                      adBreakResultTitle(found), kAdBreakExplanation, NoticeOverlay::kDefaultDurationMs);
}

}  // namespace pel
