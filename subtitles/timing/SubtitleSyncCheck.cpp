// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SubtitleSyncCheck.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/queries/LibraryReads.h"
#include "subtitles/timing/SpeechOnsetDetection.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SpeechOnsets.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

QString one(double v)
{
    return QString::number(v, 'f', 1);
}

QString signedText(double v, int decimals)
{
    return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals);
}

// At most 25 values are printed. The number in the trailing parentheses is the length of the whole
// list, not of the part left out: 40 values print 25 numbers and then "…(40)".
QString firstValues(const QList<double>& values)
{
    QStringList parts;
    for (qsizetype i = 0; i < std::min<qsizetype>(25, values.size()); ++i)
        parts << one(values[i]);
    QString text = parts.join(QStringLiteral(", "));
    if (values.size() >= 26)
        text += QStringLiteral(" …(") + QString::number(values.size()) + QLatin1Char(')');
    return text;
}

void logTo(QString& log, const QString& line)
{
    log += line + QLatin1Char('\n');
}

}  // namespace

bool needsShift(const AudioSyncResult& r)
{
    return r.suggestedOffset != 0 && std::abs(r.suggestedOffset) >= 0.5 && r.confidence >= 0.6;
}

// A missing FFmpeg or subtitle file can be put right without the video changing, and
// loadStoredSyncResult compares only the video's size and time. Stored, such a failure would keep
// being returned after its cause was gone. The notes for no cues and no speech do get stored.
bool shouldStoreSyncResult(const AudioSyncResult& r)
{
    return r.note != syncnotes::noFfmpeg && r.note != syncnotes::noSubtitle;
}

// The cases run from the strongest evidence to the weakest, and the first that fits gives the
// text: a measured offset, in sync, subtitles outlasting the video, no guess at all, and last the
// guess. The order matters, because the later cases rely on the confidence being zero or less.
QString syncVerdictNote(qint64 o, qint64 c, qint64 p, double t, double u, std::optional<double> g, qint64 a, qint64 b,
                        double overrun)
{
    // Any confidence above zero is enough here, while needsShift asks for 0.6. An offset of 2 s at
    // confidence 0.3 is therefore described as an offset but not counted as needing a shift.
    if (u > 0 && t != 0 && std::abs(t) >= 0.5) {
        // The matched count is capped by the shorter of the two lists, so the note cannot claim
        // more than the whole: 300 onsets, 200 cues and 210 matches read "200 of 200 aligned".
        const qint64 m = std::min(o, c);
        QString note = QStringLiteral("Offset ") + signedText(t, 2) + QStringLiteral(" s (") +
                       QString::number(std::min(p, m)) + QStringLiteral(" of ") + QString::number(m) +
                       QStringLiteral(" aligned)");
        if (overrunAgreesWithOffset(overrun, t))
            note += QStringLiteral(" — the subtitles also run ") + one(overrun) +
                    QStringLiteral(" s past the end of the video, which agrees");
        return note;
    }
    // With some confidence, this is reached only when the offset is under half a second, so 0.3 s
    // is reported as in sync.
    if (u > 0)
        return QStringLiteral("In sync (") + QString::number(std::min(p, c)) + QStringLiteral(" of ") +
               QString::number(c) + QStringLiteral(" cues start on speech)");
    // The search gave no confidence, so the overrun is the only hint left. Late subtitles need a
    // negative shift: an overrun of 4.2 s suggests -4.2 s.
    if (overrun >= 3)
        return QStringLiteral("The subtitles run ") + one(overrun) +
               QStringLiteral(
                   " s past the end of the video, so they are probably about that much late. The audio "
                   "check could not confirm it — shift by -") +
               one(overrun) + QStringLiteral(" s and see.");
    if (!g)
        return subtitleSyncEmptyReason(o, c);
    return QStringLiteral("The evidence here is thin, so this is a guess rather than a verdict: shifting by ") +
           signedText(*g, 1) + QStringLiteral(" s starts ") + QString::number(a) +
           QStringLiteral(" cues on speech against ") + QString::number(b) +
           QStringLiteral(" where they are now. Open manual alignment to try it — it starts there.");
}

