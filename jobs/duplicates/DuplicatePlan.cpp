// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicatePlan.h"

#include <QFileInfo>

namespace pel::dup {

namespace {

QString titleOf(const DuplicateGroup& g)
{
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
    return QFileInfo(g.copies.first().fileName).completeBaseName();
}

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
    QString d = labels.mid(0, 3).join(QStringLiteral(" vs "));
    if (labels.size() >= 4)
        d += QStringLiteral(" +%1 more").arg(labels.size() - 3);
    return d;
}

}  // namespace

DuplicateGroupSummary DuplicateGroupSummary::of(const DuplicateGroup& group,
                                                const std::optional<DuplicateRecommendation>& recommendation)
{
    DuplicateGroupSummary s;
    s.group = group;
    if (group.type != DuplicateGroupType::sameMatch)
        s.recommendation = recommendation;
    s.title = titleOf(group);
    s.description = descriptionOf(group);
    qint64 total = 0;
    qint64 largest = 0;
    for (const DuplicateCopy& c : group.copies) {
        total += c.size.value_or(0);
        largest = std::max(largest, c.size.value_or(0));
    }
    const qint64 kept = s.recommendation ? s.recommendation->keep.size.value_or(0) : largest;
    s.reclaimableBytes = std::max<qint64>(0, total - kept);
    return s;
}

RecommendationPlan RecommendationPlan::of(const QList<DuplicateGroupSummary>& summaries)
{
    RecommendationPlan plan;
    QList<DuplicateCopy> entered;
    QHash<QString, DuplicateCopy> keepFor;
    QHash<QString, DuplicateGroup> groupFor;
    for (const DuplicateGroupSummary& s : summaries) {
        if (!s.recommendation || s.group.type == DuplicateGroupType::sameMatch)
            continue;
        plan.keptPaths.insert(s.recommendation->keep.path);
        for (const DuplicateCopy& c : s.recommendation->others) {
            if (keepFor.contains(c.path))
                continue;
            entered << c;
            keepFor.insert(c.path, s.recommendation->keep);
            groupFor.insert(c.path, s.group);
        }
        ++plan.contributingGroups;
    }
    for (const DuplicateCopy& c : entered) {
        if (plan.keptPaths.contains(c.path))
            continue;
        plan.toDelete << c;
        plan.totalBytes += c.size.value_or(0);
        plan.keepFor.insert(c.path, keepFor.value(c.path));
        plan.groupFor.insert(c.path, groupFor.value(c.path));
    }
    return plan;
}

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
    const auto byTitle = [](const DuplicateGroupSummary& a, const DuplicateGroupSummary& b) {
        return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
    };
    switch (mode) {
        case DupSortMode::wastedDesc:
            std::stable_sort(cards.begin(), cards.end(), [&byTitle](const auto& a, const auto& b) {
                if (a.reclaimableBytes != b.reclaimableBytes)
                    return a.reclaimableBytes > b.reclaimableBytes;
                return byTitle(a, b);
            });
            break;
        case DupSortMode::titleAsc: std::stable_sort(cards.begin(), cards.end(), byTitle); break;
        case DupSortMode::countDesc:
            std::stable_sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) {
                if (a.group.copies.size() != b.group.copies.size())
                    return a.group.copies.size() > b.group.copies.size();
                return a.reclaimableBytes > b.reclaimableBytes;
            });
            break;
    }
}

QString lastScanLabel(const std::optional<QDateTime>& at, const QDateTime& now)
{
    if (!at || !at->isValid())
        return {};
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
