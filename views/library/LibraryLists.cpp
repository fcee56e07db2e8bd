// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/LibraryLists.h"

#include "naming/organise/FolderMap.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"

#include <QFileInfo>

#include <algorithm>

namespace pel::views {

namespace {
// Turns lists of film and episode rows into what a list view shows: filtered, ordered and grouped
// entries, their counts and the filter choices. The two memos split the work: `build` first calls
// `prepare`, which redoes the costly per-list part when the row storage, the row count or the
// names version differs, and then applies the filters to the kept results. Films and episodes are
// passed around as indexes into the caller's row list, so a result makes sense only beside the
// list it was built from. The free functions after the memos summarise shows and lay out one
// show's page, where rows are sorted, then filtered, then cut into season entries.
const QString kAll = QStringLiteral("All");

// Orders by UTF-16 code unit, not by locale, so "é" (0xE9) comes after "z" (0x7A). Callers pass
// text already lower-cased, which is what makes the resulting orders ignore case.
bool lessByKey(const QString& a, const QString& b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
}
}  // namespace

QString movieDisplayTitle(const db::FilmListRow& film, const ChosenFilmTitle& chosen)
{
    // The default argument is an empty std::function, and calling one throws, so it is tested
    // first. An empty name counts as no name, both here and for the row's own title, and the file
    // name is the last resort.
    if (chosen) {
        if (auto name = chosen(film.tmdbId, film.tvdbId); name && !name->isEmpty())
            return *name;
    }
    if (film.title && !film.title->isEmpty())
        return *film.title;
    return film.fileName();
}

// A badge overrules the status: a film with a badge label is not counted, whatever its status
// says. "Unknown" counts when the film has a TMDB id other than 0. `readFilms` spells out the same
// status test for `m_matched`, so a change to it belongs in both places.
bool countsAsMatched(const db::FilmListRow& film)
{
    const bool matched = film.matchStatus == QLatin1String("Matched") ||
                         (film.matchStatus == QLatin1String("Unknown") && film.tmdbId && *film.tmdbId != 0);
    return matched && !matchBadgeLabel(film);
}

QStringList movieGenreOptions(const QList<db::FilmListRow>& films)
{
    // Genres are told apart by exact text but sorted by their lower case, so "Drama" and "drama"
    // both stay, next to each other and in the order they were first seen.
    QSet<QString> seen;
    QStringList out;
    for (const db::FilmListRow& f : films)
        for (const QString& g : parseGenreList(f.genresJson))
            if (!seen.contains(g)) {
                seen.insert(g);
                out << g;
            }
    std::stable_sort(out.begin(), out.end(),
                     [](const QString& a, const QString& b) { return lessByKey(a.toLower(), b.toLower()); });
    return out;
}

bool passesTechnicalFilters(const std::optional<QString>& resolution, const std::optional<QString>& videoCodec,
                            bool isHdr, const std::optional<QString>& hdrFormat, const QString& resolutionFilter,
                            const QString& codecFilter, const QString& hdrFilter)
{
    // A missing resolution is compared as empty text, so such a row fails every named resolution.
    if (resolutionFilter != kAll && resolution.value_or(QString()) != resolutionFilter)
        return false;
    // A missing codec is compared as "Unknown", so that filter value finds it; a codec that is
    // present but empty keeps its empty text.
    if (codecFilter != kAll && (videoCodec ? *videoCodec : QStringLiteral("Unknown")) != codecFilter)
        return false;
    // "HDR" and "SDR" ask for the flag and ignore the format text. Any other value except "All"
    // asks for that exact format and ignores the flag, so a row without a format fails it.
    if (hdrFilter == QLatin1String("HDR"))
        return isHdr;
    if (hdrFilter == QLatin1String("SDR"))
        return !isHdr;
    if (hdrFilter != kAll)
        return hdrFormat && *hdrFormat == hdrFilter;
    return true;
}

namespace {

// Four UTF-16 units from `from` packed so that comparing the numbers compares
// the units in order; a shorter text pads with 0, which sorts first as a
// shorter text does.
quint64 packedUnits(QStringView text, qsizetype from)
{
    quint64 key = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const qsizetype at = from + i;
        // The first unit ends in the top 16 bits: "ab" from 0 gives 0x0061006200000000, and "abc"
        // gives 0x0061006200630000, which is larger. A start beyond the end of the text gives 0.
        key = (key << 16) | (at < text.size() ? text[at].unicode() : 0u);
    }
    return key;
}

// Numbers the distinct texts of one film field in the order they first
// appear; neighbouring films mostly repeat the value before.
class TextIds {
public:
    // Clearing the list here makes ids start again from 0, so ids handed out by an earlier run
    // over the same list no longer mean anything. The list is held by reference and must outlive
    // this object.
    explicit TextIds(QStringList& names) : m_names(names) { m_names.clear(); }
    int idOf(const QString& text)
    {
        // The repeat of the previous text is answered with one string comparison, without hashing.
        if (m_last >= 0 && m_names[m_last] == text)
            return m_last;
        auto it = m_ids.constFind(text);
        if (it == m_ids.cend()) {
            // The id is the list's size before the append, so it is the index at which the next
            // line stores the text.
            it = m_ids.insert(text, int(m_names.size()));
            m_names << text;
        }
        m_last = *it;
        return m_last;
    }

private:
    QStringList& m_names;
    QHash<QString, int> m_ids;
    int m_last = -1;
};

// The number a filter value asks for: any for "All", none when no film has it.
constexpr int kAnyId = -2;
// Kept apart from -1, which `m_hdrFormatOf` uses for a film without a format: if this were -1 too,
// a filter naming an absent format would list all films that have none.
constexpr int kNoId = -3;
int wantedId(const QString& filter, const QStringList& names)
{
    if (filter == kAll)
        return kAnyId;
    // The text is searched for once per build, after which each film costs one integer comparison.
    // An unlisted value gives an id no film carries, so the list comes out empty.
    const qsizetype at = names.indexOf(filter);
    return at >= 0 ? int(at) : kNoId;
}

}  // namespace

