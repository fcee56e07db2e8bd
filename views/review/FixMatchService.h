// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing what the user says a show, film or episode really is: every row a
// fix touches carries the user's decision, exactly one provider id, and the
// automatic identification of that subject is forgotten. A fix never moves or
// renames a file; its outcome offers the files to the Sortbay instead.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

namespace views {

struct FixMatchServices {
    db::AppDatabase* database = nullptr;
    // Written after the commit; a failure there reaches the user though the change stays.
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;
    std::function<void()> refreshStatsCache;  // started, never awaited
    std::function<QDateTime()> now;           // none: the clock
    // Writes an audit entry inside a fix's own transaction (the chosen names
    // a rematch drops); none: those entries are logged as not written.
    std::function<QCoro::Task<>(db::AppDatabase& tx, QString operation, QString target, Json details)>
        auditInTransaction;
    // Told, after the commit, the chosen names a fix removed because they
    // belonged to the old match; none: nobody is told.
    std::function<void(QStringList names)> onDropped;
};

// The dialog's result; none at all means the user closed it without a change.
struct FixMatchOutcome {
    bool skipped = false;
    QString message;
    QStringList pathsToQueue;
    bool queuedInSortbay = false;
    bool reidentifyLibrary = false;
    bool warning = false;
    bool markedCorrect = false;
};

// One search result as a fix reads it.
struct FixMatchChoice {
    QString name;
    QString provider;  // "tvdb" or "tmdb"
    qint64 providerId = 0;
    std::optional<int> year;
    std::optional<QString> overview;
    std::optional<QString> imageUrl;
};

// Nothing when the record has no usable provider id.
std::optional<FixMatchChoice> fixMatchChoiceOf(const Json& record);

// The names plus one more, each once, in that order, without blank ones.
QStringList collectShowNames(const QStringList& names, const QString& more);
// The non-blank `show_name` of each row, untrimmed.
QStringList itemEpisodeShowNames(const QList<db::LibraryEpisode>& rows);

// The episode rows changed; 0 (and nothing written) when no row carries one of the names.
QCoro::Task<int> fixMatchShow(FixMatchServices services, QString oldShowName, QStringList itemShowNames,
                              FixMatchChoice choice);
// 1, or 0 when the film row is gone.
QCoro::Task<int> fixMatchMovie(FixMatchServices services, qint64 movieId, FixMatchChoice choice);
// 1, or 0 when the episode row is gone. A blank show name keeps the show.
QCoro::Task<int> fixMatchEpisode(FixMatchServices services, qint64 episodeId, qint64 season, qint64 episode,
                                 std::optional<QString> newShowName, std::optional<qint64> showTvdbId,
                                 std::optional<qint64> showTmdbId);
// Home-media rows made episodes of the chosen show (`asTv`) or films of the
// chosen film, with the user's mark; the number moved (0 when none is left).
QCoro::Task<int> promoteHomeVideos(FixMatchServices services, QList<qint64> mediaItemIds, bool asTv,
                                   FixMatchChoice choice);
// The files of a show leave their episode rows and wait in the Sortbay queue
// as new items, to be identified from scratch; files missing on disk keep
// their rows, files already queued are not queued twice. The number sent.
QCoro::Task<int> dissolveShowToSortbay(FixMatchServices services, QString showName, QStringList itemShowNames);
// "Sent 3 files to the Sortbay to re-identify."
QString sentToSortbayMessage(int files);
// "Moved 2 files to TV Shows as "Trip". Send them to the Sortbay if their names should follow."
QString homeVideosMovedMessage(int files, bool asTv, const QString& name);
// The user's decision on the rows as they stand, nothing else.
QCoro::Task<> confirmMatch(FixMatchServices services, std::optional<qint64> episodeId, std::optional<qint64> movieId,
                           std::optional<QString> showName, QStringList itemShowNames);

// One episode row per show name (trimmed), the first with a TheTVDB id where
// the name has one: the shows an episode can be moved to.
QCoro::Task<QList<db::LibraryEpisode>> libraryShowRows(db::AppDatabase& database);

// The outcomes' sentences.
QString filmFixedMessage(const QString& name);
QString showFixedMessage(const QString& name, int episodes);
QString episodeFixedMessage(qint64 season, qint64 episode, const std::optional<QString>& newShow);
// "S01E02": at least two digits each.
QString episodeCodeText(qint64 season, qint64 episode);

}  // namespace views
}  // namespace pel
