// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ProfileEditorFields.h"

#include "media/encoding/TranscodeArgs.h"

namespace pel {

namespace {

// Translates transcoding profiles between database rows and the editor's form fields, checks the
// form, and supplies option lists and help texts for its choices. profileEditorFieldsFrom loads
// and profileRowFrom saves, and the two mirror each other: what one splits off or fills in, the
// other joins or leaves empty. profileRowFrom does not check its input, so profileEditorProblem
// has to be asked beforehand. The option keys are the very strings kept in the row, so renaming
// one would leave saved profiles without a matching choice.
const QString kDownmix = QStringLiteral("-ac 2");

}  // namespace

// A gap in the row falls back to the default already in f: value_or covers the optional columns,
// an isEmpty test the plain strings. Without a row the untouched defaults come back.
ProfileEditorFields profileEditorFieldsFrom(const std::optional<db::TranscodeProfileRow>& row)
{
    ProfileEditorFields f;
    if (!row)
        return f;
    f.name = row->name;
    f.description = row->description.value_or(QString());
    const QString extra = row->extraArgs.value_or(QString());
    // The downmix option moves from the free text into its own switch. "-tune film -ac 2" gives
    // downmixStereo true and extraArgs "-tune film". Without the removal, profileRowFrom would
    // append a second "-ac 2" on saving.
    f.downmixStereo = extra.contains(kDownmix);
    f.extraArgs = QString(extra).remove(kDownmix).trimmed();
    f.versionTag = row->versionTag.value_or(QString());
    f.videoCodec = row->targetVideoCodec.value_or(f.videoCodec);
    f.quality = row->qualityValue.value_or(f.quality);
    // The mode is derived from the bitrate: 4000 selects "bitrate", while no value or 0 selects
    // "crf".
    f.rateControl = row->videoBitrateKbps.value_or(0) >= 1 ? QStringLiteral("bitrate") : QStringLiteral("crf");
    // A missing or zero bitrate keeps the form's default, so switching to bitrate mode does not
    // start from 0.
    f.videoBitrateKbps =
        row->videoBitrateKbps && *row->videoBitrateKbps >= 1 ? *row->videoBitrateKbps : f.videoBitrateKbps;
    f.preset = row->presetKey.value_or(f.preset);
    f.resolution = row->targetResolution.value_or(f.resolution);
    f.aspectRatioMode = row->aspectRatioMode.isEmpty() ? f.aspectRatioMode : row->aspectRatioMode;
    f.useGpu = row->useGpuAcceleration;
    f.audioHandling = row->audioHandling.isEmpty() ? f.audioHandling : row->audioHandling;
    f.audioBitrateKbps = row->audioBitrateKbps.value_or(f.audioBitrateKbps);
    f.subtitleHandling = row->subtitleHandling.isEmpty() ? f.subtitleHandling : row->subtitleHandling;
    f.toneMap = row->toneMap;
    f.preserveHdrMetadata = row->preserveHdrMetadata;
    f.container = row->outputContainer.isEmpty() ? f.container : row->outputContainer;
    f.outputMode = row->outputMode.isEmpty() ? f.outputMode : row->outputMode;
    return f;
}

// Takes the row by value and overwrites what the form edits, so a column not assigned here keeps
// what the caller's row held.
db::TranscodeProfileRow profileRowFrom(const ProfileEditorFields& f, db::TranscodeProfileRow row)
{
    // Blank text becomes no value instead of an empty string; loading turns it back into an empty
    // field.
    const auto optText = [](const QString& t) {
        return t.trimmed().isEmpty() ? std::nullopt : std::optional(t.trimmed());
    };
    row.name = f.name.trimmed();
    row.description = optText(f.description);
    // What the editor saves counts as the user's own profile, even if the row it started from was
    // built in.
    row.isBuiltIn = false;
    QString extra = f.extraArgs.trimmed();
    // Reverses the split made on loading: empty text becomes "-ac 2", and "-tune film" becomes
    // "-tune film -ac 2".
    if (f.downmixStereo)
        extra = extra.isEmpty() ? kDownmix : extra + QLatin1Char(' ') + kDownmix;
    row.extraArgs = optText(extra);
    row.versionTag = optText(f.versionTag);
    row.targetVideoCodec = f.videoCodec;
    // Stored in both rate modes, so the chosen quality is still there when the user goes back from
    // bitrate to crf.
    row.qualityValue = f.quality;
    // Storing nothing for crf is what makes the next load select crf again, because the mode
    // itself is not written to the row.
    row.videoBitrateKbps = f.rateControl == QLatin1String("bitrate") ? std::optional(f.videoBitrateKbps) : std::nullopt;
    row.presetKey = f.preset;
    row.targetResolution = f.resolution;
    row.aspectRatioMode = f.aspectRatioMode;
    row.useGpuAcceleration = f.useGpu;
    row.audioHandling = f.audioHandling;
    // Only a re-encode has a bitrate.
    const bool reencoded = f.audioHandling != QLatin1String("copy") && f.audioHandling != QLatin1String("strip");
    // AAC at 192 stores 192; "copy" and "strip" store nothing, and the form then shows its default
    // bitrate on the next load.
    row.audioBitrateKbps = reencoded ? std::optional(f.audioBitrateKbps) : std::nullopt;
    // Cleared on every save; the chosen codec is written to targetVideoCodec above.
    row.videoCodecKey.reset();
    row.subtitleHandling = f.subtitleHandling;
    row.toneMap = f.toneMap;
    row.preserveHdrMetadata = f.preserveHdrMetadata;
    row.outputContainer = f.container;
    row.outputMode = f.outputMode;
    // Only a row without a creation time gets one, so editing an existing profile keeps its first
    // date.
    if (!row.createdAt)
        row.createdAt = QDateTime::currentDateTime();
    return row;
}

// Returns the text of the first problem found, or nothing when all tests pass, so a form with
// several mistakes shows them one at a time.
std::optional<QString> profileEditorProblem(const ProfileEditorFields& f)
{
    // Tested in trimmed form because that is what profileRowFrom stores; a name of spaces counts
    // as empty.
    const QString name = f.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Profile name is required.");
    // The size counts UTF-16 units, so a character outside the basic plane, as many emoji are,
    // counts as two: 64 plain letters pass, 33 such emoji do not.
    if (name.size() > 64)
        return QStringLiteral("Profile name must be 64 characters or fewer.");
    if (f.outputMode == QLatin1String("spawnVersion") && f.versionTag.trimmed().isEmpty())
        return QStringLiteral("Spawn-version output mode requires a version tag.");
    // Applies in bitrate mode too, since the quality is saved either way.
    if (f.quality < 0 || f.quality > 51)
        return QStringLiteral("Quality must be between 0 and 51.");
    // Both ends are allowed: 500 and 100000 pass, 499 does not. In crf mode the number is not
    // stored and so not tested.
    if (f.rateControl == QLatin1String("bitrate") && (f.videoBitrateKbps < 500 || f.videoBitrateKbps > 100000))
        return QStringLiteral("Video bitrate must be between 500 and 100000 kbps.");
    // Options that would change where or how the output is written are never
    // passed to FFmpeg.
    QStringList dropped;
    // Called for its list of rejected options alone; the filtered arguments it returns are not
    // used here. The user thus learns of a rejected option before saving.
    filterExtraArgs(f.extraArgs, &dropped);
    if (!dropped.isEmpty())
        return QStringLiteral("These extra options are not allowed: ") + dropped.join(QLatin1Char(' '));
    return std::nullopt;
}

namespace {

// One choice of a form list: the stored key, the text shown for it and its explanation. Keeping
// the three together lets one table feed both the list and the help.
struct HelpEntry {
    const char* key;
    const char* label;
    const char* help;
};

// Keeps the order of the table, so the order of the entries below is the order in which the
// choices are offered.
QList<ProfileEditorOption> profileOptionsOf(std::initializer_list<HelpEntry> entries)
{
    QList<ProfileEditorOption> out;
    for (const HelpEntry& e : entries)
        out.append({QString::fromUtf8(e.key), QString::fromUtf8(e.label)});
    return out;
}

// Searches the table from the top; a key it does not hold gets the general sentence in fallback.
QString profileHelpOf(std::initializer_list<HelpEntry> entries, const QString& key, const char* fallback)
{
    for (const HelpEntry& e : entries)
        if (key == QLatin1String(e.key))
            return QString::fromUtf8(e.help);
    return QString::fromUtf8(fallback);
}

// A list at namespace scope keeps its elements as long as the list itself exists, so passing it by
// value to the helpers copies only a view of them. Adding an entry gives both the choice and its
// help text.
const std::initializer_list<HelpEntry> kCodecs = {
    {"h264", "H.264 (broadest compatibility)",
     "Plays on everything made in the last 15 years, including old TVs and phones. Largest files of the four."},
    {"hevc", "HEVC / H.265 (smaller files)",
     "About 30-50% smaller than H.264 at the same quality. Most devices since 2016 play it; some browsers do not."},
    {"av1", "AV1 (newest, best compression)",
     "Smallest files, slowest to encode unless your GPU has an AV1 encoder (RTX 40, Arc, RDNA 3). Older TVs cannot "
     "play it."},
    {"vp9", "VP9 (web-friendly)",
     "Made for the web (YouTube). Fine in browsers; patchy on TVs and media servers. Usually pick HEVC or AV1 "
     "instead."},
};
const std::initializer_list<HelpEntry> kPresets = {
    {"veryfast", "Very fast — minimal CPU",
     "Fastest encode, largest file for the same CRF. Fine for a quick second copy."},
    {"fast", "Fast — balanced", "A little slower than very fast, a little smaller. Reasonable on a laptop."},
    {"medium", "Medium — default", "The encoder default; balanced speed and size."},
    {"slow", "Slow — better quality", "Roughly twice the time of medium for 5-10% smaller files at the same quality."},
    {"veryslow", "Very slow — best quality",
     "Many times slower than medium for a few more percent off. Overnight jobs only."},
};
const std::initializer_list<HelpEntry> kAspects = {
    {"keep", "Keep original", "Frame shape stays as the source."},
    {"force_16_9", "Force 16:9", "Stretches or letterboxes to 16:9 (widescreen TV)."},
    {"force_4_3", "Force 4:3", "Stretches or pillarboxes to 4:3 (old broadcast)."},
    {"crop", "Crop to target",
     "Cuts the edges off to fill the target shape; nothing is stretched, but picture is lost."},
};
// The keys "copy" and "strip" are also tested in profileRowFrom, which stores no audio bitrate for
// them. A new key added here would count as a re-encode there.
const std::initializer_list<HelpEntry> kAudio = {
    {"copy", "Copy (no re-encode)",
     "Audio is copied bit for bit: no quality loss, no size change, and every track is kept (#442)."},
    {"aac", "AAC", "Re-encodes to AAC: plays everywhere, good at 128-192 kbps for stereo, 384 for 5.1."},
    {"ac3", "AC-3", "Re-encodes to Dolby Digital (AC-3): the safe choice for older AV receivers and TVs."},
    {"eac3", "E-AC-3",
     "Re-encodes to Dolby Digital Plus: better than AC-3 at the same bitrate; most modern players handle it."},
    {"opus", "Opus",
     "Re-encodes to Opus: best quality per kbps, but many TVs and older players cannot play it in MP4."},
    {"strip", "Strip audio", "Removes every audio track. The output is silent."},
};

}  // namespace

QList<ProfileEditorOption> profileCodecOptions()
{
    return profileOptionsOf(kCodecs);
}

QList<ProfileEditorOption> profilePresetOptions()
{
    return profileOptionsOf(kPresets);
}

// Needs no help table, since profileResolutionHelp composes its text from the key. "original" must
// stay the same string as in the test there.
QList<ProfileEditorOption> profileResolutionOptions()
{
    QList<ProfileEditorOption> out{{QStringLiteral("original"), QStringLiteral("Keep original resolution")}};
    for (const char* r : {"360p", "480p", "720p", "1080p", "1440p"})
        out.append({QString::fromLatin1(r), QString::fromLatin1(r)});
    out.append({QStringLiteral("4k"), QStringLiteral("4K (2160p)")});
    return out;
}

QList<ProfileEditorOption> profileAspectOptions()
{
    return profileOptionsOf(kAspects);
}

QList<ProfileEditorOption> profileAudioOptions()
{
    return profileOptionsOf(kAudio);
}

QList<ProfileEditorOption> profileSubtitleOptions()
{
    return {{QStringLiteral("copy"), QStringLiteral("Copy")},
            {QStringLiteral("strip"), QStringLiteral("Strip")},
            {QStringLiteral("burnIn"), QStringLiteral("Burn in")}};
}

QString profileCodecHelp(const QString& codec)
{
    return profileHelpOf(kCodecs, codec, "The video format to write.");
}

QString profilePresetHelp(const QString& preset)
{
    return profileHelpOf(kPresets, preset,
                         "How hard the encoder works to find savings; slower presets give smaller files at the same "
                         "quality.");
}

// The key itself goes into the sentence: "720p" gives "Scales to 720p." and so on. Without the
// separate case, "original" would be described as a size to scale to.
QString profileResolutionHelp(const QString& resolution)
{
    if (resolution == QLatin1String("original"))
        return QStringLiteral(
            "Keeps the source resolution. Downscaling is the single biggest size win, at the cost of detail.");
    return QStringLiteral("Scales to %1. Sources already smaller than this are left alone, never upscaled.")
        .arg(resolution);
}

QString profileAspectHelp(const QString& aspect)
{
    return profileHelpOf(kAspects, aspect, "What to do when the source shape differs from the target.");
}

QString profileAudioHelp(const QString& audio)
{
    return profileHelpOf(kAudio, audio, "What happens to the audio tracks.");
}

// The container matters only for "copy", where a value other than "mp4" gets the MKV text. An
// unknown subtitle key falls through to the general sentence.
QString profileSubtitleHelp(const QString& subtitles, const QString& container)
{
    if (subtitles == QLatin1String("copy"))
        return container == QLatin1String("mp4")
                   ? QStringLiteral(
                         "Text subtitles are converted to MP4 text; image subtitles (PGS, VOBSUB) cannot "
                         "live in MP4 and are written beside the file as .sup/.sub.")
                   : QStringLiteral("Every subtitle track is kept as-is in the MKV.");
    if (subtitles == QLatin1String("strip"))
        return QStringLiteral(
            "Removes every subtitle track from the file. Sidecar .srt files on disk are not touched.");
    if (subtitles == QLatin1String("burnIn"))
        return QStringLiteral(
            "Draws the first subtitle track into the picture permanently. Cannot be turned off later.");
    return QStringLiteral("What happens to subtitle tracks.");
}

// Two-way choice: a value other than "crf" gets the bitrate text.
QString profileRateHelp(const QString& rateControl)
{
    return rateControl == QLatin1String("crf")
               ? QStringLiteral(
                     "Constant quality: you pick how good it should look and the size follows. Best for a library.")
               : QStringLiteral(
                     "Custom bitrate: you pick the size per second and quality follows. Use when a device caps "
                     "bitrate.");
}

QString profileContainerHelp(const QString& container)
{
    return container == QLatin1String("mkv")
               ? QStringLiteral(
                     "MKV holds any codec and any subtitle format. Best for a media server (Plex, Jellyfin, Emby).")
               : QStringLiteral(
                     "MP4 plays natively on phones, browsers and TVs, but cannot carry image subtitles or some audio "
                     "formats.");
}

// A value other than "replaceOriginal" is described as writing a second file beside the original.
QString profileOutputModeHelp(const QString& outputMode)
{
    return outputMode == QLatin1String("replaceOriginal")
               ? QStringLiteral(
                     "The new file takes the original's name. The original goes to the Originals folder "
                     "so the run can be undone from Track Record.")
               : QStringLiteral(
                     "The new file is written next to the original with the version tag in its name; the original is "
                     "untouched.");
}

// Each limit belongs to the band it closes, and the tests run upwards, so each needs only its
// upper limit: 22 is "high quality", 23 is "balanced", 33 and above "low quality".
QString crfBandWord(qint64 crf)
{
    if (crf <= 17)
        return QStringLiteral("visually lossless");
    if (crf <= 22)
        return QStringLiteral("high quality");
    if (crf <= 27)
        return QStringLiteral("balanced");
    if (crf <= 32)
        return QStringLiteral("smaller files");
    return QStringLiteral("low quality");
}

// Uses the same limits as crfBandWord (17, 22, 27, 32). Change them in both places, or the short
// word and the long text will disagree for the same value.
QString crfHelp(qint64 crf)
{
    const char* rest = crf <= 17   ? ": indistinguishable from the source; files barely shrink. Archival only."
                       : crf <= 22 ? ": no visible difference on a TV; typically 40-60% of the original size for HEVC."
                       : crf <= 27 ? ": the sweet spot for most libraries; fine detail softens slightly, files roughly "
                                     "a third of the original."
                       : crf <= 32 ? ": noticeable softness in dark or busy scenes; good for a phone or a second copy."
                                   : ": clearly degraded. Blocky shadows and smeared motion.";
    // The number is put in front of the band's text, so 20 gives "CRF 20: no visible difference on
    // a TV" and the rest of that sentence.
    return QStringLiteral("CRF %1").arg(crf) + QString::fromUtf8(rest);
}

}  // namespace pel
