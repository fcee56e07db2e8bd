// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/HdrAndAdBreaks.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/MediaQueries.h"
#include "library/probe/QualityAnalysis.h"
#include "media/encoding/TranscodeArgs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pel {

namespace hdr_and_ad_breaks {

// Explains a video's HDR format to the user, makes a short SDR preview of it, and finds likely ad
// breaks. The HDR side scores the file for its facts, turns them into fixed texts and device rows,
// and adds tags read by FFprobe; the preview side runs FFmpeg into a temporary folder and follows
// its progress. The ad-break side runs FFmpeg twice, once for black picture and once for silence,
// parses both logs into millisecond intervals, keeps the places where they coincide and stores
// them. The tool runs are coroutines, while the parsing and calculation are plain functions
// without shared state.
const QString kHdrLog = QStringLiteral("HdrSimulationService");
// Used for the FFprobe and detector runs, which may have to read a whole long film. It is still a
// real limit of 24 hours, not an absent one.
constexpr std::chrono::hours kNoLimit{24};

// An unknown profile compares unequal to both numbers, so it counts as having no fallback. Both
// the device rows and the fallback flag of analyze() come from this test, which keeps them in
// agreement.
bool isDvFallbackProfile(std::optional<int> p)
{
    return p == 7 || p == 8;
}

}  // namespace hdr_and_ad_breaks

using namespace hdr_and_ad_breaks;

