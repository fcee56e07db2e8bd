// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Movies and TV Shows tabs list: filters, order, groups and counts as
// pure functions over the live row lists. Each tab keeps one memo whose
// expensive parts (sort keys, show grouping) are recomputed only when a new
// row list arrives; typing, selecting and toggling reuse them.

#include "database/queries/LibraryListRows.h"
#include "database/schema/Records.h"
#include "views/library/AttentionFlags.h"
#include "views/library/ShowGrouping.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pel::views {

// The chosen name for a film's ids, or none.
using ChosenFilmTitle =
    std::function<std::optional<QString>(std::optional<qint64> tmdbId, std::optional<qint64> tvdbId)>;

QString movieDisplayTitle(const db::FilmListRow& film, const ChosenFilmTitle& chosen = {});
bool countsAsMatched(const db::FilmListRow& film);
QStringList movieGenreOptions(const QList<db::FilmListRow>& films);

enum class ViewMode { list, cards };

// The filters both tabs share.
struct ListFilterValues {
    QString searchText;
    QString resolution = QStringLiteral("All");
    QString codec = QStringLiteral("All");
    QString hdr = QStringLiteral("All");
    bool needsMatchOnly = false;
    bool matchedOnly = false;
    bool duplicatesOnly = false;
};

struct MovieFilters : ListFilterValues {
    QString genre = QStringLiteral("All");
    bool groupByGenre = false;
    QSet<QString> collapsedGenres;
};

// One line of the films list: a genre header or a film (index into all films).
struct MovieEntry {
    bool isHeader = false;
    int film = -1;
    QString genre;       // header
    int genreCount = 0;  // header: every film of the group, shown or folded
    bool collapsed = false;
};

struct MovieListView {
    QList<MovieEntry> entries;  // the list view's lines
    QList<int> shown;           // films passing the filters, in order
    int total = 0;
    int duplicateCount = 0;
    int needsDecisionCount = 0;
    int matchedCount = 0;
    QStringList codecChoices;  // "All" first
    QStringList hdrChoices;
    QStringList genreChoices;
};

// Keeps the per-list work (display titles, sort keys, badges, options) for
// one row list, and applies the filters to it.
class MovieListMemo {
public:
    // The per-film work for a row list, as `build` does it when the list or
    // the names are new. Pure over its arguments (`chosen` included), so a
    // large list can be prepared on a pool thread into a memo of its own.
    void prepare(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen, quint64 namesVersion);
    // `namesVersion` changes whenever the chosen names do, which redoes the
    // per-film work as a new row list does.
    MovieListView build(const QList<db::FilmListRow>& films, const MovieFilters& filters,
                        const QHash<QString, int>& copiesByPath, const ChosenFilmTitle& chosen = {},
                        quint64 namesVersion = 0);
    const QString& displayTitle(int film) const { return m_titles[film]; }
    // Every film's display title, in the list's order.
    const QList<QString>& displayTitles() const { return m_titles; }
    int rebuilds() const { return m_rebuilds; }

private:
    void remake(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen);
    // Each film's title, facts and the options they offer; returns the
    // titles' total length.
    qsizetype readFilms(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen);
    // The lower-cased titles, into one text of at most `textSize` units.
    void lowerTitles(qsizetype textSize);
    // Every film by its lower-cased title.
    void sortByTitle();

    const void* m_identity = nullptr;
    qsizetype m_size = -1;
    quint64 m_namesVersion = 0;
    QStringView lowerTitle(qsizetype film) const
    {
        const qsizetype at = m_lowerAt[film];
        return at >= 0 ? QStringView(m_lowerText).mid(at, m_titles[film].size())
                       : QStringView(*m_longerLower.constFind(int(film)));
    }

    QList<QString> m_titles;
    // Every lower-cased title in one text (one allocation, not one per film),
    // each starting at its offset with its display title's length.
    QString m_lowerText;
    QList<qsizetype> m_lowerAt;  // -1: in m_longerLower
    // The few titles whose lower case is longer than they are.
    QHash<int, QString> m_longerLower;
    QList<int> m_sorted;  // every film, by lower-cased display title
    // Per film, the few facts the filters and groups read, as numbers into
    // the distinct values: the filters walk the films in title order, and
    // reaching into each film's record there costs a cache miss per film.
    QList<int> m_genreListOf;  // into m_genreLists
    QList<QStringList> m_genreLists;
    QList<int> m_groupOf;  // into m_groupNames: the first genre, or "Unknown"
    QStringList m_groupNames;
    QList<int> m_resolutionOf;  // into m_resolutionNames; no value counts as ""
    QStringList m_resolutionNames;
    QList<int> m_codecOf;  // into m_codecNames; no codec counts as "Unknown"
    QStringList m_codecNames;
    QList<int> m_hdrFormatOf;  // into m_hdrFormatNames; -1: no format
    QStringList m_hdrFormatNames;
    QList<bool> m_isHdr;
    QList<bool> m_badged;
    QList<bool> m_matched;
    int m_badgedCount = 0;
    int m_matchedCount = 0;
    QStringList m_codecs, m_hdrs, m_genreOptions;
    int m_rebuilds = 0;
};

