// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicateGrouping.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"

#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace pel::dup {

namespace {

// Release name keys of the grouping that runs on this thread, by file name:
// each name is keyed once per grouping instead of once per comparison.
thread_local QHash<QString, QString>* t_releaseKeys = nullptr;

const char* kReleaseTags =
    "\\b(?:\\d{3,4}[pki]|[48]k|hevc|x26[45]|h\\.?26[45]|web-?dl|web-?rip|bluray|blu-ray|hdtv|dvdrip|bdrip|remux|aac|"
    "ac3|dts|truehd|atmos|hdr(?:10)?|dovi|dv|repack|proper|extended|uncut|remastered|rerip|amzn|disney|nf|hulu|rarbg|"
    "yify|yts|psa|tigole|edge\\d*)\\b";

QList<QList<DuplicateCopy>> splitBySimilarName(const QList<DuplicateCopy>& copies);

bool namesDisagree(const QList<DuplicateCopy>& copies)
{
    if (copies.size() < 2)
        return false;
    QStringList keys;
    for (const DuplicateCopy& c : copies) {
        keys << releaseNameKey(c.fileName);
        if (keys.last().isEmpty())
            return false;
    }
    for (qsizetype i = 1; i < keys.size(); ++i)
        if (!namesSimilar(keys[0], keys[i]))
            return true;
    return false;
}

QList<QList<DuplicateCopy>> splitBySimilarName(const QList<DuplicateCopy>& copies)
{
    if (!namesDisagree(copies))
        return {copies};
    QList<QList<DuplicateCopy>> parts;
    QStringList representatives;
    for (const DuplicateCopy& c : copies) {
        const QString key = releaseNameKey(c.fileName);
        qsizetype placed = -1;
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (namesSimilar(representatives[i], key)) {
                placed = i;
                break;
            }
        if (placed < 0) {
            parts.append(QList<DuplicateCopy>{c});
            representatives << key;
        } else {
            parts[placed].append(c);
        }
    }
    return parts;
}

bool isLargeGroupWithBlankName(const QList<DuplicateCopy>& copies)
{
    if (copies.size() <= 5)
        return false;
    for (const DuplicateCopy& c : copies)
        if (releaseNameKey(c.fileName).isEmpty())
            return true;
    return false;
}

QString firstReleaseKey(const QList<DuplicateCopy>& part)
{
    QStringList keys;
    for (const DuplicateCopy& c : part)
        keys << releaseNameKey(c.fileName);
    std::sort(keys.begin(), keys.end());
    return keys.isEmpty() ? QString() : keys.first();
}

std::optional<QString> copyTitleKey(const DuplicateCopy& c)
{
    if (c.kind == QLatin1String("movie")) {
        if (!c.title)
            return std::nullopt;
        return titleKey(*c.title, std::nullopt, std::nullopt, c.year);
    }
    if (!c.show || !c.season || !c.episode)
        return std::nullopt;
    return titleKey(*c.show, c.season, c.episode, std::nullopt);
}

QString joinParts(const QStringList& parts)
{
    return parts.isEmpty() ? QStringLiteral("Highest quality score") : parts.join(QStringLiteral(" · "));
}

}  // namespace

QList<DuplicateCopy> foldSameFileCopies(const QList<DuplicateCopy>& copies, int* foldedPaths)
{
    QHash<QString, QList<int>> byIdentity;
    QStringList order;
    for (int i = 0; i < copies.size(); ++i) {
        const auto& fi = copies[i].fileIdentity;
        if (!fi || fi->isEmpty())
            continue;
        if (!byIdentity.contains(*fi))
            order << *fi;
        byIdentity[*fi].append(i);
    }
    QSet<int> dropped;
    QHash<int, DuplicateCopy> replaced;
    int folded = 0;
    for (const QString& id : order) {
        QList<int> members = byIdentity.value(id);
        if (members.size() < 2)
            continue;
        std::sort(members.begin(), members.end(), [&copies](int a, int b) { return copies[a].path < copies[b].path; });
        DuplicateCopy kept = copies[members.first()];
        for (qsizetype k = 1; k < members.size(); ++k) {
            kept.also << copies[members[k]].path;
            dropped.insert(members[k]);
            ++folded;
        }
        replaced.insert(members.first(), kept);
    }
    if (foldedPaths)
        *foldedPaths = folded;
    if (folded == 0)
        return copies;
    QList<DuplicateCopy> out;
    out.reserve(copies.size() - folded);
    for (int i = 0; i < copies.size(); ++i) {
        if (dropped.contains(i))
            continue;
        out << (replaced.contains(i) ? replaced.value(i) : copies[i]);
    }
    return out;
}

