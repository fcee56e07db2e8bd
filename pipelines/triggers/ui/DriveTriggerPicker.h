// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choice of a drive trigger's drive, and optionally a folder on it, from
// the removable drives attached now.

#include "pipelines/triggers/TriggerEditorServices.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace pel {

using RemovableDriveLister = std::function<QCoro::Task<QList<RemovableDrive>>()>;
// The desktop's folder chooser opened at a start folder.
using DriveFolderChooser =
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString startFolder)>;

// The dialog's content: the listing, the drive rows and the folder.
class DriveListPicker : public QWidget {
    Q_OBJECT
public:
    DriveListPicker(RemovableDriveLister lister, DriveFolderChooser chooser, QWidget* parent = nullptr);
    ~DriveListPicker() override;

    // Starts a new listing; the content shows the ring until it arrives.
    void refresh();
    void selectDrive(int index);
    const std::optional<RemovableDrive>& selected() const { return m_selected; }
    const QString& folder() const { return m_folder; }
    const std::optional<QString>& folderProblem() const { return m_problem; }
    bool isListing() const { return m_listing; }
    const QList<RemovableDrive>& drives() const { return m_drives; }
    // A folder the chooser returned for the selected drive.
    void takeFolder(const QString& picked);

signals:
    void selectionChanged();

private:
    QCoro::Task<> list();
    QCoro::Task<> chooseFolder();
    void rebuild();

    RemovableDriveLister m_lister;
    DriveFolderChooser m_chooser;
    QVBoxLayout* m_content = nullptr;
    QList<RemovableDrive> m_drives;
    std::optional<QString> m_failure;
    std::optional<RemovableDrive> m_selected;
    QString m_folder;
    std::optional<QString> m_problem;
    bool m_listing = false;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the dialog over `context`; nothing when cancelled.
class DialogDrivePicker final : public DrivePicker {
public:
    DialogDrivePicker(QWidget* context, RemovableDriveLister lister, DriveFolderChooser chooser);
    QCoro::Task<std::optional<DriveChoice>> pickDrive() override;

private:
    QPointer<QWidget> m_context;
    RemovableDriveLister m_lister;
    DriveFolderChooser m_chooser;
};

}  // namespace pel
