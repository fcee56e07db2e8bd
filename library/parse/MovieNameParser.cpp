// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/MovieNameParser.h"

#include "library/parse/MediaName.h"
#include "library/parse/ParseRegex.h"
#include "library/parse/TitleCleanup.h"

#include <QDate>

namespace pel {

// Splits a film's file name at its release year: the text before the year becomes the title, and
// without an accepted year the title ends where the quality tags start. The edition is searched in
// the whole stem, independently of the year. Season and episode keys are stored with null values.
ParsedContext parseMovieFileName(const QString& fileName, int currentYear)
{
    if (currentYear <= 0)
        currentYear = QDate::currentDate().year();
    const QString stem = mediaNameStem(fileName);

    std::optional<QString> edition;
    const EcmaMatch em =
        PEL_RE(
            R"(\b(director'?s?.?cut|theatrical(?:\s*cut)?|final\s*cut|special\s*edition|imax(?:\s*edition)?|criterion|anniversary(?:\s*edition)?|collector'?s?(?:\s*edition)?|ultimate(?:\s*cut|edition)?|limited\s*edition|diamond\s*edition|unrated(?:\s*cut)?)\b)",
            "i")
            .match(stem);
    if (em.matched)
        edition = em.captured(1).trimmed();

    const QList<EcmaMatch> years = PEL_RE(R"(\b(19|20)\d{2}\b)", "g").matchAll(stem);
    // Points into years, which must therefore stay alive and unchanged until the year has been
    // stored.
    const EcmaMatch* accepted = nullptr;
    qsizetype index = 0;
    // In "2012.2009.mkv" the title is 2012 and the year 2009.
    if (!years.isEmpty() && QStringView(stem).left(years.first().start).trimmed().isEmpty())
        index = 1;  // a leading year belongs to the title
    qsizetype minStart = 0;
    for (; index < years.size(); ++index) {
        const EcmaMatch& y = years.at(index);
        if (y.start < minStart)
            continue;
        // A year beyond the next one stays part of the title: "Blade Runner 2049 (2017)" skips
        // 2049 and takes 2017.
        if (y.captured(0).toInt() <= currentYear + 1) {
            accepted = &y;
            break;
        }
        minStart = y.end;
    }

    QString title;
    if (accepted) {
        // Also drops the bracket left open in front of the year.
        title = PEL_RE(R"([\s\(\[\{]+$)", "").replace(stem.left(accepted->start), QString(), false).trimmed();
    } else {
        title = stem.left(qualityTagStart(stem));
    }
    title = cleanTitle(title);

    ParsedContext ctx;
    ctx.insert(ParsedKey::type, QStringLiteral("Movie"));
    ctx.insert(ParsedKey::showName, title);
    ctx.insert(ParsedKey::s, QVariant());
    ctx.insert(ParsedKey::e, QVariant());
    ctx.insert(ParsedKey::eEnd, QVariant());
    ctx.insert(ParsedKey::candidateTitle, title);
    parsed::setOptionalText(ctx, ParsedKey::year, accepted ? std::optional(accepted->captured(0)) : std::nullopt);
    parsed::setOptionalText(ctx, ParsedKey::edition, edition);
    return ctx;
}

}  // namespace pel
