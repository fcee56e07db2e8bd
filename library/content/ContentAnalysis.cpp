// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/content/ContentAnalysis.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "library/content/ContentText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace content_analysis_detail {

// One child run as the analyzers see it: a run past its limit has exit code
// 1, no output and the error text "timeout".
struct ChildRun {
    int exitCode = 0;
    QString output;
    QString errorOutput;
    bool timedOut = false;
};

QCoro::Task<ChildRun> runChild(ChildProcesses* children, QString program, QStringList arguments,
                               std::chrono::milliseconds limit, QHash<QString, QString> environment = {})
{
    ToolRun run;
    run.environment = std::move(environment);
    run.executable = std::move(program);
    run.arguments = std::move(arguments);
    run.limit = limit;
    run.children = children;
    const ToolRunResult ran = co_await runTool(std::move(run));
    ChildRun result;
    if (ran.timedOut) {
        result.exitCode = 1;
        result.errorOutput = QStringLiteral("timeout");
        result.timedOut = true;
        co_return result;
    }
    result.exitCode = ran.exitCode;
    result.output = QString::fromLocal8Bit(ran.output);
    result.errorOutput = QString::fromLocal8Bit(ran.errorOutput);
    co_return result;
}

QString workingBase(const ContentAnalyzerTools& tools)
{
    return tools.workingFolderBase.isEmpty() ? QDir::tempPath() : tools.workingFolderBase;
}

ContentAnalysisResult nothingFound(const QString& source, const QString& log,
                                   std::optional<QString> extracted = std::nullopt)
{
    ContentAnalysisResult r;
    r.confidence = 0;
    r.source = source;
    r.extractedText = std::move(extracted);
    r.debugLog = log;
    return r;
}

ContentAnalysisResult found(int season, int episode, double confidence, const QString& source, const QString& extracted,
                            const QString& log)
{
    ContentAnalysisResult r;
    r.season = season;
    r.episode = episode;
    r.confidence = confidence;
    r.source = source;
    r.extractedText = extracted;
    r.debugLog = log;
    return r;
}

bool usable(const ContentAnalysisResult& r)
{
    return r.episode.has_value() && r.confidence > 0;
}

// Whether an extraction left any text to match; the log says which, and how much.
bool noteExtractedText(QString& log, const QString& text, const QString& noneLine, const QString& sizeLine)
{
    if (text.trimmed().isEmpty()) {
        appendLogLine(log, noneLine);
        return false;
    }
    appendLogLine(log, sizeLine.arg(text.size()));
    return true;
}

}  // namespace content_analysis_detail

using namespace content_analysis_detail;

ContentAnalysisSettings ContentAnalysisSettings::load(const PreferencesAccess& p)
{
    ContentAnalysisSettings s;
    s.subtitle = subtitleKey.read(p);
    s.frame = frameKey.read(p);
    s.audio = audioKey.read(p);
    s.tesseractPath = tesseractPathKey.read(p);
    s.whisperPath = whisperPathKey.read(p);
    s.whisperModel = whisperModelKey.read(p);
    s.autoFallback = autoFallbackKey.read(p);
    if (const std::optional<double> seconds = maxTimeKey.stored(p); seconds && *seconds >= 1)
        s.maxTimeSeconds = int(*seconds);
    return s;
}

// --- subtitles

