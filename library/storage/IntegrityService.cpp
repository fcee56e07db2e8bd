// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/IntegrityService.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "library/probe/FileRules.h"
#include "library/storage/Fingerprint.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace pel {

namespace {

// Checks one file in two ways and merges the answers: its fingerprint is compared with the
// expected one, and ffprobe is run to see whether it opens as video. hashFile drives both;
// readabilityProbe runs the tool and parses its key=value lines, and judgeReadability turns those
// facts into a verdict without touching the disk. Once both checks have run, a fingerprint
// mismatch outranks a structural error in the status, while the detail text comes from the
// readability verdict.
const QString kIntegritySource = QStringLiteral("IntegrityService");

// Expects text already in lower case, because the phrases are compared case-sensitively.
bool containsAnyDamagePhrase(const QString& lower)
{
    for (const char* phrase :
         {"file ended prematurely", "moov atom not found", "invalid data found", "ebml header parsing failed"}) {
        if (lower.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

QStringList readabilityArguments(const QString& path)
{
    // Only the first video stream is selected, so a file with audio alone prints no codec_type
    // line, which readabilityProbe takes as no video. Without section wrappers each value arrives
    // as a bare key=value line.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type,duration:format=duration,format_name"),
            QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"),
            path};
}

}  // namespace

QString cleanProbeErrorLine(const QString& line)
{
    QString s = line.trimmed();
    // Drops a leading component tag: "[mov @ 0x5581] moov atom not found" becomes "moov atom not
    // found". A bracket that is not closed leaves the line as it is.
    if (s.startsWith(u'[')) {
        const qsizetype close = s.indexOf(u']', 1);
        if (close > 0)
            s = s.mid(close + 1).trimmed();
    }
    // Keeps what follows the last colon and space, so "/media/a.mkv: Invalid data found" gives
    // "Invalid data found".
    const qsizetype colon = s.lastIndexOf(QLatin1String(": "));
    if (colon > 0 && colon < s.size() - 2)
        s = s.mid(colon + 2).trimmed();
    return s;
}

QString summariseProbeErrors(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("The media probe could not open the file and said nothing about why.");
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    QStringList lines;
    for (const QString& raw : trimmed.split(breaks)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QString cleaned = cleanProbeErrorLine(line);
        if (!cleaned.isEmpty())
            lines << cleaned;
    }
    // Each line was a bracketed tag and nothing more, so the uncleaned text is returned.
    if (lines.isEmpty())
        return trimmed;
    const QString joined = lines.mid(0, 3).join(QStringLiteral("; "));
    if (joined.size() <= 300)
        return joined;
    // 297 characters and three dots make exactly the limit of 300.
    return joined.left(297) + QStringLiteral("...");
}

// Reports damage only when the format is exactly one bare stream name and the extension promises a
// container: "ac3" for film.mkv is damage, "ac3" for film.ac3 is not. A combined name such as
// "matroska,webm" is in neither set and passes.
std::optional<QString> bareStreamDamage(const std::optional<QString>& formatName, const QString& path)
{
    if (!formatName)
        return std::nullopt;
    static const QSet<QString> bareAudio{"eac3",  "ac3",    "aac", "adts", "mp3", "mp2", "dts",
                                         "dtshd", "truehd", "mlp", "flac", "wav", "ac4"};
    static const QSet<QString> bareVideo{"h264", "hevc", "h265", "mpegvideo", "m4v", "av1", "vc1", "mjpeg", "vvc"};
    static const QSet<QString> containers{"mkv", "mp4", "m4v", "mov",  "avi", "ts",  "m2ts", "mts", "webm",
                                          "wmv", "flv", "mpg", "mpeg", "vob", "ogm", "ogv",  "3gp"};
    const QString name = formatName->toLower();
    const bool video = bareVideo.contains(name);
    if (!video && !bareAudio.contains(name))
        return std::nullopt;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does no harm: "/v1.mkv/file" gives "mkv/file", which is no container.
    if (dot < 0 || dot == path.size() - 1)
        return std::nullopt;
    if (!containers.contains(path.mid(dot + 1).toLower()))
        return std::nullopt;
    return QStringLiteral("Damaged file: its header is empty, so it reads as a bare ") +
           (video ? QStringLiteral("video") : QStringLiteral("audio")) +
           QStringLiteral(" stream and players show a wrong length or refuse it. It cannot be repaired.");
}

// The first test that matches supplies the text, so their order matters: a bare stream is named
// before the general damage phrases, and missing video before the bit rate. An unknown duration,
// size or format skips its own test instead of failing the file.
ReadabilityVerdict judgeReadability(bool failed, std::optional<double> duration, std::optional<qint64> size,
                                    const std::optional<QString>& formatName, bool hasVideo, const QString& path,
                                    const std::optional<QString>& errorText)
{
    if (failed)
        return {summariseProbeErrors(errorText), IntegrityStatus::structuralError};
    if (auto damage = bareStreamDamage(formatName, path))
        return {damage, IntegrityStatus::structuralError};
    const QString err = errorText.value_or(QString()).trimmed();
    if (!err.isEmpty() && containsAnyDamagePhrase(err.toLower()))
        return {summariseProbeErrors(errorText), IntegrityStatus::structuralError};
    if (!hasVideo)
        return {QStringLiteral("The file has no video stream the media probe can read."),
                IntegrityStatus::structuralError};
    // Tests the mean bit rate: 1 MiB claiming 3600 seconds is 8388608 / 3600, about 2330 bits per
    // second, and counts as cut short; claiming 60 seconds it is about 139810 and passes.
    if (duration && size && *duration > 0 && *size > 0 && double(*size) * 8.0 / *duration < 16000.0) {
        const double kb = double(*size) / 1024.0;
        // One decimal below 10 KiB, so 1536 bytes read as 1.5 and not as 2.
        const QString held = *size < 10240 ? QString::number(kb, 'f', 1) : QString::number(kb, 'f', 0);
        return {QStringLiteral("The file is cut short: it claims ") + QString::number(*duration, 'f', 1) +
                    QStringLiteral(" seconds of video but holds only ") + held + QStringLiteral(" KB."),
                IntegrityStatus::structuralError};
    }
    return {std::nullopt, IntegrityStatus::ok};
}

QCoro::Task<ReadabilityVerdict> IntegrityService::readabilityProbe(QString path) const
{
    const std::optional<QString> ffprobe = m_ffprobe ? m_ffprobe() : std::nullopt;
    // The default verdict is ok, so a missing ffprobe does not mark files as damaged.
    if (!ffprobe)
        co_return ReadabilityVerdict{};
    const ProcessResult run =
        co_await runProcessInWorker(*ffprobe, readabilityArguments(path), m_timeLimit, m_children);
    // A timeout is only logged here; the verdict rests on the exit code.
    if (run.timedOut())
        logLine(kIntegritySource, QStringLiteral("FFprobe timed out on ") + path);
    co_await yieldToEventLoop();
    const QFileInfo info(path);
    const std::optional<qint64> size = info.exists() ? std::optional<qint64>(info.size()) : std::nullopt;

    bool hasVideo = false;
    std::optional<double> duration;
    std::optional<QString> formatName;
    for (const QString& raw : run.output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("codec_type=video"))) {
            hasVideo = true;
        } else if (line.startsWith(QLatin1String("duration="))) {
            bool ok = false;
            const double d = line.mid(9).toDouble(&ok);
            // The stream and the container may each print a duration, and the longest one counts.
            // "N/A" fails the conversion and is passed over.
            if (ok && std::isfinite(d) && d > 0 && (!duration || d > *duration))
                duration = d;
        } else if (line.startsWith(QLatin1String("format_name="))) {
            formatName = line.mid(12);
        }
    }
    co_return judgeReadability(run.exitCode != 0, duration, size, formatName, hasVideo, path, run.errorText);
}