void MovieListMemo::prepare(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen, quint64 namesVersion)
{
    // Only the address and size of the row storage are compared, not the rows, so the cost does
    // not grow with the list. This relies on changed rows arriving as a new list, and on
    // `namesVersion` changing with the names, since `chosen` itself cannot be compared. `m_size`
    // starts at -1, so even an empty first list is prepared once.
    if (films.constData() != m_identity || films.size() != m_size || namesVersion != m_namesVersion) {
        m_namesVersion = namesVersion;
        remake(films, chosen);
    }
}

void MovieListMemo::remake(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen)
{
    ++m_rebuilds;
    m_identity = films.constData();
    m_size = films.size();
    // The order matters: `readFilms` fills the titles and sizes the per-film lists, `lowerTitles`
    // needs its total length for the shared buffer, and `sortByTitle` reads the lower-cased
    // titles.
    lowerTitles(readFilms(films, chosen));
    sortByTitle();
    m_badgedCount = int(std::count(m_badged.cbegin(), m_badged.cend(), true));
    m_matchedCount = int(std::count(m_matched.cbegin(), m_matched.cend(), true));
}

qsizetype MovieListMemo::readFilms(const QList<db::FilmListRow>& films, const ChosenFilmTitle& chosen)
{
    const qsizetype n = films.size();
    m_titles.resize(n);
    m_lowerAt.resize(n);
    m_genreListOf.resize(n);
    m_groupOf.resize(n);
    m_resolutionOf.resize(n);
    m_codecOf.resize(n);
    m_hdrFormatOf.resize(n);
    m_isHdr.resize(n);
    m_badged.resize(n);
    m_matched.resize(n);
    m_genreLists.clear();
    TextIds groups(m_groupNames), resolutions(m_resolutionNames), codecIds(m_codecNames), hdrFormats(m_hdrFormatNames);
    static const QString unknown = QStringLiteral("Unknown");
    static const QString noResolution;
    m_codecs = {kAll};
    m_hdrs = {kAll, QStringLiteral("HDR"), QStringLiteral("SDR")};
    QSet<QString> codecs, hdrs;
    QSet<QString> genres;
    QStringList allGenres;
    // Films share a handful of genre lists: each distinct text is parsed once.
    QHash<QString, int> parsedGenres;
    const QString* lastGenreText = nullptr;
    int lastParsed = -1;
    qsizetype textSize = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const db::FilmListRow& f = films[i];
        m_titles[i] = movieDisplayTitle(f, chosen);
        textSize += m_titles[i].size();
        // Static because `lastGenreText` keeps pointing at it after the iteration ends. Both
        // choices below are lasting strings, so the reference binds without a copy and the pointer
        // stays valid for the whole loop.
        static const QString noGenres;
        const QString& genreText = f.genresJson ? *f.genresJson : noGenres;
        // Becomes true only for the film that causes a genre text to be parsed. Later films with
        // the same text have no new genres to offer.
        bool firstOfItsList = false;
        // Neighbouring films mostly share their genre text, often the very same string.
        if (!lastGenreText || (lastGenreText->constData() != genreText.constData() && *lastGenreText != genreText)) {
            auto parsed = parsedGenres.constFind(genreText);
            firstOfItsList = parsed == parsedGenres.cend();
            if (firstOfItsList) {
                // The index is taken before the append on the next line, so it names the slot that
                // the parsed list is about to fill.
                parsed = parsedGenres.insert(genreText, int(m_genreLists.size()));
                m_genreLists << parseGenreList(f.genresJson);
            }
            lastParsed = *parsed;
            lastGenreText = &genreText;
        }
        m_genreListOf[i] = lastParsed;
        // Taken after the possible append above, because growing `m_genreLists` can move its
        // elements and leave an earlier reference dangling.
        const QStringList& genreList = m_genreLists[lastParsed];
        m_groupOf[i] = groups.idOf(genreList.isEmpty() ? unknown : genreList.first());
        m_resolutionOf[i] = resolutions.idOf(f.resolution ? *f.resolution : noResolution);
        m_codecOf[i] = codecIds.idOf(f.videoCodec ? *f.videoCodec : unknown);
        // A film without a format gets no id at all, unlike resolution and codec, where a missing
        // value is numbered as a text of its own.
        m_hdrFormatOf[i] = f.hdrFormat ? hdrFormats.idOf(*f.hdrFormat) : -1;
        m_isHdr[i] = f.isHdr;
        m_badged[i] = hasMatchBadge(f);
        // Reads `m_badged[i]`, so it has to follow the line above. A film is therefore never both
        // badged and matched.
        m_matched[i] = !m_badged[i] && (f.matchStatus == QLatin1String("Matched") ||
                                        (f.matchStatus == QLatin1String("Unknown") && f.tmdbId && *f.tmdbId != 0));
        // The choices hold the codecs that rows actually state, in order of first appearance;
        // missing and empty ones add no choice, although a missing one is numbered as "Unknown"
        // for filtering.
        if (f.videoCodec && !f.videoCodec->isEmpty() && !codecs.contains(*f.videoCodec)) {
            codecs.insert(*f.videoCodec);
            m_codecs << *f.videoCodec;
        }
        if (f.hdrFormat && !f.hdrFormat->isEmpty() && *f.hdrFormat != QLatin1String("None") &&
            !hdrs.contains(*f.hdrFormat)) {
            hdrs.insert(*f.hdrFormat);
            m_hdrs << *f.hdrFormat;
        }
        // The genre list was already gathered from an earlier film, so the set lookups are
        // skipped.
        if (!firstOfItsList)
            continue;
        for (const QString& g : genreList)
            if (!genres.contains(g)) {
                genres.insert(g);
                allGenres << g;
            }
    }
    std::stable_sort(allGenres.begin(), allGenres.end(),
                     [](const QString& a, const QString& b) { return lessByKey(a.toLower(), b.toLower()); });
    m_genreOptions = QStringList{kAll} + allGenres;
    return textSize;
}

