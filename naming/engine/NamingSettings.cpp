// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/NamingSettings.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/OnlineMode.h"

namespace pel {

QString tvFolderLayoutName(TvFolderLayout layout)
{
    return enumName(layout);
}
QString movieFolderLayoutName(MovieFolderLayout layout)
{
    return enumName(layout);
}
std::optional<TvFolderLayout> parseTvFolderLayout(const QString& name)
{
    return enumFromName<TvFolderLayout>(name);
}
std::optional<MovieFolderLayout> parseMovieFolderLayout(const QString& name)
{
    return enumFromName<MovieFolderLayout>(name);
}
QString captureDateFormatName(CaptureDateFormat format)
{
    return enumName(format);
}
CaptureDateFormat parseCaptureDateFormat(const std::optional<QString>& name)
{
    if (!name)
        return CaptureDateFormat::iso;
    return enumFromName<CaptureDateFormat>(*name).value_or(CaptureDateFormat::iso);
}
QString fileParameterKindName(FileParameterKind kind)
{
    return enumName(kind);
}

FolderLayouts FolderLayouts::fromPreset(const std::optional<QString>& preset)
{
    if (!preset)
        return {};
    const QString& p = *preset;
    if (p == QLatin1String("Show") || p == QLatin1String("ByShow"))
        return {TvFolderLayout::show, MovieFolderLayout::moviesFolder};
    if (p == QLatin1String("Season") || p == QLatin1String("BySeason"))
        return {TvFolderLayout::showSeason, MovieFolderLayout::moviesFolder};
    if (p == QLatin1String("ByGenre"))
        return {TvFolderLayout::show, MovieFolderLayout::genreTitle};
    if (p == QLatin1String("Collection"))
        return {TvFolderLayout::inPlace, MovieFolderLayout::titleFolder};
    return {};
}

FolderLayouts FolderLayouts::fromSettings(const std::optional<QString>& organizePattern,
                                          const std::optional<QString>& organizeMovies,
                                          const std::optional<QString>& organizeTv)
{
    FolderLayouts layouts = fromPreset(organizePattern);
    if (!organizeTv && !organizeMovies)
        return layouts;
    if (organizeTv)
        layouts.tv = parseTvFolderLayout(*organizeTv).value_or(TvFolderLayout::inPlace);
    if (organizeMovies)
        layouts.movie = parseMovieFolderLayout(*organizeMovies).value_or(MovieFolderLayout::inPlace);
    return layouts;
}

FolderLayouts FolderLayouts::parse(const QString& keyText)
{
    const QString text = keyText.trimmed();
    if (!text.contains(QLatin1Char('=')))
        return fromPreset(text);
    std::optional<QString> tvValue;
    std::optional<QString> movieValue;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString field = piece.left(eq).trimmed();
        // The first part naming a side decides it.
        if (field == QLatin1String("tv") && !tvValue)
            tvValue = piece.mid(eq + 1).trimmed();
        else if (field == QLatin1String("movie") && !movieValue)
            movieValue = piece.mid(eq + 1).trimmed();
    }
    FolderLayouts layouts;
    if (tvValue)
        layouts.tv = parseTvFolderLayout(*tvValue).value_or(TvFolderLayout::inPlace);
    if (movieValue)
        layouts.movie = parseMovieFolderLayout(*movieValue).value_or(MovieFolderLayout::inPlace);
    return layouts;
}

bool FolderLayouts::movesKind(const QString& kind) const
{
    const bool movesTv = tv != TvFolderLayout::inPlace;
    const bool movesFilms = movie != MovieFolderLayout::inPlace;
    if (kind == QLatin1String("TV"))
        return movesTv;
    if (kind == QLatin1String("Movie"))
        return movesFilms;
    return movesTv || movesFilms;
}

QString FolderLayouts::key() const
{
    return QStringLiteral("tv=") + tvFolderLayoutName(tv) + QStringLiteral(";movie=") + movieFolderLayoutName(movie);
}

PreferenceKeyAt<QStringList> NamingKeys::rulesKey(FileParameterKind kind)
{
    return rules.at(fileParameterKindName(kind));
}

FolderLayouts storedFolderLayouts(const PreferencesAccess& prefs)
{
    return FolderLayouts::fromSettings(NamingKeys::organizePattern.stored(prefs),
                                       NamingKeys::organizeMovies.stored(prefs), NamingKeys::organizeTv.stored(prefs));
}

QString NamingSettingsReader::namingFormat() const
{
    return NamingKeys::format.read(m_prefs);
}
QString NamingSettingsReader::platform() const
{
    return NamingKeys::platform.read(m_prefs);
}
QString NamingSettingsReader::language() const
{
    return LookupSettings::language.read(m_prefs);
}
QString NamingSettingsReader::wordCapitalization() const
{
    return NamingKeys::wordCapitalization.read(m_prefs);
}
QString NamingSettingsReader::multiEpisodeTitleMode() const
{
    return NamingKeys::multiEpisodeTitleMode.read(m_prefs);
}
bool NamingSettingsReader::moviesIncludeYear() const
{
    return NamingKeys::moviesIncludeYear.read(m_prefs);
}
bool NamingSettingsReader::useTvdb() const
{
    return LookupSettings::useTvdb.read(m_prefs);
}
bool NamingSettingsReader::useOnlineMode() const
{
    return onlineModeOn(m_prefs);
}

FolderLayouts NamingSettingsReader::folderLayouts() const
{
    return storedFolderLayouts(m_prefs);
}

QString NamingSettingsReader::folderLayoutsKey() const
{
    return folderLayouts().key();
}

NamingSettings NamingSettingsReader::namingSettings() const
{
    NamingSettings s;
    s.format = namingFormat();
    s.platform = platform();
    s.language = language();
    s.layoutsKey = folderLayoutsKey();
    s.useOnlineMode = useOnlineMode();
    s.useTvdb = useTvdb();
    s.moviesIncludeYear = moviesIncludeYear();
    s.multiEpTitleMode = multiEpisodeTitleMode();
    s.wordCapitalization = wordCapitalization();
    return s;
}

QString NamingSettingsReader::namingAppendText() const
{
    return NamingKeys::appendText.read(m_prefs);
}

CaptureDateFormat NamingSettingsReader::captureDateFormat() const
{
    return parseCaptureDateFormat(NamingKeys::captureDateFormat.stored(m_prefs));
}

bool NamingSettingsReader::photoAppendDimensions() const
{
    return NamingKeys::photoAppendDimensions.read(m_prefs);
}

QList<qint64> NamingSettingsReader::namingRulesFor(FileParameterKind kind) const
{
    QList<qint64> ids;
    const auto list = NamingKeys::rulesKey(kind).stored(m_prefs);
    if (!list)
        return ids;
    for (const QString& item : *list) {
        bool ok = false;
        const qint64 id = item.toLongLong(&ok, 10);
        if (ok)
            ids.append(id);
    }
    return ids;
}

}  // namespace pel
