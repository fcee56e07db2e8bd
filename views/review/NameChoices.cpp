// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/NameChoices.h"

#include "naming/engine/NameSanitizer.h"

#include <QHash>
#include <QSet>

namespace pel::views {

namespace {

// Turns a metadata record into the titles a name picker can list, and the user's pick into a
// decision. alternativeTitlesFromRecord reads the record, finds the service's own name, then adds
// further titles that pass the folder-name check and differ from those before them.
// titleOriginLabel words the line under a title from its kind and language. computeTitleChoice
// later reads a key whose index counts into that same list, so the list must not be reordered
// between showing it and deciding.
QString choiceText(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// A three-letter code, lower-cased; none for anything else.
std::optional<QString> languageCode(const QString& raw)
{
    // Trimming and lower-casing come first, so " JPN " gives "jpn", while "en" and "e1g" give
    // none.
    const QString code = raw.trimmed().toLower();
    if (code.size() != 3)
        return std::nullopt;
    for (const QChar c : code)
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return std::nullopt;
    return code;
}

// A null result from validateFolderName means the name has no problem. The text is clamped before
// the check, so what is checked is exactly what is returned.
std::optional<QString> acceptedName(const QString& raw)
{
    const QString name = clampNameLength(raw);
    if (name.isEmpty() || !validateFolderName(name).isNull())
        return std::nullopt;
    return name;
}

}  // namespace

QString languageNameForCode(const QString& code)
{
    // Built on the first call and kept. Several languages have two three-letter codes in ISO
    // 639-2, such as "ger" and "deu" for German, and both lead to one name.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        const auto add = [&h](std::initializer_list<const char*> codes, const char* name) {
            for (const char* c : codes)
                h.insert(QString::fromLatin1(c), QString::fromUtf8(name));
        };
        add({"afr"}, "Afrikaans");
        add({"alb", "sqi"}, "Albanian");
        add({"ara"}, "Arabic");
        add({"aze"}, "Azerbaijani");
        add({"ben"}, "Bengali");
        add({"bul"}, "Bulgarian");
        add({"cat"}, "Catalan");
        add({"chi", "zho"}, "Chinese");
        add({"cze", "ces"}, "Czech");
        add({"dan"}, "Danish");
        add({"dut", "nld"}, "Dutch");
        add({"eng"}, "English");
        add({"est"}, "Estonian");
        add({"fin"}, "Finnish");
        add({"fre", "fra"}, "French");
        add({"ger", "deu"}, "German");
        add({"gre", "ell"}, "Greek");
        add({"heb"}, "Hebrew");
        add({"hin"}, "Hindi");
        add({"hrv"}, "Croatian");
        add({"hun"}, "Hungarian");
        add({"ice", "isl"}, "Icelandic");
        add({"ind"}, "Indonesian");
        add({"ita"}, "Italian");
        add({"jpn"}, "Japanese");
        add({"kor"}, "Korean");
        add({"lav"}, "Latvian");
        add({"lit"}, "Lithuanian");
        add({"mac", "mkd"}, "Macedonian");
        add({"may", "msa"}, "Malay");
        add({"nor"}, "Norwegian");
        add({"nob"}, "Norwegian Bokmål");
        add({"per", "fas"}, "Persian");
        add({"pol"}, "Polish");
        add({"por"}, "Portuguese");
        add({"rum", "ron"}, "Romanian");
        add({"rus"}, "Russian");
        add({"srp"}, "Serbian");
        add({"slo", "slk"}, "Slovak");
        add({"slv"}, "Slovenian");
        add({"spa"}, "Spanish");
        add({"swa"}, "Swahili");
        add({"swe"}, "Swedish");
        add({"tam"}, "Tamil");
        add({"tel"}, "Telugu");
        add({"tha"}, "Thai");
        add({"tur"}, "Turkish");
        add({"ukr"}, "Ukrainian");
        return h;
    }();
    const QString key = code.trimmed().toLower();
    const auto found = names.constFind(key);
    // An unknown code is still shown: " xyz" comes back as "XYZ", and a blank one as an empty
    // text.
    return found != names.constEnd() ? *found : key.toUpper();
}

// Kind "original" with language "jpn" gives "Original, Japanese"; without a language it gives
// "Original language". A kind other than the three tested here counts as typed, which covers
// "typed" itself.
QString titleOriginLabel(const AlternativeTitle& title)
{
    if (title.kind == QStringLiteral("english"))
        return QStringLiteral("English");
    if (title.kind == QStringLiteral("original"))
        return title.language ? QStringLiteral("Original, ") + languageNameForCode(*title.language)
                              : QStringLiteral("Original language");
    if (title.kind == QStringLiteral("alias"))
        return title.language ? QStringLiteral("Also known as, ") + languageNameForCode(*title.language)
                              : QStringLiteral("Also known as");
    return QStringLiteral("A name you typed");
}

