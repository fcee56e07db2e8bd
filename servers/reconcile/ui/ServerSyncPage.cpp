// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/reconcile/ui/ServerSyncPage.h"

#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/health/ServerConnectionsStream.h"
#include "servers/matchcheck/ServerFixes.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel::servers {

namespace {
const QString kFixHint = QStringLiteral("Check the server is reachable in Settings, then try again.");

struct ChipSpec {
    const char* value;
    const char* label;
};
constexpr ChipSpec kChips[] = {{"all", "Needs a decision"},
                               {"matched_by_name", "Same file, path differs"},
                               {"server_only", "Server only"},
                               {"local_only", "Local only"},
                               {"mismatch", "Mismatches"}};

bool darkTheme()
{
    return KitTheme::current().isDark();
}

QColor adminColour(bool admin, bool dark)
{
    if (admin)
        return dark ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
    return dark ? QColor(0xFF, 0xB0, 0xA6) : QColor(0x96, 0x12, 0x12);
}

QColor mutedColour()
{
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QString syncKindIcon(const QString& kind)
{
    if (kind == QLatin1String("server_only"))
        return QStringLiteral("warning");
    if (kind == QLatin1String("local_only"))
        return QStringLiteral("folder");
    if (kind == QLatin1String("mismatch"))
        return QStringLiteral("error");
    if (kind == QLatin1String("matched_by_name"))
        return QStringLiteral("check");
    return QStringLiteral("info");
}

QString actionText(ReconciliationRowDelegate::Action action)
{
    using A = ReconciliationRowDelegate::Action;
    switch (action) {
        case A::fixOnServer: return QStringLiteral("Fix on server");
        case A::fixMatch: return QStringLiteral("Fix match");
        case A::ignore: return QStringLiteral("Ignore");
        case A::openFolder: return {};
    }
    return {};
}

QString actionTip(ReconciliationRowDelegate::Action action)
{
    using A = ReconciliationRowDelegate::Action;
    switch (action) {
        case A::fixOnServer: return QStringLiteral("Set this match on the server to what PEL has");
        case A::fixMatch: return QStringLiteral("Correct what PEL thinks this is");
        case A::ignore: return QStringLiteral("Stop showing this one. It stays hidden after a rescan and a restart.");
        case A::openFolder: return QStringLiteral("Show the file on disk");
    }
    return {};
}

QLabel* pageLabel(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, points, tone, weight);
    return label;
}

QString activityLine(const MediaServerActivity& a)
{
    const double percent = a.progress * 100.0;
    const QString number = std::isnan(percent) ? QStringLiteral("NaN") : QString::number(qint64(std::llround(percent)));
    return a.title + QStringLiteral(" (") + number + QStringLiteral("%)");
}
// Not a coroutine: GCC 12 cannot build the default options inside one.
QCoro::Task<bool> revealSyncFileWithDesktop(const QString& path)
{
    return revealInFileManager(path);
}
}  // namespace

QColor reconciliationKindColour(const QString& kind, bool dark)
{
    if (kind == QLatin1String("server_only"))
        return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xB8, 0x5B, 0x00);
    if (kind == QLatin1String("mismatch"))
        return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xF5, 0x7C, 0x00);
    if (kind == QLatin1String("matched_by_name"))
        return QApplication::palette().color(QPalette::Highlight);
    return mutedColour();
}

// --- the row model ---------------------------------------------------------

void ReconciliationRowModel::setRows(QList<ReconciliationItem> rows)
{
    const int total = int(rows.size());
    setRows(std::move(rows), total);
}

void ReconciliationRowModel::setRows(QList<ReconciliationItem> first, int total)
{
    beginResetModel();
    if (first.size() > kMaxListed)
        first.resize(kMaxListed);
    m_rows = std::move(first);
    m_total = std::max<int>(total, int(m_rows.size()));
    endResetModel();
}

int ReconciliationRowModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_total > kMaxListed ? kMaxListed + 1 : m_total;
}

const ReconciliationItem* ReconciliationRowModel::rowAt(int row) const
{
    if (row < 0 || row >= std::min<int>(int(m_rows.size()), kMaxListed))
        return nullptr;
    return &m_rows[row];
}

