// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Years and keywords read from a file's path, used to choose between series of
// the same name.
struct PathHints {
    QList<int> years;      // 1900..2100, distinct, ascending
    QStringList keywords;  // lower case, distinct, in the order found
    bool operator==(const PathHints&) const = default;
};

PathHints pathHints(const QString& path);

// Points of a series record (first_air_date/firstAired, networks, companies,
// name/title) against the hints: 0 or more.
int pathHintScore(const PathHints& hints, const Json& series);

std::optional<int> yearOfDate(const QString& dateText);

// The word table behind segmentWords: built on first use, never changed
// afterwards, so any thread may read it without a lock.
class WordSegmenter {
public:
    static const WordSegmenter& english();
    QString language() const { return m_language; }
    // Weight of a lower-case word, or nothing when it is not in the table.
    std::optional<double> weightOf(const QString& word) const;
    int tableSize() const { return int(m_weights.size()); }

private:
    WordSegmenter(QString language, QHash<QString, double> weights);
    const QString m_language;
    const QHash<QString, double> m_weights;
};

// The English table: 595 common words weighted by rank, "a" and "i" raised.
QHash<QString, double> englishWordWeights();

// A run-together or camel-case title split into words.
QString segmentWords(const QString& title);
QString segmentToken(const QString& lowerToken);
double wordScore(const QString& word);
QString splitCamelCase(const QString& text);

}  // namespace pel
