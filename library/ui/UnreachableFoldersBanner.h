// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The warning bar listing the folders the last storage check could not reach,
// with their reasons, a way to accept an emptied folder, "Check again" and
// "Manage folders". It takes no space while every folder can be reached.

#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pel {

class KitButton;
class NoticeBar;

QString unreachableFoldersTitle(int count);
QString unreachableFoldersText(int count);
// What "Copy details" puts on the clipboard for one folder.
QString unreachableFolderDetails(const StorageHealthEntry& entry);

class UnreachableFoldersBanner : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // A fresh check; none leaves the button without effect.
        std::function<QCoro::Task<>()> recheck;
        // The settings on the storage and backups page (true) or the library page.
        std::function<void(bool backupFolder)> manageFolders;
        // Accepts an emptied folder; none: the health check is told directly.
        std::function<void(const QString& path)> acceptEmpty;
    };

    UnreachableFoldersBanner(StorageHealth& health, Actions actions, QWidget* parent = nullptr);

    NoticeBar* bar() const { return m_bar; }
    KitButton* checkAgainButton() const { return m_checkAgain; }
    KitButton* manageButton() const { return m_manage; }
    bool checking() const { return m_checking; }

    // The user said the emptied folder is meant to be empty (after the question).
    QCoro::Task<> acceptEmptyFolder(QString path);

private:
    void rebuild();
    QCoro::Task<> runRecheck();
    QPointer<StorageHealth> m_health;
    Actions m_actions;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    KitButton* m_checkAgain = nullptr;
    KitButton* m_manage = nullptr;
    bool m_checking = false;
};

}  // namespace pel
