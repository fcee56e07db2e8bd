// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/FilmPickers.h"

#include "library/parse/CandidateRanking.h"
#include "library/parse/MatchConfidence.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace pel {

namespace filmpick_detail {

// Picks a film out of a JSON array of search results by an exact name match, by a scored list of
// near matches, or by running time among those near matches. Both title searches apply the same
// year rule and skip results whose id is missing or zero. The near matches carry a score that
// pickFilmByRuntime falls back on when running times agree equally well. Choices hold only picture
// and id (and score), so resultOverview and resultYear go back to the same results by id for the
// rest.
std::optional<int> yearOf(const Json& result)
{
    const auto y = jsonIdOf(result, {"year"});
    return y ? std::optional<int>(int(*y)) : std::nullopt;
}

// Years that are both known and more than one apart.
bool yearsDisagree(std::optional<int> a, std::optional<int> b)
{
    // 2019 against 2020 passes, 2019 against 2021 does not; an unknown year on either side rules
    // nothing out.
    return a && b && std::abs(*a - *b) > 1;
}

// Without blanks, names that differ only in word breaks compare equal, such as "spider man" and
// "spiderman".
QString compact(QString s)
{
    s.remove(u' ');
    return s;
}

// Each word of one side takes its best partner on the other, weighted by its length, so a long
// word counts for more than an article. Word order plays no part, and one partner may serve
// several words.
double directedSimilarity(const QStringList& from, const QStringList& to)
{
    double total = 0, weighted = 0;
    for (const QString& w : from) {
        double best = 0;
        for (const QString& t : to) {
            best = std::max(best, w == t ? 1.0 : stringSimilarity(w, t));
            if (best >= 1.0)
                break;
        }
        total += double(w.size());
        weighted += double(w.size()) * best;
    }
    return total > 0 ? weighted / total : 0.0;
}

}  // namespace filmpick_detail

std::optional<FilmChoice> pickExactFilm(const QString& title, std::optional<int> year, const Json& results)
{
    using namespace filmpick_detail;
    const QString key = compact(normalizeTitleForMatching(title));
    if (key.isEmpty() || !results.is_array())
        return std::nullopt;
    // The first agreeing result in search order wins. Once a name has matched, a wrong year or
    // unusable id ends that result, since its other names would meet the same year and id.
    for (const auto& result : results) {
        for (const QString& name : collectCandidateNames(result)) {
            if (compact(normalizeTitleForMatching(name)) != key)
                continue;
            if (yearsDisagree(year, yearOf(result)))
                break;
            const auto id = jsonIdOf(result, {"tvdb_id", "id"});
            if (!id || *id == 0)
                break;
            return FilmChoice{jsonMemberText(result, "image_url").trimmed(), int(*id)};
        }
    }
    // A lone result has no rival, so the looser titlesEquivalent is enough here; the year and id
    // rules still hold.
    if (results.size() == 1) {
        const auto& result = results.at(0);
        const auto id = jsonIdOf(result, {"tvdb_id", "id"});
        if (id && *id != 0 && !yearsDisagree(year, yearOf(result))) {
            for (const QString& name : collectCandidateNames(result))
                if (titlesEquivalent(title, name))
                    return FilmChoice{jsonMemberText(result, "image_url").trimmed(), int(*id)};
        }
    }
    return std::nullopt;
}

double wordSimilarity(const QString& a, const QString& b)
{
    const QStringList wa = a.split(u' ', Qt::SkipEmptyParts);
    const QStringList wb = b.split(u' ', Qt::SkipEmptyParts);
    if (wa.isEmpty() || wb.isEmpty())
        return 0.0;
    // "matrix" against "the matrix" scores 1.0 in one direction, as its only word is found. The
    // other direction also counts the unmatched "the", and the minimum keeps that lower value.
    return std::min(filmpick_detail::directedSimilarity(wa, wb), filmpick_detail::directedSimilarity(wb, wa));
}

QList<FilmCandidate> fuzzyFilmCandidates(const QString& title, std::optional<int> year, const Json& results)
{
    using namespace filmpick_detail;
    QList<FilmCandidate> kept;
    // Both forms are needed: with blanks for comparing word by word, without them for the length
    // limit and the comparison as one string.
    const QString titleKey = titleEquivalenceKey(title);
    const QString key = compact(titleKey);
    if (key.size() < 6 || !results.is_array())
        return kept;
    QSet<qint64> seen;
    for (const auto& result : results) {
        if (yearsDisagree(year, yearOf(result)))
            continue;
        const auto id = jsonIdOf(result, {"tvdb_id", "id"});
        if (!id || *id == 0 || seen.contains(*id))
            continue;
        // The id is marked before scoring, so a later duplicate is ignored even if its names fit
        // better. A result dropped for its year is not marked, and a later copy can still count.
        seen.insert(*id);
        double score = 0;
        for (const QString& name : collectCandidateNames(result)) {
            const QString nameKey = titleEquivalenceKey(name);
            score = std::max({score, stringSimilarity(key, compact(nameKey)), wordSimilarity(titleKey, nameKey)});
        }
        if (score >= 0.85)
            kept << FilmCandidate{jsonMemberText(result, "image_url").trimmed(), score, int(*id)};
    }
    // Equal scores stay in search order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FilmCandidate& a, const FilmCandidate& b) { return a.score > b.score; });
    return kept;
}

std::optional<FilmCandidate> pickFilmByRuntime(const QList<FilmCandidate>& candidates,
                                               std::optional<double> localRuntime,
                                               const QHash<int, int>& expectedRuntimeById)
{
    struct Rated {
        FilmCandidate candidate;
        int agreement;
    };
    QList<Rated> left;
    for (const FilmCandidate& c : candidates) {
        const auto it = expectedRuntimeById.constFind(c.tvdbId);
        const std::optional<int> expected =
            it == expectedRuntimeById.constEnd() ? std::nullopt : std::optional<int>(*it);
        // An id without an expected runtime rates 0 and stays in; only a clear mismatch is
        // dropped.
        const int a = runtimeAgreement(localRuntime, expected);
        if (a != -1)
            left << Rated{c, a};
    }
    std::stable_sort(left.begin(), left.end(), [](const Rated& x, const Rated& y) {
        if (x.agreement != y.agreement)
            return x.agreement > y.agreement;
        return x.candidate.score > y.candidate.score;
    });
    if (left.isEmpty())
        return std::nullopt;
    // After sorting, the second entry is the closest rival. With equal agreement, 0.91 against
    // 0.90 gives no pick while 0.95 against 0.90 does; with different agreement the scores do not
    // matter.
    if (left.size() >= 2 && left.at(0).agreement == left.at(1).agreement &&
        std::abs(left.at(0).candidate.score - left.at(1).candidate.score) < 0.02)
        return std::nullopt;
    return left.first().candidate;
}

QString resultOverview(const Json& results, int tvdbId)
{
    if (!results.is_array())
        return QString();
    for (const auto& result : results) {
        const auto id = jsonIdOf(result, {"id", "tvdb_id"});
        if (id && *id == tvdbId)
            return jsonMemberText(result, "overview").trimmed();
    }
    return QString();
}

// Nothing can mean that no result has the id or that the first one with it has no year.
std::optional<int> resultYear(const Json& results, int tvdbId)
{
    if (!results.is_array())
        return std::nullopt;
    for (const auto& result : results) {
        const auto id = jsonIdOf(result, {"tvdb_id", "id"});
        if (id && *id == tvdbId)
            return filmpick_detail::yearOf(result);
    }
    return std::nullopt;
}

}  // namespace pel
