// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ReviewQueue.h"
#include "views/review/ReviewEnums.h"
#include "views/review/ReviewReasonTexts.h"

#include "library/identify/MatchStatusRule.h"
#include "views/library/ShowGrouping.h"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <vector>

namespace pel::views {

namespace {

// Builds the queue of episodes and films that need the user's eye, and shapes it for display and
// for fixing. buildReviewQueue gathers items with their reasons and keeps the library rows behind
// them. reviewViewModel filters, sorts and groups those items, and flattenReviewEntries turns the
// result into list lines. For a fix, fixEntriesFor bundles items and fixMatchRequestFor looks
// their rows up again in the same queue, so both must work on the queue the items came from.
constexpr qint64 kMissingNumber = 99999;

// Without a title the file name is cut at its first dot, not its last: "Heat.1995.mkv" gives
// "Heat". A name that starts with a dot is kept whole, since cutting it would leave nothing.
QString filmLabel(const db::LibraryMovie& film)
{
    const QString title = film.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    const qsizetype dot = film.fileName.indexOf(u'.');
    return dot > 0 ? film.fileName.left(dot) : film.fileName;
}

// Falls back to the part after the last slash: "/films/Heat.mkv" gives "Heat.mkv".
QString fileNameOf(const QString& fileName, const QString& path)
{
    return fileName.isEmpty() ? path.section(u'/', -1) : fileName;
}

// Makes an empty text and a missing one the same.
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

// The first half of a group's key. It keeps a show and a film of the same title in separate
// groups, and fold sets hold these keys, so the words must stay the same between calls.
QString sectionName(ReviewSection s)
{
    return s == ReviewSection::tv ? QStringLiteral("tv") : QStringLiteral("movies");
}

// Compares the buffer address and the length, not the characters. True proves the texts equal;
// false proves nothing, as equal texts may live in separate buffers. Callers must then compare for
// real or take a path that is correct either way.
bool sameText(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

int compareText(const QString& a, const QString& b)
{
    // Items of one show share their lower-cased title (see sortTextsOf).
    return sameText(a, b) ? 0 : a.compare(b);
}

// The lower-cased texts the sorts compare, worked out once per item rather
// than on every comparison; the file name only when a comparison gets to it.
struct SortTexts {
    QString title;
    // Not owned: the item must stay where it is for as long as its texts are used.
    const ReviewItem* item = nullptr;
    // Filled by loweredName, which is const because the sorts hold these texts by const reference.
    // The first call writes, so one object must not be read from two threads at once.
    mutable std::optional<QString> name;
    const QString& loweredName() const
    {
        if (!name)
            name = item->fileName.toLower();
        return *name;
    }
};

// The title of an item as the sorts read it. `previous`, when given, is the
// item before it with its texts: items of one show carry one label text, which
// is then lower-cased once.
SortTexts sortTextsOf(const ReviewItem& item, const ReviewItem* previous = nullptr,
                      const SortTexts* previousTexts = nullptr)
{
    // A film with a year has the title "label (year)", so an equal label does not prove an equal
    // title. Only items whose title is the bare label may share it.
    const auto plain = [](const ReviewItem& i) {
        return !(i.section == ReviewSection::movies && i.year && !i.year->isEmpty());
    };
    // Handing on the previous title also shares its buffer, which is what lets compareText and the
    // grouping in reviewViewModel recognise the same show without reading characters.
    if (previous && previousTexts && plain(item) && plain(*previous) && sameText(item.label, previous->label))
        return {previousTexts->title, &item, std::nullopt};
    return {reviewItemTitle(item).toLower(), &item, std::nullopt};
}

int compareName(const ReviewItem& a, const SortTexts& ta, const ReviewItem& b, const SortTexts& tb)
{
    if (const int c = compareText(ta.loweredName(), tb.loweredName()))
        return c;
    // The path settles equal file names in different folders, such as two files called "01.mkv",
    // so their order does not change from one run to the next.
    return compareText(a.path, b.path);
}

// Title first, then TV before films, then season and episode, then file name and path. Films carry
// no numbers, so they all get the same number key and go on to the file name.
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
            // A lower rank is more pressing and comes first; items of equal rank are ordered as in
            // the show sort.
            if (const int c = reviewReasonRank(a) - reviewReasonRank(b))
                return c;
            return compareShow(a, ta, b, tb);
        case ReviewSort::added:
            // Newest first. Items without a date follow those with one, and two equal or two
            // missing dates fall through to the show order.
            if (a.addedAt && b.addedAt && *a.addedAt != *b.addedAt)
                return *a.addedAt > *b.addedAt ? -1 : 1;
            if (a.addedAt.has_value() != b.addedAt.has_value())
                return a.addedAt ? -1 : 1;
            return compareShow(a, ta, b, tb);
    }
    return 0;
}

}  // namespace

