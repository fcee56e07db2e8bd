// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Downloaded models on disk: ai/models/<profile_id>/<file> in the application
// data folder, ".partial" files of downloads and ".removing" folders of
// interrupted removals. Installed means only that the expected file exists:
// the digest was checked before the file reached its final name.

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "library/probe/ToolPaths.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;
class TranslationWorkerService;

QString modelsFolder(const QString& appDataDir);
QString profileFolder(const QString& appDataDir, const QString& profileId);

// Writes one audit entry (operation, target path or empty, details); a
// failure to store it passes on.
using ModelAuditHook = std::function<QCoro::Task<>(QString operation, QString target, Json details)>;

// The three installed-model values, computed on first use and kept until
// invalidated (after a download, a removal, the AI Models page opening).
// `appDataDir` empty: the platform gave no folder, so nothing is installed.
class InstalledModels {
public:
    explicit InstalledModels(QString appDataDir) : m_appDataDir(std::move(appDataDir)) {}

    QCoro::Task<QSet<QString>> installedAsrModelIds();
    QCoro::Task<QHash<QString, QDateTime>> installedAsrModelTimes();
    QCoro::Task<QSet<QString>> installedTranslationModelIds();
    void invalidate();

    // ai/models/<id>/<primary file>, existing or not; creates the profile folder.
    QCoro::Task<QString> installedPathPublic(ModelProfile profile);
    QString installedPathSync(const ModelProfile& profile) const;

    const QString& appDataDir() const { return m_appDataDir; }

private:
    QString m_appDataDir;
    std::optional<QSet<QString>> m_asrIds;
    std::optional<QHash<QString, QDateTime>> m_asrTimes;
    std::optional<QSet<QString>> m_translationIds;
};

// The default speech model, kept under `asr_default_model`.
class DefaultAsrModel {
public:
    static constexpr TextPreference kKey{"asr_default_model"};
    explicit DefaultAsrModel(PreferencesAccess* preferences) : m_preferences(preferences) {}
    std::optional<QString> value() const;
    QCoro::Task<> set(QString profileId);
    QCoro::Task<> clear();

private:
    PreferencesAccess* m_preferences;
};

struct GenerationReadiness {
    bool toolsFound = false;
    bool modelInstalled = false;
    bool onlineMode = false;
    // What the generation dialog asks: tools, and a model or the means to fetch one.
    bool canGenerate() const { return toolsFound && (modelInstalled || onlineMode); }
    friend bool operator==(const GenerationReadiness&, const GenerationReadiness&) = default;
};

QCoro::Task<GenerationReadiness> generationReadiness(InstalledModels* installed, PreferencesAccess* preferences,
                                                     ToolResolver ffprobe = appFfprobePath,
                                                     ToolResolver ffmpeg = resolveBundledFfmpegPath);

// Deletes a file or a folder with its contents when it exists; never fails.
void deletePathIfExists(const QString& path);
// Deletes what interrupted removals left in the models folder (".removing"). Blocking.
void deleteInterruptedRemovals(const QString& appDataDir);
// Throws PelError when a file cannot be deleted or the folder renamed.
QCoro::Task<> removeModelFiles(QString appDataDir, ModelProfile profile);

// "This will delete the downloaded file(s) for "<name>". You can re-download it/them later."
QString removeModelQuestion(const ModelProfile& profile);

// What the confirmed removal needs of the page that asks for it.
struct ModelRemovalHooks {
    std::function<QCoro::Task<bool>(const ModelProfile&)> confirm;  // the "Remove model?" dialog
    std::function<bool()> pageShown;
    std::function<void()> refreshInstalledModels;
    // Title, failure text, next step.
    std::function<void(const QString&, const QString&, const QString&)> showFailure;
    ModelAuditHook audit;
    TranslationWorkerService* translationWorker = nullptr;
    DefaultAsrModel* defaultModel = nullptr;
};

// The removal a model row starts; true when the files are gone.
QCoro::Task<bool> removeModel(ModelRemovalHooks hooks, QString appDataDir, ModelProfile profile);

}  // namespace pel