QVariant ReconciliationRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() == kMaxListed) {
        if (role == Qt::DisplayRole || role == NoteRole)
            return QStringLiteral(
                       "…and %1 more not listed. The counts above include them; narrow the filter to see "
                       "a particular kind.")
                .arg(m_total - kMaxListed);
        return {};
    }
    const ReconciliationItem& r = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole: return r.titleLine();
        case Qt::ToolTipRole: return r.describe();
        default: return {};
    }
}

// --- the row delegate ------------------------------------------------------

QList<std::pair<ReconciliationRowDelegate::Action, QRect>> ReconciliationRowDelegate::actionRects(
    const ReconciliationItem& row, const QRect& rect)
{
    QList<std::pair<Action, QRect>> out;
    if (row.kind != QLatin1String("mismatch"))
        return out;
    QList<Action> actions;
    if (row.serverItemKey && (row.localTmdbId || row.localTvdbId))
        actions << Action::fixOnServer;
    actions << Action::fixMatch << Action::ignore << Action::openFolder;
    const QFontMetrics metrics(QApplication::font());
    int right = rect.right() - 8;
    const int height = 26;
    const int top = rect.center().y() - height / 2;
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const int width = *it == Action::openFolder ? 28 : metrics.horizontalAdvance(actionText(*it)) + 20;
        out.prepend({*it, QRect(right - width + 1, top, width, height)});
        right -= width + 6;
    }
    return out;
}

QSize ReconciliationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    if (index.data(ReconciliationRowModel::NoteRole).isValid())
        return {0, metrics.height() * 2 + 12};
    // Rows take the view's width; the list never scrolls sideways.
    return {0, metrics.height() * 3 + 20};
}

void ReconciliationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    painter->save();
    const QRect r = option.rect;
    const QPalette& pal = option.palette;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, pal.color(QPalette::Highlight).lighter(darkTheme() ? 60 : 180));
    const QVariant note = index.data(ReconciliationRowModel::NoteRole);
    if (note.isValid()) {
        painter->setPen(mutedColour());
        painter->drawText(r.adjusted(12, 4, -12, -4), Qt::AlignVCenter | Qt::TextWordWrap, note.toString());
        painter->restore();
        return;
    }
    const auto* model = qobject_cast<const ReconciliationRowModel*>(index.model());
    const ReconciliationItem* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row) {
        painter->restore();
        return;
    }
    const bool dark = darkTheme();
    const QColor kindColour = reconciliationKindColour(row->kind, dark);
    painter->drawPixmap(r.left() + 10, r.center().y() - 8,
                        kitIconPixmap(syncKindIcon(row->kind), kindColour, 16, painter->device()->devicePixelRatioF()));

    const QList<std::pair<Action, QRect>> actions = actionRects(*row, r);
    int textRight = actions.isEmpty() ? r.right() - 8 : actions.first().second.left() - 8;
    // The badge, to the left of the actions.
    QFont badgeFont = option.font;
    badgeFont.setWeight(QFont::DemiBold);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString badge = row->kindBadge();
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 16;
    const QRect badgeRect(textRight - badgeWidth, r.center().y() - 11, badgeWidth, 22);
    QColor fill = kindColour;
    fill.setAlphaF(0.15);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(badgeRect, 6, 6);
    painter->setFont(badgeFont);
    painter->setPen(kindColour);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);
    textRight = badgeRect.left() - 10;

    const QFontMetrics metrics(option.font);
    const int lineHeight = metrics.height();
    const int left = r.left() + 36;
    const int width = std::max(20, textRight - left);
    int y = r.top() + 8;
    QFont semi = option.font;
    semi.setWeight(QFont::DemiBold);
    painter->setFont(semi);
    painter->setPen(pal.color(QPalette::WindowText));
    painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(semi).elidedText(row->titleLine(), Qt::ElideRight, width));
    y += lineHeight + 2;
    painter->setFont(option.font);
    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlphaF(0.75);
    painter->setPen(secondary);
    painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(row->describe(), Qt::ElideRight, width));
    y += lineHeight + 2;
    QFont small = option.font;
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    painter->setFont(small);
    painter->setPen(mutedColour());
    painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(row->fileName(), Qt::ElideMiddle, width));

    painter->setFont(option.font);
    for (const auto& [action, box] : actions) {
        painter->setPen(pal.color(QPalette::Mid));
        painter->setBrush(pal.color(QPalette::Button));
        painter->drawRoundedRect(box, 5, 5);
        if (action == Action::openFolder) {
            painter->drawPixmap(box.center().x() - 8, box.center().y() - 8,
                                kitIconPixmap(QStringLiteral("folder"), pal.color(QPalette::ButtonText), 16,
                                              painter->device()->devicePixelRatioF()));
        } else {
            painter->setPen(pal.color(QPalette::ButtonText));
            painter->drawText(box, Qt::AlignCenter, actionText(action));
        }
    }
    painter->restore();
}