// Builds the text from the format alone, except for two refinements: the bitrate matters only for
// HDR10 and the profile only for Dolby Vision. The %1 places are filled by arg(), so an edited
// text must keep its placeholder.
QString hdrFormatExplanation(HdrFormat format, std::optional<int> profile, std::optional<qint64> bitrateKbps)
{
    switch (format) {
        case HdrFormat::none:
            return QStringLiteral(
                "This file is SDR (Standard Dynamic Range). It will play correctly on all devices "
                "without any special handling.");
        case HdrFormat::hdr10: {
            QString text = QStringLiteral(
                "This file uses HDR10 (static metadata). It will look great on any HDR10-capable display. On SDR "
                "screens, it will appear washed out with muted colors — this is expected behavior, not a file "
                "problem. Your media server can tone-map it to SDR automatically for non-HDR clients.");
            // The comparison is strict and an unknown bitrate adds nothing: 20000 kbps leaves the
            // text as it is, 20001 kbps appends the sentence.
            if (bitrateKbps && *bitrateKbps > 20000)
                text += QStringLiteral(" High bitrate (%1 kbps) — server may struggle to transcode in real-time.")
                            .arg(*bitrateKbps);
            return text;
        }
        case HdrFormat::hdr10Plus:
            return QStringLiteral(
                "This file uses HDR10+ (dynamic metadata). Samsung TVs and some Fire TV devices will show "
                "scene-by-scene HDR optimization. Other HDR10 devices fall back to static HDR10 (still looks good, "
                "just less optimized). SDR devices need tone mapping.");
        case HdrFormat::dolbyVision:
            // Profile 5 has to be picked out before the general text, which promises an HDR10
            // layer that this profile lacks.
            if (profile == 5)
                return QStringLiteral(
                    "This file is Dolby Vision Profile 5 (single-layer, no HDR10 fallback). It will only display "
                    "correctly on DV-capable devices (Apple TV 4K, LG OLED, Shield Pro). On all other devices, it "
                    "will appear washed out and desaturated. This is normal — the file is not broken. Consider "
                    "creating an SDR tone-mapped version for non-DV playback.");
            return QStringLiteral(
                       "This file is Dolby Vision Profile %1 with an HDR10 fallback layer. DV-capable devices will "
                       "show the full dynamic range, while other HDR10 devices will use the fallback layer (slightly "
                       "less dynamic, but still good). SDR devices will need tone mapping from your media server. "
                       "The file is working correctly.")
                .arg(profile ? QString::number(*profile) : QStringLiteral("?"));
        case HdrFormat::hlg:
            return QStringLiteral(
                "This file uses HLG (Hybrid Log-Gamma). Great news — HLG is backward-compatible with SDR displays! "
                "It will look good on both HDR and SDR screens without tone mapping. This is the most compatible HDR "
                "format.");
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new format is added without a text.
    return {};
}

QList<HdrDeviceRow> hdrCompatibilityRows(HdrFormat format, std::optional<int> p)
{
    switch (format) {
        case HdrFormat::none:
            return {{QStringLiteral("All devices"), true, QStringLiteral("SDR content — universally compatible")}};
        case HdrFormat::hdr10:
            return {
                {QStringLiteral("Apple TV 4K"), true, QStringLiteral("Full HDR10 support")},
                {QStringLiteral("NVIDIA Shield"), true, QStringLiteral("Full HDR10 support")},
                {QStringLiteral("Roku Ultra"), true, QStringLiteral("Full HDR10 support")},
                {QStringLiteral("HDR TV (direct)"), true, QStringLiteral("Native HDR10 display")},
                {QStringLiteral("SDR Display"), false, QStringLiteral("Will look washed out without tone mapping")},
                {QStringLiteral("Web Browser"), false, QStringLiteral("No HDR — server must transcode")},
                {QStringLiteral("Plex Server"), false,
                 QStringLiteral("Can tone-map for SDR clients (hardware or software)")},
                {QStringLiteral("Jellyfin Server"), false, QStringLiteral("OpenCL/VAAPI tone-mapping available")},
            };
        case HdrFormat::hdr10Plus:
            return {
                {QStringLiteral("Samsung TV (2019+)"), true, QStringLiteral("Full HDR10+ dynamic metadata")},
                {QStringLiteral("Amazon Fire TV Stick 4K"), true, QStringLiteral("HDR10+ supported")},
                {QStringLiteral("Other HDR10 devices"), true,
                 QStringLiteral("Falls back to static HDR10 (loses dynamic metadata)")},
                {QStringLiteral("SDR Display"), false, QStringLiteral("Needs tone mapping — will look washed out raw")},
            };
        case HdrFormat::dolbyVision: {
            // Comparing the optional directly with 5 gives false when the profile is unknown, so
            // no separate null check is needed.
            const bool five = p == 5;
            const bool fallback = isDvFallbackProfile(p);
            return {
                {QStringLiteral("Apple TV 4K"), true, QStringLiteral("Full DV support")},
                {QStringLiteral("NVIDIA Shield Pro"), true, QStringLiteral("DV via MEL/FEL")},
                {QStringLiteral("LG OLED (WebOS)"), true, QStringLiteral("Native DV decoding")},
                {QStringLiteral("Roku Ultra"), !five,
                 five ? QStringLiteral("No fallback — will look washed out") : QStringLiteral("HDR10 fallback")},
                {QStringLiteral("Chromecast with Google TV"), fallback,
                 fallback ? QStringLiteral("HDR10 fallback layer") : QStringLiteral("No DV support — SDR only")},
                {QStringLiteral("Web Browser"), false, QStringLiteral("No HDR support — server will transcode to SDR")},
                {QStringLiteral("Plex Server"), false,
                 fallback ? QStringLiteral("Direct plays HDR10 fallback for non-DV clients")
                          : QStringLiteral("Must transcode — CPU intensive")},
                {QStringLiteral("Jellyfin Server"), false, QStringLiteral("Hardware tone-mapping if GPU available")},
            };
        }
        case HdrFormat::hlg:
            return {
                {QStringLiteral("HLG-compatible TV"), true, QStringLiteral("Native HLG display")},
                {QStringLiteral("SDR Display"), true, QStringLiteral("HLG has built-in SDR backward compatibility")},
                {QStringLiteral("Plex/Jellyfin"), true, QStringLiteral("Direct play — HLG is SDR-backward-compatible")},
            };
    }
    return {};
}

QString colorTagLabel(const QString& tag)
{
    const QString t = tag.toLower();
    if (t == QLatin1String("bt2020"))
        return QStringLiteral("BT.2020 (wide gamut)");
    if (t == QLatin1String("bt2020nc"))
        return QStringLiteral("BT.2020 (non-constant luminance)");
    if (t == QLatin1String("bt709"))
        return QStringLiteral("BT.709 (standard HD)");
    if (t == QLatin1String("smpte2084"))
        return QStringLiteral("PQ (HDR10)");
    if (t == QLatin1String("arib-std-b67"))
        return QStringLiteral("HLG (hybrid log-gamma)");
    if (t == QLatin1String("smpte170m") || t == QLatin1String("bt601"))
        return QStringLiteral("BT.601 (standard definition)");
    return tag.toUpper();
}

// Gives whole seconds from 1 to 10: 7.9 becomes 7, 0.4 is raised from 0 to 1, and 7200 gives 10.
// Returning early for long files also keeps a huge duration out of the conversion to int.
int sdrPreviewLength(double durationSeconds)
{
    if (durationSeconds >= 10)
        return 10;
    return std::clamp(int(std::floor(durationSeconds)), 1, 10);
}

// Centres the preview on the middle of the file: for 7200 seconds and a length of 10, half is 3600
// and the start is 3595. The lower bound stops a short file from getting a negative start, and
// max() keeps the clamp's upper bound from falling below its lower one.
int sdrPreviewStart(int length, double durationSeconds)
{
    const int half = int(std::lround(durationSeconds / 2));
    return std::clamp(half - length / 2, 0, std::max(0, half));
}

QStringList sdrPreviewArguments(const QString& formatName, const QString& filePath, const QString& outputPath,
                                int length, int start)
{
    // A format without a tone-mapping filter of its own borrows the one for hdr10. If that is
    // missing too, the filter argument is an empty string.
    const QString filter =
        toneMapFilterFor(formatName.toLower()).value_or(toneMapFilterFor(QStringLiteral("hdr10")).value_or(QString()));
    // The order carries meaning. -ss and -t stand before -i, so they apply to the input and FFmpeg
    // seeks in the source instead of decoding from its beginning. The question mark in "0:a:0?"
    // lets a file without sound pass, and a video bitrate of 0 makes -crf set the quality.
    // -progress pipe:1 sends the key=value lines that parseProgressSeconds() reads to standard
    // output.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-y"),         QStringLiteral("-nostdin"),
            QStringLiteral("-progress"),    QStringLiteral("pipe:1"),     QStringLiteral("-nostats"),
            QStringLiteral("-ss"),          QString::number(start),       QStringLiteral("-t"),
            QString::number(length),        QStringLiteral("-i"),         filePath,
            QStringLiteral("-map"),         QStringLiteral("0:v:0"),      QStringLiteral("-map"),
            QStringLiteral("0:a:0?"),       QStringLiteral("-vf"),        filter,
            QStringLiteral("-c:v"),         QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
            QStringLiteral("realtime"),     QStringLiteral("-cpu-used"),  QStringLiteral("8"),
            QStringLiteral("-b:v"),         QStringLiteral("0"),          QStringLiteral("-crf"),
            QStringLiteral("28"),           QStringLiteral("-c:a"),       QStringLiteral("aac"),
            QStringLiteral("-b:a"),         QStringLiteral("128k"),       outputPath};
}

