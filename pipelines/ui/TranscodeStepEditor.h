// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fields of a transcode step's settings dialog: the profile, what becomes
// of the original, the audio and the video check. The frame around them (its
// title, the profile-load state and Save) is the rename tools' dialog.

#include "core/json/Json.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"
#include "naming/rules/ui/TranscodeStepSettingsDialog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace pel {

namespace db {
class AppDatabase;
}

// A storage tier or a remote storage as the move block offers it.
struct TranscodePlace {
    qint64 id = 0;
    QString name;
    QString mountPath;
};

// The step's choices as the dialog holds them.
struct TranscodeStepChoices {
    std::optional<qint64> profileId;
    QString originalAfter = QStringLiteral("keep");  // "keep", "version", "move" or "trash"
    QString versionTag;
    QString audioPresetId;  // empty: the profile's own audio
    bool skipIfNotVideo = true;
    QString moveTo = QStringLiteral("tier");  // "tier", "source" or "folder"
    std::optional<qint64> moveTierId;
    std::optional<qint64> moveSourceId;
    QString moveFolder;
    bool keepFolders = true;

    static TranscodeStepChoices fromSettings(const Json& settings);
    // Only the keys of the options chosen, in their fixed order.
    Json toSettings() const;
    bool isComplete() const;
};

// The built-ins, then the saved own profiles by id.
QCoro::Task<QList<TranscodeProfile>> transcodeStepProfiles(std::shared_ptr<db::AppDatabase> database);

// Where the editor reads what it offers; each is started when the dialog
// opens and fills its part when it arrives.
struct TranscodeStepLoads {
    std::function<QCoro::Task<QList<TranscodeProfile>>()> profiles;
    std::function<QCoro::Task<QList<TranscodePlace>>()> tiers;
    std::function<QCoro::Task<QList<TranscodePlace>>()> sources;
    // Whether the trash is on, and its retention days.
    std::function<QCoro::Task<std::pair<bool, qint64>>()> trash;
    std::function<QCoro::Task<GpuCapabilities>()> capabilities;
    // The desktop's folder chooser; none: no Browse button.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title)> chooseFolder;
};

class TranscodeStepEditor final : public TranscodeStepEditorBody {
public:
    explicit TranscodeStepEditor(const Json& settings, TranscodeStepLoads loads = {});
    ~TranscodeStepEditor() override;

    QWidget* fields() override;
    bool isComplete() const override { return m_choices.isComplete(); }
    QVariantMap save() override;
    Json settings() const { return m_choices.toSettings(); }
    const TranscodeStepChoices& choices() const { return m_choices; }

    void setProfiles(QList<TranscodeProfile> profiles);
    void setPlaces(QList<TranscodePlace> tiers, QList<TranscodePlace> sources, bool trashOn, qint64 retentionDays);
    void setCapabilities(GpuCapabilities capabilities);
    // Starts every load but the profiles'; each fills its part when it arrives.
    void startLoads();

    // The controls, for the tests.
    QComboBox* profileChoice() const { return m_profile; }
    QLabel* hiddenLine() const { return m_hidden; }
    QLabel* processorNote() const { return m_cpuNote; }
    QRadioButton* originalOption(const QString& value) const;
    QLabel* trashExplanation() const { return m_trashText; }
    QLineEdit* versionTagBox() const { return m_versionTag; }
    QComboBox* moveToChoice() const { return m_moveTo; }
    QComboBox* tierChoice() const { return m_tier; }
    QComboBox* sourceChoice() const { return m_source; }
    QLineEdit* folderBox() const { return m_folder; }
    QLabel* tierNote() const { return m_tierNote; }
    QComboBox* audioChoice() const { return m_audio; }
    QCheckBox* skipBox() const { return m_skip; }
    QCheckBox* keepFoldersBox() const { return m_keepFolders; }

private:
    void build();
    void refresh();
    QCoro::Task<> browse();
    QCoro::Task<> loadPlaces();
    QCoro::Task<> loadCapabilities();
    QList<TranscodeProfile> offered(int* hidden) const;

    TranscodeStepChoices m_choices;
    TranscodeStepLoads m_loads;
    QList<TranscodeProfile> m_profiles;
    QList<TranscodePlace> m_tiers;
    QList<TranscodePlace> m_sources;
    bool m_trashOn = true;
    qint64 m_retentionDays = 30;
    std::optional<GpuCapabilities> m_capabilities;
    QPointer<QWidget> m_fields;
    QComboBox* m_profile = nullptr;
    QLabel* m_hidden = nullptr;
    QLabel* m_cpuNote = nullptr;
    QButtonGroup* m_after = nullptr;
    QLabel* m_trashText = nullptr;
    QWidget* m_versionRow = nullptr;
    QLineEdit* m_versionTag = nullptr;
    QWidget* m_moveBlock = nullptr;
    QComboBox* m_moveTo = nullptr;
    QLabel* m_tierNote = nullptr;
    QWidget* m_tierRow = nullptr;
    QComboBox* m_tier = nullptr;
    QLabel* m_sourceNote = nullptr;
    QWidget* m_sourceRow = nullptr;
    QComboBox* m_source = nullptr;
    QWidget* m_folderRow = nullptr;
    QLineEdit* m_folder = nullptr;
    QCheckBox* m_keepFolders = nullptr;
    QComboBox* m_audio = nullptr;
    QCheckBox* m_skip = nullptr;
    bool m_refreshing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
