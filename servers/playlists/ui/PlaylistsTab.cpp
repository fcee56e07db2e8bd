// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/playlists/ui/PlaylistsTab.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/playlists/PlaylistOrganise.h"

#include <QDropEvent>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel::servers {

namespace {
// Shows the user's playlists in a left-hand list and the chosen one in a detail pane, where its
// items can be reordered, removed, organised or pushed to a media server. Watched database rows
// drive the display: each load replaces the tab's copy and rebuilds the list, then creates or
// updates the detail view. Edits go the other way, through a short-lived PlaylistService that
// works on the database, and the screen follows when the changed rows come back. Work that waits
// runs as coroutines, which copy a shared alive flag first and test it after waiting, because the
// widget may be destroyed meanwhile.
constexpr int kPlaylistIdRole = Qt::UserRole + 1;
// Width in pixels of the strip at a row's right end that acts as the remove button. Painting, the
// tooltip and the mouse release all measure with it, so the icon and the area that reacts stay
// together.
constexpr int kRemoveArea = 32;

// The texts compared here are the kinds the create dialog offers. "Mixed", its default, matches no
// case and gets the fallback icon.
QString mediaTypeIcon(const QString& kind)
{
    if (kind == QLatin1String("TV"))
        return QStringLiteral("home");
    if (kind == QLatin1String("Movie"))
        return QStringLiteral("folder");
    if (kind == QLatin1String("Music"))
        return QStringLiteral("info");
    return QStringLiteral("menu");
}

QString itemTypeIcon(const QString& type)
{
    if (type == QLatin1String("episode"))
        return QStringLiteral("home");
    if (type == QLatin1String("movie"))
        return QStringLiteral("folder");
    if (type == QLatin1String("media"))
        return QStringLiteral("search");
    return QStringLiteral("info");
}

// Sort order of server types in the push menu. Emby needs no case of its own: offeredPushServers
// lets just three types through, so it is the one that falls to 2.
int typeRank(const QString& type)
{
    if (type == QLatin1String("plex"))
        return 0;
    if (type == QLatin1String("jellyfin"))
        return 1;
    return 2;
}

QLabel* tabLabel(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}

// Paints the row's text and, at its right end, the remove button.
class PlaylistItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class draws into a rectangle cut short by kRemoveArea, so a long title is elided
    // before it reaches the icon. With a right edge of 300 the text rectangle ends at 268 and the
    // 16-pixel icon starts at 276, centred on the row's height.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text = option;
        text.rect.setRight(option.rect.right() - kRemoveArea);
        text.textElideMode = Qt::ElideRight;
        QStyledItemDelegate::paint(painter, text, index);
        const QRect box(option.rect.right() - kRemoveArea + 8, option.rect.center().y() - 8, 16, 16);
        // The pixmap is requested for the device pixel ratio of the surface being painted, which
        // keeps the icon sharp on scaled displays.
        painter->drawPixmap(box.topLeft(),
                            kitIconPixmap(QStringLiteral("trash"), option.palette.color(QPalette::PlaceholderText), 16,
                                          painter->device()->devicePixelRatioF()));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A minimum height of 32 leaves the 16-pixel icon room above and below, even with a small
        // font.
        s.setHeight(std::max(s.height(), 32));
        return s;
    }
};
}  // namespace

// The connection name is added just when the type alone would be ambiguous. Two Plex rows named
// Attic and Den read "Plex (Attic)" and "Plex (Den)"; a single one reads "Plex". A blank name is
// left out, so no empty brackets appear. The row itself is expected to be in the offered list,
// since it counts towards the total.
QString pushTargetLabel(const db::ServerConnectionRow& row, const QList<db::ServerConnectionRow>& offered)
{
    const QString label = playlistServerLabel(row.serverType);
    int sameType = 0;
    for (const db::ServerConnectionRow& o : offered)
        if (o.serverType == row.serverType)
            ++sameType;
    if (sameType > 1 && !row.name.trimmed().isEmpty())
        return label + QStringLiteral(" (") + row.name + u')';
    return label;
}