// The arguments are taken by value because a coroutine outlives the call that started it, and
// references could dangle across the awaits. Each expected failure returns a result carrying one
// of the syncnotes texts and the log so far; callers tell the cases apart by that note.
QCoro::Task<AudioSyncResult> analyzeSubtitleSync(SyncCheckTools tools, QString subtitlePath, QString videoPath)
{
    QString log;
    logTo(log, QStringLiteral("[AudioSync] Video : ") + videoPath);
    logTo(log, QStringLiteral("[AudioSync] Sub   : ") + subtitlePath);
    // An unset resolver, no path and an empty path all count as FFmpeg being absent. This is
    // checked before the onset cache is consulted, so cached onsets do not help without FFmpeg.
    const std::optional<QString> ffmpeg = tools.ffmpeg ? tools.ffmpeg() : std::nullopt;
    if (!ffmpeg || ffmpeg->isEmpty()) {
        logTo(log, QStringLiteral("[AudioSync] FFmpeg not found — aborting."));
        co_return AudioSyncResult::failed(videoPath, subtitlePath, syncnotes::noFfmpeg, log);
    }
    if (!QFileInfo::exists(subtitlePath))
        co_return AudioSyncResult::failed(videoPath, subtitlePath, syncnotes::noSubtitle, log);

    // The path is captured by copy because the read runs in the pool, away from this function's
    // own thread of work.
    const std::function<std::pair<QString, SubtitleEncoding>()> read = [subtitlePath] {
        return readSubtitleFile(subtitlePath);
    };
    const std::pair<QString, SubtitleEncoding> decoded = co_await runInPool(read);
    // The format is the text after the last dot in lower case, so "Film.en.SRT" is parsed as
    // "srt".
    const QString format = subtitlePath.section(QLatin1Char('.'), -1).toLower();
    const QList<double> cueStarts = parseSubtitleCueTimes(decoded.first, format);
    if (cueStarts.isEmpty()) {
        logTo(log, QStringLiteral("[AudioSync] No subtitle cue times found."));
        co_return AudioSyncResult::failed(videoPath, subtitlePath, syncnotes::noCues, log);
    }
    logTo(log, QStringLiteral("[AudioSync] ") + QString::number(cueStarts.size()) +
                   QStringLiteral(" subtitle cues extracted."));
    // The first parse gives only start times, which the matching uses. This second one is needed
    // for the end of the last cue, which is compared with the video's running time.
    const QList<SubtitleCue> cues = parseSubtitleCues(decoded.first, format);
    const double lastCueEnd = cues.isEmpty() ? 0 : cues.last().end;
    // Zero stands for an unknown duration, either because there is no detector or because probing
    // gave no value. The overrun below then stays zero as well.
    double duration = 0;
    if (tools.onsets) {
        const std::optional<double> probed = co_await tools.onsets->probeDuration(videoPath);
        duration = probed.value_or(0);
    }
    // A last cue ending at 5405.2 s in a video of 5400 s gives 5.2. If either figure is unknown,
    // or the cues end in time, the result is 0.
    const double overrun = (lastCueEnd > 0 && duration > 0 && lastCueEnd > duration) ? lastCueEnd - duration : 0;
    if (overrun >= 3.0)
        logTo(log, QStringLiteral("[AudioSync] The subtitle ends ") + one(overrun) +
                       QStringLiteral("s after the video does (last cue ") + one(lastCueEnd) +
                       QStringLiteral("s, runtime ") + one(duration) +
                       QStringLiteral("s) — evidence of a late shift of about that size."));

    QList<double> onsets;
    QStringList cacheLog;
    if (tools.onsetCache)
        if (const std::optional<QList<double>> cached = tools.onsetCache->load(videoPath, &cacheLog))
            onsets = *cached;
    // An empty cached list is treated like no cache entry and leads to a new detection.
    if (!onsets.isEmpty()) {
        logTo(log, QStringLiteral("[AudioSync] Reusing ") + QString::number(onsets.size()) +
                       QStringLiteral(" cached speech onsets (no FFmpeg decode needed)."));
    } else if (tools.onsets) {
        const std::pair<QList<double>, QString> detected =
            co_await tools.onsets->detectSpeechOnsets(videoPath, *ffmpeg, kOnsetPassLimit);
        onsets = detected.first;
        if (!detected.second.isEmpty())
            log += detected.second.endsWith(QLatin1Char('\n')) ? detected.second : detected.second + QLatin1Char('\n');
        // Only a non-empty detection is saved, so a run that found nothing is tried again next
        // time. The save comes before the cold-open onset is added, which keeps the implied value
        // out of the cache.
        if (!onsets.isEmpty() && tools.onsetCache)
            tools.onsetCache->save(videoPath, onsets);
    }
    if (onsets.isEmpty()) {
        logTo(log, QStringLiteral("[AudioSync] No speech segments detected — check audio track."));
        co_return AudioSyncResult::failed(videoPath, subtitlePath, syncnotes::noSpeech, log);
    }
    logTo(log,
          QStringLiteral("[AudioSync] ") + QString::number(onsets.size()) + QStringLiteral(" speech onsets detected."));
    // From here on the extended list is the one searched, counted and returned. The total of
    // speech onsets can thus be one higher than the number detected.
    const QList<double> withColdOpen = addColdOpenOnset(onsets, cueStarts);
    if (withColdOpen.size() > onsets.size())
        logTo(log, QStringLiteral("[AudioSync] Cold-open: subtitles start at ") +
                       one(*std::min_element(cueStarts.begin(), cueStarts.end())) +
                       QStringLiteral(" s with no early onset — added an implied speech onset at 0.0."));
    logTo(log, QStringLiteral("[AudioSync] First onsets: ") + firstValues(withColdOpen));
    logTo(log, QStringLiteral("[AudioSync] First cues  : ") + firstValues(cueStarts));

    // Both lists are captured by copy, so the search in the pool shares no data with this
    // coroutine.
    const std::function<AudioSyncAnalysis()> search = [withColdOpen, cueStarts] {
        return AudioSync::analyze(withColdOpen, cueStarts);
    };
    const AudioSyncAnalysis analysis = co_await runInPool(search);
    log += analysis.debugLog;
    if (!log.endsWith(QLatin1Char('\n')))
        log += QLatin1Char('\n');

    // The highest value of both lists marks the end of the span handed to wholeFileDriftSegment.
    // Scanning every value avoids relying on either list being sorted.
    double latest = 0;
    for (double v : withColdOpen)
        latest = std::max(latest, v);
    for (double v : cueStarts)
        latest = std::max(latest, v);
    AudioSyncResult r;
    r.videoPath = videoPath;
    r.subtitlePath = subtitlePath;
    r.suggestedOffset = analysis.offset;
    r.confidence = analysis.confidence;
    r.matchedPairs = analysis.matchedPairs;
    r.totalSpeechOnsets = withColdOpen.size();
    r.totalCues = cueStarts.size();
    r.note = syncVerdictNote(r.totalSpeechOnsets, r.totalCues, r.matchedPairs, r.suggestedOffset, r.confidence,
                             analysis.lowConfidenceGuess, analysis.guessMatches, analysis.zeroMatches, overrun);
    r.debugLog = log;
    r.driftSegments = wholeFileDriftSegment(analysis.driftSegments, analysis.confidence, analysis.offset, latest);
    r.speechOnsets = withColdOpen;
    r.cueStarts = cueStarts;
    // Without a multi-sample analysis, the window offsets and the verdict keep their defaults.
    if (analysis.multiSample) {
        r.windowOffsets = analysis.multiSample->windowOffsets;
        r.multiSampleVerdict = enumName(analysis.multiSample->verdict);
    }
    r.globalOffset = analysis.global.offset;
    r.globalConfidence = analysis.global.confidence;
    r.globalMatchedPairs = analysis.global.matchedPairs;
    r.lowConfidenceGuess = analysis.lowConfidenceGuess;
    co_return r;
}

