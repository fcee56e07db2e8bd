// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace pel {

struct EcmaFlags {
    bool global = false, ignoreCase = false, multiline = false, dotAll = false, unicode = false, sticky = false;
    // Parses "gimsuy" in any order; false on an unknown or repeated letter.
    static bool parse(const QString& text, EcmaFlags& out);
};

struct EcmaTranslation {
    QString pcre;   // PCRE2 pattern for 16-bit code units, no UTF mode
    QString error;  // empty when the pattern is valid
    qsizetype errorOffset = -1;
    int groupCount = 0;
    QStringList groupNames;  // index = group number; empty text for unnamed groups
    bool hasNamedGroups = false;
    // PCRE2 groups of each of the pattern's groups (index 0: {0}); a group
    // written twice has two, of which the later one that is set holds its text.
    QList<QList<int>> groupNumbers;
    // PCRE2 group -> helper groups set where an enclosing repeated part's last
    // iteration began; text of the group that starts before one is stale.
    QHash<int, QList<int>> staleAfter;
    bool usesCallouts = false;  // the empty-iteration check is in the pattern
};

// Translates an ECMAScript pattern into an equivalent PCRE2 pattern. Every
// construct whose meaning differs between the dialects is spelled out
// explicitly (classes, anchors, word boundaries), so the result does not
// depend on PCRE2 option defaults beyond caseless matching.
EcmaTranslation translateEcmaPattern(const QString& pattern, const EcmaFlags& flags);

}  // namespace pel