QList<db::ServerConnectionRow> offeredPushServers(const QList<db::ServerConnectionRow>& all)
{
    QList<db::ServerConnectionRow> out;
    for (const db::ServerConnectionRow& r : all)
        if (r.serverType == QLatin1String("plex") || r.serverType == QLatin1String("jellyfin") ||
            r.serverType == QLatin1String("emby"))
            out.append(r);
    // Sorted by type rank, then by name. The sort is stable, so connections that share both keep
    // the order in which they were read.
    std::stable_sort(out.begin(), out.end(), [](const db::ServerConnectionRow& a, const db::ServerConnectionRow& b) {
        if (typeRank(a.serverType) != typeRank(b.serverType))
            return typeRank(a.serverType) < typeRank(b.serverType);
        return a.name < b.name;
    });
    return out;
}

// --- the items view -------------------------------------------------------

PlaylistItemsView::PlaylistItemsView(QWidget* parent) : QListView(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the delegate is made a child of the view
    // to be freed with it.
    setItemDelegate(new PlaylistItemDelegate(this));
}

// Turns a drop into a pair of row numbers and leaves the model untouched. The target is a gap
// counted with the dragged row still in place, from 0 to the row count: dropping row 1 on the
// lower half of row 3 gives 4, on the upper half 3.
void PlaylistItemsView::dropEvent(QDropEvent* event)
{
    const int from = currentIndex().row();
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop that hits no row, such as one below the last, means the end of the list.
    int to = model() ? model()->rowCount() : 0;
    if (at.isValid()) {
        to = at.row();
        if (event->position().toPoint().y() > visualRect(at).center().y())
            ++to;
    }
    // The tab stores the move and rebuilds the list from the row it saved.
    event->setDropAction(Qt::IgnoreAction);
    // The drop is accepted but reported as IgnoreAction. With a move action the view would delete
    // the dragged row from the model once the drag ended, on top of the rebuild that follows the
    // save.
    event->accept();
    // A row of -1 means nothing was current when the drop came, so there is nothing to move.
    if (from >= 0 && from != to)
        emit moveRequested(from, to);
}

QString PlaylistItemsView::toolTipAt(const QPoint& point) const
{
    const QModelIndex at = indexAt(point);
    if (!at.isValid())
        return {};
    // The same boundary test as in mouseReleaseEvent, so the tip about removing shows exactly
    // where a release removes. Elsewhere on the row the tip is the full title, which the painted
    // text may have elided.
    if (point.x() > visualRect(at).right() - kRemoveArea)
        return QStringLiteral("Remove from playlist");
    return at.data(Qt::ToolTipRole).toString();
}

bool PlaylistItemsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Reporting the event as handled keeps the base class from showing a tooltip of its own,
        // which would be the title even over the remove icon.
        return true;
    }
    return QListView::viewportEvent(event);
}

// A release in the remove strip becomes a remove request and does not reach the base handler, so
// it is not also treated as a click on the row.
void PlaylistItemsView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && event->position().toPoint().x() > visualRect(at).right() - kRemoveArea) {
        emit removeRequested(at.row());
        return;
    }
    QListView::mouseReleaseEvent(event);
}

// --- the detail view --------------------------------------------------------

