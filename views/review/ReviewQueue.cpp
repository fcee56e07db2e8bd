// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ReviewQueue.h"

#include "library/identify/MatchStatusRule.h"
#include "views/library/ShowGrouping.h"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <vector>

namespace pel::views {

namespace {

constexpr qint64 kMissingNumber = 99999;

QString filmLabel(const db::LibraryMovie& film)
{
    const QString title = film.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    const qsizetype dot = film.fileName.indexOf(u'.');
    return dot > 0 ? film.fileName.left(dot) : film.fileName;
}

QString fileNameOf(const QString& fileName, const QString& path)
{
    return fileName.isEmpty() ? path.section(u'/', -1) : fileName;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

qint64 numberKey(const ReviewItem& item)
{
    return item.season.value_or(kMissingNumber) * 100000 + item.episode.value_or(kMissingNumber);
}

int sectionOrder(ReviewSection s)
{
    return s == ReviewSection::tv ? 0 : 1;
}

QString sectionName(ReviewSection s)
{
    return s == ReviewSection::tv ? QStringLiteral("tv") : QStringLiteral("movies");
}

int compareText(const QString& a, const QString& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The lower-cased texts the sorts compare, worked out once per item rather
// than on every comparison.
struct SortTexts {
    QString title;
    QString name;
};

SortTexts sortTextsOf(const ReviewItem& item)
{
    return {reviewItemTitle(item).toLower(), item.fileName.toLower()};
}

int compareName(const ReviewItem& a, const SortTexts& ta, const ReviewItem& b, const SortTexts& tb)
{
    if (const int c = compareText(ta.name, tb.name))
        return c;
    return compareText(a.path, b.path);
}

int compareShow(const ReviewItem& a, const SortTexts& ta, const ReviewItem& b, const SortTexts& tb)
{
    if (const int c = compareText(ta.title, tb.title))
        return c;
    if (const int c = sectionOrder(a.section) - sectionOrder(b.section))
        return c;
    const qint64 na = numberKey(a), nb = numberKey(b);
    if (na != nb)
        return na < nb ? -1 : 1;
    return compareName(a, ta, b, tb);
}

int compareItems(const ReviewItem& a, const SortTexts& ta, const ReviewItem& b, const SortTexts& tb, ReviewSort sort)
{
    switch (sort) {
        case ReviewSort::show: return compareShow(a, ta, b, tb);
        case ReviewSort::name: return compareName(a, ta, b, tb);
        case ReviewSort::reason:
            if (const int c = reviewReasonRank(a) - reviewReasonRank(b))
                return c;
            return compareShow(a, ta, b, tb);
        case ReviewSort::added:
            if (a.addedAt && b.addedAt && *a.addedAt != *b.addedAt)
                return *a.addedAt > *b.addedAt ? -1 : 1;
            if (a.addedAt.has_value() != b.addedAt.has_value())
                return a.addedAt ? -1 : 1;
            return compareShow(a, ta, b, tb);
    }
    return 0;
}

// Sorts by indices over precomputed texts, keeping equal items in their order.
void sortItems(QList<ReviewItem>& items, ReviewSort sort)
{
    std::vector<SortTexts> texts;
    texts.reserve(size_t(items.size()));
    for (const ReviewItem& item : std::as_const(items))
        texts.push_back(sortTextsOf(item));
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        return compareItems(items[x], texts[size_t(x)], items[y], texts[size_t(y)], sort) < 0;
    });
    QList<ReviewItem> sorted;
    sorted.reserve(items.size());
    for (const qsizetype i : order)
        sorted << std::move(items[i]);
    items = std::move(sorted);
}

}  // namespace

const QList<ReviewReason>& reviewReasonDisplayOrder()
{
    static const QList<ReviewReason> order = {ReviewReason::matchNeedsDecision, ReviewReason::groupNameGuessed,
                                              ReviewReason::noEpisodeNumber, ReviewReason::nameFromFolder};
    return order;
}

int reviewReasonOrder(ReviewReason reason)
{
    return int(reviewReasonDisplayOrder().indexOf(reason));
}

QString reviewReasonText(ReviewReason reason, const std::optional<QString>& decisionText)
{
    switch (reason) {
        case ReviewReason::matchNeedsDecision:
            return decisionText && !decisionText->isEmpty()
                       ? QStringLiteral("The match needs a decision (") + *decisionText + u')'
                       : QStringLiteral("The match needs a decision");
        case ReviewReason::groupNameGuessed:
            return QStringLiteral("Named after its folder — nothing in the folder said what it was");
        case ReviewReason::noEpisodeNumber:
            return QStringLiteral("No season or episode number could be read from the name");
        case ReviewReason::nameFromFolder: return QStringLiteral("The show name came from the folder, not the file");
    }
    return {};
}

QString reviewReasonLabel(ReviewReason reason)
{
    switch (reason) {
        case ReviewReason::matchNeedsDecision: return QStringLiteral("The match needs a decision");
        case ReviewReason::groupNameGuessed: return QStringLiteral("Named after its folder");
        case ReviewReason::noEpisodeNumber: return QStringLiteral("No season or episode number");
        case ReviewReason::nameFromFolder: return QStringLiteral("The show name came from the folder");
    }
    return {};
}

std::optional<QString> filmDecisionText(const db::LibraryMovie& film)
{
    const QString& s = film.matchStatus;
    if (s == QLatin1String("Mismatch"))
        return QStringLiteral("Check match");
    if (s == QLatin1String("Unmatched") || s == QLatin1String("Suspect") || s == QLatin1String("Unidentified"))
        return QStringLiteral("Needs match");
    if (isLowConfidenceMatch(s, film.matchConfidence, isUserMatchSource(film.matchSource)))
        return QStringLiteral("Needs verification · %1%").arg(*film.matchConfidence);
    return std::nullopt;
}

std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& rows)
{
    QList<int> all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    return showDecisionText(rows, all);
}

