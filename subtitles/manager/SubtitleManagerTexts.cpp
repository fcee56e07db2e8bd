// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/SubtitleManagerTexts.h"

#include "core/theme/ServiceErrorText.h"
#include "subtitles/engine/SpeechLibrary.h"

#include <QStringList>

namespace pel {

namespace {

// Turns state about speech backends, generation prerequisites and subtitle rescans into banner
// decisions and user-facing text. The functions keep no state of their own: each one reads the
// values it is given and picks the first case that fits, so the order of the checks decides which
// message wins. An empty readiness check means the answer is not known yet, and it hides both
// banners.
QString plural(int n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

std::optional<SpeechBackendNotice> speechBackendNotice(const GuardState& state)
{
    // Tested before the blocked list, so from the second crash on the paused error replaces the
    // milder CPU notice even when backends are blocked as well. A single crash falls through and
    // is mentioned only if it left a backend blocked.
    if (state.crashCount > 1)
        return SpeechBackendNotice{
            QStringLiteral("Subtitle generation is paused"),
            QStringLiteral("Loading a speech model has closed the app %1 times, so generation will not start again "
                           "until you say so. After a graphics-driver update or a new version of the app, try again "
                           "from here.")
                .arg(state.crashCount),
            true, true};
    if (!state.blocked.isEmpty()) {
        QStringList labels;
        // Joins the blocked backends in their stored order, so two of them read as "A, B" in the
        // sentence below.
        for (WhisperBackend b : state.blocked)
            labels << speechBackendDisplayName(b);
        return SpeechBackendNotice{
            QStringLiteral("Hardware acceleration is switched off"),
            QStringLiteral("The app closed unexpectedly while loading a speech model on ") +
                labels.join(QStringLiteral(", ")) +
                QStringLiteral(", so subtitle generation has run on the CPU since. That keeps the app up, but "
                               "generation is much slower. After a graphics-driver update or a new version of the "
                               "app, it is worth trying the GPU again."),
            false, true};
    }
    return std::nullopt;
}

bool ffmpegBannerShown(const std::optional<GenerationReadiness>& check)
{
    return check && !check->toolsFound;
}

bool modelBannerShown(const std::optional<GenerationReadiness>& check)
{
    // Online mode needs no installed model, so it suppresses this banner. The FFmpeg banner has no
    // such exception.
    return check && !check->modelInstalled && !check->onlineMode;
}

QString ffmpegBannerText(const FfmpegInstallView& install)
{
    // A running install takes over the whole text, with the installer's own status appended, in
    // place of the invitation to download.
    if (install.installing)
        return QStringLiteral("Installing FFmpeg… ") + install.status;
    return QStringLiteral(
        "Subtitle generation and audio-sync need FFmpeg/ffprobe, which isn't installed yet. Download it now to "
        "enable Analyze.");
}

QString generateCardText(const std::optional<GenerationReadiness>& check)
{
    if (!check)
        return QStringLiteral("Checking prerequisites (FFmpeg)…");
    // The wording blames FFmpeg alone, so it has to stay in step with what canGenerate() tests. A
    // missing speech model is covered by the final text instead.
    if (!check->canGenerate())
        return QStringLiteral(
            "FFmpeg is required for subtitle generation. Install it from the Dashboard → Next steps, then come back.");
    return QStringLiteral(
        "Generate subtitles offline using on-device AI (Tessaly). It needs a speech model: download one from "
        "Settings → AI Models, or add a model file you have.");
}

ManagerNotice rescanNotice(const std::optional<SubtitleRescanCounts>& counts, const QString& failure)
{
    // The failure text is used only when there are no counts. A rescan that ran and marked nothing
    // is an Info notice, not an error.
    if (!counts)
        return {NoticeSeverity::Error, QStringLiteral("Rescan failed"),
                withFriendlyErrorReason(QStringLiteral("Could not rescan subtitles"), failure)};
    // With 1 marked of 12 scanned, the title is "Found 1 subtitle" and the text "Marked 1 item as
    // having a subtitle (scanned 12)." The arg() call binds to the last literal only, not to the
    // joined string.
    if (counts->marked > 0)
        return {NoticeSeverity::Success, QStringLiteral("Found ") + plural(counts->marked, QStringLiteral("subtitle")),
                QStringLiteral("Marked ") + plural(counts->marked, QStringLiteral("item")) +
                    QStringLiteral(" as having a subtitle (scanned %1).").arg(counts->scanned)};
    return {NoticeSeverity::Info, QStringLiteral("No new subtitles found"),
            QStringLiteral("Checked ") + plural(counts->scanned, QStringLiteral("item")) +
                QStringLiteral(" with no recorded subtitle; none had a sidecar file on disk.")};
}

}  // namespace pel