bool ReconciliationRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* rows = qobject_cast<const ReconciliationRowModel*>(model);
        const ReconciliationItem* row = rows ? rows->rowAt(index.row()) : nullptr;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (row)
            for (const auto& [action, box] : actionRects(*row, option.rect))
                if (box.contains(at)) {
                    emit actionClicked(index.row(), action);
                    return true;
                }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ReconciliationRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* rows = qobject_cast<const ReconciliationRowModel*>(index.model());
    const ReconciliationItem* row = rows ? rows->rowAt(index.row()) : nullptr;
    if (row)
        for (const auto& [action, box] : actionRects(*row, option.rect))
            if (box.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), actionTip(action), view);
                return true;
            }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- the page ----------------------------------------------------------------

ServerSyncPage::ServerSyncPage(ServerSyncLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_store(m_links.appDataFolder)
{
    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("refresh"), palette().color(QPalette::WindowText), 22));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(pageLabel(QStringLiteral("Server sync"), 16, TextTone::Primary, this, QFont::DemiBold));
    m_lastScan = pageLabel(QString(), 9, TextTone::Muted, this);
    titles->addWidget(m_lastScan);
    header->addLayout(titles);
    header->addStretch(1);
    m_ring = new ProgressRing(16, 2, this);
    m_status = pageLabel(QString(), 10, TextTone::Secondary, this);
    header->addWidget(m_ring);
    header->addWidget(m_status);
    m_reconcile = new KitButton(QStringLiteral("Reconcile servers"), KitButton::Kind::Accent, this);
    m_reconcile->setObjectName(QStringLiteral("reconcileServers"));
    connect(m_reconcile, &QPushButton::clicked, this, [this] { reconcileServers(); });
    header->addWidget(m_reconcile);
    outer->addLayout(header);

    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);

    m_intro = new QWidget(m_body);
    auto* intro = new QVBoxLayout(m_intro);
    intro->addStretch(1);
    auto* bigIcon = new QLabel(m_intro);
    bigIcon->setPixmap(kitIconPixmap(QStringLiteral("refresh"), mutedColour(), 48));
    intro->addWidget(bigIcon, 0, Qt::AlignHCenter);
    intro->addWidget(pageLabel(QStringLiteral("Server sync"), 14, TextTone::Primary, m_intro, QFont::DemiBold), 0,
                     Qt::AlignHCenter);
    auto* sentence = pageLabel(QStringLiteral("Compare your local library against connected media servers. Find "
                                              "items the server has that you don't see locally, detect mismatches, "
                                              "and verify admin access for corrections."),
                               10, TextTone::Secondary, m_intro);
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setMaximumWidth(400);
    // Wrapped labels go into the layout without an alignment of their own:
    // an aligned one keeps its one-line height and its lines overlap.
    auto* sentenceRow = new QHBoxLayout;
    sentenceRow->addStretch(1);
    sentenceRow->addWidget(sentence, 4);
    sentenceRow->addStretch(1);
    intro->addLayout(sentenceRow);
    m_introLine = pageLabel(QString(), 10, TextTone::Muted, m_intro);
    m_introLine->setAlignment(Qt::AlignCenter);
    m_introLine->setWordWrap(true);
    intro->addWidget(m_introLine);
    intro->addStretch(2);
    m_body->addWidget(m_intro);

    m_resultsView = new QWidget(m_body);
    auto* column = new QVBoxLayout(m_resultsView);
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QScrollArea(m_resultsView);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setFixedHeight(186);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards = new QWidget(strip);
    m_cardRow = new QHBoxLayout(m_cards);
    m_cardRow->setContentsMargins(0, 0, 0, 0);
    m_cardRow->addStretch(1);
    strip->setWidget(m_cards);
    column->addWidget(strip);
    auto* chips = new QHBoxLayout;
    for (const ChipSpec& c : kChips) {
        auto* chip = new QPushButton(m_resultsView);
        chip->setCheckable(true);
        const QString value = QString::fromLatin1(c.value);
        chip->setObjectName(QStringLiteral("chip-") + value);
        connect(chip, &QPushButton::clicked, this, [this, value] { setFilter(value); });
        chips->addWidget(chip);
        m_chips.append({value, chip});
    }
    chips->addStretch(1);
    m_ignoredButton = new QPushButton(m_resultsView);
    m_ignoredButton->setToolTip(QStringLiteral("Put the rows you ignored back in the list"));
    connect(m_ignoredButton, &QPushButton::clicked, this, [this] { restoreIgnoredRows(); });
    chips->addWidget(m_ignoredButton);
    column->addLayout(chips);
    m_listStack = new QStackedWidget(m_resultsView);
    m_emptyList = pageLabel(QStringLiteral("No items match this filter"), 11, TextTone::Muted, m_listStack);
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_emptyList);
    m_view = new QListView(m_listStack);
    m_view->setObjectName(QStringLiteral("reconciliationRows"));
    m_view->setUniformItemSizes(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMouseTracking(true);
    m_model = new ReconciliationRowModel(m_view);
    m_view->setModel(m_model);
    auto* delegate = new ReconciliationRowDelegate(m_view);
    m_view->setItemDelegate(delegate);
    connect(delegate, &ReconciliationRowDelegate::actionClicked, this,
            [this](int row, ReconciliationRowDelegate::Action action) { runRowAction(row, action); });
    m_listStack->addWidget(m_view);
    column->addWidget(m_listStack, 1);
    m_body->addWidget(m_resultsView);
    // Polished now, while the page opens, rather than when a run's first
    // result shows it.
    m_resultsView->ensurePolished();

    const ReconcileMemory& memory = reconcileMemory();
    if (!memory.results.isEmpty()) {
        for (const ServerReconciliationResult& result : memory.results)
            keepResult(result);
        m_filter = memory.filter.isEmpty() ? QStringLiteral("all") : memory.filter;
    }
    if (m_links.servers) {
        m_connections = std::make_unique<ServerConnectionsStream>(m_links.servers->database());
        connect(m_connections.get(), &ServerConnectionsStream::changed, this, [this] { rebuildIntro(); });
        m_connections->start();
    }
    [](ServerSyncPage* page, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        QSet<QString> keys = co_await page->m_store.load();
        if (!*alive)
            co_return;
        page->m_dismissed = std::move(keys);
        page->m_loaded = true;
        page->rebuild();
    }(this, m_alive);
    QTimer::singleShot(0, this, [this] { runDue(); });
    rebuild();
}