void MovieListMemo::lowerTitles(qsizetype textSize)
{
    const qsizetype n = m_titles.size();
    // Lower-cased into one text: ASCII titles by a table (Qt's case mapping
    // looks every character up), the others by Qt; the few whose lower case
    // is longer than they are (some letters lower to two units) stand alone.
    m_lowerText = QString(textSize, Qt::Uninitialized);
    m_longerLower.clear();
    QChar* out = m_lowerText.data();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& t = m_titles[i];
        const char16_t* in = reinterpret_cast<const char16_t*>(t.constData());
        const qsizetype len = t.size();
        bool ascii = true;
        for (qsizetype k = 0; k < len; ++k) {
            const char16_t c = in[k];
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            // 'A' (65) becomes 'a' (97). If a later character proves not to be ASCII, what was
            // written so far does no harm: `written` has not moved, so the same place is
            // overwritten or cut off at the end.
            out[written + k] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        if (!ascii) {
            const QString lower = t.toLower();
            // `lowerTitle` cuts its view with the display title's length, so a lower case of
            // another length cannot live in the shared text. A one-unit title that lowers to two
            // units would lose its second one. Such a title is marked -1 and kept in the hash.
            if (lower.size() != len) {
                m_lowerAt[i] = -1;
                m_longerLower.insert(int(i), lower);
                continue;
            }
            std::copy(lower.constData(), lower.constData() + len, out + written);
        }
        m_lowerAt[i] = written;
        written += len;
    }
    // Drops the room counted for titles that went to `m_longerLower`.
    m_lowerText.truncate(written);
}