PlaylistDetailView::PlaylistDetailView(PlaylistsTabLinks links, db::PlaylistRow playlist,
                                       QList<db::ServerConnectionRow> offered, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_notices(std::make_unique<ScreenNotices>(this))
{
    setObjectName(QStringLiteral("playlist_detail_%1").arg(playlist.id));
    auto* column = new QVBoxLayout(this);
    m_name = tabLabel(QString(), 14, TextTone::Primary, this, QFont::Bold);
    m_description = tabLabel(QString(), 10, TextTone::Secondary, this);
    m_summary = tabLabel(QString(), 9, TextTone::Muted, this);
    column->addWidget(m_name);
    column->addWidget(m_description);
    column->addWidget(m_summary);
    auto* actions = new QHBoxLayout;
    // Without an organise handler in the links the button is not created at all.
    if (m_links.organise) {
        auto* organise = new KitButton(QStringLiteral("Organize…"), KitButton::Kind::Standard, this);
        organise->setToolTip(
            QStringLiteral("Move every file in this playlist into folders by a layout you pick. The "
                           "playlist keeps working afterwards."));
        connect(organise, &QPushButton::clicked, this, [this] { this->organise(); });
        actions->addWidget(organise);
    }
    m_push = new KitButton(QStringLiteral("Push to server"), KitButton::Kind::Accent, this);
    m_push->setObjectName(QStringLiteral("pushToServer"));
    // One offered server is pushed to directly; with several, a menu asks which. The case of none
    // does not arise from a click, because rebuild disables the button then.
    connect(m_push, &QPushButton::clicked, this, [this] {
        if (m_offered.size() == 1) {
            pushTo(m_offered.first());
            return;
        }
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Each menu action holds its own copy of the server row. The menu can stay open while
        // update replaces m_offered, and a reference into that list would then dangle.
        for (const db::ServerConnectionRow& server : m_offered)
            menu->addAction(QStringLiteral("Push to ") + pushTargetLabel(server, m_offered), this,
                            [this, server] { pushTo(server); });
        menu->popup(m_push->mapToGlobal(QPoint(0, m_push->height())));
    });
    actions->addWidget(m_push);
    auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Delete playlist"), this);
    connect(remove, &QToolButton::clicked, this, [this] { confirmDelete(); });
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);
    // Page 0 is the text for an empty playlist and page 1 the item list. rebuild switches by these
    // numbers, so the order of the two addWidget calls matters.
    m_body = new QStackedWidget(this);
    auto* empty = tabLabel(QStringLiteral("This playlist is empty.\nAdd items from the TV, Movie, or Media libraries."),
                           10, TextTone::Muted, m_body);
    empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(empty);
    m_items = new PlaylistItemsView(m_body);
    m_model = new QStandardItemModel(m_items);
    m_items->setModel(m_model);
    m_body->addWidget(m_items);
    column->addWidget(m_body, 1);
    // Each edit owns its service for as long as it runs.
    connect(m_items, &PlaylistItemsView::moveRequested, this, [this](int from, int to) {
        // The lambda captures nothing and takes all it needs as parameters, which are kept in the
        // coroutine's frame. Captures would sit in the temporary lambda object, which is gone at
        // the end of this statement while the coroutine may still be waiting.
        [](PlaylistService service, qint64 id, int a, int b) -> QCoro::Task<> {
            co_await service.movePlaylistItem(id, a, b);
        }(PlaylistService(*m_links.database, *m_links.servers, m_links.onlineMode), m_playlist.id, from, to);
    });
    // The row number serves directly as the item's index, because rebuild adds one row per item in
    // stored order.
    connect(m_items, &PlaylistItemsView::removeRequested, this, [this](int index) {
        [](PlaylistService service, qint64 id, int at) -> QCoro::Task<> {
            co_await service.removePlaylistItem(id, at);
        }(PlaylistService(*m_links.database, *m_links.servers, m_links.onlineMode), m_playlist.id, index);
    });
    update(std::move(playlist), std::move(offered));
}

// Coroutines still waiting hold their own share of this flag, so they can read it after the view
// is gone and stop before they touch a member.
PlaylistDetailView::~PlaylistDetailView()
{
    *m_alive = false;
}

// Called for new data on the same playlist. It may run while a push or a dialog is waiting, so
// coroutines that need the old values copy them before they wait.
void PlaylistDetailView::update(db::PlaylistRow playlist, QList<db::ServerConnectionRow> offered)
{
    m_playlist = std::move(playlist);
    m_offered = std::move(offered);
    rebuild();
}

