// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Playlists page of the library browser: every playlist in two sections
// (local and server playlists) beside the selected one's detail, with its
// items to reorder and trim, its deletion, and its push to a server.

#include "database/schema/Records.h"
#include "naming/organise/OrganisePlan.h"
#include "servers/playlists/PlaylistService.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QStandardItemModel;

namespace pel {
class ContentDialog;
class KitButton;
class ScreenNotices;
namespace db {
class AppDatabase;
template <class Rec>
class WatchedRows;
}  // namespace db
}  // namespace pel

namespace pel::servers {

class ServerConnectionService;

struct PlaylistsTabLinks {
    db::AppDatabase* database = nullptr;         // required
    ServerConnectionService* servers = nullptr;  // required
    std::function<bool()> onlineMode;            // none: on
    // Opens the Organise page for these library files; none: "Organize…" is not offered.
    std::function<void(QWidget* page, QList<OrganiseCandidate> files)> organise;
    // Shows a dialog and answers whether its primary button was pressed; none: the kit's.
    std::function<QCoro::Task<bool>(ContentDialog* dialog)> ask;
};

// "Plex", or "Plex (Den)" when more than one offered server has that type.
QString pushTargetLabel(const db::ServerConnectionRow& row, const QList<db::ServerConnectionRow>& offered);
// The saved Plex, Jellyfin and Emby connections, by type in that order, then by name.
QList<db::ServerConnectionRow> offeredPushServers(const QList<db::ServerConnectionRow>& all);

// The items of a playlist: reordered by dragging, a remove button on each row.
class PlaylistItemsView : public QListView {
    Q_OBJECT
public:
    explicit PlaylistItemsView(QWidget* parent = nullptr);
    // The tooltip at a point of the viewport: the remove button's, else the row's.
    QString toolTipAt(const QPoint& point) const;

signals:
    void moveRequested(int oldIndex, int newIndex);
    void removeRequested(int index);

protected:
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

class PlaylistDetailView : public QWidget {
    Q_OBJECT
public:
    PlaylistDetailView(PlaylistsTabLinks links, db::PlaylistRow playlist, QList<db::ServerConnectionRow> offered,
                       QWidget* parent = nullptr);
    ~PlaylistDetailView() override;
    void update(db::PlaylistRow playlist, QList<db::ServerConnectionRow> offered);

    bool pushing() const { return m_pushing; }
    KitButton* pushButton() const { return m_push; }
    PlaylistItemsView* itemsView() const { return m_items; }
    QStandardItemModel* itemsModel() const { return m_model; }
    QLabel* summary() const { return m_summary; }
    QCoro::Task<> pushTo(db::ServerConnectionRow server);
    QCoro::Task<> organise();
    QCoro::Task<> confirmDelete();

signals:
    void deleted();

private:
    void rebuild();
    PlaylistsTabLinks m_links;
    db::PlaylistRow m_playlist;
    QList<db::ServerConnectionRow> m_offered;
    bool m_pushing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<ScreenNotices> m_notices;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_summary = nullptr;
    KitButton* m_push = nullptr;
    QStackedWidget* m_body = nullptr;
    PlaylistItemsView* m_items = nullptr;
    QStandardItemModel* m_model = nullptr;
};

class PlaylistsTab : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistsTab(PlaylistsTabLinks links, QWidget* parent = nullptr);
    ~PlaylistsTab() override;

    void setPlaylists(QList<db::PlaylistRow> playlists);  // tests; the tab follows the table itself
    void setLoadFailure(const QString& error);            // the same for a failed load
    void setServers(QList<db::ServerConnectionRow> servers);
    void select(std::optional<qint64> playlistId);
    std::optional<qint64> selected() const { return m_selected; }
    QCoro::Task<> openCreateDialog();

    QListView* list() const { return m_list; }
    QStandardItemModel* listModel() const { return m_listModel; }
    QLabel* emptyDetailText() const { return m_emptyDetail; }
    PlaylistDetailView* detail() const { return m_detail; }

private:
    void rebuild();
    PlaylistsTabLinks m_links;
    std::unique_ptr<db::WatchedRows<db::PlaylistRow>> m_watchedPlaylists;
    std::unique_ptr<db::WatchedRows<db::ServerConnectionRow>> m_watchedServers;
    std::optional<QList<db::PlaylistRow>> m_playlists;
    std::optional<QString> m_loadFailure;
    std::optional<QList<db::ServerConnectionRow>> m_servers;
    std::optional<qint64> m_selected;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QListView* m_list = nullptr;
    QStandardItemModel* m_listModel = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QWidget* m_noPlaylists = nullptr;
    QLabel* m_emptyDetail = nullptr;
    PlaylistDetailView* m_detail = nullptr;
};

}  // namespace pel::servers