QCoro::Task<IntegrityCheckResult> IntegrityService::hashFile(QString path,
                                                             std::optional<QString> expectedFingerprint) const
{
    IntegrityCheckResult result;
    result.path = path;
    result.checkedAt = QDateTime::currentDateTime();

    const QString ext = pathExtension(path).toLower();
    // Returns before any disk access with neither fingerprint nor detail, so ok here does not mean
    // that the file was read.
    if (isBlockedExtension(ext)) {
        logLine(kIntegritySource + QStringLiteral(" refused blocked extension"), ext);
        result.status = IntegrityStatus::ok;
        co_return result;
    }
    if (!QFileInfo::exists(path)) {
        result.status = IntegrityStatus::fileNotFound;
        result.detail = QStringLiteral("File no longer exists at this path");
        co_return result;
    }

    IntegrityStatus hashStatus = IntegrityStatus::ok;
    try {
        const QString fingerprint = co_await fileFingerprint(path);
        result.fingerprint = fingerprint;
        // fileFingerprint reports a read failure as text, so this prefix is tested before any
        // comparison. Without an expected fingerprint the new one is only recorded.
        if (fingerprint.startsWith(QLatin1String("hash_error")))
            hashStatus = IntegrityStatus::structuralError;
        else if (expectedFingerprint && !expectedFingerprint->isEmpty())
            hashStatus = *expectedFingerprint == fingerprint ? IntegrityStatus::ok : IntegrityStatus::hashMismatch;
    } catch (const std::exception& e) {
        logLine(kIntegritySource + QStringLiteral(" hash error for ") + path, errorText(e));
        hashStatus = IntegrityStatus::structuralError;
        result.fingerprint.reset();
    }

    co_await yieldToEventLoop();

    // The probe runs even after a failed or differing hash, since the detail text is taken from it
    // alone. A failed hash on a readable file therefore ends as structuralError without detail.
    ReadabilityVerdict readable;
    try {
        readable = co_await readabilityProbe(path);
    } catch (const std::exception& e) {
        readable = {errorText(e), IntegrityStatus::structuralError};
    }
    result.detail = readable.detail;
    if (hashStatus == IntegrityStatus::hashMismatch)
        result.status = IntegrityStatus::hashMismatch;
    else if (hashStatus == IntegrityStatus::structuralError || readable.status == IntegrityStatus::structuralError)
        result.status = IntegrityStatus::structuralError;
    else
        result.status = IntegrityStatus::ok;
    co_return result;
}

}  // namespace pel
