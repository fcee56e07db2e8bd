// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/parse/MatchConfidence.h"

#include "core/json/Json.h"
#include "library/parse/ParseEnums.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct AiredEpisode {
    std::optional<QString> name;
    std::optional<int> runtime;  // minutes
};

// One series a search returned, with the episode list the service holds for it.
struct SeriesCandidate {
    int tvdbId = 0;
    NameAgreement nameAgreement = NameAgreement::none;
    std::optional<int> seasonCount;  // highest listed season; 0 when none listed
    QHash<EpisodePair, AiredEpisode> airedEpisodes;
};

// One local episode file of the show (season and episode both at least 1).
struct LocalEpisodeFacts {
    int season = 1;
    int episode = 1;
    std::optional<QString> title;
    std::optional<double> runtimeMinutes;
};

struct RankedSeriesMatch {
    SeriesCandidate best;
    ConfidenceResult result;
};

// The candidate that fits the local episodes best, with its confidence; a winner
// less than 10 points ahead of the runner-up is capped at 59.
std::optional<RankedSeriesMatch> rankSeriesCandidates(const QList<SeriesCandidate>& candidates,
                                                      const QList<LocalEpisodeFacts>& localEpisodes, int resultCount);

// At most 12 titled episodes, taken round-robin over the seasons.
QList<LocalEpisodeFacts> sampleTitledEpisodes(const QList<LocalEpisodeFacts>& localEpisodes);

struct ExactNamePick {
    QString imageUrl;
    QString title;
    int tvdbId = 0;
    bool operator==(const ExactNamePick&) const = default;
};

std::optional<ExactNamePick> pickExactNameCandidate(const QString& query, const Json& answers, const QString& language,
                                                    bool preferOriginalTitles);

QString candidateDisplayTitle(const Json& record, const QString& matchedName, const QString& query,
                              const QString& language, bool preferOriginalTitles);

QString chooseDisplayTitle(const Json& record, const QString& language, bool preferOriginalTitles,
                           const std::optional<QString>& matchedName = std::nullopt);

std::optional<QString> translationIn(const Json& record, const QString& language);
std::optional<QString> translationLanguageOf(const Json& record, const QString& name, const QString& language);
bool primaryNameIsForeignTranslation(const Json& record, const QString& language);

// Language codes suggested by the first non-Latin script found in the text.
QStringList scriptLanguageCodes(const QString& text);
bool hasNonLatinLetter(const QString& text);

// Trimmed, lower-cased; a code only when it is three letters a-z.
std::optional<QString> normalizedLanguageCode(const QString& code);
std::optional<QString> firstLanguageCode(const QString& a, const QString& b);

// An id member as an integer (a text is read as a decimal integer), or nothing.
std::optional<qint64> jsonIdOf(const Json& record, std::initializer_list<const char*> keys);

}  // namespace pel
