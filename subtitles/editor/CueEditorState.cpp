// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/editor/CueEditorState.h"

#include "core/json/Json.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pel {

namespace {

// Keeps the cue list behind a subtitle editor: parses it from text, applies typed times, offsets
// and reading fits, and writes it back as SRT. Cue times are stored in seconds without the editor
// offset; the offset is added for display, playback lookup and export, and taken off again when a
// typed time is committed. Changes to times or offset are followed by refreshCueTimeFields, which
// rebuilds the text shown in the time fields. Edits to cues also raise m_revision, and a known
// player position then updates the current cue. Comparisons and output in milliseconds share one
// rounding helper.
qint64 cueMs(double seconds)
{
    return std::llround(seconds * 1000);
}

// Empty counts as 0; a point in a part that takes none is refused.
std::optional<double> parseTimeComponent(QString part, bool fraction)
{
    part.replace(QLatin1Char(','), QLatin1Char('.'));
    // This lets ":07" mean 7 seconds, with the empty minutes part read as 0.
    if (part.isEmpty())
        return 0.0;
    if (!fraction && part.contains(QLatin1Char('.')))
        return std::nullopt;
    bool ok = false;
    const double v = part.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

}  // namespace

QString formatCueTime(double seconds)
{
    // llround has no usable result for NaN or infinity. Negative times occur when a negative
    // offset pushes a cue before zero; they show as 0.
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = 0;
    // Rounding once, before splitting, lets the carry reach the larger units: 59.9996 becomes
    // 60000 ms and shows as 01:00.000, not 00:60.000.
    const qint64 ms = cueMs(seconds);
    const qint64 hours = ms / 3600000;
    const qint64 minutes = (ms / 60000) % 60;
    const qint64 secs = (ms / 1000) % 60;
    const qint64 millis = ms % 1000;
    const QString rest = QStringLiteral("%1:%2.%3")
                             .arg(minutes, 2, 10, QLatin1Char('0'))
                             .arg(secs, 2, 10, QLatin1Char('0'))
                             .arg(millis, 3, 10, QLatin1Char('0'));
    // Hours appear only when needed and without padding: 83.45 gives 01:23.450, and 3725.5 gives
    // 1:02:05.500.
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + rest : rest;
}

QString formatCueDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = 0;
    return QString::number(seconds, 'f', 2) + QLatin1Char('s');
}

std::optional<double> parseCueTime(const QString& text)
{
    const QString t = text.trimmed();
    // A minus anywhere fails the whole text, including "-0", which the v < 0 test in
    // parseTimeComponent would let through.
    if (t.isEmpty() || t.contains(QLatin1Char('-')))
        return std::nullopt;
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    // Without a colon the number is plain seconds and may pass 60, so "83.45" is 83.45 s.
    if (parts.size() == 1)
        return parseTimeComponent(parts[0], true);
    // Counting from the end makes these two lines fit both the two-part and the three-part form.
    // Seconds after a colon must stay below 60, so "1:75" is refused.
    const std::optional<double> secs = parseTimeComponent(parts.last(), true);
    const std::optional<double> minutes = parseTimeComponent(parts[parts.size() - 2], false);
    if (!secs || *secs >= 60 || !minutes)
        return std::nullopt;
    // Minutes have no upper limit while there is no hours part: "90:00" gives 5400 s. With hours
    // present they must be below 60.
    if (parts.size() == 2)
        return *minutes * 60 + *secs;
    const std::optional<double> hours = parseTimeComponent(parts[0], false);
    if (!hours || *minutes >= 60)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *secs;
}