void MovieListMemo::sortByTitle()
{
    const qsizetype n = m_titles.size();
    // Titles often share a beginning ("The …"): the sort keys start after the
    // beginning every title shares, so most comparisons need only the keys.
    qsizetype common = n > 0 ? lowerTitle(0).size() : 0;
    for (qsizetype i = 1; i < n && common > 0; ++i) {
        const QStringView a = lowerTitle(0), b = lowerTitle(i);
        qsizetype k = 0;
        const qsizetype limit = std::min({common, a.size(), b.size()});
        while (k < limit && a[k] == b[k])
            ++k;
        // The shared length can only shrink, and the loop stops once it reaches 0. For "the a" and
        // "the b" it goes from 5 to 4, so the first key starts at the letter that differs.
        common = k;
    }
    struct Keyed {
        quint64 key;
        quint64 next;
        int film;
    };
    QList<Keyed> keyed(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView t = lowerTitle(i);
        // The two keys cover eight units after the shared beginning. With a shared length of 4
        // they hold units 4 to 7 and 8 to 11, and the comparison below reads the texts from unit
        // 12 on.
        keyed[i] = Keyed{packedUnits(t, common), packedUnits(t, common + 4), int(i)};
    }
    const qsizetype tail = common + 8;
    // Equal titles keep the list's order: the index breaks ties, which lets
    // the quicker unstable sort give the stable order.
    std::sort(keyed.begin(), keyed.end(), [this, tail](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.next != b.next)
            return a.next < b.next;
        const QStringView ta = lowerTitle(a.film), tb = lowerTitle(b.film);
        // Reached when both keys are equal, so only units from `tail` on can still differ. If
        // neither title is that long, there is nothing left to compare. `mid` is given at most the
        // title's size, so a shorter title yields an empty rest and sorts first.
        const int c = ta.size() > tail || tb.size() > tail
                          ? QStringView(ta)
                                .mid(std::min(tail, ta.size()))
                                .compare(QStringView(tb).mid(std::min(tail, tb.size())), Qt::CaseSensitive)
                          : 0;
        return c < 0 || (c == 0 && a.film < b.film);
    });
    m_sorted.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        m_sorted[i] = keyed[i].film;
}

