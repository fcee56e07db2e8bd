// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/MediaFileName.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "core/regex/EcmaRegex.h"
#include "core/text/TitleText.h"

namespace pel {
namespace media_file_name_detail {

const EcmaRegex& dashEpisodeMarker()
{
    static const EcmaRegex re(QStringLiteral("\\s*[-–—]\\s*E\\d{1,3}\\b"), QStringLiteral("i"));
    return re;
}

const EcmaRegex& trailingEpisodeCode()
{
    static const EcmaRegex re(QStringLiteral("[.\\s]+S\\d{1,2}E\\d{1,3}(?:[.\\s\\-]*E\\d{1,3})*\\s*$"),
                              QStringLiteral("i"));
    return re;
}

const EcmaRegex& titleDashMarker()
{
    static const EcmaRegex re(QStringLiteral(" - E\\d{1,3}\\b"), QStringLiteral("i"));
    return re;
}

const EcmaRegex& titleEpisodeCode()
{
    static const EcmaRegex re(QStringLiteral("\\bS\\d{1,2}E\\d{1,3}(?:[.\\s\\-]*E\\d{1,3})*"), QStringLiteral("i"));
    return re;
}

bool hasLetter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size()) {
            if (QChar::isLetter(QChar::surrogateToUcs4(ch, text.at(i + 1))))
                return true;
            ++i;
            continue;
        }
        if (ch.isLetter())
            return true;
    }
    return false;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const QSet<QString>& reservedDeviceNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> s{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            s.insert(QStringLiteral("COM%1").arg(i));
            s.insert(QStringLiteral("LPT%1").arg(i));
        }
        return s;
    }();
    return names;
}

// Words that title case keeps in lower case inside a name, by language key.
const QHash<QString, QSet<QString>>& titleSmallWords()
{
    static const QHash<QString, QSet<QString>> table = [] {
        auto words = [](const char* list) {
            QSet<QString> set;
            for (const QString& w : QString::fromUtf8(list).split(QLatin1Char(' ')))
                set.insert(w);
            return set;
        };
        QHash<QString, QSet<QString>> t;
        t.insert(QStringLiteral("en"), words("a an the and but or nor for yet so in on at to by of vs is"));
        t.insert(QStringLiteral("es"), words("el la los las un una unos unas y o u pero ni de del a al en con por "
                                             "para sin sobre"));
        t.insert(QStringLiteral("fr"), words("le la les un une des du de d et ou mais ni à au aux en par pour sans "
                                             "sur sous"));
        t.insert(QStringLiteral("de"), words("der die das den dem des ein eine einen einem einer eines und oder aber "
                                             "in an auf bei mit nach von vor zu für"));
        t.insert(QStringLiteral("pt"), words("o a os as um uma uns umas e ou mas nem de do da dos das em no na nos "
                                             "nas por para com sem sobre"));
        t.insert(QStringLiteral("it"), words("il la le lo gli i un una uno e o ma di del della dei delle degli a al "
                                             "alla in nel nella su con per da"));
        t.insert(QStringLiteral("nl"), words("de het een en of maar in op aan bij met naar van voor tot"));
        return t;
    }();
    return table;
}

// Upper bound on the episode codes written for one multi-episode file, so that a
// nonsense range cannot build a name of millions of characters.
constexpr int kMaxListedEpisodes = 999;

}  // namespace media_file_name_detail

QString smallWordLanguageKey(const QString& language)
{
    if (language.isEmpty())
        return QStringLiteral("en");
    const QString lower = language.toLower();
    qsizetype cut = -1;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower.at(i) == QLatin1Char('-') || lower.at(i) == QLatin1Char('_')) {
            cut = i;
            break;
        }
    }
    return cut > 0 ? lower.left(cut) : lower;
}

QString titleCaseForLanguage(const QString& text, const QString& language)
{
    using namespace media_file_name_detail;
    if (text.isEmpty())
        return text;
    const QHash<QString, QSet<QString>>& table = titleSmallWords();
    const auto found = table.constFind(smallWordLanguageKey(language));
    const QSet<QString>& small = found != table.constEnd() ? *found : table[QStringLiteral("en")];
    QStringList pieces = text.split(QLatin1Char(' '));
    const qsizetype last = pieces.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        if (i == 0 || i == last || !small.contains(piece.toLower())) {
            const int head = (piece.size() > 1 && piece.at(0).isHighSurrogate()) ? 2 : 1;
            piece = piece.left(head).toUpper() + piece.mid(head);
        } else {
            piece = piece.toLower();
        }
    }
    return pieces.join(QLatin1Char(' '));
}

QString applyWordCapitalization(const QString& text, const QString& format, const QString& capitalization,
                                const QString& language)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QString out;
    if (capitalization == QLatin1String("title_case"))
        out = titleCaseForLanguage(text, language);
    else if (capitalization == QLatin1String("upper"))
        out = text.toUpper();
    else if (capitalization == QLatin1String("lower"))
        out = text.toLower();
    else
        out = text;
    if (format == QLatin1String("Scene"))
        out.replace(QLatin1Char(' '), QLatin1Char('.'));
    return out;
}