// Returns one entry per cue start, in the same order, whatever the JSON holds; load() indexes the
// result on that promise. Blank or unparsable JSON gives empty entries, not a failure.
QList<std::optional<double>> cueConfidencesFromSegments(const QList<double>& cueStarts, const QString& segmentJson)
{
    QList<std::optional<double>> out(cueStarts.size());
    if (segmentJson.trimmed().isEmpty())
        return out;
    const std::optional<Json> parsed = parseJson(segmentJson);
    if (!parsed || !parsed->is_array())
        return out;
    QList<qint64> starts;
    QList<std::optional<double>> confidences;
    for (const Json& entry : *parsed) {
        // The order of the tests matters: the key is looked up only in an object and read only
        // once present. A skipped entry goes into neither list, which keeps starts and confidences
        // parallel.
        if (!entry.is_object() || !entry.contains("start_ms") || !entry["start_ms"].is_number_integer())
            continue;
        starts << entry["start_ms"].get<qint64>();
        const Json& c = entry.contains("confidence") ? entry["confidence"] : Json();
        // A segment without a numeric confidence still takes its slot, so a cue nearest to it gets
        // an empty value, not a neighbour's.
        confidences << (c.is_number() ? std::optional<double>(c.get<double>()) : std::nullopt);
    }
    if (starts.isEmpty())
        return out;
    for (qsizetype i = 0; i < cueStarts.size(); ++i) {
        const qint64 target = cueMs(cueStarts[i]);
        qsizetype best = 0;
        qint64 bestDistance = std::llabs(starts[0] - target);
        qsizetype lo = 0;
        qsizetype hi = starts.size() - 1;
        // Binary search for the nearest start, which needs the segments in ascending order. It
        // keeps the closest one examined on the way: with starts 1000, 4000 and 9000 and target
        // 4300, it sees 4000 (distance 300), then 9000 (4700), and keeps 4000.
        while (lo <= hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            const qint64 distance = std::llabs(starts[mid] - target);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = mid;
            }
            if (starts[mid] < target)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        // A nearest segment more than 750 ms away is treated as no match, and the cue keeps an
        // empty confidence. Several cues may match the same segment.
        if (bestDistance <= 750)
            out[i] = confidences[best];
    }
    return out;
}

