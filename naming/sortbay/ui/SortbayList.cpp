// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayList.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "naming/engine/FileNaming.h"
#include "naming/sortbay/QueueStatus.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace pel::sortbay {

namespace qs = queue_status;

// --- model ---------------------------------------------------------------------

SortbayListModel::SortbayListModel(const FileKindLookup* kinds, QObject* parent)
    : QAbstractListModel(parent), m_kinds(kinds), m_selection(makeIdSet())
{}

int SortbayListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SortbayListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const MediaItem& item = m_items[index.row()];
    switch (role) {
        case Qt::DisplayRole: return item.fileName;
        case Qt::ToolTipRole: return item.originalPath;
        case StatusRole: return item.status;
        case IdRole: return item.id;
        case SelectedRole: return isSelected(index.row());
        case ColumnTextRole: return columnText(index.row());
        default: return {};
    }
}

void SortbayListModel::setProgress(const QList<QueueItemProgress>& entries)
{
    QHash<qint64, QString> next;
    for (const QueueItemProgress& e : entries)
        next.insert(e.itemId, e.statusText);
    if (next == m_progress)
        return;
    m_progress = std::move(next);
    // One change over every row: the view repaints only the rows it shows,
    // where a lookup per entry would cost a walk of the whole queue each.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {StatusRole});
}

std::optional<QString> SortbayListModel::progressText(int row) const
{
    if (row < 0 || row >= m_items.size() || m_items[row].status != queue_status::processing)
        return std::nullopt;
    const auto it = m_progress.constFind(m_items[row].id);
    if (it == m_progress.cend() || it->isEmpty())
        return std::nullopt;
    return *it;
}

