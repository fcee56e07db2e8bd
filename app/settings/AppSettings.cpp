// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppSettings.h"

#include "app/settings/AppearanceSettings.h"
#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/RenameFollowUps.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/SetupSettings.h"
#include "core/text/TitleText.h"
#include "core/theme/ThemeState.h"
#include "core/types/Enum.h"
#include "naming/engine/ComplianceReport.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/engine/NamingSettings.h"
#include "naming/engine/RegenerateNames.h"

#include <QPointer>

namespace pel {

namespace app_settings {

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

// Removed by "Reset preferences", in this order.
QStringList resetKeys()
{
    // A setting that is not listed keeps its stored value through a reset, as the word
    // capitalization and the drop characters do. Names taken from the typed preferences follow a
    // change made there, while those written out with key() have to be changed here by hand.
    return {AppSettings::kLegacyApiKey.name(),
            NamingKeys::preset.name(),
            NamingKeys::format.name(),
            LookupSettings::language.name(),
            NamingKeys::organizePattern.name(),
            NamingKeys::organizeTv.name(),
            NamingKeys::organizeMovies.name(),
            NamingKeys::platform.name(),
            AppearanceSettings::themeMode.name(),
            key("allow_web"),
            LookupSettings::useTvdb.name(),
            NamingKeys::moviesIncludeYear.name(),
            NamingKeys::photoAppendDimensions.name(),
            NamingKeys::captureDateFormat.name(),
            NamingKeys::appendText.name(),
            key("naming_rules_photo"),
            key("naming_rules_audio"),
            key("naming_rules_other"),
            key("deep_search_provider"),
            onlineModeKey(),
            AppearanceSettings::accentScheme.name(),
            AppearanceSettings::customAccent.name(),
            AppearanceSettings::accessibilityPalette.name()};
}

// Tries the enum's name first and its key second, so text that fits both is read as a name. With
// no match the result is empty, and the caller picks the fallback.
template <typename E>
std::optional<E> layoutFromText(const QString& text)
{
    if (auto byName = enumFromName<E>(text))
        return byName;
    return enumFromKey<E>(text);
}

}  // namespace app_settings

// services is held by reference and has to outlive the handler. clearReport may be empty, and
// clearComplianceReport then does nothing; snapshot is called without a check and must be set.
EngineNamingChangeHandler::EngineNamingChangeHandler(RegenerateNamesServices& services,
                                                     std::function<NamingSettings()> snapshot, QString appDataDirectory,
                                                     std::function<void()> clearReport)
    : m_services(services),
      m_snapshot(std::move(snapshot)),
      m_appDataDirectory(std::move(appDataDirectory)),
      m_clearReport(std::move(clearReport))
{}

QCoro::Task<> EngineNamingChangeHandler::regenerateNames()
{
    // The snapshot is taken at the call, so it includes settings stored just before. The pel:: is
    // needed: inside the class the plain name means this method, which hides the free function.
    co_await pel::regenerateNames(m_services, m_snapshot());
}

void EngineNamingChangeHandler::invalidateComplianceCache()
{
    ComplianceCacheService::invalidate(m_appDataDirectory);
}

void EngineNamingChangeHandler::clearComplianceReport()
{
    if (m_clearReport)
        m_clearReport();
}

// The last two texts of a row are its format and platform, which setNamingPreset writes along with
// the id. They don't identify a row: "plex_dots" and "scene" both have Scene and Plex, so the
// chosen id has to be stored too. The list is built on the first call and then shared.
const QList<NamingPreset>& namingPresetCatalogue()
{
    static const QList<NamingPreset> catalogue = {
        {"plex_standard", "Plex Standard", "Show - S01E01 - Episode (hyphens)", "Plex", "Plex"},
        {"plex_dots", "Plex Dots (Scene)", "Show.S01E01.Episode (scene style)", "Scene", "Plex"},
        {"jellyfin", "Jellyfin", "Jellyfin-compatible (hyphens)", "Plex", "Jellyfin"},
        {"jellyfin_dots", "Jellyfin Dots", "Jellyfin with scene-style dots", "Scene", "Jellyfin"},
        {"emby", "Emby", "Emby-compatible", "Plex", "Emby"},
        {"kodi", "Kodi", "Kodi-compatible", "Plex", "Kodi"},
        {"scene", "Scene (generic)", "Show.S01E01.Episode (dots)", "Scene", "Plex"},
        {"windows", "Windows (Spaces)", "Windows-friendly with spaces", "Windows", "Plex"},
    };
    return catalogue;
}

// The id has to match exactly, including case. An unknown id gives an empty result, which
// setNamingPreset accepts.
std::optional<NamingPreset> namingPresetById(const QString& id)
{
    for (const NamingPreset& p : namingPresetCatalogue())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// The reverse of the catalogue, for when no preset id is stored. Jellyfin with Scene gives
// "jellyfin_dots", and Jellyfin with another format "jellyfin"; Emby and Kodi ignore the format. A
// platform not named here falls back to "plex_standard".
QString derivedNamingPreset(const QString& platform, const QString& format)
{
    if (platform == u"Plex") {
        if (format == u"Plex")
            return QStringLiteral("plex_standard");
        if (format == u"Scene")
            return QStringLiteral("plex_dots");
        if (format == u"Windows")
            return QStringLiteral("windows");
        // Reached with a format that is none of the three above; the format named Scene has
        // already left as "plex_dots".
        return QStringLiteral("scene");
    }
    if (platform == u"Jellyfin")
        return format == u"Scene" ? QStringLiteral("jellyfin_dots") : QStringLiteral("jellyfin");
    if (platform == u"Emby")
        return QStringLiteral("emby");
    if (platform == u"Kodi")
        return QStringLiteral("kodi");
    return QStringLiteral("plex_standard");
}

namespace {

// Sets every value before the first wait, so they change together in memory
// and reach the file in one write; then waits for the last write, which holds
// them all. A caller that is gone by the time the write ends cannot leave
// half of them unset.
QCoro::Task<> storeTogether(PreferencesAccess& store, QList<std::pair<QString, PreferenceValue>> values)
{
    // takeLast() must not be called on an empty list.
    if (values.isEmpty())
        co_return;
    // Taken out of the list, so the loop below sets the others and this one is set once, at the
    // end. With two values the first is set without waiting and the second is awaited.
    const std::pair<QString, PreferenceValue> last = values.takeLast();
    for (const auto& [key, value] : values)
        PreferencesByName::set(store, key, value);  // not awaited: the last write carries these too
    co_await PreferencesByName::set(store, last.first, last.second);
}

}  // namespace

// store and naming are references and have to outlive this object. The pointers in links may be
// null; each is tested before use.
AppSettings::AppSettings(PreferencesAccess& store, NamingChangeHandler& naming, Links links, QObject* parent)
    : QObject(parent), m_store(store), m_naming(naming), m_links(links)
{}

// The value of the tick means nothing, only that it changed. Toggling makes each call a real
// change, so a listener bound to it reads the settings again.
void AppSettings::flipTick()
{
    m_tick = !m_tick;
    emit changeTickChanged(m_tick);
}

// Stores the value, then announces it. The object may be destroyed during the wait, so no member
// is touched afterwards until self has been tested; the stored value stays either way. key is a
// reference and must outlive the wait, as the preferences passed in this class do.
QCoro::Task<> AppSettings::storeFlag(const BoolPreference& key, bool on)
{
    QPointer<AppSettings> self(this);
    co_await key.store(m_store, on);
    if (!self)
        co_return;
    flipTick();
}

// This getter and those that follow read the store at each call and keep no copy, so there is no
// cached value to refresh after a write.
bool AppSettings::useOnlineMode() const
{
    return onlineModeOn(m_store);
}
bool AppSettings::useTvdb() const
{
    return LookupSettings::useTvdb.read(m_store);
}
Brightness AppSettings::themeMode() const
{
    return ThemeState::themeModeFromStored(AppearanceSettings::themeMode.read(m_store));
}
QString AppSettings::accentScheme() const
{
    return AppearanceSettings::accentScheme.read(m_store);
}
std::optional<std::uint32_t> AppSettings::customAccent() const
{
    // stored() rather than read(), to tell a color that was never set from one that was; a stored
    // 0 counts as a color.
    const auto v = AppearanceSettings::customAccent.stored(m_store);
    if (!v)
        return std::nullopt;
    return std::uint32_t(*v);
}
QString AppSettings::accessibilityPalette() const
{
    return AppearanceSettings::accessibilityPalette.read(m_store);
}
QString AppSettings::colorPalette() const
{
    return AppearanceSettings::colorPalette.read(m_store);
}
bool AppSettings::complementaryAccents() const
{
    return AppearanceSettings::complementaryAccents.read(m_store);
}
QString AppSettings::language() const
{
    return LookupSettings::language.read(m_store);
}
bool AppSettings::titleOriginalLanguage() const
{
    return LookupSettings::titleOriginalLanguage.read(m_store);
}
bool AppSettings::tvSeasonsStartCollapsed() const
{
    return LibraryViewSettings::tvSeasonsStartCollapsed.read(m_store);
}
bool AppSettings::autoRescanServersAfterRename() const
{
    return RenameFollowUps::rescanServers.read(m_store);
}
bool AppSettings::renameSubtitlesWithVideo() const
{
    return RenameFollowUps::renameSubtitles.read(m_store);
}
bool AppSettings::autoWriteNfoAfterRename() const
{
    return RenameFollowUps::writeNfo.read(m_store);
}
bool AppSettings::autoEmbedAfterRename() const
{
    return RenameFollowUps::embedTags.read(m_store);
}
bool AppSettings::onboardingCompleted() const
{
    return SetupSettings::onboardingCompleted.read(m_store);
}

// Gathers the choice from the store, not from the running theme, so it also works when no theme is
// linked.
ThemeChoice AppSettings::storedThemeChoice() const
{
    ThemeChoice c;
    c.mode = themeMode();
    c.colorPaletteId = colorPalette();
    c.accentSchemeId = accentScheme();
    c.customAccent = customAccent();
    c.accessibilityPaletteId = accessibilityPalette();
    c.complementaryAccents = complementaryAccents();
    return c;
}

// The two directions differ. Switching off also switches TVDB lookups off, while switching on
// leaves them as they are; turnOnTvdbLookups does that separately.
QCoro::Task<> AppSettings::setUseOnlineMode(bool on)
{
    QPointer<AppSettings> self(this);
    if (on)
        co_await storeOnlineMode(m_store, on);
    else {
        // Both values go through storeTogether, so no reader finds online mode off while TVDB
        // still counts as on.
        QList<std::pair<QString, PreferenceValue>> values = {{onlineModeKey(), false},
                                                             {LookupSettings::useTvdb.name(), false}};
        co_await storeTogether(m_store, std::move(values));
    }
    if (!self)
        co_return;
    flipTick();
}

QCoro::Task<> AppSettings::turnOnTvdbLookups()
{
    co_await storeFlag(LookupSettings::useTvdb, true);
}

// The order is the same in the setters below that have a linked object: write to the store, check
// that this object still exists, update the linked theme or metadata client, then flip the tick.
// Listeners that react to the tick therefore find both the store and the linked object up to date.
QCoro::Task<> AppSettings::setThemeMode(Brightness mode)
{
    QPointer<AppSettings> self(this);
    co_await AppearanceSettings::themeMode.store(m_store, ThemeState::themeModeToStored(mode));
    if (!self)
        co_return;
    if (m_links.theme)
        m_links.theme->setThemeMode(mode);
    flipTick();
}

// id is taken by value because it is used again after the wait, when the caller's string may be
// gone.
QCoro::Task<> AppSettings::setAccentScheme(QString id)
{
    QPointer<AppSettings> self(this);
    co_await AppearanceSettings::accentScheme.store(m_store, id);
    if (!self)
        co_return;
    if (m_links.theme)
        m_links.theme->setAccentSchemeId(id);
    flipTick();
}

QCoro::Task<> AppSettings::setAccessibilityPalette(QString id)
{
    QPointer<AppSettings> self(this);
    co_await AppearanceSettings::accessibilityPalette.store(m_store, id);
    if (!self)
        co_return;
    if (m_links.theme)
        m_links.theme->setAccessibilityPaletteId(id);
    flipTick();
}

QCoro::Task<> AppSettings::setColorPalette(QString id)
{
    QPointer<AppSettings> self(this);
    co_await AppearanceSettings::colorPalette.store(m_store, id);
    if (!self)
        co_return;
    if (m_links.theme)
        m_links.theme->setColorPaletteId(id);
    flipTick();
}

QCoro::Task<> AppSettings::setComplementaryAccents(bool on)
{
    QPointer<AppSettings> self(this);
    co_await AppearanceSettings::complementaryAccents.store(m_store, on);
    if (!self)
        co_return;
    if (m_links.theme)
        m_links.theme->setComplementaryAccents(on);
    flipTick();
}

// The store keeps the tag as it was given, whereas the metadata client gets the three-letter code,
// the same form as the "eng" that resetPreferences hands it.
QCoro::Task<> AppSettings::setLanguage(QString tag)
{
    QPointer<AppSettings> self(this);
    co_await LookupSettings::language.store(m_store, tag);
    if (!self)
        co_return;
    if (m_links.metadata)
        m_links.metadata->setLookupLanguage(toThreeLetterLanguageCode(tag));
    flipTick();
}

QCoro::Task<> AppSettings::setTitleOriginalLanguage(bool on)
{
    QPointer<AppSettings> self(this);
    co_await LookupSettings::titleOriginalLanguage.store(m_store, on);
    if (!self)
        co_return;
    if (m_links.metadata)
        m_links.metadata->setOriginalLanguageTitles(on);
    flipTick();
}

// This flag and the four rename follow-ups below have no linked object to update, so storeFlag
// covers the whole job.
QCoro::Task<> AppSettings::setTvSeasonsStartCollapsed(bool on)
{
    co_await storeFlag(LibraryViewSettings::tvSeasonsStartCollapsed, on);
}
QCoro::Task<> AppSettings::setAutoRescanServersAfterRename(bool on)
{
    co_await storeFlag(RenameFollowUps::rescanServers, on);
}
QCoro::Task<> AppSettings::setRenameSubtitlesWithVideo(bool on)
{
    co_await storeFlag(RenameFollowUps::renameSubtitles, on);
}
QCoro::Task<> AppSettings::setAutoWriteNfoAfterRename(bool on)
{
    co_await storeFlag(RenameFollowUps::writeNfo, on);
}
QCoro::Task<> AppSettings::setAutoEmbedAfterRename(bool on)
{
    co_await storeFlag(RenameFollowUps::embedTags, on);
}

// Deletes the stored key first, then the listed preferences, and brings the linked objects into
// line last. A failed key deletion is logged and does not stop the reset.
QCoro::Task<> AppSettings::resetPreferences()
{
    if (m_links.secure) {
        const SecureResult removed = co_await m_links.secure->remove(QStringLiteral("tmdb_api_key"));
        // NotFound is no failure here: with no key stored, the wanted state is already reached.
        if (!removed.ok() && removed.status != SecureResult::Status::NotFound)
            logLine(QStringLiteral("AppController.resetPreferences"),
                    QStringLiteral("could not delete tmdb_api_key — ") + removed.error);
    }
    // Awaited one by one, so unlike the values in storeTogether the later keys are still set while
    // an earlier removal is being waited for.
    for (const QString& k : app_settings::resetKeys())
        co_await PreferencesByName::remove(m_store, k);
    // Written as false rather than removed, so onboardingCompleted() answers false whatever the
    // preference's default is.
    co_await SetupSettings::onboardingCompleted.store(m_store, false);
    if (m_links.metadata) {
        m_links.metadata->setOriginalLanguageTitles(false);
        m_links.metadata->setLookupLanguage(QStringLiteral("eng"));
    }
    // Removing the keys does not reach a running theme, so it is given its values directly. They
    // are written out here and don't follow a changed default in AppearanceSettings by themselves.
    if (m_links.theme) {
        m_links.theme->setThemeMode(Brightness::Dark);
        m_links.theme->setAccentSchemeId(QStringLiteral("ocean"));
        m_links.theme->setCustomAccent(std::nullopt);
        m_links.theme->setAccessibilityPaletteId(QStringLiteral("default"));
    }
}

// Naming settings.

QString AppSettings::namingPreset() const
{
    // An empty stored id counts as unset and is worked out from platform and format: Plex with
    // Scene shows up as "plex_dots".
    const QString stored = NamingKeys::preset.read(m_store);
    return stored.isEmpty() ? derivedNamingPreset(platform(), namingFormat()) : stored;
}
QString AppSettings::namingFormat() const
{
    return NamingSettingsReader(m_store).namingFormat();
}
QString AppSettings::platform() const
{
    return NamingSettingsReader(m_store).platform();
}
QString AppSettings::wordCapitalization() const
{
    return NamingSettingsReader(m_store).wordCapitalization();
}
QString AppSettings::multiEpisodeTitleMode() const
{
    return NamingSettingsReader(m_store).multiEpisodeTitleMode();
}
bool AppSettings::moviesIncludeYear() const
{
    return NamingSettingsReader(m_store).moviesIncludeYear();
}

// Resolves the layouts in two layers. The single organize pattern sets both to begin with; then a
// value stored for TV or for movies replaces its own half and leaves the other alone.
FolderLayouts AppSettings::folderLayouts() const
{
    FolderLayouts layouts = FolderLayouts::fromPreset(NamingKeys::organizePattern.stored(m_store));
    const auto tv = NamingKeys::organizeTv.stored(m_store);
    const auto movies = NamingKeys::organizeMovies.stored(m_store);
    if (!tv && !movies)
        return layouts;
    // A stored text that can't be read gives inPlace and not the pattern's layout. With unreadable
    // TV text and no movie value, TV becomes inPlace while movies still follow the pattern.
    if (tv)
        layouts.tv = app_settings::layoutFromText<TvFolderLayout>(*tv).value_or(TvFolderLayout::inPlace);
    if (movies)
        layouts.movie = app_settings::layoutFromText<MovieFolderLayout>(*movies).value_or(MovieFolderLayout::inPlace);
    return layouts;
}

QString AppSettings::folderLayoutsKey() const
{
    return folderLayouts().key();
}
QString AppSettings::namingAppendText() const
{
    return NamingSettingsReader(m_store).namingAppendText();
}
CaptureDateFormat AppSettings::captureDateFormat() const
{
    return NamingSettingsReader(m_store).captureDateFormat();
}
bool AppSettings::photoAppendDimensions() const
{
    return NamingSettingsReader(m_store).photoAppendDimensions();
}
QList<qint64> AppSettings::namingRulesFor(FileParameterKind kind) const
{
    return NamingSettingsReader(m_store).namingRulesFor(kind);
}

NamingSettings AppSettings::namingSettings() const
{
    // The reader's layoutsKey is replaced by the one from folderLayouts(), so the naming settings
    // carry the same resolved layouts that this class reports.
    NamingSettings s = NamingSettingsReader(m_store).namingSettings();
    s.layoutsKey = folderLayoutsKey();
    return s;
}

// A known id also sets its format and platform in the same step: "kodi" stores the format Plex and
// the platform Kodi. An unknown id is stored alone, and format and platform keep their values.
QCoro::Task<> AppSettings::setNamingPreset(QString id)
{
    QPointer<AppSettings> self(this);
    QList<std::pair<QString, PreferenceValue>> values = {{NamingKeys::preset.name(), id}};
    if (const auto preset = namingPresetById(id)) {
        values.append({NamingKeys::format.name(), preset->format});
        values.append({NamingKeys::platform.name(), preset->platform});
    }
    co_await storeTogether(m_store, std::move(values));
    if (!self)
        co_return;
    // The tick comes before the regeneration, so listeners see the new setting without waiting for
    // the names.
    flipTick();
    // Runs even when the same preset is chosen again, unlike the setters below, which compare with
    // the old value first.
    co_await afterNamingChange();
}

QCoro::Task<> AppSettings::setWordCapitalization(QString value)
{
    // Has to be read before the write, or it would equal the new value. It is the value in effect,
    // so storing what already applies by default counts as no change: it is written and announced,
    // but the names are not regenerated.
    const QString before = wordCapitalization();
    QPointer<AppSettings> self(this);
    co_await NamingKeys::wordCapitalization.store(m_store, value);
    if (!self)
        co_return;
    flipTick();
    if (value != before)
        co_await afterNamingChange();
}

QCoro::Task<> AppSettings::setMultiEpisodeTitleMode(QString value)
{
    const QString before = multiEpisodeTitleMode();
    QPointer<AppSettings> self(this);
    co_await NamingKeys::multiEpisodeTitleMode.store(m_store, value);
    if (!self)
        co_return;
    flipTick();
    if (value != before)
        co_await afterNamingChange();
}

QCoro::Task<> AppSettings::setMoviesIncludeYear(bool on)
{
    const bool before = moviesIncludeYear();
    QPointer<AppSettings> self(this);
    co_await NamingKeys::moviesIncludeYear.store(m_store, on);
    if (!self)
        co_return;
    flipTick();
    if (on != before)
        co_await afterNamingChange();
}

QCoro::Task<> AppSettings::setFolderLayouts(FolderLayouts layouts)
{
    // Compares the resolved layouts, so moving from the organize pattern to the same layouts
    // stored separately does not regenerate names.
    const FolderLayouts before = folderLayouts();
    QPointer<AppSettings> self(this);
    co_await storeFolderLayouts(layouts);
    if (!self)
        co_return;
    flipTick();
    if (!(layouts == before))
        co_await afterNamingChange();
}

QCoro::Task<> AppSettings::storeFolderLayouts(FolderLayouts layouts)
{
    // Both halves are written even if one of them changed. From then on folderLayouts() finds
    // both, and the organize pattern, which stays stored, no longer has any effect.
    QList<std::pair<QString, PreferenceValue>> values = {
        {NamingKeys::organizeTv.name(), tvFolderLayoutName(layouts.tv)},
        {NamingKeys::organizeMovies.name(), movieFolderLayoutName(layouts.movie)}};
    co_await storeTogether(m_store, std::move(values));
}

// Shared last step of the naming setters. The regeneration is awaited first, so the compliance
// cache and the report are dropped only after the new names are in place.
QCoro::Task<> AppSettings::afterNamingChange()
{
    co_await m_naming.regenerateNames();
    m_naming.invalidateComplianceCache();
    m_naming.clearComplianceReport();
}

QStringList AppSettings::namingDropCharacters() const
{
    QStringList out;
    const QString stored = NamingKeys::dropCharacters.read(m_store);
    // Goes by code points, not by QChar, so a character stored as a surrogate pair stays one
    // entry. Repeats are skipped and the first occurrence sets the order: "::?" gives ":" and "?".
    for (const uint u : stored.toUcs4()) {
        const char32_t one[] = {char32_t(u)};
        const QString c = QString::fromUcs4(one, 1);
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

QCoro::Task<> AppSettings::saveDropCharacters(QStringList characters)
{
    // Joined without a separator, which namingDropCharacters() undoes by splitting at each code
    // point; ":" and "?" are stored as ":?".
    const QString text = characters.join(QString());
    // Compares the texts, not the sets, so the same characters in another order count as a change.
    // It has to happen before the write.
    const bool changed = text != NamingKeys::dropCharacters.read(m_store);
    QPointer<AppSettings> self(this);
    co_await NamingKeys::dropCharacters.store(m_store, text);
    // Needs only the local text, so it stands before the self test and takes effect even if this
    // object has gone. It also has to precede afterNamingChange, so that the new characters are in
    // force when the names are regenerated.
    setNamingDropCharacters(text);
    if (!self)
        co_return;
    flipTick();
    if (changed)
        co_await afterNamingChange();
}

}  // namespace pel
