// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/TypeVerification.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleSimilarity.h"

#include <QCoro/QCoroFuture>

#include <memory>
#include <optional>

namespace pel {

namespace {
const QString kSeriesVerdict = QStringLiteral("TV");
const QString kFilmVerdict = QStringLiteral("Movie");

// The best score of the show name over the results, and the name matched by
// the best result whose matched name is not empty (the first of equal ones).
struct ResultScore {
    int best = 0;
    int namedScore = -1;
    QString name;
};

ResultScore scoreResults(const QString& showName, const JsonList& results)
{
    ResultScore out;
    for (const Json& result : results) {
        const auto [score, name] = bestNameScore(showName, result);
        out.best = std::max(out.best, score);
        if (!name.isEmpty() && score > out.namedScore) {
            out.namedScore = score;
            out.name = name;
        }
    }
    return out;
}

// The verdict of the searches' results; a series that wins keeps its spelling.
QString verdictOf(const QString& showName, const QString& fallbackKind, const JsonList& series, const JsonList& films,
                  QHash<QString, QString>& canonicalNames)
{
    const ResultScore a = scoreResults(showName, series);
    const int d = scoreResults(showName, films).best;
    if (a.best > 79 && d < a.best) {
        if (a.namedScore > 79)
            canonicalNames.insert(showName, a.name);
        return kSeriesVerdict;
    }
    if (d > 79 && a.best < d)
        return kFilmVerdict;
    return fallbackKind;
}
}  // namespace

TypeEvidence typeEvidenceOf(const ParsedContext& parsed, bool seasonFolder, bool filmFolder, bool filmRoot)
{
    const bool hasSeasonEpisode = parsed::s(parsed) && parsed::e(parsed) && !parsed::seasonInferred(parsed);
    const std::optional<QString> year = parsed::year(parsed);
    const bool yearOnly = year && !year->isEmpty() && !parsed::s(parsed);
    TypeEvidence out;
    out.tv = hasSeasonEpisode || seasonFolder;
    if (yearOnly)
        out.film = !seasonFolder;
    else if ((filmRoot || filmFolder) && !hasSeasonEpisode)
        out.film = !seasonFolder;
    return out;
}

QCoro::Task<QString> verifyTypeViaApi(MetadataProxyClient& client, ShowTypeMemory& memory,
                                      QHash<QString, QString>& canonicalNames, QString showName, QString fallbackKind,
                                      TypeEvidence evidence)
{
    const QString cacheKey = showName.toLower();
    // Another file of the show may be asking already: its answer serves this one too.
    while (true) {
        if (const auto it = memory.verdicts.constFind(cacheKey); it != memory.verdicts.cend()) {
            const QString cached = *it;
            if (evidence.tv && cached == kFilmVerdict)
                co_return kSeriesVerdict;
            if (evidence.film && cached == kSeriesVerdict)
                co_return kFilmVerdict;
            co_return cached;
        }
        const std::shared_ptr<OneShot> asked = memory.asking.value(cacheKey);
        if (!asked)
            break;
        co_await asked->future();
    }
    const auto asking = std::make_shared<OneShot>();
    memory.asking.insert(cacheKey, asking);
    QString verdict = fallbackKind;
    // The client goes only when the program ends; a scan still waiting on it
    // then takes the fallback instead of calling into it.
    const std::shared_ptr<const bool> alive = client.lifetime();
    try {
        JsonList series;
        if (!evidence.film) {
            JsonList found = co_await client.searchSeries(showName);
            series = std::move(found);
        }
        JsonList films;
        if (!evidence.tv) {
            if (!*alive)
                throw PelError(QStringLiteral("the metadata client has closed"));
            JsonList found = co_await client.searchMovies(showName);
            films = std::move(found);
        }
        verdict = verdictOf(showName, fallbackKind, series, films, canonicalNames);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("_verifyTypeViaApi"), QString::fromUtf8(e.what()));
    }
    memory.verdicts.insert(cacheKey, verdict);
    memory.asking.remove(cacheKey);
    asking->fire();
    co_return verdict;
}

}  // namespace pel
