// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The AI Models page of the settings: the curated speech models grouped by the
// memory they need, each with its download, cancel, removal and default, and
// how it would run on this computer. Downloads go on in the download service
// when the page closes; reopening it shows them from their next event.

#include "subtitles/models/ModelAdvice.h"
#include "subtitles/models/ModelDownload.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

class KitButton;

struct ModelRowInputs {
    ModelProfile profile;
    bool installed = false;
    std::optional<QDateTime> installedAt;
    bool isDefault = false;
    bool recommended = false;
    std::optional<HardwareFitVerdict> fit;
    std::optional<ModelDownloadEvent> progress;
    bool online = true;
    std::function<void()> onDownload;
    std::function<void()> onCancel;
    std::function<void()> onRemove;
    std::function<void()> onSetDefault;  // only for installed profiles
    std::function<void(QUrl)> openUrl;
};

// One model of the page: its lines at the left, its actions at the right.
class ModelRow : public QWidget {
    Q_OBJECT
public:
    explicit ModelRow(ModelRowInputs inputs, QWidget* parent = nullptr);
    const ModelRowInputs& inputs() const { return m_inputs; }
    // The visible texts of its labels, top to bottom.
    QStringList texts() const;
    // The action button with this text, or null.
    KitButton* button(const QString& text) const;

private:
    ModelRowInputs m_inputs;
};

struct AiModelsPageLinks {
    PreferencesAccess* preferences = nullptr;
    InstalledModels* installed = nullptr;
    ModelDownloadService* downloads = nullptr;
    // The online-mode setting, and switching it on for the whole program.
    std::function<QCoro::Task<bool>()> readOnline;
    std::function<QCoro::Task<>()> enableOnline;
    // The catalogue's speech profiles; throws when the catalogue cannot load.
    std::function<QCoro::Task<QList<ModelProfile>>()> catalogue;
    // The hardware outlook; none or a failure counts as no card.
    std::function<QCoro::Task<SpeechOutlook>()> outlook;
    ModelAuditHook audit;
    std::function<void(QUrl)> openUrl;  // the desktop's browser when none
};

class AiModelsPage : public QWidget {
    Q_OBJECT
public:
    explicit AiModelsPage(AiModelsPageLinks links, QWidget* parent = nullptr);

    std::optional<bool> online() const { return m_online; }
    bool catalogueLoading() const { return m_catalogueLoading; }
    const QHash<QString, ModelDownloadEvent>& progressById() const { return m_progress; }
    // The rows as now shown, in page order.
    QList<ModelRow*> rows() const;
    ModelRow* row(const QString& profileId) const;
    QWidget* onlineBanner() const { return m_banner; }
    // Texts of the section's labels (headings, notices, failures).
    QStringList sectionTexts() const;

    // The actions the rows call.
    void download(const ModelProfile& profile);
    void cancel(const QString& profileId);
    void remove(const ModelProfile& profile);
    void setDefault(const QString& profileId);
    void enableOnlineMode();
    void refreshInstalledModels();

signals:
    void rebuilt();

private:
    static QCoro::Task<> open(QPointer<AiModelsPage> self);
    static QCoro::Task<> afterFirstFrame(QPointer<AiModelsPage> self);
    static QCoro::Task<> loadInstalled(QPointer<AiModelsPage> self);
    static QCoro::Task<> startDownload(QPointer<AiModelsPage> self, ModelProfile profile);
    static QCoro::Task<> removeProfile(QPointer<AiModelsPage> self, ModelProfile profile);
    static QCoro::Task<> turnOnline(QPointer<AiModelsPage> self);
    void onDownloadEvent(const ModelDownloadEvent& event);
    void rebuildBanner();
    void rebuildSection();
    QWidget* buildSection();
    QWidget* buildGroupBody(const QList<ModelProfile>& group, QWidget* parent);

    AiModelsPageLinks m_links;
    std::optional<bool> m_online;
    QHash<QString, ModelDownloadEvent> m_progress;
    bool m_catalogueLoading = true;
    std::optional<QString> m_catalogueError;
    QList<ModelProfile> m_profiles;
    bool m_installedLoading = true;
    std::optional<QString> m_installedError;
    QSet<QString> m_installedIds;
    QHash<QString, QDateTime> m_installedTimes;
    SpeechOutlook m_outlook;
    int m_installedGeneration = 0;

    QVBoxLayout* m_column;
    QVBoxLayout* m_bannerSlot;
    QVBoxLayout* m_sectionSlot;
    QWidget* m_banner = nullptr;
    QWidget* m_section = nullptr;
};

}  // namespace pel
