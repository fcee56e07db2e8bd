// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/CandidateRanking.h"

#include "core/text/TitleText.h"
#include "library/parse/ParseRegex.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace pel {

namespace ranking_detail {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

int agreementRank(NameAgreement a)
{
    switch (a) {
        case NameAgreement::exact: return 0;
        case NameAgreement::dressed: return 1;
        case NameAgreement::loneResult: return 2;
        default: return 3;
    }
}

QString noBlanks(QString s)
{
    s.remove(u' ');
    return s;
}

}  // namespace ranking_detail

QList<LocalEpisodeFacts> sampleTitledEpisodes(const QList<LocalEpisodeFacts>& localEpisodes)
{
    QMap<int, QList<LocalEpisodeFacts>> bySeason;
    for (const LocalEpisodeFacts& ep : localEpisodes)
        if (!collapseWhitespace(ep.title.value_or(QString())).isEmpty())
            bySeason[ep.season] << ep;
    for (auto& list : bySeason)
        std::stable_sort(list.begin(), list.end(),
                         [](const LocalEpisodeFacts& a, const LocalEpisodeFacts& b) { return a.episode < b.episode; });
    QList<LocalEpisodeFacts> sample;
    for (qsizetype pass = 0; sample.size() < 12; ++pass) {
        bool took = false;
        for (const auto& list : bySeason) {
            if (pass < list.size()) {
                sample << list.at(pass);
                took = true;
                if (sample.size() == 12)
                    break;
            }
        }
        if (!took)
            break;
    }
    return sample;
}

std::optional<RankedSeriesMatch> rankSeriesCandidates(const QList<SeriesCandidate>& candidates,
                                                      const QList<LocalEpisodeFacts>& localEpisodes, int resultCount)
{
    if (candidates.isEmpty())
        return std::nullopt;
    QSet<int> localSeasons;
    int maxSeason = 0;
    QSet<EpisodePair> localPairs;
    for (const LocalEpisodeFacts& ep : localEpisodes) {
        if (ep.season > 0) {
            localSeasons.insert(ep.season);
            maxSeason = std::max(maxSeason, ep.season);
        }
        localPairs.insert({ep.season, ep.episode});
    }
    QList<SeriesCandidate> eligible;
    for (const SeriesCandidate& c : candidates)
        if (!c.seasonCount || *c.seasonCount < 1 || *c.seasonCount >= maxSeason)
            eligible << c;
    if (eligible.isEmpty())
        eligible = candidates;

    const QList<LocalEpisodeFacts> sample = sampleTitledEpisodes(localEpisodes);

    struct Scored {
        qsizetype position;
        ConfidenceResult result;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < eligible.size(); ++i) {
        const SeriesCandidate& c = eligible.at(i);
        int titleHits = 0;
        for (const LocalEpisodeFacts& ep : sample) {
            const auto it = c.airedEpisodes.constFind({ep.season, ep.episode});
            if (it == c.airedEpisodes.constEnd() || !it->name || it->name->isEmpty())
                continue;
            if (titleMatchScore(ep.title.value_or(QString()), *it->name) >= 70)
                ++titleHits;
        }
        QList<double> localRuntimes, airedRuntimes;
        for (const LocalEpisodeFacts& ep : localEpisodes) {
            if (!ep.runtimeMinutes || *ep.runtimeMinutes <= 0)
                continue;
            const auto it = c.airedEpisodes.constFind({ep.season, ep.episode});
            if (it == c.airedEpisodes.constEnd() || !it->runtime || *it->runtime <= 0)
                continue;
            localRuntimes << *ep.runtimeMinutes;
            airedRuntimes << double(*it->runtime);
        }
        std::optional<double> localRuntime;
        std::optional<int> expectedRuntime;
        if (!localRuntimes.isEmpty()) {
            localRuntime = ranking_detail::median(localRuntimes);
            expectedRuntime = int(roundHalfAway(ranking_detail::median(airedRuntimes)));
        }
        QSet<EpisodePair> airedPairs;
        for (auto it = c.airedEpisodes.cbegin(); it != c.airedEpisodes.cend(); ++it)
            airedPairs.insert(it.key());
        scored << Scored{i, showConfidence(airedPairs, localPairs, localSeasons, localRuntime, c.nameAgreement,
                                           resultCount, expectedRuntime, titleHits, int(sample.size()), c.seasonCount)};
    }
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        if (a.result.confidence != b.result.confidence)
            return a.result.confidence > b.result.confidence;
        const int ra = ranking_detail::agreementRank(eligible.at(a.position).nameAgreement);
        const int rb = ranking_detail::agreementRank(eligible.at(b.position).nameAgreement);
        if (ra != rb)
            return ra < rb;
        return a.position < b.position;
    });
    RankedSeriesMatch match{eligible.at(scored.first().position), scored.first().result};
    if (scored.size() >= 2 && scored.at(0).result.confidence - scored.at(1).result.confidence < 10) {
        match.result.confidence = std::min(match.result.confidence, 59);
        match.result.reasons.prepend(QStringLiteral("another series fits almost as well"));
    }
    return match;
}