QString releaseNameKey(const QString& fileName)
{
    if (t_releaseKeys) {
        const auto known = t_releaseKeys->constFind(fileName);
        if (known != t_releaseKeys->cend())
            return *known;
    }
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    static const QRegularExpression episodeTag(QStringLiteral("[Ss]\\d{1,2}[Ee]\\d{1,3}(?:[Ee]\\d{1,3})*"));
    static const QRegularExpression yearTag(QStringLiteral("\\b(19|20)\\d{2}\\b"));
    static const QRegularExpression separators(QStringLiteral("[\\._\\-\\s]+"));
    static const QRegularExpression releaseTags(QString::fromLatin1(kReleaseTags));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString name = fileName;
    name.replace(extension, QString());
    qsizetype cut = 0;
    const QRegularExpressionMatch tag = episodeTag.match(name);
    if (tag.hasMatch()) {
        cut = tag.capturedEnd();
    } else {
        const QRegularExpressionMatch year = yearTag.match(name);
        if (year.hasMatch())
            cut = year.capturedEnd();
    }
    QString rest = name.mid(cut).toLower();
    rest.replace(separators, QStringLiteral(" "));
    rest.replace(releaseTags, QStringLiteral(" "));
    rest.replace(blanks, QStringLiteral(" "));
    rest = rest.trimmed();
    if (t_releaseKeys)
        t_releaseKeys->insert(fileName, rest);
    return rest;
}

QString titleKey(const QString& name, std::optional<qint64> season, std::optional<qint64> episode,
                 const std::optional<QString>& year)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9\\s]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString key = name.toLower();
    key.replace(other, QString());
    key.replace(blanks, QStringLiteral(" "));
    key = key.trimmed();
    if (season && episode)
        return key + QStringLiteral("|s%1e%2").arg(*season).arg(*episode);
    if (year)
        return key + u'|' + *year;
    return key;
}

bool namesSimilar(const QString& a, const QString& b)
{
    if (a == b || a.isEmpty() || b.isEmpty())
        return true;
    const QStringList wa = a.split(u' ', Qt::SkipEmptyParts);
    const QStringList wb = b.split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> sa(wa.begin(), wa.end());
    const QSet<QString> sb(wb.begin(), wb.end());
    if (sa.isEmpty() || sb.isEmpty())
        return true;
    const QSet<QString> both = QSet<QString>(sa).intersect(sb);
    const QSet<QString> any = QSet<QString>(sa).unite(sb);
    return double(both.size()) / double(any.size()) >= 0.4;
}