ServerSyncPage::~ServerSyncPage()
{
    *m_alive = false;
}

QDateTime ServerSyncPage::now() const
{
    return m_links.now ? m_links.now() : QDateTime::currentDateTimeUtc();
}

void ServerSyncPage::runDue()
{
    // A page that holds the results of an earlier visit shows those instead.
    if (m_links.runWhenDue && !m_busy && m_results.isEmpty() &&
        reconcileRunIsDue(reconcileMemory().lastRunStarted, now()))
        reconcileServers();
}

QCoro::Task<> ServerSyncPage::loaded()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_loaded)
        co_return;
    QSet<QString> keys = co_await m_store.load();  // the same read as the page's own
    if (!*alive || m_loaded)
        co_return;
    m_dismissed = std::move(keys);
    m_loaded = true;
    rebuild();
}

QPushButton* ServerSyncPage::chip(const QString& filter) const
{
    for (const auto& [value, button] : m_chips)
        if (value == filter)
            return button;
    return nullptr;
}

void ServerSyncPage::setFilter(const QString& filter)
{
    m_filter = filter;
    rebuild();
}

namespace {
bool underFilter(const ReconciliationItem& row, const QString& filter)
{
    return filter == QLatin1String("all") ? row.kind != QLatin1String("matched_by_name") : row.kind == filter;
}
}  // namespace

void ServerSyncPage::keepResult(ServerReconciliationResult result)
{
    if (result.rowKeys.size() != result.rows.size())
        result.rowKeys = reconciliationDismissalKeys(result.rows);
    m_results.append(std::move(result));
    ++m_resultsGeneration;
}