std::optional<qint64> jsonIdOf(const Json& record, std::initializer_list<const char*> keys)
{
    if (!record.is_object())
        return std::nullopt;
    for (const char* key : keys) {
        const auto it = record.find(key);
        if (it == record.end() || it->is_null())
            continue;
        if (it->is_number_integer())
            return it->get<qint64>();
        bool ok = false;
        const qint64 v = jsonValueText(*it).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> translationIn(const Json& record, const QString& language)
{
    if (!record.is_object())
        return std::nullopt;
    const auto tr = record.find("translations");
    if (tr == record.end() || !tr->is_object())
        return std::nullopt;
    const QString value = jsonMemberText(*tr, language.toStdString().c_str()).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<QString> translationLanguageOf(const Json& record, const QString& name, const QString& language)
{
    if (!record.is_object())
        return std::nullopt;
    const auto tr = record.find("translations");
    if (tr == record.end() || !tr->is_object())
        return std::nullopt;
    const QString primaryLanguage = jsonMemberText(record, "primary_language").trimmed();
    for (const auto& item : tr->items()) {
        const QString key = QString::fromStdString(item.key());
        if (key == language || key == primaryLanguage)
            continue;
        if (jsonValueText(item.value()).trimmed() == name)
            return key;
    }
    return std::nullopt;
}

bool primaryNameIsForeignTranslation(const Json& record, const QString& language)
{
    const QString primary = jsonPrimaryName(record);
    const QString primaryLanguage = jsonMemberText(record, "primary_language").trimmed();
    if (!translationLanguageOf(record, primary, language) || primaryLanguage.isEmpty())
        return false;
    const auto tr = record.find("translations");
    const QString own = jsonMemberText(*tr, primaryLanguage.toStdString().c_str()).trimmed();
    return own != primary;
}

QString chooseDisplayTitle(const Json& record, const QString& language, bool preferOriginalTitles,
                           const std::optional<QString>& matchedName)
{
    const QString primary = jsonPrimaryName(record);
    if (preferOriginalTitles)
        return primary;
    if (const auto t = translationIn(record, language))
        return *t;
    const QString name = matchedName.value_or(QString()).trimmed();
    if (name.isEmpty() || name == primary)
        return primary;
    if (primaryNameIsForeignTranslation(record, language) && !translationLanguageOf(record, name, language))
        return name;
    return primary;
}

QString candidateDisplayTitle(const Json& record, const QString& matchedName, const QString& query,
                              const QString& language, bool preferOriginalTitles)
{
    const QString chosen = chooseDisplayTitle(record, language, preferOriginalTitles, matchedName);
    if (!chosen.isEmpty())
        return chosen;
    if (!matchedName.isEmpty())
        return matchedName;
    return query;
}

std::optional<ExactNamePick> pickExactNameCandidate(const QString& query, const Json& answers, const QString& language,
                                                    bool preferOriginalTitles)
{
    using ranking_detail::noBlanks;
    const QString target = noBlanks(normalizeTitleForMatching(query));
    if (target.isEmpty() || !answers.is_array())
        return std::nullopt;
    const Json* picked = nullptr;
    QString pickedName;
    qint64 pickedId = 0;
    for (const auto& answer : answers) {
        for (const QString& name : collectCandidateNames(answer)) {
            if (noBlanks(normalizeTitleForMatching(name)) != target)
                continue;
            const auto id = jsonIdOf(answer, {"tvdb_id", "id"});
            if (id && *id != 0) {
                picked = &answer;
                pickedName = name;
                pickedId = *id;
            }
            break;
        }
        if (picked)
            break;
    }
    if (!picked && answers.size() == 1) {
        const auto& answer = answers.at(0);
        const auto id = jsonIdOf(answer, {"tvdb_id", "id"});
        if (id && *id != 0) {
            for (const QString& name : collectCandidateNames(answer)) {
                if (titlesEquivalent(query, name)) {
                    picked = &answer;
                    pickedName = name;
                    pickedId = *id;
                    break;
                }
            }
        }
    }
    if (!picked)
        return std::nullopt;
    return ExactNamePick{jsonMemberText(*picked, "image_url").trimmed(),
                         candidateDisplayTitle(*picked, pickedName, query, language, preferOriginalTitles),
                         int(pickedId)};
}

QStringList scriptLanguageCodes(const QString& text)
{
    struct ScriptCodes {
        const EcmaRegex* pattern;
        QStringList codes;
    };
    static const QList<ScriptCodes> table = {
        {&PEL_RE(R"(\p{Script=Hiragana})", "u"), {QStringLiteral("jpn")}},
        {&PEL_RE(R"(\p{Script=Katakana})", "u"), {QStringLiteral("jpn")}},
        {&PEL_RE(R"(\p{Script=Hangul})", "u"), {QStringLiteral("kor")}},
        {&PEL_RE(R"(\p{Script=Han})", "u"), {QStringLiteral("zho"), QStringLiteral("jpn")}},
        {&PEL_RE(R"(\p{Script=Cyrillic})", "u"), {QStringLiteral("rus"), QStringLiteral("ukr")}},
        {&PEL_RE(R"(\p{Script=Greek})", "u"), {QStringLiteral("ell")}},
        {&PEL_RE(R"(\p{Script=Arabic})", "u"), {QStringLiteral("ara")}},
        {&PEL_RE(R"(\p{Script=Hebrew})", "u"), {QStringLiteral("heb")}},
        {&PEL_RE(R"(\p{Script=Thai})", "u"), {QStringLiteral("tha")}},
        {&PEL_RE(R"(\p{Script=Devanagari})", "u"), {QStringLiteral("hin")}},
    };
    for (const ScriptCodes& entry : table)
        if (entry.pattern->test(text))
            return entry.codes;
    return {};
}

bool hasNonLatinLetter(const QString& text)
{
    return PEL_RE(R"((?=\p{L})\P{Script=Latin})", "u").test(text);
}

std::optional<QString> normalizedLanguageCode(const QString& code)
{
    const QString c = code.trimmed().toLower();
    if (PEL_RE(R"(^[a-z]{3}$)", "").test(c))
        return c;
    return std::nullopt;
}

std::optional<QString> firstLanguageCode(const QString& a, const QString& b)
{
    if (const auto c = normalizedLanguageCode(a))
        return c;
    return normalizedLanguageCode(b);
}

}  // namespace pel
