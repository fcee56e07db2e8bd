// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/TrashPage.h"

#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/work/PoolRun.h"
#include "core/ui/PaintedCheckBox.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/CleanupTexts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QLabel* label(const QString& text, QWidget* parent, bool muted = false, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (muted)
        l->setForegroundRole(QPalette::PlaceholderText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

constexpr int kTrashCheckSize = 16;

// A name on at most two lines, the second cut with an ellipsis.
QStringList trashNameLines(const QString& name, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    if (width <= 0 || fm.horizontalAdvance(name) <= width)
        return {name};
    QTextLayout layout(name, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.textStart() + first.textLength();
    return {name.left(cut).trimmed(), fm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, width)};
}

}  // namespace

QVariant TrashRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[index.row()].entry.name();
    return {};
}

void TrashRowsModel::reset(QList<TrashRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows[i].entry.path, i);
    endResetModel();
}

void TrashRowsModel::refreshMarks(const QSet<QString>* selection, bool busy)
{
    m_selection = selection;
    m_busy = busy;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void TrashRowsModel::refreshRow(const QString& path)
{
    const auto it = m_rowOf.constFind(path);
    if (it != m_rowOf.constEnd())
        emit dataChanged(index(*it), index(*it));
}

QList<TrashRowDelegate::Part> TrashRowDelegate::parts(const QRect& rowRect, const TrashRow& row, const QFontMetrics& fm)
{
    QList<Part> out;
    const QRect card = rowRect.adjusted(0, 3, -4, -3);
    out << Part{TrashRowAction::toggle,
                {},
                QRect(card.left() + 10, card.center().y() - kTrashCheckSize / 2, kTrashCheckSize, kTrashCheckSize),
                {}};
    const QString restoreHint = row.entry.originalPath ? QStringLiteral("Put the file back where it was")
                                                       : QStringLiteral("No record of where this came from");
    const std::pair<TrashRowAction, std::pair<QString, QString>> buttons[] = {
        {TrashRowAction::restore, {QStringLiteral("Restore"), restoreHint}},
        {TrashRowAction::remove, {QStringLiteral("Delete"), QStringLiteral("Delete for good")}},
    };
    int right = card.right() - 10;
    const int height = 28;
    for (auto it = std::rbegin(buttons); it != std::rend(buttons); ++it) {
        const int icon = it->first == TrashRowAction::remove ? 22 : 0;
        const int width = fm.horizontalAdvance(it->second.first) + 24 + icon;
        out << Part{it->first, it->second.first, QRect(right - width, card.center().y() - height / 2, width, height),
                    it->second.second};
        right -= width + 6;
    }
    return out;
}

QSize TrashRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Room for a name on two lines; a shorter one sits in the middle.
    QFont bold = option.font;
    bold.setBold(true);
    return {0, QFontMetrics(bold).height() * 2 + option.fontMetrics.height() * 2 + 4 + 22};
}

void TrashRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TrashRowsModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const TrashRow& row = model->rows()[index.row()];
    const bool checked = model->selected(row.entry.path);
    const bool busy = model->busy();
    const AppPalette& palette = KitTheme::current().palette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 3, -4, -3);
    painter->setPen(QPen(toQColor(palette.borderColor()), 1));
    painter->setBrush(toQColor(checked ? palette.subtleFillColor() : palette.cardBackgroundColor()));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    int textRight = card.right() - 10;
    int textLeft = card.left() + 10;
    for (const Part& p : parts(option.rect, row, option.fontMetrics)) {
        if (p.action == TrashRowAction::toggle) {
            paintRowCheckBox(painter, p.rect, checked, palette);
            textLeft = p.rect.right() + 12;
            continue;
        }
        textRight = std::min(textRight, p.rect.left() - 12);
        painter->setPen(QPen(toQColor(palette.borderColor()), 1));
        painter->setBrush(toQColor(palette.controlFillColor()));
        painter->drawRoundedRect(QRectF(p.rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter->setPen(toQColor(busy ? palette.mutedTextColor() : palette.primaryTextColor()));
        if (p.action == TrashRowAction::remove) {
            // The red delete icon, then the label.
            const QRect icon(p.rect.left() + 10, p.rect.center().y() - 7, 14, 14);
            static const QIcon red = kitIcon(QStringLiteral("trash"), QColor("#D32F2F"));
            red.paint(painter, icon);
            painter->drawText(p.rect.adjusted(icon.width() + 8, 0, 0, 0), Qt::AlignCenter, p.text);
        } else {
            painter->drawText(p.rect, Qt::AlignCenter, p.text);
        }
    }

    const int width = std::max(0, textRight - textLeft);
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QStringList name = trashNameLines(row.entry.name(), bold, width);
    const int line = option.fontMetrics.height();
    const int block = boldMetrics.height() * int(name.size()) + 3 + line * 2 + 1;
    int y = card.top() + std::max(8, (card.height() - block) / 2);
    painter->setFont(bold);
    painter->setPen(toQColor(palette.primaryTextColor()));
    for (const QString& part : name) {
        painter->drawText(QRect(textLeft, y, width, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        y += boldMetrics.height();
    }
    painter->setFont(option.font);
    painter->setPen(toQColor(palette.mutedTextColor()));
    y += 3;
    painter->drawText(QRect(textLeft, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(row.from, Qt::ElideMiddle, width));
    y += line + 1;
    painter->drawText(QRect(textLeft, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(row.detail, Qt::ElideRight, width));
    painter->restore();
}

bool TrashRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* rows = qobject_cast<const TrashRowsModel*>(model);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!rows || index.row() >= rows->rows().size() || mouse->button() != Qt::LeftButton)
        return false;
    for (const Part& p : parts(option.rect, rows->rows()[index.row()], option.fontMetrics)) {
        if (!p.rect.contains(mouse->position().toPoint()))
            continue;
        if (p.action != TrashRowAction::toggle && rows->busy())
            return true;
        emit actionRequested(index.row(), p.action, mouse->modifiers());
        return true;
    }
    emit actionRequested(index.row(), TrashRowAction::row, mouse->modifiers());
    return true;
}

bool TrashRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const auto* rows = qobject_cast<const TrashRowsModel*>(index.model());
    if (event && event->type() == QEvent::ToolTip && rows && index.row() < rows->rows().size()) {
        for (const Part& p : parts(option.rect, rows->rows()[index.row()], option.fontMetrics))
            if (!p.hint.isEmpty() && p.rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), p.hint, view);
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

TrashPage::TrashPage(TrashPageLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("pelTrashPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* headIcon = new QLabel(this);
    headIcon->setPixmap(kitIconPixmap(QStringLiteral("trash"), palette().color(QPalette::WindowText), 20));
    auto* title = label(QStringLiteral("Trash"), this, false, true);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    m_count = label(QString(), this, true);
    m_refresh = new KitButton(QStringLiteral("Refresh"), KitButton::Kind::Standard, this);
    m_refresh->setToolTip(QStringLiteral("Re-read the trash folders"));
    m_empty = new KitButton(QStringLiteral("Empty trash"), KitButton::Kind::Standard, this);
    m_empty->setToolTip(QStringLiteral("Permanently delete everything in the trash"));
    m_empty->setObjectName(QStringLiteral("trash-empty"));
    m_empty->setIcon(kitIcon(QStringLiteral("trash"), QColor("#D32F2F")));
    for (KitButton* b : {m_refresh, m_empty})
        b->setDesignFontSize(11);
    header->addWidget(headIcon);
    header->addWidget(title);
    header->addSpacing(8);
    header->addWidget(m_count, 1);
    header->addWidget(m_refresh);
    header->addWidget(m_empty);
    column->addLayout(header);

    m_retention = label(QString(), this, true);
    column->addWidget(m_retention);
    m_noticeHost = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(m_noticeHost);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_noticeHost);

    m_selectBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_selectBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectAll = new QCheckBox(m_selectBar);
    m_selectAll->setToolTip(QStringLiteral("Select every file in the trash (Ctrl+A)"));
    m_selectAll->setTristate(true);
    m_selectedCount = label(QString(), m_selectBar, true);
    m_restoreSelected = new KitButton(QStringLiteral("Restore selected"), KitButton::Kind::Standard, m_selectBar);
    m_deleteSelected =
        new KitButton(QStringLiteral("Delete selected for good"), KitButton::Kind::Standard, m_selectBar);
    m_clearSelection = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_selectBar);
    m_clearSelection->setToolTip(QStringLiteral("Clear the selection"));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection})
        b->setDesignFontSize(11);
    bar->addWidget(m_selectAll);
    bar->addWidget(m_selectedCount, 1);
    bar->addWidget(m_restoreSelected);
    bar->addWidget(m_deleteSelected);
    bar->addWidget(m_clearSelection);
    column->addWidget(m_selectBar);
    column->addWidget(new Divider(Qt::Horizontal, this));

    auto* states = new QWidget(this);
    m_stack = new QStackedLayout(states);
    m_loadingState = new QWidget(states);
    auto* loadingColumn = new QVBoxLayout(m_loadingState);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new ProgressRing(m_loadingState), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(m_loadingState);

    m_emptyState = new QWidget(states);
    m_emptyState->setObjectName(QStringLiteral("trash-empty-state"));
    auto* emptyColumn = new QVBoxLayout(m_emptyState);
    auto* emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setPixmap(
        kitIconPixmap(QStringLiteral("trash"), palette().color(QPalette::PlaceholderText), 56, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyHead = label(QStringLiteral("The trash is empty"), m_emptyState, false, true);
    emptyHead->setAlignment(Qt::AlignCenter);
    auto* emptyHint =
        label(QStringLiteral("Files deleted from a library folder will show up here until they are purged."),
              m_emptyState, true);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyHead);
    emptyColumn->addWidget(emptyHint);
    emptyColumn->addStretch(2);
    m_stack->addWidget(m_emptyState);

    m_model = new TrashRowsModel(this);
    m_delegate = new TrashRowDelegate(this);
    m_list = new QListView(states);
    m_list->setObjectName(QStringLiteral("trash-list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setMouseTracking(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The rows' cards sit on the page itself, not on a list-coloured panel.
    m_list->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    column->addWidget(states, 1);
    connect(m_delegate, &TrashRowDelegate::actionRequested, this,
            [this](int row, TrashRowAction action, Qt::KeyboardModifiers modifiers) {
                runRowAction(row, action, modifiers);
            });

    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(m_empty, &QPushButton::clicked, this, [this] { emptyTrash(); });
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        m_selection.setAll(m_order);
        rebuild(false);
    });
    connect(m_restoreSelected, &QPushButton::clicked, this, [this] { restoreSelected(); });
    connect(m_deleteSelected, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { selectAll(false); });
    rebuild();
    reload();
}

TrashPage::~TrashPage()
{
    *m_alive = false;
}

QString TrashPage::headerText() const
{
    if (m_loading)
        return {};
    if (m_entries.isEmpty())
        return QStringLiteral("Empty");
    qint64 total = 0;
    for (const TrashEntry& e : m_entries)
        total += e.size;
    return plural(m_entries.size(), QStringLiteral("file")) + QStringLiteral(" · ") + formatFileSize(total);
}

namespace trash_page_days {

// "<N> day(s) left" or "purges today", from the local day of the deletion.
QString daysLeftFrom(const QDate& deleted, const QDate& today, qint64 retentionDays)
{
    // Counted in calendar days: whole hours cut short showed one day fewer in
    // the last hour of every day, and a clock change moved the count by one.
    const qint64 days = std::max<qint64>(0, today.daysTo(deleted.addDays(retentionDays)));
    return days == 0 ? QStringLiteral("purges today") : plural(days, QStringLiteral("day")) + QStringLiteral(" left");
}

}  // namespace trash_page_days

QString TrashPage::daysLeftText(const TrashEntry& entry) const
{
    const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
    return trash_page_days::daysLeftFrom(entry.deletedAt.toLocalTime().date(), now.toLocalTime().date(),
                                         m_retentionDays);
}

QCoro::Task<> TrashPage::reload()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    rebuild(false);
    QStringList roots;
    qint64 retention = 30;
    QList<TrashEntry> entries;
    QString failure;
    try {
        const QList<db::LibraryRoot> rows = co_await m_links.database->allLibraryRoots();
        for (const db::LibraryRoot& r : rows)
            roots << r.path;
        retention = TrashService::retentionDays(*m_links.preferences);
        std::function<QList<TrashEntry>()> listing = [roots] { return TrashService::listEntries(roots); };
        entries = co_await runInPool(std::move(listing));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty())
        setMessage(QStringLiteral("Could not read the trash: ") + failure, true);
    m_entries = entries;
    m_rootPaths = roots;
    m_retentionDays = retention;
    m_order.clear();
    m_order.reserve(m_entries.size());
    for (const TrashEntry& e : m_entries)
        m_order << e.path;
    m_selection.retainOnly(QSet<QString>(m_order.begin(), m_order.end()));
    m_loading = false;
    rebuild();
}

