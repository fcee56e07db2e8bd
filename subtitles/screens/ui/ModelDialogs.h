// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two model dialogs a model row opens: the terms notice of a model under
// its author's own terms, and the confirmation of a removal.

#include "core/ui/ContentDialog.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;

namespace pel {

class PreferencesAccess;

class ModelTermsDialog : public ContentDialog {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 520;
    explicit ModelTermsDialog(const ModelProfile& profile, QWidget* parent = nullptr);

    QCheckBox* agreementBox() const { return m_agree; }
    QLabel* bodyLabel() const { return m_body; }
    QLabel* attributionLabel() const { return m_attribution; }  // nullptr without attribution
    QLabel* linkLabel() const { return m_link; }                // nullptr without a licence address

private:
    QCheckBox* m_agree = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_attribution = nullptr;
    QLabel* m_link = nullptr;
};

// "Remove model?" with "Cancel" and "Remove".
ContentDialog* makeRemoveModelDialog(const ModelProfile& profile, QWidget* parent);

// True when the download may go on: no agreement needed, already given, or
// given now in the notice. Nothing is shown when the screen is gone.
QCoro::Task<bool> ensureModelTermsAccepted(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                           ModelProfile profile);

// What stands before a model download: online mode, then the model's own
// terms. An empty `readOnline` counts as online; without preferences no terms
// are asked for.
enum class DownloadGate { offline, declined, go };
QCoro::Task<DownloadGate> passDownloadGate(QPointer<QWidget> screen, std::function<QCoro::Task<bool>()> readOnline,
                                           PreferencesAccess* preferences, ModelProfile profile);

// The confirmation step of a removal; true only for "Remove".
QCoro::Task<bool> confirmModelRemoval(QPointer<QWidget> screen, ModelProfile profile);

}  // namespace pel
