// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's own file and folder chooser: the file-chooser portal over the
// session bus, and Qt's dialog (opened with open(), never exec()) when no
// portal answers. Every "choose a folder / file" of the program goes here.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace pel {

// One entry of a chooser's type list: a name and its glob patterns ("*.json").
struct ChooserFilter {
    QString name;
    QStringList patterns;
};

struct ChooserRequest {
    enum class Kind { folder, openFile, openFiles, saveFile };
    Kind kind = Kind::folder;
    QString title;
    // The folder the chooser opens in; empty: the chooser's own choice.
    QString startFolder;
    // The file name a save chooser suggests.
    QString suggestedName;
    QList<ChooserFilter> filters;
    // How long the portal may take to accept the request (not the user's time).
    std::chrono::milliseconds portalCallLimit = std::chrono::seconds(5);
};

// The local path chosen, or none when the user cancelled (or the portal
// answered with something that is not a local file).
QCoro::Task<std::optional<QString>> chooseWithDesktop(QWidget* parent, ChooserRequest request);
// Every local path chosen (more than one only for `openFiles`); empty when cancelled.
QCoro::Task<QStringList> choosePathsWithDesktop(QWidget* parent, ChooserRequest request);

QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title, QString startFolder = {});
QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* parent, QString title, QList<ChooserFilter> filters = {},
                                                     QString startFolder = {});
// Several files at once; empty when the user cancelled.
QCoro::Task<QStringList> chooseFilesToOpen(QWidget* parent, QString title, QList<ChooserFilter> filters = {},
                                           QString startFolder = {});
QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* parent, QString title, QString suggestedName,
                                                     QList<ChooserFilter> filters = {}, QString startFolder = {});

// How screens take a chooser, so that their tests can answer for the user.
using FolderChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title)>;
FolderChooser desktopFolderChooser();

// The object path of the portal's request for `token` on a connection whose
// unique name is `uniqueName` (":1.42" -> ".../request/1_42/<token>").
QString portalRequestPath(const QString& uniqueName, const QString& token);

}  // namespace pel
