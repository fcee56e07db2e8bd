// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/PageNames.h"

namespace pel {

// Keeps the ordered list of page names and finds a page's index from a name as someone might write
// it. The lookup reduces both the wanted name and each listed one with normalizePageName, so case,
// spacing and punctuation do not count. The list's order alone decides the index returned, so
// moving an entry moves the page it stands for.
const QStringList& libraryPageNames()
{
    static const QStringList names = {
        QStringLiteral("TV Shows"),      QStringLiteral("Movies"),        QStringLiteral("Home media"),
        QStringLiteral("Needs review"),  QStringLiteral("Dashboard"),     QStringLiteral("Missing Episodes"),
        QStringLiteral("Match Checker"), QStringLiteral("Duplicates"),    QStringLiteral("Organization"),
        QStringLiteral("Subtitles"),     QStringLiteral("Playlists"),     QStringLiteral("Shrink & Convert"),
        QStringLiteral("Cleanup"),       QStringLiteral("Audio quality"), QStringLiteral("Servers"),
        QStringLiteral("Maintenance"),
    };
    return names;
}

QString normalizePageName(const QString& text)
{
    const QString lower = text.trimmed().toLower().replace(u'&', QStringLiteral("and"));
    QString out;
    out.reserve(lower.size());
    // A run outside a-z and 0-9 only sets this flag; the blank is written before the next kept
    // character, so none leads or trails: " Shrink & Convert!" gives "shrink and convert".
    bool gap = false;
    for (const QChar c : lower) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            if (gap && !out.isEmpty())
                out += u' ';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

std::optional<int> pageIndexByName(const QString& name)
{
    QString wanted = normalizePageName(name);
    if (wanted.isEmpty())
        return std::nullopt;
    // The alias is tested and set in normalised form, so "Home-Videos" also finds index 2.
    if (wanted == QLatin1String("home videos"))
        wanted = QStringLiteral("home media");
    const QStringList& names = libraryPageNames();
    for (int i = 0; i < names.size(); ++i)
        if (normalizePageName(names[i]) == wanted)
            return i;
    return std::nullopt;
}

}  // namespace pel