std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& episodes, const QList<int>& positions)
{
    const auto any = [&](std::initializer_list<const char*> statuses) {
        return std::any_of(positions.begin(), positions.end(), [&](int i) {
            for (const char* s : statuses)
                if (episodes[i].matchStatus == QLatin1String(s))
                    return true;
            return false;
        });
    };
    if (any({"Suspect"}))
        return QStringLiteral("Not a show?");
    if (any({"Mismatch"}))
        return QStringLiteral("Check match");
    if (any({"Unmatched", "Unidentified"}))
        return QStringLiteral("Needs match");
    const std::optional<qint64> lowest = lowestAutoMatchConfidence(episodes, positions);
    if (isLowConfidenceMatch(QStringLiteral("Matched"), lowest, false))
        return QStringLiteral("Needs verification · %1%").arg(*lowest);
    return std::nullopt;
}

ReviewQueue buildReviewQueue(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                             const QSet<QString>& decidedPaths)
{
    ReviewQueue queue;
    const ShowListGrouping grouping = groupShowsForTab(episodes);
    QHash<QString, std::optional<QString>> decisionByKey;
    for (auto it = grouping.rowsByShow.constBegin(); it != grouping.rowsByShow.constEnd(); ++it)
        decisionByKey.insert(it.key(), showDecisionText(episodes, *it));
    QSet<QString> queuedKeys;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const db::LibraryEpisode& row = episodes[i];
        if (decidedPaths.contains(row.filePath))
            continue;
        const QString key = grouping.keyOfRow.value(i);
        ReviewItem item;
        item.section = ReviewSection::tv;
        item.path = row.filePath;
        item.displayPath = row.displayPath;
        item.label = grouping.maps.labelByKey.value(key, key);
        item.decisionText = decisionByKey.value(key);
        const QString raw = row.showName.value_or(QString()).trimmed();
        for (const ReviewReason r : reviewReasonDisplayOrder()) {
            const bool set = (r == ReviewReason::matchNeedsDecision && item.decisionText) ||
                             (r == ReviewReason::groupNameGuessed && grouping.maps.guessedKeys.contains(key)) ||
                             (r == ReviewReason::noEpisodeNumber && (!row.season || !row.episode)) ||
                             (r == ReviewReason::nameFromFolder && raw.isEmpty());
            if (set)
                item.reasons << r;
        }
        if (item.reasons.isEmpty())
            continue;
        item.fileName = fileNameOf(row.fileName, row.filePath);
        item.rawShowName = raw;
        item.season = row.season;
        item.episode = row.episode;
        item.size = row.fileSize;
        item.addedAt = row.addedAt;
        queue.episodeRowsByPath.insert(row.filePath, row);
        queuedKeys.insert(key);
        queue.items << item;
    }
    for (const QString& key : std::as_const(queuedKeys)) {
        QList<db::LibraryEpisode>& rows = queue.showEpisodes[grouping.maps.labelByKey.value(key, key)];
        for (const int i : grouping.rowsByShow.value(key))
            rows << episodes[i];
    }
    for (const db::LibraryMovie& film : films) {
        if (decidedPaths.contains(film.filePath))
            continue;
        const std::optional<QString> decision = filmDecisionText(film);
        if (!decision)
            continue;
        ReviewItem item;
        item.section = ReviewSection::movies;
        item.path = film.filePath;
        item.displayPath = film.displayPath;
        item.label = filmLabel(film);
        item.reasons = {ReviewReason::matchNeedsDecision};
        item.decisionText = decision;
        item.fileName = fileNameOf(film.fileName, film.filePath);
        item.year = nonEmpty(film.year);
        item.size = film.fileSize;
        item.addedAt = film.addedAt;
        queue.filmRowsByPath.insert(film.filePath, film);
        queue.items << item;
    }
    {
        std::vector<QString> labels;
        labels.reserve(size_t(queue.items.size()));
        for (const ReviewItem& item : std::as_const(queue.items))
            labels.push_back(item.label.toLower());
        std::vector<qsizetype> order(size_t(queue.items.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const QString& lx = labels[size_t(x)];
            const QString& ly = labels[size_t(y)];
            return lx != ly ? lx < ly : queue.items[x].path < queue.items[y].path;
        });
        QList<ReviewItem> sorted;
        sorted.reserve(queue.items.size());
        for (const qsizetype i : order)
            sorted << std::move(queue.items[i]);
        queue.items = std::move(sorted);
    }
    return queue;
}

