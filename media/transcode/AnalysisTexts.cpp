// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/AnalysisTexts.h"

#include "core/types/Enum.h"
#include "media/analysis/SavingsModel.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/TranscodeQueueService.h"

#include <algorithm>

namespace pel {

namespace {

// Builds the user-facing wording for target codecs and savings estimates, keeping no state beyond
// one constant option table. Codec names go through targetCodecOption to reach that table, and the
// GPU capabilities then choose which phrase is appended to an entry or description. An empty
// target stands for the automatic choice, and empty capabilities mean nothing is known yet, so GPU
// wording is left out and no entry is blocked. The lines about a whole list come from counting
// estimates, with estimateNotes gathering them for one target. Pieces are joined by plain
// concatenation, so the leading blanks inside the strings are part of the result.
QString countedAnalysis(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1String(n == 1 ? one : many);
}

// Accepts both spellings of each codec in any case, because gpuSupportNote passes on the name its
// caller gave, not the key from the table.
bool isH264OrHevc(const QString& codec)
{
    const QString c = codec.toLower();
    return c == QLatin1String("h264") || c == QLatin1String("avc") || c == QLatin1String("hevc") ||
           c == QLatin1String("h265");
}

}  // namespace

const QList<TargetCodecOption>& targetCodecOptions()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. The keys must stay lower case and in the "h264"/"hevc" spelling, since
    // targetCodecOption compares them with a name it has already brought into that form.
    static const QList<TargetCodecOption> options = {
        {QStringLiteral("hevc"), QStringLiteral("HEVC / H.265"),
         QStringLiteral("Half the size of H.264 — plays on most modern devices"),
         QStringLiteral("Same picture quality as H.264 in roughly half the space. Supported by most TVs and "
                        "streaming devices from ~2016 on; a few older browsers and budget devices still need the "
                        "server to convert it on the fly. The safe space-saver for most libraries.")},
        {QStringLiteral("av1"), QStringLiteral("AV1"), QStringLiteral("Smallest files — newest devices only"),
         QStringLiteral("The newest codec — files come out smallest, around half of HEVC-era sizes for the same "
                        "quality. Playback support is still rolling out: recent TVs, phones, and browsers handle "
                        "it, older hardware forces a conversion. Best when your players are new and storage is "
                        "tight.")},
        {QStringLiteral("h264"), QStringLiteral("H.264"), QStringLiteral("Plays on everything — biggest files"),
         QStringLiteral("The universal standard. Every TV, phone, browser, and media server made in the last 15 "
                        "years plays it without converting. Pick it for maximum compatibility, not for saving "
                        "space — it makes the largest files of the three.")},
    };
    return options;
}

std::optional<TargetCodecOption> targetCodecOption(const std::optional<QString>& codec)
{
    if (!codec)
        return std::nullopt;
    // Lower-casing has to come before the alias checks: "H265" becomes "h265", then "hevc", and
    // only then matches a key. A name outside the table, such as "vp9", ends in none, just as an
    // empty codec does.
    QString c = codec->toLower();
    if (c == QLatin1String("avc"))
        c = QStringLiteral("h264");
    else if (c == QLatin1String("h265"))
        c = QStringLiteral("hevc");
    for (const TargetCodecOption& o : targetCodecOptions())
        if (o.key == c)
            return o;
    return std::nullopt;
}

QString resolutionTierLabel(const QString& tier)
{
    // The comparison is case-sensitive and only these two tiers are renamed, so "1080p" comes back
    // as it is.
    if (tier == QLatin1String("2160p"))
        return QStringLiteral("4K");
    if (tier == QLatin1String("sd"))
        return QStringLiteral("SD");
    return tier;
}

