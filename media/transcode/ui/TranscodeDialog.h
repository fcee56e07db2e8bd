// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One file of the savings analysis to the queue: the profile, whether the
// copy replaces the file or sits beside it, and what happens to the original
// when it is replaced.

#include "core/ui/ContentDialog.h"
#include "database/schema/Records.h"
#include "database/state/TranscodeAnalysisState.h"
#include "media/transcode/ConversionActions.h"

#include <QCoro/QCoroTask>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace pel {

class ComboBox;
class PathAccessGuard;

struct TranscodeDialogInputs {
    db::FileSavingsEstimate estimate;
    // The user's profiles, then the built-in ones.
    QList<TranscodeProfile> all;
    std::optional<GpuCapabilities> capabilities;
    std::optional<qint64> lastUsedProfileId;
    QList<db::StorageTier> tiers;
    QList<db::StorageSourceConfig> sources;
    // Where the add buttons save a new tier or source; none: no add buttons.
    db::AppDatabase* database = nullptr;
    PathAccessGuard* guard = nullptr;
};

struct TranscodeDialogChoice {
    TranscodeProfile profile;
    TranscodeOutputMode mode = TranscodeOutputMode::replaceOriginal;
    QString versionTag;
    OriginalsPolicy policy;
};

class TranscodeDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit TranscodeDialog(TranscodeDialogInputs inputs, QWidget* parent = nullptr);

    const QList<TranscodeProfile>& offered() const { return m_offered; }
    int hiddenCount() const { return int(m_inputs.all.size() - m_offered.size()); }
    // None while no profile is chosen.
    std::optional<TranscodeDialogChoice> choice() const;
    void chooseProfile(int index);
    void chooseMode(TranscodeOutputMode mode);
    void chooseRetention(OriginalRetention retention);

    // None when closed without "Start transcode".
    static QCoro::Task<std::optional<TranscodeDialogChoice>> ask(QWidget* parent, TranscodeDialogInputs inputs);

    // The add buttons: the small dialog, the new row, the lists read again.
    QCoro::Task<> promptAddStorageTier();
    QCoro::Task<> promptAddRemoteSource();
    QCoro::Task<> refreshStorageChoices();
    const QList<db::StorageTier>& tiers() const { return m_inputs.tiers; }
    const QList<db::StorageSourceConfig>& sources() const { return m_inputs.sources; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void fitHeight();
    void fillStorageRows();

    TranscodeDialogInputs m_inputs;
    QList<TranscodeProfile> m_offered;
    ComboBox* m_profile = nullptr;
    QLabel* m_codecHint = nullptr;
    QLabel* m_encoderLine = nullptr;
    QButtonGroup* m_mode = nullptr;
    QLineEdit* m_tag = nullptr;
    QWidget* m_originals = nullptr;
    QButtonGroup* m_retention = nullptr;
    QWidget* m_tierRow = nullptr;
    ComboBox* m_tier = nullptr;
    QWidget* m_sourceRow = nullptr;
    ComboBox* m_source = nullptr;
    QLineEdit* m_folder = nullptr;
    QCheckBox* m_structure = nullptr;
    QLabel* m_deleteWarning = nullptr;
};

class AddStorageTierDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit AddStorageTierDialog(QWidget* parent = nullptr);
    QString name() const;
    QString mountPath() const;
    QString tierType() const;

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_mount = nullptr;
    ComboBox* m_type = nullptr;
};

class AddRemoteSourceDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit AddRemoteSourceDialog(QWidget* parent = nullptr);
    QString name() const;
    QString mountPath() const;
    QString sourceType() const;
    std::optional<QString> connectionString() const;

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_mount = nullptr;
    ComboBox* m_type = nullptr;
    QLineEdit* m_connection = nullptr;
};

}  // namespace pel