// The one place that ranks the reasons. buildReviewQueue fills an item's reasons in this order and
// reviewReasonRank reads the first, so moving an entry changes both the texts' order and the sort
// by reason.
const QList<ReviewReason>& reviewReasonDisplayOrder()
{
    static const QList<ReviewReason> order = {ReviewReason::matchNeedsDecision, ReviewReason::groupNameGuessed,
                                              ReviewReason::noEpisodeNumber, ReviewReason::nameFromFolder};
    return order;
}

// The position in the display order, from 0 for matchNeedsDecision to 3 for nameFromFolder. A
// reason left out of that list would give -1 and sort before the others, so a new enum value needs
// an entry there.
int reviewReasonOrder(ReviewReason reason)
{
    return int(reviewReasonDisplayOrder().indexOf(reason));
}

// A decision text is put in brackets: "Check match" gives "The match needs a decision (Check
// match)". It is used for matchNeedsDecision alone; the other reasons ignore it.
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

// The stored status is tested before the confidence, so a film marked "Mismatch" says "Check
// match" whatever its percentage. None means the film does not enter the queue.
std::optional<QString> filmDecisionText(const db::LibraryMovie& film)
{
    const QString& s = film.matchStatus;
    if (s == QLatin1String("Mismatch"))
        return QStringLiteral("Check match");
    if (s == QLatin1String("Unmatched") || s == QLatin1String("Suspect") || s == QLatin1String("Unidentified"))
        return QStringLiteral("Needs match");
    // Whether the user chose the match is passed along with the confidence. The line below reads
    // the confidence without a test of its own, so a true answer here must mean that one is set.
    if (isLowConfidenceMatch(s, film.matchConfidence, isUserMatchSource(film.matchSource)))
        return QStringLiteral("Needs verification · %1%").arg(*film.matchConfidence);
    return std::nullopt;
}

// For rows that already belong to one show: lists positions 0 to size - 1 and applies the same
// rules as the overload below.
std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& rows)
{
    QList<int> all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    return showDecisionText(rows, all);
}

// Gives one text for the whole show, so a single "Suspect" row among a hundred matched ones is
// enough for "Not a show?". Suspect outranks mismatch, and mismatch outranks unmatched, wherever
// the rows stand. The positions are indexes into `episodes` and must be in range.
std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& episodes, const QList<int>& positions)
{
    // One pass over the rows; the first rule that holds gives the text.
    bool suspect = false, mismatch = false, unmatched = false;
    for (const int i : positions) {
        const QString& status = episodes[i].matchStatus;
        if (status == QLatin1String("Suspect"))
            suspect = true;
        else if (status == QLatin1String("Mismatch"))
            mismatch = true;
        else if (status == QLatin1String("Unmatched") || status == QLatin1String("Unidentified"))
            unmatched = true;
    }
    if (suspect)
        return QStringLiteral("Not a show?");
    if (mismatch)
        return QStringLiteral("Check match");
    if (unmatched)
        return QStringLiteral("Needs match");
    // Reached only when no row has one of the statuses above, so the show is judged as "Matched"
    // by its lowest automatic confidence: if that is low and stands at 55, the text is "Needs
    // verification · 55%".
    const std::optional<qint64> lowest = lowestAutoMatchConfidence(episodes, positions);
    if (isLowConfidenceMatch(QStringLiteral("Matched"), lowest, false))
        return QStringLiteral("Needs verification · %1%").arg(*lowest);
    return std::nullopt;
}

