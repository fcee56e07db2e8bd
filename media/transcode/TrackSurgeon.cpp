// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TrackSurgeon.h"

#include "database/access/AppDatabase.h"
#include "database/queries/TranscodeQueries.h"
#include "naming/organise/OrganisePlan.h"

#include <QHash>

#include <algorithm>
#include <type_traits>

namespace pel {

// Loads library files with their track inventories, plans for each what the keep rules would
// remove, and derives the list, selection and texts from those plans. Data flows one way:
// `readTrackSurgeryCandidates` fills a list, `setCandidates` stores it, and `recomputeTrackPlans`
// sets each plan and prunes the selection. The selection holds paths, whereas the visible list
// holds positions in `candidates`, so those positions go stale once the candidates are replaced.
// After changing a rule field, the caller must run `recomputeTrackPlans`, as the fields themselves
// trigger nothing.
QString TrackSurgeryCandidate::shownName() const
{
    return displayFileName(path, fileName);
}

// Empty without a plan, which callers must keep apart from a known saving of zero.
std::optional<qint64> TrackSurgeryCandidate::estimate() const
{
    if (!plan)
        return std::nullopt;
    return estimateSpaceFreed(*plan, bitrateKbps, size);
}

QString trackSurgeonSortLabel(TrackSurgeonSort sort)
{
    switch (sort) {
        case TrackSurgeonSort::saving: return QStringLiteral("Space freed");
        case TrackSurgeonSort::dropped: return QStringLiteral("Tracks dropped");
        case TrackSurgeonSort::name: break;
    }
    return QStringLiteral("Name");
}

namespace {

// One body serves both record types because they share the field names used here; only the query
// differs, and `if constexpr` compiles just the matching one.
template <class Rec>
QCoro::Task<> appendCandidates(db::AppDatabase& database, QList<TrackSurgeryCandidate>& out)
{
    QList<Rec> rows;
    if constexpr (std::is_same_v<Rec, db::LibraryEpisode>)
        rows = co_await db::episodesWithTracks(database);
    else
        rows = co_await db::filmsWithTracks(database);
    for (const Rec& r : rows) {
        std::optional<TrackInventory> inventory = TrackInventory::decode(r.tracksJson);
        // Rows whose track data cannot be decoded or lists no tracks are skipped, as there is
        // nothing to plan for them.
        if (!inventory || inventory->isEmpty())
            continue;
        TrackSurgeryCandidate c;
        c.path = r.filePath;
        c.fileName = r.fileName;
        // An unknown size becomes 0, which `lowSavingWarning` later treats as too little to judge
        // by.
        c.size = r.fileSize ? qint64(*r.fileSize) : 0;
        if (r.bitrateKbps)
            c.bitrateKbps = int(*r.bitrateKbps);
        c.inventory = std::move(*inventory);
        out << std::move(c);
    }
}

}  // namespace

QCoro::Task<QList<TrackSurgeryCandidate>> readTrackSurgeryCandidates(db::AppDatabase& database)
{
    QList<TrackSurgeryCandidate> out;
    co_await appendCandidates<db::LibraryEpisode>(database, out);
    co_await appendCandidates<db::LibraryMovie>(database, out);
    // Stable, so if an episode and a film share a path, the episode stays first.
    std::stable_sort(out.begin(), out.end(), [](const TrackSurgeryCandidate& a, const TrackSurgeryCandidate& b) {
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    co_return out;
}

TrackKeepRules TrackSurgeonState::rules() const
{
    TrackKeepRules r;
    r.keepAudioLanguages = keepAudioLanguages;
    r.keepSubtitleLanguages = keepSubtitleLanguages;
    r.keepForcedSubs = keepForcedSubs;
    r.dropCommentary = dropCommentary;
    r.keepUntaggedAudio = keepUntagged;
    r.keepUntaggedSubtitles = keepUntagged;
    r.defaultSubtitle = defaultSubtitle;
    return r;
}

void TrackSurgeonState::setCandidates(QList<TrackSurgeryCandidate> loaded)
{
    candidates = std::move(loaded);
    recomputeTrackPlans();
}

void TrackSurgeonState::recomputeTrackPlans()
{
    const TrackKeepRules r = rules();
    for (TrackSurgeryCandidate& c : candidates)
        c.plan = planTrackSurgery(c.inventory, r);
    // New plans can leave a selected file with nothing to do, so the selection is trimmed in the
    // same step.
    pruneTrackSelection();
}

// Switching this off also drops selected files whose only change is to flags, since they stop
// being selectable.
void TrackSurgeonState::setShowFlagOnlyFixes(bool on)
{
    m_showFlagOnly = on;
    pruneTrackSelection();
}

// A file without a plan is never selectable. Flag-only fixes count just while they are shown, so
// no hidden one can be run.
bool TrackSurgeonState::isTrackCandidateSelectable(const TrackSurgeryCandidate& c) const
{
    return c.plan && (hasRemovals(*c.plan) || (m_showFlagOnly && isFlagOnlyFix(*c.plan)));
}

void TrackSurgeonState::pruneTrackSelection()
{
    // Rebuilt from the candidates, which also drops paths that are no longer in the list.
    QSet<QString> keep;
    for (const TrackSurgeryCandidate& c : candidates)
        if (selection.contains(c.path) && isTrackCandidateSelectable(c))
            keep.insert(c.path);
    selection = std::move(keep);
}

QList<int> TrackSurgeonState::visibleCandidates() const
{
    const QString filter = filterText.trimmed().toLower();
    QList<int> out;
    for (int i = 0; i < candidates.size(); ++i) {
        const TrackSurgeryCandidate& c = candidates[i];
        // Files without a plan pass both plan filters and stay visible; only the text filter can
        // hide them.
        if (c.plan && isNothingToChange(*c.plan) && !showNothingToChange)
            continue;
        if (c.plan && isFlagOnlyFix(*c.plan) && !m_showFlagOnly)
            continue;
        if (!filter.isEmpty() && !c.path.toLower().contains(filter))
            continue;
        out << i;
    }
    // Indexed by candidate position, not by row in `out`, so the comparator can look names up
    // directly without building them for each comparison.
    QList<QString> names;
    names.reserve(candidates.size());
    for (const TrackSurgeryCandidate& c : candidates)
        names << c.shownName();
    auto byName = [&](int a, int b) { return names[a].compare(names[b], Qt::CaseInsensitive) < 0; };
    auto primary = [&](int i) -> qint64 {
        const TrackSurgeryCandidate& c = candidates[i];
        // Minus one puts files with an unknown saving below those known to free nothing.
        if (sort == TrackSurgeonSort::saving)
            return c.estimate().value_or(-1);
        if (sort == TrackSurgeonSort::dropped)
            return c.plan ? c.plan->dropped.size() : 0;
        return 0;
    };
    // Larger values come first and ties fall back to the name; sorting by name skips the number
    // altogether.
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        if (sort != TrackSurgeonSort::name) {
            const qint64 pa = primary(a), pb = primary(b);
            if (pa != pb)
                return pa > pb;
        }
        return byName(a, b);
    });
    return out;
}

QStringList TrackSurgeonState::trackLanguageOptions(const QString& kind) const
{
    QHash<QString, int> counts;
    for (const TrackSurgeryCandidate& c : candidates)
        for (const MediaTrack& t : c.inventory.tracks)
            if (t.kind == kind && t.language)
                ++counts[*t.language];
    const QStringList& kept = kind == QLatin1String("audio") ? keepAudioLanguages : keepSubtitleLanguages;
    // Languages being kept are listed even if no track has them, with a count of 0, so that they
    // can still be switched off. Existing counts are put back unchanged.
    for (const QString& code : kept)
        counts.insert(code, counts.value(code, 0));
    counts.insert(QStringLiteral("eng"), counts.value(QStringLiteral("eng"), 0));
    QStringList codes = counts.keys();
    // Most used first, then by language name. The code settles what is left, because `keys()`
    // comes from a hash in no fixed order.
    std::sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) {
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        const int byName = languageNameForCode(a).compare(languageNameForCode(b));
        return byName != 0 ? byName < 0 : a < b;
    });
    return codes;
}