QList<ReconciliationItem> ServerSyncPage::visibleRows(const QString& filter) const
{
    QList<ReconciliationItem> out;
    for (const ServerReconciliationResult& result : m_results)
        for (qsizetype i = 0; i < result.rows.size(); ++i) {
            const ReconciliationItem& row = result.rows[i];
            if (underFilter(row, filter) && !m_dismissed.contains(result.rowKeys[i]))
                out.append(row);
        }
    return out;
}

int ServerSyncPage::ignoredCount() const
{
    return tally().ignored;
}

// One pass, on keys made with the results: a result of a large library has
// tens of thousands of rows, and the page counts them at every change.
ServerSyncPage::Tally ServerSyncPage::tally() const
{
    Tally out;
    int perKind[5] = {0, 0, 0, 0, 0};  // matched_by_name, server_only, local_only, mismatch, other
    const bool anyDismissed = !m_dismissed.isEmpty();
    for (const ServerReconciliationResult& result : m_results)
        for (qsizetype i = 0; i < result.rows.size(); ++i) {
            if (anyDismissed && m_dismissed.contains(result.rowKeys[i])) {
                ++out.ignored;
                continue;
            }
            const ReconciliationItem& row = result.rows[i];
            const int kind = row.kind == QLatin1String("matched_by_name") ? 0
                             : row.kind == QLatin1String("server_only")   ? 1
                             : row.kind == QLatin1String("local_only")    ? 2
                             : row.kind == QLatin1String("mismatch")      ? 3
                                                                          : 4;
            ++perKind[kind];
            if (underFilter(row, m_filter)) {
                ++out.listedTotal;
                if (out.listed.size() < ReconciliationRowModel::kMaxListed)
                    out.listed.append(row);
            }
        }
    out.perFilter.insert(QStringLiteral("all"), perKind[1] + perKind[2] + perKind[3] + perKind[4]);
    out.perFilter.insert(QStringLiteral("matched_by_name"), perKind[0]);
    out.perFilter.insert(QStringLiteral("server_only"), perKind[1]);
    out.perFilter.insert(QStringLiteral("local_only"), perKind[2]);
    out.perFilter.insert(QStringLiteral("mismatch"), perKind[3]);
    return out;
}

void ServerSyncPage::rebuildIntro()
{
    const std::optional<QList<db::ServerConnectionRow>>& rows =
        m_connections ? m_connections->connections() : std::optional<QList<db::ServerConnectionRow>>();
    const std::optional<QString> failure = m_connections ? m_connections->error() : std::nullopt;
    if (failure)
        m_introLine->setText(QStringLiteral("Could not load your servers: ") + *failure);
    else if (!rows)
        m_introLine->setText(QStringLiteral("Loading your servers…"));
    else if (rows->isEmpty())
        m_introLine->setText(QStringLiteral("No servers configured. Add one in Settings."));
    else
        m_introLine->setText(QStringLiteral("%1 server(s) configured — click Reconcile to start").arg(rows->size()));
}