// Runs in three steps: episode rows, then films, then one sort over both. Paths in `decidedPaths`
// get no item, but rows of a decided path still count towards their show's decision text and are
// still among the rows kept for a queued show.
ReviewQueue buildReviewQueue(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                             const QSet<QString>& decidedPaths)
{
    ReviewQueue queue;
    const ShowListGrouping grouping = groupShowsForTab(episodes);
    // What the rows of one show share, worked out once per show: most rows
    // are not queued, and their test must cost no more than a few compares.
    struct ShowFacts {
        QString label;
        std::optional<QString> decision;
        bool queued = false;
    };
    QList<ShowFacts> facts;
    facts.reserve(grouping.showKeys.size());
    QHash<QString, qsizetype> factsOf;
    factsOf.reserve(grouping.showKeys.size());
    for (const QString& key : grouping.showKeys) {
        // The position in `facts` equals the position in `grouping.showKeys`. The loop that fills
        // showEpisodes further down relies on this.
        factsOf.insert(key, facts.size());
        facts.append(ShowFacts{grouping.maps.labelByKey.value(key, key),
                               showDecisionText(episodes, grouping.rowsByShow.value(key)), false});
    }
    // Rows of one show and of one folder group mostly follow each other.
    ShowFacts* show = nullptr;
    // These point into `grouping` and `facts`, which must not grow or be replaced while the loop
    // runs.
    const QString* showKey = nullptr;
    const QString* groupKey = nullptr;
    bool guessed = false;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const db::LibraryEpisode& row = episodes[i];
        const QString& key = grouping.keyOfRow[i];
        // The quick buffer test comes first, and characters are compared only when it fails. The
        // hash is asked again only when the show really changes.
        if (!show || (!sameText(key, *showKey) && key != *showKey)) {
            show = &facts[factsOf.value(key)];
            showKey = &key;
        }
        const QString& group = grouping.groupKeyOfRow[i];
        if (!groupKey || (!sameText(group, *groupKey) && group != *groupKey)) {
            guessed = grouping.maps.guessedKeys.contains(group);
            groupKey = &group;
        }
        // A name that does not start with a blank needs no trimming to be known as a name.
        const bool noName = !row.showName || ((row.showName->isEmpty() || row.showName->front().isSpace()) &&
                                              QStringView(*row.showName).trimmed().isEmpty());
        // One missing number is enough. Season 0 is a number like any other and does not put a row
        // in the queue.
        const bool noNumber = !row.season || !row.episode;
        // Leaves before anything is copied, so a row without a reason costs only these tests. A
        // queued row therefore has at least one reason.
        if (!show->decision && !guessed && !noNumber && !noName)
            continue;
        if (decidedPaths.contains(row.filePath))
            continue;
        ReviewItem item;
        item.section = ReviewSection::tv;
        item.path = row.filePath;
        item.displayPath = row.displayPath;
        item.label = show->label;
        item.decisionText = show->decision;
        // Walking the display order instead of testing the reasons one by one puts the most
        // pressing reason at the front, where reviewReasonRank looks for it.
        for (const ReviewReason r : reviewReasonDisplayOrder()) {
            const bool set = (r == ReviewReason::matchNeedsDecision && item.decisionText) ||
                             (r == ReviewReason::groupNameGuessed && guessed) ||
                             (r == ReviewReason::noEpisodeNumber && noNumber) ||
                             (r == ReviewReason::nameFromFolder && noName);
            if (set)
                item.reasons << r;
        }
        item.fileName = fileNameOf(row.fileName, row.filePath);
        // Trimmed because isShowLevelFix compares it with the label, and a stray blank would turn
        // a fix of the show into one of a single episode.
        item.rawShowName = row.showName ? row.showName->trimmed() : QString();
        item.season = row.season;
        item.episode = row.episode;
        item.size = row.fileSize;
        item.addedAt = row.addedAt;
        // The full row is kept so that fixMatchRequestFor can hand it to a fix without searching
        // the library.
        queue.episodeRowsByPath.insert(row.filePath, row);
        show->queued = true;
        queue.items << std::move(item);
    }
    for (qsizetype k = 0; k < facts.size(); ++k) {
        if (!facts[k].queued)
            continue;
        // Takes all rows of a show that has at least one queued item, also those with nothing
        // wrong, since a fix at show level concerns the whole show. Two show keys with the same
        // label add their rows to one list.
        QList<db::LibraryEpisode>& rows = queue.showEpisodes[facts[k].label];
        const QList<int>& positions = grouping.rowsByShow.value(grouping.showKeys[k]);
        rows.reserve(rows.size() + positions.size());
        for (const int i : positions)
            rows << episodes[i];
    }
    for (const db::LibraryMovie& film : films) {
        if (decidedPaths.contains(film.filePath))
            continue;
        // A film has only this one reason to be queued, so no decision text means no item.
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
        queue.items << std::move(item);
    }
    {
        // Lower-cased once per item, before sorting, instead of twice in every comparison.
        std::vector<QString> labels;
        labels.reserve(size_t(queue.items.size()));
        for (const ReviewItem& item : std::as_const(queue.items))
            labels.push_back(item.label.toLower());
        std::vector<qsizetype> order(size_t(queue.items.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const QString& lx = labels[size_t(x)];
            const QString& ly = labels[size_t(y)];
            // The path decides between equal labels. std::sort does not keep the order of equal
            // elements, so without it episodes of one show could change places between builds.
            return lx != ly ? lx < ly : queue.items[x].path < queue.items[y].path;
        });
        QList<ReviewItem> sorted;
        sorted.reserve(queue.items.size());
        // Moves only after the sort is finished, because its comparison reads the paths of the
        // items. `order` holds each position once, so no item is moved twice.
        for (const qsizetype i : order)
            sorted << std::move(queue.items[i]);
        queue.items = std::move(sorted);
    }
    return queue;
}

