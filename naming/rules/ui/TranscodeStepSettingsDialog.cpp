// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/ui/TranscodeStepSettingsDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "naming/rules/ui/EditorLook.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

// The dialog keeps a reference to the editor and does not own it, so the editor must outlive the
// dialog. The body layout has one slot, which setProfilesState fills with a progress ring, an
// error text or the editor's fields.
TranscodeStepSettingsDialog::TranscodeStepSettingsDialog(TranscodeStepEditorBody& editor, QWidget* parent)
    : ContentDialog(QStringLiteral("Transcode video \u2014 settings"), parent), m_editor(editor)
{
    auto* content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    setContent(content);
    setMaximumSize(600, 640);
    setCloseButtonText(QStringLiteral("Cancel"));
    setPrimaryButtonText(QStringLiteral("Save"));
    // Save builds the settings before the dialog closes with them.
    disconnect(primaryButton(), &QPushButton::clicked, this, nullptr);
    connect(primaryButton(), &QPushButton::clicked, this, [this] {
        if (!m_editor.isComplete())
            return;
        // The settings must be stored before accept(), because ask() reads them once the dialog
        // has finished.
        m_settings = m_editor.save();
        accept();
    });
    // The callback lives in the editor and can be called after the dialog is gone; the QPointer
    // turns such a call into a no-op. Assigning it replaces any handler set before.
    m_editor.onChanged = [self = QPointer<TranscodeStepSettingsDialog>(this)] {
        if (self)
            self->updateSave();
    };
    setProfilesState({});
}

void TranscodeStepSettingsDialog::setProfilesState(const TranscodeProfilesState& state)
{
    if (m_state) {
        m_body->removeWidget(m_state);
        // The editor's fields are used again when the state returns to loaded, so they are only
        // hidden. The ring and the error label are made anew each time and can be deleted.
        if (m_state != m_editor.fields())
            delete m_state;
        else
            m_state->hide();
    }
    switch (state.kind) {
        case TranscodeProfilesState::Kind::loading: {
            m_state = new QWidget;
            m_state->setFixedHeight(200);
            auto* l = new QVBoxLayout(m_state);
            l->addWidget(new ProgressRing, 0, Qt::AlignCenter);
            break;
        }
        case TranscodeProfilesState::Kind::failed: {
            auto* text = new QLabel(state.error);
            text->setWordWrap(true);
            text->setObjectName(QStringLiteral("loadError"));
            m_state = text;
            break;
        }
        case TranscodeProfilesState::Kind::loaded:
            m_state = m_editor.fields();
            // Needed because an earlier change of state may have hidden the fields.
            m_state->show();
            break;
    }
    m_body->addWidget(m_state);
    updateSave();
}

void TranscodeStepSettingsDialog::updateSave()
{
    setPrimaryEnabled(m_editor.isComplete());
}

// A coroutine: `editor` is held by reference across the wait, so the caller must keep it alive
// until the task has finished.
QCoro::Task<std::optional<QVariantMap>> TranscodeStepSettingsDialog::ask(QWidget* parent,
                                                                         TranscodeStepEditorBody& editor,
                                                                         TranscodeProfilesState state)
{
    ScopedDialog<TranscodeStepSettingsDialog> dialog(new TranscodeStepSettingsDialog(editor, parent));
    dialog->setProfilesState(state);
    co_await askAwaited(dialog.get());
    // The dialog can be destroyed while it is awaited, for example together with its parent. That
    // ends with no settings, and the pointer must not be used after this point.
    if (!dialog.get())
        co_return std::nullopt;
    // Copied out while the dialog still exists. Within this code only the Save handler assigns
    // m_settings, so closing by Cancel leaves it at its initial value.
    const std::optional<QVariantMap> settings = dialog->settings();
    co_return settings;
}

}  // namespace pel