QCoro::Task<ContentAnalysisResult> SubtitleAnalyzer::analyze(QString path, QList<Json> episodes, int season,
                                                             std::chrono::milliseconds limit) const
{
    QString log;
    appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] Starting analysis for: ") + path);
    QString text;
    const std::optional<QString> ffmpeg = m_tools.ffmpeg ? m_tools.ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] ffmpeg not found, cannot extract embedded subtitles."));
    } else {
        try {
            const QStringList arguments{QStringLiteral("-i"),    path,
                                        QStringLiteral("-map"),  QStringLiteral("0:s:0"),
                                        QStringLiteral("-f"),    QStringLiteral("srt"),
                                        QStringLiteral("pipe:1")};
            const ChildRun run = co_await runChild(m_tools.children, *ffmpeg, arguments, limit);
            if (run.timedOut)
                appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] ffmpeg subtitle extraction timed out."));
            if (run.exitCode == 0 && !run.output.trimmed().isEmpty()) {
                appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] Extracted embedded subtitle stream 0."));
                text = run.output;
            } else {
                appendLogLine(log,
                              QStringLiteral("[SubtitleAnalyzer] No usable embedded subtitle stream found (exit ") +
                                  QString::number(run.exitCode) + QStringLiteral(")."));
            }
        } catch (const PelError& e) {
            appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] Error extracting subtitles: ") + errorText(e));
        }
    }
    if (!noteExtractedText(log, text, QStringLiteral("[SubtitleAnalyzer] No subtitle text available."),
                           QStringLiteral("[SubtitleAnalyzer] Got %1 chars of subtitle text.")))
        co_return nothingFound(QStringLiteral("subtitle"), log);
    const QString plain = srtPlainText(text);
    appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] Parsed to ") + QString::number(plain.size()) +
                           QStringLiteral(" chars of plain text."));
    const QList<EpisodeWordScore> scores = scoreEpisodesByWords(plain, episodes, log);
    if (scores.isEmpty()) {
        appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] No episode scores computed."));
        co_return nothingFound(QStringLiteral("subtitle"), log);
    }
    // Equal scores keep the earlier episode.
    const EpisodeWordScore best =
        *std::max_element(scores.begin(), scores.end(),
                          [](const EpisodeWordScore& a, const EpisodeWordScore& b) { return a.score < b.score; });
    appendLogLine(log, QStringLiteral("[SubtitleAnalyzer] Best match: S") + QString::number(season) + QLatin1Char('E') +
                           QString::number(best.episode) + QStringLiteral(" score=") +
                           QString::number(best.score, 'f', 3) + QStringLiteral(" \"") + best.name + QLatin1Char('"'));
    co_return found(season, best.episode, wordMatchConfidence(scores, best.score), QStringLiteral("subtitle"),
                    shortenText(plain, 500), log);
}

// --- frames

QList<int> frameTimes(std::optional<int> duration)
{
    QList<int> times = {5, 10, 15, 20, 25, 30};
    if (duration) {
        times.append(int(std::lround(*duration / 2.0)));
        for (const int before : {30, 20, 10}) {
            const int t = std::clamp(*duration - before, 0, std::max(*duration, 0));
            if (t > 0)
                times.append(t);
        }
    }
    return times;
}