MovieListView MovieListMemo::build(const QList<db::FilmListRow>& films, const MovieFilters& f,
                                   const QHash<QString, int>& copiesByPath, const ChosenFilmTitle& chosen,
                                   quint64 namesVersion)
{
    // Has to come first: everything below indexes the memo's per-film lists with positions in
    // `films`.
    prepare(films, chosen, namesVersion);
    MovieListView v;
    v.total = int(films.size());
    v.codecChoices = m_codecs;
    v.hdrChoices = m_hdrs;
    v.genreChoices = m_genreOptions;
    // The counts of the list itself are the memo's; only the copies are
    // looked up, and only while a duplicate scan is loaded.
    if (!copiesByPath.isEmpty())
        for (const db::FilmListRow& film : films)
            if (copiesByPath.contains(film.filePath))
                ++v.duplicateCount;
    v.needsDecisionCount = m_badgedCount;
    v.matchedCount = m_matchedCount;
    // With no badged and no matched film, the two match filters are ignored instead of emptying
    // the list. The duplicates filter is likewise ignored when no film has copies.
    const bool matchOffered = v.needsDecisionCount > 0 || v.matchedCount > 0;
    // A genre that this list does not have is ignored, whereas an absent resolution, codec or HDR
    // format matches no film. "All" is excluded explicitly because it is itself one of the
    // options.
    const bool genreOffered = f.genre != kAll && m_genreOptions.contains(f.genre);
    const QString search = f.searchText.toLower();
    const int resolution = wantedId(f.resolution, m_resolutionNames);
    const int codec = wantedId(f.codec, m_codecNames);
    const bool hdrOnly = f.hdr == QLatin1String("HDR"), sdrOnly = f.hdr == QLatin1String("SDR");
    const int hdrFormat = hdrOnly || sdrOnly ? kAnyId : wantedId(f.hdr, m_hdrFormatNames);
    const bool anyFilter = (f.duplicatesOnly && v.duplicateCount > 0) || (f.needsMatchOnly && matchOffered) ||
                           (f.matchedOnly && matchOffered) || !search.isEmpty() || resolution != kAnyId ||
                           codec != kAnyId || hdrOnly || sdrOnly || hdrFormat != kAnyId || genreOffered;
    // Without a filter every film shows, in title order: the memo's order is shared.
    const QList<int> toFilter = anyFilter ? m_sorted : QList<int>();
    if (anyFilter)
        v.shown.reserve(toFilter.size());
    else
        v.shown = m_sorted;
    // Walks the films in title order, so `shown` needs no sorting of its own. The film's row is
    // read only for the duplicates test; the other tests use the memo's compact lists.
    for (int i : toFilter) {
        if (f.duplicatesOnly && v.duplicateCount > 0 && !copiesByPath.contains(films[i].filePath))
            continue;
        if (f.needsMatchOnly && matchOffered && !m_badged[i])
            continue;
        // Together with the test above, asking for both badged and matched films lists nothing,
        // since the two sets do not overlap.
        if (f.matchedOnly && matchOffered && !m_matched[i])
            continue;
        if (!search.isEmpty() && !lowerTitle(i).contains(search))
            continue;
        if ((resolution != kAnyId && m_resolutionOf[i] != resolution) || (codec != kAnyId && m_codecOf[i] != codec))
            continue;
        if ((hdrOnly && !m_isHdr[i]) || (sdrOnly && m_isHdr[i]) ||
            (hdrFormat != kAnyId && m_hdrFormatOf[i] != hdrFormat))
            continue;
        if (genreOffered && !m_genreLists[m_genreListOf[i]].contains(f.genre))
            continue;
        v.shown << i;
    }
    if (!f.groupByGenre) {
        v.entries.reserve(v.shown.size());
        for (int i : v.shown)
            v.entries.append(MovieEntry{false, i, {}, 0, false});
        return v;
    }
    QList<int> order;  // groups by their first shown film
    // Sized for all groups of the list, so a group id can index it directly. Groups that the
    // filters leave empty never enter `order` and get no header.
    QList<QList<int>> groups(m_groupNames.size());
    for (int i : v.shown) {
        QList<int>& members = groups[m_groupOf[i]];
        if (members.isEmpty())
            order << m_groupOf[i];
        members.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
        const QString &a = m_groupNames[x], &b = m_groupNames[y];
        // "Unknown" goes last whatever its spelling would give: when exactly one side is
        // "Unknown", x comes first if y is that one.
        const bool ua = a == QLatin1String("Unknown"), ub = b == QLatin1String("Unknown");
        if (ua != ub)
            return ub;
        return lessByKey(a.toLower(), b.toLower());
    });
    for (int id : order) {
        const QString& g = m_groupNames[id];
        const QList<int>& members = groups[id];
        const bool collapsed = f.collapsedGenres.contains(g);
        // A folded group adds just its header, and its films still count there and remain in
        // `shown`. Groups of 3 and 2 films with the first folded give 1 + 1 + 2 = 4 entries.
        v.entries.append(MovieEntry{true, -1, g, int(members.size()), collapsed});
        if (!collapsed)
            for (int i : members)
                v.entries.append(MovieEntry{false, i, g, 0, false});
    }
    return v;
}

