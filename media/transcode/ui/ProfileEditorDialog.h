// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The profile editor of a custom transcode profile.

#include "core/ui/ContentDialog.h"
#include "media/transcode/ProfileEditorFields.h"

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace pel {

class ComboBox;

class ProfileEditorDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit ProfileEditorDialog(const ProfileEditorFields& fields, bool isNew, QWidget* parent = nullptr);
    ProfileEditorFields fields() const;
    // None when closed without saving.
    static QCoro::Task<std::optional<ProfileEditorFields>> ask(QWidget* parent, ProfileEditorFields fields, bool isNew);

private:
    void refresh();

    ProfileEditorFields m_start;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    ComboBox* m_codec = nullptr;
    ComboBox* m_rate = nullptr;
    QSpinBox* m_quality = nullptr;
    QSpinBox* m_bitrate = nullptr;
    ComboBox* m_preset = nullptr;
    ComboBox* m_resolution = nullptr;
    ComboBox* m_audio = nullptr;
    QSpinBox* m_audioBitrate = nullptr;
    ComboBox* m_subtitles = nullptr;
    ComboBox* m_container = nullptr;
    QCheckBox* m_gpu = nullptr;
    QCheckBox* m_toneMap = nullptr;
    QCheckBox* m_downmix = nullptr;
    QLineEdit* m_extra = nullptr;
    QLabel* m_problem = nullptr;
};

}  // namespace pel