void TrashPage::setMessage(const QString& text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    rebuild(false);
}

void TrashPage::setSelected(const QString& path, bool selected)
{
    if (selected != m_selection.contains(path))
        m_selection.checkBox(m_order, path, false);
    rebuild(false);
}

void TrashPage::selectAll(bool all)
{
    m_selection.clear();
    if (all)
        m_selection.setAll(m_order);
    rebuild(false);
}

void TrashPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        m_selection.setAll(m_order);
        rebuild(false);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        selectAll(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<TrashEntry> TrashPage::selectedEntries() const
{
    QList<TrashEntry> out;
    for (const TrashEntry& e : m_entries)
        if (m_selection.contains(e.path))
            out << e;
    return out;
}

void TrashPage::runRowAction(int row, TrashRowAction action, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= m_model->rows().size())
        return;
    const TrashEntry entry = m_model->rows()[row].entry;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (action) {
        case TrashRowAction::toggle:
            m_selection.checkBox(m_order, entry.path, shift);
            rebuild(false);
            break;
        case TrashRowAction::row:
            m_selection.click(m_order, entry.path, shift, modifiers & (Qt::ControlModifier | Qt::MetaModifier));
            rebuild(false);
            break;
        case TrashRowAction::restore:
            if (!m_busy)
                restoreOne(entry);
            break;
        case TrashRowAction::remove:
            if (!m_busy)
                deleteOne(entry);
            break;
    }
}

