// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Adding a library root from any screen that offers it (the library settings,
// the Vestibra page, the first setup): the folder's kind dialog, the checks
// before the folder is added, and the notices that follow it.

#include "core/ui/ContentDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/NoticeBar.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QButtonGroup;
class QWidget;

namespace pel {

class VtbController;

// The kind dialog of a new folder; its result is the chosen code.
class LibraryRootKindDialog : public ContentDialog {
    Q_OBJECT
public:
    LibraryRootKindDialog(const QString& folderPath, QWidget* parent = nullptr);
    QString chosenKind() const;
    void choose(const QString& code);
    static QString titleFor(const QString& folderPath);

private:
    QButtonGroup* m_group;
};
QCoro::Task<std::optional<QString>> pickLibraryRootKind(QWidget* context, QString folderPath);

struct AddedLibraryRoot {
    QString path;
    QString kind;
};
// Asks for a folder and its kind and adds it as a library root. A folder
// already in `managed`, or one the controller refuses, is said in a notice over
// `screen`. None when nothing was added (or `screen` went away meanwhile).
QCoro::Task<std::optional<AddedLibraryRoot>> addChosenLibraryRoot(QWidget* screen, FolderChooser choose,
                                                                  QString chooserTitle, VtbController* controller,
                                                                  QStringList managed);
// The warning shown after adding a folder on a network share.
void noteNetworkShareRoot(const ScreenNotices& notices);
// Waits for the first scan of a folder just added and says over `notices` how
// it ended; `onlyWhenSkipped`: only when it left out names that are not valid
// text (for a caller whose screen has gone on by then).
QCoro::Task<> tellAddedRootScan(ScreenNotices notices, VtbController* controller, QString path,
                                bool onlyWhenSkipped = false);

}  // namespace pel