// Only the summary figures are kept. The debug log, drift segments, onset and cue lists, window
// offsets, global figures and guess are left out, so a result loaded later has defaults there.
QCoro::Task<> storeSyncResult(PreferencesAccess& preferences, AudioSyncResult r)
{
    Json j = Json::object();
    j["videoPath"] = r.videoPath.toStdString();
    j["subtitlePath"] = r.subtitlePath.toStdString();
    j["suggestedOffset"] = r.suggestedOffset;
    j["confidence"] = r.confidence;
    j["matchedPairs"] = r.matchedPairs;
    j["totalSpeechOnsets"] = r.totalSpeechOnsets;
    j["totalCues"] = r.totalCues;
    j["note"] = r.note ? Json(r.note->toStdString()) : Json();
    j["scannedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // Size and modification time serve as the fingerprint by which loadStoredSyncResult notices a
    // changed video. If the video is absent, both are written as null, and loading then skips the
    // comparison.
    const QFileInfo video(r.videoPath);
    if (video.exists()) {
        j["videoFileSize"] = video.size();
        j["videoMtime"] = video.lastModified().toString(Qt::ISODateWithMs).toStdString();
    } else {
        j["videoFileSize"] = Json();
        j["videoMtime"] = Json();
    }
    co_await audioSyncCacheKey(r.videoPath, r.subtitlePath).store(preferences, QString::fromStdString(j.dump()));
}

// Returns nothing when the entry is absent, empty, unreadable or made for a video that has since
// changed. analyzePair answers that with a new analysis.
std::optional<AudioSyncResult> loadStoredSyncResult(const PreferencesAccess& preferences, const QString& subtitlePath,
                                                    const QString& videoPath)
{
    const std::optional<QString> text = audioSyncCacheKey(videoPath, subtitlePath).stored(preferences);
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const Json j = Json::parse(text->toStdString());
        if (!j.is_object())
            return std::nullopt;
        const bool hasSize = j.contains("videoFileSize") && !j["videoFileSize"].is_null();
        const bool hasTime = j.contains("videoMtime") && !j["videoMtime"].is_null();
        // The comparison needs both values. An entry lacking either is accepted whatever the video
        // looks like now.
        if (hasSize && hasTime) {
            const QFileInfo video(videoPath);
            if (!video.exists() || video.size() != j["videoFileSize"].get<qint64>())
                return std::nullopt;
            // secsTo counts whole seconds, so a difference of 1.9 s counts as 1 and passes, while
            // 2 s discards the entry. The slack also absorbs rounding of file times.
            const QDateTime stored = QDateTime::fromString(jsonText(j, "videoMtime"), Qt::ISODateWithMs);
            if (!stored.isValid() || std::abs(stored.secsTo(video.lastModified())) > 1)
                return std::nullopt;
        }
        AudioSyncResult r;
        r.videoPath = j.contains("videoPath") && j["videoPath"].is_string() ? jsonText(j, "videoPath") : videoPath;
        r.subtitlePath =
            j.contains("subtitlePath") && j["subtitlePath"].is_string() ? jsonText(j, "subtitlePath") : subtitlePath;
        // Absent keys fall back to zero. A value of the wrong type throws instead and ends in the
        // catch below, which treats the entry as not stored.
        r.suggestedOffset = j.value("suggestedOffset", 0.0);
        r.confidence = j.value("confidence", 0.0);
        r.matchedPairs = j.value("matchedPairs", qint64(0));
        r.totalSpeechOnsets = j.value("totalSpeechOnsets", qint64(0));
        r.totalCues = j.value("totalCues", qint64(0));
        if (j.contains("note") && j["note"].is_string())
            r.note = jsonText(j, "note");
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// With a slot free, this finishes at once. Otherwise the caller queues a callback that starts its
// own timer and sleeps until release() calls it. Each acquire() needs one matching release().
QCoro::Task<> SubtitleSyncService::acquire()
{
    if (m_running < 2) {
        ++m_running;
        co_return;
    }
    // The timer is shared between this coroutine and the queued callback. Starting it with a zero
    // delay resumes the waiter from the event loop rather than from inside release().
    auto turn = std::make_shared<QTimer>();
    turn->setSingleShot(true);
    m_waiting.push_back([turn] { turn->start(0); });
    co_await qCoro(turn.get(), &QTimer::timeout);
    ++m_running;
}

void SubtitleSyncService::release()
{
    --m_running;
    if (!m_waiting.empty()) {
        // The callback is copied out before pop_front destroys the queue's element. Taking the
        // front serves waiters in the order they came.
        const std::function<void()> next = m_waiting.front();
        m_waiting.pop_front();
        next();
    }
}

QCoro::Task<std::optional<AudioSyncResult>> SubtitleSyncService::analyzePair(QString subtitlePath, QString videoPath,
                                                                             bool force)
{
    // This copy of the shared flag outlives the service, so it can still be read after the
    // destructor has set it to false. It is tested after the awaits, before members are used
    // again.
    const std::shared_ptr<bool> alive = m_alive;
    co_await acquire();
    if (!*alive)
        co_return std::nullopt;
    std::optional<AudioSyncResult> result;
    // The exception is held back so that the slot is released before the caller sees the failure.
    // Otherwise a failed analysis would keep its slot for good.
    std::exception_ptr failure;
    try {
        // Forcing skips only the lookup; the new result is still stored and replaces the old one.
        if (!force)
            result = loadStoredSyncResult(m_preferences, subtitlePath, videoPath);
        if (!result) {
            const AudioSyncResult analysed = co_await analyzeSubtitleSync(m_tools, subtitlePath, videoPath);
            if (*alive && shouldStoreSyncResult(analysed))
                co_await storeSyncResult(m_preferences, analysed);
            result = analysed;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the service gone there is no slot to give back, so the result or the failure is dropped
    // and the caller gets nothing.
    if (!*alive)
        co_return std::nullopt;
    release();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// Every kind other than "episode" is looked up as a movie.
QCoro::Task<std::optional<AudioSyncResult>> SubtitleSyncService::analyze(QString kind, qint64 id, bool force)
{
    QString subtitle;
    QString video;
    if (kind == QStringLiteral("episode")) {
        const auto row = co_await db::libraryEpisodeById(m_db, id);
        if (row && row->subtitlePath) {
            subtitle = *row->subtitlePath;
            video = row->filePath;
        }
    } else {
        const auto row = co_await db::libraryMovieById(m_db, id);
        if (row && row->subtitlePath) {
            subtitle = *row->subtitlePath;
            video = row->filePath;
        }
    }
    if (subtitle.isEmpty())
        co_return std::nullopt;
    const std::optional<AudioSyncResult> result = co_await analyzePair(subtitle, video, force);
    co_return result;
}

QCoro::Task<> SubtitleSyncService::clearSubtitleLink(QString videoPath)
{
    // Without this test, a drive that is offline would make the subtitle look deleted, and its
    // link would be lost.
    if (!QFileInfo::exists(videoPath))
        co_return;
    // Episodes are searched first; when one matches, movies are not looked at.
    const auto episode = co_await m_db.episodeByPath(videoPath);
    if (episode) {
        db::LibraryEpisodesCompanion update;
        update.hasSubtitle = false;
        update.subtitleLanguage = nullptr;
        update.subtitlePath = nullptr;
        co_await m_db.updateCompanionById(update, episode->id);
        co_return;
    }
    const auto movie = co_await m_db.movieByPath(videoPath);
    if (movie) {
        db::LibraryMoviesCompanion update;
        update.hasSubtitle = false;
        update.subtitleLanguage = nullptr;
        update.subtitlePath = nullptr;
        co_await m_db.updateCompanionById(update, movie->id);
    }
}

QString syncBatchSummary(int processed, int needing)
{
    if (needing > 0)
        return QStringLiteral("%1 analyzed, %2 need a sync adjustment").arg(processed).arg(needing);
    return QStringLiteral("%1 files analyzed, all in sync").arg(processed);
}

// The state is replaced before the signal goes out, so a listener calling state() sees the new
// values.
void SubtitleSyncBatch::publish(SubtitleSyncBatchState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

// Items run one after another, and each step publishes a changed copy of the whole state. A
// failing item does not stop the rest. The end state is published even when something escapes the
// loop.
QCoro::Task<> SubtitleSyncBatch::run(QList<SyncBatchItem> items, bool fresh)
{
    SubtitleSyncBatchState start = m_state;
    start.running = true;
    start.done = 0;
    start.total = int(items.size());
    start.currentLabel.clear();
    start.inProgress.clear();
    // Without this, the results of earlier runs stay and are added to. The same flag is passed on
    // as force, so a fresh run also ignores stored results.
    if (fresh)
        start.results.clear();
    start.startedAt = QDateTime::currentDateTime();
    publish(start);
    QHash<QString, AudioSyncResult> working = m_state.results;
    int processed = 0;
    std::exception_ptr escaped;
    try {
        for (const SyncBatchItem& item : items) {
            SubtitleSyncBatchState s = m_state;
            s.inProgress.insert(item.key());
            s.currentLabel = item.label;
            publish(s);
            try {
                const std::optional<AudioSyncResult> result = co_await m_service.analyze(item.kind, item.id, fresh);
                // No result means the row is missing or has no subtitle; an earlier entry under
                // this key then stays.
                if (result) {
                    // The subtitle file has vanished, so the library link is cleared and the
                    // item's old result goes too.
                    if (result->note == syncnotes::noSubtitle) {
                        co_await m_service.clearSubtitleLink(result->videoPath);
                        working.remove(item.key());
                    } else {
                        working.insert(item.key(), *result);
                    }
                }
            } catch (const std::exception& error) {
                logLine(QStringLiteral("SubtitleSyncBatch"),
                        item.label + QStringLiteral(" failed — ") + errorText(error));
            }
            // Failed items and items without a result count as well, so the progress reaches the
            // total.
            ++processed;
            SubtitleSyncBatchState after = m_state;
            after.done = processed;
            after.inProgress.remove(item.key());
            after.results = working;
            publish(after);
            // A zero-length timer returns control to the event loop between items. Stored results
            // can come back without a real wait, and a long batch of them would otherwise hold up
            // the interface.
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(0);
            co_await qCoro(&pause, &QTimer::timeout);
        }
    } catch (...) {
        // Kept until the end so that the running flag is cleared and the notice sent before the
        // caller gets the exception.
        escaped = std::current_exception();
    }
    SubtitleSyncBatchState end = m_state;
    end.running = false;
    end.inProgress.clear();
    end.currentLabel.clear();
    end.finishedAt = QDateTime::currentDateTime();
    publish(end);
    if (processed > 0 && m_notify) {
        int needing = 0;
        for (const AudioSyncResult& r : std::as_const(m_state.results))
            needing += needsShift(r) ? 1 : 0;
        // A notice that fails with a standard exception is only logged, since the batch itself is
        // already finished.
        try {
            co_await m_notify(QStringLiteral("Subtitle audio sync finished"), syncBatchSummary(processed, needing));
        } catch (const std::exception& error) {
            logLine(QStringLiteral("SubtitleSyncBatch"), errorText(error));
        }
    }
    if (escaped)
        std::rethrow_exception(escaped);
}

}  // namespace pel