bool passesTechnicalFilters(const std::optional<QString>& resolution, const std::optional<QString>& videoCodec,
                            bool isHdr, const std::optional<QString>& hdrFormat, const QString& resolutionFilter,
                            const QString& codecFilter, const QString& hdrFilter);

struct ShowFilters : ListFilterValues {};

struct ShowListView {
    QStringList listed;                     // show keys, by lower-cased display name
    QHash<QString, QList<int>> rowsByShow;  // the shows after the technical filters
    QHash<QString, QString> badgeOf;        // needs-decision shows and their label
    QSet<QString> matched;
    QHash<QString, int> duplicates;  // over every row of a show
    int totalShows = 0;
    int episodeCount = 0;      // rows passing the technical filters
    QStringList codecChoices;  // "All" first
    QStringList hdrChoices;
    bool matchChoiceOffered() const { return !badgeOf.isEmpty() || !matched.isEmpty(); }
};

class ShowListMemo {
public:
    // The grouping and display names for a row list, as `build` makes them
    // when the list is new. Pure over its arguments, so a large list can be
    // prepared on a pool thread into a memo of its own that the tab then
    // takes: `build` over the same list reuses it.
    void prepare(const QList<db::EpisodeListRow>& rows, const QHash<qint64, QString>& seriesNames = {},
                 quint64 namesVersion = 0);
    // `namesVersion` changes whenever the series names do.
    ShowListView build(const QList<db::EpisodeListRow>& rows, const ShowFilters& filters,
                       const QHash<QString, int>& copiesByPath, const QHash<qint64, QString>& seriesNames = {},
                       quint64 namesVersion = 0);
    const ShowListGrouping& grouping() const { return m_grouping; }
    // The display name of a show key.
    QString displayName(const QString& key) const { return m_displayNames.value(key, key); }
    int rebuilds() const { return m_rebuilds; }

private:
    const void* m_identity = nullptr;
    qsizetype m_size = -1;
    ShowListGrouping m_grouping;
    // Each show's badge, or that it is matched, over all of its rows: what a
    // build without technical filters lists, made once per row list.
    QHash<QString, QString> m_badgeOf;
    QSet<QString> m_matched;
    quint64 m_namesVersion = 0;
    QHash<QString, QString> m_displayNames;
    // Every show key with its lower-cased display name, in the list's order.
    QList<std::pair<QString, QString>> m_byName;
    int m_rebuilds = 0;
};

// What a show's card says of the rows it lists: the rows, the attention
// marks of their files and their most common series ids.
struct ShowSummary {
    QList<const db::EpisodeListRow*> rows;
    AttentionFlags attention;
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
};
ShowSummary summarizeShow(const QList<const db::EpisodeListRow*>& rows, const QSet<QString>& audioFlagged,
                          const QSet<QString>& shrinkable);

// Every show's summary over one row list and one version of the flagged
// files. Pure over its arguments: a large list's is made on a pool thread and
// used while both still hold.
struct ShowSummaries {
    // Held so that its rows stay where the summaries point, and no other list
    // can take its place in memory.
    QList<db::EpisodeListRow> rowList;
    const void* rowsIdentity = nullptr;
    qsizetype rowCount = -1;
    quint64 flagsVersion = 0;
    QHash<QString, ShowSummary> byShow;

    bool holdsFor(const QList<db::EpisodeListRow>& rows, quint64 version) const
    {
        return rowsIdentity == rows.constData() && rowCount == rows.size() && flagsVersion == version;
    }
};
ShowSummaries summarizeShows(const QList<db::EpisodeListRow>& rows, const QHash<QString, QList<int>>& rowsByShow,
                             const QSet<QString>& audioFlagged, const QSet<QString>& shrinkable, quint64 flagsVersion);

// A show's missing episodes: the count of the series TheTVDB id of its first
// row that has one; 0 when none has or that id has no count.
int showMissingCount(const QList<const db::EpisodeListRow*>& rows, const QHash<qint64, int>& missingBySeries);

// The show page.
QString seasonLabel(int season);
QStringList seasonFilterOptions(const QSet<int>& seasons);
int seasonOf(const db::EpisodeListRow& row);
// Rows sorted by season, then episode (missing numbers count as 0).
QList<int> sortedPageRows(const QList<db::EpisodeListRow>& rows, const QList<int>& showRows);

struct PageFilters {
    QString season = QStringLiteral("All");
    bool needsDecisionOnly = false;
    bool duplicatesOnly = false;
};
QList<int> listedPageRows(const QList<db::EpisodeListRow>& rows, const QList<int>& pageRows, const PageFilters& filters,
                          const QHash<QString, int>& copiesByPath);

struct SeasonEntry {
    bool isHeader = false;
    int season = 0;
    int count = 0;  // header: listed rows of that season
    int row = -1;   // row index
};
QList<SeasonEntry> seasonListEntries(const QList<db::EpisodeListRow>& rows, const QList<int>& listed,
                                     const QSet<int>& folded);

}  // namespace pel::views