// Unlike formatCueTime, this always writes hours and puts a comma before the milliseconds, as SRT
// requires: 3725500 gives 01:02:05,500.
QString srtCueTimestamp(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The sum is written out by hand, so a counter added to the summary is not counted until it is
// added here too.
int cleanupChangeCount(const TranscriptCleanupSummary& s)
{
    return s.emptyRemoved + s.soundDescriptionsRemoved + s.silentRemoved + s.stuckRepeatsRemoved + s.duplicatesMerged +
           s.inventedRemoved + s.overlapsPulledApart + s.flickerGapsClosed + s.linesRewrapped;
}

QString cleanupFixedTitle(int changes)
{
    return QStringLiteral("Fixed ") + QString::number(changes) +
           (changes == 1 ? QStringLiteral(" thing") : QStringLiteral(" things"));
}

void CueEditorState::load(const QString& content, const QString& format, const QString& segmentJson)
{
    m_cues.clear();
    const QList<SubtitleCue> parsed = parseSubtitleCues(content, format.toLower());
    QList<double> starts;
    for (const SubtitleCue& c : parsed) {
        EditorCue cue;
        cue.start = c.start;
        cue.end = c.end;
        cue.text = c.text;
        // The counter isn't reset on load, so row ids from an earlier load are not handed out
        // again.
        cue.rowId = m_nextRowId++;
        m_cues << cue;
        starts << c.start;
    }
    // Matching uses the stored starts, without the offset, and relies on starts having been filled
    // in step with m_cues.
    const QList<std::optional<double>> confidences = cueConfidencesFromSegments(starts, segmentJson);
    for (qsizetype i = 0; i < m_cues.size(); ++i)
        m_cues[i].confidence = confidences[i];
    refreshCueTimeFields();
}

// The index is not checked here; callers must pass a valid one. With an offset of -2.5, a cue
// starting at 1.0 shows at 0.
double CueEditorState::shownStart(int i) const
{
    return std::max(m_cues[i].start + m_offset, 0.0);
}

double CueEditorState::shownEnd(int i) const
{
    return std::max(m_cues[i].end + m_offset, 0.0);
}

// Overwrites both fields of every cue, so rejected typing is replaced by the stored time. Needed
// after a change to a start, an end or the offset.
void CueEditorState::refreshCueTimeFields()
{
    for (EditorCue& c : m_cues) {
        c.inField = formatCueTime(c.start + m_offset);
        c.outField = formatCueTime(c.end + m_offset);
    }
}

// A negative position means the player's position is not known, and the current cue is left as it
// is.
void CueEditorState::touched(double playerPosition)
{
    ++m_revision;
    if (playerPosition >= 0)
        syncCurrentCue(playerPosition);
}

bool CueEditorState::commitCueTime(int i, CueTimeField which, const QString& typed, double playerPosition)
{
    if (i < 0 || i >= m_cues.size())
        return false;
    EditorCue& cue = m_cues[i];
    const std::optional<double> value = parseCueTime(typed);
    if (!value) {
        // The typed text is quoted in the message because the refresh below wipes it from the
        // field.
        cue.error = QLatin1Char('\'') + typed + QStringLiteral("' is not a time. Try 1:23.450, 83.45, or 0:00:07.");
        refreshCueTimeFields();
        return false;
    }
    // The user types the shown time, so the offset comes off before storing. With an offset of 2,
    // "0:05" is stored as 3 and shows as 00:05.000 again; "0:01" would be -1, is stored as 0 and
    // shows as 00:02.000.
    const double v = std::max(*value - m_offset, 0.0);
    const double start = which == CueTimeField::In ? v : cue.start;
    const double end = which == CueTimeField::Out ? v : cue.end;
    // Checked before anything is written, so a refused edit leaves both times as they were. Equal
    // times pass, which allows a cue of zero length.
    if (start > end) {
        cue.error = QStringLiteral("A cue cannot end before it starts.");
        refreshCueTimeFields();
        return false;
    }
    cue.start = start;
    cue.end = end;
    cue.error.reset();
    refreshCueTimeFields();
    touched(playerPosition);
    return true;
}

// Only the end moves, worked out by timedCueEnd from the cue's times, its text and the next cue's
// start; the last cue has no next start to pass. No player position is taken, so the current cue
// is not looked up again.
void CueEditorState::fitCueToReading(int i)
{
    if (i < 0 || i >= m_cues.size())
        return;
    EditorCue& cue = m_cues[i];
    const std::optional<qint64> next =
        i + 1 < m_cues.size() ? std::optional<qint64>(cueMs(m_cues[i + 1].start)) : std::nullopt;
    cue.end = double(timedCueEnd(cueMs(cue.start), cueMs(cue.end), cue.text, next, SubtitleTimingOptions())) / 1000;
    cue.error.reset();
    refreshCueTimeFields();
    ++m_revision;
}

// Starts don't change here, so fitting one cue does not alter the limit given to another. The
// fields are refreshed and the revision raised once for the whole batch.
void CueEditorState::fitAllCuesToReading()
{
    for (qsizetype i = 0; i < m_cues.size(); ++i) {
        EditorCue& cue = m_cues[i];
        const std::optional<qint64> next =
            i + 1 < m_cues.size() ? std::optional<qint64>(cueMs(m_cues[i + 1].start)) : std::nullopt;
        cue.end = double(timedCueEnd(cueMs(cue.start), cueMs(cue.end), cue.text, next, SubtitleTimingOptions())) / 1000;
        cue.error.reset();
    }
    refreshCueTimeFields();
    ++m_revision;
}

void CueEditorState::deleteCue(int i, double playerPosition)
{
    if (i < 0 || i >= m_cues.size())
        return;
    m_cues.removeAt(i);
    touched(playerPosition);
    // Without a position, touched() skips the lookup, and the old index could point past the
    // shortened list: with three cues and index 2 current, a deletion leaves size 2, so the index
    // becomes -1.
    if (playerPosition < 0 && m_currentCue >= m_cues.size())
        m_currentCue = -1;
}

// Changes how cues are shown and exported, not their stored times, and so leaves m_revision alone.
// NaN is refused first because clamping would let it through.
void CueEditorState::setEditorOffset(double seconds, double playerPosition)
{
    if (!std::isfinite(seconds))
        return;
    m_offset = std::clamp(seconds, -kOffsetLimit, kOffsetLimit);
    // Written from the clamped value, so an out-of-range entry is corrected on screen. The field
    // shows two decimals while m_offset keeps full precision.
    m_offsetField = QString::number(m_offset, 'f', 2);
    refreshCueTimeFields();
    if (playerPosition >= 0)
        syncCurrentCue(playerPosition);
}

// Takes forms such as "1,5s" and, unlike parseCueTime, negative values. Empty or unreadable text
// changes nothing except to put the current offset back in the field.
void CueEditorState::applyTypedOffset(const QString& text, double playerPosition)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char('s'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        m_offsetField = QString::number(m_offset, 'f', 2);
        return;
    }
    setEditorOffset(v, playerPosition);
}

