// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editor of a custom transcode profile: every choice with the help text
// of what is chosen, the lines that depend on other choices shown only when
// they apply, and the "Fix profile" question when the form cannot be saved.

#include "core/ui/ContentDialog.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/transcode/ProfileEditorFields.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <utility>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QVBoxLayout;

namespace pel {

class ComboBox;
class KitButton;
class ToggleSwitch;

class ProfileEditorDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit ProfileEditorDialog(const ProfileEditorFields& fields, bool isNew, QWidget* parent = nullptr);
    // The codecs this computer cannot encode are offered disabled, and the
    // codec's help says so; none: every codec is offered.
    void setCapabilities(std::optional<GpuCapabilities> caps);
    ProfileEditorFields fields() const;
    // None when closed without saving. A form that cannot be saved is named
    // in "Fix profile" and shown again with every input kept. `fixProfile`
    // shows that question; none: the kit's dialog.
    static QCoro::Task<std::optional<ProfileEditorFields>> ask(
        QWidget* parent, ProfileEditorFields fields, bool isNew,
        std::function<QCoro::Task<>(QWidget* parent, QString message)> fixProfile = {},
        std::optional<GpuCapabilities> caps = std::nullopt);

    // For the tests: the help line under each choice, by its name.
    QString helpText(const QString& choice) const;
    bool isShown(const QString& row) const;

private:
    void addNameFields(QVBoxLayout* form, const ProfileEditorFields& f);
    void addVideoSection(QVBoxLayout* form, const ProfileEditorFields& f);
    void addAudioSection(QVBoxLayout* form, const ProfileEditorFields& f);
    void addSubtitleSection(QVBoxLayout* form, const ProfileEditorFields& f);
    void addOutputSection(QVBoxLayout* form, const ProfileEditorFields& f);
    void addAdvancedSection(QVBoxLayout* form, const ProfileEditorFields& f);
    std::pair<ToggleSwitch*, QWidget*> switchRow(const QString& key, const QString& label, bool on,
                                                 const QString& help);
    void wireControls();
    void refresh();
    QWidget* addRow(const QString& key, const QString& label, QWidget* control);
    QLabel* addHelp(const QString& key);

    ProfileEditorFields m_start;
    std::optional<GpuCapabilities> m_caps;
    QWidget* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    ComboBox* m_codec = nullptr;
    ComboBox* m_rate = nullptr;
    QSlider* m_bitrate = nullptr;
    QLabel* m_bitrateValue = nullptr;
    qint64 m_bitrateKbps = 0;  // the unclamped value until the slider moves
    QSlider* m_quality = nullptr;
    QLabel* m_qualityValue = nullptr;
    ComboBox* m_preset = nullptr;
    ComboBox* m_resolution = nullptr;
    ComboBox* m_aspect = nullptr;
    QAbstractButton* m_gpu = nullptr;
    ComboBox* m_audio = nullptr;
    QSlider* m_audioBitrate = nullptr;
    QLabel* m_audioBitrateValue = nullptr;
    QAbstractButton* m_downmix = nullptr;
    ComboBox* m_subtitles = nullptr;
    ComboBox* m_container = nullptr;
    ComboBox* m_outputMode = nullptr;
    QLineEdit* m_versionTag = nullptr;
    KitButton* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QAbstractButton* m_toneMap = nullptr;
    QAbstractButton* m_preserveHdr = nullptr;
    QLineEdit* m_extra = nullptr;
    QHash<QString, QWidget*> m_rows;
    QHash<QString, QLabel*> m_help;
    QHash<QString, QLabel*> m_marks;
};

}  // namespace pel
