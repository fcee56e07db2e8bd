// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/settings/PreferenceKey.h"
#include "core/types/NamingEnums.h"
#include "naming/engine/NamingEngineEnums.h"
#include "core/settings/PreferencesAccess.h"

namespace pel {

// Layout values are stored by their names ("showSeason"), not their keys.
QString tvFolderLayoutName(TvFolderLayout layout);
QString movieFolderLayoutName(MovieFolderLayout layout);
// Exact, case-sensitive names; nothing for any other text.
std::optional<TvFolderLayout> parseTvFolderLayout(const QString& name);
std::optional<MovieFolderLayout> parseMovieFolderLayout(const QString& name);

QString captureDateFormatName(CaptureDateFormat format);
// "iso" for an absent or unknown name.
CaptureDateFormat parseCaptureDateFormat(const std::optional<QString>& name);

QString fileParameterKindName(FileParameterKind kind);

struct FolderLayouts {
    TvFolderLayout tv = TvFolderLayout::inPlace;
    MovieFolderLayout movie = MovieFolderLayout::inPlace;

    // Older single presets ("Show", "Season", "ByShow", "BySeason", "ByGenre", "Collection").
    static FolderLayouts fromPreset(const std::optional<QString>& preset);
    // A present TV or film key wins over the older preset for its half.
    static FolderLayouts fromSettings(const std::optional<QString>& organizePattern,
                                      const std::optional<QString>& organizeMovies,
                                      const std::optional<QString>& organizeTv);
    // Reads "tv=…;movie=…"; a text without "=" is an older preset name.
    static FolderLayouts parse(const QString& keyText);
    QString key() const;
    // Whether files of this kind ("TV", "Movie", anything else: either side)
    // leave their folder.
    bool movesKind(const QString& kind) const;

    bool operator==(const FolderLayouts&) const = default;
};

// The naming keys, each with its stored kind and default.
struct NamingKeys {
    static constexpr TextPreference format{"format", "Plex"};
    static constexpr TextPreference platform{"platform", "Plex"};
    // Empty: derived from the platform and format.
    static constexpr TextPreference preset{"naming_preset", ""};
    static constexpr TextPreference wordCapitalization{"word_capitalization", "as_matched"};
    static constexpr TextPreference multiEpisodeTitleMode{"multi_ep_title_mode", "first"};
    static constexpr BoolPreference moviesIncludeYear{"movies_include_year", true};
    // The older single layout preset; the TV and film keys win for their half.
    static constexpr TextPreference organizePattern{"organize_pattern"};
    static constexpr TextPreference organizeTv{"organize_tv"};
    static constexpr TextPreference organizeMovies{"organize_movies"};
    // Read by parseCaptureDateFormat: "iso" when absent or unknown.
    static constexpr TextPreference captureDateFormat{"capture_date_format"};
    static constexpr TextPreference appendText{"naming_append_text", ""};
    static constexpr BoolPreference photoAppendDimensions{"photo_append_dimensions", true};
    // The characters dropped from every proposed name, as one text.
    static constexpr TextPreference dropCharacters{"naming_drop_characters", ""};
    // naming_rules_<kind>: the rule profile ids of one kind of file, as texts.
    static constexpr TextListPreferences rules{"naming_rules_"};
    static PreferenceKeyAt<QStringList> rulesKey(FileParameterKind kind);
};

// The layouts the three layout keys give.
FolderLayouts storedFolderLayouts(const PreferencesAccess& prefs);

struct NamingSettings {
    QString format = QStringLiteral("Plex");
    QString platform = QStringLiteral("Plex");
    QString language = QStringLiteral("en-US");
    QString layoutsKey = QStringLiteral("tv=inPlace;movie=inPlace");
    bool useOnlineMode = true;
    bool useTvdb = false;
    bool moviesIncludeYear = true;
    QString multiEpTitleMode = QStringLiteral("first");
    QString wordCapitalization = QStringLiteral("as_matched");

    bool operator==(const NamingSettings&) const = default;
};

// The naming getters, each reading the store when called, with the defaults of
// absent keys.
class NamingSettingsReader {
public:
    explicit NamingSettingsReader(const PreferencesAccess& prefs) : m_prefs(prefs) {}

    QString namingFormat() const;
    QString platform() const;
    QString language() const;
    QString wordCapitalization() const;
    QString multiEpisodeTitleMode() const;
    bool moviesIncludeYear() const;
    bool useTvdb() const;
    bool useOnlineMode() const;
    FolderLayouts folderLayouts() const;
    QString folderLayoutsKey() const;
    NamingSettings namingSettings() const;

    QString namingAppendText() const;
    CaptureDateFormat captureDateFormat() const;
    bool photoAppendDimensions() const;
    // Profile ids of naming_rules_<kind>, in stored order; texts that are not
    // decimal integers are dropped.
    QList<qint64> namingRulesFor(FileParameterKind kind) const;

private:
    const PreferencesAccess& m_prefs;
};

}  // namespace pel
