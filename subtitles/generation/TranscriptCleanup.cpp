// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/TranscriptCleanup.h"

#include "core/regex/EcmaRegex.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

namespace {

// Repairs recognised segments in a fixed order of passes, then offers cue timing and SRT output as
// separate steps. cleanTranscript first removes segments and sorts the rest by start, then
// collapses repeats, adjusts ends and wraps lines; the later passes rely on that order.
// comparisonForm is the common key for finding empty, repeated and invented cues. Each pass counts
// its changes in one summary, which subtitleCleanupSummaryLines puts into words and
// cleanupChangedNothing tests.
const QSet<QString>& inventedPhrases()
{
    // Entries must be written in comparison form, in lower case without punctuation, or they will
    // never match. The whole cue is compared: "Thank you!" matches, "Thank you, doctor" does not.
    static const QSet<QString> phrases = {
        QStringLiteral("thank you for watching"),
        QStringLiteral("thanks for watching"),
        QStringLiteral("thank you for watching this video"),
        QStringLiteral("please subscribe"),
        QStringLiteral("like and subscribe"),
        QStringLiteral("subscribe to my channel"),
        QStringLiteral("thank you"),
        QStringLiteral("thanks for listening"),
        QStringLiteral("see you next time"),
        QStringLiteral("see you in the next video"),
        QStringLiteral("the end"),
    };
    return phrases;
}

void addSample(TranscriptCleanupSummary& summary, const QString& text)
{
    const QString t = text.trimmed();
    if (summary.samples.size() < kMaxCleanupSamples && !t.isEmpty())
        summary.samples.append(t);
}

QString flatText(const QString& text)
{
    // Line breaks and runs of blanks become single spaces, so splitting the result at spaces gives
    // no empty words.
    return text.simplified();
}

}  // namespace

QString comparisonForm(const QString& text)
{
    // Works on code points, so that a letter stored as two UTF-16 units is tested as a whole.
    const QList<uint> codePoints = text.toLower().toUcs4();
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const uint raw : codePoints) {
        const char32_t c = raw;
        const bool keep = QChar::isLetterOrNumber(c) || c == U'_';
        if (!keep) {
            // Everything else becomes a space; runs of spaces become one.
            pendingSpace = true;
            continue;
        }
        // The space is written only once another kept character follows, so none stands at either
        // end: "*Don't* stop!" becomes "don t stop".
        if (pendingSpace && !out.isEmpty())
            out += u' ';
        pendingSpace = false;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool isSoundDescription(const QString& text)
{
    static const QString itemPattern =
        QString::fromUtf8(R"(^(?:\s*(?:\*[^*]+\*|\[[^\]]+\]|\([^)]+\)|♪[^♪]*♪|♪.*)\s*[.,;:!?-]*\s*)+$)");
    const EcmaRegex pattern = EcmaRegex::cached(itemPattern);
    const EcmaRegex tags = EcmaRegex::cached(QStringLiteral("</?[a-zA-Z][^>]*>"), QStringLiteral("g"));
    const QString trimmedText = text.trimmed();
    if (trimmedText.isEmpty())
        return false;
    // Markup is removed before the test, so "<i>[music]</i>" is judged as "[music]".
    const QString bare = tags.replace(trimmedText, QString(), true).trimmed();
    if (bare.isEmpty())
        return false;
    return pattern.test(bare);
}

double silenceCoverage(qint64 startMs, qint64 endMs, const QList<Silence>& sortedSilences)
{
    // An empty span counts as fully silent, which also avoids dividing by zero.
    if (endMs - startMs < 1)
        return 1.0;
    qint64 covered = 0;
    for (const Silence& s : sortedSilences) {
        if (s.endMs <= startMs)
            continue;
        // Needs the list sorted by start: no later silence can reach the span, while in an
        // unsorted list this would end the search too early. A cue from 1000 to 3000 with silence
        // from 500 to 2900 is covered for 1900 of 2000 ms, so 0.95.
        if (s.startMs >= endMs)
            break;
        const qint64 overlap = std::min(s.endMs, endMs) - std::max(s.startMs, startMs);
        if (overlap > 0)
            covered += overlap;
    }
    return double(covered) / double(endMs - startMs);
}

int longestLineLength(const QString& text)
{
    int longest = 0;
    for (const QString& line : text.split(u'\n'))
        longest = std::max(longest, int(line.trimmed().size()));
    return longest;
}

std::optional<QString> rewrapCueText(const QString& text)
{
    const QString flat = flatText(text);
    // Text that already fits is returned with its own line breaks, so cleanTranscript sees no
    // difference and counts no rewrap.
    if (flat.isEmpty() || (text.split(u'\n').size() <= kMaxCueLines && longestLineLength(text) <= kMaxCueLineLength))
        return text;
    if (flat.size() > 2 * kMaxCueLineLength)
        return std::nullopt;
    const QStringList words = flat.split(u' ');
    if (words.size() >= 2) {
        qsizetype bestK = 1;
        double bestDistance = std::numeric_limits<double>::infinity();
        // Starts at -1 because each word adds a space and the first has none before it. For "one
        // two three" the first line measures 3, then 7; half of 13 is 6.5, so the break goes after
        // "two".
        qsizetype firstLength = -1;
        for (qsizetype k = 1; k < words.size(); ++k) {
            firstLength += words[k - 1].size() + 1;
            const double distance = std::abs(double(firstLength) - double(flat.size()) / 2);
            // Strictly less, so of two equally balanced breaks the earlier one wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                bestK = k;
            }
        }
        const QString first = words.mid(0, bestK).join(u' ');
        const QString second = words.mid(bestK).join(u' ');
        // The balanced break is used only if both halves fit; otherwise the lines are filled word
        // by word below.
        if (first.size() <= kMaxCueLineLength && second.size() <= kMaxCueLineLength)
            return first + u'\n' + second;
    }
    QStringList finished;
    QString current;
    for (const QString& word : words) {
        QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (candidate.size() > kMaxCueLineLength) {
            if (!current.isEmpty())
                finished.append(current);
            // Two finished lines with a word still to place would need a third line, so the text
            // is given up.
            if (finished.size() >= kMaxCueLines)
                return std::nullopt;
            candidate = word;
        }
        current = candidate;
    }
    if (!current.isEmpty())
        finished.append(current);
    return finished.join(u'\n');
}