QCoro::Task<ContentAnalysisResult> FrameAnalyzer::analyze(QString path, QList<Json> episodes, int season,
                                                          QString tesseractPath) const
{
    QString log;
    appendLogLine(log, QStringLiteral("[FrameAnalyzer] Starting analysis for: ") + path);
    const std::optional<QString> ffmpeg = m_tools.ffmpeg ? m_tools.ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        appendLogLine(log, QStringLiteral("[FrameAnalyzer] ffmpeg not found."));
        co_return nothingFound(QStringLiteral("ocr"), log);
    }
    std::optional<int> duration;
    if (const std::optional<QString> ffprobe = m_tools.ffprobe ? m_tools.ffprobe() : std::nullopt) {
        try {
            const QStringList arguments{QStringLiteral("-v"),
                                        QStringLiteral("error"),
                                        QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"),
                                        QStringLiteral("-of"),
                                        QStringLiteral("default=noprint_wrappers=1:nokey=1"),
                                        path};
            const ChildRun run = co_await runChild(m_tools.children, *ffprobe, arguments, m_tools.probeLimit);
            bool ok = false;
            const double seconds = run.output.trimmed().toDouble(&ok);
            if (run.exitCode == 0 && ok && std::isfinite(seconds))
                duration = int(std::lround(seconds));
        } catch (const PelError& e) {
            appendLogLine(log, QStringLiteral("[FrameAnalyzer] Could not get duration: ") + errorText(e));
        }
    }

    QTemporaryDir folder(workingBase(m_tools) + QStringLiteral("/pel_frame_analysis_XXXXXX"));
    if (!folder.isValid()) {
        appendLogLine(log, QStringLiteral("[FrameAnalyzer] Could not make a working folder: ") + folder.errorString());
        co_return nothingFound(QStringLiteral("ocr"), log);
    }
    QString ocrText;
    for (const int t : frameTimes(duration)) {
        const QString picture = folder.filePath(QStringLiteral("frame_") + QString::number(t) + QStringLiteral(".png"));
        bool taken = false;
        try {
            const QStringList arguments{QStringLiteral("-ss"),      QString::number(t),  QStringLiteral("-i"), path,
                                        QStringLiteral("-vframes"), QStringLiteral("1"), QStringLiteral("-y"), picture};
            const ChildRun run = co_await runChild(m_tools.children, *ffmpeg, arguments, m_tools.frameLimit);
            taken = run.exitCode == 0 && QFileInfo::exists(picture);
        } catch (const PelError& e) {
            appendLogLine(log, QStringLiteral("[FrameAnalyzer] Frame extraction failed @") + QString::number(t) +
                                   QStringLiteral("s: ") + errorText(e));
        }
        if (!taken) {
            QFile::remove(picture);
            continue;
        }
        QString text;
        try {
            const QStringList arguments{picture, QStringLiteral("stdout")};
            // One small picture gains nothing from OCR threads, and their
            // spinning on a busy machine takes it past its limit.
            const QHash<QString, QString> environment{{QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1")}};
            const ChildRun run =
                co_await runChild(m_tools.children, tesseractPath, arguments, m_tools.ocrLimit, environment);
            if (run.exitCode == 0)
                text = run.output;
        } catch (const PelError& e) {
            appendLogLine(log, QStringLiteral("[FrameAnalyzer] OCR failed: ") + errorText(e));
        }
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            ocrText += trimmed + QLatin1Char('\n');
            appendLogLine(log, QStringLiteral("[FrameAnalyzer] @") + QString::number(t) + QStringLiteral("s OCR: ") +
                                   shortenText(trimmed, 80));
        }
        QFile::remove(picture);
    }
    folder.remove();

    const QString all = ocrText.toLower();
    if (!noteExtractedText(log, all, QStringLiteral("[FrameAnalyzer] No text extracted from any frame."),
                           QStringLiteral("[FrameAnalyzer] Total OCR text: %1 chars.")))
        co_return nothingFound(QStringLiteral("ocr"), log);
    if (const std::optional<EpisodeGuess> reference = directEpisodeReference(all, log))
        co_return found(reference->season.value_or(season), reference->episode, 0.9, QStringLiteral("ocr"),
                        shortenText(all, 500), log);
    if (const std::optional<EpisodeGuess> title = episodeTitleInText(all, episodes, log))
        co_return found(season, title->episode, title->confidence, QStringLiteral("ocr"), shortenText(all, 500), log);
    co_return nothingFound(QStringLiteral("ocr"), log, shortenText(all, 500));
}

// --- speech

