// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppSettings.h"

#include "app/settings/PreferencesStore.h"
#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeState.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>

namespace pel {
namespace {

using pel::syncWait;

// Checks the settings object over a real preferences store, whose file sits in a temporary
// directory, with recorders for the calls it makes to the metadata and naming sides. Values go in
// through a setter or straight into the store by key name, and the tests then compare what the
// getters read, what the store or a reloaded file holds, and what the theme holder and recorders
// were told. Setters are coroutines, so nearly every call is run to its end with syncWait before
// anything is checked; the last test leaves them suspended on purpose. The order under test is
// keys first, then the write, then holders, tick and name regeneration.
struct RecordingMetadata : MetadataLanguageSink {
    void setLookupLanguage(const QString& code) override { language = code; }
    void setOriginalLanguageTitles(bool on) override { originalTitles = on; }
    // Optional so that a test can tell a sink that was never called from one that was given a
    // value; the failed-write test relies on this.
    std::optional<QString> language;
    std::optional<bool> originalTitles;
};

// Logs all three calls into one list, so a test can check their order as well as their number.
struct RecordingNaming : NamingChangeHandler {
    // The call is logged before the failure is thrown, so a failed attempt still appears in the
    // list and counts in regenerations().
    QCoro::Task<> regenerateNames() override
    {
        calls.append(QStringLiteral("regenerate"));
        if (fail)
            throw std::runtime_error("queue unavailable");
        // Makes the function a coroutine: the exception above is then kept in the task and reaches
        // whoever awaits it, instead of leaving at the call itself.
        co_return;
    }
    void invalidateComplianceCache() override { calls.append(QStringLiteral("invalidate")); }
    void clearComplianceReport() override { calls.append(QStringLiteral("clear")); }
    int regenerations() const { return int(calls.count(QStringLiteral("regenerate"))); }
    QStringList calls;
    bool fail = false;
};

// Members are built in declaration order and destroyed in reverse. The store needs the directory,
// and the settings object refers to everything before it, so it must stay last.
class AppSettingsTest : public ::testing::Test {
protected:
    AppSettingsTest()
        : store(PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")))),
          settings(*store, naming, {&theme, &metadata, &secure})
    {}

    // Writes a key by its name directly to the store, not through a setter. This lets a test plant
    // text that no setter would produce, such as an unknown theme mode or a key from an older
    // layout.
    void put(const char* key, PreferenceValue value)
    {
        syncWait(PreferencesByName::set(*store, QString::fromLatin1(key), std::move(value)));
    }

    test::TempDir dir;
    std::unique_ptr<PreferencesStore> store;
    ThemeState theme;
    RecordingMetadata metadata;
    RecordingNaming naming;
    test::InMemorySecureStore secure;
    AppSettings settings;
};

// Nothing has been written to the path yet, so loading has to cope with an absent file and each
// getter has to supply its own default.
TEST_F(AppSettingsTest, FreshInstallationReadsTheDefaults)
{
    EXPECT_TRUE(settings.useOnlineMode());
    EXPECT_FALSE(settings.useTvdb());
    EXPECT_EQ(settings.themeMode(), Brightness::Dark);
    EXPECT_EQ(settings.accentScheme(), QStringLiteral("ocean"));
    EXPECT_EQ(settings.accessibilityPalette(), QStringLiteral("default"));
    EXPECT_EQ(settings.colorPalette(), QStringLiteral("default"));
    // The custom accent has no default colour; its absence is reported as an empty optional.
    EXPECT_FALSE(settings.customAccent().has_value());
    EXPECT_EQ(settings.language(), QStringLiteral("en-US"));
    EXPECT_FALSE(settings.onboardingCompleted());
    EXPECT_TRUE(settings.tvSeasonsStartCollapsed());
    EXPECT_TRUE(settings.renameSubtitlesWithVideo());
    EXPECT_FALSE(settings.autoRescanServersAfterRename());
    EXPECT_FALSE(settings.autoWriteNfoAfterRename());
    EXPECT_FALSE(settings.autoEmbedAfterRename());
    EXPECT_FALSE(settings.titleOriginalLanguage());
    EXPECT_FALSE(settings.complementaryAccents());

    // The default preset agrees with the default format and platform below: Plex with Plex derives
    // plex_standard in the preset table further down.
    EXPECT_EQ(settings.namingPreset(), QStringLiteral("plex_standard"));
    EXPECT_EQ(settings.namingFormat(), QStringLiteral("Plex"));
    EXPECT_EQ(settings.platform(), QStringLiteral("Plex"));
    EXPECT_EQ(settings.wordCapitalization(), QStringLiteral("as_matched"));
    EXPECT_EQ(settings.multiEpisodeTitleMode(), QStringLiteral("first"));
    EXPECT_TRUE(settings.moviesIncludeYear());
    EXPECT_EQ(settings.folderLayouts(), (FolderLayouts{TvFolderLayout::inPlace, MovieFolderLayout::inPlace}));
    EXPECT_EQ(settings.captureDateFormat(), CaptureDateFormat::iso);
    EXPECT_TRUE(settings.photoAppendDimensions());
    // QString compares null and empty as equal, so either one passes.
    EXPECT_EQ(settings.namingAppendText(), QString());
}

// Going offline changes two preferences, and the second is not remembered: going online again does
// not bring TVDB back until it is turned on explicitly.
TEST_F(AppSettingsTest, GoingOfflineTurnsTvdbOffAndOnlineLeavesItOff)
{
    syncWait(settings.turnOnTvdbLookups());
    EXPECT_TRUE(settings.useTvdb());
    syncWait(settings.setUseOnlineMode(false));
    EXPECT_FALSE(settings.useOnlineMode());
    EXPECT_FALSE(settings.useTvdb());
    syncWait(settings.setUseOnlineMode(true));
    EXPECT_FALSE(settings.useTvdb());
    syncWait(settings.turnOnTvdbLookups());
    EXPECT_TRUE(settings.useTvdb());
    // Loads the file again instead of asking the live store, which shows that the value is on disk
    // once the setter's task has finished.
    EXPECT_EQ(BoolPreference("use_tvdb").stored(*PreferencesStore::load(store->path())), true);
}

// Each setter is checked at the far end of its path: the stored key, the theme holder, the
// metadata sink or the getter.
TEST_F(AppSettingsTest, SettersStoreThenSetHoldersAndFlipTheTick)
{
    int flips = 0;
    QObject::connect(&settings, &AppSettings::changeTickChanged, [&](bool) { ++flips; });
    syncWait(settings.setThemeMode(Brightness::Light));
    EXPECT_EQ(TextPreference("theme_mode").stored(*store), QStringLiteral("light"));
    EXPECT_EQ(theme.choice().mode, Brightness::Light);
    syncWait(settings.setAccentScheme(QStringLiteral("forest")));
    EXPECT_EQ(theme.choice().accentSchemeId, QStringLiteral("forest"));
    syncWait(settings.setLanguage(QStringLiteral("de-AT")));
    // The sink gets a three-letter language code without the region, not the stored tag: de-AT
    // arrives as deu.
    EXPECT_EQ(metadata.language, QStringLiteral("deu"));
    syncWait(settings.setTitleOriginalLanguage(true));
    EXPECT_EQ(metadata.originalTitles, true);
    syncWait(settings.setTvSeasonsStartCollapsed(false));
    EXPECT_FALSE(settings.tvSeasonsStartCollapsed());
    // Five setters ran, so there is one flip for each. The tick only alternates, and an odd number
    // of flips from false ends at true.
    EXPECT_EQ(flips, 5);
    EXPECT_EQ(settings.changeTick(), true);
}

// Only the exact text "light" selects the light mode. The match is case-sensitive, so "Light"
// reads as dark, just like an unknown word.
TEST_F(AppSettingsTest, ThemeModeIsDarkForAnyTextButLight)
{
    for (const char* stored : {"dark", "Light", "purple", ""}) {
        put("theme_mode", QString::fromLatin1(stored));
        EXPECT_EQ(settings.themeMode(), Brightness::Dark) << stored;
    }
    put("theme_mode", QStringLiteral("light"));
    EXPECT_EQ(settings.themeMode(), Brightness::Light);
    // 0xFF112233 is above the largest signed 32-bit number, so it is stored as a 64-bit integer to
    // stay positive, and it reads back as the same unsigned colour.
    put("custom_accent", qint64(0xFF112233));
    EXPECT_EQ(settings.storedThemeChoice().customAccent, 0xFF112233u);
}

// A setter must tell its holders and flip the tick only after the write has succeeded. A failed
// write reaches the caller as an exception.
TEST_F(AppSettingsTest, AFailedWriteLeavesTickAndHoldersAsTheyWere)
{
    // An ordinary file stands where the path below needs a directory, so the preferences file
    // cannot be created there. Loading still gives a usable store; only the write fails.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    auto unwritable = PreferencesStore::load(blocker + QStringLiteral("/preferences.json"));
    // Shares the fixture's theme holder and metadata sink, so any update from the failing object
    // would show up in them.
    AppSettings failing(*unwritable, naming, {&theme, &metadata, &secure});
    EXPECT_ANY_THROW(syncWait(failing.setThemeMode(Brightness::Light)));
    EXPECT_EQ(failing.themeMode(), Brightness::Light);  // memory has it for this run
    EXPECT_EQ(theme.choice().mode, Brightness::Dark);
    EXPECT_FALSE(failing.changeTick());
    EXPECT_ANY_THROW(syncWait(failing.setLanguage(QStringLiteral("fr-FR"))));
    // Still empty, so the sink was not called at all for the failed language change.
    EXPECT_FALSE(metadata.language.has_value());
}

// Reset treats keys in three ways: some are removed, some are kept, and onboarding_completed is
// written as false. It also clears the stored API key and puts the holders back to the defaults.
TEST_F(AppSettingsTest, ResetRemovesItsKeysKeepsTheOthersAndResetsHolders)
{
    // This key and the next two, title_original_language and ui_scale_factor, are the ones reset
    // must leave alone.
    put("color_palette", QStringLiteral("sepia"));
    put("title_original_language", true);
    put("ui_scale_factor", 1.4);
    put("language", QStringLiteral("fr-FR"));
    put("use_online_mode", false);
    put("organize_tv", QStringLiteral("show"));
    put("naming_rules_photo", QStringList{QStringLiteral("3")});
    put("onboarding_completed", true);
    put("accent_scheme", QStringLiteral("forest"));
    syncWait(secure.write(QStringLiteral("tmdb_api_key"), QStringLiteral("old-key")));
    // Set on the holder directly, so that the Dark expected below can only come from the reset.
    theme.setThemeMode(Brightness::Light);
    // The tick is a bool, so comparing it before and after shows no flip or an even number of
    // them.
    const bool tickBefore = settings.changeTick();

    syncWait(settings.resetPreferences());

    EXPECT_EQ(TextPreference("color_palette").stored(*store), QStringLiteral("sepia"));
    EXPECT_EQ(BoolPreference("title_original_language").stored(*store), true);
    EXPECT_EQ(NumberPreference("ui_scale_factor").stored(*store), 1.4);
    for (const char* gone : {"language", "use_online_mode", "organize_tv", "naming_rules_photo", "accent_scheme"})
        EXPECT_FALSE(store->keys().contains(QString::fromLatin1(gone))) << gone;
    // Overwritten, not removed, which is why the key is still in the list read back from the file
    // below.
    EXPECT_EQ(BoolPreference("onboarding_completed").stored(*store), false);
    EXPECT_FALSE(secure.entries().contains(QStringLiteral("tmdb_api_key")));
    // The sink is told false although the stored key keeps true: reset gives the holders default
    // values, not the surviving ones.
    EXPECT_EQ(metadata.originalTitles, false);
    // The language key is gone, so the default en-US applies, and it reaches the sink as eng.
    EXPECT_EQ(metadata.language, QStringLiteral("eng"));
    EXPECT_EQ(theme.choice().mode, Brightness::Dark);
    EXPECT_EQ(theme.choice().accentSchemeId, QStringLiteral("ocean"));
    EXPECT_EQ(settings.changeTick(), tickBefore);
    // Read back from disk. List comparison depends on order, so keys() has to return the four
    // names in the alphabetical order written here.
    EXPECT_EQ(PreferencesStore::load(store->path())->keys(),
              (QStringList{QStringLiteral("color_palette"), QStringLiteral("onboarding_completed"),
                           QStringLiteral("title_original_language"), QStringLiteral("ui_scale_factor")}));
}

// The platform is looked at first, and the format matters only for some platforms.
TEST(NamingPresetTest, DerivationFromPlatformAndFormat)
{
    // Plex with an unknown format gives scene, while Emby and Kodi give their one preset whatever
    // format is listed. An unknown platform gives plex_standard without regard to the format:
    // Infuse with Scene does not become plex_dots.
    const struct {
        const char* platform;
        const char* format;
        const char* preset;
    } cases[] = {
        {"Plex", "Plex", "plex_standard"},
        {"Plex", "Scene", "plex_dots"},
        {"Plex", "Windows", "windows"},
        {"Plex", "Other", "scene"},
        {"Jellyfin", "Scene", "jellyfin_dots"},
        {"Jellyfin", "Plex", "jellyfin"},
        {"Emby", "Scene", "emby"},
        {"Kodi", "Windows", "kodi"},
        {"plex", "Plex", "plex_standard"},
        {"Infuse", "Scene", "plex_standard"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedNamingPreset(QString::fromLatin1(c.platform), QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.preset))
            << c.platform << '/' << c.format;
    // The table above yields eight different ids, as many as the catalogue holds.
    EXPECT_EQ(namingPresetCatalogue().size(), 8);
    EXPECT_EQ(namingPresetById(QStringLiteral("jellyfin_dots"))->format, QStringLiteral("Scene"));
    // Lookup by id is case-sensitive and returns an empty optional when nothing matches.
    EXPECT_FALSE(namingPresetById(QStringLiteral("Plex_Standard")).has_value());
}

TEST_F(AppSettingsTest, StoredOrEmptyPresetAndThePresetSetter)
{
    put("platform", QStringLiteral("Jellyfin"));
    put("format", QStringLiteral("Scene"));
    // An empty stored preset counts as not set, so the getter derives one from the platform and
    // format: Jellyfin with Scene gives jellyfin_dots.
    put("naming_preset", QString());
    EXPECT_EQ(settings.namingPreset(), QStringLiteral("jellyfin_dots"));

    // A known preset also stores its own format and platform, replacing the Jellyfin and Scene
    // planted above.
    syncWait(settings.setNamingPreset(QStringLiteral("windows")));
    EXPECT_EQ(settings.namingPreset(), QStringLiteral("windows"));
    EXPECT_EQ(settings.namingFormat(), QStringLiteral("Windows"));
    EXPECT_EQ(settings.platform(), QStringLiteral("Plex"));
    // Regeneration comes first, and the compliance cache and report are dropped only after it.
    EXPECT_EQ(naming.calls, (QStringList{"regenerate", "invalidate", "clear"}));

    syncWait(settings.setNamingPreset(QStringLiteral("windows")));  // the same again still regenerates
    syncWait(settings.setNamingPreset(QStringLiteral("custom_thing")));
    // One for each of the three setter calls, including the repeated id and the unknown one. The
    // preset setter does not compare old and new, unlike the value setters in the next test.
    EXPECT_EQ(naming.regenerations(), 3);
    EXPECT_EQ(settings.namingPreset(), QStringLiteral("custom_thing"));
    EXPECT_EQ(settings.namingFormat(), QStringLiteral("Windows"));  // unknown id: only the id is stored
}

// These setters compare the new value with the one in effect, default included, and not with
// whether the key was stored.
TEST_F(AppSettingsTest, ValueSettersRegenerateOnlyOnAChange)
{
    syncWait(settings.setWordCapitalization(QStringLiteral("as_matched")));  // the default, now written
    EXPECT_EQ(TextPreference("word_capitalization").stored(*store), QStringLiteral("as_matched"));
    EXPECT_EQ(naming.regenerations(), 0);
    syncWait(settings.setWordCapitalization(QStringLiteral("upper")));
    syncWait(settings.setMultiEpisodeTitleMode(QStringLiteral("first")));
    syncWait(settings.setMultiEpisodeTitleMode(QStringLiteral("all")));
    syncWait(settings.setMoviesIncludeYear(true));
    syncWait(settings.setMoviesIncludeYear(false));
    // Only "upper", "all" and false differ from the value in effect. Setting "first" and true
    // repeats the defaults and adds nothing.
    EXPECT_EQ(naming.regenerations(), 3);
    EXPECT_EQ(settings.namingSettings().multiEpTitleMode, QStringLiteral("all"));
    EXPECT_FALSE(settings.namingSettings().moviesIncludeYear);
}

// The older single key organize_pattern supplies both layouts until a newer key is stored, and
// each newer key then replaces only its own half.
TEST_F(AppSettingsTest, FolderLayoutsFromOlderPatternNamesAndKeys)
{
    // One pattern name maps to a pair: ByGenre means show for TV and genreTitle for movies.
    put("organize_pattern", QStringLiteral("ByGenre"));
    EXPECT_EQ(settings.folderLayouts(), (FolderLayouts{TvFolderLayout::show, MovieFolderLayout::genreTitle}));
    put("organize_movies", QStringLiteral("year"));
    EXPECT_EQ(settings.folderLayouts(), (FolderLayouts{TvFolderLayout::show, MovieFolderLayout::year}));
    put("organize_tv", QStringLiteral("Show"));  // wrong case matches nothing
    // A stored key that matches nothing gives inPlace. It does not fall back to the older pattern,
    // which would have given show.
    EXPECT_EQ(settings.folderLayouts().tv, TvFolderLayout::inPlace);
    put("organize_tv", QStringLiteral("show_season"));  // a stored key reads too
    put("organize_movies", QStringLiteral("yearTitle"));
    EXPECT_EQ(settings.folderLayouts(), (FolderLayouts{TvFolderLayout::showSeason, MovieFolderLayout::yearTitle}));
    // Built from the current names, so the older spelling show_season comes out as showSeason.
    EXPECT_EQ(settings.folderLayoutsKey(), QStringLiteral("tv=showSeason;movie=yearTitle"));
    put("capture_date_format", QStringLiteral("ISO"));
    // iso is also the default, so this holds whether the upper-case text is matched or ignored.
    EXPECT_EQ(settings.captureDateFormat(), CaptureDateFormat::iso);
}

TEST_F(AppSettingsTest, FolderLayoutSetterWritesBothAndRegeneratesOnAChange)
{
    const FolderLayouts layouts{TvFolderLayout::showSeason, MovieFolderLayout::titleFolder};
    syncWait(settings.setFolderLayouts(layouts));
    EXPECT_EQ(TextPreference("organize_tv").stored(*store), QStringLiteral("showSeason"));
    EXPECT_EQ(TextPreference("organize_movies").stored(*store), QStringLiteral("titleFolder"));
    // Two keys changed, but they belong to one setter call and cause one regeneration.
    EXPECT_EQ(naming.regenerations(), 1);
    syncWait(settings.setFolderLayouts(layouts));
    EXPECT_EQ(naming.regenerations(), 1);
    // What the naming engine's own reader makes of it.
    EXPECT_EQ(NamingSettingsReader(*store).folderLayouts(), layouts);

    const bool tick = settings.changeTick();
    // The storing variant only writes the keys: no tick and no regeneration follow, even though
    // the layouts differ from those set before.
    syncWait(settings.storeFolderLayouts({TvFolderLayout::show, MovieFolderLayout::genre}));
    EXPECT_EQ(settings.changeTick(), tick);
    EXPECT_EQ(naming.regenerations(), 1);
}

// The keys are written before regeneration starts and are not rolled back when it fails, so the
// settings already show the new preset while the caller gets the exception.
TEST_F(AppSettingsTest, RegenerationFailureReachesTheCallerAfterTheKeysAreWritten)
{
    naming.fail = true;
    EXPECT_ANY_THROW(syncWait(settings.setNamingPreset(QStringLiteral("kodi"))));
    EXPECT_EQ(settings.platform(), QStringLiteral("Kodi"));
    EXPECT_EQ(naming.calls, QStringList{"regenerate"});  // the cache stays until a regeneration worked
}

// A setter of several keys sets them all before its first wait: a caller (or
// the settings object, or the store) gone by the time the write ends must not
// leave a later key unset or resume into freed memory.
TEST_F(AppSettingsTest, SeveralKeysChangeTogetherAndAGoneSettingsObjectIsLeftAlone)
{
    // A separate object on the fixture's store, so it can be destroyed while the store lives on.
    auto owned = std::make_unique<AppSettings>(*store, naming, AppSettings::Links{&theme, &metadata, &secure});
    const bool tick = owned->changeTick();
    // Not awaited: the coroutine runs up to its first suspension and returns. Both keys must
    // already read back from the store at that point.
    QCoro::Task<> layouts = owned->setFolderLayouts({TvFolderLayout::showSeason, MovieFolderLayout::titleFolder});
    EXPECT_EQ(TextPreference("organize_tv").stored(*store), QStringLiteral("showSeason"));
    EXPECT_EQ(TextPreference("organize_movies").stored(*store), QStringLiteral("titleFolder"));
    QCoro::Task<> preset = owned->setNamingPreset(QStringLiteral("jellyfin_dots"));
    EXPECT_EQ(TextPreference("format").stored(*store), QStringLiteral("Scene"));
    EXPECT_EQ(TextPreference("platform").stored(*store), QStringLiteral("Jellyfin"));
    QCoro::Task<> offline = owned->setUseOnlineMode(false);
    // Turning TVDB off belongs to the same step as going offline, so it is stored as an explicit
    // false before any wait.
    EXPECT_EQ(BoolPreference("use_tvdb").stored(*store), std::optional<bool>(false));
    EXPECT_EQ(owned->changeTick(), tick) << "the tick waits for the write";

    // Destroyed while the three setters are still suspended on their writes.
    owned.reset();
    syncWait(store->flush());
    // Gives the resumed coroutines a chance to run; without it the check below could pass merely
    // because nothing had resumed yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(naming.regenerations(), 0) << "nothing follows for a settings object that is gone";
    // The values still reach the file: losing the settings object cancels the follow-up work, not
    // the write.
    const auto reread = PreferencesStore::load(store->path());
    EXPECT_EQ(TextPreference("organize_movies").stored(*reread), QStringLiteral("titleFolder"));
    EXPECT_EQ(TextPreference("platform").stored(*reread), QStringLiteral("Jellyfin"));
}

}  // namespace
}  // namespace pel