void PlaylistDetailView::rebuild()
{
    m_name->setText(m_playlist.name);
    m_description->setText(m_playlist.description.value_or(QString()));
    // An absent or empty description hides its label, so it leaves no gap in the column.
    m_description->setVisible(m_playlist.description && !m_playlist.description->isEmpty());
    m_summary->setText(QString::number(m_playlist.itemCount) + QStringLiteral(" items • ") + m_playlist.mediaType +
                       PlaylistService::syncedToSuffix(m_playlist, QStringLiteral(" • Synced to ")));
    if (m_offered.isEmpty())
        m_push->setToolTip(QStringLiteral("No server to push to. Add a server in Settings → Server Integrations."));
    else if (m_offered.size() == 1)
        m_push->setToolTip(QStringLiteral("Push to ") + pushTargetLabel(m_offered.first(), m_offered));
    else
        m_push->setToolTip(QStringLiteral("Push to server"));
    // Needs both a server to push to and no push under way. m_pushing survives an update, so fresh
    // rows arriving during a push do not enable the button again.
    m_push->setEnabled(!m_offered.isEmpty() && !m_pushing);
    m_push->setText(m_pushing ? QStringLiteral("Pushing…") : QStringLiteral("Push to server"));
    // readItems gives no items at all when one element is bad, so such a playlist shows the empty
    // page rather than part of its list.
    const QList<PlaylistService::Item> items = PlaylistService::readItems(m_playlist.itemsJson);
    m_model->clear();
    for (int i = 0; i < items.size(); ++i) {
        const PlaylistService::Item& item = items[i];
        // An item without a stored title is named by type and id: the second item, an episode with
        // id 42, reads "2.  episode #42".
        const QString title = item.title ? *item.title : item.type + QStringLiteral(" #") + QString::number(item.id);
        auto* row = new QStandardItem(kitIcon(itemTypeIcon(item.type), palette().color(QPalette::WindowText)),
                                      QString::number(i + 1) + QStringLiteral(".  ") + title);
        row->setData(QStringLiteral("pl_item_%1_%2").arg(i).arg(item.id), Qt::AccessibleDescriptionRole);
        row->setToolTip(title);
        // Rows refuse drops onto themselves, so the drop indicator points between rows, which
        // suits a reorder.
        row->setDropEnabled(false);
        m_model->appendRow(row);
    }
    m_body->setCurrentIndex(items.isEmpty() ? 0 : 1);
}

