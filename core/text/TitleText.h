// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Full-width forms (U+FF01..U+FF5E) become ASCII, U+3000 becomes a blank.
QString foldFullWidth(const QString& text);

// foldFullWidth, lower-cased, every run of non-letter/mark/digit characters made
// one blank, trimmed. The reduced form of a title used by the matchers.
QString collapseWhitespace(const QString& text);

// Title case by single-space pieces; the language's small words stay lower case
// except as first or last piece.
QString toTitleCase(const QString& text, const QString& languageCode = QStringLiteral("en"));

// The English words title casing keeps lower case inside a title.
const QSet<QString>& englishSmallWords();

// Characters the user chose to drop from every generated name; replaced whole by
// the settings side. Empty until set.
QSet<QString> configuredDropCharacters();
void setConfiguredDropCharacters(const QSet<QString>& characters);

// Removes the given characters (code points held as one-character texts); with an
// empty set the text comes back exactly as given.
QString dropCharacters(const QString& text, const QSet<QString>& characters);
QString dropCharacters(const QString& text);

// Safe as a file or folder name on every file system: no control characters, no
// \ / : * ? " < > |, no configured drop characters, dot runs collapsed, no leading
// dots. May be empty.
QString sanitizeFileName(const QString& name);

// True when a file looks like part of a TV or film release (episode marker,
// release tag, dotted scene name, or a season/disc folder above it).
bool looksLikeReleaseName(const QString& fileName, const QString& filePath);

// "en-US" -> "eng"; unmapped parts of two or more characters come back unchanged.
QString toThreeLetterLanguageCode(const QString& languageSetting);

// Distinct search texts for a show title: the query, without a trailing
// season-episode part, common spelling swaps, and with or without "The ".
QStringList showTitleSearchVariants(const QString& query);

// A TheTVDB record named by a pasted link, a bare id or "series-123".
struct TvdbLink {
    QString kind;  // "series", "movie", or empty for a bare id
    std::optional<qint64> id;
    std::optional<QString> slug;
    // The slug as search text: dashes as blanks, trimmed.
    QString slugSearchText() const;
    bool operator==(const TvdbLink&) const = default;
};
std::optional<TvdbLink> parseTvdbLink(const QString& text);

}  // namespace pel