QString gpuSupportNote(const QString& codec, const std::optional<GpuCapabilities>& caps)
{
    // An empty string lets targetDescription append the note without checking whether there is
    // one.
    if (!caps)
        return {};
    const std::optional<TargetCodecOption> option = targetCodecOption(codec);
    // A codec outside the table is still named in the sentence, by its upper-cased name: "vp9"
    // reads "VP9".
    const QString s = option ? option->label : codec.toUpper();
    switch (caps->supportFor(codec)) {
        case HwCodecSupport::verifiedHw: {
            // A GPU name that is present but empty counts as missing, otherwise the sentence would
            // show empty brackets. The vendor's name takes its place.
            const QString gpu =
                caps->gpuName && !caps->gpuName->isEmpty() ? *caps->gpuName : enumName(caps->primaryVendor).toUpper();
            return QStringLiteral(" Your GPU (") + gpu + QStringLiteral(") hardware-accelerates ") + s +
                   QStringLiteral(" encoding.");
        }
        case HwCodecSupport::driverUpdateMayEnable:
            return QStringLiteral(" Your GPU supports ") + s +
                   QStringLiteral(
                       " encoding, but the current driver doesn't expose it — updating your graphics "
                       "driver may enable hardware encoding. Until then it runs on the CPU (much "
                       "slower).");
        case HwCodecSupport::cpuOnly:
            // H.264 and HEVC take their wording from processorEncodingNote, while other codecs
            // such as AV1 get the sentence below. The blank in front separates the note from the
            // description it follows.
            if (isH264OrHevc(codec))
                return QLatin1Char(' ') + processorEncodingNote(codec);
            return QStringLiteral(" Your GPU can't hardware-encode ") + s +
                   QStringLiteral(", so jobs run on the CPU (much slower, same quality).");
        case HwCodecSupport::unavailable: return QLatin1Char(' ') + missingEncoderMessage(codec);
    }
    return {};
}

QString targetEntryLabel(const TargetCodecOption& option, const std::optional<GpuCapabilities>& caps)
{
    QString label = option.label + QStringLiteral(" — ") + option.tagline;
    // With unknown capabilities the entry ends after the tagline, so the missing suffix says
    // nothing for or against the GPU.
    if (!caps)
        return label;
    switch (caps->supportFor(option.key)) {
        case HwCodecSupport::verifiedHw: return label + QStringLiteral(" · GPU ✓");
        case HwCodecSupport::driverUpdateMayEnable: return label + QStringLiteral(" · needs driver update");
        case HwCodecSupport::cpuOnly: return label + QStringLiteral(" · no hardware encoder");
        case HwCodecSupport::unavailable: return label + QStringLiteral(" · unavailable on this computer");
    }
    return label;
}

bool targetEntrySelectable(const QString& key, const std::optional<GpuCapabilities>& caps)
{
    // Unknown capabilities leave the entry selectable. Once they are known, canEncode alone
    // decides, so a codec without a hardware encoder is not ruled out by that fact here.
    return !caps || caps->canEncode(key);
}

QString targetDescription(const std::optional<QString>& target, const std::optional<GpuCapabilities>& caps)
{
    const std::optional<TargetCodecOption> option = targetCodecOption(target);
    // This covers an empty target and also a name the table does not have, because
    // targetCodecOption answers none for both.
    if (!option)
        return QStringLiteral(
            "Auto picks the best target per file — usually HEVC, or AV1 when the source is already HEVC. "
            "Resolution is never changed.");
    // The target can be dereferenced here because an option is only found when the target holds a
    // value.
    return option->description + gpuSupportNote(*target, caps);
}

std::optional<QString> unverifiedTargetWarning(const std::optional<QString>& target,
                                               const std::optional<GpuCapabilities>& caps)
{
    // The order matters: both optionals are tested before either is dereferenced.
    if (!target || !caps || caps->canEncode(*target))
        return std::nullopt;
    return target->toUpper() + QStringLiteral(
                                   " encoder isn't verified on this host (GPU probe failed and the software "
                                   "fallback is missing). Estimates are still shown, but queued jobs will fail.");
}

std::optional<QString> passthroughNote(const QList<db::FileSavingsEstimate>& estimates,
                                       const std::optional<QString>& target)
{
    if (!target)
        return std::nullopt;
    // n counts the files recommended to stay as they are, w those worth converting. The two are
    // counted independently, so neither can be derived from the other and the list's size. With
    // five estimates, two of them "Passthrough" and not worthwhile, one more not worthwhile and
    // two worthwhile, n is 2 and w is 2: "2 files are already HEVC — the 2 below would change."
    qsizetype n = 0;
    qsizetype w = 0;
    for (const db::FileSavingsEstimate& e : estimates) {
        n += e.recommendedProfileName == QLatin1String("Passthrough") ? 1 : 0;
        w += e.notWorthwhile ? 0 : 1;
    }
    if (n == 0)
        return std::nullopt;
    const QString c = codecDisplayName(target);
    const QString files = QString::number(n) + (n == 1 ? QStringLiteral(" file is") : QStringLiteral(" files are"));
    if (w > 0)
        return files + QStringLiteral(" already ") + c + QStringLiteral(" — the ") + QString::number(w) +
               QStringLiteral(" below would change.");
    // Reached with w at 0: some files are already in the target codec and no estimate is
    // worthwhile, so the text speaks for the whole list.
    return QStringLiteral("No savings predicted for this target — ") + files + QStringLiteral(" already ") + c +
           QStringLiteral(" and re-encoding the rest would not shrink them.");
}