TranscriptCleanupResult cleanTranscript(const QList<TranscriptSegment>& segments, const QList<Silence>& silences)
{
    TranscriptCleanupResult result;
    TranscriptCleanupSummary& summary = result.summary;
    if (segments.isEmpty())
        return result;

    // Pass 1: drop what is empty, a sound description or said into silence.
    QList<Silence> sortedSilences = silences;
    // silenceCoverage depends on this order; the copy leaves the caller's list as it was.
    std::stable_sort(sortedSilences.begin(), sortedSilences.end(),
                     [](const Silence& a, const Silence& b) { return a.startMs < b.startMs; });
    QList<TranscriptSegment> kept;
    for (const TranscriptSegment& s : segments) {
        // Text made only of punctuation or music notes has an empty comparison form and is counted
        // here, not as a sound description. These cues leave no sample.
        if (comparisonForm(s.text).isEmpty() || s.endMs <= s.startMs) {
            ++summary.emptyRemoved;
        } else if (isSoundDescription(s.text)) {
            addSample(summary, s.text);
            ++summary.soundDescriptionsRemoved;
        } else if (!sortedSilences.isEmpty() && silenceCoverage(s.startMs, s.endMs, sortedSilences) >= 0.9) {
            // Nine tenths of the cue must lie in silence: for a cue of 2000 ms that is 1800 ms.
            // With no silences given, this test is skipped.
            addSample(summary, s.text);
            ++summary.silentRemoved;
        } else {
            kept.append(s);
        }
    }

    // Pass 2: order by start.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.startMs < b.startMs; });

    // Pass 3: a run of three or more identical cues is a stuck decoder.
    if (kept.size() >= 3) {
        QList<TranscriptSegment> out;
        qsizetype j = 0;
        while (j < kept.size()) {
            const QString form = comparisonForm(kept[j].text);
            // Each gap is measured from the cue just before, not from the start of the run, so a
            // run may last any time as long as no single pause exceeds 3000 ms.
            qsizetype end = j + 1;
            while (end < kept.size() && comparisonForm(kept[end].text) == form &&
                   kept[end].startMs - kept[end - 1].endMs <= 3000)
                ++end;
            const qsizetype length = end - j;
            // A run of two may be real speech and goes on to pass 4, which has a tighter limit of
            // 2000 ms.
            if (length >= 3) {
                // The first cue keeps its own end; the time of the dropped repeats is not added to
                // it. Five equal cues leave one and count four as removed.
                out.append(kept[j]);
                addSample(summary, kept[j].text);
                summary.stuckRepeatsRemoved += int(length - 1);
            } else {
                for (qsizetype i = j; i < end; ++i)
                    out.append(kept[i]);
            }
            j = end;
        }
        kept = out;
    }

    // Pass 4: merge a cue said again right after itself.
    if (kept.size() >= 2) {
        QList<TranscriptSegment> out;
        // Always the comparison form of the last cue in out, so both must change together.
        QString lastForm;
        for (const TranscriptSegment& s : kept) {
            const QString form = comparisonForm(s.text);
            if (!out.isEmpty() && !form.isEmpty() && form == lastForm && s.startMs - out.last().endMs <= 2000) {
                TranscriptSegment& k = out.last();
                // The repeat may end before the cue it joins, hence the larger end. Cues at 1000
                // to 2000 and 3500 to 4000 become one from 1000 to 4000.
                k.endMs = std::max(k.endMs, s.endMs);
                // The merged cue is only as sure as its weaker part; if just one of them has a
                // confidence, that one is taken.
                if (k.confidence && s.confidence)
                    k.confidence = std::min(*k.confidence, *s.confidence);
                else if (!k.confidence)
                    k.confidence = s.confidence;
                ++summary.duplicatesMerged;
                continue;
            }
            out.append(s);
            lastForm = form;
        }
        kept = out;
    }

    // Pass 5: what recognisers invent over silence and credits.
    {
        QList<TranscriptSegment> out;
        for (const TranscriptSegment& s : kept) {
            // Runs after the merge, so a phrase said twice in a row counts as one invented cue.
            if (inventedPhrases().contains(comparisonForm(s.text))) {
                addSample(summary, s.text);
                ++summary.inventedRemoved;
            } else {
                out.append(s);
            }
        }
        kept = out;
    }

    // Pass 6: overlaps and flicker, with a fixed 80 ms gap.
    if (kept.size() >= 2) {
        // Only ends are moved, never starts, so the order from pass 2 holds and each pair can be
        // settled on its own.
        for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
            TranscriptSegment& s = kept[i];
            const qint64 next = kept[i + 1].startMs;
            if (next < s.endMs) {
                // The gap is given only if some of the cue remains. A cue from 1000 with the next
                // at 2500 ends at 2420; with the next at 1050 it ends at 1050, without a gap.
                if (next - 80 > s.startMs)
                    s.endMs = next - 80;
                else if (s.startMs < next)
                    s.endMs = next;
                ++summary.overlapsPulledApart;
            } else if (next - s.endMs > 80 && next - s.endMs < 200) {
                // A pause between 80 and 200 ms shows as a blink, so it is narrowed to 80: an end
                // at 2000 before a start at 2150 moves to 2070. Longer pauses stay.
                s.endMs = next - 80;
                ++summary.flickerGapsClosed;
            }
        }
    }

    // Pass 7: two lines of at most 42 where the text allows.
    for (TranscriptSegment& s : kept) {
        const std::optional<QString> r = rewrapCueText(s.text);
        // No value means the text stays as it was. It is reported only if a line is over the
        // limit, not when it merely has too many lines.
        if (!r) {
            if (longestLineLength(s.text) > kMaxCueLineLength)
                ++summary.tooLongLeft;
        } else if (*r != s.text) {
            s.text = *r;
            ++summary.linesRewrapped;
        }
    }
    result.segments = kept;
    return result;
}