void TrashPage::rebuild(bool rows)
{
    m_count->setText(headerText());
    m_refresh->setEnabled(!m_busy);
    m_empty->setEnabled(!m_busy && !m_entries.isEmpty());
    m_retention->setText(QStringLiteral("Files you delete from a library folder land here and are removed for good "
                                        "after %1. Change that in Settings → Storage & Backups.")
                             .arg(plural(m_retentionDays, QStringLiteral("day"))));

    // The notice.
    for (QWidget* old : m_noticeHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    if (m_message) {
        auto* bar = new NoticeBar(m_messageIsError ? NoticeSeverity::Error : NoticeSeverity::Success, *m_message,
                                  QString(), nullptr, m_noticeHost);
        bar->setObjectName(QStringLiteral("trash-notice"));
        bar->setClosable(true);
        connect(bar, &NoticeBar::closeRequested, this, [this] {
            m_message.reset();
            rebuild(false);
        });
        m_noticeHost->layout()->addWidget(bar);
    }

    int selected = 0;
    for (const TrashEntry& e : m_entries)
        selected += m_selection.contains(e.path) ? 1 : 0;
    m_selectBar->setVisible(!m_loading && !m_entries.isEmpty());
    m_selectAll->setCheckState(selected == 0                  ? Qt::Unchecked
                               : selected == m_entries.size() ? Qt::Checked
                                                              : Qt::PartiallyChecked);
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(selected));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection}) {
        b->setVisible(selected > 0);
        b->setEnabled(!m_busy || b == m_clearSelection);
    }

    if (rows) {
        // The row texts are worked out once per read, not on every paint, with
        // one clock reading for all of them.
        const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
        const QDate today = now.toLocalTime().date();
        QList<TrashRow> shown;
        shown.reserve(m_entries.size());
        for (const TrashEntry& e : m_entries) {
            TrashRow row;
            row.entry = e;
            row.from = e.originalPath ? QStringLiteral("From ") + QFileInfo(*e.originalPath).path()
                                      : QStringLiteral("Original location unknown");
            const QDate day = e.deletedAt.toLocalTime().date();
            row.detail = QStringLiteral("Deleted %1-%2-%3 · %4 · %5")
                             .arg(day.year())
                             .arg(day.month(), 2, 10, QLatin1Char('0'))
                             .arg(day.day(), 2, 10, QLatin1Char('0'))
                             .arg(formatFileSize(e.size))
                             .arg(trash_page_days::daysLeftFrom(day, today, m_retentionDays));
            shown << std::move(row);
        }
        m_model->reset(std::move(shown));
    }
    m_model->refreshMarks(&m_selection.keys(), m_busy);
    m_stack->setCurrentWidget(m_loading ? m_loadingState : m_entries.isEmpty() ? m_emptyState : m_list);
    emit changed();
}