// "Heat" with year "1995" gives "Heat (1995)". Sorting, grouping and searching read this title
// too, so two films of one name but different years land in different groups.
QString reviewItemTitle(const ReviewItem& item)
{
    if (item.section == ReviewSection::movies && item.year && !item.year->isEmpty())
        return item.label + QStringLiteral(" (") + *item.year + u')';
    return item.label;
}

// Pads to two digits without cutting: season 1, episode 2 gives "S01E02", season 100 gives
// "S100E02". With only one of the two numbers there is no code.
std::optional<QString> episodeCode(const ReviewItem& item)
{
    if (!item.season || !item.episode)
        return std::nullopt;
    return QStringLiteral("S%1E%2")
        .arg(*item.season, 2, 10, QLatin1Char('0'))
        .arg(*item.episode, 2, 10, QLatin1Char('0'));
}

// Reads the first reason alone, which works because reasons are stored in display order. 4 is one
// past the last of the four ranks, so an item without reasons comes last.
int reviewReasonRank(const ReviewItem& item)
{
    return item.reasons.isEmpty() ? 4 : reviewReasonOrder(item.reasons.front());
}

// True when the row's own show name is exactly the label and the match needs a decision. A row
// named "dark" under the label "Dark" fails the test and is fixed as a single episode.
bool isShowLevelFix(const ReviewItem& item)
{
    return item.section == ReviewSection::tv && item.has(ReviewReason::matchNeedsDecision) &&
           item.rawShowName.value_or(QString()) == item.label;
}

