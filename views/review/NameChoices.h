// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the name picker lists and decides: the other titles a show or film is
// known by, the line under each, and the choice the user's pick comes to.

#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace pel::views {

struct AlternativeTitle {
    QString name;
    QString kind;                     // "english", "original", "alias"
    std::optional<QString> language;  // three-letter code
};

struct AlternativeTitles {
    QString serviceName;
    QList<AlternativeTitle> titles;
};

// A name with its source kind, or back to the service's name.
struct TitleChoice {
    std::optional<QString> name;
    std::optional<QString> sourceKind;  // "english", "original", "alias", "typed"
    bool backToService = false;
};

// English name of a three-letter code; an unknown code comes back upper-cased.
QString languageNameForCode(const QString& code);
// "English", "Original, Japanese", "Also known as", "A name you typed".
QString titleOriginLabel(const AlternativeTitle& title);
// The titles of a metadata record (in English) and the name in the naming
// language; none when no name at all can be read.
std::optional<AlternativeTitles> alternativeTitlesFromRecord(const Json& record,
                                                             const std::optional<QString>& localizedName);

// What "Use this name" comes to: a choice; nothing to change; or the problem
// to show under the typed box.
struct NothingToChange {};
struct NameProblem {
    QString message;
};
using NamePick = std::variant<TitleChoice, NothingToChange, NameProblem>;
// chosenKey: "service", "choice:<index>" or "typed"; titles: none until loaded.
NamePick computeTitleChoice(const QString& chosenKey, const std::optional<AlternativeTitles>& titles,
                            const QString& typed, const std::optional<QString>& currentName);

}  // namespace pel::views