QCoro::Task<bool> TrashPage::confirm(QString title, QString text, QString button)
{
    if (m_links.confirm) {
        const bool yes = co_await m_links.confirm(this, title, text, button);
        co_return yes;
    }
    auto* dialog = new ContentDialog(title, window());
    ScopedDialog<ContentDialog> held(dialog);
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(button);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog);
    co_return answer == ContentDialog::Result::Primary;
}

QCoro::Task<bool> TrashPage::pinAllows(QString action)
{
    if (!m_links.confirmWithPin)
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    const DeleteAuthResult answer = co_await m_links.confirmWithPin(this, action);
    if (!*alive)
        co_return false;
    if (answer == DeleteAuthResult::wrongCredential)
        setMessage(QStringLiteral("That PIN or password is not right, so nothing was deleted."), true);
    co_return answer == DeleteAuthResult::allowed;
}

QCoro::Task<> TrashPage::restoreOne(TrashEntry entry)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!entry.originalPath) {
        setMessage(QStringLiteral("No record of where %1 came from — move it back by hand from %2.")
                       .arg(entry.name(), QFileInfo(entry.path).path()),
                   true);
        co_return;
    }
    m_busy = true;
    rebuild(false);
    std::optional<QString> back;
    std::optional<QString> failure;
    try {
        back = co_await TrashService::restore(entry, m_links.database.get());
    } catch (const std::exception& error) {
        failure = describeCleanupFailure(error);
    }
    if (!*alive)
        co_return;
    m_busy = false;
    if (failure)
        setMessage(QStringLiteral("%1: %2").arg(entry.name(), *failure), true);
    else if (back)
        setMessage(QStringLiteral("Restored %1 to %2.").arg(entry.name(), QFileInfo(*back).path()), false);
    else
        setMessage(QStringLiteral("%1 could not be restored.").arg(entry.name()), true);
    co_await reload();
}

QCoro::Task<> TrashPage::deleteOne(TrashEntry entry)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool yes =
        co_await confirm(QStringLiteral("Delete for good?"),
                         QStringLiteral("This permanently deletes %1 (%2). It cannot be restored afterwards.")
                             .arg(entry.name(), formatFileSize(entry.size)),
                         QStringLiteral("Delete"));
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Delete a file from the trash"));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    std::function<bool()> deleting = [entry] { return TrashService::deleteForGood(entry); };
    const bool done = co_await runInPool(std::move(deleting));
    if (!*alive)
        co_return;
    m_busy = false;
    if (done)
        setMessage(QStringLiteral("Deleted %1.").arg(entry.name()), false);
    else
        setMessage(QStringLiteral("%1 could not be deleted.").arg(entry.name()), true);
    co_await reload();
}