int TrackSurgeonState::withRemovalsCount() const
{
    return int(std::count_if(candidates.begin(), candidates.end(),
                             [](const TrackSurgeryCandidate& c) { return c.plan && hasRemovals(*c.plan); }));
}

int TrackSurgeonState::flagOnlyCount() const
{
    return int(std::count_if(candidates.begin(), candidates.end(),
                             [](const TrackSurgeryCandidate& c) { return c.plan && isFlagOnlyFix(*c.plan); }));
}

int TrackSurgeonState::nothingToChangeCount() const
{
    return int(std::count_if(candidates.begin(), candidates.end(),
                             [](const TrackSurgeryCandidate& c) { return c.plan && isNothingToChange(*c.plan); }));
}

namespace {

struct SelectedSum {
    bool any = false;
    bool unknown = false;
    qint64 freed = 0;
    qint64 size = 0;
};

// Sums the whole selection, including files the current filter hides. One file without an estimate
// sets `unknown`, and `freed` is then only a lower bound.
SelectedSum selectedSum(const TrackSurgeonState& s)
{
    SelectedSum sum;
    for (const TrackSurgeryCandidate& c : s.candidates) {
        if (!s.selection.contains(c.path))
            continue;
        sum.any = true;
        sum.size += c.size;
        if (const std::optional<qint64> e = c.estimate())
            sum.freed += *e;
        else
            sum.unknown = true;
    }
    return sum;
}

}  // namespace