std::optional<double> parseProgressSeconds(const QString& line)
{
    // Whole line only: "out_time=00:00:04.50" and a value with text after it are not progress.
    static const QRegularExpression time(QStringLiteral("^out_time_(?:us|ms)=(\\d+)\\s*$"));
    // FFmpeg reports microseconds under both keys, despite the "ms" in one of them, so both are
    // divided by the same 1e6: "out_time_ms=4500000" is 4.5 seconds. A value that is not all
    // digits, such as "N/A" or a negative time, does not match and yields no position.
    const QRegularExpressionMatch m = time.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble() / 1e6;
}

// Turns FFmpeg's log into a sentence for the user. No exit code means that the run hit its time
// limit; the "5 minutes" in that text has to match the 300-second limit in
// generateToneMapPreview().
QString sdrPreviewFailureText(std::optional<int> exitCode, const QStringList& errorLines)
{
    if (!exitCode)
        return QStringLiteral("The preview took longer than 5 minutes, so PEL stopped it.");
    // The log is lowercased once, so each phrase passed to has() must be written in lower case or
    // it can never match.
    const QString log = errorLines.join(QLatin1Char('\n')).toLower();
    const auto has = [&log](const char* a, const char* b = nullptr) {
        return log.contains(QLatin1String(a)) || (b && log.contains(QLatin1String(b)));
    };
    // The first match wins, so the order of these checks decides the message when the log contains
    // several phrases. A log with both "permission denied" and "invalid data found" is reported as
    // a permission problem.
    if (has("no such file", "does not exist"))
        return QStringLiteral(
            "PEL could not open the file. It may have been moved, renamed or its drive "
            "disconnected.");
    if (has("permission denied", "access is denied"))
        return QStringLiteral(
            "PEL is not allowed to read this file, or to write the preview to the temporary "
            "folder.");
    if (has("no space left"))
        return QStringLiteral("There is not enough free space in the temporary folder to write the preview.");
    if (has("invalid data found", "error while decoding"))
        return QStringLiteral(
            "FFmpeg could not read the video. The file may be damaged or use an unsupported "
            "format.");
    if (has("no such filter", "unknown encoder"))
        return QStringLiteral(
            "This copy of PEL's FFmpeg is missing a part the preview needs. Reinstalling PEL "
            "restores it.");
    return QStringLiteral("FFmpeg stopped before the preview was finished (exit code %1).").arg(*exitCode);
}