// Runs one push and reports its outcome. The server row is taken by value because the coroutine
// outlives the click or menu action that started it.
QCoro::Task<> PlaylistDetailView::pushTo(db::ServerConnectionRow server)
{
    // Disabling the button does not cover a server menu that was already open, so a second push is
    // also refused here.
    if (m_pushing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Name, label and id are fixed before the wait, so the final message speaks of the playlist
    // and server the push began with, even if update changes the members meanwhile.
    const QString name = m_playlist.name;
    const QString label = pushTargetLabel(server, m_offered);
    const qint64 id = m_playlist.id;
    m_pushing = true;
    rebuild();
    // An exception is held back until the button has been restored; thrown straight on, it would
    // leave m_pushing set and the button stuck on "Pushing…".
    std::exception_ptr failure;
    PlaylistPushResult result;
    try {
        result = co_await pushPlaylist(*m_links.database, *m_links.servers, m_links.onlineMode, id, server.serverType,
                                       server.id);
    } catch (...) {
        failure = std::current_exception();
    }
    // The view is gone, so no member may be used from here on, but an exception still goes to
    // whoever awaits the task.
    if (!*alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_pushing = false;
    rebuild();
    if (failure)
        std::rethrow_exception(failure);
    if (result.ok)
        m_notices->notice(NoticeSeverity::Success, QStringLiteral("Pushed '") + name + QStringLiteral("' to ") + label);
    else
        postAppNotice(this, QStringLiteral("Could not push '") + name + QStringLiteral("' to ") + label, result.message,
                      std::nullopt, 8000);
}

// Resolves the playlist's items to local files, turns these into candidates and hands them to the
// organise handler. Either wait can outlast the view, hence a check after each one.
QCoro::Task<> PlaylistDetailView::organise()
{
    const std::shared_ptr<bool> alive = m_alive;
    PlaylistService service(*m_links.database, *m_links.servers, m_links.onlineMode);
    const QStringList paths = co_await service.localPathsOf(PlaylistService::readItems(m_playlist.itemsJson));
    if (!*alive)
        co_return;
    QList<OrganiseCandidate> files = co_await organiseCandidatesForPaths(*m_links.database, paths);
    if (!*alive)
        co_return;
    // Items that exist just on a server yield no candidates. If that holds for the whole playlist,
    // the user gets a warning instead of an empty organise screen.
    if (files.isEmpty()) {
        m_notices->notice(NoticeSeverity::Warning, QStringLiteral("Nothing to organize"),
                          QStringLiteral("None of the items in this playlist is in the library on this machine."));
        co_return;
    }
    if (m_links.organise)
        m_links.organise(this, std::move(files));
}

QCoro::Task<> PlaylistDetailView::confirmDelete()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new ContentDialog(QStringLiteral("Delete playlist"), this);
    dialog->setContentText(QStringLiteral("Delete \"") + m_playlist.name +
                           QStringLiteral("\"? This cannot be undone."));
    dialog->setPrimaryButtonText(QStringLiteral("Delete"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    bool yes = false;
    if (m_links.ask) {
        // The handler is copied into the coroutine's frame, so it stays alive through the wait
        // even if the view and its m_links are destroyed.
        const auto ask = m_links.ask;
        yes = co_await ask(dialog);
    } else {
        const ContentDialog::Result answer = co_await askAwaited(dialog);
        yes = answer == ContentDialog::Result::Primary;
    }
    dialog->deleteLater();
    if (!yes || !*alive)
        co_return;
    PlaylistService service(*m_links.database, *m_links.servers, m_links.onlineMode);
    co_await service.deletePlaylist(m_playlist.id);
    // The changed rows may already have led the tab to drop this view during the deletion, so the
    // flag is tested once more before the signal.
    if (*alive)
        emit deleted();
}

// --- the tab --------------------------------------------------------------

PlaylistsTab::PlaylistsTab(PlaylistsTabLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    auto* row = new QHBoxLayout(this);
    auto* pane = new QWidget(this);
    pane->setFixedWidth(280);
    auto* paneColumn = new QVBoxLayout(pane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(tabLabel(QStringLiteral("Playlists"), 14, TextTone::Primary, pane, QFont::DemiBold), 1);
    auto* create = new IconButton(QStringLiteral("add"), QStringLiteral("Create playlist"), pane);
    create->setObjectName(QStringLiteral("createPlaylist"));
    connect(create, &QToolButton::clicked, this, [this] { openCreateDialog(); });
    header->addWidget(create);
    paneColumn->addLayout(header);
    m_list = new QListView(pane);
    m_list->setObjectName(QStringLiteral("playlistList"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listModel = new QStandardItemModel(m_list);
    m_list->setModel(m_listModel);
    // Headings and notes carry no id under this role, so a click on them changes nothing.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant id = index.data(kPlaylistIdRole);
        if (id.isValid())
            select(id.toLongLong());
    });
    paneColumn->addWidget(m_list, 1);
    row->addWidget(pane);

    m_detailStack = new QStackedWidget(this);
    auto* createButton = new KitButton(QStringLiteral("Create a playlist"), KitButton::Kind::Accent);
    connect(createButton, &QPushButton::clicked, this, [this] { openCreateDialog(); });
    m_noPlaylists = new EmptyStateView(QStringLiteral("menu"), QStringLiteral("No playlists yet"),
                                       QStringLiteral("A playlist is your own running order for episodes or films. "
                                                      "Create one with + above the list, then add items to it from TV "
                                                      "Shows or Movies."),
                                       createButton, m_detailStack);
    m_detailStack->addWidget(m_noPlaylists);
    m_emptyDetail = tabLabel(QStringLiteral("Select a playlist"), 11, TextTone::Muted, m_detailStack);
    m_emptyDetail->setAlignment(Qt::AlignCenter);
    m_detailStack->addWidget(m_emptyDetail);
    row->addWidget(m_detailStack, 1);

    // Without a database nothing is watched, and the tab shows what is passed to setPlaylists and
    // setServers.
    if (m_links.database) {
        m_watchedPlaylists = std::make_unique<db::WatchedRows<db::PlaylistRow>>(*m_links.database);
        // The signals are connected before start, so the first load cannot be missed.
        connect(&m_watchedPlaylists->watch(), &db::TableWatch::loaded, this,
                [this] { setPlaylists(m_watchedPlaylists->rows()); });
        connect(&m_watchedPlaylists->watch(), &db::TableWatch::loadFailed, this,
                [this](const QString& error) { setLoadFailure(error); });
        m_watchedPlaylists->start();
        m_watchedServers = std::make_unique<db::WatchedRows<db::ServerConnectionRow>>(*m_links.database);
        connect(&m_watchedServers->watch(), &db::TableWatch::loaded, this,
                [this] { setServers(m_watchedServers->rows()); });
        m_watchedServers->start();
    }
    rebuild();
}

PlaylistsTab::~PlaylistsTab()
{
    *m_alive = false;
}

// At most one of m_playlists and m_loadFailure is set: rows clear the error here, and
// setLoadFailure drops the rows. With neither set, the list counts as still loading.
void PlaylistsTab::setPlaylists(QList<db::PlaylistRow> playlists)
{
    m_playlists = std::move(playlists);
    m_loadFailure.reset();
    rebuild();
}

void PlaylistsTab::setLoadFailure(const QString& error)
{
    m_playlists.reset();
    m_loadFailure = error;
    rebuild();
}

// Until the first call the detail view is offered no servers, which keeps its push button
// disabled.
void PlaylistsTab::setServers(QList<db::ServerConnectionRow> servers)
{
    m_servers = std::move(servers);
    rebuild();
}

// A change of playlist discards the detail view, because rebuild would otherwise reuse it for the
// new one along with its push state. Selecting the same playlist again keeps the view.
void PlaylistsTab::select(std::optional<qint64> playlistId)
{
    if (m_selected != playlistId && m_detail) {
        m_detailStack->removeWidget(m_detail);
        // Deletion is deferred because this can run inside the view's own deleted signal, with its
        // coroutine still on the stack.
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_selected = playlistId;
    rebuild();
}

// Redraws everything from the stored rows, servers and selection. The list is refilled from
// scratch; the detail view is kept where possible.
void PlaylistsTab::rebuild()
{
    const QList<db::PlaylistRow> all = m_playlists.value_or(QList<db::PlaylistRow>());
    m_listModel->clear();
    const auto section = [this](const QString& text) {
        auto* head = new QStandardItem(text);
        // Enabled but not selectable, so a heading looks normal yet cannot become the selected
        // entry.
        head->setFlags(Qt::ItemIsEnabled);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        head->setFont(f);
        m_listModel->appendRow(head);
    };
    const auto note = [this](const QString& text) {
        auto* n = new QStandardItem(text);
        n->setFlags(Qt::ItemIsEnabled);
        n->setForeground(palette().color(QPalette::PlaceholderText));
        m_listModel->appendRow(n);
    };
    if (!m_playlists && m_loadFailure) {
        note(QStringLiteral("Could not load your playlists: ") + *m_loadFailure);
    } else if (!m_playlists) {
        note(QStringLiteral("Loading…"));
    } else if (all.isEmpty()) {
        note(QStringLiteral("No playlists yet"));
    } else {
        QList<db::PlaylistRow> local;
        QList<db::PlaylistRow> synced;
        // The conditional yields one of the two lists by reference, so the append reaches the list
        // itself. Playlists with a sync target go under the server heading, the others under the
        // local one.
        for (const db::PlaylistRow& p : all)
            (p.syncTarget ? synced : local).append(p);
        const auto entry = [this](const db::PlaylistRow& p) {
            auto* item = new QStandardItem(kitIcon(mediaTypeIcon(p.mediaType), palette().color(QPalette::WindowText)),
                                           p.name + u'\n' + QString::number(p.itemCount) + QStringLiteral(" items") +
                                               PlaylistService::syncedToSuffix(p, QStringLiteral(" • synced to ")));
            item->setData(p.id, kPlaylistIdRole);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_listModel->appendRow(item);
            // Clearing the model lost the highlight, so it is set again here. This does not emit
            // clicked, so select is not entered from within rebuild.
            if (m_selected && *m_selected == p.id)
                m_list->setCurrentIndex(item->index());
        };
        section(QStringLiteral("LOCAL PLAYLISTS  (%1)").arg(local.size()));
        if (local.isEmpty())
            note(QStringLiteral("No local playlists"));
        for (const db::PlaylistRow& p : local)
            entry(p);
        section(QStringLiteral("SERVER PLAYLISTS  (%1)").arg(synced.size()));
        if (synced.isEmpty()) {
            note(QStringLiteral("None yet — push a playlist to a server"));
            note(QStringLiteral("Or turn on automatic sync in Settings → Server Integrations."));
        }
        for (const db::PlaylistRow& p : synced)
            entry(p);
    }

    std::optional<db::PlaylistRow> chosen;
    if (m_selected)
        for (const db::PlaylistRow& p : all)
            if (p.id == *m_selected)
                chosen = p;
    // Tested just with rows at hand: while loading or after a failed load, a missing playlist says
    // nothing about deletion and the selection stays.
    if (m_selected && m_playlists && !chosen) {
        // Deleted meanwhile: the selection goes after this frame.
        const qint64 gone = *m_selected;
        // select calls rebuild itself, so calling it here would nest one rebuild in another. By
        // the time the timer fires the user may have chosen another playlist, hence the
        // comparison; the timer is dropped if the tab is destroyed first.
        QTimer::singleShot(0, this, [this, gone] {
            if (m_selected == gone)
                select(std::nullopt);
        });
    }
    if (!chosen) {
        m_detailStack->setCurrentWidget(all.isEmpty() ? m_noPlaylists : static_cast<QWidget*>(m_emptyDetail));
        return;
    }
    const QList<db::ServerConnectionRow> offered =
        m_servers ? offeredPushServers(*m_servers) : QList<db::ServerConnectionRow>();
    if (!m_detail) {
        m_detail = new PlaylistDetailView(m_links, *chosen, offered, m_detailStack);
        connect(m_detail, &PlaylistDetailView::deleted, this, [this] { select(std::nullopt); });
        m_detailStack->addWidget(m_detail);
    } else {
        // Updating in place matters during a push: rows that reload meanwhile must not destroy the
        // view that holds the push state and will show the result.
        m_detail->update(*chosen, offered);
    }
    m_detailStack->setCurrentWidget(m_detail);
}

QCoro::Task<> PlaylistsTab::openCreateDialog()
{
    if (!m_links.database || !m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new ContentDialog(QStringLiteral("New playlist"), this);
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    auto* name = new TextBox(QStringLiteral("Playlist name"), content);
    name->setObjectName(QStringLiteral("playlistName"));
    column->addWidget(name);
    // Shared with the choice box's callback, which belongs to the dialog. The dialog is deleted
    // later than this coroutine may end, so a reference to a local variable could be left
    // dangling.
    auto kind = std::make_shared<QString>(QStringLiteral("Mixed"));
    column->addWidget(new ChoiceBox(
        {{QStringLiteral("Mixed"), QStringLiteral("Mixed"), {}, true},
         {QStringLiteral("TV"), QStringLiteral("TV Shows"), {}, true},
         {QStringLiteral("Movie"), QStringLiteral("Movies"), {}, true},
         {QStringLiteral("Music"), QStringLiteral("Music"), {}, true}},
        QStringLiteral("Mixed"), [kind](QVariant v) { *kind = v.toString(); }, PelComboWidth::standard, {}, content));
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Create"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // A name of blanks creates nothing: the button waits for a name.
    dialog->setPrimaryEnabled(false);
    connect(name, &QLineEdit::textChanged, dialog,
            [dialog](const QString& text) { dialog->setPrimaryEnabled(!text.trimmed().isEmpty()); });
    bool yes = false;
    if (m_links.ask) {
        const auto ask = m_links.ask;
        yes = co_await ask(dialog);
    } else {
        const ContentDialog::Result answer = co_await askAwaited(dialog);
        yes = answer == ContentDialog::Result::Primary;
    }
    const QString typed = name->text().trimmed();
    dialog->deleteLater();
    // The name is tested again because an ask handler can answer yes without the Create button,
    // whose enabled state is the other guard.
    if (!yes || typed.isEmpty() || !*alive)
        co_return;
    PlaylistService service(*m_links.database, *m_links.servers, m_links.onlineMode);
    // Nothing is added to the list here; the new playlist appears when the watched rows load
    // again.
    co_await service.createPlaylist(*kind, typed);
}

}  // namespace pel::servers