void ServerSyncPage::rebuildCards()
{
    // Built again only when the results or the theme changed: a filter, an
    // ignored row or the end of a run leave the cards as they are.
    const bool dark = darkTheme();
    if (m_cardsBuilt == std::pair<int, bool>(m_resultsGeneration, dark))
        return;
    m_cardsBuilt = {m_resultsGeneration, dark};
    while (m_cardRow->count() > 1) {
        QLayoutItem* item = m_cardRow->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_results.size(); ++i) {
        const ServerReconciliationResult& result = m_results[i];
        auto* card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("serverCard"));
        card->setFrameShape(QFrame::StyledPanel);
        card->setFixedSize(280, 170);
        auto* column = new QVBoxLayout(card);
        auto* first = new QHBoxLayout;
        auto* kind = new QLabel(card);
        kind->setPixmap(kitIconPixmap(
            result.serverType == QLatin1String("plex") ? QStringLiteral("home") : QStringLiteral("folder"),
            palette().color(QPalette::WindowText), 16));
        first->addWidget(kind);
        auto* name = pageLabel(QString(), 10, TextTone::Primary, card, QFont::Bold);
        name->setText(QFontMetrics(name->font()).elidedText(result.serverName, Qt::ElideRight, 150));
        first->addWidget(name, 1);
        const bool admin = result.info && result.info->isAdmin;
        auto* badge = new QLabel(admin ? QStringLiteral("Admin") : QStringLiteral("Not admin"), card);
        badge->setObjectName(QStringLiteral("adminBadge"));
        const QColor c = adminColour(admin, dark);
        badge->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.name()));
        first->addWidget(badge);
        column->addLayout(first);
        if (result.info && result.info->version)
            column->addWidget(pageLabel(QStringLiteral("v") + *result.info->version + QStringLiteral(" · ") +
                                            result.info->platform.value_or(QString()),
                                        9, TextTone::Muted, card));
        if (result.info && result.info->userName)
            column->addWidget(
                pageLabel(QStringLiteral("Logged in as: ") + *result.info->userName, 9, TextTone::Secondary, card));
        auto* counts = new QHBoxLayout;
        const std::pair<int, QString> numbers[] = {{result.matched, QStringLiteral("Matched")},
                                                   {result.matchedByName, QStringLiteral("Disk")},
                                                   {result.mismatches, QStringLiteral("Mismatch")},
                                                   {result.serverOnly, QStringLiteral("Srv only")},
                                                   {result.localOnly, QStringLiteral("Local")}};
        const QColor colours[] = {adminColour(true, dark), reconciliationKindColour("matched_by_name", dark),
                                  reconciliationKindColour("mismatch", dark),
                                  reconciliationKindColour("server_only", dark), mutedColour()};
        for (int k = 0; k < 5; ++k) {
            auto* cell = new QVBoxLayout;
            auto* number = new QLabel(QString::number(numbers[k].first), card);
            number->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colours[k].name()));
            number->setAlignment(Qt::AlignHCenter);
            cell->addWidget(number);
            auto* label = pageLabel(numbers[k].second, 8, TextTone::Muted, card);
            label->setAlignment(Qt::AlignHCenter);
            cell->addWidget(label);
            counts->addLayout(cell);
        }
        column->addLayout(counts);
        if (result.activities.isEmpty())
            column->addWidget(pageLabel(QStringLiteral("No active tasks"), 9, TextTone::Muted, card));
        for (int a = 0; a < std::min<int>(2, int(result.activities.size())); ++a) {
            auto* line = new QHBoxLayout;
            line->addWidget(new ProgressRing(12, 2, card));
            line->addWidget(pageLabel(activityLine(result.activities[a]), 9, TextTone::Secondary, card), 1);
            column->addLayout(line);
        }
        column->addStretch(1);
        m_cardRow->insertWidget(i, card);
    }
}

void ServerSyncPage::rebuild()
{
    m_rebuildPending = false;
    const std::optional<QDateTime>& ended = reconcileMemory().lastRunEnded;
    m_lastScan->setVisible(bool(ended));
    if (ended)
        m_lastScan->setText(lastScanText(*ended, now()));
    m_ring->setVisible(m_busy);
    m_status->setVisible(m_busy);
    m_status->setText(m_total < 1 ? m_statusText : QStringLiteral("%1 / %2").arg(m_done).arg(m_total));
    m_reconcile->setEnabled(!m_busy);
    rebuildIntro();
    if (m_results.isEmpty()) {
        m_body->setCurrentWidget(m_intro);
        m_model->setRows({});
        return;
    }
    m_body->setCurrentWidget(m_resultsView);
    rebuildCards();
    Tally counted = tally();
    for (const auto& [value, button] : m_chips) {
        const ChipSpec* spec = nullptr;
        for (const ChipSpec& c : kChips)
            if (value == QLatin1String(c.value))
                spec = &c;
        button->setText(QString::fromLatin1(spec->label) + QStringLiteral(" (%1)").arg(counted.perFilter.value(value)));
        button->setChecked(value == m_filter);
    }
    m_ignoredButton->setVisible(counted.ignored > 0);
    m_ignoredButton->setText(QStringLiteral("Show %1 ignored").arg(counted.ignored));
    m_listStack->setCurrentWidget(counted.listedTotal == 0 ? static_cast<QWidget*>(m_emptyList) : m_view);
    m_model->setRows(std::move(counted.listed), counted.listedTotal);
}

void ServerSyncPage::warn(const QString& text)
{
    m_notices.notice(NoticeSeverity::Warning, text);
}

