// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicatePlan.h"

#include <QFileInfo>

#include <vector>

namespace pel::dup {

namespace {

// Turns duplicate groups into what a page shows and into the list of copies to delete. A summary
// comes first, built from one group and its optional recommendation. Lists of summaries then pass
// through plannedDeletes, which both the full plan and the totals-only count use, so the two agree
// on what goes. That step works with pointers into the summaries, while the finished plan holds
// its own copies. The last functions filter and sort the summaries and word the age of a scan. No
// state is kept between calls, and deleting is left to the caller.
QString titleOf(const DuplicateGroup& g)
{
    // The first copy that can name the group decides, so copies without a show or title are passed
    // over. Season 1, episode 5 of show X gives "X S01E05"; with either number missing the show
    // stands alone.
    for (const DuplicateCopy& c : g.copies) {
        if (c.kind == QLatin1String("episode") && c.show && !c.show->isEmpty()) {
            if (c.season && c.episode)
                return QStringLiteral("%1 S%2E%3")
                    .arg(*c.show)
                    .arg(*c.season, 2, 10, QLatin1Char('0'))
                    .arg(*c.episode, 2, 10, QLatin1Char('0'));
            return *c.show;
        }
        if (c.kind == QLatin1String("movie") && c.title && !c.title->isEmpty())
            return c.year && !c.year->isEmpty() ? *c.title + QStringLiteral(" (") + *c.year + u')' : *c.title;
    }
    if (g.copies.isEmpty())
        return {};
    // No copy had usable metadata, so the first file name serves. Only the last suffix is cut:
    // "a.b.mkv" becomes "a.b".
    return QFileInfo(g.copies.first().fileName).completeBaseName();
}

// Joins whichever of resolution, codec and size are known, and gives "?" when none is.
// descriptionOf compares these labels as text, so two copies count as alike there when their
// labels read the same.
QString qualityLabel(const DuplicateCopy& c)
{
    QStringList parts;
    if (c.resolution && !c.resolution->isEmpty())
        parts << *c.resolution;
    if (c.videoCodec && !c.videoCodec->isEmpty())
        parts << c.videoCodec->toUpper();
    if (c.size)
        parts << formatBytes(*c.size);
    return parts.isEmpty() ? QStringLiteral("?") : parts.join(u' ');
}

QString descriptionOf(const DuplicateGroup& g)
{
    if (g.copies.isEmpty())
        return {};
    if (g.type == DuplicateGroupType::contentDuplicate) {
        QString d = QStringLiteral("identical copies — ") + QString::number(g.copies.size());
        // The first copy's size stands for each copy, since the copies of a content group are
        // identical.
        if (g.copies.first().size)
            d += QStringLiteral(" × ") + formatBytes(*g.copies.first().size);
        return d;
    }
    QStringList labels;
    for (const DuplicateCopy& c : g.copies)
        labels << qualityLabel(c);
    bool same = true;
    for (const QString& l : labels)
        same = same && l == labels.first();
    if (same)
        return QString::number(labels.size()) + QStringLiteral(" × ") + labels.first();
    // Three labels at most are spelled out; five differing copies read "a vs b vs c +2 more".
    QString d = labels.mid(0, 3).join(QStringLiteral(" vs "));
    if (labels.size() >= 4)
        d += QStringLiteral(" +%1 more").arg(labels.size() - 3);
    return d;
}

}  // namespace

DuplicateGroupSummary DuplicateGroupSummary::of(const DuplicateGroup& group,
                                                const std::optional<DuplicateRecommendation>& recommendation)
{
    // The pointer refers into the caller's optional and is used only during the call; the summary
    // stores its own copy.
    return of(group, recommendation ? &*recommendation : nullptr);
}

DuplicateGroupSummary DuplicateGroupSummary::of(const DuplicateGroup& group,
                                                const DuplicateRecommendation* recommendation)
{
    DuplicateGroupSummary s;
    s.group = group;
    // A `sameMatch` group loses its recommendation here, which also keeps it out of every plan, as
    // plannedDeletes skips summaries without one.
    if (group.type != DuplicateGroupType::sameMatch && recommendation)
        s.recommendation = *recommendation;
    s.title = titleOf(group);
    s.description = descriptionOf(group);
    qint64 total = 0;
    qint64 largest = 0;
    for (const DuplicateCopy& c : group.copies) {
        total += c.size.value_or(0);
        largest = std::max(largest, c.size.value_or(0));
    }
    // Without a recommendation the largest copy is assumed to stay. Sizes 8, 5 and 3 free 16 - 8 =
    // 8; if the recommendation keeps the 5, they free 11. Unknown sizes count as 0, and the clamp
    // below stops a kept size larger than the total from giving a negative result.
    const qint64 kept = s.recommendation ? s.recommendation->keep.size.value_or(0) : largest;
    s.reclaimableBytes = std::max<qint64>(0, total - kept);
    return s;
}

namespace {

// Both pointers lead into the summaries given to plannedDeletes, so those must outlive the
// returned vector.
struct PlannedDelete {
    const DuplicateGroupSummary* summary;
    const DuplicateCopy* copy;
};

// The copies applying the recommendations deletes, in order: a copy two
// groups name goes with the first, and a copy any group keeps is never one.
std::vector<PlannedDelete> plannedDeletes(const QList<const DuplicateGroupSummary*>& summaries,
                                          QSet<QString>& keptPaths, int& contributingGroups)
{
    std::vector<PlannedDelete> entered;
    QSet<QString> seen;
    for (const DuplicateGroupSummary* s : summaries) {
        if (!s->recommendation || s->group.type == DuplicateGroupType::sameMatch)
            continue;
        keptPaths.insert(s->recommendation->keep.path);
        for (const DuplicateCopy& c : s->recommendation->others) {
            if (seen.contains(c.path))
                continue;
            seen.insert(c.path);
            entered.push_back({s, &c});
        }
        ++contributingGroups;
    }
    // This has to wait until all groups are read, because a later group may keep a path that an
    // earlier one entered. If group 1 keeps A over B and group 2 keeps B over C, B is dropped here
    // and only C is deleted.
    std::erase_if(entered, [&keptPaths](const PlannedDelete& d) { return keptPaths.contains(d.copy->path); });
    return entered;
}

// The pointers stay valid only while the list is neither changed nor destroyed.
QList<const DuplicateGroupSummary*> pointersTo(const QList<DuplicateGroupSummary>& summaries)
{
    QList<const DuplicateGroupSummary*> out;
    out.reserve(summaries.size());
    for (const DuplicateGroupSummary& s : summaries)
        out << &s;
    return out;
}

}  // namespace

RecommendationPlan RecommendationPlan::of(const QList<DuplicateGroupSummary>& summaries)
{
    return of(pointersTo(summaries));
}

RecommendationPlan RecommendationPlan::of(const QList<const DuplicateGroupSummary*>& summaries)
{
    RecommendationPlan plan;
    const std::vector<PlannedDelete> deletes = plannedDeletes(summaries, plan.keptPaths, plan.contributingGroups);
    plan.toDelete.reserve(qsizetype(deletes.size()));
    for (const PlannedDelete& d : deletes) {
        plan.toDelete << *d.copy;
        plan.totalBytes += d.copy->size.value_or(0);
        // Paths in `deletes` are distinct, so no entry is overwritten; a copy named by two groups
        // is tied to the keeper and group of the first.
        plan.keepFor.insert(d.copy->path, d.summary->recommendation->keep);
        plan.groupFor.insert(d.copy->path, d.summary->group);
    }
    return plan;
}

PlanTotals RecommendationPlan::totalsOf(const QList<const DuplicateGroupSummary*>& summaries)
{
    PlanTotals totals;
    QSet<QString> kept;
    // The kept paths are needed only by the walk itself and are dropped afterwards.
    const std::vector<PlannedDelete> deletes = plannedDeletes(summaries, kept, totals.contributingGroups);
    totals.files = int(deletes.size());
    for (const PlannedDelete& d : deletes)
        totals.bytes += d.copy->size.value_or(0);
    return totals;
}

// Can be smaller than keptPaths, which also holds keepers whose copies all left the plan. In the
// A, B, C case of plannedDeletes, keptPaths has A and B, but only B is counted here.
int RecommendationPlan::keptCount() const
{
    QSet<QString> kept;
    for (const DuplicateCopy& c : toDelete)
        kept.insert(keepFor.value(c.path).path);
    return int(kept.size());
}

}  // namespace pel::dup