// Takes the path by value because the coroutine goes on using it after it has been suspended, when
// a caller's reference could be gone. The service itself must stay alive while scoreFile() runs.
QCoro::Task<HdrAnalysis> HdrSimulationService::analyze(QString filePath) const
{
    HdrAnalysis a;
    a.filePath = filePath;
    // Calling an empty std::function would throw, so an unset resolver is treated like a tool that
    // was not found.
    const std::optional<QString> ffprobe = m_ffprobe ? m_ffprobe() : std::nullopt;
    // Scoring comes before the FFprobe check, so the format name and the Dolby Vision profile are
    // filled in even when the function leaves early.
    const QualityAnalysisResult facts = co_await m_quality.scoreFile(filePath);
    a.formatName = enumName(facts.hdrFormat);
    a.dolbyVisionProfile = facts.dolbyVisionProfile;
    if (!ffprobe) {
        a.explanation = QStringLiteral("FFprobe not available — cannot analyze HDR metadata.");
        co_return a;
    }
    a.hasHdr10Fallback = isDvFallbackProfile(facts.dolbyVisionProfile);
    a.compatibility = hdrCompatibilityRows(facts.hdrFormat, facts.dolbyVisionProfile);
    a.explanation = hdrFormatExplanation(facts.hdrFormat, facts.dolbyVisionProfile, facts.bitrateKbps);
    // The explanation and the device rows are complete at this point. The two FFprobe runs below
    // only add optional detail, so their failure does not cost the user the main result.
    try {
        // "%+1" limits reading to the first second, so the whole film is not scanned for its
        // frames. The output format gives bare key=value lines without section markers, which the
        // prefix tests below depend on.
        ToolRun tags;
        tags.executable = *ffprobe;
        tags.arguments = {QStringLiteral("-v"),
                          QStringLiteral("quiet"),
                          QStringLiteral("-select_streams"),
                          QStringLiteral("v:0"),
                          QStringLiteral("-show_entries"),
                          QStringLiteral("stream=color_primaries,color_transfer,color_space,codec_tag_string,profile"),
                          QStringLiteral("-show_entries"),
                          QStringLiteral("frame=side_data_list"),
                          QStringLiteral("-read_intervals"),
                          QStringLiteral("%+1"),
                          QStringLiteral("-of"),
                          QStringLiteral("default=noprint_wrappers=1"),
                          filePath};
        tags.limit = kNoLimit;
        const ToolRunResult first = co_await runTool(tags);
        // A failed run leaves the colour tags unset and the second run still takes place.
        if (first.exitCode == 0) {
            for (const QString& raw : QString::fromUtf8(first.output).split(QLatin1Char('\n'))) {
                const QString line = raw.trimmed();
                // Takes what follows the last equals sign: "color_primaries=bt2020" gives
                // "bt2020". For a line without one, lastIndexOf() returns -1 and the whole line is
                // taken, which does no harm because the prefix tests then skip it.
                const QString value = line.mid(line.lastIndexOf(QLatin1Char('=')) + 1);
                if (line.startsWith(QLatin1String("color_primaries=")))
                    a.colorPrimaries = value;
                else if (line.startsWith(QLatin1String("color_transfer=")))
                    a.colorTransfer = value;
            }
        }
        ToolRun light;
        light.executable = *ffprobe;
        light.arguments = {
            QStringLiteral("-v"),  QStringLiteral("quiet"),         QStringLiteral("-select_streams"),
            QStringLiteral("v:0"), QStringLiteral("-show_frames"),  QStringLiteral("-read_intervals"),
            QStringLiteral("%+1"), QStringLiteral("-show_entries"), QStringLiteral("frame=side_data_list"),
            QStringLiteral("-of"), QStringLiteral("json"),          filePath};
        light.limit = kNoLimit;
        const ToolRunResult second = co_await runTool(light);
        if (second.exitCode == 0) {
            const QString text = QString::fromUtf8(second.output);
            // The values are searched for in the JSON text, so their depth in the side data does
            // not matter. The first match of each counts: "max_content": 1000 sets maxCll to 1000,
            // and a missing key leaves its field unset.
            static const QRegularExpression cll(QStringLiteral("\"max_content\"\\s*:\\s*(\\d+)"));
            static const QRegularExpression fall(QStringLiteral("\"max_average\"\\s*:\\s*(\\d+)"));
            if (const auto m = cll.match(text); m.hasMatch())
                a.maxCll = m.captured(1).toInt();
            if (const auto m = fall.match(text); m.hasMatch())
                a.maxFall = m.captured(1).toInt();
        }
    } catch (const std::exception& e) {
        // The exception ends here and the caller still gets a result. Colour tags read by the
        // first run survive a failure of the second.
        logLine(QStringLiteral("HdrSimulationService.analyze error"), QString::fromUtf8(e.what()));
        a.maxFall.reset();
    }
    co_return a;
}

