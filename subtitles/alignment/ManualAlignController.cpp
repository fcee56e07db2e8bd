// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ManualAlignController.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Holds a trial offset for a subtitle with the cues and speech onsets to judge it against, and
// turns times into clock text, seek targets and grid steps. Loading publishes the cues first and
// the onsets after them; a successful apply resets the offset and reads the cues again. Blocking
// reads and cache calls go through runInPool. The coroutines copy what they need before awaiting
// and check the shared alive flag before they touch members again.
const QString kSource = QStringLiteral("SubtitleManualAlignController");

// The arguments are taken by value so that the coroutine owns them across the await. No cache
// callback counts as a miss; an empty list that was found is still a hit.
QCoro::Task<std::optional<QList<double>>> cachedOnsets(SpeechOnsetSources sources, QString video)
{
    if (!sources.loadCached)
        co_return std::nullopt;
    std::function<std::optional<QList<double>>()> load = [sources, video] { return sources.loadCached(video); };
    const std::optional<QList<double>> found = co_await runInPool(std::move(load));
    co_return found;
}

}  // namespace

QList<SubtitleCue> readAlignmentCues(const QString& subtitlePath)
{
    const qsizetype dot = subtitlePath.lastIndexOf(u'.');
    // A dot counts only after the last separator of either kind: in "a.b/movie" the dot at 1 lies
    // before the slash at 3, so the format is empty.
    const qsizetype slash = std::max(subtitlePath.lastIndexOf(u'/'), subtitlePath.lastIndexOf(u'\\'));
    const QString format = dot > slash ? subtitlePath.mid(dot + 1).toLower() : QString();
    const QString text = readSubtitleFile(subtitlePath).first;
    return parseSubtitleCues(text, format);
}

// Missing segments and an empty list end up the same. Nothing is read until loadTimeline() runs.
SubtitleManualAlignController::SubtitleManualAlignController(ManualAlignApply applyOffset,
                                                             std::optional<QList<TranscriptSegment>> segments,
                                                             QString subtitlePath, QString videoPath,
                                                             double initialOffset, SpeechOnsetSources onsets,
                                                             QObject* parent)
    : QObject(parent),
      m_applyOffset(std::move(applyOffset)),
      m_segments(segments.value_or(QList<TranscriptSegment>())),
      m_subtitlePath(std::move(subtitlePath)),
      m_videoPath(std::move(videoPath)),
      m_sources(std::move(onsets)),
      m_offset(initialOffset)
{}

// Suspended coroutines hold their own share of the flag, so they can still read it once the
// members are gone.
SubtitleManualAlignController::~SubtitleManualAlignController()
{
    *m_alive = false;
}

void SubtitleManualAlignController::notify()
{
    if (!m_disposed)
        emit changed();
}

void SubtitleManualAlignController::setOffset(double seconds)
{
    // The exact comparison keeps a repeated value from causing another signal. No range is
    // enforced here; nudgedOffset() does its own clamping.
    if (m_disposed || seconds == m_offset)
        return;
    m_offset = seconds;
    notify();
}

void SubtitleManualAlignController::setConfidenceThreshold(double value)
{
    if (m_disposed)
        return;
    // Clamped before the comparison, so 1.4 changes nothing when the threshold is already 1.0.
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped == m_threshold)
        return;
    m_threshold = clamped;
    notify();
}

void SubtitleManualAlignController::toggleLowConfidenceOnly()
{
    if (m_disposed)
        return;
    m_lowOnly = !m_lowOnly;
    notify();
}

bool SubtitleManualAlignController::canApply() const
{
    // The sign does not matter and the limit itself passes: -0.5 can be applied, 0.45 cannot.
    return std::abs(m_offset) >= kPerceptibleOffsetSeconds;
}

bool SubtitleManualAlignController::hasConfidence() const
{
    return std::any_of(m_segments.cbegin(), m_segments.cend(),
                       [](const TranscriptSegment& s) { return s.confidence.has_value(); });
}