void ShowListMemo::prepare(const QList<db::EpisodeListRow>& rows, const QHash<qint64, QString>& seriesNames,
                           quint64 namesVersion)
{
    // The work has two stages. New rows redo the grouping and badges as well as the names, while a
    // new names version redoes only the names and their order, and does not count as a rebuild.
    const bool regroup = rows.constData() != m_identity || rows.size() != m_size;
    if (regroup) {
        ++m_rebuilds;
        m_identity = rows.constData();
        m_size = rows.size();
        m_grouping = groupShowsForTab(rows);
        m_badgeOf.clear();
        m_matched.clear();
        QList<const db::EpisodeListRow*> showRows;
        for (auto it = m_grouping.rowsByShow.cbegin(); it != m_grouping.rowsByShow.cend(); ++it) {
            showRows.clear();
            bool anyMatched = false;
            for (int i : it.value()) {
                showRows << &rows[i];
                anyMatched = anyMatched || rows[i].matchStatus == QLatin1String("Matched");
            }
            // The label is asked of all the show's rows together and wins over a match: a show
            // with a badge is not recorded as matched, even if some rows are. Without one, a
            // single "Matched" row is enough.
            if (auto badge = showMatchBadgeLabel(showRows))
                m_badgeOf.insert(it.key(), *badge);
            else if (anyMatched)
                m_matched.insert(it.key());
        }
    }
    if (regroup || namesVersion != m_namesVersion) {
        m_namesVersion = namesVersion;
        // Must be set before the loop below, because `displayName` looks keys up here and falls
        // back to the key itself.
        m_displayNames = showDisplayNames(m_grouping, seriesNames);
        m_byName.clear();
        m_byName.reserve(m_grouping.showKeys.size());
        for (const QString& key : std::as_const(m_grouping.showKeys))
            m_byName.append({displayName(key).toLower(), key});
        // Shows whose lower-cased names are equal keep their order from the grouping.
        std::stable_sort(m_byName.begin(), m_byName.end(),
                         [](const auto& a, const auto& b) { return lessByKey(a.first, b.first); });
    }
}

ShowListView ShowListMemo::build(const QList<db::EpisodeListRow>& rows, const ShowFilters& f,
                                 const QHash<QString, int>& copiesByPath, const QHash<qint64, QString>& seriesNames,
                                 quint64 namesVersion)
{
    prepare(rows, seriesNames, namesVersion);
    ShowListView v;
    v.codecChoices = QStringList{kAll} + m_grouping.codecOptions;
    v.hdrChoices = QStringList{kAll} + m_grouping.hdrOptions;
    v.totalShows = int(m_grouping.showKeys.size());
    QStringList keys;
    // Any of these filters can drop part of a show's rows, so the badges made over all rows no
    // longer apply and are worked out again from the rows that pass.
    const bool technical = f.resolution != kAll || f.codec != kAll || f.hdr != kAll;
    if (technical) {
        for (int i = 0; i < rows.size(); ++i) {
            const db::EpisodeListRow& r = rows[i];
            if (!passesTechnicalFilters(r.resolution, r.videoCodec, r.isHdr, r.hdrFormat, f.resolution, f.codec, f.hdr))
                continue;
            const QString& key = m_grouping.keyOfRow[i];
            auto it = v.rowsByShow.find(key);
            // A show enters `keys` with its first passing row, so shows without one are left out,
            // though `totalShows` still counts them.
            if (it == v.rowsByShow.end()) {
                keys << key;
                it = v.rowsByShow.insert(key, {});
            }
            it->append(i);
            ++v.episodeCount;
        }
        QList<const db::EpisodeListRow*> showRows;
        for (const QString& key : std::as_const(keys)) {
            showRows.clear();
            bool anyMatched = false;
            for (int i : v.rowsByShow[key]) {
                showRows << &rows[i];
                anyMatched = anyMatched || rows[i].matchStatus == QLatin1String("Matched");
            }
            if (auto badge = showMatchBadgeLabel(showRows))
                v.badgeOf.insert(key, *badge);
            else if (anyMatched)
                v.matched.insert(key);
        }
    } else {
        v.rowsByShow = m_grouping.rowsByShow;
        keys = m_grouping.showKeys;
        v.episodeCount = int(rows.size());
        // Every row of every show: the badges made with the grouping hold.
        v.badgeOf = m_badgeOf;
        v.matched = m_matched;
    }
    // Uses the whole grouping and all rows, so a show can count as having duplicates because of a
    // row that the technical filters drop.
    v.duplicates = duplicatesPerShow(m_grouping, rows, copiesByPath);
    // Depends on `badgeOf` and `matched`, so it is read after both branches have filled them.
    // Under technical filters it reflects the remaining rows alone.
    const bool matchOffered = v.matchChoiceOffered();
    const QString q = f.searchText.toLower();
    const auto listedOf = [&](const QString& key, const QString& lowerName) {
        if (f.needsMatchOnly && matchOffered && !v.badgeOf.contains(key))
            return false;
        if (f.matchedOnly && matchOffered && !v.matched.contains(key))
            return false;
        if (f.duplicatesOnly && !v.duplicates.isEmpty() && !v.duplicates.contains(key))
            return false;
        // The show key is searched as well as the display name, so a show can still be found by
        // its key when a different name is displayed.
        return q.isEmpty() || lowerName.contains(q) || key.toLower().contains(q);
    };
    if (!technical) {
        // Every show: the order by name made with the names holds.
        v.listed.reserve(m_byName.size());
        for (const auto& [lower, key] : std::as_const(m_byName))
            if (listedOf(key, lower))
                v.listed << key;
        return v;
    }
    // `keys` is in the order of the first passing rows here, so the shows that remain are sorted
    // by name afresh.
    QList<std::pair<QString, QString>> listed;
    for (const QString& key : keys) {
        const QString lowerName = displayName(key).toLower();
        if (listedOf(key, lowerName))
            listed.append({lowerName, key});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return lessByKey(a.first, b.first); });
    for (const auto& [lower, key] : listed)
        v.listed << key;
    return v;
}

