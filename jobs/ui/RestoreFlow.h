// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's road from "Restore from a backup…" to the result: choosing the
// backup, opening it (with the recovery key when it is encrypted),
// confirming, and the restore behind a progress dialog. Nothing is replaced
// before the user confirms, and a backup of the library as it was is made
// first.

#include "core/ui/ContentDialog.h"
#include "core/ui/DesktopChooser.h"
#include "jobs/backup/BackupOperationGate.h"
#include "jobs/backup/RestoreJob.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QLineEdit;

namespace pel {
class ErrorJournal;
}

namespace pel::backup {

struct RestoreFlowLinks {
    RestoreJobLinks job;
    BackupOperationGate* gate = nullptr;
    ErrorJournal* journal = nullptr;
    // This computer's recovery key (the database key as Base64); none when unreadable.
    std::function<QCoro::Task<std::optional<QString>>()> computerKey;
    FolderChooser chooseFolder;  // none: the desktop's
    FolderChooser chooseFile;    // none: the desktop's
    // Runs the restore job as an operation of the library scans; none: as it is.
    std::function<QCoro::Task<QString>(std::function<QCoro::Task<QString>()>)> asLibraryOperation;
};

// "Replace your library?" text for an opened backup.
QString restoreConfirmationText(const BackupFileRef& reference, const LibraryExportDocument& envelope);
// "Library restored" text.
QString restoredText(const BackupFileRef& reference, const LibraryExportDocument& envelope, const QString& undoFolder);

// The recovery key dialog; keeps the typed key between attempts.
class RecoveryKeyDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit RecoveryKeyDialog(QWidget* parent = nullptr);
    QLineEdit* keyField() const { return m_key; }
    QLabel* errorLine() const { return m_error; }
    void setError(const QString& text);

private:
    QLineEdit* m_key;
    QLabel* m_error;
};

QCoro::Task<> restoreFromBackup(QPointer<QWidget> screen, RestoreFlowLinks links);

}  // namespace pel::backup