// The folder must not be an empty string: QDir takes an empty path as the working directory, which
// would then be deleted with its contents. A failed deletion is only logged, so callers carry on
// with their own result.
void HdrSimulationService::removePreviewFolder(const QString& folder)
{
    if (!QDir(folder).removeRecursively())
        logLine(kHdrLog,
                QStringLiteral("could not remove %1: the folder or a file in it could not be deleted").arg(folder));
}

// On success the temporary folder stays on disk and the caller has to remove it once the preview
// is no longer needed. On failure after its creation, the folder is removed here, and the result
// holds a message for the user and, where there is one, FFmpeg's own text as detail. The progress
// callback gets the seconds done and the preview length, and may be empty.
QCoro::Task<SdrPreviewResult> HdrSimulationService::generateToneMapPreview(
    QString filePath, std::function<void(double, int)> progress) const
{
    SdrPreviewResult out;
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        out.message = QStringLiteral(
            "PEL could not find its FFmpeg, which makes the preview. Reinstalling PEL "
            "restores it.");
        co_return out;
    }
    const QualityAnalysisResult facts = co_await m_quality.scoreFile(filePath);
    // Written as a negated "greater than" so that NaN is turned down along with zero and negative
    // durations. The length and start calculations below convert the duration to int and need a
    // real number.
    if (!facts.durationSeconds || !(*facts.durationSeconds > 0)) {
        out.message = QStringLiteral(
            "PEL could not read how long this file is, so it cannot pick a part to "
            "preview. The file may be damaged or its drive disconnected.");
        co_return out;
    }
    const int length = sdrPreviewLength(*facts.durationSeconds);
    const int start = sdrPreviewStart(length, *facts.durationSeconds);
    // Declared outside the try block so that the handler can tell whether there is a folder to
    // remove.
    QString folder;
    try {
        const std::function<QString()> makeFolder = [] {
            const QString base =
                QDir::temp().filePath(QStringLiteral("pel_hdr_preview_%1").arg(QDateTime::currentMSecsSinceEpoch()));
            QString path = base;
            // If the name is taken, suffixes are tried in turn: base, base_1, base_2 and so on.
            // Reusing an existing folder would mix two previews, and removing one would delete the
            // other.
            for (int i = 1; QFileInfo::exists(path); ++i)
                path = base + QStringLiteral("_%1").arg(i);
            return QDir().mkpath(path) ? path : QString();
        };
        folder = co_await runInPool(makeFolder);
        if (folder.isEmpty())
            throw std::runtime_error("cannot create a temporary folder");
        const QString output = QDir(folder).filePath(QStringLiteral("preview_sdr.mkv"));
        QStringList errorLines;
        ToolRun run;
        run.executable = *ffmpeg;
        run.arguments = sdrPreviewArguments(enumName(facts.hdrFormat), filePath, output, length, start);
        // Has to agree with the "5 minutes" stated by sdrPreviewFailureText().
        run.limit = std::chrono::seconds(300);
        QString pending;
        // Shared between the read handler and this coroutine: the handler leaves an unfinished
        // line in it, and the code after the run picks that up.
        const auto outputSeen = std::make_shared<QByteArray>();
        // The process is also the context object of the connection, so the handler is disconnected
        // when the process is destroyed and its captured reference is not used afterwards.
        // Everything else is captured by copy.
        run.started = [outputSeen, progress, length](QProcess& process) {
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                             [&process, outputSeen, progress, length] {
                                 *outputSeen += process.readAllStandardOutput();
                                 qsizetype nl = 0;
                                 // Output arrives in arbitrary pieces, so only text up to a
                                 // newline is parsed. If "out_time_us=45" comes first and "00000"
                                 // with its newline later, the first part waits in the buffer and
                                 // the line is then read as 4.5 seconds.
                                 while ((nl = outputSeen->indexOf('\n')) >= 0) {
                                     const QString line = QString::fromUtf8(outputSeen->left(nl)).trimmed();
                                     outputSeen->remove(0, nl + 1);
                                     const std::optional<double> seconds = parseProgressSeconds(line);
                                     // FFmpeg's position can run slightly past the requested
                                     // length; clamping keeps the reported value between 0 and the
                                     // length.
                                     if (seconds && progress)
                                         progress(std::clamp(*seconds, 0.0, double(length)), length);
                                 }
                             });
        };
        const ToolRunResult result = co_await runTool(run);
        // What arrived after the last read: the final progress block.
        for (const QByteArray& raw : (*outputSeen + result.output).split('\n')) {
            // The waiting remainder is joined to the rest of the output before splitting, so a
            // line cut between the two is still read whole.
            const std::optional<double> seconds = parseProgressSeconds(QString::fromUtf8(raw));
            if (seconds && progress)
                progress(std::clamp(*seconds, 0.0, double(length)), length);
        }
        errorLines = QString::fromUtf8(result.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // FFmpeg prints its banner and stream details first and the reason for stopping near the
        // end, so the last 30 lines are kept. Both the failure text and the detail see only these.
        if (errorLines.size() > 30)
            errorLines = errorLines.mid(errorLines.size() - 30);
        const std::function<bool()> exists = [output] { return QFileInfo::exists(output); };
        const bool written = co_await runInPool(exists);
        // An exit code of 0 alone is not enough: without the file there is nothing to show, and
        // that case gets its own message below.
        if (result.exitCode == 0 && !result.timedOut && written) {
            out.preview = SdrPreviewFile{output, start, length};
            co_return out;
        }
        // The log lines are already in memory, so the folder can go before the message is put
        // together.
        removePreviewFolder(folder);
        out.detail = errorLines.join(QLatin1Char('\n'));
        out.message =
            result.exitCode == 0 && !result.timedOut
                ? QStringLiteral("FFmpeg finished but wrote no preview file.")
                : sdrPreviewFailureText(result.timedOut ? std::nullopt : std::optional(result.exitCode), errorLines);
        co_return out;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("HdrSimulationService.generateToneMapPreview error"), QString::fromUtf8(e.what()));
        // The folder name is still empty if the failure came before or during its creation, and
        // removePreviewFolder() must not be given an empty path. The deletion runs directly
        // because co_await is not allowed inside a catch handler.
        if (!folder.isEmpty())
            removePreviewFolder(folder);
        out.message = QStringLiteral("PEL could not start FFmpeg to make the preview.");
        out.detail = QString::fromUtf8(e.what());
        co_return out;
    }
}