std::optional<double> SubtitleManualAlignController::averageConfidence() const
{
    double sum = 0;
    int count = 0;
    // Segments without a confidence count in neither the sum nor the divisor: 0.9, none and 0.5
    // average 0.7.
    for (const TranscriptSegment& s : m_segments)
        if (s.confidence) {
            sum += *s.confidence;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

QList<TranscriptSegment> SubtitleManualAlignController::visibleSegments() const
{
    // With no confidence values at all the filter would hide every segment, so the full list is
    // given instead.
    if (!m_lowOnly || !hasConfidence())
        return m_segments;
    QList<TranscriptSegment> low;
    // Strictly below the threshold: at 0.6 a segment of 0.6 is left out, and so is one without a
    // confidence.
    for (const TranscriptSegment& s : m_segments)
        if (s.confidence && *s.confidence < m_threshold)
            low << s;
    return low;
}

std::optional<SubtitleCue> SubtitleManualAlignController::cueAt(double positionSeconds) const
{
    // The cues stay in file time, so the shift is undone on the position: with offset 2, position
    // 12 looks up 10.
    const double t = positionSeconds - m_offset;
    // The end is exclusive, so of two adjoining cues only the later one matches at their border.
    // Where cues overlap, the first in the list wins.
    for (const SubtitleCue& cue : m_cues)
        if (cue.start <= t && t < cue.end)
            return cue;
    return std::nullopt;
}

// Replaces both lists together, keeping them in step index for index. It does not notify; that is
// left to the callers.
void SubtitleManualAlignController::takeCues(QList<SubtitleCue> cues)
{
    m_cueStarts.clear();
    m_cueStarts.reserve(cues.size());
    for (const SubtitleCue& cue : cues)
        m_cueStarts << cue.start;
    m_cues = std::move(cues);
}

QCoro::Task<> SubtitleManualAlignController::loadTimeline(std::optional<QString> ffmpegPath)
{
    if (m_disposed)
        co_return;
    // Copied before the first await, since the controller may be destroyed while this is
    // suspended. dispose() does not clear the flag: a disposed controller finishes loading, but
    // silently.
    const std::shared_ptr<bool> alive = m_alive;
    const QString subtitle = m_subtitlePath;
    const QString video = m_videoPath;
    try {
        std::function<QList<SubtitleCue>()> read = [subtitle] { return readAlignmentCues(subtitle); };
        QList<SubtitleCue> cues = co_await runInPool(std::move(read));
        if (!*alive)
            co_return;
        takeCues(std::move(cues));
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        logLine(kSource, QStringLiteral("cue parse failed: ") + errorText(e));
        // An unreadable file leaves no cues, and loading still goes on to the onsets.
        takeCues({});
    }
    notify();
    // Without an ffmpeg path the cache is not asked either.
    if (!ffmpegPath)
        co_return;
    const SpeechOnsetSources sources = m_sources;
    std::optional<QList<double>> first;
    try {
        // A read that throws leaves this empty and is treated as a miss.
        first = co_await cachedOnsets(sources, video);
    } catch (const std::exception&) {
    }
    if (!*alive)
        co_return;
    // An empty cached list also ends here, without a detection.
    if (first) {
        m_onsets = *first;
        notify();
        co_return;
    }
    // Raised only after a miss, so a cache hit does not pass through the computing state.
    m_computing = true;
    notify();
    QList<double> onsets;
    try {
        // Asked once more before the costly detection, in case an entry has appeared or the first
        // read failed.
        std::optional<QList<double>> again = co_await cachedOnsets(sources, video);
        if (again) {
            onsets = *again;
        } else if (sources.detect) {
            onsets = co_await sources.detect(video, *ffmpegPath);
            // An empty result is not stored, so a later load detects again.
            if (!onsets.isEmpty() && sources.saveCached) {
                const QList<double> found = onsets;
                std::function<void()> save = [sources, video, found] { sources.saveCached(video, found); };
                co_await runInPool(std::move(save));
            }
        }
    } catch (const std::exception& e) {
        if (*alive)
            logLine(kSource, QStringLiteral("speech-cache compute failed: ") + errorText(e));
        // Ending the exception here lets the code below clear m_computing; otherwise the computing
        // state would stay on.
        onsets.clear();
    }
    if (!*alive)
        co_return;
    m_onsets = onsets;
    m_computing = false;
    notify();
}

// Unlike loadTimeline(), a failed read keeps the cues already held. The caller has to notify.
QCoro::Task<> SubtitleManualAlignController::reloadCues()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString subtitle = m_subtitlePath;
    try {
        std::function<QList<SubtitleCue>()> read = [subtitle] { return readAlignmentCues(subtitle); };
        QList<SubtitleCue> cues = co_await runInPool(std::move(read));
        if (*alive)
            takeCues(std::move(cues));
    } catch (const std::exception& e) {
        if (*alive)
            logLine(kSource, QStringLiteral("cue reload failed: ") + errorText(e));
    }
}

QCoro::Task<SubtitleManualAlignApplyOutcome> SubtitleManualAlignController::apply()
{
    // Cleared before the threshold check, so even a refused offset removes the previous error.
    m_lastError.reset();
    // The offset can change while the write is awaited; the copy makes sure the value recorded is
    // the one handed over.
    const double offset = m_offset;
    if (offset == 0 || std::abs(offset) < kPerceptibleOffsetSeconds)
        co_return SubtitleManualAlignApplyOutcome::belowThreshold;
    const std::shared_ptr<bool> alive = m_alive;
    // The callback must outlive its own suspended coroutine, so a copy is kept in this frame
    // rather than relying on the member.
    const ManualAlignApply applyOffset = m_applyOffset;
    SubtitleManualAlignApplyOutcome outcome = SubtitleManualAlignApplyOutcome::failed;
    std::optional<QString> failure;
    try {
        outcome = co_await applyOffset(offset);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The caller still gets the result, but no member may be touched any more.
    if (!*alive)
        co_return failure ? SubtitleManualAlignApplyOutcome::failed : outcome;
    if (failure) {
        m_lastError = failure;
        logLine(kSource, QStringLiteral("apply failed: ") + *failure);
        notify();
        co_return SubtitleManualAlignApplyOutcome::failed;
    }
    // The shift is now in the file, so the trial offset must go: a cue moved from 10 to 11 would
    // otherwise show at 12 with offset 1. The other outcomes keep the offset.
    if (outcome == SubtitleManualAlignApplyOutcome::applied) {
        m_applied << offset;
        m_offset = 0;
        co_await reloadCues();
        if (*alive)
            notify();
    }
    co_return outcome;
}

// Stops the setters and drops every receiver of changed(), while the object itself lives on until
// it is destroyed.
void SubtitleManualAlignController::dispose()
{
    m_disposed = true;
    disconnect(this, &SubtitleManualAlignController::changed, nullptr, nullptr);
}

QString formatCueClock(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00.00");
    const qint64 minutes = qint64(std::floor(seconds / 60));
    double rest = seconds - double(minutes) * 60;
    QString tail = QString::number(rest, 'f', 2);
    // 59.999 rounds to "60.00": the minute is carried instead.
    if (tail == QStringLiteral("60.00"))
        return formatCueClock(double(minutes + 1) * 60);
    // Five characters hold "ss.cc": 65.5 leaves a rest of "5.50", which is padded to give
    // "1:05.50".
    return QString::number(minutes) + u':' + tail.rightJustified(5, u'0');
}

QString formatSignedOffset(double seconds)
{
    const QString digits = QString::number(seconds, 'f', 2);
    // Negative zero passes the >= 0 test, so the digits are checked too and a minus never gets a
    // plus before it.
    return (seconds >= 0 && !digits.startsWith(u'-') ? QStringLiteral("+") : QString()) + digits + QStringLiteral(" s");
}

double snappedOffset(double value)
{
    // Twenty steps to the second: 1.23 gives 24.6, rounds to 25 and becomes 1.25.
    return std::round(value * 20) / 20;
}

double nudgedOffset(double offset, double step)
{
    // Both limits lie on the grid, so snapping after the clamp cannot leave the range: 29.98 +
    // 0.05 becomes 30.
    return snappedOffset(std::clamp(offset + step, -30.0, 30.0));
}

namespace {

QList<double> shiftedStarts(const QList<double>& cueStarts, double offset)
{
    QList<double> out;
    out.reserve(cueStarts.size());
    for (double start : cueStarts)
        if (start + offset >= 0)
            out << start + offset;
    // The seeks stop at their first hit, so they need ascending starts whatever the cue order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::optional<qint64> nextCueSeekMs(const QList<double>& cueStarts, double offset, double positionSeconds)
{
    // Starts 1 and 4 with offset 0.5 become 1.5 and 4.5; from 1.5 the result is 4500. The margin
    // keeps a seek from finding the start it just went to.
    for (double t : shiftedStarts(cueStarts, offset))
        if (t > positionSeconds + 0.05)
            return qint64(std::llround(t * 1000));
    return std::nullopt;
}

std::optional<qint64> previousCueSeekMs(const QList<double>& cueStarts, double offset, double positionSeconds)
{
    const QList<double> starts = shiftedStarts(cueStarts, offset);
    // Walks from the latest start down, so the first hit is the nearest one before the position.
    for (auto it = starts.crbegin(); it != starts.crend(); ++it)
        if (*it < positionSeconds - 0.05)
            return qint64(std::llround(*it * 1000));
    return std::nullopt;
}

qint64 skipSeekMs(double positionSeconds, double durationSeconds, double step)
{
    // With no known duration the bound moves along with the position, leaving room for a 5 s step.
    // The inner max keeps the clamp's bounds in order, which std::clamp requires.
    const double upper = durationSeconds > 0 ? durationSeconds : positionSeconds + 5;
    return qint64(std::llround(std::clamp(positionSeconds + step, 0.0, std::max(0.0, upper)) * 1000));
}

// The limits are inclusive: 300 s is split every 30 s, 301 s every 60 s, which keeps the labels
// from crowding as the duration grows.
double timelineGridStep(double duration)
{
    if (duration <= 60)
        return 10;
    if (duration <= 300)
        return 30;
    if (duration <= 900)
        return 60;
    if (duration <= 1800)
        return 120;
    if (duration <= 3600)
        return 300;
    return 600;
}

QString timelineGridLabel(double seconds)
{
    // Rounded before the choice of form, so 59.6 reads "1:00" and not "60s". Hours are not split
    // off: 3600 reads "60:00".
    const qint64 whole = qint64(std::llround(seconds));
    if (whole < 60)
        return QString::number(whole) + u's';
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

QString percentText(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("\u2014");
    return QString::number(std::llround(*value * 100)) + u'%';
}

QString alignmentSummaryLine(const AudioSyncResult& result)
{
    // The last two characters, " s", are cut because the template has its own. The total is the
    // smaller count: 57 onsets and 80 cues give "of 57".
    return QStringLiteral("Suggested offset: %1 s \u00b7 %2 confident \u00b7 %3 of %4 pairs")
        .arg(formatSignedOffset(result.suggestedOffset).chopped(2), percentText(result.confidence))
        .arg(result.matchedPairs)
        .arg(std::min(result.totalSpeechOnsets, result.totalCues));
}

}  // namespace pel