// Only adds an "s", so it suits nouns with a regular plural: "1 file", "0 files", "3 files".
QString countWithNoun(qsizetype n, const QString& noun)
{
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

// `s` must already be trimmed and lower-cased, as reviewViewModel does; a capital letter in it
// would match nothing. The episode code is searched too, so "s01e02" finds that episode of each
// show.
bool matchesReviewSearch(const ReviewItem& item, const QString& s)
{
    return reviewItemTitle(item).toLower().contains(s) || item.fileName.toLower().contains(s) ||
           item.path.toLower().contains(s) || episodeCode(item).value_or(QString()).toLower().contains(s);
}

// Works out the texts anew on each call, which suits a single comparison. reviewViewModel sorts
// whole lists and calls compareItems with texts kept ready.
bool compareReviewItems(const ReviewItem& a, const ReviewItem& b, ReviewSort sort)
{
    return compareItems(a, sortTextsOf(a), b, sortTextsOf(b), sort) < 0;
}

ReviewViewModel reviewViewModel(const QList<ReviewItem>& items, const ReviewViewSettings& settings)
{
    ReviewViewModel model;
    const QString s = settings.searchText.trimmed().toLower();
    // The items are sorted and grouped as positions over precomputed texts and
    // copied once, in their final order: the tab runs this on the interface
    // thread over the whole queue.
    std::vector<qsizetype> shown;
    shown.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReviewItem& item = items[i];
        if (settings.reasonFilter && !item.has(*settings.reasonFilter))
            continue;
        if (!s.isEmpty() && !matchesReviewSearch(item, s))
            continue;
        // Counted after the reason filter and the search but before the choice of view, so with
        // the TV view open the film count still tells how many films would be shown there.
        ++model.countAll;
        const bool tv = item.section == ReviewSection::tv;
        tv ? ++model.countTv : ++model.countMovies;
        // For a view other than "all", an item stays when "the view is TV" and "the item is TV"
        // agree: a film passes under the movies view because both are false.
        if (settings.view == ReviewView::all || (settings.view == ReviewView::tv) == tv)
            shown.push_back(i);
    }
    std::vector<SortTexts> texts;
    texts.reserve(shown.size());
    // The neighbour in the incoming order is offered as `previous`. Sharing works best when items
    // of one show arrive together, as they do from buildReviewQueue; in another order the result
    // is the same, only slower.
    for (size_t x = 0; x < shown.size(); ++x)
        texts.push_back(x == 0 ? sortTextsOf(items[shown[x]])
                               : sortTextsOf(items[shown[x]], &items[shown[x - 1]], &texts[x - 1]));
    // Holds positions in `shown` and `texts`, not in `items`, so an item is reached through
    // items[shown[x]]. With shown = {4, 7}, position 1 means item 7 and the texts at 1.
    std::vector<size_t> order(shown.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const ReviewSort sort = settings.sort;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return compareItems(items[shown[x]], texts[x], items[shown[y]], texts[y], sort) < 0;
    });
    model.items.reserve(qsizetype(order.size()));
    for (const size_t x : order)
        model.items << items[shown[x]];
    // An empty group list is how flattenReviewEntries knows to list the items plainly.
    if (!settings.grouped)
        return model;

    // Groups by section and lower-cased title, with what their sort reads.
    struct GroupFacts {
        QString loweredLabel;
        std::optional<QDateTime> newest;
        int lowestRank = 4;
    };
    QList<GroupFacts> facts;
    QHash<QString, qsizetype> at;
    qsizetype group = -1;
    const SortTexts* groupTexts = nullptr;
    for (qsizetype j = 0; j < model.items.size(); ++j) {
        const ReviewItem& item = model.items[j];
        // model.items was filled by walking `order`, so its item j belongs to the texts at
        // order[j]. Using j itself would pair items with the wrong titles.
        const SortTexts& t = texts[order[size_t(j)]];
        // Sorted by show, the items of a group follow each other.
        if (group < 0 || model.groups[group].section != item.section || !sameText(groupTexts->title, t.title)) {
            const QString key = sectionName(item.section) + u'|' + t.title;
            // Under the other sorts the items of one show may be scattered, so a later item must
            // find the group made earlier. Groups and `facts` are added together and share their
            // positions.
            auto found = at.constFind(key);
            if (found == at.constEnd()) {
                found = at.insert(key, model.groups.size());
                const QString label = reviewItemTitle(item);
                model.groups << ReviewGroup{key, item.section, label, {}};
                facts << GroupFacts{t.title, std::nullopt, 4};
            }
            group = *found;
            groupTexts = &t;
        }
        model.groups[group].items << item;
        GroupFacts& f = facts[group];
        // Keeps the latest date of the group; it stays unset only when no item has one, and such a
        // group sorts after the dated ones.
        if (item.addedAt && (!f.newest || *item.addedAt > *f.newest))
            f.newest = item.addedAt;
        f.lowestRank = std::min(f.lowestRank, reviewReasonRank(item));
    }
    std::vector<qsizetype> groupOrder(size_t(model.groups.size()));
    std::iota(groupOrder.begin(), groupOrder.end(), qsizetype(0));
    std::stable_sort(groupOrder.begin(), groupOrder.end(), [&](qsizetype x, qsizetype y) {
        const GroupFacts& a = facts[x];
        const GroupFacts& b = facts[y];
        // Groups follow the chosen sort through a summary of their items: the newest date for
        // "added", the most pressing rank for "reason". For "show" and "name" they go by title. A
        // group with ranks 2 and 0 therefore stands among those of rank 0.
        if (sort == ReviewSort::added) {
            if (a.newest && b.newest && *a.newest != *b.newest)
                return *a.newest > *b.newest;
            if (a.newest.has_value() != b.newest.has_value())
                return a.newest.has_value();
        } else if (sort == ReviewSort::reason) {
            if (a.lowestRank != b.lowestRank)
                return a.lowestRank < b.lowestRank;
        }
        if (a.loweredLabel != b.loweredLabel)
            return a.loweredLabel < b.loweredLabel;
        // A show and a film with the same title differ only here, and the show comes first.
        return sectionOrder(model.groups[x].section) < sectionOrder(model.groups[y].section);
    });
    QList<ReviewGroup> groups;
    groups.reserve(model.groups.size());
    // From here on the groups are in a new order while `facts` keeps the old one, so the two must
    // no longer be read by the same position.
    for (const qsizetype x : groupOrder)
        groups << std::move(model.groups[x]);
    model.groups = std::move(groups);
    // A group of one is shown as a plain item without a heading, so it has nothing to fold.
    for (const ReviewGroup& g : std::as_const(model.groups))
        if (g.items.size() >= 2)
            model.foldableKeys.insert(g.key);
    return model;
}