QString guardReservedDeviceName(const QString& fileName)
{
    using namespace media_file_name_detail;
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    QString base = dot < 0 ? fileName : fileName.left(dot);
    while (!base.isEmpty() && base.back().isSpace())
        base.chop(1);
    if (!reservedDeviceNames().contains(base.toUpper()))
        return fileName;
    return base + QLatin1Char('_') + (dot < 0 ? QString() : fileName.mid(dot));
}

QString buildMediaFileName(const MediaNameRequest& r)
{
    using namespace media_file_name_detail;
    QString title = r.title;
    if (r.kind == QLatin1String("TV") && !title.trimmed().isEmpty()) {
        QString cleaned = dashEpisodeMarker().replace(title, QString(), true).trimmed();
        cleaned = trailingEpisodeCode().replace(cleaned, QString(), false).trimmed();
        if (!cleaned.isEmpty())
            title = cleaned;
    }

    QString name = sanitizeFileName(applyWordCapitalization(title, r.format, r.capitalization, r.language));
    const bool plexFormat = r.format == QLatin1String("Plex");
    const bool scene = r.format == QLatin1String("Scene");
    const bool plexPlatform = r.platform == QLatin1String("Plex");
    const QString separator = plexFormat ? QStringLiteral(" - ") : QStringLiteral(".");

    if (r.kind == QLatin1String("Movie")) {
        if (r.year && !r.year->isEmpty())
            name += scene ? QLatin1Char('.') + *r.year : QStringLiteral(" (") + *r.year + QLatin1Char(')');
        if (r.edition && !r.edition->isEmpty()) {
            const QString edition = sanitizeFileName(*r.edition);
            if (scene)
                name += QLatin1Char('.') + edition;
            else if (plexPlatform)
                name += QStringLiteral(" {edition-") + edition + QLatin1Char('}');
            else
                name += QStringLiteral(" - ") + edition;
        }
        if (!name.toLower().endsWith(r.extension.toLower()))
            name += r.extension;
        return guardReservedDeviceName(name);
    }

    QString episodeTitle = r.episodeTitle.value_or(QString()).trimmed();
    const bool useTitle = !episodeTitle.isEmpty() && !titleDashMarker().test(episodeTitle) &&
                          !titleEpisodeCode().test(episodeTitle) && hasLetter(episodeTitle);
    if (useTitle)
        episodeTitle = sanitizeFileName(applyWordCapitalization(episodeTitle, r.format, r.capitalization, r.language));

    const int firstEpisode = r.episode.value_or(1);
    QString code = QLatin1Char('S') + twoDigits(r.season.value_or(1)) + QLatin1Char('E') + twoDigits(firstEpisode);
    if (r.episodeEnd && *r.episodeEnd > r.episode.value_or(0)) {
        if (plexPlatform) {
            const int last = std::min(*r.episodeEnd, firstEpisode + kMaxListedEpisodes);
            for (int e = firstEpisode + 1; e <= last; ++e)
                code += QLatin1Char('E') + twoDigits(e);
        } else {
            code += QStringLiteral("-E") + twoDigits(*r.episodeEnd);
        }
    }

    QString partSuffix;
    if (r.part) {
        if (scene)
            partSuffix = QStringLiteral(".Part") + QString::number(*r.part);
        else if (plexPlatform)
            partSuffix = QStringLiteral("-pt") + QString::number(*r.part);
        else
            partSuffix = QStringLiteral(" - Part ") + QString::number(*r.part);
    }

    name += separator + code + partSuffix;
    if (useTitle)
        name += separator + episodeTitle;
    name += r.extension;
    return guardReservedDeviceName(name);
}

QString buildMediaFileNameFromSettings(const NamingSettings& settings, const MediaNameFacts& facts)
{
    MediaNameRequest r;
    r.title = facts.title;
    r.season = facts.season;
    r.episode = facts.episode;
    r.episodeEnd = facts.episodeEnd;
    r.episodeTitle = facts.episodeTitle;
    r.extension = facts.extension;
    r.part = facts.part;
    r.kind = (!facts.season && !facts.episode) ? QStringLiteral("Movie") : QStringLiteral("TV");
    r.year = (r.kind == QLatin1String("Movie") && !settings.moviesIncludeYear) ? std::nullopt : facts.year;
    if (facts.episodeEnd && facts.episode && *facts.episode < *facts.episodeEnd &&
        settings.multiEpTitleMode == QLatin1String("none"))
        r.episodeTitle.reset();
    r.format = settings.format;
    r.platform = settings.platform;
    r.language = settings.language;
    r.capitalization = settings.wordCapitalization;
    return buildMediaFileName(r);
}

}  // namespace pel
