// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Servers page of the library browser: compares the library with every
// connected Plex, Jellyfin and Emby server and lists, per server, what does
// not line up, with the actions that settle a row. The run goes on when the
// page closes; what it finds after that is no longer shown here.

#include "core/types/NoticeSeverity.h"
#include "core/ui/NoticeBar.h"
#include "servers/reconcile/ReconciliationDismissalStore.h"
#include "servers/reconcile/ServerReconciliation.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace pel {
class ContentDialog;
class KitButton;
class ProgressRing;
}  // namespace pel

namespace pel::servers {

class ServerConnectionsStream;
class ServerConnectionService;

// The colour of a row's kind in the light or dark theme.
QColor reconciliationKindColour(const QString& kind, bool dark);

// The rows of the list: at most 500, then one note line for the rest.
class ReconciliationRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxListed = 500;
    enum Role { RowRole = Qt::UserRole + 1, NoteRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<ReconciliationItem> rows);
    // The first rows of a longer list (at most kMaxListed are kept) and how
    // many there are in all.
    void setRows(QList<ReconciliationItem> first, int total);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ReconciliationItem* rowAt(int row) const;
    int totalRows() const { return m_total; }

private:
    QList<ReconciliationItem> m_rows;
    int m_total = 0;
};

// Paints a row (icon, three lines, badge, the actions of a mismatch row) and
// reports a click on one of its actions.
class ReconciliationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { fixOnServer, fixMatch, ignore, openFolder };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The actions a row offers, left to right, with their rectangles in `rect`.
    static QList<std::pair<Action, QRect>> actionRects(const ReconciliationItem& row, const QRect& rect);

signals:
    void actionClicked(int row, pel::servers::ReconciliationRowDelegate::Action action);
};

struct ServerSyncLinks {
    ServerConnectionService* servers = nullptr;  // required
    QString appDataFolder;                       // where the dismissals live
    // Opens the fix-match dialog for a library episode or film and completes
    // when it closes; none: "Fix match" says it cannot be opened.
    std::function<QCoro::Task<>(QWidget* page, std::optional<db::LibraryEpisode>, std::optional<db::LibraryMovie>)>
        openFixMatch;
    // Opens the folder holding a file; none: the desktop's file manager.
    std::function<QCoro::Task<bool>(QString path)> reveal;
    // Shows the dialog and answers its result; none: the kit's awaited dialog.
    std::function<QCoro::Task<bool>(ContentDialog* dialog)> confirm;
    std::function<QDateTime()> now;  // none: the system clock
    bool runWhenDue = true;          // after the first frame, when none is held and none started in the last 15 minutes
};

class ServerSyncPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerSyncPage(ServerSyncLinks links, QWidget* parent = nullptr);
    ~ServerSyncPage() override;

    bool busy() const { return m_busy; }
    const QList<ServerReconciliationResult>& results() const { return m_results; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    const QSet<QString>& dismissedKeys() const { return m_dismissed; }

    QList<ReconciliationItem> visibleRows(const QString& filter) const;
    int ignoredCount() const;

    QCoro::Task<> reconcileServers();
    QCoro::Task<> openRowFolder(ReconciliationItem row);
    QCoro::Task<> ignoreRow(ReconciliationItem row);
    QCoro::Task<> fixRowMatch(ReconciliationItem row);
    QCoro::Task<> fixMatchOnServer(ReconciliationItem row);
    QCoro::Task<> restoreIgnoredRows();
    // Settles when the dismissed keys have been read.
    QCoro::Task<> loaded();

    KitButton* reconcileButton() const { return m_reconcile; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* introLine() const { return m_introLine; }
    QLabel* lastScanLabel() const { return m_lastScan; }
    QPushButton* chip(const QString& filter) const;
    QPushButton* ignoredButton() const { return m_ignoredButton; }
    QLabel* emptyListLabel() const { return m_emptyList; }
    ReconciliationRowModel& rowModel() { return *m_model; }
    QListView* rowView() const { return m_view; }
    QWidget* cardStrip() const { return m_cards; }
    // Runs a row's action as a click on it does.
    void runRowAction(int row, ReconciliationRowDelegate::Action action);

private:
    // What the chips, the ignored button and the list show, from one pass over the rows.
    struct Tally {
        QHash<QString, int> perFilter;  // visible rows under each chip's filter
        int ignored = 0;
        QList<ReconciliationItem> listed;  // the first rows under the current filter
        int listedTotal = 0;
    };
    Tally tally() const;
    void keepResult(ServerReconciliationResult result);
    void rebuild();
    void rebuildCards();
    void rebuildIntro();
    void runDue();
    QCoro::Task<bool> ask(ContentDialog* dialog);
    QDateTime now() const;
    void warn(const QString& text);

    ServerSyncLinks m_links;
    ScreenNotices m_notices{this};
    ReconciliationDismissalStore m_store;
    std::unique_ptr<ServerConnectionsStream> m_connections;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_rebuildPending = false;
    QString m_statusText;
    int m_done = 0;
    int m_total = 0;
    QList<ServerReconciliationResult> m_results;
    int m_resultsGeneration = 0;                   // changes whenever m_results does
    std::pair<int, bool> m_cardsBuilt{-1, false};  // the generation and theme the cards show
    QString m_filter = QStringLiteral("all");
    QSet<QString> m_dismissed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_lastScan = nullptr;
    ProgressRing* m_ring = nullptr;
    QLabel* m_status = nullptr;
    KitButton* m_reconcile = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_intro = nullptr;
    QLabel* m_introLine = nullptr;
    QWidget* m_resultsView = nullptr;
    QWidget* m_cards = nullptr;
    QHBoxLayout* m_cardRow = nullptr;
    QList<std::pair<QString, QPushButton*>> m_chips;
    QPushButton* m_ignoredButton = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_emptyList = nullptr;
    QListView* m_view = nullptr;
    ReconciliationRowModel* m_model = nullptr;
};

}  // namespace pel::servers