bool hasConflictingEpisodeTags(const QList<DuplicateCopy>& copies)
{
    QSet<QString> tags;
    for (const DuplicateCopy& c : copies) {
        static const QRegularExpression episodeTag(QStringLiteral("s(\\d{1,2})[. _-]?e(\\d{1,3})"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = episodeTag.match(c.fileName);
        if (!m.hasMatch())
            return false;
        tags.insert(QStringLiteral("%1x%2").arg(m.captured(1).toInt()).arg(m.captured(2).toInt()));
    }
    return tags.size() >= 2;
}

GroupingResult groupDuplicateCopies(const QList<DuplicateCopy>& input)
{
    QHash<QString, QString> releaseKeys;
    releaseKeys.reserve(input.size());
    t_releaseKeys = &releaseKeys;
    const auto forget = qScopeGuard([] { t_releaseKeys = nullptr; });
    GroupingResult result;
    const QList<DuplicateCopy> copies = foldSameFileCopies(input, &result.foldedPaths);

    // Content groups.
    QList<DuplicateGroup> contentGroups;
    QHash<QString, int> contentIndex;  // hash -> position in contentGroups
    QHash<QString, QString> hashedPaths;
    {
        QHash<QString, QList<int>> byHash;
        QStringList order;
        for (int i = 0; i < copies.size(); ++i) {
            const auto& h = copies[i].hash;
            if (!h || h->isEmpty())
                continue;
            if (!byHash.contains(*h))
                order << *h;
            byHash[*h].append(i);
        }
        for (const QString& h : order) {
            const QList<int>& members = byHash[h];
            if (members.size() < 2)
                continue;
            DuplicateGroup g;
            g.type = DuplicateGroupType::contentDuplicate;
            g.key = QStringLiteral("hash:") + h;
            for (int i : members) {
                g.copies << copies[i];
                hashedPaths.insert(copies[i].path, h);
            }
            contentIndex.insert(h, int(contentGroups.size()));
            contentGroups << g;
        }
    }
    // All of a list's paths hashed with its first path's hash: that hash.
    const auto sharedHash = [&hashedPaths](const QList<DuplicateCopy>& list) -> std::optional<QString> {
        if (list.isEmpty() || !hashedPaths.contains(list.first().path))
            return std::nullopt;
        const QString h = hashedPaths.value(list.first().path);
        for (const DuplicateCopy& c : list)
            if (hashedPaths.value(c.path) != h || !hashedPaths.contains(c.path))
                return std::nullopt;
        return h;
    };
    const auto markBoth = [&contentGroups, &contentIndex](const QString& h) {
        const int at = contentIndex.value(h, -1);
        if (at >= 0 && contentGroups[at].type == DuplicateGroupType::contentDuplicate)
            contentGroups[at].type = DuplicateGroupType::both;
    };

    // Name groups.
    QList<DuplicateGroup> nameGroups;
    QList<QSet<QString>> heldBack;
    {
        QHash<QString, QList<int>> byTitle;
        QStringList order;
        for (int i = 0; i < copies.size(); ++i) {
            const std::optional<QString> key = copyTitleKey(copies[i]);
            if (!key)
                continue;
            if (!byTitle.contains(*key))
                order << *key;
            byTitle[*key].append(i);
        }
        for (const QString& key : order) {
            const QList<int>& members = byTitle[key];
            if (members.size() < 2)
                continue;
            QList<DuplicateCopy> list;
            for (int i : members)
                list << copies[i];
            if (const std::optional<QString> h = sharedHash(list)) {
                markBoth(*h);
                continue;
            }
            if (hasConflictingEpisodeTags(list) || isLargeGroupWithBlankName(list)) {
                QSet<QString> paths;
                for (const DuplicateCopy& c : list)
                    paths.insert(c.path);
                heldBack << paths;
                continue;
            }
            const QList<QList<DuplicateCopy>> parts = splitBySimilarName(list);
            for (const QList<DuplicateCopy>& part : parts) {
                if (part.size() == 1) {
                    heldBack << QSet<QString>{part.first().path};
                    continue;
                }
                const QString groupKey =
                    parts.size() == 1 ? QStringLiteral("name:") + key
                                      : QStringLiteral("name:") + key + QStringLiteral("|t:") + firstReleaseKey(part);
                if (const std::optional<QString> h = sharedHash(part)) {
                    markBoth(*h);
                    continue;
                }
                DuplicateGroup g;
                g.type = DuplicateGroupType::namingDuplicate;
                g.key = groupKey;
                g.copies = part;
                nameGroups << g;
            }
        }
    }

    // Match groups.
    QList<DuplicateGroup> matchGroups;
    {
        QList<QSet<QString>> covered;
        for (const auto* list : {&contentGroups, &nameGroups})
            for (const DuplicateGroup& g : *list) {
                QSet<QString> paths;
                for (const DuplicateCopy& c : g.copies)
                    paths.insert(c.path);
                covered << paths;
            }
        covered += heldBack;
        QHash<QString, QList<int>> coveredBy;
        for (int i = 0; i < covered.size(); ++i)
            for (const QString& p : covered[i])
                coveredBy[p].append(i);
        const auto isCovered = [&covered, &coveredBy](const QList<DuplicateCopy>& list) {
            for (int set : coveredBy.value(list.first().path)) {
                bool all = true;
                for (const DuplicateCopy& c : list)
                    if (!covered[set].contains(c.path)) {
                        all = false;
                        break;
                    }
                if (all)
                    return true;
            }
            return false;
        };
        QHash<QString, QList<int>> byMatch;
        QStringList order;
        for (int i = 0; i < copies.size(); ++i) {
            const auto& mk = copies[i].matchKey;
            if (!mk || mk->isEmpty())
                continue;
            if (!byMatch.contains(*mk))
                order << *mk;
            byMatch[*mk].append(i);
        }
        for (const QString& mk : order) {
            const QList<int>& members = byMatch[mk];
            if (members.size() < 2)
                continue;
            QList<DuplicateCopy> list;
            for (int i : members)
                list << copies[i];
            if (isCovered(list) || hasConflictingEpisodeTags(list))
                continue;
            const bool episode = list.first().kind == QLatin1String("episode");
            if (episode && list.size() > 5) {
                bool blank = false;
                for (const DuplicateCopy& c : list)
                    blank = blank || releaseNameKey(c.fileName).isEmpty();
                if (blank)
                    continue;
            }
            const QList<QList<DuplicateCopy>> parts =
                episode ? splitBySimilarName(list) : QList<QList<DuplicateCopy>>{list};
            for (const QList<DuplicateCopy>& part : parts) {
                if (part.size() < 2 || isCovered(part))
                    continue;
                DuplicateGroup g;
                g.type = DuplicateGroupType::sameMatch;
                g.key = parts.size() == 1
                            ? QStringLiteral("match:") + mk
                            : QStringLiteral("match:") + mk + QStringLiteral("|t:") + firstReleaseKey(part);
                g.copies = part;
                matchGroups << g;
            }
        }
    }
    result.groups = contentGroups + nameGroups + matchGroups;
    return result;
}

std::optional<QString> subtitleAdvantageNote(const DuplicateCopy& keep, const QList<DuplicateCopy>& others)
{
    if (!keep.tracksJson)
        return std::nullopt;
    QList<const DuplicateCopy*> considered;
    for (const DuplicateCopy& o : others)
        if (o.tracksJson)
            considered << &o;
    if (considered.isEmpty())
        return std::nullopt;
    const QSet<QString> mine = keep.subtitleLanguages();
    const std::optional<TrackInventory> keepInv = TrackInventory::decode(keep.tracksJson);
    const bool keepHasSubtitle = keepInv && !keepInv->subtitleTracks().isEmpty();
    QSet<QString> missing;
    bool unlabelled = false;
    for (const DuplicateCopy* o : considered) {
        const QSet<QString> theirs = o->subtitleLanguages();
        for (const QString& l : theirs)
            if (!mine.contains(l))
                missing.insert(l);
        if (theirs.isEmpty()) {
            const std::optional<TrackInventory> inv = TrackInventory::decode(o->tracksJson);
            if (inv && !inv->subtitleTracks().isEmpty() && !keepHasSubtitle)
                unlabelled = true;
        }
    }
    if (missing.size() == 1)
        return QStringLiteral("the other copy has a %1 subtitle this one does not").arg(*missing.begin());
    if (missing.size() >= 2) {
        QStringList langs(missing.begin(), missing.end());
        std::sort(langs.begin(), langs.end());
        return QStringLiteral("the other copies have %1 subtitles this one does not")
            .arg(langs.join(QStringLiteral(", ")));
    }
    if (unlabelled)
        return QStringLiteral("the other copy has a subtitle track this one does not");
    return std::nullopt;
}

QString recommendationReason(const DuplicateCopy& keep, const QList<DuplicateCopy>& others)
{
    QStringList parts;
    if (keep.resolution)
        parts << *keep.resolution;
    if (keep.videoCodec)
        parts << keep.videoCodec->toUpper();
    if (keep.qualityVerdict == QStringLiteral("good"))
        parts << QStringLiteral("Good quality");
    if (keep.qualityScore)
        parts << QStringLiteral("Score: ") + QString::number(*keep.qualityScore, 'f', 1);
    QString reason = joinParts(parts);
    if (const std::optional<QString> note = subtitleAdvantageNote(keep, others))
        reason += QStringLiteral(" — ") + *note;
    return reason;
}

namespace grouping_detail {

QString prefixed(qsizetype unplayable, const QString& reason)
{
    if (unplayable <= 0)
        return reason;
    const QString who =
        unplayable == 1 ? QStringLiteral("The other copy") : QStringLiteral("%1 other copies").arg(unplayable);
    return who + QStringLiteral(" cannot be played · ") + reason;
}

QList<DuplicateCopy> othersOf(const DuplicateGroup& group, const QString& keptPath, bool byIdentity,
                              const DuplicateCopy& kept)
{
    QList<DuplicateCopy> others;
    for (const DuplicateCopy& c : group.copies)
        if (byIdentity ? !(c == kept) : c.path != keptPath)
            others << c;
    return others;
}

}  // namespace grouping_detail

QCoro::Task<std::optional<DuplicateRecommendation>> smartRecommend(DuplicateGroup group, QualityProbe probe)
{
    if (group.copies.size() < 2 || group.type == DuplicateGroupType::sameMatch)
        co_return std::nullopt;
    QList<DuplicateCopy> candidates;
    for (const DuplicateCopy& c : group.copies)
        if (!c.hasAttentionFlag())
            candidates << c;
    if (candidates.isEmpty())
        candidates = group.copies;
    const qsizetype unplayable = group.copies.size() - candidates.size();

    bool anyScore = false;
    for (const DuplicateCopy& c : candidates)
        anyScore = anyScore || c.qualityScore.has_value();
    if (anyScore) {
        QList<DuplicateCopy> ordered = candidates;
        std::stable_sort(ordered.begin(), ordered.end(), [](const DuplicateCopy& a, const DuplicateCopy& b) {
            return a.qualityScore.value_or(-1) > b.qualityScore.value_or(-1);
        });
        DuplicateRecommendation r;
        r.keep = ordered.first();
        r.others = grouping_detail::othersOf(group, r.keep.path, true, r.keep);
        r.reason = grouping_detail::prefixed(unplayable, recommendationReason(r.keep, r.others));
        co_return r;
    }
    if (unplayable > 0 && candidates.size() == 1) {
        DuplicateRecommendation r;
        r.keep = candidates.first();
        r.others = grouping_detail::othersOf(group, r.keep.path, true, r.keep);
        r.reason = grouping_detail::prefixed(unplayable, QStringLiteral("The one copy that plays"));
        co_return r;
    }
    if (!probe)
        co_return std::nullopt;
    try {
        // At most two probes in flight: tasks start when made, so two at a time.
        QList<std::optional<QualityAnalysisResult>> results;
        for (qsizetype i = 0; i < candidates.size(); i += 2) {
            QCoro::Task<QualityAnalysisResult> first = probe(candidates[i].path);
            std::optional<QCoro::Task<QualityAnalysisResult>> second;
            if (i + 1 < candidates.size())
                second.emplace(probe(candidates[i + 1].path));
            QualityAnalysisResult a = co_await std::move(first);
            results << a;
            if (second) {
                QualityAnalysisResult b = co_await std::move(*second);
                results << b;
            }
        }
        std::optional<qsizetype> best;
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (!results[i])
                continue;
            if (!best || results[i]->qualityScore() > results[*best]->qualityScore())
                best = i;
        }
        if (!best)
            co_return std::nullopt;
        const QualityAnalysisResult& top = *results[*best];
        const QString keptPath = candidates[*best].path;
        DuplicateRecommendation r;
        for (const DuplicateCopy& c : group.copies)
            if (c.path == keptPath) {
                r.keep = c;
                break;
            }
        r.others = grouping_detail::othersOf(group, keptPath, false, r.keep);
        QStringList parts;
        if (top.resolution)
            parts << *top.resolution;
        if (top.videoCodec)
            parts << top.videoCodec->toUpper();
        if (top.verdict == QualityVerdict::good)
            parts << QStringLiteral("Good quality");
        r.reason = grouping_detail::prefixed(unplayable, joinParts(parts));
        co_return r;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("DuplicateDetectionService.smartRecommend error"), errorText(error));
        co_return std::nullopt;
    }
}

}  // namespace pel::dup