QCoro::Task<bool> ServerSyncPage::ask(ContentDialog* dialog)
{
    if (m_links.confirm) {
        const auto confirm = m_links.confirm;
        const bool yes = co_await confirm(dialog);
        co_return yes;
    }
    const ContentDialog::Result answer = co_await askAwaited(dialog);
    co_return answer == ContentDialog::Result::Primary;
}

void ServerSyncPage::runRowAction(int row, ReconciliationRowDelegate::Action action)
{
    const ReconciliationItem* item = m_model->rowAt(row);
    if (!item)
        return;
    const ReconciliationItem copy = *item;
    using A = ReconciliationRowDelegate::Action;
    switch (action) {
        case A::fixOnServer: fixMatchOnServer(copy); break;
        case A::fixMatch: fixRowMatch(copy); break;
        case A::ignore: ignoreRow(copy); break;
        case A::openFolder: openRowFolder(copy); break;
    }
}

QCoro::Task<> ServerSyncPage::reconcileServers()
{
    if (m_busy || !m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    m_results.clear();
    ++m_resultsGeneration;
    m_statusText = QStringLiteral("Loading servers...");
    m_done = 0;
    m_total = 0;
    rebuild();
    ReconcileRunHooks hooks;
    hooks.shown = [alive] { return *alive; };
    hooks.status = [this](QString text) {
        m_statusText = std::move(text);
        m_status->setText(m_total < 1 ? m_statusText : QStringLiteral("%1 / %2").arg(m_done).arg(m_total));
    };
    hooks.progress = [this](int done, int total) {
        m_done = done;
        m_total = total;
        m_status->setText(m_total < 1 ? m_statusText : QStringLiteral("%1 / %2").arg(m_done).arg(m_total));
    };
    hooks.result = [this](const ServerReconciliationResult& result) {
        keepResult(result);
        // Shown on the next turn of the event loop, unless the run's end
        // (on this turn, after the last server) shows it first: one count
        // of a large result instead of two in a row.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            QTimer::singleShot(0, this, [this] {
                if (m_rebuildPending)
                    rebuild();
            });
        }
    };
    hooks.nothingCompared = [this](QString title, QString text) {
        m_notices.notice(NoticeSeverity::Warning, title, text, 10000);
    };
    hooks.failed = [this](QString error) {
        postAppNotice(this, QStringLiteral("Could not finish comparing your library with the servers"),
                      QStringLiteral("Check each server is reachable in Settings, then run it again."), error);
    };
    ServerConnectionService& servers = *m_links.servers;
    co_await pel::servers::reconcileServers(servers, hooks);
    if (!*alive)
        co_return;
    reconcileMemory().filter = m_filter;
    m_busy = false;
    m_total = 0;
    rebuild();
}

QCoro::Task<> ServerSyncPage::openRowFolder(ReconciliationItem row)
{
    const QString path = row.localPath ? *row.localPath : row.serverPath.value_or(QString());
    if (path.isEmpty()) {
        warn(QStringLiteral("This row has no local path to open."));
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    bool opened = false;
    if (m_links.reveal) {
        const auto reveal = m_links.reveal;
        opened = co_await reveal(path);
    } else {
        opened = co_await revealSyncFileWithDesktop(path);
    }
    if (!opened && *alive)
        warn(QStringLiteral("Could not open the folder for:\n") + path);
}

QCoro::Task<> ServerSyncPage::ignoreRow(ReconciliationItem row)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString key = reconciliationDismissalKey(row);
    const QStringList keys{key};
    co_await m_store.add(keys);
    if (!*alive)
        co_return;
    QSet<QString> next = m_dismissed;
    next.insert(key);
    m_dismissed = std::move(next);
    rebuild();
}

QCoro::Task<> ServerSyncPage::restoreIgnoredRows()
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await m_store.clear();
    if (!*alive)
        co_return;
    m_dismissed.clear();
    rebuild();
}