void SortbayListModel::setItems(const QList<MediaItem>& items, const IdSet& selection)
{
    // Read through a const view: a non-const index would copy every row of a
    // list the state still shares.
    const QList<MediaItem>& current = m_items;
    bool sameRows = items.size() == current.size();
    for (qsizetype i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == current[i].id;
    if (sameRows) {
        m_items = items;
        m_selection = selection ? selection : makeIdSet();
        m_positions = pendingPositions(m_items);
        if (!m_items.isEmpty())
            emit dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    beginResetModel();
    m_items = items;
    m_selection = selection ? selection : makeIdSet();
    m_positions = pendingPositions(m_items);
    endResetModel();
}

void SortbayListModel::setSelection(const IdSet& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection ? selection : makeIdSet();
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {SelectedRole});
}

std::optional<QString> SortbayListModel::kindNote(int row) const
{
    if (!m_kinds)
        return std::nullopt;
    const MediaItem& item = m_items[row];
    auto it = m_kindCache.constFind(item.id);
    if (it == m_kindCache.constEnd()) {
        const std::optional<FileParameterKind> kind =
            namingKindForFile(item.originalPath.isEmpty() ? item.fileName : item.originalPath, *m_kinds);
        it = m_kindCache.insert(item.id, kind ? int(*kind) : -1);
    }
    if (*it < 0)
        return std::nullopt;
    return namingKindNote(FileParameterKind(*it));
}

int SortbayListModel::rowOf(qint64 id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

// --- delegate ------------------------------------------------------------------

namespace {

QColor themed(const ColorF& c)
{
    return toQColor(c);
}

// The text in at most `lines` lines of `width`, the last one cut with an
// ellipsis; breaks at spaces where it can.
QStringList wrapLines(const QString& text, const QFontMetrics& fm, int width, int lines)
{
    QStringList out;
    QString rest = text;
    while (!rest.isEmpty() && out.size() < lines) {
        if (out.size() == lines - 1 || fm.horizontalAdvance(rest) <= width) {
            out.append(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        int lo = 1, hi = int(rest.size());
        while (lo < hi) {  // the longest head that fits
            const int mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(rest.left(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        int cut = lo;
        const int space = int(rest.left(lo + 1).lastIndexOf(u' '));
        if (space > 0 && space >= lo / 2)
            cut = space + 1;
        out.append(rest.left(cut).trimmed());
        rest = rest.mid(cut);
    }
    return out;
}

void drawLines(QPainter* p, const QStringList& lines, const QFontMetrics& fm, int x, int top)
{
    int y = top + fm.ascent();
    for (const QString& line : lines) {
        p->drawText(x, y, line);
        y += fm.lineSpacing();
    }
}

QFont sized(const QFont& base, double points, int weight = QFont::Normal, bool italic = false)
{
    QFont f = base;
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

}  // namespace

RowColumns rowColumns(int width, const UiScale& scale)
{
    const int tick = qRound(scale.space(36));
    const int rest = std::max(0, width - tick - 8);
    const int unit = rest / 8;
    RowColumns c;
    c.nameX = tick;
    c.nameW = unit * 3 - 8;
    c.newX = tick + unit * 3;
    c.newW = unit * 3 - 8;
    c.statusX = tick + unit * 6;
    c.statusW = rest - unit * 6;
    return c;
}

SortbayRowDelegate::SortbayRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int SortbayRowDelegate::rowHeight() const
{
    return std::max(1, qRound(m_scale.listExtent(72)));
}

QSize SortbayRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight()};
}

void SortbayRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const SortbayListModel*>(index.model());
    const int row = index.row();
    const MediaItem& item = model->item(row);
    const KitTheme& kit = KitTheme::current();
    const AppPalette& pal = kit.palette();
    const bool dark = kit.isDark();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const bool selected = model->isSelected(row);
    if (selected) {
        QColor fill = themed(pal.accentColor());
        fill.setAlphaF(0.2);
        p->fillRect(r, fill);
    }
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), themed(pal.borderColor()));

    // Tick box.
    const int box = qRound(m_scale.iconSize(16));
    const QRect boxRect(r.left() + qRound(m_scale.space(10)), r.top() + (r.height() - box) / 2, box, box);
    const QColor accent = themed(pal.accentColor());
    p->setPen(QPen(selected ? accent : themed(pal.strongBorderColor()), 1.2));
    p->setBrush(selected ? accent : Qt::transparent);
    p->drawRoundedRect(QRectF(boxRect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (selected)
        p->drawPixmap(boxRect, kitIconPixmap(QStringLiteral("check"), readableTextOn(accent), box,
                                             p->device()->devicePixelRatioF()));

    const RowColumns c = rowColumns(r.width(), m_scale);
    const QFont base = option.font;

    // Original name.
    const QFont nameFont = sized(base, m_scale.fontSize(10.5), QFont::DemiBold);
    const QFontMetrics nameFm(nameFont, p->device());
    const QStringList nameLines = wrapLines(item.fileName, nameFm, c.nameW, 2);
    p->setFont(nameFont);
    p->setPen(themed(pal.primaryTextColor()));
    drawLines(p, nameLines, nameFm, r.left() + c.nameX,
              r.top() + (r.height() - nameFm.lineSpacing() * int(nameLines.size())) / 2);

    // Proposed name and the kind note.
    const QString& s = item.status;
    const std::optional<QString> note = model->kindNote(row);
    QColor ink;
    if (s == qs::error || s == qs::conflict)
        ink = errorTextColor(dark);
    else if (s == qs::noAction || s == qs::duplicate || s == qs::versionConflict || s == qs::ambiguous)
        ink = themed(pal.mutedTextColor());
    else
        ink = dark ? QColor(0x86, 0xEF, 0xAC) : QColor(0x16, 0x65, 0x34);
    const bool italic = s == qs::duplicate || s == qs::versionConflict || s == qs::ambiguous;
    const QFont colFont = sized(base, m_scale.fontSize(10), QFont::Normal, italic);
    const QFontMetrics colFm(colFont, p->device());
    const QStringList colLines = wrapLines(model->columnText(row), colFm, c.newW, note ? 1 : 2);
    QStringList noteLines;
    const QFont noteFont = sized(base, m_scale.fontSize(8.5));
    const QFontMetrics noteFm(noteFont, p->device());
    if (note)
        noteLines = wrapLines(*note, noteFm, c.newW, 2);
    const int blockH = colFm.lineSpacing() * int(colLines.size()) + noteFm.lineSpacing() * int(noteLines.size());
    int top = r.top() + (r.height() - blockH) / 2;
    p->setFont(colFont);
    p->setPen(ink);
    drawLines(p, colLines, colFm, r.left() + c.newX, top);
    if (note) {
        top += colFm.lineSpacing() * int(colLines.size());
        p->setFont(noteFont);
        p->setPen(themed(pal.mutedTextColor()));
        drawLines(p, noteLines, noteFm, r.left() + c.newX, top);
    }

    // Status chip.
    const QFont chipFont = sized(base, m_scale.fontSize(8.5), QFont::DemiBold);
    const QFontMetrics chipFm(chipFont, p->device());
    const int icon = qRound(m_scale.iconSize(11));
    const int pad = qRound(m_scale.space(8));
    const QString label = model->progressText(row).value_or(queueStatusLabel(s));
    const int textW = std::min(chipFm.horizontalAdvance(label) + 2, std::max(0, c.statusW - icon - pad * 3));
    const int chipW = pad + icon + pad / 2 + textW + pad;
    const int chipH = std::max(chipFm.height(), icon) + qRound(m_scale.space(6));
    const QRect chip(r.left() + c.statusX, r.top() + (r.height() - chipH) / 2, chipW, chipH);
    const QColor chipInk = themed(queueStatusForeground(pal, s));
    p->setPen(Qt::NoPen);
    p->setBrush(themed(queueStatusBackground(pal, s)));
    p->drawRoundedRect(chip, chipH / 2.0, chipH / 2.0);
    p->drawPixmap(QRect(chip.left() + pad, chip.top() + (chipH - icon) / 2, icon, icon),
                  kitIconPixmap(queueStatusIcon(s), chipInk, icon, p->device()->devicePixelRatioF()));
    p->setFont(chipFont);
    p->setPen(chipInk);
    p->drawText(QRect(chip.left() + pad + icon + pad / 2, chip.top(), textW, chipH), Qt::AlignVCenter | Qt::AlignLeft,
                chipFm.elidedText(label, Qt::ElideRight, textW));
    p->restore();
}

bool SortbayRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto* model = static_cast<const SortbayListModel*>(index.model());
    const RowColumns c = rowColumns(option.rect.width(), m_scale);
    const MediaItem& item = model->item(index.row());
    const int x = event->pos().x() - option.rect.left();
    QString tip;
    if (x >= c.statusX)
        tip = queueStatusDescription(item.status);
    else if (x >= c.newX)
        tip = columnToolTip(model->columnText(index.row()), model->kindNote(index.row()));
    else if (x >= c.nameX)
        tip = item.originalPath;
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// --- view ----------------------------------------------------------------------

SortbayListView::SortbayListView(SortbayState& state, const FileKindLookup* kinds, QWidget* parent)
    : QListView(parent), m_state(state)
{
    m_model = new SortbayListModel(kinds, this);
    m_delegate = new SortbayRowDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_drag = std::make_unique<SortbayDragSelection>(state, geometry());
    watchUiScale(this, [this](const UiScale& s) {
        m_delegate->setScale(s);
        verticalScrollBar()->setSingleStep(m_delegate->rowHeight() / 3);
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
    connect(&state, &SortbayState::visibleChanged, this, &SortbayListView::reload);
    connect(&state, &SortbayState::selectionChanged, this, [this] { m_model->setSelection(m_state.selection()); });
    reload();
}

SortbayListView::~SortbayListView() = default;

DragListGeometry SortbayListView::geometry()
{
    DragListGeometry g;
    g.scrollOffset = [this] { return double(verticalScrollBar()->value()); };
    g.maximumOffset = [this] { return double(verticalScrollBar()->maximum()); };
    g.setScrollOffset = [this](double v) { verticalScrollBar()->setValue(int(std::lround(v))); };
    g.width = [this] { return double(width()); };
    g.height = [this] { return double(viewport()->height()); };
    g.rowHeight = [this] { return double(m_delegate->rowHeight()); };
    g.takeFocus = [this] { setFocus(Qt::MouseFocusReason); };
    return g;
}

void SortbayListView::setAutoScrollTimer(std::unique_ptr<AutoScrollTimer> timer)
{
    m_drag = std::make_unique<SortbayDragSelection>(m_state, geometry(), std::move(timer));
}

void SortbayListView::reload()
{
    // The top row stays in place by its id when rows come and go.
    const int h = m_delegate->rowHeight();
    const int offset = verticalScrollBar()->value();
    const int topRow = h > 0 ? offset / h : 0;
    const qint64 topId = topRow < m_model->rowCount() ? m_model->item(topRow).id : -1;
    const int within = h > 0 ? offset % h : 0;
    const bool reset =
        m_state.visibleItems().size() != m_model->rowCount() || (topId >= 0 && m_model->rowOf(topId) != topRow);
    m_model->setItems(m_state.visibleItems(), m_state.selection());
    if (!reset || topId < 0)
        return;
    const int row = m_model->rowOf(topId);
    if (row >= 0) {
        doItemsLayout();
        verticalScrollBar()->setValue(row * h + within);
    }
}

bool SortbayListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPointF pos = e->position();
            // The viewport lies inside the frame; the handlers measure in the list.
            m_drag->pointerDown(pos, e->button() == Qt::LeftButton, e->modifiers());
            if (e->button() == Qt::RightButton) {
                const std::optional<int> row = m_drag->rowIndexAt(pos.y(), m_model->rowCount(), false);
                if (row && pos.x() <= width() - SortbayDragSelection::kScrollbarZone)
                    emit rowMenuRequested(*row, e->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_drag->pointerMove(e->position(), e->buttons() & Qt::LeftButton, e->modifiers());
            return true;
        }
        case QEvent::MouseButtonRelease: m_drag->pointerUp(); return true;
        case QEvent::ContextMenu: return true;
        default: return QListView::viewportEvent(event);
    }
}

void SortbayListView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->text() == QLatin1String("?")) {
        emit shortcutsPressed();
        return;
    }
    if (event->key() == Qt::Key_A && mods == Qt::ControlModifier) {
        emit selectAllPressed();
        return;
    }
    if (event->key() == Qt::Key_A && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        emit approvePressed();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        emit renamePressed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit clearPressed();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        emit removePressed();
        return;
    }
    QListView::keyPressEvent(event);
}

// --- header --------------------------------------------------------------------

namespace {
struct Column {
    const char* key;
    const char* title;
};
constexpr Column kColumns[] = {{"oldname", "Original name"}, {"newname", "Proposed name"}, {"status", "Status"}};
}  // namespace

SortbayListHeader::SortbayListHeader(SortbayState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    m_box = new QCheckBox(this);
    m_box->setTristate(true);
    m_box->setObjectName(QStringLiteral("sortbaySelectAllBox"));
    connect(m_box, &QCheckBox::clicked, this, [this] {
        m_state.toggleCheckAllVisible();
        refresh();
    });
    for (const Column& c : kColumns) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(c.key));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        m_titles.append(label);
    }
    watchUiScale(this, [this](const UiScale& s) {
        setFixedHeight(qRound(s.listExtent(40)));
        for (QLabel* l : m_titles) {
            QFont f = l->font();
            f.setPointSizeF(s.fontSize(10));
            f.setBold(true);
            l->setFont(f);
        }
        place();
    });
    connect(&state, &SortbayState::selectionChanged, this, &SortbayListHeader::refresh);
    connect(&state, &SortbayState::visibleChanged, this, &SortbayListHeader::refresh);
    connect(&state, &SortbayState::filterChanged, this, &SortbayListHeader::refresh);
    refresh();
}

QLabel* SortbayListHeader::title(const QString& key) const
{
    for (QLabel* l : m_titles)
        if (l->objectName() == key)
            return l;
    return nullptr;
}

void SortbayListHeader::refresh()
{
    const int shown = int(m_state.visibleItems().size());
    const int selected = shown == 0 ? 0 : int(m_state.selection()->size());
    const int st = selectAllState(shown, selected);
    m_box->setCheckState(st == 0 ? Qt::Unchecked : st == 1 ? Qt::PartiallyChecked : Qt::Checked);
    m_box->setToolTip(selectAllToolTip(shown, selected));
    m_box->setEnabled(shown > 0);
    const SortbayFilter& f = m_state.filter();
    for (int i = 0; i < m_titles.size(); ++i) {
        QString text = QString::fromLatin1(kColumns[i].title);
        if (f.sortColumn == QLatin1String(kColumns[i].key))
            text += f.ascending ? QStringLiteral("  \u2191") : QStringLiteral("  \u2193");
        m_titles[i]->setText(text);
    }
}

void SortbayListHeader::setRightInset(int px)
{
    m_rightInset = px;
    place();
}

void SortbayListHeader::resizeEvent(QResizeEvent*)
{
    place();
}

void SortbayListHeader::place()
{
    const UiScale s = uiScaleOf(this);
    const RowColumns c = rowColumns(width() - m_rightInset, s);
    const int h = height();
    const QSize box = m_box->sizeHint();
    m_box->setGeometry(qRound(s.space(8)), (h - box.height()) / 2, box.width(), box.height());
    const int xs[] = {c.nameX, c.newX, c.statusX};
    const int ws[] = {c.nameW, c.newW, c.statusW};
    for (int i = 0; i < m_titles.size(); ++i)
        m_titles[i]->setGeometry(xs[i], 0, ws[i], h);
}

bool SortbayListHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            m_state.sortBy(label->objectName());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pel::sortbay
