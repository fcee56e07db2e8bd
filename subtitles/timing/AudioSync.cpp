// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/AudioSync.h"

#include "core/types/Enum.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

using namespace audio_sync;

namespace {

// Finds the constant shift, in seconds, that lays subtitle cue starts over speech onsets, and
// rates how far it can be trusted. analyze scans the whole file first, then repeats that search in
// overlapping windows to look for drift. A trusted nonzero offset is refined; an untrusted result,
// marked by confidence 0, goes on to a vote between four parts of the file, and a shift proposed
// there must beat offset 0 to be used. Two measures run through the code: onsets within 1.5 s of a
// cue for searching, and cues within 0.2 s of an onset for refining and checking.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// j = 0 .. round((max - min) / step): 601 offsets.
const int kOffsetSteps = int(std::lround((kOffsetMax - kOffsetMin) / kOffsetStep));

// Infinite values do reach the log: the mean residual is infinite without a match, and the median
// gap is infinite with fewer than two cues.
QString fixed(double v, int decimals)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(v, 'f', decimals);
}

QString count(qint64 n)
{
    return QString::number(n);
}

double round1(double v)
{
    // Scaling by ten puts the value on the 0.1 grid: 2.1667 becomes 21.667, then 22, then 2.2.
    // Halves round away from zero.
    return std::round(v * 10) / 10;
}

// Takes its list by value, so the caller's order stays as it was; voteOnWindowOffsets relies on
// this because it needs window order again later.
QList<double> sorted(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// Distance from x to the nearest element of a sorted list; infinite when empty.
double nearestDistance(const QList<double>& sortedValues, double x)
{
    // lower_bound finds the first element not below x, so only that one and its left neighbour can
    // be nearest. For [1, 4, 9] and x = 5 they are 9 and 4, giving min(4, 1) = 1.
    const auto it = std::lower_bound(sortedValues.begin(), sortedValues.end(), x);
    double best = kInfinity;
    if (it != sortedValues.end())
        best = *it - x;
    if (it != sortedValues.begin())
        best = std::min(best, x - *(it - 1));
    return best;
}

// The infinite starting sum lets the first scanned offset win even without a match, as the counts
// tie at 0 and its sum of 0 is smaller. With no match anywhere the scan ends at offset -30 with
// count 0, so count has to be looked at before the offset is used or the sum divided.
struct ScanBest {
    double offset = 0;
    qint64 count = 0;
    double sum = kInfinity;
};

ScanBest scanOffsets(const QList<double>& onsets, const QList<double>& sortedCues)
{
    ScanBest best;
    for (int j = 0; j <= kOffsetSteps; ++j) {
        // Computed from j instead of by repeated addition, so rounding errors do not pile up along
        // the scan.
        const double offset = kOffsetMin + j * kOffsetStep;
        const OffsetScore s = scoreOffset(onsets, sortedCues, offset);
        // More matches win, and a smaller total residual breaks a tie. Both comparisons are
        // strict, so on a full tie the lower offset, met first, stays.
        if (s.count > best.count || (s.count == best.count && s.sum < best.sum))
            best = ScanBest{offset, s.count, s.sum};
    }
    return best;
}

}  // namespace

// Subtracting the offset from an onset equals adding it to every cue, so a positive offset means
// the cues have to move later: an onset at 12.0 with offset 2.0 is looked up at 10.0. The count is
// of onsets, not cues; several onsets may match one cue, so it can exceed the number of cues.
OffsetScore scoreOffset(const QList<double>& onsets, const QList<double>& sortedCueStarts, double offset)
{
    OffsetScore score;
    if (sortedCueStarts.isEmpty())
        return score;
    for (const double o : onsets) {
        // Which of two equally near cues matches does not change the score.
        const double d = nearestDistance(sortedCueStarts, o - offset);
        // Onsets outside the window add to neither field, which makes sum / count the mean
        // distance of the matched onsets alone.
        if (d <= kMatchWindow) {
            ++score.count;
            score.sum += d;
        }
    }
    return score;
}