// Makes one line per heading and per visible item. The items of a folded group are left out
// altogether, and only items under a heading carry the last flag as true.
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
        // The two sets record opposite exceptions. Groups are folded unless listed in
        // unfoldedGroups, but during a search they are open unless listed in foldedWhileSearching,
        // so hits are visible at once and folding during a search does not alter the usual state.
        const bool unfolded =
            searching ? !folds.foldedWhileSearching.contains(g.key) : folds.unfoldedGroups.contains(g.key);
        out << ReviewListEntry{g, unfolded, std::nullopt, false};
        if (unfolded)
            for (const ReviewItem& item : g.items)
                out << ReviewListEntry{std::nullopt, false, item, true};
    }
    return out;
}

// Looks forward first, then backward from the nearest. With a, b, c shown, b done and c in `skip`,
// the answer is a. None when the path is not in the list or nothing usable is left.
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

// Items of one show that need the same show-level fix become a single entry, placed where the
// first of them stood. Films and single episodes get an entry each: two items of "Dark" at show
// level and one film give two entries.
QList<ReviewFixEntry> fixEntriesFor(const QList<ReviewItem>& items)
{
    QList<ReviewFixEntry> out;
    QHash<QString, qsizetype> showAt;
    for (const ReviewItem& item : items) {
        if (item.section == ReviewSection::movies) {
            out << ReviewFixEntry{MatchIdKind::movie, reviewItemTitle(item), {item}};
        } else if (isShowLevelFix(item)) {
            const auto found = showAt.constFind(item.label);
            if (found == showAt.constEnd()) {
                // Stores the index before the entry is appended, so the size at this moment is the
                // position the entry will have. An index also stays valid when the list grows,
                // which a pointer would not.
                showAt.insert(item.label, out.size());
                out << ReviewFixEntry{MatchIdKind::show, item.label, {item}};
            } else {
                out[*found].items << item;
            }
        } else {
            out << ReviewFixEntry{MatchIdKind::episode, item.fileName, {item}};
        }
    }
    return out;
}