namespace pel::dup {

bool cardShown(const DuplicateGroupSummary& card, const QString& filter, const QString& query,
               const std::optional<QSet<QString>>& focus)
{
    // A card passes when one of its copies, or a path in a copy's `also`, is in focus. A focus
    // that is set but empty therefore hides every card.
    if (focus) {
        bool hit = false;
        for (const DuplicateCopy& c : card.group.copies) {
            hit = hit || focus->contains(c.path);
            for (const QString& p : c.also)
                hit = hit || focus->contains(p);
        }
        if (!hit)
            return false;
    }
    const DuplicateGroupType t = card.group.type;
    if ((filter == QLatin1String("Content") && t != DuplicateGroupType::contentDuplicate) ||
        (filter == QLatin1String("Naming") && t != DuplicateGroupType::namingDuplicate) ||
        (filter == QLatin1String("Both") && t != DuplicateGroupType::both) ||
        (filter == QLatin1String("Match") && t != DuplicateGroupType::sameMatch))
        return false;
    if (query.isEmpty())
        return true;
    // The search ignores case and looks in the title first, then in the file names of the copies.
    const QString q = query.toLower();
    if (card.title.toLower().contains(q))
        return true;
    for (const DuplicateCopy& c : card.group.copies)
        if (c.fileName.toLower().contains(q))
            return true;
    return false;
}

void sortCards(QList<DuplicateGroupSummary>& cards, DupSortMode mode)
{
    // Positions are sorted, not the cards: a card is large to move.
    std::vector<int> order(std::size_t(cards.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The comparators read the cards through this alias, so no card may be moved until sorting is
    // done.
    const QList<DuplicateGroupSummary>& in = cards;
    const auto byTitle = [&in](int a, int b) { return in[a].title.compare(in[b].title, Qt::CaseInsensitive) < 0; };
    switch (mode) {
        case DupSortMode::wastedDesc:
            // Equal byte counts fall back to the title; cards that still tie keep their earlier
            // order, as the sort is stable.
            std::stable_sort(order.begin(), order.end(), [&in, &byTitle](int a, int b) {
                if (in[a].reclaimableBytes != in[b].reclaimableBytes)
                    return in[a].reclaimableBytes > in[b].reclaimableBytes;
                return byTitle(a, b);
            });
            break;
        case DupSortMode::titleAsc: std::stable_sort(order.begin(), order.end(), byTitle); break;
        case DupSortMode::countDesc:
            std::stable_sort(order.begin(), order.end(), [&in](int a, int b) {
                if (in[a].group.copies.size() != in[b].group.copies.size())
                    return in[a].group.copies.size() > in[b].group.copies.size();
                return in[a].reclaimableBytes > in[b].reclaimableBytes;
            });
            break;
    }
    QList<DuplicateGroupSummary> sorted;
    sorted.reserve(cards.size());
    // Each position occurs once in `order`, so no card is moved from twice.
    for (int i : order)
        sorted << std::move(cards[i]);
    cards = std::move(sorted);
}

QString lastScanLabel(const std::optional<QDateTime>& at, const QDateTime& now)
{
    if (!at || !at->isValid())
        return {};
    // A time later than `now` gives a negative number and reads "just now". The divisions below
    // round down: 5400 seconds show as "1h ago".
    const qint64 secs = at->secsTo(now);
    if (secs < 60)
        return QStringLiteral("Last scan: just now");
    if (secs < 3600)
        return QStringLiteral("Last scan: %1m ago").arg(secs / 60);
    if (secs < 86400)
        return QStringLiteral("Last scan: %1h ago").arg(secs / 3600);
    return QStringLiteral("Last scan: %1d ago").arg(secs / 86400);
}

}  // namespace pel::dup
