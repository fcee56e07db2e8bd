// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a server's title and the library's are one title written two
// ways, and the season and episode a file name states. Pure and total:
// every input has an answer.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel::matchcheck {

// Lower-case ASCII words; "&" reads as "and", one to three digits become
// their English words, a leading "the" is dropped.
QStringList comparisonWords(const QString& title);
// The English words of 0 to 999 ("one", "hundred", "and", "five").
QStringList numberToWords(int number);
// Same words, one containing the other, a small edit distance, or most
// distinct words shared. Symmetric; an empty word list never matches.
bool sameTitleWrittenDifferently(const QString& a, const QString& b);
// (season, episode) of the file name part of a path: "S01E02" and its
// spaced forms anywhere, else "102" at the very start.
std::optional<std::pair<int, int>> seasonEpisodeFromFileName(const QString& path);

}  // namespace pel::matchcheck