ShowSummary summarizeShow(const QList<const db::EpisodeListRow*>& rows, const QSet<QString>& audioFlagged,
                          const QSet<QString>& shrinkable)
{
    ShowSummary s;
    s.rows = rows;
    QList<std::optional<qint64>> tvdb, tmdb;
    tvdb.reserve(rows.size());
    tmdb.reserve(rows.size());
    for (const db::EpisodeListRow* r : rows) {
        // Missing files add no attention marks, yet their series ids below still take part in
        // choosing the most common one.
        if (!r->isMissing)
            s.attention = s.attention.plus(attentionOf(*r, audioFlagged, shrinkable));
        tvdb << r->seriesTvdbId;
        tmdb << r->seriesTmdbId;
    }
    s.tvdbId = mostCommonValue(tvdb);
    s.tmdbId = mostCommonValue(tmdb);
    return s;
}

ShowSummaries summarizeShows(const QList<db::EpisodeListRow>& rows, const QHash<QString, QList<int>>& rowsByShow,
                             const QSet<QString>& audioFlagged, const QSet<QString>& shrinkable, quint64 flagsVersion)
{
    ShowSummaries out;
    // QList shares its storage on copy, so this keeps the very rows that the pointers below refer
    // to alive, and `rowsIdentity` is the address of that same storage.
    out.rowList = rows;
    out.rowsIdentity = rows.constData();
    out.rowCount = rows.size();
    out.flagsVersion = flagsVersion;
    out.byShow.reserve(rowsByShow.size());
    for (auto it = rowsByShow.cbegin(); it != rowsByShow.cend(); ++it) {
        QList<const db::EpisodeListRow*> showRows;
        showRows.reserve(it.value().size());
        for (int i : it.value())
            showRows << &rows[i];
        out.byShow.insert(it.key(), summarizeShow(showRows, audioFlagged, shrinkable));
    }
    return out;
}

int showMissingCount(const QList<const db::EpisodeListRow*>& rows, const QHash<qint64, int>& missingBySeries)
{
    // Without a report no row need be read (each is a cache miss in a large list).
    if (missingBySeries.isEmpty())
        return 0;
    for (const db::EpisodeListRow* r : rows)
        if (r->seriesTvdbId)
            return missingBySeries.value(*r->seriesTvdbId);
    return 0;
}

QString seasonLabel(int season)
{
    return season == 0 ? QStringLiteral("Specials") : QStringLiteral("Season %1").arg(season);
}

