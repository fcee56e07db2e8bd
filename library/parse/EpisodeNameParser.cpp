// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/EpisodeNameParser.h"

#include "core/text/TitleText.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParseRegex.h"
#include "library/parse/TitleCleanup.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace pel {

namespace episode_detail {

// Turns a TV file name and its path into a ParsedContext holding show, season, episodes, part,
// candidate title and year. The first reading splits the stem into tokens, gives each a TokType,
// and folds the resulting entries into a TokenReading whose positions divide show name, marker,
// episode title and release tags. A token reading with season and episode is then completed from
// the folder names. Otherwise a second reading searches the whole stem with regular expressions
// and takes the text on either side of the marker it finds. The positions in a TokenReading index
// the entry list, while those in a StemMarker are offsets into the searched text, so the two must
// not be mixed.
enum class TokType { W, SE, S, E, N, P, Q, Y, T, D };

// One typed token. Which fields count depends on the type: season belongs to SE, S and N, episodes
// to SE, E and N, partLetter to SE and E, and part to P. The value -1 means not set.
struct Entry {
    TokType type = TokType::W;
    QString text;
    int season = -1;
    QList<int> episodes;
    QString partLetter;
    int part = -1;
};

// Part tokens are left out, so a "pt1" moves neither end of the marker range that readMarkers
// records.
bool isMarker(TokType t)
{
    return t == TokType::SE || t == TokType::S || t == TokType::E || t == TokType::N;
}

// Splits at runs of dots, whitespace, hyphens and underscores. "S01-E02" therefore arrives as two
// tokens, which the separate S and E types put back together, while brackets stay attached to
// their token.
QStringList tokensOf(const QString& stem)
{
    QStringList out;
    for (const QString& piece : PEL_RE(R"([.\s\-_]+)", "").split(stem)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool isYear(const QString& s)
{
    return yearTokenPattern().test(s);
}

// Collects the digits that follow an "e", so "S01E02E03" gives 2 and 3 and the season digits are
// passed over.
QList<int> episodeNumbersIn(const QString& token)
{
    QList<int> out;
    for (const EcmaMatch& m : PEL_RE(R"([eE](\d{1,3}))", "g").matchAll(token))
        out << m.captured(1).toInt();
    return out;
}

// The order of the tests decides the type, since the first match wins: markers come before
// resolutions, years and tags, and bare three or four digit numbers come near the end. The result
// can be longer than the token list, because a word glued to its marker becomes two entries, so
// token indexes don't carry over to entries.
std::vector<Entry> typeTokens(const QStringList& tokens, int markerPos)
{
    std::vector<Entry> entries;
    entries.reserve(tokens.size() + 2);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& tok = tokens.at(i);
        Entry e;
        e.text = tok;
        EcmaMatch m;
        // Numbers standing before a marker belong to the title: in "24.S01E02" the marker is at 1
        // and "24" stays a word. A year there still goes on to the year test, unless it opens the
        // name, as in "1923.S01E01", where it is taken as the title.
        if (markerPos > 0 && i < markerPos && PEL_RE(R"(^\d{1,4}$)", "").test(tok) && (i == 0 || !isYear(tok))) {
            e.type = TokType::W;
        } else if ((m = PEL_RE(R"(^S(\d{1,2})E(\d{1,3})((?:E\d{1,3})*)([a-d])?$)", "i").match(tok)).matched) {
            e.type = TokType::SE;
            e.season = m.captured(1).toInt();
            e.episodes = episodeNumbersIn(tok);
            e.partLetter = m.captured(4).toLower();
        } else if ((m = PEL_RE(R"(^E(\d{1,3})((?:E\d{1,3})+)$)", "i").match(tok)).matched) {
            // Needs at least two episodes, as in "E01E02". A single "E01" goes to the later test,
            // which also accepts a part letter.
            e.type = TokType::E;
            e.episodes = episodeNumbersIn(tok);
        } else if ((m = PEL_RE(R"(^S(\d{1,2})$)", "i").match(tok)).matched) {
            e.type = TokType::S;
            e.season = m.captured(1).toInt();
        } else if ((m = PEL_RE(R"(^E(\d{1,3})([a-d])?$)", "i").match(tok)).matched) {
            e.type = TokType::E;
            e.episodes = {m.captured(1).toInt()};
            e.partLetter = m.captured(2).toLower();
        } else if ((m = PEL_RE(R"(^(\d{1,2})x(\d{2,3})$)", "i").match(tok)).matched) {
            // At least two episode digits are required, so "1x02" is a marker and "1x2" isn't one
            // here.
            e.type = TokType::N;
            e.season = m.captured(1).toInt();
            e.episodes = {m.captured(2).toInt()};
        } else if ((m = PEL_RE(R"(^(?:pt|part|cd)(\d)$)", "i").match(tok)).matched) {
            e.type = TokType::P;
            e.part = m.captured(1).toInt();
        } else if (resolutionTokenPattern().test(tok)) {
            e.type = TokType::Q;
        } else if (isYear(tok)) {
            e.type = TokType::Y;
        } else if (releaseTagTokenPattern().test(tok.toLower())) {
            e.type = TokType::T;
        } else if (!entries.empty() && (entries.back().type == TokType::T || entries.back().type == TokType::Q) &&
                   PEL_RE(R"(^[A-Z0-9]{2,10}$)", "").test(tok)) {
            // After a tag or resolution, a short token of capitals and digits continues the tag
            // run, as a group name does. This stands before the bare number test, so a "102" right
            // after a resolution isn't taken for an episode.
            e.type = TokType::T;
        } else if (PEL_RE(R"(^\d{3,4}$)", "").test(tok) && !isYear(tok)) {
            e.type = TokType::D;
        } else if ((m = PEL_RE(R"(^([a-z].*?)s(\d{1,2})e(\d{1,3})([a-d])?$)", "i").match(tok)).matched) {
            // A word run together with its marker, such as "ShowS01E02", is split into the word
            // "Show" and the marker with season 1 and episode 2. The word is pushed first to keep
            // the order of the name.
            Entry word;
            word.type = TokType::W;
            word.text = m.captured(1);
            entries.push_back(word);
            e.type = TokType::SE;
            e.season = m.captured(2).toInt();
            e.episodes = {m.captured(3).toInt()};
            e.partLetter = m.captured(4).toLower();
        } else {
            e.type = TokType::W;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// A three-digit number is one season digit and two episode digits, a four-digit
// number two and two; one or two digits are an episode of season 1.
std::pair<int, int> seasonEpisodeOfNumber(const QString& digits)
{
    // "102" gives season 1, episode 2 and "1203" gives season 12, episode 3. "100" gives episode
    // 0, and "012" gives season 0; readBareNumbers skips both.
    if (digits.size() == 3)
        return {digits.left(1).toInt(), digits.mid(1).toInt()};
    if (digits.size() == 4)
        return {digits.left(2).toInt(), digits.mid(2).toInt()};
    return {1, digits.toInt()};
}

// Joins the word entries in the half-open range from..to and leaves out other types. The bounds
// are clamped to the list, so an empty or reversed range gives an empty string.
QString joinWords(const std::vector<Entry>& entries, qsizetype from, qsizetype to)
{
    QStringList words;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < to && i < qsizetype(entries.size()); ++i)
        if (entries[i].type == TokType::W)
            words << entries[i].text;
    return words.join(u' ');
}

QString stripYearsWhenLong(const QString& text)
{
    // Short text is returned whole so that a title made of a year, such as "1923", survives. "Show
    // 1999" has nine characters and becomes "Show " with its space, which the callers trim or
    // clean away.
    if (text.size() <= 6)
        return text;
    return PEL_RE(R"([(]?\b(19|20)\d{2}\b[)]?)", "").replace(text, QString(), true);
}

QVariantList toVariantList(const QList<int>& values)
{
    QVariantList out;
    for (int v : values)
        out << v;
    return out;
}

const EcmaRegex& dottedPattern()
{
    // The lookarounds refuse a pair that is part of a longer number: "1.02" matches, but "1.025"
    // and the date "1.02.2020" do not.
    return PEL_RE(R"((?<!\d)(\d{1,2})\.(\d{2})(?!\.?\d))", "");
}

bool hasLetter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        // Letters outside the basic plane take two UTF-16 units. They are combined before the
        // test, because half a pair on its own isn't a letter.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isLetter(cp))
            return true;
    }
    return false;
}

// "Show 1999" in a folder of that name is a title with a number, not "Show"
// from 1999: shows whose titles differ only in such a number would otherwise
// merge into one. A year the folder puts in parentheses, or a file outside a
// folder naming its show, keeps the year reading.
QString titleHoldingItsNumber(const QString& show, const std::optional<QString>& year, const QString& path)
{
    // An empty result means the number stays a year.
    if (show.isEmpty() || !year)
        return QString();
    const QString titled = show + u' ' + *year;
    const QString folder = showNameFromFolders(path);
    // For "Show 1999/Show 1999 S01E02.mkv" the folder gives "Show 1999", which equals the show
    // plus its year, so that whole title is returned. A folder "Show (1999)" keeps its parentheses
    // through cleanFolderTitle and so compares unequal.
    return folder.compare(titled, Qt::CaseInsensitive) == 0 ? titled : QString();
}

}  // namespace episode_detail

bool isInTvFolder(const QString& path)
{
    // Lower case and forward slashes let one set of substrings serve both path styles. These are
    // plain substring tests, so "/season" is also found in "/Season 01".
    QString p = path.toLower();
    p.replace(u'\\', u'/');
    return p.contains(QLatin1String("/tv shows")) || p.contains(QLatin1String("tv series")) ||
           p.contains(QLatin1String("/series")) || p.contains(QLatin1String("/season"));
}

namespace episode_detail {

// The index of the first token opening an episode marker, when the stem holds
// one; the numbers before it are then words of the title.
int markerPosition(const QString& stem, const QStringList& tokens)
{
    // Without an "s..e.." pair in the stem the result is -1, and typeTokens then judges numbers by
    // its general tests. A stem whose marker is "1x02" also ends here.
    if (!PEL_RE(R"(\bs\d{1,2}[. \-]*e\d{1,3}\b)", "i").test(stem))
        return -1;
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (PEL_RE(R"(^s\d{1,2}([. \-]*e\d{1,3})?|^e\d{1,3}|^\d{1,2}x\d{1,3})", "i").test(tokens.at(i)))
            return int(i);
    return -1;
}

// What the typed tokens say of the episode, and where its marker and the
// release tags stand among them.
struct TokenReading {
    // Episodes in the order they stand in the name; the first is the file's episode and the last
    // may close a range.
    QList<int> episodes;
    std::optional<int> season;
    QString partLetter;
    std::optional<int> part;
    std::optional<QString> yearToken;
    // Indexes into the entries. With no marker, firstMarker equals the entry count and lastMarker
    // is -1; with no tags, tagIndex equals the count. The name and title ranges then come out
    // right without special cases.
    qsizetype firstMarker = 0, lastMarker = -1, tagIndex = 0;
    bool bare = false;     // read from bare numbers, not a marker
    bool leading = false;  // the number opens the name
};

TokenReading readMarkers(const std::vector<Entry>& entries)
{
    const qsizetype count = qsizetype(entries.size());
    TokenReading r;
    r.firstMarker = r.tagIndex = count;
    for (qsizetype i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        // Episodes add up over the markers, while season, part letter, part and year each keep the
        // first value found.
        if (e.type == TokType::SE || e.type == TokType::E || e.type == TokType::N)
            r.episodes += e.episodes;
        if (!r.season && (e.type == TokType::SE || e.type == TokType::S || e.type == TokType::N))
            r.season = e.season;
        if (r.partLetter.isEmpty() && (e.type == TokType::SE || e.type == TokType::E) && !e.partLetter.isEmpty())
            r.partLetter = e.partLetter;
        if (!r.part && e.type == TokType::P)
            r.part = e.part;
        if (!r.yearToken && e.type == TokType::Y)
            r.yearToken = e.text;
        // A lone "S01" also counts as a marker, so in "S01 E02" the range runs from the season
        // token to the episode token and neither side leaks into a title.
        if (isMarker(e.type)) {
            r.firstMarker = std::min(r.firstMarker, i);
            r.lastMarker = std::max(r.lastMarker, i);
        }
        if (r.tagIndex == count && (e.type == TokType::Q || e.type == TokType::T))
            r.tagIndex = i;
    }
    return r;
}

// Without a marker: a number of three or four digits (two in a row a range),
// then a dotted "1.02", then in a TV folder a leading episode number.
void readBareNumbers(const QString& stem, const std::vector<Entry>& entries, bool inTvFolder, TokenReading& r)
{
    const qsizetype count = qsizetype(entries.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (entries[i].type != TokType::D)
            continue;
        const auto [s, ep] = seasonEpisodeOfNumber(entries[i].text);
        // A zero season or episode isn't a plausible reading, so "100" is passed over and the
        // search goes on with the next number.
        if (s <= 0 || ep <= 0)
            continue;
        r.season = s;
        r.episodes = {ep};
        r.firstMarker = r.lastMarker = i;
        if (i + 1 < count && entries[i + 1].type == TokType::D) {
            const auto [s2, ep2] = seasonEpisodeOfNumber(entries[i + 1].text);
            // "101 102" becomes episodes 1 to 2 of season 1. A second number from another season,
            // or one that doesn't rise, is left out and the first stands alone.
            if (s2 == s && ep2 > ep) {
                r.episodes << ep2;
                r.lastMarker = i + 1;
            }
        }
        r.bare = true;
        r.leading = (i == 0);
        return;
    }
    // This looks at the stem, not the tokens, because splitting at dots has already parted "1.02"
    // into "1" and "02".
    const EcmaMatch m = dottedPattern().match(stem);
    if (m.matched) {
        const int s = m.captured(1).toInt();
        const int ep = m.captured(2).toInt();
        // A two-digit season such as "10.05" is accepted anywhere. With one digit, "1.02" could be
        // any decimal number, so a TV folder has to back it up.
        if (s > 0 && ep > 0 && (m.captured(1).size() == 2 || inTvFolder)) {
            r.season = s;
            r.episodes = {ep};
            r.bare = true;
            // Finds the token pair that the match came from. When the digits are glued to other
            // text, as in "v1.02", no pair fits and the marker positions stay as readMarkers left
            // them.
            for (qsizetype i = 0; i + 1 < count; ++i) {
                if (entries[i].text == m.captured(1) && entries[i + 1].text == m.captured(2)) {
                    r.firstMarker = i;
                    r.lastMarker = i + 1;
                    break;
                }
            }
            return;
        }
    }
    // The caller has already returned on an empty token list, so there is a first entry. The
    // season is left unset here, which makes the caller record it as inferred and lets
    // withPathFacts take it from the folder.
    if (inTvFolder && PEL_RE(R"(^\d{1,2}$)", "").test(entries[0].text)) {
        const int ep = entries[0].text.toInt();
        if (ep > 0) {
            r.episodes = {ep};
            r.bare = true;
            r.leading = true;
            r.firstMarker = r.lastMarker = 0;
        }
    }
}

// The words before the marker (or, when none stand there, before the tags),
// cleaned and title-cased when all lower case.
QString showNameOfTokens(const std::vector<Entry>& entries, const TokenReading& r)
{
    QString words = joinWords(entries, 0, std::min(r.firstMarker, r.tagIndex));
    // In "S01E02 Show Name 720p" nothing stands before the marker, so the words up to the tags
    // serve as the show. When a bare number opens the name, the words after it are more likely the
    // episode title, so the show stays empty and the folders can supply it.
    if (words.isEmpty() && !r.leading)
        words = joinWords(entries, 0, r.tagIndex);
    QString show = cleanTitle(words);
    if (show.size() > 6) {
        const QString withoutYear = stripYearsWhenLong(show).trimmed();
        // A name that is nothing but a year would be emptied here, so the unstripped form is kept.
        if (!withoutYear.isEmpty())
            show = withoutYear;
    }
    if (!show.isEmpty() && show == show.toLower())
        show = toTitleCase(show);
    return show;
}

// The words between the marker and the tags, unless they only name a web source.
QString candidateTitleOfTokens(const std::vector<Entry>& entries, const TokenReading& r)
{
    QStringList after;
    // The range is empty when the tags come before the marker, and the candidate title is then
    // empty too.
    for (qsizetype i = r.lastMarker + 1; i < r.tagIndex; ++i)
        if (entries[i].type == TokType::W)
            after << entries[i].text;
    // "WEB-DL" is split at its hyphen into two tokens that may be typed as words. They are dropped
    // when nothing else stands there, but kept when mixed with other words.
    const bool onlyWebWords = !after.isEmpty() && std::all_of(after.cbegin(), after.cend(), [](const QString& w) {
        const QString l = w.toLower();
        return l == QLatin1String("web") || l == QLatin1String("dl") || l == QLatin1String("rip");
    });
    return onlyWebWords ? QString() : cleanEpisodeTitle(after.join(u' '));
}

// A dotted "1.02" reading other than the one taken, offered when the taken
// one rests on bare numbers or an inferred season.
QVariant alternativeSeasonEpisode(const QString& stem, int season, int episode)
{
    const EcmaMatch m = dottedPattern().match(stem);
    if (!m.matched)
        return QVariant();
    const int as = m.captured(1).toInt();
    const int ae = m.captured(2).toInt();
    // For "102 Show 1.05" the reading taken is season 1, episode 2, and the pair 1 and 5 is
    // offered beside it. A pair equal to the one taken gives an invalid QVariant, as does a zero.
    if (as > 0 && ae > 0 && !(as == season && ae == episode))
        return QVariantMap{{QStringLiteral("s"), as}, {QStringLiteral("e"), ae}};
    return QVariant();
}

}  // namespace episode_detail

std::optional<ParsedContext> parseEpisodeTokens(const QString& stem, bool inTvFolder)
{
    using namespace episode_detail;
    const QStringList tokens = tokensOf(stem);
    if (tokens.isEmpty())
        return std::nullopt;

    // The marker position must be known before the tokens are typed, because it decides whether
    // earlier numbers are words.
    const std::vector<Entry> entries = typeTokens(tokens, markerPosition(stem, tokens));
    TokenReading r = readMarkers(entries);
    // In "S01E02-03-04" the split leaves "03" and "04" as plain words. The range is read from the
    // stem instead, and lastMarker moves on by one token per further episode, so the numbers stay
    // out of the candidate title.
    if (r.episodes.size() == 1 && r.season && r.firstMarker < qsizetype(entries.size())) {
        if (const auto range = episodeRangeAfterMarker(stem, *r.season, r.episodes.first())) {
            r.episodes += range->episodes;
            r.lastMarker += range->episodes.size();
        }
    }
    // Bare numbers are tried when no marker gave an episode, so a number in the title can't
    // override an explicit marker.
    if (r.episodes.isEmpty())
        readBareNumbers(stem, entries, inTvFolder, r);
    if (r.episodes.isEmpty())
        return std::nullopt;

    ParsedContext ctx;
    ctx.insert(ParsedKey::type, QStringLiteral("TV"));
    ctx.insert(ParsedKey::showName, showNameOfTokens(entries, r));
    // Noted before the default of 1 is filled in, since afterwards a guessed season 1 looks like
    // one that was read.
    const bool seasonInferred = !r.season.has_value();
    const int s = r.season.value_or(1);
    ctx.insert(ParsedKey::s, s);
    ctx.insert(ParsedKey::e, r.episodes.first());
    // A range must rise: "S01E05E03" gets no end, though allEpisodes still lists 5 and 3. The key
    // is set to an invalid QVariant in that case, not left out.
    if (r.episodes.size() >= 2 && r.episodes.last() > r.episodes.first())
        ctx.insert(ParsedKey::eEnd, r.episodes.last());
    else
        ctx.insert(ParsedKey::eEnd, QVariant());
    ctx.insert(ParsedKey::allEpisodes, toVariantList(r.episodes));
    parsed::setOptionalInt(ctx, ParsedKey::part, r.part);
    parsed::setOptionalText(ctx, ParsedKey::partLetter,
                            r.partLetter.isEmpty() ? std::nullopt : std::optional(r.partLetter));
    ctx.insert(ParsedKey::candidateTitle, candidateTitleOfTokens(entries, r));
    ctx.insert(ParsedKey::seasonInferred, seasonInferred);
    ctx.insert(ParsedKey::bareNumericSE, r.bare);
    ctx.insert(ParsedKey::altSE,
               r.bare || seasonInferred ? alternativeSeasonEpisode(stem, s, r.episodes.first()) : QVariant());
    // An opening "1923" that was typed as a word leaves no year token, but firstYearIn still finds
    // it in the stem.
    parsed::setOptionalText(ctx, ParsedKey::year, r.yearToken ? r.yearToken : firstYearIn(stem));
    return ctx;
}

std::optional<EpisodeRange> episodeRangeAfterMarker(const QString& text, int season, int episode)
{
    // Groups 1 and 2 hold the "s01e02" form, 3 and 4 the "1x02" form, 5 the run of "-03-04" pieces
    // and 6 a year right after it. A piece needs two or three digits with no letter or digit
    // behind, which keeps "-720p" out.
    const EcmaRegex& re = PEL_RE(
        R"((?<![a-z0-9])(?:s(\d{1,2})[. ]?e(\d{1,3})|(\d{1,2})x(\d{1,3}))((?:-\d{2,3}(?![0-9a-z]))+)(-(?:19|20)\d{2}(?![0-9a-z]))?)",
        "gi");
    for (const EcmaMatch& m : re.matchAll(text)) {
        const int s = (m.captured(1).isNull() ? m.captured(3) : m.captured(1)).toInt();
        const int e = (m.captured(2).isNull() ? m.captured(4) : m.captured(2)).toInt();
        // The text may hold several markers; the range has to belong to the one the caller read.
        if (s != season || e != episode)
            continue;
        // A year after the numbers makes them look like a date, as in "1x02-03-2004", so no range
        // is reported.
        if (!m.captured(6).isNull())
            return std::nullopt;
        EpisodeRange range;
        int previous = episode;
        for (const QString& piece : m.captured(5).split(u'-', Qt::SkipEmptyParts)) {
            const int n = piece.toInt();
            // The episodes must rise and span at most ten, the first included: from episode 2, 11
            // is accepted and 12 is not. One bad piece rejects the whole range, including the
            // pieces before it.
            if (n <= previous || n - episode + 1 > 10)
                return std::nullopt;
            range.episodes << n;
            previous = n;
        }
        range.end = m.end;
        return range;
    }
    return std::nullopt;
}

std::optional<int> lastRepeatedEpisodeMarker(const QString& text, std::optional<int> season, std::optional<int> episode)
{
    // The season's value isn't used; it must just be known, so that a repeated marker has a first
    // marker to extend.
    if (!season || !episode)
        return std::nullopt;
    // The lookbehind skips an "e" inside a word, as in "The100". "S01E02-E04" gives two hits, and
    // the last, 4, is returned because it is above episode 2. An equal or lower number gives
    // nothing.
    const QList<EcmaMatch> all = PEL_RE(R"((?<![A-Za-z])[eE](\d{1,3}))", "gi").matchAll(text);
    if (all.size() < 2)
        return std::nullopt;
    const int last = all.last().captured(1).toInt();
    return last > *episode ? std::optional<int>(last) : std::nullopt;
}

std::optional<int> seasonFromPath(const QString& path)
{
    // Searches the whole path, file name included, so "Season 02" gives 2 and a "Season" folder
    // without a number gives nothing.
    const EcmaMatch m = PEL_RE(R"(season[\s._-]*(\d{1,3}))", "i").match(path);
    if (!m.matched)
        return std::nullopt;
    return m.captured(1).toInt();
}

QString cleanFolderTitle(const QString& folderName)
{
    QString t = folderName.trimmed();
    if (t.isEmpty())
        return t;
    QString yearPart;
    // A closing "(1999)" is set aside first, because the bracket removal below would delete it.
    // "Show.Name.[1080p] (1999)" loses its dots and the square bracket and comes back as "Show
    // Name (1999)".
    const EcmaMatch y = PEL_RE(R"(\s*\((19|20)\d{2}\)\s*$)", "").match(t);
    if (y.matched) {
        yearPart = QStringLiteral(" (") + y.captured(0).trimmed().mid(1, 4) + u')';
        t = t.left(y.start);
    }
    t.replace(u'.', u' ');
    t = PEL_RE(R"([\[\(\{].*?[\]\}\)])", "").replace(t, QString(), true).trimmed();
    t = PEL_RE(R"(^[-]+|[-]+$)", "").replace(t, QString(), true).trimmed();
    t = PEL_RE(R"(\s+)", "").replace(t, QStringLiteral(" "), true);
    return (t + yearPart).trimmed();
}

QString showNameFromFolders(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QStringList segments;
    for (const QString& seg : PEL_RE(R"([\\/]+)", "").split(path))
        if (!seg.trimmed().isEmpty())
            segments << seg;
    // The last segment is the file itself, so a path of one segment has no folder to name the
    // show.
    if (segments.size() <= 1)
        return QString();
    segments.removeLast();
    int visited = 0;
    // Walks upward from the innermost folder and looks at no more than four. Skipped folders count
    // too, since the loop step runs after a continue.
    for (qsizetype i = segments.size() - 1; i >= 0 && visited < 4; --i, ++visited) {
        QString folder = segments.at(i);
        folder.replace(u'_', u' ');
        folder = folder.trimmed();
        // Drive letters and folders that only number a season, disc or volume say nothing of the
        // show. For "Show Name/Season 1/x.mkv" the walk passes "Season 1" and returns "Show Name".
        if (PEL_RE(R"(^[a-zA-Z]:$)", "").test(folder) ||
            PEL_RE(
                R"(^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\s._-]*\d*(?:\s*[-–—to]+\s*\d+)?$)",
                "i")
                .test(folder) ||
            PEL_RE(R"(^s\d{1,2}$)", "i").test(folder))
            continue;
        // "Show Name - Season 2" is reduced to "Show Name", with the separator before the season
        // removed as well.
        folder =
            PEL_RE(R"([\s.\-]+(?:season\s*\d{1,2}|s\d{1,2})\s*$)", "i").replace(folder, QString(), false).trimmed();
        const QString withoutCollection =
            PEL_RE(
                R"([\s.\-:]+(?:the\s+)?(?:(?:golden|complete|ultimate|definitive|platinum)\s+)?(?:collection|box\s*set|boxset|complete\s+series|volume\s*\d*|vol\.?\s*\d+)\s*$)",
                "i")
                .replace(folder, QString(), false)
                .trimmed();
        // Removing the collection words must leave a real name. "The Collection" would shrink to
        // "The", so the folder is then kept whole.
        if (!withoutCollection.isEmpty() && !PEL_RE(R"(^(?:the|a|an)$)", "i").test(withoutCollection))
            folder = withoutCollection;
        const QString title = cleanFolderTitle(folder);
        if (!title.isEmpty())
            return title;
    }
    return QString();
}

bool isGenericName(const QString& title)
{
    // The whole title has to be the stock word with optional numbers around it: "Episode 12" is
    // generic, "Episode of Care" is not. A number alone isn't generic either.
    return PEL_RE(
               R"(^\d{0,4}[\s._-]*(?:episode|episodes|ep|part|pt|chapter|video|videos|clip|clips|untitled|unknown|sample|movie|movies|season|disc|disk|title|new folder)[\s._-]*\d{0,4}$)",
               "i")
        .test(title.trimmed());
}

QString cleanEpisodeTitle(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    // A bracket holding a quality or release word is cut together with everything after it, so
    // "Pilot (1080p x265) extra" becomes "Pilot". This runs first so that the bracket test below
    // doesn't meet such a tag.
    t = PEL_RE(
            R"(\s*[(\[][^)\]]*\b(?:\d{3,4}[pki]|[48]k|(?:x|h)\.?26\d|hevc|av1|web-?dl|web-?rip|bluray|blu-ray|hdtv|dvdrip|bdrip|remux|aac|ac3|dts|truehd|atmos|hdr(?:10)?|dovi|dv|repack|proper|edge\d*|rarbg|yify|yts|psa|tigole)\b.*$)",
            "i")
            .replace(t, QString(), false)
            .trimmed();
    const EcmaMatch m = PEL_RE(R"(^\s*[(\[]\s*(.+?)\s*[)\]])", "").match(t);
    if (m.matched) {
        const QString inside = PEL_RE(R"(\s+)", "").replace(m.captured(1).trimmed(), QStringLiteral(" "), true);
        // A phrase in brackets at the start is taken as the title and the rest is dropped: "(The
        // Pilot) extra" gives "The Pilot". "(2) Pilot" has no letter inside, so it goes on to
        // cleanTitle.
        if (inside.size() >= 2 && episode_detail::hasLetter(inside) &&
            !PEL_RE(R"(^\d{3,4}[pki]|^\d+\.\d+|x264|hevc|webrip)", "i").test(inside))
            return inside;
    }
    return cleanTitle(t);
}

std::optional<QString> firstYearIn(const QString& text)
{
    const EcmaMatch m = PEL_RE(R"(\b(19|20)\d{2}\b)", "").match(text);
    if (!m.matched)
        return std::nullopt;
    // The whole match is needed, since group 1 holds just the century, "19" or "20".
    return m.captured(0);
}

namespace episode_detail {

// The token reading, completed from the path: a repeated marker's range, the
// folder's show name for a missing or generic one, the folder's season.
ParsedContext withPathFacts(ParsedContext ctx, const QString& fileName, const QString& stem, const QString& path,
                            bool tvFolder)
{
    // An end already read from the tokens is more exact and is left alone.
    if (!parsed::eEnd(ctx)) {
        if (const auto last = lastRepeatedEpisodeMarker(stem, parsed::s(ctx), parsed::e(ctx)))
            ctx.insert(ParsedKey::eEnd, *last);
    }
    const QString show = parsed::showName(ctx).trimmed();
    if (const QString titled = titleHoldingItsNumber(show, parsed::year(ctx), path); !titled.isEmpty()) {
        ctx.insert(ParsedKey::showName, titled);
        // The number is now part of the show's name, so it must not remain as a year as well.
        parsed::setOptionalText(ctx, ParsedKey::year, std::nullopt);
    } else if (show.isEmpty() || isGenericName(show)) {
        const QString fromFolders = showNameFromFolders(path);
        if (!fromFolders.isEmpty()) {
            ctx.insert(ParsedKey::showName, fromFolders);
            ctx.insert(ParsedKey::showNameFromPath, true);
        }
    }
    // The tokens had assumed season 1; a numbered season folder replaces it. The inferred flag
    // stays set here.
    if (parsed::seasonInferred(ctx) && tvFolder) {
        if (const auto s = seasonFromPath(path))
            ctx.insert(ParsedKey::s, *s);
    }
    if (parsed::bareNumericSE(ctx) && tvFolder) {
        const auto folderSeason = seasonFromPath(path);
        const EcmaMatch lead = PEL_RE(R"(^(\d{1,2})(?!\d))", "").match(nameWithoutExtension(fileName).trimmed());
        // In a season folder, one or two digits opening the file name outrank a season and episode
        // guessed from bare numbers. "Season 2/05 Title.mkv" ends as season 2, episode 5, no
        // longer inferred. An opening "102" doesn't qualify, because a third digit follows.
        if (folderSeason && lead.matched && lead.captured(1).toInt() > 0) {
            const int ep = lead.captured(1).toInt();
            ctx.insert(ParsedKey::s, *folderSeason);
            ctx.insert(ParsedKey::e, ep);
            ctx.insert(ParsedKey::eEnd, QVariant());
            ctx.insert(ParsedKey::allEpisodes, QVariantList{ep});
            ctx.insert(ParsedKey::seasonInferred, false);
        }
    }
    return ctx;
}

// The episode marker found in the whole stem, and what it says.
struct StemMarker {
    // Empty values mean not found; match tells whether there was a marker at all, and where it
    // stands in the searched text.
    std::optional<int> season, episode, episodeEnd;
    bool seasonInferred = false;
    EcmaMatch match;
};

// "S01E02" or "1x02" first, then a lone episode or a bare number, then in a
// TV folder "<folder's season>-<episode>".
StemMarker findStemMarker(const QString& work, const QString& path, bool tvFolder)
{
    StemMarker found;
    EcmaMatch m = PEL_RE(R"(\bs(\d{1,2})[. \-]*[eExX](\d{1,3})(?:[. \-]*[eExX](\d{1,3}))?([a-d])?\b)", "i").match(work);
    if (!m.matched)
        m = PEL_RE(R"(\b(\d{1,2})x(\d{1,2})(?:-\d{1,2}x(\d{1,2}))?\b)", "i").match(work);
    if (m.matched) {
        found.season = m.captured(1).toInt();
        found.episode = m.captured(2).toInt();
        if (!m.captured(3).isNull())
            found.episodeEnd = m.captured(3).toInt();
        found.match = m;
        return found;
    }
    // Tried in order: " - E05" inside the name, "- E05" at its start, "102 Title", then
    // "102Title". The last one refuses "1999Title", which opens with a year.
    const EcmaRegex* single[] = {
        &PEL_RE(R"(\s[-–—]?\s*[eE](\d{1,3})\b)", "i"),
        &PEL_RE(R"(^(?:-| )\s*e(\d{1,3})\b)", "i"),
        &PEL_RE(R"(^(\d{3,4})[\s.+\-])", "i"),
        &PEL_RE(R"(^(?!(?:19|20)\d{2}[A-Za-z])(\d{3,4})(?=[A-Za-z]))", ""),
    };
    for (const EcmaRegex* re : single) {
        m = re->match(work);
        if (m.matched) {
            // The digits after a lone "E" go through the same split: "E05" is season 1, episode 5,
            // while "E205" is season 2, episode 5. The season is therefore flagged as inferred in
            // either case.
            const auto [s, ep] = seasonEpisodeOfNumber(m.captured(1));
            found.season = s;
            found.episode = ep;
            found.seasonInferred = true;
            found.match = m;
            return found;
        }
    }
    if (!tvFolder)
        return found;
    if (const auto folderSeason = seasonFromPath(path)) {
        // One pattern per season number, compiled once and kept by the cache.
        const EcmaRegex re = EcmaRegex::cached(QStringLiteral(R"(\b)") + QString::number(*folderSeason) +
                                               QStringLiteral(R"(-(\d{1,3})\b)"));
        // With a folder "Season 2" the pattern finds "2-05" and gives episode 5. The folder number
        // is written without padding, and since the folder states the season it isn't marked as
        // inferred.
        m = re.match(work);
        if (m.matched) {
            found.season = *folderSeason;
            found.episode = m.captured(1).toInt();
            found.seasonInferred = false;
            found.match = m;
        }
    }
    return found;
}

// The text after the marker up to the first quality tag; further episode
// markers or a range after it are read into the marker's last episode.
QString episodeTextAfter(const QString& work, StemMarker& marker)
{
    const EcmaMatch& matched = marker.match;
    qsizetype titleStart = matched.end;
    if (marker.season && marker.episode) {
        // The search starts right behind the marker. In "S01E02-E03-E04" the marker match ends
        // after E03, and the remaining "-E04" moves the last episode to 4.
        const EcmaMatch more = PEL_RE(R"(^(?:[. \-]*[eE]\d{1,3})+)", "").match(work.mid(matched.end));
        if (more.matched) {
            const QList<EcmaMatch> nums = PEL_RE(R"([eE](\d{1,3}))", "g").matchAll(more.captured(0));
            if (!nums.isEmpty()) {
                const int last = nums.last().captured(1).toInt();
                if (last > *marker.episode)
                    marker.episodeEnd = last;
            }
            // The positions in more count from the end of the marker, so that offset is added
            // back.
            titleStart = matched.end + more.end;
        }
        if (!marker.episodeEnd) {
            if (const auto range = episodeRangeAfterMarker(work, *marker.season, *marker.episode)) {
                if (!range->episodes.isEmpty())
                    marker.episodeEnd = range->episodes.last();
                // The range's end is a position in the whole text. Taking the larger value keeps
                // the start from moving back over episode markers already passed.
                titleStart = std::max(titleStart, range->end);
            }
        }
    }
    QString episodeText = work.mid(titleStart);
    // Starts at the full length, so text without a quality tag is kept whole; otherwise the
    // earliest tag among the patterns sets the cut.
    qsizetype cut = episodeText.size();
    for (const EcmaRegex& re : qualityTagPatterns()) {
        const EcmaMatch t = re.match(episodeText);
        if (t.matched)
            cut = std::min(cut, t.start);
    }
    return episodeText.left(cut);
}

// The show's name before the marker, else the folders'.
void insertStemShowName(ParsedContext& ctx, const QString& showTitle, const QString& path)
{
    if (!showTitle.trimmed().isEmpty()) {
        ctx.insert(ParsedKey::showName, showTitle);
        ctx.insert(ParsedKey::showNameFromPath, false);
        return;
    }
    const QString fromFolders = showNameFromFolders(path);
    // When the folders give no name either, the blank title is stored and the flag below stays
    // false.
    ctx.insert(ParsedKey::showName, fromFolders.isEmpty() ? showTitle : fromFolders);
    ctx.insert(ParsedKey::showNameFromPath, !fromFolders.isEmpty());
}

// The reading over the whole stem, for names the tokens don't read.
ParsedContext parseWholeStem(const QString& stem, const QString& path, bool tvFolder)
{
    QString work = stem;
    std::optional<int> part;
    const EcmaMatch pm = PEL_RE(R"(\b(?:pt|part|cd)[ .]?(\d)\b)", "i").match(work);
    if (pm.matched) {
        part = pm.captured(1).toInt();
        // The part is taken out so that "pt 2" ends up in neither title. Every position from here
        // on refers to the shortened text, not to stem.
        work = work.left(pm.start) + work.mid(pm.end);
    }

    StemMarker marker = findStemMarker(work, path, tvFolder);
    QString showTitle;
    QString episodeText;
    if (marker.match.matched) {
        // A marker at the very start leaves no text for a show name, and insertStemShowName then
        // turns to the folders.
        if (marker.match.start > 0)
            showTitle = cleanTitle(stripYearsWhenLong(work.left(marker.match.start)));
        episodeText = episodeTextAfter(work, marker);
    }
    // Runs after episodeTextAfter, which may have set the end itself. This catches a repeated
    // marker further along in the name.
    if (!marker.episodeEnd && marker.season && marker.episode)
        marker.episodeEnd = lastRepeatedEpisodeMarker(work, marker.season, marker.episode);

    ParsedContext ctx;
    ctx.insert(ParsedKey::type, QStringLiteral("TV"));
    insertStemShowName(ctx, showTitle, path);
    // With no season in the name, the folder names are asked, and what they give is flagged as
    // inferred. If they give none, the season stays unknown.
    if (!marker.season) {
        marker.season = seasonFromFolderNames(path);
        if (marker.season)
            marker.seasonInferred = true;
    }
    parsed::setOptionalInt(ctx, ParsedKey::s, marker.season);
    parsed::setOptionalInt(ctx, ParsedKey::e, marker.episode);
    parsed::setOptionalInt(ctx, ParsedKey::eEnd, marker.episodeEnd);
    parsed::setOptionalInt(ctx, ParsedKey::part, part);
    // This reading reports no part letter, and it doesn't set allEpisodes, bareNumericSE or altSE,
    // which the token reading does.
    ctx.insert(ParsedKey::partLetter, QVariant());
    ctx.insert(ParsedKey::candidateTitle, cleanEpisodeTitle(episodeText));
    ctx.insert(ParsedKey::seasonInferred, marker.seasonInferred);
    parsed::setOptionalText(ctx, ParsedKey::year, firstYearIn(work));
    return ctx;
}

}  // namespace episode_detail

ParsedContext parseEpisodeFileName(const QString& fileName, const QString& path)
{
    using namespace episode_detail;
    const QString stem = mediaNameStem(fileName);
    const bool tvFolder = isInTvFolder(path);
    // The token reading has precedence, and path facts are merged into it. The whole-stem reading
    // looks up the path on its own, so it is returned as it is.
    std::optional<ParsedContext> tokens = parseEpisodeTokens(stem, tvFolder);
    if (tokens && parsed::s(*tokens) && parsed::e(*tokens))
        return withPathFacts(std::move(*tokens), fileName, stem, path, tvFolder);
    return parseWholeStem(stem, path, tvFolder);
}

}  // namespace pel