QStringList subtitleCleanupSummaryLines(const TranscriptCleanupSummary& s)
{
    struct Row {
        int count;
        const char* first;
        const char* singular;
        const char* plural;
        const char* last;
    };
    // Each line is the count followed by the four pieces, which carry their own spaces: a count of
    // 2 for merged duplicates gives "2 duplicate cues merged". The order here is the order shown.
    const Row rows[] = {
        {s.emptyRemoved, " empty ", "cue", "cues", " removed"},
        {s.soundDescriptionsRemoved, " sound ", "description", "descriptions",
         " removed (*music*, *Gasp*, [door slams])"},
        {s.silentRemoved, " ", "cue", "cues", " placed where the audio is silent removed"},
        {s.stuckRepeatsRemoved, " repeated ", "cue", "cues", " from a stuck run removed"},
        {s.duplicatesMerged, " duplicate ", "cue", "cues", " merged"},
        {s.inventedRemoved, " invented ", "cue", "cues", " removed"},
        {s.overlapsPulledApart, " overlapping ", "cue", "cues", " pulled apart"},
        {s.flickerGapsClosed, " flicker ", "gap", "gaps", " closed"},
        {s.linesRewrapped, " long ", "line", "lines", " rewrapped"},
        {s.tooLongLeft, " ", "cue is", "cues are", " too long to fit and were left for you"},
    };
    QStringList lines;
    for (const Row& r : rows)
        if (r.count > 0)
            lines << QString::number(r.count) + QLatin1String(r.first) +
                         QLatin1String(r.count == 1 ? r.singular : r.plural) + QLatin1String(r.last);
    return lines;
}

