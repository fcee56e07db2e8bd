// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeQuickAction.h"

#include "core/log/Log.h"
#include "core/theme/ServiceErrorText.h"
#include "core/types/PelError.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QFileInfo>

namespace pel {

// Takes one library file from its row to the transcode queue and works out what the copy may be
// called. The coroutine at the end gathers capabilities and profiles, reads the file's facts, asks
// for a profile, asks about a loss of HDR and then enqueues. It ends without a notice when the
// lookups fail, the user backs out or the screen is gone. Its profile list passes through the
// filter below, which keeps the given order. The naming helpers work on text alone and are not
// called by the coroutine.
QList<TranscodeProfile> usableTranscodeProfiles(const QList<TranscodeProfile>& profiles, const GpuCapabilities& caps)
{
    QList<TranscodeProfile> usable;
    for (const TranscodeProfile& p : profiles)
        if (profileRunsHere(p, caps))
            usable << p;
    return usable;
}

QString outputNamePreview(const QString& path, const TranscodeProfile& profile, TranscodeOutputMode mode,
                          const QString& tagText)
{
    // Only the last suffix is cut, so "Show.S01.mkv" keeps "Show.S01" as its stem.
    const QString stem = QFileInfo(path).completeBaseName();
    if (mode == TranscodeOutputMode::replaceOriginal)
        return stem + u'.' + profile.outputContainer;
    QString tag = tagText.trimmed();
    // With an empty tag, a profile named "HEVC Small" and an mkv container, "Film.avi" previews as
    // "Film [HEVC-Small].mkv".
    if (tag.isEmpty())
        tag = QString(profile.name).replace(u' ', u'-');
    return stem + QStringLiteral(" [") + tag + QStringLiteral("].") + profile.outputContainer;
}

bool isValidVersionTag(const QString& tag)
{
    // Two dots in a row are refused anywhere: "v1.2" passes, "v1..2" does not. Blanks are not
    // trimmed here, so callers do that first.
    if (tag.isEmpty() || tag.startsWith(u'.') || tag.contains(QLatin1String("..")))
        return false;
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : tag)
        if (c.unicode() < 32 || c.unicode() == 127 || refused.contains(c))
            return false;
    return true;
}

std::optional<QString> versionTagError(TranscodeOutputMode mode, const QString& tagText)
{
    const QString tag = tagText.trimmed();
    // An empty tag is tested before the validity check, which would refuse it; here it is fine
    // because the preview falls back to the profile's name.
    if (mode != TranscodeOutputMode::spawnVersion || tag.isEmpty() || isValidVersionTag(tag))
        return std::nullopt;
    return QStringLiteral("A tag cannot hold any of \\ / : * ? \" < > |, start with a dot, or contain \"..\".");
}

QCoro::Task<> transcodeFromLibraryRow(TranscodeQuickActionLinks links, QString path)
{
    const std::function<bool()> shown = [&links] { return !links.shown || links.shown(); };
    const std::function<void(NoticeSeverity, const QString&, const QString&)> notice =
        [&links, shown](NoticeSeverity severity, const QString& title, const QString& text) {
            if (links.notice && shown())
                links.notice(severity, title, text);
        };
    QuickActionInputs inputs;
    inputs.path = path;
    try {
        inputs.capabilities = co_await links.capabilities();
        QList<TranscodeProfile> all;
        if (links.userProfiles)
            all = co_await links.userProfiles();
        // The user's own profiles come before the built-in ones, and the filter keeps that order
        // for the dialog.
        all << builtInTranscodeProfiles();
        inputs.usable = usableTranscodeProfiles(all, inputs.capabilities);
        // With 10 profiles of which 7 run here, the dialog is told of 3 hidden ones.
        inputs.hiddenCount = static_cast<int>(all.size() - inputs.usable.size());
    } catch (...) {
        // Without capabilities or profiles there is nothing to offer; the
        // lookups log their own failures.
        co_return;
    }
    // A file that cannot be read can still be queued, without projections.
    if (links.factsOf) {
        try {
            inputs.fileFacts = co_await links.factsOf(path);
        } catch (...) {
            inputs.fileFacts.reset();
        }
    }
    inputs.preferences = links.preferences;
    inputs.estimateTime = links.estimateTime;
    if (!shown())
        co_return;
    const std::optional<FileTranscodeChoice> choice = co_await links.choose(inputs);
    if (!choice || !shown())
        co_return;

    std::optional<QString> hdr;
    if (links.hdrFormatOf) {
        try {
            hdr = co_await links.hdrFormatOf(path);
        } catch (...) {
            hdr.reset();
        }
    }
    // The screen may have closed during the probe, so it is asked again before any question is
    // raised.
    if (!shown())
        co_return;
    const std::optional<QString> warning =
        hdrLossMessage(choice->profile.verifiedEncoderFor(inputs.capabilities), choice->profile, hdr);
    bool accepted = false;
    if (warning) {
        accepted = co_await links.confirmHdrLoss(*warning);
        if (!accepted || !shown())
            co_return;
    }

    EnqueueOptions options;
    // True only after the user agreed to a warning. Without one it stays false, and a refusal by
    // the queue ends in the HdrLossRefused handler below.
    options.acceptHdrLoss = accepted;
    try {
        co_await links.queue->enqueue(path, choice->mode, choice->profile, choice->versionTag, options);
        notice(NoticeSeverity::Success, QStringLiteral("Queued for transcode"),
               choice->fileName + QStringLiteral(" → ") + choice->profile.name);
    } catch (const AlreadyQueuedError& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
    } catch (const HdrLossRefused& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        // Logged before the notice, because the notice is dropped once the screen is gone.
        logLine(QStringLiteral("transcode_quick_action"), QStringLiteral("enqueue failed: ") + failure);
        notice(NoticeSeverity::Error, QStringLiteral("Could not queue transcode"),
               withFriendlyErrorReason(QStringLiteral("Queue failed"), failure));
    }
}

}  // namespace pel