QCoro::Task<ContentAnalysisResult> AudioAnalyzer::analyze(QString path, QList<Json> episodes, int season,
                                                          std::chrono::milliseconds limit, QString modelPath,
                                                          QString commandPath) const
{
    QString log;
    appendLogLine(log, QStringLiteral("[AudioAnalyzer] Starting analysis for: ") + path);
    const std::optional<QString> ffmpeg = m_tools.ffmpeg ? m_tools.ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        appendLogLine(log, QStringLiteral("[AudioAnalyzer] ffmpeg not found."));
        co_return nothingFound(QStringLiteral("audio"), log);
    }
    // Removed with its contents however the analysis ends.
    QTemporaryDir folder(workingBase(m_tools) + QStringLiteral("/pel_audio_analysis_XXXXXX"));
    if (!folder.isValid()) {
        appendLogLine(log, QStringLiteral("[AudioAnalyzer] Could not make a working folder: ") + folder.errorString());
        co_return nothingFound(QStringLiteral("audio"), log);
    }
    const QString sample = folder.filePath(QStringLiteral("audio_extract.wav"));
    appendLogLine(log, QStringLiteral("[AudioAnalyzer] Extracting audio..."));
    bool extracted = false;
    try {
        const QStringList arguments{QStringLiteral("-i"),
                                    path,
                                    QStringLiteral("-vn"),
                                    QStringLiteral("-ac"),
                                    QStringLiteral("1"),
                                    QStringLiteral("-ar"),
                                    QStringLiteral("16000"),
                                    QStringLiteral("-t"),
                                    QStringLiteral("120"),
                                    QStringLiteral("-y"),
                                    QStringLiteral("-f"),
                                    QStringLiteral("wav"),
                                    sample};
        const ChildRun run = co_await runChild(m_tools.children, *ffmpeg, arguments, m_tools.audioExtractLimit);
        extracted = run.exitCode == 0 && QFileInfo::exists(sample);
        if (!extracted)
            appendLogLine(log,
                          QStringLiteral("[AudioAnalyzer] ffmpeg audio extract exit ") + QString::number(run.exitCode));
    } catch (const PelError& e) {
        appendLogLine(log, QStringLiteral("[AudioAnalyzer] Audio extraction error: ") + errorText(e));
    }
    if (!extracted) {
        appendLogLine(log, QStringLiteral("[AudioAnalyzer] Audio extraction failed."));
        co_return nothingFound(QStringLiteral("audio"), log);
    }

    appendLogLine(log, QStringLiteral("[AudioAnalyzer] Running Whisper STT..."));
    QString transcript;
    try {
        const QStringList arguments{
            QStringLiteral("-m"),          modelPath, QStringLiteral("-f"), sample, QStringLiteral("--no-timestamps"),
            QStringLiteral("--output-txt")};
        const ChildRun run = co_await runChild(m_tools.children, commandPath, arguments, limit);
        if (run.timedOut)
            appendLogLine(log, QStringLiteral("[AudioAnalyzer] Whisper timed out."));
        const QString textFile = sample + QStringLiteral(".txt");
        bool got = false;
        if (run.exitCode == 0) {
            QFile file(textFile);
            if (file.exists() && file.open(QIODevice::ReadOnly)) {
                transcript = QString::fromLocal8Bit(file.readAll());
                file.close();
                QFile::remove(textFile);
                got = true;
            } else if (!run.output.trimmed().isEmpty()) {
                transcript = run.output;
                got = true;
            }
        }
        if (!got)
            appendLogLine(log, QStringLiteral("[AudioAnalyzer] Whisper exit ") + QString::number(run.exitCode) +
                                   QStringLiteral(": ") + run.errorOutput.left(200));
    } catch (const PelError& e) {
        appendLogLine(log, QStringLiteral("[AudioAnalyzer] Whisper error: ") + errorText(e));
    }
    if (!noteExtractedText(log, transcript, QStringLiteral("[AudioAnalyzer] No transcription produced."),
                           QStringLiteral("[AudioAnalyzer] Transcription: %1 chars.")))
        co_return nothingFound(QStringLiteral("audio"), log);
    const QString lower = transcript.toLower();
    if (const std::optional<int> spoken = spokenEpisodeReference(lower, log))
        co_return found(season, *spoken, 0.8, QStringLiteral("audio"), shortenText(transcript, 500), log);
    if (const std::optional<EpisodeGuess> keyword = bestKeywordEpisode(lower, episodes, log))
        co_return found(season, keyword->episode, keyword->confidence, QStringLiteral("audio"),
                        shortenText(transcript, 500), log);
    co_return nothingFound(QStringLiteral("audio"), log, shortenText(transcript, 500));
}

// --- merging