bool cleanupChangedNothing(const TranscriptCleanupSummary& s)
{
    // tooLongLeft is not tested, because those cues were left as they were.
    return s.emptyRemoved == 0 && s.soundDescriptionsRemoved == 0 && s.silentRemoved == 0 &&
           s.stuckRepeatsRemoved == 0 && s.duplicatesMerged == 0 && s.inventedRemoved == 0 &&
           s.overlapsPulledApart == 0 && s.flickerGapsClosed == 0 && s.linesRewrapped == 0;
}

bool isTimingOff(const SubtitleTimingOptions& o)
{
    // With these three off, applyCueTiming returns the segments untouched, without applying the
    // maximum or the gap either.
    return o.minDurationMs == 0 && o.charsPerSecond == 0.0 && !o.extendToNextCue;
}

qint64 timedCueEnd(qint64 s, qint64 t, const QString& text, std::optional<qint64> n, const SubtitleTimingOptions& o)
{
    // Here s and t are the start and end of the cue and n is the start of the next. 28 characters
    // at 14 per second need 2000 ms; a speed of zero turns this demand off.
    const qint64 reading =
        o.charsPerSecond > 0 ? std::llround(double(text.trimmed().size()) / o.charsPerSecond * 1000) : 0;
    qint64 d = std::max({std::max<qint64>(t - s, 0), reading, o.minDurationMs});
    // Stretches the cue to one gap before the next. The maximum below still applies: from 10000
    // with the next at 20000, 9920 ms is cut to 6000.
    if (o.extendToNextCue && n)
        d = std::max(d, *n - (s + o.gapMs));
    qint64 end = s + std::min(d, o.maxDurationMs);
    // The next cue wins over reading time and minimum: an end wanted at 12000 before a start at
    // 11500 becomes 11420 with a gap of 80.
    if (n)
        end = std::min(end, *n - o.gapMs);
    // If the next cue starts within the gap, the end would fall before the start; the cue then
    // gets no length instead of a negative one.
    return std::max(end, s);
}

QList<TranscriptSegment> applyCueTiming(const QList<TranscriptSegment>& segments, const SubtitleTimingOptions& options)
{
    if (segments.isEmpty() || isTimingOff(options))
        return segments;
    QList<TranscriptSegment> timed = segments;
    for (qsizetype i = 0; i < timed.size(); ++i) {
        // The next list element is taken as the next cue, so the segments must be in start order,
        // as cleanTranscript leaves them. The last one has no limit from a follower.
        const std::optional<qint64> next =
            i + 1 < segments.size() ? std::optional<qint64>(segments[i + 1].startMs) : std::nullopt;
        timed[i].endMs = timedCueEnd(segments[i].startMs, segments[i].endMs, segments[i].text, next, options);
    }
    return timed;
}

QString buildSrtText(const QList<TranscriptSegment>& segments)
{
    QString out;
    int number = 0;
    for (const TranscriptSegment& s : segments) {
        QString text = s.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // A blank line would end the cue early; every other line loses the
        // blanks at both its ends and keeps the spaces inside it.
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            const QString kept = line.trimmed();
            if (!kept.isEmpty())
                lines << kept;
        }
        const QString joined = lines.join(u'\n');
        // Skipped before the number goes up, so the written cues stay numbered from 1 without
        // holes.
        if (joined.isEmpty())
            continue;
        ++number;
        out += QString::number(number) + u'\n' + formatSrtTime(s.startMs) + QLatin1String(" --> ") +
               formatSrtTime(s.endMs) + u'\n' + joined + u'\n' + u'\n';
    }
    return out;
}

}  // namespace pel
