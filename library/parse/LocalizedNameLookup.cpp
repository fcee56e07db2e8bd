// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/LocalizedNameLookup.h"

#include "library/parse/CandidateRanking.h"
#include "library/parse/TitleSimilarity.h"

#include <QStringList>

namespace pel {

// Awaits one details request at a time, going through the results in search order and each
// result's languages in script order, and scores every name it gets against the title. The
// parameters are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<std::optional<LocalizedHit>> localizedNameLookup(QString localTitle, Json results,
                                                             LocalizedNameScorer scorer, LocalizedDetailsFetch details,
                                                             int minimumScore)
{
    const QStringList languages = scriptLanguageCodes(localTitle).mid(0, 2);
    if (languages.isEmpty() || !results.is_array())
        co_return std::nullopt;
    std::optional<LocalizedHit> best;
    const std::size_t count = std::min<std::size_t>(results.size(), 3);
    for (std::size_t i = 0; i < count; ++i) {
        const Json& result = results.at(i);
        const auto id = jsonIdOf(result, {"tvdb_id", "id", "tvdbId"});
        if (!id || *id == 0)
            continue;
        for (const QString& language : languages) {
            std::optional<Json> record;
            try {
                record = co_await details(int(*id), language);
            } catch (...) {
                continue;  // a failing language only skips that language
            }
            QString name;
            if (record) {
                name = jsonMemberText(*record, "name").trimmed();
                if (name.isEmpty())
                    name = jsonMemberText(*record, "title").trimmed();
            }
            // No record and a record without a name are treated alike: the next language gets its
            // turn.
            if (name.isEmpty())
                continue;
            const int score = scorer(localTitle, name);
            if (score < minimumScore)
                continue;
            // A strict comparison, so of two results scoring 80 the earlier one stays.
            if (!best || score > best->score)
                best = LocalizedHit{int(*id), language, name, result, score};
            // The first language that reaches the minimum settles this result; the second is then
            // not requested, even if it might score higher.
            break;
        }
    }
    co_return best;
}

}  // namespace pel