QString TrackSurgeonState::summaryLine() const
{
    int n = 0, unknown = 0;
    qint64 total = 0;
    for (const TrackSurgeryCandidate& c : candidates) {
        // Flag-only fixes are left out of the count and the total, as they remove no track.
        if (!c.plan || !hasRemovals(*c.plan))
            continue;
        ++n;
        if (const std::optional<qint64> e = c.estimate())
            total += *e;
        else
            ++unknown;
    }
    QString line = QStringLiteral("%1 of %2 files have tracks to remove").arg(n).arg(candidates.size()) +
                   trackSurgeryTotalsText(total, unknown);
    const SelectedSum sel = selectedSum(*this);
    if (sel.any) {
        line += QStringLiteral(" · selected: ");
        // With some estimates missing, a sum below 1 says nothing, while a positive one can still
        // be given as "at least".
        if (sel.unknown && sel.freed < 1)
            line += QStringLiteral("space freed not known");
        else if (sel.unknown)
            line += QStringLiteral("frees at least ") + formatFreedSize(sel.freed);
        else
            line += spaceFreedText(sel.freed);
    }
    return line;
}

std::optional<QString> TrackSurgeonState::lowSavingWarning() const
{
    const SelectedSum sel = selectedSum(*this);
    // Warns below one percent, in whole numbers: for 10,000,000,000 bytes, freeing 50,000,000
    // warns and freeing 100,000,000 does not. An unknown estimate or size suppresses the warning,
    // since the share cannot be worked out.
    if (!sel.any || sel.unknown || sel.size <= 0 || sel.freed * 100 >= sel.size)
        return std::nullopt;
    return QStringLiteral(
               "The selection %1 of %2. Subtitle tracks are text and removing them saves almost no space; "
               "space comes from removing extra audio tracks.")
        .arg(spaceFreedText(sel.freed), formatFreedSize(sel.size));
}

bool TrackSurgeonState::allThatChangeSelected() const
{
    bool any = false;
    for (const TrackSurgeryCandidate& c : candidates) {
        if (!c.plan || !hasRemovals(*c.plan))
            continue;
        any = true;
        if (!selection.contains(c.path))
            return false;
    }
    // False when no file has removals, so an empty list does not read as fully selected.
    return any;
}

void TrackSurgeonState::toggleSelectAllThatChange()
{
    if (allThatChangeSelected()) {
        selection.clear();
        return;
    }
    // Replaces the selection instead of adding to it, so flag-only files picked by hand are
    // dropped here as well.
    selection.clear();
    for (const TrackSurgeryCandidate& c : candidates)
        if (c.plan && hasRemovals(*c.plan))
            selection.insert(c.path);
}

// Checks selectability again, because `selection` is public and may have changed since it was last
// pruned. Copies are returned, so later changes to the state do not reach them.
QList<TrackSurgeryCandidate> TrackSurgeonState::runTargets() const
{
    QList<TrackSurgeryCandidate> out;
    for (const TrackSurgeryCandidate& c : candidates)
        if (selection.contains(c.path) && isTrackCandidateSelectable(c))
            out << c;
    return out;
}

QString trackSurgeryQueuedTitle(int queued)
{
    return QStringLiteral("Queued %1 %2 for Dazev Avezizi")
        .arg(queued)
        .arg(QLatin1String(queued == 1 ? "file" : "files"));
}

// Empty without failures, so the caller can leave the text out.
std::optional<QString> trackSurgeryFailuresText(const QStringList& failedNames)
{
    if (failedNames.isEmpty())
        return std::nullopt;
    return QStringLiteral("Could not queue: %1.").arg(failedNames.join(QStringLiteral(", ")));
}

}  // namespace pel
