// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/PathHints.h"

#include "library/parse/ParseRegex.h"
#include "library/parse/TitleSimilarity.h"

#include <vector>

namespace pel {

namespace pathhints_detail {

const char* const kNetworkAndGenreWords[] = {"pbs",     "cbs",   "abc",       "nbc",    "fox",  "cw",
                                             "hbo",     "amc",   "usa",       "syfy",   "tnt",  "tbs",
                                             "cartoon", "anime", "tv series", "series", "kids", "family"};

// Common English words, most frequent first; a word's weight falls with its
// position. The first 258 are the fixed head of the list. The 337 after them are
// our own choice: first the remaining everyday words of the Fry instant-word
// lists (pronouns, prepositions, common verbs in the past tense), then the common
// nouns, adjectives and -ing forms that run-together show and film titles are
// mostly made of (people, places, time, night and war words). Their order only
// roughly follows frequency. "run" appears twice in the head on purpose.
const char* const kCommonWordsHead =
    "the of and a to in is it that was for on are with as i his they be at one have this from or had by "
    "not but what all were we when your can said there each which do their if will up other about out "
    "many then them these so some her would make him into has two more no way could my than first been "
    "its who now people made over did down only find use may long very after just new also an know how "
    "get man our got like time day come old year back give most go where see take thing great good still "
    "own say she tell work call try hand high keep last let begin life world run never small end why "
    "while play home read right big too even such here between need house picture name must through "
    "change off air well part love night real left think help line turn move live true city set put "
    "close open start point might kind head far black white show story side eye state place look water "
    "room mother next heart face light hold land stand best power learn door war boy girl few tree hard "
    "fire south north eat friend body dog family car leave number school father ever stop walk young "
    "hear cut word group music book age god earth red fish blue wish drop plan run bit before children "
    "example paper write river together watch important until food sun question money map sea cross king "
    "space since ";

const char* const kCommonWordsTail =
    "you he me us any every both those because around under again always often once above below without "
    "within against during along across behind beyond near same different another much less least little "
    "something nothing anything everything someone anyone everyone nobody thought went saw came gave "
    "took found told asked seemed felt began kept became brought heard meant lost yes mr mrs miss sir "
    "lady lord queen prince princess doctor police detective captain officer agent chief boss team game "
    "games match dead alive death blood wars star stars sky moon dark darkness shadow shadows ghost "
    "ghosts devil angel angels dragon dragons wolf wolves lion bird birds horse horses cat cats bear "
    "bears street road town village country island mountain mountains forest ocean lake valley garden "
    "park office hospital prison church castle kingdom empire nation planet universe future past present "
    "history secret secrets mystery truth lie lies law order justice crime murder case cases file files "
    "hope faith fear dream dreams peace heaven hell soul spirit mind memory memories voice eyes hands "
    "feet bone bones hearts gold silver iron stone glass ice snow rain storm wind winter summer spring "
    "fall autumn morning evening today tomorrow yesterday week month months years hour hours minute "
    "minutes second seconds moment forever final beginning top bottom inside outside upper lower early "
    "late fast slow quick modern ancient golden bright clear hot cold warm cool wild free full empty "
    "rich poor strong weak happy sad angry funny crazy strange perfect wrong better worse worst bad evil "
    "sweet bitter lucky simple easy rest deep low wide short tall broken hidden living dying walking "
    "running talking killing breaking falling rising burning flying fighting hunting going coming "
    "getting making taking having being doing saying seeing looking thinking feeling trying working "
    "playing singing dancing shooting things men woman women girls boys kids baby child brother brothers "
    "sister sisters son sons daughter daughters wife husband uncle aunt cousin parents friends enemy "
    "enemies partner partners neighbor neighbors stranger strangers teacher student students soldier "
    "soldiers hunter hunters killer killers witch ";

}  // namespace pathhints_detail

PathHints pathHints(const QString& path)
{
    QString search = path;
    search.replace(u'\\', u'/');
    search.replace(u'.', u' ');
    search.replace(u'_', u' ');
    search = search.toLower();

    PathHints hints;
    for (const EcmaMatch& m : PEL_RE(R"((19|20)\d{2})", "g").matchAll(search)) {
        const int y = m.captured(0).toInt();
        if (y >= 1900 && y <= 2100 && !hints.years.contains(y))
            hints.years << y;
    }
    std::sort(hints.years.begin(), hints.years.end());

    for (const char* word : pathhints_detail::kNetworkAndGenreWords) {
        const QString w = QString::fromLatin1(word);
        if (search.contains(w) && !hints.keywords.contains(w))
            hints.keywords << w;
    }

    QString normalised = path;
    normalised.replace(u'\\', u'/');
    const qsizetype slash = normalised.lastIndexOf(u'/');
    QString folderName;
    if (slash > 0) {
        const QString folderPart = normalised.left(slash);
        folderName = folderPart.mid(folderPart.lastIndexOf(u'/') + 1);
    }
    folderName = PEL_RE(R"([.\-_\[\]()])", "").replace(folderName, QStringLiteral(" "), true).toLower();
    for (const QString& word : PEL_RE(R"(\s+)", "").split(folderName)) {
        if (word.size() < 2 || PEL_RE(R"(^\d+$)", "").test(word))
            continue;
        if (!hints.keywords.contains(word))
            hints.keywords << word;
    }
    return hints;
}

std::optional<int> yearOfDate(const QString& dateText)
{
    if (dateText.isEmpty())
        return std::nullopt;
    const QStringList pieces = PEL_RE(R"([-/.])", "").split(dateText);
    if (!pieces.isEmpty()) {
        bool ok = false;
        const int y = pieces.first().trimmed().toInt(&ok);
        if (ok && y >= 1900 && y <= 2100)
            return y;
    }
    const EcmaMatch m = PEL_RE(R"((19|20)\d{2})", "").match(dateText);
    if (m.matched)
        return m.captured(0).toInt();
    return std::nullopt;
}

int pathHintScore(const PathHints& hints, const Json& series)
{
    int points = 0;
    std::optional<int> seriesYear;
    if (series.is_object()) {
        const auto first = series.find("first_air_date");
        if (first != series.end() && !first->is_null())
            seriesYear = yearOfDate(jsonValueText(*first));
        else
            seriesYear = yearOfDate(jsonMemberText(series, "firstAired"));
    }
    if (!hints.years.isEmpty() && seriesYear) {
        if (hints.years.contains(*seriesYear))
            points += 60;
        else if (std::any_of(hints.years.cbegin(), hints.years.cend(),
                             [&](int y) { return std::abs(y - *seriesYear) <= 1; }))
            points += 20;
    }

    QString text;
    auto addNames = [&](const char* key) {
        if (!series.is_object())
            return;
        const auto list = series.find(key);
        if (list == series.end() || !list->is_array())
            return;
        for (const auto& item : *list) {
            if (item.is_object())
                text += u' ' + jsonMemberText(item, "name").toLower();
            else if (item.is_string())
                text += u' ' + jsonValueText(item).toLower();
        }
    };
    addNames("networks");
    addNames("companies");
    QString name;
    if (series.is_object()) {
        const auto n = series.find("name");
        name = (n != series.end() && !n->is_null()) ? jsonValueText(*n) : jsonMemberText(series, "title");
    }
    text += u' ' + name.toLower();
    for (const QString& keyword : hints.keywords)
        if (text.contains(keyword))
            points += 50;
    return points;
}

QHash<QString, double> englishWordWeights()
{
    QStringList words = QString::fromLatin1(pathhints_detail::kCommonWordsHead).split(u' ', Qt::SkipEmptyParts);
    words += QString::fromLatin1(pathhints_detail::kCommonWordsTail).split(u' ', Qt::SkipEmptyParts);
    QHash<QString, double> weights;
    for (qsizetype i = 0; i < words.size(); ++i)
        weights.insert(words.at(i), 5.0 - 3.0 * double(i) / 596.0);  // a later position wins
    weights[QStringLiteral("a")] += 1.0;
    weights[QStringLiteral("i")] += 1.0;
    return weights;
}

WordSegmenter::WordSegmenter(QString language, QHash<QString, double> weights)
    : m_language(std::move(language)), m_weights(std::move(weights))
{}

const WordSegmenter& WordSegmenter::english()
{
    static const WordSegmenter table(QStringLiteral("en"), englishWordWeights());
    return table;
}

std::optional<double> WordSegmenter::weightOf(const QString& word) const
{
    const auto it = m_weights.constFind(word);
    if (it == m_weights.constEnd())
        return std::nullopt;
    return it.value();
}

QString splitCamelCase(const QString& text)
{
    QString t = PEL_RE(R"(([a-z])([A-Z]))", "").replace(text, QStringLiteral("$1 $2"), true);
    t = PEL_RE(R"(([A-Z]+)([A-Z][a-z]))", "").replace(t, QStringLiteral("$1 $2"), true);
    t = PEL_RE(R"(([a-zA-Z])(\d))", "").replace(t, QStringLiteral("$1 $2"), true);
    return PEL_RE(R"((\d)([a-zA-Z]))", "").replace(t, QStringLiteral("$1 $2"), true);
}

double wordScore(const QString& word)
{
    if (const auto w = WordSegmenter::english().weightOf(word))
        return *w + 1.5 * double(word.size());
    if (word.size() == 1)
        return -3.0;
    if (PEL_RE(R"(^\d+$)", "").test(word))
        return double(word.size()) + 3.0;
    return -2.5 * double(word.size());
}

QString segmentToken(const QString& token)
{
    if (token.isEmpty())
        return QString();
    if (token.size() < 3)
        return token;
    const qsizetype n = token.size();
    std::vector<double> best(n + 1, 0.0);
    std::vector<qsizetype> from(n + 1, 0);
    for (qsizetype j = 1; j <= n; ++j) {
        bool have = false;
        for (qsizetype i = std::max<qsizetype>(0, j - 24); i < j; ++i) {
            const double score = best[i] + wordScore(token.mid(i, j - i));
            if (!have || score > best[j]) {
                best[j] = score;
                from[j] = i;
                have = true;
            }
        }
    }
    QStringList pieces;
    for (qsizetype j = n; j > 0; j = from[j])
        pieces.prepend(token.mid(from[j], j - from[j]));
    return pieces.join(u' ');
}

namespace {

// Every piece of a split token is a word of the table or a number.
bool splitIntoWords(const QString& split)
{
    const QStringList pieces = split.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return false;
    for (const QString& piece : pieces)
        if (!WordSegmenter::english().weightOf(piece) && !PEL_RE(R"(^\d+$)", "").test(piece))
            return false;
    return true;
}

}  // namespace

QString segmentWords(const QString& title)
{
    QString t = title;
    t.replace(u'.', u' ');
    t.replace(u'_', u' ');
    t.replace(u'-', u' ');
    t.replace(QStringLiteral("  "), QStringLiteral(" "));
    t = splitCamelCase(t.trimmed());
    QStringList out;
    for (const QString& token : PEL_RE(R"(\s+)", "").split(t)) {
        if (token.isEmpty())
            continue;
        const QString lower = token.toLower();
        if (PEL_RE(R"(^\d+$)", "").test(token) || token.size() < 4 || WordSegmenter::english().weightOf(lower)) {
            out << token;
            continue;
        }
        // A token is split only into words: the best path through a title the
        // table does not hold ("Interstellar") runs through pieces that are no
        // words ("in ters tell a r"), and such a search finds nothing.
        const QString split = segmentToken(lower);
        out << (splitIntoWords(split) ? split : token);
    }
    return PEL_RE(R"(\s{2,})", "").replace(out.join(u' '), QStringLiteral(" "), true).trimmed();
}

}  // namespace pel
