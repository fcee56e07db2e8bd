// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SpeechOnsetDetection.h"

#include "core/fs/FileOperations.h"
#include "core/guard/PathAccessGuard.h"
#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "subtitles/timing/SpeechOnsets.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

namespace pel {

namespace {

// Numbers as the log and the filter write them: -35.0, 0.4.
QString decimal(double v)
{
    // Whole numbers keep one decimal, so -35 is written "-35.0". Others get up to 15 significant
    // digits, which hides binary rounding noise: 0.30000000000000004 is written "0.3".
    if (std::floor(v) == v && std::abs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', 15);
}

}  // namespace

// Hands whole lines of a decoder's error stream to a reader, decoding UTF-8
// across chunk borders.
class OnsetLineFeed {
public:
    explicit OnsetLineFeed(std::function<void(QStringView)> reader) : m_reader(std::move(reader)) {}
    void add(const QByteArray& chunk)
    {
        // The decoder keeps the first bytes of a character cut by the chunk border and completes
        // it with the next chunk.
        m_pending += m_decoder(chunk);
        const qsizetype lastBreak = m_pending.lastIndexOf(u'\n');
        if (lastBreak < 0)
            return;
        // One call may pass several lines, without the final break: "ab\ncd\nef" hands over
        // "ab\ncd" and keeps "ef". The view points into m_pending, so the text is removed only
        // afterwards, and a reader must copy what it wants to keep.
        m_reader(QStringView(m_pending).left(lastBreak));
        m_pending.remove(0, lastBreak + 1);
    }
    // Hands over a last line that has no line break. Call it once the process has ended and before
    // the reader's results are used.
    void finish()
    {
        if (!m_pending.isEmpty())
            m_reader(m_pending);
        m_pending.clear();
    }

private:
    std::function<void(QStringView)> m_reader;
    QStringDecoder m_decoder{QStringConverter::Utf8};
    QString m_pending;
};

SpeechOnsetDetector::SpeechOnsetDetector(ChildProcesses* children, ToolResolver ffprobe)
    : m_children(children), m_ffprobe(std::move(ffprobe))
{}

// Decodes the first audio stream into the null output, since only the filter's messages on the
// error stream matter. The "?" in the map keeps ffmpeg from rejecting a file without audio at that
// point.
QStringList SpeechOnsetDetector::energyArguments(const QString& videoPath)
{
    return {QStringLiteral("-threads"),
            QStringLiteral("0"),
            QStringLiteral("-i"),
            videoPath,
            QStringLiteral("-vn"),
            QStringLiteral("-map"),
            QStringLiteral("0:a:0?"),
            QStringLiteral("-af"),
            QString::fromLatin1(kEnvelopeFilter),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

// Narrows the sound to 200 to 3000 Hz before looking for silence, so rumble and hiss count less.
// For -35 and 0.4 the last part reads "silencedetect=n=-35.0dB:d=0.4".
QStringList SpeechOnsetDetector::silenceArguments(const QString& videoPath, double minSilenceSeconds,
                                                  double thresholdDb)
{
    const QString filter = QStringLiteral("highpass=f=200,lowpass=f=3000,silencedetect=n=") + decimal(thresholdDb) +
                           QStringLiteral("dB:d=") + decimal(minSilenceSeconds);
    return {
        QStringLiteral("-threads"), QStringLiteral("0"),      QStringLiteral("-i"),  videoPath, QStringLiteral("-vn"),
        QStringLiteral("-map"),     QStringLiteral("0:a:0?"), QStringLiteral("-af"), filter,    QStringLiteral("-f"),
        QStringLiteral("null"),     QStringLiteral("-")};
}

// A plain function that returns the task. The child process list goes along as an argument, and
// the coroutine's body reads no field of the detector.
QCoro::Task<OnsetDetection> SpeechOnsetDetector::energyVadPass(QString ffmpegPath, OnsetProgress progress,
                                                               std::chrono::milliseconds timeLimit, QString videoPath)
{
    return runEnergyPass(m_children, std::move(ffmpegPath), std::move(progress), timeLimit, std::move(videoPath));
}

QCoro::Task<OnsetDetection> SpeechOnsetDetector::silenceDetectPass(QString ffmpegPath, OnsetProgress progress,
                                                                   QString passName,
                                                                   std::chrono::milliseconds timeLimit,
                                                                   QString videoPath, double minSilenceSeconds,
                                                                   double thresholdDb)
{
    return runSilencePass(m_children, std::move(ffmpegPath), std::move(progress), std::move(passName), timeLimit,
                          std::move(videoPath), minSilenceSeconds, thresholdDb);
}

QCoro::Task<OnsetDetection> SpeechOnsetDetector::findSpeechOnsets(QString videoPath, QString ffmpegPath,
                                                                  std::chrono::milliseconds timeLimit,
                                                                  OnsetProgress progress)
{
    return runDetection(m_children, std::move(videoPath), std::move(ffmpegPath), timeLimit, std::move(progress));
}

// Parses ffmpeg's error stream while it arrives, collecting envelope samples in a shared state,
// and turns them into onsets after the process has ended. Failures do not throw out of the tool
// run: they give an empty onset list and a log line.
QCoro::Task<OnsetDetection> SpeechOnsetDetector::runEnergyPass(ChildProcesses* children, QString ffmpegPath,
                                                               OnsetProgress progress,
                                                               std::chrono::milliseconds timeLimit, QString videoPath)
{
    OnsetDetection result;
    // Shared ownership keeps the state and the feed alive for the output callback as well as for
    // this coroutine, which reads the samples later.
    auto state = std::make_shared<OnsetReaderState>();
    state->progress = progress;
    auto feed = std::make_shared<OnsetLineFeed>([state](QStringView lines) { readEnvelopeLines(*state, lines); });
    ToolRun run;
    run.executable = ffmpegPath;
    run.arguments = energyArguments(videoPath);
    run.limit = timeLimit;
    run.children = children;
    // Neither stream is stored, as the feed takes the error text chunk by chunk; a long file would
    // otherwise pile up a lot of it.
    run.keepStandardOutput = false;
    run.keepErrorOutput = false;
    run.onErrorOutput = [feed](const QByteArray& chunk) { feed->add(chunk); };
    ToolRunResult ran;
    try {
        ran = co_await runTool(std::move(run));
    } catch (const std::exception& e) {
        result.log << QStringLiteral("[AudioSync] energy-VAD error: ") + errorText(e);
        co_return result;
    }
    // Must come before the samples are counted, or a last line without a break would be missing.
    feed->finish();
    int exitCode = ran.exitCode;
    // A timeout does not discard what was read. The exit code set here only shows up in the log,
    // and samples from the decoded part still go on to become onsets.
    if (ran.timedOut) {
        result.log << QStringLiteral("[AudioSync] energy-VAD decode timed out.");
        exitCode = 1;
    }
    if (progress)
        progress(1.0);
    // Taken now because the samples are moved away below, while the final log line still needs
    // their number.
    const qsizetype sampleCount = state->samples.size();
    if (sampleCount < 3) {
        result.log << QStringLiteral(
                          "[AudioSync] energy-VAD: only %1 envelope samples parsed (exit %2) — "
                          "astats/ametadata unavailable?")
                          .arg(sampleCount)
                          .arg(exitCode);
        co_return result;
    }
    // Sorting and bucketing an hour's 36,000 samples stays off the caller's thread.
    std::function<QList<double>()> sorting = [samples = std::move(state->samples)]() mutable {
        // Moving out of the capture needs the mutable lambda and leaves it empty, so this job
        // gives its result only once.
        return onsetsFromEnvelope(std::move(samples));
    };
    result.onsets = co_await runInPool(std::move(sorting));
    result.log << QStringLiteral(
                      "[AudioSync] energy-VAD: %1 envelope samples → %2 onsets (band 250-3400 Hz @ "
                      "8000Hz, frame 0.10s).")
                      .arg(sampleCount)
                      .arg(result.onsets.size());
    co_return result;
}

// Works like runEnergyPass, but collects text and reads the onsets from it at the end: the moment
// a silence ends is taken as the start of speech. passName only labels the log lines.
QCoro::Task<OnsetDetection> SpeechOnsetDetector::runSilencePass(ChildProcesses* children, QString ffmpegPath,
                                                                OnsetProgress progress, QString passName,
                                                                std::chrono::milliseconds timeLimit, QString videoPath,
                                                                double minSilenceSeconds, double thresholdDb)
{
    OnsetDetection result;
    auto state = std::make_shared<OnsetReaderState>();
    state->progress = progress;
    auto feed =
        std::make_shared<OnsetLineFeed>([state](QStringView lines) { readSilencedetectProgress(*state, lines); });
    ToolRun run;
    run.executable = ffmpegPath;
    run.arguments = silenceArguments(videoPath, minSilenceSeconds, thresholdDb);
    run.limit = timeLimit;
    run.children = children;
    run.keepStandardOutput = false;
    run.keepErrorOutput = false;
    run.onErrorOutput = [feed](const QByteArray& chunk) { feed->add(chunk); };
    ToolRunResult ran;
    try {
        ran = co_await runTool(std::move(run));
    } catch (const std::exception& e) {
        result.log << QStringLiteral("[AudioSync] silencedetect (%1) error: ").arg(passName) + errorText(e);
        co_return result;
    }
    feed->finish();
    int exitCode = ran.exitCode;
    if (ran.timedOut) {
        result.log << QStringLiteral("[AudioSync] silencedetect (%1) timed out.").arg(passName);
        exitCode = 1;
    }
    if (progress)
        progress(1.0);
    // A failed exit or a timeout is logged, yet the text gathered so far is still searched for
    // onsets.
    if (exitCode != 0)
        result.log << QStringLiteral("[AudioSync] silencedetect (%1) exit %2.").arg(passName).arg(exitCode);
    result.onsets = silenceEndsIn(state->text);
    result.log << QStringLiteral("[AudioSync] %1 pass: %2 speech onsets (threshold %3dB / %4 s).")
                      .arg(passName)
                      .arg(result.onsets.size())
                      .arg(decimal(thresholdDb), decimal(minSilenceSeconds));
    co_return result;
}

// Tries up to three passes, from the energy envelope through strict to permissive silence
// detection, and returns the onsets of one pass, never a mix. The log gathers the lines of each
// pass that ran. Every pass decodes the file anew with the full time limit, so the whole call can
// take three times timeLimit, and progress can reach 1.0 more than once.
QCoro::Task<OnsetDetection> SpeechOnsetDetector::runDetection(ChildProcesses* children, QString videoPath,
                                                              QString ffmpegPath, std::chrono::milliseconds timeLimit,
                                                              OnsetProgress progress)
{
    OnsetDetection all;
    const OnsetDetection energy = co_await runEnergyPass(children, ffmpegPath, progress, timeLimit, videoPath);
    all.log << energy.log;
    // The energy pass has to reach a minimum number of onsets. Below it they are dropped, even if
    // the later passes find fewer or none.
    if (energy.onsets.size() >= kEnoughEnergyOnsets) {
        all.log << QStringLiteral("[AudioSync] Using energy-VAD onsets (%1).").arg(energy.onsets.size());
        all.onsets = energy.onsets;
        co_return all;
    }
    all.log << QStringLiteral("[AudioSync] Energy-VAD produced %1 onsets (< %2) — falling back to silencedetect.")
                   .arg(energy.onsets.size())
                   .arg(kEnoughEnergyOnsets);
    const OnsetDetection strict = co_await runSilencePass(children, ffmpegPath, progress, QStringLiteral("strict"),
                                                          timeLimit, videoPath, 0.4, -35.0);
    all.log << strict.log;
    // For the strict pass a single onset is enough to stop here.
    if (!strict.onsets.isEmpty()) {
        all.onsets = strict.onsets;
        co_return all;
    }
    all.log << QStringLiteral(
        "[AudioSync] Strict pass found 0 onsets — retrying with permissive thresholds (-25 dB / 0.2 s).");
    // A threshold of -25 dB counts louder passages as silence than -35 dB does, and 0.2 s accepts
    // shorter pauses, so more silence ends can turn up. This is the last attempt, and its result
    // is returned even when empty.
    const OnsetDetection permissive = co_await runSilencePass(
        children, ffmpegPath, progress, QStringLiteral("permissive"), timeLimit, videoPath, 0.2, -25.0);
    all.log << permissive.log;
    all.onsets = permissive.onsets;
    co_return all;
}

// The same detection without progress reports, with the log joined into one text. An empty list
// may mean no speech or a failed decode; only the log tells them apart.
QCoro::Task<std::pair<QList<double>, QString>> SpeechOnsetDetector::detectSpeechOnsets(
    QString videoPath, QString ffmpegPath, std::chrono::milliseconds timeout)
{
    const OnsetDetection found = co_await runDetection(m_children, videoPath, ffmpegPath, timeout, {});
    co_return std::pair<QList<double>, QString>(found.onsets, found.log.join(u'\n'));
}

// Gives seconds as a fraction, not whole milliseconds. Each failure, an exception from the tool
// run included, ends as an empty result without a log line.
QCoro::Task<std::optional<double>> SpeechOnsetDetector::probeDuration(QString videoPath)
{
    const std::optional<QString> ffprobe = m_ffprobe ? m_ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return std::nullopt;
    ToolRun run;
    run.executable = *ffprobe;
    run.arguments = {QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("format=duration"),
                     QStringLiteral("-of"),
                     QStringLiteral("default=noprint_wrappers=1:nokey=1"),
                     videoPath};
    run.limit = std::chrono::seconds(20);
    run.children = m_children;
    ToolRunResult ran;
    try {
        ran = co_await runTool(std::move(run));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (ran.timedOut || ran.exitCode != 0)
        co_return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(ran.output).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        co_return std::nullopt;
    co_return seconds;
}

// --- the sidecar ---------------------------------------------------------

QString SubtitleSpeechCache::sidecarPath(const QString& videoPath)
{
    // Appended to the full name, so film.mkv and film.avi in one folder get separate sidecars.
    return videoPath + QStringLiteral(".pel-speech.json");
}

// Writes the onsets beside the video along with its modification time and size, by which load
// later recognises the same file. Each failure returns false and, if a log is given, adds the
// reason.
bool SubtitleSpeechCache::save(const QString& videoPath, const QList<double>& onsets, QStringList* log) const
{
    const auto fail = [&](const QString& error) {
        if (log)
            *log << QStringLiteral("SubtitleSpeechCache.save failed for ") + videoPath + QStringLiteral(": ") + error;
        return false;
    };
    const QString path = sidecarPath(videoPath);
    // Without a guard nothing is written. The guard is asked about the sidecar's path, the file
    // that will be created, not the video's.
    if (!m_guard)
        return fail(QStringLiteral("no path guard"));
    if (const std::optional<QString> denied = m_guard->denialReason(path))
        return fail(*denied);
    const QFileInfo video(videoPath);
    if (!video.exists())
        return fail(QStringLiteral("the video does not exist"));
    Json j = Json::object();
    j["schema"] = "pel-speech-onsets";
    j["version"] = 2;
    j["computedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    j["videoMtimeMs"] = qint64(video.lastModified().toMSecsSinceEpoch());
    j["videoSizeBytes"] = qint64(video.size());
    Json list = Json::array();
    for (const double o : onsets)
        list.push_back(o);
    j["onsetsSeconds"] = std::move(list);
    const FsResult written = writeFileAtomically(path, dumpJson(j, -1));
    if (!written.ok())
        return fail(written.message());
    return true;
}

// Returns onsets only if the sidecar still fits the video. Read and parse errors are logged; a
// missing, foreign, older or outdated sidecar is an ordinary miss and stays silent. An empty list
// is a valid hit and differs from no result.
std::optional<QList<double>> SubtitleSpeechCache::load(const QString& videoPath, QStringList* log) const
{
    const QString path = sidecarPath(videoPath);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const auto fail = [&](const QString& error) -> std::optional<QList<double>> {
        if (log)
            *log << QStringLiteral("SubtitleSpeechCache.load failed for ") + videoPath + QStringLiteral(": ") + error;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QString parseError;
    const std::optional<Json> parsed = parseJson(file.readAll(), &parseError);
    if (!parsed)
        return fail(parseError);
    const Json& j = *parsed;
    if (!j.is_object() || jsonText(j, "schema") != QLatin1String("pel-speech-onsets"))
        return std::nullopt;
    const auto version = j.find("version");
    // The type is tested before get, which throws on a value of the wrong kind; the order of the
    // conditions matters here and below.
    if (version == j.end() || !version->is_number_integer() || version->get<qint64>() != 2)
        return std::nullopt;
    const QFileInfo video(videoPath);
    const auto mtime = j.find("videoMtimeMs");
    const auto size = j.find("videoSizeBytes");
    // Both time and size must equal the video's current values, so a replaced or edited video
    // makes the stored onsets void.
    if (mtime == j.end() || size == j.end() || !mtime->is_number_integer() || !size->is_number_integer() ||
        !video.exists() || mtime->get<qint64>() != video.lastModified().toMSecsSinceEpoch() ||
        size->get<qint64>() != video.size())
        return std::nullopt;
    const auto list = j.find("onsetsSeconds");
    if (list == j.end() || !list->is_array())
        return std::nullopt;
    QList<double> onsets;
    // Entries that are not numbers are skipped, and the rest of the list is still used.
    for (const Json& v : *list)
        if (v.is_number())
            onsets.append(v.get<double>());
    return onsets;
}

}  // namespace pel
