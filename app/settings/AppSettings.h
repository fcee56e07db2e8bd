// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/ViewStateSettings.h"
#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/UiScale.h"
#include "core/types/NamingEnums.h"
#include "naming/engine/NamingEngineEnums.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/engine/NamingSettings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace pel {

class RegenerateNamesServices;
class SecureStore;
class ThemeState;

// What the general settings tell the metadata client.
class MetadataLanguageSink {
public:
    virtual ~MetadataLanguageSink() = default;
    virtual void setLookupLanguage(const QString& threeLetterCode) = 0;
    virtual void setOriginalLanguageTitles(bool on) = 0;
};

// What must follow a change of the naming settings: the queue's proposed
// names recomputed, the cached compliance result dropped and the shown
// compliance report forgotten.
class NamingChangeHandler {
public:
    virtual ~NamingChangeHandler() = default;
    virtual QCoro::Task<> regenerateNames() = 0;   // failures reach the caller
    virtual void invalidateComplianceCache() = 0;  // logs its own failures
    virtual void clearComplianceReport() = 0;
};

// The handler over the naming engine: `services` is the rename queue's side of
// the regeneration; the snapshot is read when each regeneration starts.
class EngineNamingChangeHandler final : public NamingChangeHandler {
public:
    EngineNamingChangeHandler(RegenerateNamesServices& services, std::function<NamingSettings()> snapshot,
                              QString appDataDirectory, std::function<void()> clearReport = {});
    QCoro::Task<> regenerateNames() override;
    void invalidateComplianceCache() override;
    void clearComplianceReport() override;

private:
    RegenerateNamesServices& m_services;
    std::function<NamingSettings()> m_snapshot;
    QString m_appDataDirectory;
    std::function<void()> m_clearReport;
};

// One preset of the naming catalogue.
struct NamingPreset {
    QString id, label, description, format, platform;
};
const QList<NamingPreset>& namingPresetCatalogue();
// Exact id match, or nothing.
std::optional<NamingPreset> namingPresetById(const QString& id);
// The preset that a stored platform and format stand for.
QString derivedNamingPreset(const QString& platform, const QString& format);

// The general, appearance and naming settings of the application controller:
// every getter reads the store when called and gives the default of an absent
// key; every setter writes first and only then sets the holders, tells the
// metadata client and flips the change tick. A failed write reaches the caller
// with the tick, holders and client left as they were (memory already holds
// the new value, as the store always does).
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Where the oldest versions kept the metadata service's key, in the clear.
    static constexpr TextPreference kLegacyApiKey{"api_key"};

    struct Links {
        ThemeState* theme = nullptr;
        MetadataLanguageSink* metadata = nullptr;
        SecureStore* secure = nullptr;
    };

    // `naming` regenerates the proposed names after a naming change.
    AppSettings(PreferencesAccess& store, NamingChangeHandler& naming, Links links, QObject* parent = nullptr);

    PreferencesAccess& store() const { return m_store; }
    NamingChangeHandler& namingChange() const { return m_naming; }
    // Flips after every settings write; views rebuild on it. No meaning of its own.
    bool changeTick() const { return m_tick; }

    bool useOnlineMode() const;
    bool useTvdb() const;
    Brightness themeMode() const;
    QString accentScheme() const;
    std::optional<std::uint32_t> customAccent() const;
    QString accessibilityPalette() const;
    QString colorPalette() const;
    bool complementaryAccents() const;
    QString language() const;
    bool titleOriginalLanguage() const;
    bool tvSeasonsStartCollapsed() const;
    bool autoRescanServersAfterRename() const;
    bool renameSubtitlesWithVideo() const;
    bool autoWriteNfoAfterRename() const;
    bool autoEmbedAfterRename() const;
    bool onboardingCompleted() const;
    // The six appearance settings with their defaults (start-up restores them).
    ThemeChoice storedThemeChoice() const;

    QCoro::Task<> setUseOnlineMode(bool on);  // off also stores use_tvdb = false
    QCoro::Task<> turnOnTvdbLookups();
    QCoro::Task<> setThemeMode(Brightness mode);
    QCoro::Task<> setAccentScheme(QString id);
    QCoro::Task<> setAccessibilityPalette(QString id);
    QCoro::Task<> setColorPalette(QString id);
    QCoro::Task<> setComplementaryAccents(bool on);
    QCoro::Task<> setLanguage(QString tag);
    QCoro::Task<> setTitleOriginalLanguage(bool on);
    QCoro::Task<> setTvSeasonsStartCollapsed(bool on);
    QCoro::Task<> setAutoRescanServersAfterRename(bool on);
    QCoro::Task<> setRenameSubtitlesWithVideo(bool on);
    QCoro::Task<> setAutoWriteNfoAfterRename(bool on);
    QCoro::Task<> setAutoEmbedAfterRename(bool on);
    // "Reset preferences": the general, appearance and naming keys go (see the
    // list in the source), onboarding is due again; the tick does not flip.
    QCoro::Task<> resetPreferences();

    // Naming settings.
    QString namingPreset() const;  // stored, or derived from platform and format when absent or empty
    QString namingFormat() const;
    QString platform() const;
    QString wordCapitalization() const;
    QString multiEpisodeTitleMode() const;
    bool moviesIncludeYear() const;
    // Layout texts are read as value names or stored keys; written as names,
    // the form the naming engine reads.
    FolderLayouts folderLayouts() const;
    QString folderLayoutsKey() const;
    QString namingAppendText() const;
    CaptureDateFormat captureDateFormat() const;
    bool photoAppendDimensions() const;
    QList<qint64> namingRulesFor(FileParameterKind kind) const;
    NamingSettings namingSettings() const;

    QCoro::Task<> setNamingPreset(QString id);  // always regenerates
    QCoro::Task<> setWordCapitalization(QString value);
    QCoro::Task<> setMultiEpisodeTitleMode(QString value);
    QCoro::Task<> setMoviesIncludeYear(bool on);
    QCoro::Task<> setFolderLayouts(FolderLayouts layouts);
    // Writes organize_tv, then organize_movies; nothing else (first-run finish).
    QCoro::Task<> storeFolderLayouts(FolderLayouts layouts);
    QCoro::Task<> afterNamingChange();

    // The characters dropped from every proposed name (`naming_drop_characters`),
    // one entry per code point, in stored order, no repeats.
    QStringList namingDropCharacters() const;
    // Stores the set as one text, applies it to the name cleaning at once and
    // flips the tick; regenerates only when the stored text changed.
    QCoro::Task<> saveDropCharacters(QStringList characters);

    // The audio-balance choices, one holder each for the whole program.
    AudioBalanceSensitivityNotifier& audioBalanceSensitivity() { return m_sensitivity; }
    AudioBalanceAutoScanNotifier& audioBalanceAutoScan() { return m_autoScan; }
    // The coach tips' state for the run.
    CoachTipStateHolder& coachTips() { return m_coachTips; }

signals:
    void changeTickChanged(bool tick);

private:
    void flipTick();
    QCoro::Task<> storeFlag(const BoolPreference& key, bool on);

    PreferencesAccess& m_store;
    NamingChangeHandler& m_naming;
    Links m_links;
    bool m_tick = false;
    AudioBalanceSensitivityNotifier m_sensitivity{m_store};
    AudioBalanceAutoScanNotifier m_autoScan{m_store};
    CoachTipStateHolder m_coachTips{m_store};
};

}  // namespace pel
