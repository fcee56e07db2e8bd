// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Add a model": the speech models that can be downloaded and are not yet on
// this computer, each with its download state. It closes by itself with the
// first model whose download finishes while it is open; closing it stops
// nothing.

#include "core/ui/ContentDialog.h"
#include "subtitles/models/AddModelController.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

class KitButton;

struct AddModelRowInputs {
    ModelProfile profile;
    std::optional<AddModelEntry> entry;
    bool busyElsewhere = false;
    bool recommended = false;
    std::optional<HardwareFitVerdict> fit;
    bool online = true;
    std::function<void()> onDownload;
    std::function<void()> onCancel;
};

class AddModelRow : public QWidget {
    Q_OBJECT
public:
    explicit AddModelRow(AddModelRowInputs inputs, QWidget* parent = nullptr);
    QStringList texts() const;
    KitButton* actionButton() const { return m_button; }

private:
    AddModelRowInputs m_inputs;
    KitButton* m_button = nullptr;
};

struct AddModelDialogLinks {
    AddModelController* controller = nullptr;
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<QSet<QString>>()> installedIds;
    std::function<QCoro::Task<SpeechOutlook>()> outlook;
    std::function<QCoro::Task<bool>()> readOnline;
    std::function<QCoro::Task<>()> enableOnline;
};

class AddModelDialog : public ContentDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kMaxHeight = 720;
    AddModelDialog(AddModelDialogLinks links, QList<ModelProfile> profiles, QWidget* parent = nullptr);

    // The model whose finished download closed the dialog.
    std::optional<QString> addedId() const { return m_added; }
    bool isLoading() const { return m_loading; }
    std::optional<bool> online() const { return m_online; }
    QList<AddModelRow*> rows() const;
    AddModelRow* row(const QString& profileId) const;
    QStringList bodyTexts() const;

    void startDownload(const ModelProfile& profile);
    void enableOnlineMode();

signals:
    void rebuilt();

private:
    static QCoro::Task<> open(QPointer<AddModelDialog> self);
    static QCoro::Task<> download(QPointer<AddModelDialog> self, ModelProfile profile);
    static QCoro::Task<> turnOnline(QPointer<AddModelDialog> self);
    void closeOnFirstFinishedDownload(const AddModelState& previous, const AddModelState& next);
    void rebuild();

    AddModelDialogLinks m_links;
    QList<ModelProfile> m_profiles;
    std::optional<bool> m_online;
    bool m_loading = true;
    std::optional<QSet<QString>> m_installed;  // none: could not be read
    SpeechOutlook m_outlook;
    bool m_closedOnce = false;
    std::optional<QString> m_added;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
};

// Shows the dialog and gives the id of a model added while it was open.
QCoro::Task<std::optional<QString>> showAddModelDialog(QPointer<QWidget> parent, AddModelDialogLinks links,
                                                       QList<ModelProfile> profiles);

}  // namespace pel
