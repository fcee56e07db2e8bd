// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library browser's first-run setup, shown while no library root exists
// and the first-run wizard is not finished: media folders with their kinds,
// one media server (found on the local network or typed in, then tested),
// subtitle defaults and the automatic backups. Finish stores it all.

#include "core/ui/DesktopChooser.h"
#include "servers/connect/ServerConnectSteps.h"
#include "views/setup/LibrarySetup.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pel {

class KitButton;
class TextBox;
class VtbController;

struct VestibraSetupLinks {
    VtbController* controller = nullptr;
    QString appDataFolder;
    FolderChooser chooseFolder;  // none: the desktop's
    // The kind dialog of a new folder; none: the library's own.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString path)> pickKind;
    // Follows the servers already configured, one line each ("PLEX — Living
    // room"), for as long as `context` lives; none: nothing is listed.
    std::function<void(QObject* context, std::function<void(QStringList lines)> onLines)> followSavedServers;
    // The connection test; none: the servers' own setup test.
    std::function<QCoro::Task<servers::SetupServerTest>(QString kind, QString host, QString address, QString token)>
        testConnection;
};

// The server services the setup works with.
struct VestibraSetupPeers {
    // Saves a tested server connection; throws when it cannot.
    std::function<QCoro::Task<>(servers::ServerConnectionForm form)> addServer;
    // Looks for servers on the local network, telling each interim status.
    std::function<QCoro::Task<servers::SetupDiscovery>(std::function<void(QString status)> status)> discover;
};

class VestibraSetupScreen : public QWidget {
    Q_OBJECT
public:
    // `preferences` holds what Finish stores and what the steps start from.
    VestibraSetupScreen(VestibraSetupLinks links, PreferencesAccess& preferences, VestibraSetupPeers peers,
                        QWidget* parent = nullptr);

    const LibrarySetupState& state() const { return m_state; }
    bool isBusy() const { return m_busy; }
    bool isTesting() const { return m_testing; }
    bool isDiscovering() const { return m_discovering; }
    const QList<servers::DiscoveredServer>& discovered() const { return m_discovered; }
    const std::optional<QString>& discoveryStatus() const { return m_discoveryStatus; }

    void setSavedServers(const QStringList& lines);
    void goNext();
    void goBack();
    QCoro::Task<> addFolder();
    QCoro::Task<> testServer();
    QCoro::Task<> discoverServers();
    void useDiscoveredServer(const servers::DiscoveredServer& server);
    QCoro::Task<> browseBackupFolder();
    QCoro::Task<> finish();

signals:
    void changed();
    void finished();

private:
    void load();
    void refreshFrame();
    void rebuildFolders();
    void rebuildServerParts();
    void showServerFields();
    void setFolderKind(int row, const QString& kind);
    QWidget* foldersPage();
    QWidget* serverPage();
    QWidget* subtitlesPage();
    QWidget* backupsPage();

    VestibraSetupLinks m_links;
    PreferencesAccess& m_preferences;
    VestibraSetupPeers m_peers;
    LibrarySetupState m_state;
    bool m_busy = false;
    bool m_testing = false;
    bool m_discovering = false;
    QList<servers::DiscoveredServer> m_discovered;
    std::optional<QString> m_discoveryStatus;

    QWidget* m_stepRow = nullptr;
    QStackedWidget* m_pages = nullptr;
    KitButton* m_back = nullptr;
    KitButton* m_next = nullptr;
    QWidget* m_nextRing = nullptr;
    QVBoxLayout* m_folderList = nullptr;
    QWidget* m_foldersEmpty = nullptr;
    QVBoxLayout* m_savedSlot = nullptr;
    KitButton* m_discover = nullptr;
    QLabel* m_discoveryLabel = nullptr;
    QVBoxLayout* m_discoveredList = nullptr;
    QComboBox* m_kind = nullptr;
    TextBox* m_name = nullptr;
    TextBox* m_host = nullptr;
    TextBox* m_port = nullptr;
    QCheckBox* m_ssl = nullptr;
    TextBox* m_token = nullptr;
    TextBox* m_prefix = nullptr;
    QCheckBox* m_local = nullptr;
    KitButton* m_test = nullptr;
    QLabel* m_testHint = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_helpSlot = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_target = nullptr;
    TextBox* m_backupFolder = nullptr;
    QComboBox* m_frequency = nullptr;
    bool m_filling = false;  // the form is being set from the state
};

}  // namespace pel