// The reverse of scoreOffset: it counts cues that have an onset close by, so the result never
// exceeds the number of cues. The cues may be unsorted, since only the onsets are searched, in a
// copy sorted here.
qint64 countCuesOnSpeech(const QList<double>& onsets, const QList<double>& cueStarts, double offset)
{
    if (onsets.isEmpty() || cueStarts.isEmpty())
        return 0;
    const QList<double> sortedOnsets = sorted(onsets);
    qint64 n = 0;
    for (const double c : cueStarts)
        if (nearestDistance(sortedOnsets, c + offset) <= kOnSpeechTolerance)
            ++n;
    return n;
}

// Needs sorted input, or gaps would come out negative. With an even number of gaps it takes the
// upper middle one: cues 0, 4, 10, 15, 25 give gaps 4, 6, 5, 10, sorted 4, 5, 6, 10, and the
// result is 6. Fewer than two cues give infinity, which passes the minimum gap test in
// searchWholeFile.
double medianCueGap(const QList<double>& sortedCueStarts)
{
    if (sortedCueStarts.size() < 2)
        return kInfinity;
    QList<double> gaps;
    gaps.reserve(sortedCueStarts.size() - 1);
    for (qsizetype i = 1; i < sortedCueStarts.size(); ++i)
        gaps.append(sortedCueStarts[i] - sortedCueStarts[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

// Scans all offsets, centres the winner, lets offset 0 take over when it fits nearly as well, and
// only then judges reliability. An unreliable result keeps offset 0 and confidence 0 but still
// carries matchedPairs and searchWinner, which computeDriftSegments and analyze read.
OffsetSearchResult searchWholeFile(const QList<double>& onsets, const QList<double>& cueStarts, QStringList& log)
{
    const QList<double> cues = sorted(cueStarts);
    const OffsetScore atZero = scoreOffset(onsets, cues, 0);
    ScanBest best = scanOffsets(onsets, cues);
    log << QStringLiteral(
               "[AudioSync] Search winner @%1s: %2 matches, residual %3s. offset=0: %4 matches, residual %5s.")
               .arg(fixed(best.offset, 1), count(best.count), fixed(best.sum, 1), count(atZero.count),
                    fixed(atZero.sum, 1));
    // Saved before centring and the zero guard change best, because analyze goes back to the raw
    // winner when the result is unreliable.
    const double searchWinner = round1(best.offset);

    // Within 1.5 s of the true offset every true onset still finds its cue, so
    // the match count is flat there and only spurious onsets tip it: the scan's
    // winner lies anywhere on that plateau. It is taken to the centre of the
    // on-speech plateau nearby when that fits at least as many onsets as
    // nearly and closer.
    if (best.count > 0) {
        // refineOffset measures cues within 0.2 s of speech, a much sharper test than the 1.5 s
        // window of the scan.
        const double centred = refineOffset(onsets, cues, best.offset);
        const OffsetScore there = scoreOffset(onsets, cues, centred);
        // The centred offset must keep at least 95 % of the matches, rounded down, and have a
        // strictly smaller mean residual. With 50 matches, 0.95 * 50 = 47.5, so 47 are enough.
        if (centred != best.offset && there.count >= qint64(std::floor(0.95 * double(best.count))) &&
            there.sum / double(std::max<qint64>(there.count, 1)) < best.sum / double(best.count)) {
            log << QStringLiteral("[AudioSync] Search winner centred on the speech @%1s: %2 matches, residual %3s.")
                       .arg(fixed(centred, 1), count(there.count), fixed(there.sum, 1));
            best = ScanBest{centred, there.count, there.sum};
        }
    }

    const double bestRpm = best.count > 0 ? best.sum / double(best.count) : 0;
    // Infinity for no matches at zero makes the guard below fail. The count test alone would not:
    // with a single best match its limit is floor(0.95) = 0.
    const double zeroRpm = atZero.count > 0 ? atZero.sum / double(atZero.count) : kInfinity;
    // A shift is dropped when no shift explains the onsets about as well. If the best offset has
    // 50 matches at 0.20 s on average and zero has 47 at 0.45 s, both tests hold (47 >= 47, 0.45
    // <= 0.50) and the offset becomes 0.
    if (best.offset != 0 && best.count > 0 && atZero.count >= qint64(std::floor(0.95 * double(best.count))) &&
        zeroRpm <= bestRpm + 0.3) {
        log << QStringLiteral(
                   "[AudioSync] Zero-bias guard active: best offset %1s has %2 matches (rpm %3s); "
                   "offset=0 has %4 (rpm %5s). Locking to 0.")
                   .arg(fixed(best.offset, 2), count(best.count), fixed(bestRpm, 2), count(atZero.count),
                        fixed(zeroRpm, 2));
        best = ScanBest{0, atZero.count, atZero.sum};
    }

    const double rpm = best.count > 0 ? best.sum / double(best.count) : kInfinity;
    const double gap = medianCueGap(cues);
    OffsetSearchResult result;
    result.searchWinner = searchWinner;
    result.matchedPairs = best.count;
    // Both limits guard against matches by chance. Cues 3 s apart leave no moment farther than 1.5
    // s from a cue, so there every onset between them matches at any shift. Chance distances
    // spread evenly over 0 to 1.5 s would average 0.75 s, well above the 0.35 s allowed here.
    if (rpm <= kReliableRpm && gap > kMinMedianCueGap) {
        result.offset = round1(best.offset);
        const qsizetype fewer = std::min(onsets.size(), cueStarts.size());
        // Measured against the shorter list, as that limits how many true pairs there can be: 60
        // matches from 200 onsets and 80 cues give 0.75. Onsets sharing a cue can push the ratio
        // over 1, hence the clamp.
        result.confidence = fewer > 0 ? std::clamp(double(best.count) / double(fewer), 0.0, 1.0) : 0;
        return result;
    }
    log << QStringLiteral(
               "[AudioSync] UNRELIABLE: best rpm %1s (need <= 0.35s) and/or median cue gap %2s (need > "
               "3.0s for informative matching). Onsets %3 vs cues %4 — too few/loose to trust. Not "
               "suggesting an offset; use manual alignment.")
               .arg(fixed(rpm, 2), fixed(gap, 2), count(onsets.size()), count(cueStarts.size()));
    return result;
}

// Tries the 31 offsets from x - 1.5 to x + 1.5 in steps of 0.1, keeps those that put the most cues
// on speech, groups them into unbroken runs and returns the middle of the run nearest to x. The
// result lies on the 0.1 grid and may pass the ±30 s limits of the scan. With an empty list x
// comes back unrounded.
double refineOffset(const QList<double>& onsets, const QList<double>& cueStarts, double x)
{
    if (onsets.isEmpty() || cueStarts.isEmpty())
        return x;
    QList<double> top;
    // Starting at -1 means the first candidate is accepted even with no cue on speech, so top and
    // runs are never empty. If all counts are 0, the candidates form one run whose middle is x
    // itself, rounded.
    qint64 topCount = -1;
    for (int k = -15; k <= 15; ++k) {
        const double candidate = round1(x + k * 0.1);
        const qint64 n = countCuesOnSpeech(onsets, cueStarts, candidate);
        if (n > topCount) {
            topCount = n;
            top = {candidate};
        } else if (n == topCount) {
            top.append(candidate);
        }
    }
    QList<QList<double>> runs;
    for (const double c : top) {
        // Neighbours differ by 0.1 only up to floating-point error, so the step is compared with a
        // tolerance.
        if (!runs.isEmpty() && std::abs(c - runs.last().last() - 0.1) <= 1e-6)
            runs.last().append(c);
        else
            runs.append(QList<double>{c});
    }
    const auto middle = [](const QList<double>& run) { return run[run.size() / 2]; };
    // Suppose x = 2.0 and the best count occurs at 1.8, 1.9, 2.0, 2.1 and again at 3.0. The runs
    // have the middles 2.0 and 3.0, and 2.0 wins. The stable sort keeps the lower run first when
    // two are equally far away.
    std::stable_sort(runs.begin(), runs.end(), [&](const QList<double>& a, const QList<double>& b) {
        return std::abs(middle(a) - x) < std::abs(middle(b) - x);
    });
    return middle(runs.first());
}

// Windows of 120 s start every 60 s, so neighbours overlap by half. With the last event at 150 s
// they start at 0, 60 and 120 and end at 120, 150 and 150. Each window is searched on its own
// onsets and cues only, so a pair split by a window edge cannot match there.
QList<DriftSegment> computeDriftSegments(const QList<double>& onsets, const QList<double>& cueStarts)
{
    if (onsets.isEmpty() || cueStarts.isEmpty())
        return {};
    const QList<double> on = sorted(onsets);
    const QList<double> cues = sorted(cueStarts);
    const double maxTime = std::max(on.last(), cues.last());
    if (maxTime <= 0)
        return {};
    QList<DriftSegment> segments;
    // The range is half open: a value equal to from is taken, one equal to to is not.
    const auto inside = [](const QList<double>& values, double from, double to) {
        const auto a = std::lower_bound(values.begin(), values.end(), from);
        const auto b = std::lower_bound(values.begin(), values.end(), to);
        return QList<double>(a, b);
    };
    for (qint64 w = 0; double(w) * 60 < maxTime; ++w) {
        const double s = double(w) * 60;
        const QList<double> windowOnsets = inside(on, s, s + 120);
        const QList<double> windowCues = inside(cues, s, s + 120);
        if (windowOnsets.isEmpty() || windowCues.isEmpty())
            continue;
        QStringList discarded;
        const OffsetSearchResult r = searchWholeFile(windowOnsets, windowCues, discarded);
        // Only the match count decides here. A window judged unreliable is still kept if it has
        // three matches, with offset 0 and confidence 0.
        if (r.matchedPairs >= 3)
            segments.append(DriftSegment{s, std::min(s + 120, maxTime), r.offset, r.confidence});
    }
    return segments;
}

// Stands in for an empty drift scan with one segment from 0 to maxTime. Existing segments pass
// through unchanged, and shifts under 0.5 s give no segment.
QList<DriftSegment> wholeFileDriftSegment(const QList<DriftSegment>& segments, double confidence, double offset,
                                          double maxTime)
{
    if (!segments.isEmpty() || maxTime <= 0 || std::abs(offset) < 0.5)
        return segments;
    return {DriftSegment{0, maxTime, offset, confidence}};
}

// The bare scan, with no centring, zero guard or reliability test; the agreement between windows
// serves as the check instead.
std::tuple<double, qint64, double> searchWindowOffset(const QList<double>& windowOnsets,
                                                      const QList<double>& sortedCueStarts)
{
    const ScanBest best = scanOffsets(windowOnsets, sortedCueStarts);
    return {round1(best.offset), best.count, best.sum};
}

// Looks for the largest group of offsets that lie within 0.6 s of each other. Three or more make
// an agreement; otherwise the window order decides between drift and scatter. Fewer than three
// offsets leave the default verdict.
MultiSampleVote voteOnWindowOffsets(const QList<double>& windowOffsets)
{
    MultiSampleVote vote;
    vote.windowCount = windowOffsets.size();
    vote.windowOffsets = windowOffsets;
    if (windowOffsets.size() < 3)
        return vote;
    const QList<double> s = sorted(windowOffsets);
    qsizetype bestStart = 0, bestLength = 0;
    qsizetype j = 0;
    // A sliding range over the sorted offsets: i is its low end and j the last value within 0.6 of
    // it. As i grows j never has to move back. Between groups of equal size the lower one stays.
    for (qsizetype i = 0; i < s.size(); ++i) {
        j = std::max(j, i);
        while (j + 1 < s.size() && s[j + 1] - s[i] <= 0.6)
            ++j;
        if (j - i + 1 > bestLength) {
            bestStart = i;
            bestLength = j - i + 1;
        }
    }
    if (bestLength >= 3) {
        double sum = 0;
        for (qsizetype i = bestStart; i < bestStart + bestLength; ++i)
            sum += s[i];
        vote.verdict = MultiSampleVerdict::agreed;
        // For 2.0, 2.1, 2.4 and 9.0 the first three agree, and their mean of 2.1667 is rounded to
        // 2.2. Three votes give confidence 0.75; four would give 1 and are capped at 0.95.
        vote.offset = round1(sum / double(bestLength));
        vote.confidence = std::min(double(bestLength) / 4, 0.95);
        vote.votes = bestLength;
        return vote;
    }
    // Uses the unsorted list, since a trend exists only in window order. Steps back of up to 0.2
    // are taken as jitter: 0, 1, 2, 3 is drift, while 0, 5, -3 both rises and falls and is
    // scatter.
    bool neverFalls = true, neverRises = true;
    for (qsizetype i = 1; i < windowOffsets.size(); ++i) {
        if (windowOffsets[i - 1] - windowOffsets[i] > 0.2)
            neverFalls = false;
        if (windowOffsets[i] - windowOffsets[i - 1] > 0.2)
            neverRises = false;
    }
    vote.verdict = (neverFalls || neverRises) && std::abs(windowOffsets.last() - windowOffsets.first()) > 0.6
                       ? MultiSampleVerdict::drift
                       : MultiSampleVerdict::scatter;
    return vote;
}

// Cuts the span covered by onsets and cues into four equal parts and scans the onsets of each
// against all cues, so a match across a part's border is not lost. Parts with fewer than three
// onsets or three matches cast no vote.
MultiSampleVote multiSampleVote(const QList<double>& onsets, const QList<double>& cueStarts)
{
    if (onsets.size() < 3 || cueStarts.isEmpty())
        return {};
    const QList<double> on = sorted(onsets);
    const QList<double> cues = sorted(cueStarts);
    const double lo = std::min(on.first(), cues.first());
    const double hi = std::max(on.last(), cues.last());
    if (hi - lo <= 0)
        return {};
    const double width = (hi - lo) / 4;
    QList<double> offsets;
    for (int w = 0; w < 4; ++w) {
        const double from = lo + w * width;
        // The search for the end excludes the end value itself, so the last part reaches slightly
        // past hi to take in an onset exactly there.
        const double to = w == 3 ? hi + 0.000001 : lo + (w + 1) * width;
        const auto a = std::lower_bound(on.begin(), on.end(), from);
        const auto b = std::lower_bound(on.begin(), on.end(), to);
        if (b - a < 3)
            continue;
        const auto [offset, n, sum] = searchWindowOffset(QList<double>(a, b), cues);
        Q_UNUSED(sum);
        if (n >= 3)
            offsets.append(offset);
    }
    return voteOnWindowOffsets(offsets);
}

// All three conditions must hold, and which one bites depends on the size. With 20 cues on speech
// at zero, 15 % more is passed at 24, but the margin of 6 asks for 26. With 50 at zero, 57.5 has
// to be exceeded, so 58 are needed.
std::tuple<bool, qint64, qint64> rescueCheck(const QList<double>& onsets, const QList<double>& cueStarts, double offset)
{
    const qint64 zero = countCuesOnSpeech(onsets, cueStarts, 0);
    const qint64 at = countCuesOnSpeech(onsets, cueStarts, offset);
    const bool ok = at >= 12 && double(at) > 1.15 * double(zero) && at - zero >= 6;
    return {ok, at, zero};
}

AudioSyncAnalysis AudioSync::analyze(QList<double> onsets, QList<double> cueStarts)
{
    QStringList log;
    AudioSyncAnalysis a;
    a.global = searchWholeFile(onsets, cueStarts, log);
    log << QStringLiteral("[AudioSync] Best offset: %1 s (confidence %2%, %3/%4 pairs matched)")
               .arg(fixed(a.global.offset, 2), fixed(a.global.confidence * 100, 0), count(a.global.matchedPairs),
                    count(std::min(onsets.size(), cueStarts.size())));
    a.driftSegments = computeDriftSegments(onsets, cueStarts);
    if (!a.driftSegments.isEmpty()) {
        const auto flagged = std::count_if(a.driftSegments.begin(), a.driftSegments.end(),
                                           [](const DriftSegment& d) { return d.needsCorrection(); });
        log << QStringLiteral("[AudioSync] Drift segments: %1 windows computed, %2 flagged as needing correction.")
                   .arg(count(a.driftSegments.size()), count(flagged));
    }
    a.offset = a.global.offset;
    a.confidence = a.global.confidence;
    a.matchedPairs = a.global.matchedPairs;

    // An offset of 0 is left alone, so refining cannot undo the zero guard. Only the offset
    // changes here; confidence and matchedPairs stay those of the global search.
    if (a.confidence > 0 && a.offset != 0) {
        const double r = refineOffset(onsets, cueStarts, a.offset);
        if (r != a.offset) {
            log << QStringLiteral("[AudioSync] Refined %1 s to %2 s: within ±0.2s it aligns %3 cues vs %4.")
                       .arg(fixed(a.offset, 2), fixed(r, 2), count(countCuesOnSpeech(onsets, cueStarts, r)),
                            count(countCuesOnSpeech(onsets, cueStarts, a.offset)));
            a.offset = r;
        }
    }

    // Exactly 0 marks an untrusted global result: a trusted one has at least one match, so its
    // confidence is above 0.
    if (a.confidence == 0) {
        const MultiSampleVote vote = multiSampleVote(onsets, cueStarts);
        a.multiSample = vote;
        QStringList offsets;
        for (const double o : vote.windowOffsets)
            offsets << fixed(o, 1);
        log << QStringLiteral("[AudioSync] Multi-sample: %1, %2 window votes [%3].")
                   .arg(enumName(vote.verdict), count(vote.windowCount), offsets.join(QLatin1String(", ")));
        if (vote.verdict == MultiSampleVerdict::agreed) {
            const double o = refineOffset(onsets, cueStarts, vote.offset);
            if (o != vote.offset)
                log << QStringLiteral(
                           "[AudioSync] Multi-sample vote %1 s refined to %2 s: within ±0.2s it aligns %3 "
                           "cues vs %4.")
                           .arg(fixed(vote.offset, 2), fixed(o, 2), count(countCuesOnSpeech(onsets, cueStarts, o)),
                                count(countCuesOnSpeech(onsets, cueStarts, vote.offset)));
            const auto [ok, at, zero] = rescueCheck(onsets, cueStarts, o);
            if (ok) {
                a.offset = o;
                a.confidence = vote.confidence;
                // From here matchedPairs is a number of cues on speech, not of onsets near a cue
                // as in the global result.
                a.matchedPairs = at;
                log << QStringLiteral(
                           "[AudioSync] Multi-sample RESCUE: %1 windows agree on %2 s (confidence %3%); "
                           "within ±0.2s it aligns %4 cues vs %5 at offset 0. Using it over the "
                           "unreliable global search.")
                           .arg(count(vote.votes), fixed(o, 2), fixed(vote.confidence * 100, 0), count(at),
                                count(zero));
            } else {
                log << QStringLiteral(
                           "[AudioSync] Multi-sample rescue REJECTED: within ±0.2s offset 0 aligns %1 "
                           "cues vs %2 at %3 s. The windows agree because the onset cloud is dense, not "
                           "because the subtitles are shifted.")
                           .arg(count(zero), count(at), fixed(o, 2));
            }
        } else if (vote.verdict == MultiSampleVerdict::drift) {
            const bool flagged = std::any_of(a.driftSegments.begin(), a.driftSegments.end(),
                                             [](const DriftSegment& d) { return d.needsCorrection(); });
            if (flagged) {
                log << QStringLiteral(
                    "[AudioSync] Multi-sample: windows trend across the file (drift) — see drift "
                    "segments; not suggesting one global offset.");
            } else {
                // The raw scan winner is used because an unreliable global result holds offset 0.
                const double t = a.global.searchWinner;
                const double o = refineOffset(onsets, cueStarts, t);
                const auto [ok, at, zero] = rescueCheck(onsets, cueStarts, o);
                // Without agreeing windows the bar is higher than in rescueCheck: with 45 cues on
                // speech at zero, 59 are needed (1.3 * 45 = 58.5) instead of 52.
                const bool use = ok && double(at) >= 1.3 * double(zero);
                log << QStringLiteral(
                           "[AudioSync] Multi-sample: windows trend across the file, but the drift scan "
                           "flagged no window — treating the trend as noise. Whole-file winner %1 s "
                           "refined to %2 s: within ±0.2s it aligns %3 cues vs %4 at offset 0")
                               .arg(fixed(t, 2), fixed(o, 2), count(at), count(zero)) +
                           (use ? QStringLiteral(" — using it.") : QStringLiteral(" — not enough to call a shift."));
                if (use) {
                    a.offset = o;
                    a.matchedPairs = at;
                    a.confidence = 0.6;
                } else if (at > zero && std::abs(o) >= 0.5) {
                    log << QStringLiteral(
                               "[AudioSync] Offering %1 s as a low-confidence guess: it aligns %2 cues "
                               "against %3 at zero, which is better but not decisive.")
                               .arg(fixed(o, 2), count(at), count(zero));
                    a.lowConfidenceGuess = o;
                    a.guessMatches = at;
                    a.zeroMatches = zero;
                }
            }
        }
        // Reached with too few votes, scattered votes or a rejected rescue. A quarter of the cues
        // on speech at zero is enough to call the file in sync, with that share as confidence: 30
        // of 100 gives 0.3. Below that confidence stays 0. Drift is left out because its branch
        // has already settled the outcome.
        if (a.confidence == 0 && vote.verdict != MultiSampleVerdict::drift) {
            const qint64 t = countCuesOnSpeech(onsets, cueStarts, 0);
            const qint64 n = cueStarts.size();
            if (n >= 1 && double(t) >= 0.25 * double(n)) {
                log << QStringLiteral(
                           "[AudioSync] %1 of %2 cues start on speech at offset 0 — treating the file as "
                           "in sync.")
                           .arg(count(t), count(n));
                a.offset = 0;
                a.matchedPairs = t;
                a.confidence = std::clamp(double(t) / double(n), 0.0, 1.0);
            } else {
                log << QStringLiteral(
                           "[AudioSync] Only %1 of %2 cues start on speech at offset 0, and no shift did "
                           "better. Cannot judge this file.")
                           .arg(count(t), count(n));
            }
        }
    }
    a.debugLog = log.join(u'\n');
    return a;
}

// True only for a negative offset, one that moves cues earlier, whose size is within 2 s of the
// overrun. An overrun of 10 agrees with -9 but not with -7.
bool overrunAgreesWithOffset(double overrun, double offset)
{
    return overrun >= 3 && offset < 0 && std::abs(overrun - std::abs(offset)) <= 2;
}

// The checks go from the strongest reason to the weakest: missing speech is reported even if there
// are no cues either, and the text with the cue count is left for 1 to 9 cues.
QString subtitleSyncEmptyReason(qint64 onsetCount, qint64 cueCount)
{
    if (onsetCount <= 0)
        return QStringLiteral(
            "No speech was detected in this file's audio, so there is nothing to line the "
            "subtitles up against.");
    if (cueCount <= 0)
        return QStringLiteral("The subtitle file has no cues to check.");
    if (cueCount >= 10)
        return QStringLiteral(
            "Couldn't tell whether this is in sync. The dialogue is close enough together that a "
            "shift and no shift explain it equally well — check it by eye with manual alignment.");
    return QStringLiteral("There are only %1 subtitle lines here — too few to tell a real shift from coincidence.")
        .arg(cueCount);
}

// The digest turns paths of any length and script into 40 hex characters. It covers the paths, not
// the contents, so a file edited in place keeps its key, and swapping the two arguments gives
// another key.
PreferenceKeyAt<QString> audioSyncCacheKey(const QString& videoPath, const QString& subtitlePath)
{
    const QByteArray digest =
        QCryptographicHash::hash((videoPath + u':' + subtitlePath).toUtf8(), QCryptographicHash::Sha1).toHex();
    return kAudioSyncCache.at(QString::fromLatin1(digest));
}

}  // namespace pel
