// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Server Integrations page of the settings window: the saved media-server
// connections with their health and certificate warnings, rescans, editing
// and removal, the "Add a server" form, and the playlist auto-sync schedule.
// Every lasting effect goes through ServerConnectionService; the page
// gathers the input and reports the outcome.

#include "core/types/NoticeSeverity.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace pel {
class ChoiceBox;
class ContentDialog;
class KitButton;
class PreferencesAccess;
class TextBox;
}  // namespace pel

namespace pel::servers {

class MediaServerHealth;
class ServerConnectionService;
class ServerConnectionsStream;

struct ServerIntegrationsLinks {
    ServerConnectionService* servers = nullptr;  // required
    MediaServerHealth* health = nullptr;         // required
    PreferencesAccess* preferences = nullptr;    // the auto-sync settings; none: that card waits
    // Deletes the token and the row and writes the audit entry.
    std::function<QCoro::Task<>(qint64 connectionId)> removeConnection;
    std::function<void(const QString& url)> openUrl;              // none: the desktop's browser
    std::function<QCoro::Task<bool>(ContentDialog* dialog)> ask;  // none: the kit's dialog
};

class ServerIntegrationsPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerIntegrationsPage(ServerIntegrationsLinks links, QWidget* parent = nullptr);
    ~ServerIntegrationsPage() override;

    void showNotice(const QString& text, NoticeSeverity severity);

    QCoro::Task<> saveNewServerConnection();
    QCoro::Task<> requestServerRescan(db::ServerConnectionRow row);
    QCoro::Task<> rescanAll();
    QCoro::Task<> removeMediaServerConnection(db::ServerConnectionRow row);
    QCoro::Task<> trustPendingServerCertificate(qint64 connectionId);
    QCoro::Task<> keepBlockingServerCertificate(qint64 connectionId);
    QCoro::Task<> setPlaylistAutoSyncEnabled(bool on);
    QCoro::Task<> setPlaylistAutoSyncIntervalHours(int hours);

    void setFormType(const QString& type);
    ChoiceBox* typeBox() const { return m_typeBox; }
    TextBox* nameField() const { return m_name; }
    TextBox* urlField() const { return m_url; }
    TextBox* tokenField() const { return m_token; }
    TextBox* prefixField() const { return m_prefix; }
    QCheckBox* selfSignedBox() const { return m_selfSigned; }
    KitButton* addButton() const { return m_add; }
    QWidget* connectionsArea() const { return m_connections; }
    void setConnections(QList<db::ServerConnectionRow> rows);  // tests; the page follows the table itself

private:
    void rebuildConnections();
    void rebuildForm();
    QCoro::Task<bool> ask(ContentDialog* dialog);

    ServerIntegrationsLinks m_links;
    std::unique_ptr<ServerConnectionsStream> m_stream;
    std::optional<QList<db::ServerConnectionRow>> m_rows;
    std::optional<QString> m_loadError;  // the last read of the connections failed
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_type = QStringLiteral("plex");
    bool m_saving = false;
    bool m_rescanningAll = false;
    QSet<qint64> m_rescanning;
    QWidget* m_connections = nullptr;
    QVBoxLayout* m_connectionsColumn = nullptr;
    TextBox* m_name = nullptr;
    TextBox* m_url = nullptr;
    QLabel* m_urlExample = nullptr;
    TextBox* m_token = nullptr;
    QPushButton* m_tokenHelp = nullptr;
    TextBox* m_prefix = nullptr;
    QCheckBox* m_local = nullptr;
    QCheckBox* m_metadata = nullptr;
    QCheckBox* m_selfSigned = nullptr;
    QLabel* m_selfSignedWarning = nullptr;
    KitButton* m_add = nullptr;
    QCheckBox* m_autoSync = nullptr;
    ChoiceBox* m_interval = nullptr;
    ChoiceBox* m_typeBox = nullptr;
};

}  // namespace pel::servers