QStringList seasonFilterOptions(const QSet<int>& seasons)
{
    // With fewer than two seasons there is nothing to choose between. Otherwise seasons 0, 1 and 2
    // give "All", "Season 1", "Season 2", "Specials": season 0 sorts first by number but is
    // offered last.
    if (seasons.size() < 2)
        return {kAll};
    QList<int> sorted(seasons.cbegin(), seasons.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList out{kAll};
    for (int s : sorted)
        if (s != 0)
            out << seasonLabel(s);
    if (seasons.contains(0))
        out << seasonLabel(0);
    return out;
}

int seasonOf(const db::EpisodeListRow& row)
{
    // A row without a season number falls into season 0 and is thus labelled and grouped with the
    // specials.
    return int(row.season.value_or(0));
}

QList<int> sortedPageRows(const QList<db::EpisodeListRow>& rows, const QList<int>& showRows)
{
    QList<int> out = showRows;
    // Stable, so rows with the same season and episode keep the order they had in `showRows`.
    // Season 0 comes first here; `seasonListEntries` moves it to the end.
    std::stable_sort(out.begin(), out.end(), [&rows](int a, int b) {
        const qint64 sa = rows[a].season.value_or(0), sb = rows[b].season.value_or(0);
        if (sa != sb)
            return sa < sb;
        return rows[a].episode.value_or(0) < rows[b].episode.value_or(0);
    });
    return out;
}

QList<int> listedPageRows(const QList<db::EpisodeListRow>& rows, const QList<int>& pageRows, const PageFilters& f,
                          const QHash<QString, int>& copiesByPath)
{
    // Counted over the whole page before the other filters. If the page has no copies,
    // `duplicatesOnly` is ignored; if it has some but not in the chosen season, the list is empty.
    int duplicates = 0;
    if (!copiesByPath.isEmpty())
        for (int i : pageRows)
            if (copiesByPath.contains(rows[i].filePath))
                ++duplicates;
    QList<int> out;
    for (int i : pageRows) {
        const db::EpisodeListRow& r = rows[i];
        // The filter holds a label, not a number, so labels are compared and must come from
        // `seasonLabel`, as those in `seasonFilterOptions` do.
        if (f.season != kAll && seasonLabel(seasonOf(r)) != f.season)
            continue;
        if (f.duplicatesOnly && duplicates > 0 && !copiesByPath.contains(r.filePath))
            continue;
        if (f.needsDecisionOnly && !isAttentionStatus(r.matchStatus))
            continue;
        out << i;
    }
    return out;
}

QList<SeasonEntry> seasonListEntries(const QList<db::EpisodeListRow>& rows, const QList<int>& listed,
                                     const QSet<int>& folded)
{
    QSet<int> seasons;
    for (int i : listed)
        seasons.insert(seasonOf(rows[i]));
    QList<SeasonEntry> out;
    // A single season needs no header, and `folded` is not consulted, so its rows cannot be hidden
    // without a header to unfold them.
    if (seasons.size() < 2) {
        for (int i : listed)
            out.append(SeasonEntry{false, seasonOf(rows[i]), 0, i});
        return out;
    }
    // The numbered seasons in their listed order, followed by season 0. Rows of seasons 0, 1, 1, 2
    // become 1, 1, 2, 0.
    QList<int> ordered;
    QHash<int, int> counts;
    for (int i : listed) {
        counts[seasonOf(rows[i])] += 1;
        if (seasonOf(rows[i]) != 0)
            ordered << i;
    }
    for (int i : listed)
        if (seasonOf(rows[i]) == 0)
            ordered << i;
    // An optional because every int, 0 included, can be a real season, so no number could stand
    // for "none yet".
    std::optional<int> previous;
    for (int i : ordered) {
        const int s = seasonOf(rows[i]);
        // A header is made whenever the season changes, so rows of one season must lie together in
        // `listed`, as `sortedPageRows` leaves them; otherwise a season would get several headers.
        if (!previous || *previous != s)
            out.append(SeasonEntry{true, s, counts.value(s), -1});
        previous = s;
        // A folded season keeps its header and count but adds no rows. With rows of seasons 1, 1,
        // 2, 0 and season 1 folded, the result is three headers and two rows.
        if (!folded.contains(s))
            out.append(SeasonEntry{false, s, 0, i});
    }
    return out;
}

}  // namespace pel::views
