// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Tessaly page of the settings: what the speech engine can use on this
// computer and the defaults a new subtitle generation starts with. Each
// control writes its preference as soon as it changes.

#include "core/settings/PreferenceKey.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/engine/SpeechEngineEnums.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/generation/SubtitleGenSettings.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

class ChoiceBox;
class NoticeBar;
class SettingsSection;
class ToggleSwitch;

struct SpeechHardwareFacts {
    bool gpuPresent = false;
    std::optional<qint64> videoMemoryMiB;
};

// The Engine line; `working` none when no probe has run.
QString describeSpeechHardware(const QSet<WhisperBackend>& blocked, const SpeechHardwareFacts& facts,
                               const std::optional<QList<WhisperBackend>>& working);

struct TessalyPageLinks {
    PreferencesAccess* preferences = nullptr;
    std::function<QList<ModelProfile>()> profiles;
    std::function<QCoro::Task<QSet<QString>>()> installedIds;
    std::function<bool()> engineLibraryPresent;
    // The Engine line; none leaves "Detecting…".
    std::function<QCoro::Task<std::optional<QString>>()> hardwareLine;
    std::function<void()> openAiModels;
    // The crash guard's state (read off the interface thread) and its reset.
    std::function<GuardState()> guardState;
    std::function<void()> resetGuard;
};

class TessalySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TessalySettingsPage(TessalyPageLinks links, QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    const SubtitleGenSettings& settings() const { return m_settings; }
    ChoiceBox* modelBox() const { return m_model; }
    QLabel* noModelText() const { return m_noModel; }
    NoticeBar* guardNotice() const { return m_guardNotice; }
    // "Try the GPU again": the guard is reset and read again.
    void tryGpuAgain();

signals:
    void loaded();

private:
    static QCoro::Task<> load(QPointer<TessalySettingsPage> self);
    static QCoro::Task<> readGuard(QPointer<TessalySettingsPage> self, bool reset);
    static QCoro::Task<> readHardware(QPointer<TessalySettingsPage> self);
    // An empty text clears the setting.
    template <typename T>
    static QCoro::Task<> write(QPointer<TessalySettingsPage> self, PreferenceKey<T> key, T value,
                               std::function<void(SubtitleGenSettings&)> change);
    void build();
    void addEngineSection(QVBoxLayout* layout, QWidget* body);
    void addGenerationDefaults(QVBoxLayout* layout, QWidget* body);
    void addModelChoice(SettingsSection* defaults);
    void addLanguageAndTimingChoices(SettingsSection* defaults);
    void addRunChoices(SettingsSection* defaults);
    void addUsageSection(QVBoxLayout* layout, QWidget* body);

    TessalyPageLinks m_links;
    bool m_loading = true;
    SubtitleGenSettings m_settings;
    QSet<QString> m_installed;
    std::optional<QString> m_hardware;
    std::optional<GuardState> m_guard;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    ChoiceBox* m_model = nullptr;
    QLabel* m_noModel = nullptr;
    QLabel* m_engineLine = nullptr;
    NoticeBar* m_guardNotice = nullptr;
};

}  // namespace pel