void CueEditorState::setCueText(int i, const QString& text, double playerPosition)
{
    if (i < 0 || i >= m_cues.size())
        return;
    m_cues[i].text = text;
    touched(playerPosition);
}

void CueEditorState::replaceCues(QList<EditorCue> cues)
{
    m_cues = std::move(cues);
    for (EditorCue& c : m_cues) {
        c.error.reset();
        // An id of 0 marks a cue that has none yet; other ids are kept, so a row can still be
        // recognised after the replacement.
        if (c.rowId == 0)
            c.rowId = m_nextRowId++;
    }
    refreshCueTimeFields();
    ++m_revision;
}

QString CueEditorState::editedCuesSrt() const
{
    struct Record {
        double start;
        double end;
        QString text;
    };
    // Works on shifted copies, so sorting for export leaves the editor's own order untouched.
    QList<Record> records;
    for (const EditorCue& c : m_cues)
        records << Record{std::max(c.start + m_offset, 0.0), std::max(c.end + m_offset, 0.0), c.text};
    // Stable, because a negative offset can clamp several starts to 0, and those cues should keep
    // their list order.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.start < b.start; });
    QString out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        out += QString::number(i + 1) + QLatin1Char('\n');
        out += srtCueTimestamp(cueMs(records[i].start)) + QStringLiteral(" --> ") +
               srtCueTimestamp(cueMs(records[i].end)) + QLatin1Char('\n');
        out += records[i].text.trimmed() + QStringLiteral("\n\n");
    }
    // Drops the blank lines after the last cue; an empty list gives an empty string.
    qsizetype end = out.size();
    while (end > 0 && out[end - 1].isSpace())
        --end;
    out.truncate(end);
    return out;
}

// Leaves the offset out, matching applyCleanedSegments, which stores the times as they come.
// Adding it here would shift the cues twice after a round trip.
QList<TranscriptSegment> CueEditorState::cueSegments() const
{
    QList<TranscriptSegment> out;
    for (const EditorCue& c : m_cues) {
        TranscriptSegment s;
        s.startMs = cueMs(c.start);
        s.endMs = cueMs(c.end);
        s.text = c.text;
        s.confidence = c.confidence;
        out << s;
    }
    return out;
}

void CueEditorState::applyCleanedSegments(const QList<TranscriptSegment>& kept)
{
    QList<EditorCue> cues;
    for (const TranscriptSegment& s : kept) {
        EditorCue c;
        c.start = double(s.startMs) / 1000;
        c.end = double(s.endMs) / 1000;
        c.text = s.text;
        c.confidence = s.confidence;
        cues << c;
    }
    replaceCues(std::move(cues));
}

// Cues that merely touch do not count, and the last cue has nothing to run into. The offset is
// ignored because it moves both cues alike.
bool CueEditorState::cueRunsIntoNext(int i) const
{
    return i >= 0 && i + 1 < m_cues.size() && m_cues[i].end > m_cues[i + 1].start;
}

int CueEditorState::currentCueAt(double position) const
{
    // Rounded to whole milliseconds so that a player position a hair early still counts: 4.9999
    // becomes 5.0 and picks the cue starting at 5.0, not the one ending there.
    const double p = double(cueMs(position)) / 1000;
    // The end is exclusive, and where cues overlap the first in the list wins. A cue shifted
    // wholly before zero is clamped to 0 at both ends and matches no position.
    for (int i = 0; i < m_cues.size(); ++i)
        if (shownStart(i) <= p && p < shownEnd(i))
            return i;
    return -1;
}

// Returns true only when the current cue changed, so a caller can skip work while playback stays
// inside one cue.
bool CueEditorState::syncCurrentCue(double position)
{
    const int now = currentCueAt(position);
    if (now == m_currentCue)
        return false;
    m_currentCue = now;
    return true;
}

}  // namespace pel