QString reviewItemTitle(const ReviewItem& item)
{
    if (item.section == ReviewSection::movies && item.year && !item.year->isEmpty())
        return item.label + QStringLiteral(" (") + *item.year + u')';
    return item.label;
}

std::optional<QString> episodeCode(const ReviewItem& item)
{
    if (!item.season || !item.episode)
        return std::nullopt;
    return QStringLiteral("S%1E%2")
        .arg(*item.season, 2, 10, QLatin1Char('0'))
        .arg(*item.episode, 2, 10, QLatin1Char('0'));
}

int reviewReasonRank(const ReviewItem& item)
{
    return item.reasons.isEmpty() ? 4 : reviewReasonOrder(item.reasons.front());
}

bool isShowLevelFix(const ReviewItem& item)
{
    return item.section == ReviewSection::tv && item.has(ReviewReason::matchNeedsDecision) &&
           item.rawShowName.value_or(QString()) == item.label;
}

QString countWithNoun(qsizetype n, const QString& noun)
{
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

bool matchesReviewSearch(const ReviewItem& item, const QString& s)
{
    return reviewItemTitle(item).toLower().contains(s) || item.fileName.toLower().contains(s) ||
           item.path.toLower().contains(s) || episodeCode(item).value_or(QString()).toLower().contains(s);
}

bool compareReviewItems(const ReviewItem& a, const ReviewItem& b, ReviewSort sort)
{
    return compareItems(a, sortTextsOf(a), b, sortTextsOf(b), sort) < 0;
}

ReviewViewModel reviewViewModel(const QList<ReviewItem>& items, const ReviewViewSettings& settings)
{
    ReviewViewModel model;
    const QString s = settings.searchText.trimmed().toLower();
    for (const ReviewItem& item : items) {
        if (settings.reasonFilter && !item.has(*settings.reasonFilter))
            continue;
        if (!s.isEmpty() && !matchesReviewSearch(item, s))
            continue;
        ++model.countAll;
        const bool tv = item.section == ReviewSection::tv;
        tv ? ++model.countTv : ++model.countMovies;
        if (settings.view == ReviewView::all || (settings.view == ReviewView::tv) == tv)
            model.items << item;
    }
    const ReviewSort sort = settings.sort;
    sortItems(model.items, sort);
    if (!settings.grouped)
        return model;
    QHash<QString, qsizetype> at;
    for (const ReviewItem& item : std::as_const(model.items)) {
        const QString key = sectionName(item.section) + u'|' + reviewItemTitle(item).toLower();
        auto found = at.constFind(key);
        if (found == at.constEnd()) {
            found = at.insert(key, model.groups.size());
            model.groups << ReviewGroup{key, item.section, reviewItemTitle(item), {}};
        }
        model.groups[*found].items << item;
    }
    const auto newest = [](const ReviewGroup& g) {
        std::optional<QDateTime> best;
        for (const ReviewItem& i : g.items)
            if (i.addedAt && (!best || *i.addedAt > *best))
                best = i.addedAt;
        return best;
    };
    const auto lowestRank = [](const ReviewGroup& g) {
        int best = 4;
        for (const ReviewItem& i : g.items)
            best = std::min(best, reviewReasonRank(i));
        return best;
    };
    std::stable_sort(model.groups.begin(), model.groups.end(), [&](const ReviewGroup& a, const ReviewGroup& b) {
        if (sort == ReviewSort::added) {
            const std::optional<QDateTime> na = newest(a), nb = newest(b);
            if (na && nb && *na != *nb)
                return *na > *nb;
            if (na.has_value() != nb.has_value())
                return na.has_value();
        } else if (sort == ReviewSort::reason) {
            const int ra = lowestRank(a), rb = lowestRank(b);
            if (ra != rb)
                return ra < rb;
        }
        const QString la = a.label.toLower(), lb = b.label.toLower();
        if (la != lb)
            return la < lb;
        return sectionOrder(a.section) < sectionOrder(b.section);
    });
    for (const ReviewGroup& g : std::as_const(model.groups))
        if (g.items.size() >= 2)
            model.foldableKeys.insert(g.key);
    return model;
}

QList<ReviewListEntry> flattenReviewEntries(const ReviewViewModel& model, const QString& searchText,
                                            const ReviewFolds& folds)
{
    QList<ReviewListEntry> out;
    if (model.groups.isEmpty()) {
        for (const ReviewItem& item : model.items)
            out << ReviewListEntry{std::nullopt, false, item, false};
        return out;
    }
    const bool searching = !searchText.trimmed().isEmpty();
    for (const ReviewGroup& g : model.groups) {
        if (g.items.size() == 1) {
            out << ReviewListEntry{std::nullopt, false, g.items.front(), false};
            continue;
        }
        const bool unfolded =
            searching ? !folds.foldedWhileSearching.contains(g.key) : folds.unfoldedGroups.contains(g.key);
        out << ReviewListEntry{g, unfolded, std::nullopt, false};
        if (unfolded)
            for (const ReviewItem& item : g.items)
                out << ReviewListEntry{std::nullopt, false, item, true};
    }
    return out;
}

std::optional<QString> nextReviewItemAfter(const QStringList& shownPaths, const QString& path,
                                           const QSet<QString>& skip)
{
    const qsizetype at = shownPaths.indexOf(path);
    if (at < 0)
        return std::nullopt;
    const auto usable = [&](const QString& p) { return p != path && !skip.contains(p); };
    for (qsizetype i = at + 1; i < shownPaths.size(); ++i)
        if (usable(shownPaths[i]))
            return shownPaths[i];
    for (qsizetype i = at - 1; i >= 0; --i)
        if (usable(shownPaths[i]))
            return shownPaths[i];
    return std::nullopt;
}

QList<ReviewFixEntry> fixEntriesFor(const QList<ReviewItem>& items)
{
    QList<ReviewFixEntry> out;
    QHash<QString, qsizetype> showAt;
    for (const ReviewItem& item : items) {
        if (item.section == ReviewSection::movies) {
            out << ReviewFixEntry{ReviewFixKind::movie, reviewItemTitle(item), {item}};
        } else if (isShowLevelFix(item)) {
            const auto found = showAt.constFind(item.label);
            if (found == showAt.constEnd()) {
                showAt.insert(item.label, out.size());
                out << ReviewFixEntry{ReviewFixKind::show, item.label, {item}};
            } else {
                out[*found].items << item;
            }
        } else {
            out << ReviewFixEntry{ReviewFixKind::episode, item.fileName, {item}};
        }
    }
    return out;
}

std::optional<FixMatchRequest> fixMatchRequestFor(const ReviewFixEntry& entry, const ReviewQueue& queue)
{
    if (entry.items.isEmpty())
        return std::nullopt;
    const ReviewItem& first = entry.items.front();
    FixMatchRequest r;
    switch (entry.kind) {
        case ReviewFixKind::movie: {
            const auto found = queue.filmRowsByPath.constFind(first.path);
            if (found == queue.filmRowsByPath.constEnd())
                return std::nullopt;
            r.kind = FixMatchKind::movie;
            r.film = *found;
            return r;
        }
        case ReviewFixKind::episode: {
            const auto found = queue.episodeRowsByPath.constFind(first.path);
            if (found == queue.episodeRowsByPath.constEnd())
                return std::nullopt;
            r.kind = FixMatchKind::episode;
            r.episode = *found;
            return r;
        }
        case ReviewFixKind::show: {
            const QList<db::LibraryEpisode> rows = queue.showEpisodes.value(entry.label);
            if (rows.isEmpty())
                return std::nullopt;
            r.kind = FixMatchKind::show;
            r.showName = entry.label;
            r.episodes = rows;
            r.notAShow = first.decisionText == QStringLiteral("Not a show?");
            return r;
        }
    }
    return std::nullopt;
}

QString fixMatchRequestKey(const FixMatchRequest& request)
{
    switch (request.kind) {
        case FixMatchKind::show: return QStringLiteral("show:") + request.showName.value_or(QString());
        case FixMatchKind::movie:
            return QStringLiteral("movie:") + QString::number(request.film ? request.film->id : 0);
        default: return QStringLiteral("episode:") + QString::number(request.episode ? request.episode->id : 0);
    }
}

std::optional<FixMatchRequest> refreshFixMatchRequest(const FixMatchRequest& request,
                                                      const QList<db::LibraryEpisode>* episodes,
                                                      const QList<db::LibraryMovie>* films, const ReviewQueue& queue)
{
    FixMatchRequest r = request;
    switch (request.kind) {
        case FixMatchKind::show: {
            const QList<db::LibraryEpisode> rows = queue.showEpisodes.value(request.showName.value_or(QString()));
            if (rows.isEmpty())
                return std::nullopt;
            r.episodes = rows;
            return r;
        }
        case FixMatchKind::movie: {
            if (!films || !request.film)
                return r;
            for (const db::LibraryMovie& f : *films)
                if (f.id == request.film->id) {
                    r.film = f;
                    return r;
                }
            return std::nullopt;
        }
        default: {
            if (!episodes || !request.episode)
                return r;
            for (const db::LibraryEpisode& e : *episodes)
                if (e.id == request.episode->id) {
                    r.episode = e;
                    return r;
                }
            return std::nullopt;
        }
    }
}

namespace {

template <typename T>
QString signaturePart(const std::optional<T>& value)
{
    if (!value)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

}  // namespace

QString matchSignature(const db::LibraryEpisode& row)
{
    return QStringList{QString::number(row.id),
                       signaturePart(row.showName),
                       signaturePart(row.season),
                       signaturePart(row.episode),
                       signaturePart(row.seriesTvdbId),
                       signaturePart(row.seriesTmdbId),
                       row.matchStatus,
                       signaturePart(row.matchSource),
                       signaturePart(row.matchConfidence)}
        .join(QLatin1Char('|'));
}

QString matchSignature(const db::LibraryMovie& row)
{
    return QStringList{QString::number(row.id),        signaturePart(row.title),          signaturePart(row.year),
                       signaturePart(row.tmdbId),      signaturePart(row.tvdbId),         row.matchStatus,
                       signaturePart(row.matchSource), signaturePart(row.matchConfidence)}
        .join(QLatin1Char('|'));
}

}  // namespace pel::views
