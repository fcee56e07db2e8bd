// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame of a pipeline transcode step's settings: its body is the pipeline
// editor's step editor, reached through the narrow interface below.

#include "core/ui/ContentDialog.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

// What the dialog needs of the step editor.
class TranscodeStepEditorBody {
public:
    virtual ~TranscodeStepEditorBody() = default;
    // The editor's fields; the dialog takes them into its body.
    virtual QWidget* fields() = 0;
    virtual bool isComplete() const = 0;
    // The step's settings map as Save hands it back.
    virtual QVariantMap save() = 0;
    // Called whenever completeness may have changed.
    std::function<void()> onChanged;
};

// The list of transcode profiles as the dialog follows it.
struct TranscodeProfilesState {
    enum class Kind { loading, failed, loaded };
    Kind kind = Kind::loading;
    QString error;
};

class TranscodeStepSettingsDialog : public ContentDialog {
    Q_OBJECT
public:
    TranscodeStepSettingsDialog(TranscodeStepEditorBody& editor, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QVariantMap>> ask(QWidget* parent, TranscodeStepEditorBody& editor,
                                                       TranscodeProfilesState state);

    void setProfilesState(const TranscodeProfilesState& state);
    const std::optional<QVariantMap>& settings() const { return m_settings; }
    QWidget* stateView() const { return m_state; }

private:
    void updateSave();
    TranscodeStepEditorBody& m_editor;
    QVBoxLayout* m_body;
    QWidget* m_state = nullptr;
    std::optional<QVariantMap> m_settings;
};

}  // namespace pel