QCoro::Task<std::optional<QString>> HdrSimulationService::previewFrame(SdrPreviewFile preview) const
{
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg)
        co_return std::nullopt;
    // The still image is placed beside the preview, so removing the preview's folder removes both.
    // A second call overwrites it because of -y.
    const QString frame = QFileInfo(preview.path).absoluteDir().filePath(QStringLiteral("preview_sdr.png"));
    ToolRun run;
    run.executable = *ffmpeg;
    // The time is half the preview's own length, not a position in the source film, so
    // startSeconds plays no part: a length of 7 gives "3.5".
    run.arguments = {QStringLiteral("-hide_banner"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-y"),
                     QStringLiteral("-ss"),
                     QString::number(preview.lengthSeconds / 2.0, 'f', 1),
                     QStringLiteral("-i"),
                     preview.path,
                     QStringLiteral("-frames:v"),
                     QStringLiteral("1"),
                     frame};
    run.limit = std::chrono::seconds(30);
    try {
        const ToolRunResult result = co_await runTool(run);
        // QFileInfo reports size 0 for a missing file, so this one test rejects both a missing and
        // an empty image.
        const std::function<bool()> exists = [frame] { return QFileInfo(frame).size() > 0; };
        const bool written = co_await runInPool(exists);
        if (result.exitCode == 0 && written)
            co_return frame;
    } catch (const std::exception& e) {
        logLine(kHdrLog, QStringLiteral("preview frame failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// --- ad breaks --------------------------------------------------------------

std::optional<double> numberAfterKey(const QString& line, qsizetype position)
{
    // The position is the index just after the key. Anything up to the first digit, sign or dot is
    // skipped, so it does not matter whether a space follows the colon: "black_start:83.25
    // black_end:85.5" gives 83.25 and stops at the space.
    qsizetype i = position;
    const auto numeric = [](QChar c) {
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
    };
    while (i < line.size() && !numeric(line[i]))
        ++i;
    QString number;
    bool digit = false;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!numeric(c))
            break;
        if (c.isDigit())
            digit = true;
        number += c;
    }
    // A lone sign or dot passes the character test but is no number.
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double v = number.toDouble(&ok);
    // The loop accepts signs and dots in any place, so text such as "1.2.3" is collected whole and
    // turned down only here.
    if (!ok)
        return std::nullopt;
    return v;
}

// Pairs each end with the latest start before it. The end key comes first in the parameter list;
// both are strings, so swapping them would compile and break the pairing. An end without a start,
// or a start that no end follows, gives no interval.
QList<DetectedInterval> parseDetectorIntervals(const QString& endKey, const QString& startKey,
                                               const QString& errorOutput)
{
    QList<DetectedInterval> out;
    // The start read last, while no end has followed it.
    double pendingStart = 0;
    bool havePending = false;
    for (const QString& line : errorOutput.split(QLatin1Char('\n'))) {
        // The start is looked for before the end because blackdetect writes both on one line,
        // while silencedetect writes them on separate lines. The pending start carries over from
        // line to line for the second case.
        const qsizetype s = line.indexOf(startKey);
        if (s >= 0) {
            const std::optional<double> start = numberAfterKey(line, s + startKey.size());
            // A start that cannot be read also clears an earlier one, so the next end is not
            // paired with an outdated time.
            havePending = start.has_value();
            pendingStart = start.value_or(0);
        }
        const qsizetype e = line.indexOf(endKey);
        if (e >= 0) {
            const std::optional<double> end = numberAfterKey(line, e + endKey.size());
            // Seconds become whole milliseconds here: 83.25 to 85.5 is stored as 83250 to 85500. A
            // pair whose start lies after its end is dropped.
            if (havePending && end && pendingStart <= *end)
                out.append({std::llround(pendingStart * 1000), std::llround(*end * 1000)});
            // An end uses up its start even when the pair was dropped, so a second end cannot
            // reuse it.
            havePending = false;
        }
    }
    return out;
}

// Tests each black interval against each silent one and keeps the span that covers both. Black at
// 83000–85000 and silence at 84500–86000 overlap by 500 ms and give the candidate 83000–86000. If
// either list is empty, there are no candidates.
QList<AdBreakCandidate> combineAdBreakSignals(const QList<DetectedInterval>& black,
                                              const QList<DetectedInterval>& silence)
{
    QList<AdBreakCandidate> candidates;
    for (const DetectedInterval& b : black)
        for (const DetectedInterval& s : silence) {
            // Negative when the two do not touch, so the 200 ms minimum also rejects separate
            // intervals.
            const qint64 overlap = std::min(b.endMs, s.endMs) - std::max(b.startMs, s.startMs);
            if (overlap < 200)
                continue;
            AdBreakCandidate c;
            c.startMs = std::min(b.startMs, s.startMs);
            c.endMs = std::max(b.endMs, s.endMs);
            if (c.endMs - c.startMs < 800)
                continue;
            candidates.append(c);
        }
    // The merge below compares only with the last merged entry, which is correct only when the
    // candidates are ordered by start.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const AdBreakCandidate& a, const AdBreakCandidate& b) { return a.startMs < b.startMs; });
    QList<AdBreakCandidate> merged;
    for (const AdBreakCandidate& c : candidates) {
        // Gaps of up to 250 ms are bridged: 83000–86000 followed by 86200–87500 becomes
        // 83000–87500. One black interval that meets two silences gives two overlapping
        // candidates, which also become one here. max() is needed because a later start may have
        // an earlier end, and the fields other than the end keep the first candidate's values.
        if (!merged.isEmpty() && merged.last().endMs + 250 >= c.startMs)
            merged.last().endMs = std::max(merged.last().endMs, c.endMs);
        else
            merged.append(c);
    }
    return merged;
}

QCoro::Task<QString> AdBreakScanner::detectorOutput(QStringList arguments) const
{
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    // An empty text contains no keys, so without FFmpeg the parser finds no intervals and the scan
    // ends with nothing detected.
    if (!ffmpeg)
        co_return QString();
    ToolRun run;
    run.executable = *ffmpeg;
    run.arguments = std::move(arguments);
    run.limit = kNoLimit;
    run.keepStandardOutput = false;
    const ToolRunResult result = co_await runTool(run);
    // The detector filters report through FFmpeg's log, which goes to standard error; that is why
    // standard output is not kept.
    co_return QString::fromUtf8(result.errorOutput);
}

QCoro::Task<QList<DetectedInterval>> AdBreakScanner::blackIntervals(QString filePath) const
{
    // Reports black lasting at least 0.4 seconds, with a picture counted as black when 93% of its
    // pixels are. The null output discards the decoded video. The intervals are log lines of the
    // info level, so a quieter log level would leave the parser with nothing.
    const QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                              QStringLiteral("-i"),           filePath,
                              QStringLiteral("-vf"),          QStringLiteral("blackdetect=d=0.4:pic_th=0.93"),
                              QStringLiteral("-an"),          QStringLiteral("-f"),
                              QStringLiteral("null"),         QStringLiteral("-")};
    const QString text = co_await detectorOutput(args);
    co_return parseDetectorIntervals(QStringLiteral("black_end:"), QStringLiteral("black_start:"), text);
}

QCoro::Task<QList<DetectedInterval>> AdBreakScanner::silenceIntervals(QString filePath) const
{
    // Reports sound below -30 dB lasting at least 0.5 seconds. -vn leaves the picture undecoded,
    // which makes this pass lighter than the black one.
    const QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                              QStringLiteral("-i"),           filePath,
                              QStringLiteral("-af"),          QStringLiteral("silencedetect=noise=-30dB:d=0.5"),
                              QStringLiteral("-vn"),          QStringLiteral("-f"),
                              QStringLiteral("null"),         QStringLiteral("-")};
    const QString text = co_await detectorOutput(args);
    co_return parseDetectorIntervals(QStringLiteral("silence_end:"), QStringLiteral("silence_start:"), text);
}

