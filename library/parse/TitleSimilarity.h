// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace pel {

// Score of two titles: always 0, 60, 70, 80, 85 or 100. Pass the title you hold
// (query, file title) first and the candidate's name second.
int titleMatchScore(const QString& a, const QString& b);

// 1 - editDistance / longer length; 1 for two empty texts, 0 when one is empty.
double stringSimilarity(const QString& a, const QString& b);

// Levenshtein distance over UTF-16 code units.
int editDistance(const QString& a, const QString& b);

// Canonical matching form: "&" as "and", apostrophes gone, split numbers joined,
// then collapseWhitespace.
QString normalizeTitleForMatching(const QString& title);

// Lower-cased, every character that is not a letter or digit removed.
QString titleKey(const QString& title);

// Every name of a metadata record, trimmed, distinct, in a fixed order.
QStringList collectCandidateNames(const Json& record);

// The record's main name.
QString jsonPrimaryName(const Json& record);

// The best titleMatchScore of the query over the record's names, and that name.
std::pair<int, QString> bestNameScore(const QString& query, const Json& record);

// Text form of a JSON value: strings as they are, numbers and booleans as
// written, null or missing as the empty text.
QString jsonValueText(const Json& value);
// Text form of record[key]; the empty text when the key is absent or null.
QString jsonMemberText(const Json& record, const char* key);

}  // namespace pel
