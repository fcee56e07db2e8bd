// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Needs review queue: the library files whose identification is unsure,
// computed from the episode and film rows and the recorded decisions, never
// stored. Also the tab's view over it (view, reason, search, sort, groups)
// and the order in which its items are fixed. Pure functions of their inputs.

#include "core/types/MatchingEnums.h"
#include "database/schema/Records.h"
#include "views/review/ReviewEnums.h"
#include "views/review/ReviewReasonTexts.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel::views {

struct ReviewItem {
    ReviewSection section = ReviewSection::tv;
    QString path;
    std::optional<QString> displayPath;
    QString label;
    QList<ReviewReason> reasons;  // in display order, at least one
    QString fileName;
    std::optional<QString> rawShowName;  // episodes only, trimmed
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<QString> year;  // films only
    std::optional<QString> decisionText;
    std::optional<qint64> size;
    std::optional<QDateTime> addedAt;

    bool has(ReviewReason reason) const { return reasons.contains(reason); }
};

struct ReviewQueue {
    QList<ReviewItem> items;  // by lower-cased label, then path
    QHash<QString, db::LibraryEpisode> episodeRowsByPath;
    QHash<QString, db::LibraryMovie> filmRowsByPath;
    QHash<QString, QList<db::LibraryEpisode>> showEpisodes;  // show label -> every row of that show
    bool loading = false;
};

// The queue of all rows, without the paths the user decided on.
ReviewQueue buildReviewQueue(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                             const QSet<QString>& decidedPaths);

// matchNeedsDecision, groupNameGuessed, noEpisodeNumber, nameFromFolder.
const QList<ReviewReason>& reviewReasonDisplayOrder();
int reviewReasonOrder(ReviewReason reason);
QString reviewReasonText(ReviewReason reason, const std::optional<QString>& decisionText = std::nullopt);
QString reviewReasonLabel(ReviewReason reason);
// The decision text of a film, or of a show from all its rows; none: no decision asked.
std::optional<QString> filmDecisionText(const db::LibraryMovie& film);
std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& rows);
// The same over the rows at the given positions.
std::optional<QString> showDecisionText(const QList<db::LibraryEpisode>& episodes, const QList<int>& positions);

QString reviewItemTitle(const ReviewItem& item);
std::optional<QString> episodeCode(const ReviewItem& item);
int reviewReasonRank(const ReviewItem& item);
bool isShowLevelFix(const ReviewItem& item);
// "1 item", "3 items".
QString countWithNoun(qsizetype n, const QString& noun);

struct ReviewGroup {
    QString key;  // "<section>|<lower-cased title>"
    ReviewSection section = ReviewSection::tv;
    QString label;
    QList<ReviewItem> items;
};

struct ReviewViewModel {
    QList<ReviewItem> items;
    QList<ReviewGroup> groups;  // none when grouping is off
    int countAll = 0;
    int countTv = 0;
    int countMovies = 0;
    QSet<QString> foldableKeys;
};

struct ReviewViewSettings {
    ReviewView view = ReviewView::all;
    std::optional<ReviewReason> reasonFilter;
    QString searchText;
    ReviewSort sort = ReviewSort::show;
    bool grouped = true;
    bool operator==(const ReviewViewSettings&) const = default;
};

ReviewViewModel reviewViewModel(const QList<ReviewItem>& items, const ReviewViewSettings& settings);
bool matchesReviewSearch(const ReviewItem& item, const QString& loweredSearch);
// Whether a sorts before b.
bool compareReviewItems(const ReviewItem& a, const ReviewItem& b, ReviewSort sort);

// One line of the shown list: a group header or an item row.
struct ReviewListEntry {
    std::optional<ReviewGroup> group;  // a header when set
    bool unfolded = false;
    std::optional<ReviewItem> item;
    bool insideGroup = false;
};

struct ReviewFolds {
    QSet<QString> unfoldedGroups;
    QSet<QString> foldedWhileSearching;
};
QList<ReviewListEntry> flattenReviewEntries(const ReviewViewModel& model, const QString& searchText,
                                            const ReviewFolds& folds);

// The item to show after `path` leaves the list: the next shown path that is
// not skipped, else the nearest earlier one.
std::optional<QString> nextReviewItemAfter(const QStringList& shownPaths, const QString& path,
                                           const QSet<QString>& skip = {});

struct ReviewFixEntry {
    MatchIdKind kind = MatchIdKind::episode;
    QString label;
    QList<ReviewItem> items;
};
QList<ReviewFixEntry> fixEntriesFor(const QList<ReviewItem>& items);

// What the fix-match dialog is opened with for one entry.
struct FixMatchRequest {
    FixMatchKind kind = FixMatchKind::episode;
    std::optional<db::LibraryMovie> film;
    std::optional<db::LibraryEpisode> episode;
    std::optional<QString> showName;
    QList<db::LibraryEpisode> episodes;
    bool notAShow = false;
};
std::optional<FixMatchRequest> fixMatchRequestFor(const ReviewFixEntry& entry, const ReviewQueue& queue);
QString fixMatchRequestKey(const FixMatchRequest& request);
// The request again over the current rows, just before its dialog: none when
// its row (or every row of its show) has gone. A list that is not available
// (null) leaves the request as it was.
std::optional<FixMatchRequest> refreshFixMatchRequest(const FixMatchRequest& request,
                                                      const QList<db::LibraryEpisode>* episodes,
                                                      const QList<db::LibraryMovie>* films, const ReviewQueue& queue);

// The match fields of a row joined with bars, absent values as "null": two
// differ exactly when a fix changed what the library believes of the file.
QString matchSignature(const db::LibraryEpisode& row);
QString matchSignature(const db::LibraryMovie& row);

}  // namespace pel::views