std::optional<AlternativeTitles> alternativeTitlesFromRecord(const Json& record,
                                                             const std::optional<QString>& localizedName)
{
    if (!record.is_object())
        return std::nullopt;
    AlternativeTitles out;
    // The caller's localized name wins, then the record's "localized_name", "name" and "title", in
    // that order. A record with none of them gives no result, even if it has aliases.
    out.serviceName = clampNameLength(localizedName.value_or(QString()));
    if (out.serviceName.isEmpty())
        out.serviceName = choiceText(record, "localized_name");
    if (out.serviceName.isEmpty())
        out.serviceName = choiceText(record, "name");
    if (out.serviceName.isEmpty())
        out.serviceName = choiceText(record, "title");
    if (out.serviceName.isEmpty())
        return std::nullopt;

    // Starts with the service's name, so that name is not offered a second time. Comparing
    // lower-cased means "DARK" is dropped once "Dark" is listed; the first spelling stays.
    QSet<QString> seen{out.serviceName.toLower()};
    const auto add = [&](const QString& raw, const char* kind, const std::optional<QString>& language) {
        const std::optional<QString> name = acceptedName(raw);
        if (!name || seen.contains(name->toLower()))
            return false;
        seen.insert(name->toLower());
        out.titles.append({*name, QString::fromLatin1(kind), language});
        return true;
    };
    const std::optional<QString> primary = acceptedName(choiceText(record, "primary_name"));
    const std::optional<QString> localized = acceptedName(choiceText(record, "localized_name"));
    const std::optional<QString> original = languageCode(choiceText(record, "originalLanguage"));
    // When both names are equal and the original language is not English, the name is left to be
    // listed as the original. When that language is "eng", it goes in here as "english", and the
    // "original" entry below is then dropped as a duplicate.
    if (localized && (localized != primary || original == QStringLiteral("eng")))
        add(*localized, "english", QStringLiteral("eng"));
    if (primary)
        add(*primary, "original", original);
    if (const auto aliases = record.find("aliases"); aliases != record.end() && aliases->is_array()) {
        int added = 0;
        for (const Json& alias : *aliases) {
            // The limit counts aliases taken, not aliases read: rejected or repeated ones use up
            // none of the 20.
            if (added >= 20)
                break;
            bool taken = false;
            if (alias.is_string()) {
                taken = add(QString::fromStdString(alias.get<std::string>()), "alias", std::nullopt);
            } else if (alias.is_object()) {
                std::optional<QString> language;
                if (const auto l = alias.find("language"); l != alias.end()) {
                    // A language that is not a string is turned into its JSON text and then judged
                    // like any other: null becomes "null", four letters long, so the alias is kept
                    // without a language.
                    const QString raw = l->is_string() ? QString::fromStdString(l->get<std::string>())
                                                       : QString::fromStdString(l->dump());
                    language = languageCode(raw);
                }
                taken = add(choiceText(alias, "name"), "alias", language);
            }
            if (taken)
                ++added;
        }
    }
    return out;
}

NamePick computeTitleChoice(const QString& chosenKey, const std::optional<AlternativeTitles>& titles,
                            const QString& typed, const std::optional<QString>& currentName)
{
    // Going back to the service's name is a change only when a name of the user's own is set now.
    if (chosenKey == QStringLiteral("service")) {
        if (currentName)
            return TitleChoice{std::nullopt, std::nullopt, true};
        return NothingToChange{};
    }
    if (chosenKey.startsWith(QStringLiteral("choice:")) && titles) {
        bool ok = false;
        // Skips the seven characters of "choice:", so "choice:2" gives index 2. An index that is
        // unreadable or out of range does not fail here; the typed text decides instead.
        const int i = chosenKey.mid(7).toInt(&ok);
        if (ok && i >= 0 && i < titles->titles.size()) {
            const AlternativeTitle& t = titles->titles[i];
            // The comparison is exact, so picking a name that differs only in case is a change.
            if (currentName && t.name == *currentName)
                return NothingToChange{};
            return TitleChoice{t.name, t.kind, false};
        }
    }
    const QString name = clampNameLength(typed);
    const QString problem = validateFolderName(name);
    if (!problem.isNull()) {
        // An empty box gets the hint about the list only once titles are loaded; before that there
        // is nothing to pick from, and the validator's own message is shown.
        if (name.isEmpty() && titles)
            return NameProblem{QStringLiteral("Type a name, or pick one from the list.")};
        return NameProblem{problem};
    }
    if (currentName && name == *currentName)
        return NothingToChange{};
    return TitleChoice{name, QStringLiteral("typed"), false};
}

}  // namespace pel::views