ContentAnalysisResult combineContentResults(const QList<ContentAnalysisResult>& results, int season)
{
    if (results.size() == 1) {
        ContentAnalysisResult only = results.front();
        only.source = QStringLiteral("combined");
        return only;
    }
    QStringList order;
    QHash<QString, QList<ContentAnalysisResult>> groups;
    for (const ContentAnalysisResult& r : results) {
        const QString key =
            QString::number(r.season.value_or(season)) + QLatin1Char('_') + QString::number(r.episode.value_or(0));
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(r);
    }
    const auto weightOf = [](const QList<ContentAnalysisResult>& group) {
        double weight = 0;
        for (const ContentAnalysisResult& r : group)
            weight += r.confidence;
        if (group.size() >= 2)
            weight *= 1.3;
        if (group.size() >= 3)
            weight *= 1.5;
        return weight;
    };
    QString winner = order.value(0);
    double winnerWeight = -1;
    for (const QString& key : std::as_const(order)) {
        const double w = weightOf(groups.value(key));
        if (w > winnerWeight) {
            winner = key;
            winnerWeight = w;
        }
    }
    const QList<ContentAnalysisResult> group = groups.value(winner);
    ContentAnalysisResult best = group.value(0);
    double sum = 0;
    QStringList sources;
    for (const ContentAnalysisResult& r : group) {
        if (r.confidence > best.confidence)
            best = r;
        sum += r.confidence;
        sources.append(r.source);
    }
    double confidence = group.isEmpty() ? 0.0 : sum / double(group.size());
    if (group.size() >= 2)
        confidence = std::clamp(confidence * 1.2, 0.0, 1.0);
    if (group.size() >= 3)
        confidence = std::clamp(confidence * 1.3, 0.0, 1.0);

    QStringList extracted;
    QStringList logs;
    for (const ContentAnalysisResult& r : results) {
        if (r.extractedText && !r.extractedText->isEmpty())
            extracted.append(QLatin1Char('[') + r.source + QStringLiteral("] ") + *r.extractedText);
        logs.append(r.debugLog.value_or(QString()));
    }
    ContentAnalysisResult merged;
    merged.season = best.season ? best.season : std::optional<qint64>(season);
    merged.episode = best.episode;
    merged.confidence = confidence;
    merged.source = QStringLiteral("combined (") + sources.join(QLatin1Char('+')) + QLatin1Char(')');
    if (!extracted.isEmpty())
        merged.extractedText = extracted.join(QLatin1Char('\n'));
    merged.debugLog = logs.join(QStringLiteral("\n---\n"));
    return merged;
}

// --- the service

ContentAnalysisService::ContentAnalysisService(ContentAnalyzerTools tools)
    : m_subtitle(tools), m_frame(tools), m_audio(tools)
{}

QCoro::Task<std::optional<ContentAnalysisResult>> ContentAnalysisService::analyze(QString path,
                                                                                  ContentAnalysisSettings settings,
                                                                                  QList<Json> episodes,
                                                                                  Progress progress, int season)
{
    const Progress tell = progress ? progress : Progress([](const QString&) {});
    if (episodes.isEmpty()) {
        logTagged(QStringLiteral("ContentAnalysisService"),
                  QStringLiteral("No episode list provided, cannot analyze."));
        co_return std::nullopt;
    }
    if (!settings.anySource()) {
        logTagged(QStringLiteral("ContentAnalysisService"), QStringLiteral("No analyzers enabled."));
        co_return std::nullopt;
    }
    const std::chrono::milliseconds limit = std::chrono::seconds(settings.maxTimeSeconds);
    // Tasks start at once and run side by side until their first wait.
    std::vector<QCoro::Task<ContentAnalysisResult>> running;
    if (settings.subtitle) {
        tell(QStringLiteral("Analyzing subtitles..."));
        running.push_back(m_subtitle.analyze(path, episodes, season, limit));
    }
    if (settings.frameUsable()) {
        tell(QStringLiteral("Analyzing video frames (OCR)..."));
        running.push_back(m_frame.analyze(path, episodes, season, settings.tesseractPath));
    }
    if (settings.audioUsable()) {
        tell(QStringLiteral("Analyzing audio (speech-to-text)..."));
        running.push_back(m_audio.analyze(path, episodes, season, limit, settings.whisperModel, settings.whisperPath));
    }
    if (running.empty())
        co_return std::nullopt;

    QList<ContentAnalysisResult> all;
    std::exception_ptr failure;
    for (QCoro::Task<ContentAnalysisResult>& task : running) {
        try {
            const ContentAnalysisResult r = co_await task;
            all.append(r);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    QList<ContentAnalysisResult> kept;
    for (const ContentAnalysisResult& r : std::as_const(all))
        if (usable(r))
            kept.append(r);
    if (!kept.isEmpty()) {
        tell(QStringLiteral("Merging analysis results..."));
        const ContentAnalysisResult merged = combineContentResults(kept, season);
        co_return merged;
    }
    tell(QStringLiteral("Content analysis: no matches found."));
    ContentAnalysisResult longest = all.front();
    for (const ContentAnalysisResult& r : std::as_const(all))
        if (r.debugLog.value_or(QString()).size() > longest.debugLog.value_or(QString()).size())
            longest = r;
    longest.source = QStringLiteral("combined");
    co_return longest;
}

}  // namespace pel