// Looks the entry up again by the path of its first item, or by label for a show. None means the
// entry is empty or the queue no longer has the rows, so there is nothing to fix.
std::optional<FixMatchRequest> fixMatchRequestFor(const ReviewFixEntry& entry, const ReviewQueue& queue)
{
    if (entry.items.isEmpty())
        return std::nullopt;
    const ReviewItem& first = entry.items.front();
    FixMatchRequest r;
    switch (entry.kind) {
        case MatchIdKind::movie: {
            const auto found = queue.filmRowsByPath.constFind(first.path);
            if (found == queue.filmRowsByPath.constEnd())
                return std::nullopt;
            r.kind = FixMatchKind::movie;
            r.film = *found;
            return r;
        }
        case MatchIdKind::episode: {
            const auto found = queue.episodeRowsByPath.constFind(first.path);
            if (found == queue.episodeRowsByPath.constEnd())
                return std::nullopt;
            r.kind = FixMatchKind::episode;
            r.episode = *found;
            return r;
        }
        case MatchIdKind::show: {
            const QList<db::LibraryEpisode> rows = queue.showEpisodes.value(entry.label);
            if (rows.isEmpty())
                return std::nullopt;
            r.kind = FixMatchKind::show;
            r.showName = entry.label;
            r.episodes = rows;
            // Compares with the very text showDecisionText returns for suspect rows. Changing the
            // wording there without changing it here would leave this flag false.
            r.notAShow = first.decisionText == QStringLiteral("Not a show?");
            return r;
        }
    }
    return std::nullopt;
}

// Gives requests for the same subject the same key, whatever else in the row has changed: film 12
// gives "movie:12". Kinds other than show and movie share the "episode:" prefix, and a missing row
// counts as id 0.
QString fixMatchRequestKey(const FixMatchRequest& request)
{
    switch (request.kind) {
        case FixMatchKind::show: return QStringLiteral("show:") + request.showName.value_or(QString());
        case FixMatchKind::movie:
            return QStringLiteral("movie:") + QString::number(request.film ? request.film->id : 0);
        default: return QStringLiteral("episode:") + QString::number(request.episode ? request.episode->id : 0);
    }
}

// Renews the rows in a request by id, or by show name for a show. None means the subject is gone.
// A show is read from the queue, so it also counts as gone once none of its rows is queued.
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
            // Without a list, or without a row to look for, the film cannot be called gone, so the
            // request goes back unchanged.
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
            // The same rule as for films: a missing list is no proof that the episode has left the
            // library.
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
    // A missing value is written as "null", so it differs from an empty text, and going from one
    // to the other changes the signature.
    if (!value)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

}  // namespace

// Joins the fields that make up a match, so comparing two signatures shows whether the match
// changed. A new size or path leaves it as it was. Season 1, episode 2 of "Dark" with row id 7
// begins "7|Dark|1|2|". The order is fixed, as signatures are only comparable when built alike.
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

// The film counterpart, with title and year in place of show name and numbers. Signatures of films
// and episodes list different fields, so they must not be compared with each other.
QString matchSignature(const db::LibraryMovie& row)
{
    return QStringList{QString::number(row.id),        signaturePart(row.title),          signaturePart(row.year),
                       signaturePart(row.tmdbId),      signaturePart(row.tvdbId),         row.matchStatus,
                       signaturePart(row.matchSource), signaturePart(row.matchConfidence)}
        .join(QLatin1Char('|'));
}

}  // namespace pel::views