QCoro::Task<QList<AdBreakCandidate>> AdBreakScanner::detect(QString filePath) const
{
    // The passes run one after the other, and both must finish before their intervals can be
    // compared.
    const QList<DetectedInterval> black = co_await blackIntervals(filePath);
    const QList<DetectedInterval> silence = co_await silenceIntervals(filePath);
    co_return combineAdBreakSignals(black, silence);
}

// Returns the number of breaks found and stored. With no candidates it returns 0 and writes
// nothing.
QCoro::Task<int> AdBreakScanner::scanAndStore(QString filePath) const
{
    const QList<AdBreakCandidate> breaks = co_await detect(filePath);
    if (breaks.isEmpty())
        co_return 0;
    // Taken once, so that all segments of a scan carry the same detection time.
    const qint64 detectedAt = db::dateTimeToStoredSeconds(QDateTime::currentDateTime());
    QList<db::AdBreakSegment> segments;
    for (const AdBreakCandidate& b : breaks) {
        Json signalsJson = Json::object();
        signalsJson["signals"] = b.signalNames;
        segments.append(
            db::AdBreakSegment{b.startMs, b.endMs, b.confidence, QString::fromUtf8(dumpJson(signalsJson, -1))});
    }
    co_await db::replaceAdBreakSegments(m_database, filePath, std::move(segments), detectedAt);
    // The segments were moved into the database call, so the count comes from the candidate list,
    // which is still intact.
    co_return int(breaks.size());
}

QCoro::Task<int> detectAndStoreAdBreaks(db::AppDatabase* database, QString filePath, ToolResolver ffmpeg)
{
    // The scanner lives in this coroutine's frame, so its task has to be awaited here; returning
    // that task directly would leave it using a destroyed scanner. The database pointer must not
    // be null and must stay valid until the task ends.
    const AdBreakScanner scanner(*database, std::move(ffmpeg));
    const int stored = co_await scanner.scanAndStore(std::move(filePath));
    co_return stored;
}

}  // namespace pel