QCoro::Task<> ServerSyncPage::fixRowMatch(ReconciliationItem row)
{
    if (!row.localPath || row.localPath->isEmpty()) {
        warn(QStringLiteral("This one only exists on your server, so there is nothing local to correct."));
        co_return;
    }
    if (!m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase& database = m_links.servers->database();
    const QString path = *row.localPath;
    std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(path);
    std::optional<db::LibraryMovie> movie;
    if (!episode)
        movie = co_await database.movieByPath(path);
    if (!*alive)
        co_return;
    if (!episode && !movie) {
        warn(
            QStringLiteral("PEL has not indexed this file, so there is no match to correct. Scan the folder it lives "
                           "in first."));
        co_return;
    }
    if (!m_links.openFixMatch) {
        warn(QStringLiteral("The fix-match dialog cannot be opened here."));
        co_return;
    }
    const auto open = m_links.openFixMatch;
    co_await open(this, episode, movie);
    if (!*alive)
        co_return;
    co_await reconcileServers();
}

QCoro::Task<> ServerSyncPage::fixMatchOnServer(ReconciliationItem row)
{
    if (!row.serverItemKey || !row.serverType || m_results.isEmpty() || !m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const ServerReconciliationResult* result = &m_results.first();
    for (const ServerReconciliationResult& r : m_results)
        if (r.serverType == *row.serverType) {
            result = &r;
            break;
        }
    const QString serverName = result->serverName;
    if (!result->info || !result->info->isAdmin) {
        warn(QStringLiteral("Admin access required on ") + serverName +
             QStringLiteral(" to fix matches. Check your server account permissions."));
        co_return;
    }
    auto* dialog = new ContentDialog(QStringLiteral("Fix match on server"), this);
    auto* content = new QWidget(dialog);
    auto* lines = new QVBoxLayout(content);
    lines->addWidget(
        new QLabel(QStringLiteral("Update the match on ") + serverName + QStringLiteral(" for:"), content));
    lines->addWidget(pageLabel(row.titleLine(), 10, TextTone::Primary, content, QFont::Bold));
    if (row.localTmdbId)
        lines->addWidget(new QLabel(QStringLiteral("  TMDB ID: %1").arg(*row.localTmdbId), content));
    if (row.localTvdbId)
        lines->addWidget(new QLabel(QStringLiteral("  TVDB ID: %1").arg(*row.localTvdbId), content));
    auto* warning = new QLabel(QStringLiteral("This changes metadata on your server."), content);
    warning->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                               .arg(reconciliationKindColour(QStringLiteral("server_only"), darkTheme()).name()));
    lines->addWidget(warning);
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Fix on server"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const bool yes = co_await ask(dialog);
    dialog->deleteLater();
    if (!yes || !*alive)
        co_return;
    ServerConnectionService& servers = *m_links.servers;
    const QString type = *row.serverType;
    try {
        std::unique_ptr<MediaServerConnection> client;
        const QList<db::ServerConnectionRow> saved = co_await servers.database().allServerConnections();
        for (const db::ServerConnectionRow& s : saved) {
            if (s.serverType != type ||
                (type != QLatin1String("plex") && type != QLatin1String("jellyfin") && type != QLatin1String("emby")))
                continue;
            client = co_await servers.createServerConnection(s);
            if (client)
                break;
        }
        if (!client) {
            if (*alive)
                m_notices.notice(NoticeSeverity::Error,
                                 QStringLiteral("No active ") + type + QStringLiteral(" connection found"));
            co_return;
        }
        const QString kind = !row.localSeason && !row.serverSeason ? QStringLiteral("Movie") : QStringLiteral("TV");
        const QString title = row.localTitle ? *row.localTitle : row.serverTitle.value_or(QString());
        const bool ok = co_await client->fixMatch(*row.serverItemKey, kind, title, row.localTmdbId, row.localTvdbId);
        if (ok) {
            matchcheck::ServerMatchValues prior{row.serverTitle, row.serverTmdbId, row.serverTvdbId};
            matchcheck::ServerMatchValues applied{title, row.localTmdbId, row.localTvdbId};
            const QString path = row.localPath ? *row.localPath : row.serverPath.value_or(QString());
            co_await matchcheck::recordServerMatchRollback(servers.database(), path, *row.serverItemKey, type, type,
                                                           kind, prior, applied);
        }
        if (!*alive)
            co_return;
        if (ok)
            m_notices.notice(NoticeSeverity::Success, QStringLiteral("Match fixed on server"));
        else
            m_notices.notice(NoticeSeverity::Error, QStringLiteral("Server returned an error"));
    } catch (...) {
        const QString error = net::redactUrlsInText(errorText(std::current_exception()));
        logLine(QStringLiteral("Fix on server failed"), error);
        if (*alive)
            postAppNotice(this, QStringLiteral("Could not change the match on the server"), kFixHint, error);
    }
}

}  // namespace pel::servers