QString rescanBannerText(bool analysedBefore, int filesScanned)
{
    // Only the opening words depend on analysedBefore. The count takes the singular for exactly 1,
    // so 0 reads "0 files".
    return (analysedBefore ? QStringLiteral("Checking again") : QStringLiteral("Checking your library")) +
           QStringLiteral("… ") + countedAnalysis(filesScanned, " file", " files") +
           QStringLiteral(" so far. The list updates when it finishes.");
}

QString tierChipBadge(const TierSavings& tier)
{
    const QString label = resolutionTierLabel(tier.tier);
    return label + QStringLiteral(" stays ") + label;
}

QString tierChipText(const TierSavings& tier)
{
    return countedAnalysis(tier.fileCount, " file", " files") + QStringLiteral(" (mostly ") +
           codecDisplayName(tier.dominantSourceCodec) + QStringLiteral(") → ") + codecDisplayName(tier.targetCodec) +
           QStringLiteral(": save ~") + formatBytes(tier.savingsBytes);
}

std::optional<QString> hardwareNoteLine(const QList<db::FileSavingsEstimate>& estimates)
{
    // Only the presence of a note is counted. Its own text is not shown, as one sentence stands
    // for all the files concerned.
    const qsizetype n = std::count_if(estimates.begin(), estimates.end(),
                                      [](const db::FileSavingsEstimate& e) { return e.hardwareNote.has_value(); });
    if (n == 0)
        return std::nullopt;
    return countedAnalysis(n, " file", " files") +
           QStringLiteral(
               " could shrink further with AV1, but your graphics card has no AV1 encoder, so HEVC is "
               "recommended instead.");
}

// The byte total alone decides between saving and growth, and the percentage is expected to carry
// the same sign. A growth of 12.34 percent arrives as -12.34 and is shown as "(+12.3%)". A total
// of exactly 0 takes the ordinary form.
QString savingsPercentText(const TranscodeSavingsSummary& summary)
{
    // A negative saving is a growth: said as one, in units, with its sign.
    if (summary.totalSavingsBytes < 0)
        return QStringLiteral("Grows by ") + formatBytes(-summary.totalSavingsBytes) + QStringLiteral(" (+") +
               QString::number(-summary.totalSavingsPercent, 'f', 1) + QStringLiteral("%)");
    return formatBytes(summary.totalSavingsBytes) + QStringLiteral(" (") +
           QString::number(summary.totalSavingsPercent, 'f', 1) + QStringLiteral("%)");
}

bool needsMeasurement(const db::FileSavingsEstimate& e)
{
    // The limit is 500 × 1024 × 1024 bytes and is inclusive, so a file of exactly 524,288,000
    // bytes qualifies. Anything whose kind is not "photo" is treated as measurable.
    return e.kind != QLatin1String("photo") && !e.measuredSavingsBytes && e.currentSizeBytes >= 524'288'000;
}

EstimateNotes estimateNotes(const QList<db::FileSavingsEstimate>& estimates, const std::optional<QString>& target)
{
    // An empty list gives no notes and measurable false. The target only affects the passthrough
    // note; the other two depend on the estimates alone.
    EstimateNotes notes;
    notes.passthrough = passthroughNote(estimates, target);
    notes.hardware = hardwareNoteLine(estimates);
    notes.measurable = std::any_of(estimates.begin(), estimates.end(), &needsMeasurement);
    return notes;
}

QString measureSavingsTip()
{
    return QStringLiteral(
        "Each scan test-encodes the biggest files on its own. This measures every file over 500 MB that has not "
        "been measured yet: six short clips from through the file, with the settings the conversion would use. "
        "Runs on this computer and can take a while on a big library.");
}

}  // namespace pel