// Named, not anonymous: coroutine frames hold these.
namespace trash_page_detail {

struct BatchOutcome {
    int done = 0;
    QList<std::optional<QString>> failures;
};

void reportBatch(TrashPage* page, const BatchOutcome& outcome, const QString& verb, const QString& Verb,
                 const std::function<void(const QString&)>& success)
{
    const int failed = int(outcome.failures.size());
    if (failed == 0) {
        success(QStringLiteral("%1 %2.").arg(Verb, plural(outcome.done, QStringLiteral("file"))));
        return;
    }
    const QString title =
        QStringLiteral("%1 of %2 files could not be %3").arg(failed).arg(outcome.done + failed).arg(verb);
    const std::optional<QString> next =
        outcome.done > 0
            ? std::optional<QString>(QStringLiteral("%1 %2. The rest are still here.").arg(Verb).arg(outcome.done))
            : std::nullopt;
    showAppNotice(page, title, next, summarizeFailureReasons(outcome.failures));
}

}  // namespace trash_page_detail

using trash_page_detail::BatchOutcome;
using trash_page_detail::reportBatch;

QCoro::Task<> TrashPage::restoreSelected()
{
    const QList<TrashEntry> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    rebuild(false);
    BatchOutcome outcome;
    for (const TrashEntry& e : chosen) {
        if (!e.originalPath) {
            outcome.failures << QStringLiteral("no record of where it came from");
            continue;
        }
        try {
            const std::optional<QString> back = co_await TrashService::restore(e, m_links.database.get());
            if (back)
                ++outcome.done;
            else
                outcome.failures << QStringLiteral("it could not be put back");
        } catch (const std::exception& error) {
            outcome.failures << describeCleanupFailure(error);
        }
    }
    if (!*alive)
        co_return;
    m_busy = false;
    co_await reload();
    if (!*alive)
        co_return;
    reportBatch(this, outcome, QStringLiteral("restored"), QStringLiteral("Restored"),
                [this](const QString& text) { setMessage(text, false); });
}

QCoro::Task<> TrashPage::deleteSelected()
{
    const QList<TrashEntry> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    qint64 total = 0;
    for (const TrashEntry& e : chosen)
        total += e.size;
    const int n = int(chosen.size());
    const bool yes = co_await confirm(
        QStringLiteral("Delete %1 for good?").arg(plural(n, QStringLiteral("file"))),
        QStringLiteral("This permanently deletes the %1 selected file%2 (%3). This cannot be undone: nothing can be "
                       "restored afterwards.")
            .arg(n)
            .arg(n == 1 ? "" : "s")
            .arg(formatFileSize(total)),
        QStringLiteral("Delete for good"));
    if (!*alive || !yes)
        co_return;
    const bool allowed =
        co_await pinAllows(QStringLiteral("Delete %1 from the trash").arg(plural(n, QStringLiteral("file"))));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    std::function<BatchOutcome()> deleting = [chosen] {
        BatchOutcome outcome;
        for (const TrashEntry& e : chosen) {
            if (TrashService::deleteForGood(e))
                ++outcome.done;
            else
                outcome.failures << QStringLiteral("it could not be deleted");
        }
        return outcome;
    };
    const BatchOutcome outcome = co_await runInPool(std::move(deleting));
    if (!*alive)
        co_return;
    m_busy = false;
    co_await reload();
    if (!*alive)
        co_return;
    reportBatch(this, outcome, QStringLiteral("deleted"), QStringLiteral("Deleted"),
                [this](const QString& text) { setMessage(text, false); });
}

QCoro::Task<> TrashPage::emptyTrash()
{
    if (m_busy || m_entries.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const qint64 n = m_entries.size();
    const qint64 m = m_rootPaths.size();
    const bool yes =
        co_await confirm(QStringLiteral("Empty the trash?"),
                         QStringLiteral("This permanently deletes all %1 in the trash across %2. Nothing "
                                        "can be restored afterwards.")
                             .arg(plural(n, QStringLiteral("file")), plural(m, QStringLiteral("library folder"))),
                         QStringLiteral("Empty trash"));
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Empty the trash"));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    const QStringList roots = m_rootPaths;
    std::function<int()> emptying = [roots] { return TrashService::emptyAll(roots); };
    const int removed = co_await runInPool(std::move(emptying));
    if (!*alive)
        co_return;
    m_busy = false;
    setMessage(QStringLiteral("Emptied the trash — %1 removed.").arg(plural(removed, QStringLiteral("file"))), false);
    co_await reload();
}

}  // namespace pel
