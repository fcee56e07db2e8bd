// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/ui/TrackRecordListView.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace pel::track_record_view {

namespace {

// Draws the list of rename entries with its column header and turns mouse input into calls on the
// screen. The screen owns the rows, filter and selection; the model, delegate, list view and
// header read them through a pointer. Painting, hit tests and tooltips take their cells from one
// shared column layout, so they move together. A click or drag changes the screen's selection, and
// the model then announces its rows as changed so the delegate repaints them. A filter or sort
// change has the screen rebuild its rows, reset the model and sync the header, in that order.
QColor undoneGreen()
{
    return KitTheme::current().isDark() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}

QColor accentColor()
{
    return toQColor(KitTheme::current().kitAccent());
}

// A QFont is sized in points or in pixels, and the size not in use reads as -1, so the factor goes
// to whichever is set. Pixel sizes are cut to whole numbers and kept at 1 or more: 13 pixels at
// 0.85 give 11.
QFont scaledFont(const QFont& base, double factor)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(base.pixelSize() * factor)));
    return font;
}

// At most `maxLines` lines of `text` in `rect`, the last ending in an ellipsis when cut.
void drawLines(QPainter* p, const QRect& rect, const QString& text, const QFont& font, int maxLines)
{
    const QFontMetrics fm(font);
    const int lineHeight = fm.lineSpacing();
    // As many whole lines as the rect holds, up to maxLines, but at least one even in a very low
    // cell. A height of 44 with a line spacing of 16 gives 2. The inner max keeps a spacing of 0
    // out of the division.
    const int lines = std::max(1, std::min(maxLines, rect.height() / std::max(1, lineHeight)));
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible and inside a word otherwise, so a long path without
    // spaces still wraps within the cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        shown << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (shown.isEmpty())
        return;
    // Counts the characters placed so far. If text is left over, the last line is rebuilt from its
    // own start to the end of the text and then elided. With 50 characters and two lines of 20,
    // used is 40, so the second line becomes characters 20 to 49 cut to the width.
    const int used = int(std::accumulate(shown.begin(), shown.end(), qsizetype(0),
                                         [](qsizetype n, const QString& s) { return n + s.size(); }));
    if (used < text.size())
        shown.back() = fm.elidedText(text.mid(used - shown.back().size()), Qt::ElideRight, rect.width());
    // Centres the block of lines: two lines of 16 in a height of 44 leave 12 over, so the first
    // starts 6 below the top.
    const int top = rect.top() + (rect.height() - int(shown.size()) * lineHeight) / 2;
    p->setFont(font);
    for (qsizetype i = 0; i < shown.size(); ++i)
        p->drawText(QRect(rect.left(), top + int(i) * lineHeight, rect.width(), lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, shown[i].trimmed());
}

// Paints the box through the widget's style, at the style's indicator size and centred in the
// cell, so no real check box is needed per row. Mixed becomes State_NoChange, the style's partly
// checked look.
void drawCheck(QPainter* p, const QRect& cell, CheckState state, QWidget* widget)
{
    QStyleOptionButton box;
    const int size = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    box.rect = QRect(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
    box.state = QStyle::State_Enabled;
    box.state |= state == CheckState::Ticked  ? QStyle::State_On
                 : state == CheckState::Mixed ? QStyle::State_NoChange
                                              : QStyle::State_Off;
    box.palette = widget->palette();
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, widget);
}

// The badge is as wide as its text plus padding but stops at the cell's width, where the text is
// elided. A text 50 wide gives 50 + 2 * 6 + 2 = 64. The painter keeps the pen, brush and font set
// here, so a caller that goes on drawing must set its own.
void drawBadge(QPainter* p, const QRect& cell, const QString& changeType, const QFont& base, const QPalette& pal)
{
    const QFont font = scaledFont(base, 0.85);
    const QFontMetrics fm(font);
    const QString text = changeTypeBadgeText(changeType);
    const int pad = 6;
    const int width = std::min(cell.width(), fm.horizontalAdvance(text) + 2 * pad + 2);
    const QRect badge(cell.left(), cell.center().y() - fm.height() / 2 - 2, width, fm.height() + 4);
    const bool accent = changeTypeBadgeIsAccent(changeType);
    QColor fill = accent ? accentColor() : pal.color(QPalette::Text);
    fill.setAlphaF(accent ? 0.22 : 0.10);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(badge, 4, 4);
    p->setPen(pal.color(QPalette::Text));
    p->setFont(font);
    p->drawText(badge.adjusted(pad, 0, -pad, 0), Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, width - 2 * pad));
}

// The green undo mark: a curved arrow.
void drawUndoMark(QPainter* p, const QRect& box)
{
    p->setPen(QPen(undoneGreen(), 1.6));
    p->setBrush(Qt::NoBrush);
    const QRectF r = QRectF(box).adjusted(3, 3, -3, -3);
    // QPainter takes angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 30 degrees and runs 240 further, ending at 270, straight below the centre.
    p->drawArc(r, 30 * 16, 240 * 16);
    // The arrow's tip sits where the arc starts: 0.87 and 0.5 are the cosine and sine of 30
    // degrees, and y is subtracted because it grows downwards. These factors must change together
    // with the start angle.
    const QPointF tip(r.center().x() + r.width() / 2 * 0.87, r.center().y() - r.height() / 2 * 0.5);
    p->drawLine(tip, tip + QPointF(-4, -1));
    p->drawLine(tip, tip + QPointF(0, -4));
}

}  // namespace

// Places the cells from left to right. The check box, date, source and type have widths of their
// own, and the three name columns share the rest equally. Cells are relative to the row's top left
// corner, so the delegate must shift them to the row it paints. Header and rows line up only when
// both pass the same width, scale and font.
TrackRecordColumns TrackRecordColumns::layout(int width, int height, const UiScale& s, const QFont& font)
{
    TrackRecordColumns c;
    const int gap = int(s.space(8));
    const int check = int(s.dimension(32));
    // Never narrower than the time stamp in the cells' small type.
    const int stamp = QFontMetrics(scaledFont(font, 0.9)).horizontalAdvance(QStringLiteral("2026-08-04 18:30")) + 6;
    const int date = std::max({int(s.dimension(130)), 96, stamp});
    const int source = std::max(int(s.dimension(120)), 116);
    const int type = std::max(int(s.dimension(80)), 104);
    c.chevronWidth = int(s.dimension(24));
    int x = gap / 2;
    c.check = QRect(x, 0, check, height);
    x += check + gap;
    // The six gaps are the five between the columns from directory to type, plus one at the right
    // edge. With width 1000, gap 8, check 32, date 130, source 120 and type 104, x is 44 here,
    // free is 554 and third is 184. Under 120 the share stops shrinking, at 40 per column, and the
    // row runs past the given width.
    const int free = std::max(3 * 40, width - x - date - source - type - 6 * gap);
    const int third = free / 3;
    c.directory = QRect(x, 0, third, height);
    x += third + gap;
    c.original = QRect(x, 0, third, height);
    x += third + gap;
    c.newName = QRect(x, 0, third, height);
    x += third + gap;
    c.date = QRect(x, 0, date, height);
    x += date + gap;
    c.source = QRect(x, 0, source, height);
    x += source + gap;
    c.type = QRect(x, 0, type, height);
    return c;
}

TrackRecordRowsModel::TrackRecordRowsModel(const TrackRecordScreen* screen, QObject* parent)
    : QAbstractListModel(parent), m_screen(screen)
{}

// Gives the count taken at the last resetRows, not the screen's present one, so the number the
// view sees changes only inside a model reset. A valid parent gets 0 because the list is flat.
int TrackRecordRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

// Answers just the accessible text, for assistive tools. The visible content does not pass through
// here: the delegate reads the screen's rows itself.
QVariant TrackRecordRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count || role != Qt::AccessibleTextRole)
        return {};
    const TrackRecordRow& row = m_screen->rows().at(index.row());
    if (row.isGroup)
        return trackRecordGroupTitle(row.entries);
    return row.entry->originalFileName + QStringLiteral(" → ") + newNameCellText(*row.entry);
}

// Call this after the screen has replaced its rows, since the new count is read from them here.
void TrackRecordRowsModel::resetRows()
{
    beginResetModel();
    m_count = int(m_screen->rows().size());
    endResetModel();
}

void TrackRecordRowsModel::refreshAll()
{
    // An empty list has no last row to name, so nothing is announced for it.
    if (m_count > 0)
        emit dataChanged(index(0), index(m_count - 1));
}

TrackRecordDelegate::TrackRecordDelegate(const TrackRecordScreen* screen, QObject* parent)
    : QStyledItemDelegate(parent), m_screen(screen)
{}

// Shared by sizeHint and the list view's columns(), so hit tests use the height that rows are
// given.
int TrackRecordDelegate::rowHeight(const UiScale& s)
{
    return int(s.listExtent(48));
}

QSize TrackRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width is nominal; paint lays the cells out over option.rect.
    return QSize(100, rowHeight(uiScaleOf(option.widget)));
}

void TrackRecordDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The screen swaps its rows before it resets the model, so an index can briefly point past the
    // new end.
    if (index.row() >= m_screen->rows().size())
        return;
    const TrackRecordRow& row = m_screen->rows().at(index.row());
    auto* widget = const_cast<QWidget*>(option.widget);
    const QPalette& pal = widget->palette();
    const EntryIdSet& selection = m_screen->selection();
    const EntryIdSet ids = row.ids();
    // A group row stands for several entries and can come out Mixed. Mixed gets the same tint as
    // Ticked, because the test below is for anything but Clear.
    const CheckState state = checkStateOf(selection, ids);
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Background: accent tint while selected; a light tint on group rows.
    if (state != CheckState::Clear) {
        QColor tint = accentColor();
        tint.setAlphaF(0.16);
        p->fillRect(r, tint);
    } else if (row.isGroup) {
        QColor tint = pal.color(QPalette::Text);
        tint.setAlphaF(0.04);
        p->fillRect(r, tint);
    }
    QColor line = pal.color(QPalette::Text);
    line.setAlphaF(0.10);
    p->setPen(line);
    p->drawLine(r.bottomLeft(), r.bottomRight());

    const QFont base = option.font;
    const TrackRecordColumns c = TrackRecordColumns::layout(r.width(), r.height(), uiScaleOf(widget), base);
    const auto at = [&](QRect cell) { return cell.translated(r.left(), r.top()); };
    // Entries inside an opened group are shifted: the directory text by the full chevron width,
    // the check box by half of it. mousePressEvent widens its check area by the same indent, so
    // change both together.
    const int indent = row.inGroup ? c.chevronWidth : 0;
    QFont semi = base;
    semi.setWeight(QFont::DemiBold);
    const QFont small = scaledFont(base, 0.9);
    QColor muted = pal.color(QPalette::Text);
    muted.setAlphaF(0.65);

    drawCheck(p, at(c.check).translated(indent / 2, 0), state, widget);
    // A group row shows the time, source and change type of its first entry, so a group must hold
    // at least one.
    const TrackRecordEntry* first = row.isGroup ? row.entries.front() : row.entry;
    p->setPen(pal.color(QPalette::Text));
    if (row.isGroup) {
        const QRect chevron(at(c.directory).left(), r.top(), c.chevronWidth, r.height());
        const QPixmap arrow =
            kitIconPixmap(row.expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                          pal.color(QPalette::Text), 16, widget->devicePixelRatioF());
        p->drawPixmap(chevron.center().x() - 8, chevron.center().y() - 8, 16, 16, arrow);
        // A group's text runs across the directory, original and new name columns, since a group
        // has no single file to show there. The upper half takes the title, the lower half the
        // folder.
        const QRect text(chevron.right() + 4, r.top() + 4, at(c.newName).right() - chevron.right() - 4, r.height() - 8);
        const int half = text.height() / 2;
        drawLines(p, QRect(text.left(), text.top(), text.width(), half), trackRecordGroupTitle(row.entries), semi, 1);
        p->setPen(muted);
        drawLines(p, QRect(text.left(), text.top() + half, text.width(), half), trackRecordGroupFolder(row.entries),
                  small, 1);
    } else {
        const TrackRecordEntry& e = *row.entry;
        drawLines(p, at(c.directory).adjusted(indent, 2, 0, -2), e.sourceDirectory, small, 2);
        drawLines(p, at(c.original).adjusted(0, 2, 0, -2), e.originalFileName, semi, 2);
        drawLines(p, at(c.newName).adjusted(0, 2, 0, -2), QStringLiteral("→ ") + newNameCellText(e), base, 2);
    }
    p->setPen(pal.color(QPalette::Text));
    drawLines(p, at(c.date), formatTrackRecordTime(first->changedAt), small, 1);
    drawLines(p, at(c.source), first->source, small, 1);
    const QRect typeCell = at(c.type);
    // The undo mark is 45 percent of the row's height, at the right end of the type cell: a height
    // of 48 gives 21.
    const int markSize = int(typeCell.height() * 0.45);
    const QRect mark(typeCell.right() - markSize, typeCell.center().y() - markSize / 2, markSize, markSize);
    if (row.isGroup) {
        // Three layouts follow. A fully undone group gets the mark, with the badge ending 2 before
        // it; a partly undone one gets the badge in the upper half over a line of text; otherwise
        // the badge has the whole cell.
        const GroupUndoneLine undone = trackRecordGroupUndoneLine(row.entries);
        QRect badgeCell = typeCell;
        if (undone.allUndone) {
            drawUndoMark(p, mark);
            badgeCell.setRight(mark.left() - 2);
        } else if (!undone.text.isEmpty()) {
            // The badge over the "U of N undone" line.
            badgeCell = QRect(typeCell.left(), typeCell.top(), typeCell.width(), typeCell.height() / 2);
            p->setPen(undoneGreen());
            drawLines(p, QRect(typeCell.left(), typeCell.center().y(), typeCell.width(), typeCell.height() / 2),
                      undone.text, small, 1);
        }
        drawBadge(p, badgeCell, first->changeType, base, pal);
    } else {
        QRect badgeCell = typeCell;
        if (first->revertedAt) {
            drawUndoMark(p, mark);
            badgeCell.setRight(mark.left() - 2);
        }
        drawBadge(p, badgeCell, first->changeType, base, pal);
    }
    p->restore();
}

// Switches off QListView's own selection, editing and focus, because the screen holds the
// selection and receives the keys. Mouse tracking also delivers moves without a button, which lets
// mouseMoveEvent end a drag whose release did not arrive.
TrackRecordListView::TrackRecordListView(TrackRecordScreen* screen, QWidget* parent)
    : QListView(parent), m_screen(screen)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_autoScroll.setTimerType(Qt::PreciseTimer);
    m_autoScroll.setInterval(DragRules::kTickMs);
    connect(&m_autoScroll, &QTimer::timeout, this, &TrackRecordListView::scrollTick);
}

TrackRecordColumns TrackRecordListView::columns() const
{
    return TrackRecordColumns::layout(viewport()->width(), TrackRecordDelegate::rowHeight(uiScaleOf(this)),
                                      uiScaleOf(this), font());
}

std::optional<qsizetype> TrackRecordListView::rowAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return std::nullopt;
    return qsizetype(index.row());
}

// A press on the check box or on a group's chevron acts at once and returns. Elsewhere the press
// is just recorded, since it may still turn into a drag; mouseReleaseEvent applies it as a click
// if it did not.
void TrackRecordListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    m_screen->setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const std::optional<qsizetype> row = rowAt(pos);
    const TrackRecordColumns c = columns();
    if (row) {
        const TrackRecordRow& r = m_screen->rows().at(*row);
        const int indent = r.inGroup ? c.chevronWidth : 0;
        if (pos.x() < c.check.right() + indent) {
            m_screen->toggleRowCheck(*row);
            return;
        }
        if (r.isGroup && pos.x() >= c.directory.left() && pos.x() < c.directory.left() + c.chevronWidth) {
            m_screen->toggleGroup(r.batchId);
            return;
        }
    }
    m_pressed = true;
    m_pressModifiers = event->modifiers();
    m_startRow = row;
    m_startPos = event->position();
    // A drag with Control adds to the selection held at this moment; without it the drag starts
    // from nothing and replaces the selection.
    m_base = event->modifiers().testFlag(Qt::ControlModifier) ? m_screen->selection() : EntryIdSet{};
}

// Does nothing unless the press began on a row. Once the pointer has passed the threshold, each
// move selects the range from the start row to the row under the pointer and makes that row the
// anchor.
void TrackRecordListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_startRow)
        return;
    // The release went elsewhere, so the drag is dropped without counting as a click.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        endDrag();
        return;
    }
    if (!m_dragging && !DragRules::passedThreshold(m_startPos, event->position()))
        return;
    const qsizetype count = m_screen->rows().size();
    if (count == 0)
        return;
    const QPoint pos = event->position().toPoint();
    std::optional<qsizetype> current = rowAt(pos);
    // A point above or below the viewport that hits no row counts as the first or last row of the
    // list.
    if (!current) {
        if (pos.y() <= 0)
            current = 0;
        else if (pos.y() >= viewport()->height())
            current = count - 1;
        else
            return;  // a gap between rows
    }
    if (!m_dragging) {
        m_dragging = true;
        m_screen->setFocus(Qt::MouseFocusReason);
    }
    updateAutoScroll(event->position().y());
    // The range is rebuilt from the base on each move, so dragging back lets rows go again: from
    // row 3 to 6 and back to 4 leaves 3 and 4 selected on top of the base.
    EntryIdSet next = m_base;
    next.unite(rowRangeIds(m_screen->rows(), *m_startRow, *current));
    // Moves within one row give the same set, so the comparison spares a repaint of the list.
    if (next != m_screen->selection())
        m_screen->setSelection(std::move(next));
    m_screen->setAnchor(*current);
}

void TrackRecordListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // The press state is copied first because endDrag wipes it. A click needs a recorded press on
    // a row and no drag since.
    const bool dragged = m_dragging;
    const std::optional<qsizetype> start = m_startRow;
    const bool pressed = m_pressed;
    endDrag();
    if (pressed && !dragged && start)
        m_screen->clickRow(*start, m_pressModifiers);
}

// Qt sends a double click in place of the second press, so passing it on makes two quick clicks
// count as two, for instance on a check box.
void TrackRecordListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TrackRecordListView::endDrag()
{
    m_autoScroll.stop();
    m_speed = 0;
    m_startRow.reset();
    m_startPos = {};
    m_base.clear();
    m_pressed = false;
    m_dragging = false;
}

// Stops the timer before deciding, so a pointer back in the middle of the list, where the speed is
// 0, ends the scrolling. A list that fits its viewport has a maximum of 0 and does not scroll.
void TrackRecordListView::updateAutoScroll(double y)
{
    m_autoScroll.stop();
    m_speed = DragRules::scrollSpeed(y, viewport()->height());
    if (m_speed != 0 && verticalScrollBar()->maximum() > 0)
        m_autoScroll.start();
}

void TrackRecordListView::scrollTick()
{
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The speed is signed and added to the bar's value; the clamp ends the movement at the top and
    // bottom.
    const int next = std::clamp(bar->value() + m_speed, 0, bar->maximum());
    if (next != bar->value())
        bar->setValue(next);
}

void TrackRecordListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (const std::optional<qsizetype> row = rowAt(event->pos()))
        m_screen->showRowMenu(*row, event->globalPos());
}

// Picks the text by row kind and column. On a group the chevron is tested first, because it lies
// inside the directory column that the folder tooltip also covers. An empty result means no
// tooltip.
QString TrackRecordListView::tooltipAt(const QPoint& pos) const
{
    const std::optional<qsizetype> index = rowAt(pos);
    if (!index)
        return {};
    const TrackRecordRow& row = m_screen->rows().at(*index);
    const TrackRecordColumns c = columns();
    const int x = pos.x();
    const auto in = [x](const QRect& cell) { return x >= cell.left() && x <= cell.right(); };
    if (row.isGroup) {
        if (x >= c.directory.left() && x < c.directory.left() + c.chevronWidth)
            return row.expanded ? QStringLiteral("Hide the files") : QStringLiteral("Show the files");
        if (in(c.type)) {
            const GroupUndoneLine line = trackRecordGroupUndoneLine(row.entries);
            return line.allUndone ? line.tooltip : QString();
        }
        if (x >= c.directory.left() && x <= c.newName.right())
            return trackRecordGroupFolder(row.entries);
        return {};
    }
    const TrackRecordEntry& e = *row.entry;
    if (in(c.directory))
        return e.sourceDirectory;
    if (in(c.original))
        return e.originalFileName;
    if (in(c.newName))
        return newNameCellTooltip(e);
    if (in(c.type) && e.revertedAt)
        return QStringLiteral("Undone ") + formatTrackRecordTime(*e.revertedAt);
    return {};
}

bool TrackRecordListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Returning true keeps QListView from handling the tooltip event as well.
        return true;
    }
    return QListView::viewportEvent(event);
}

// The choosers are placed by hand in placeFilters, not by a layout, so they follow the columns.
// The final sync reads the screen's filter, so the screen must have set that before it builds this
// header.
TrackRecordHeader::TrackRecordHeader(TrackRecordScreen* screen, QWidget* parent) : QWidget(parent), m_screen(screen)
{
    m_dates = new QWidget(this);
    m_dateRow = new QHBoxLayout(m_dates);
    m_dateRow->setContentsMargins(0, 0, 0, 0);
    m_dateRow->setSpacing(2);
    auto* source = new ComboBox(this);
    for (const FilterChoice& choice : trackRecordSourceChoices())
        source->addItem(choice.shown, choice.value);
    auto* type = new ComboBox(this);
    for (const FilterChoice& choice : trackRecordTypeChoices())
        type->addItem(choice.shown, choice.value);
    m_source = source;
    m_type = type;
    m_source->setToolTip(QStringLiteral("Source"));
    m_type->setToolTip(QStringLiteral("Type"));
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so syncFromFilter
    // can set the chooser without starting another filter change. The same holds for the type
    // chooser.
    connect(m_source, &QComboBox::activated, this, [this](int i) {
        TrackRecordListFilter f = m_screen->filter();
        f.source = m_source->itemData(i).toString();
        m_screen->setFilter(f);
    });
    connect(m_type, &QComboBox::activated, this, [this](int i) {
        TrackRecordListFilter f = m_screen->filter();
        f.changeType = m_type->itemData(i).toString();
        m_screen->setFilter(f);
    });
    syncFromFilter();
}

QWidget* TrackRecordHeader::sourceChooser() const
{
    return m_source;
}
QWidget* TrackRecordHeader::typeChooser() const
{
    return m_type;
}

// Brings the choosers and date buttons in line with the screen's filter. The date buttons are
// rebuilt only when a date differs from the one shown, and update() repaints the titles because
// the sort arrow comes from the filter too.
void TrackRecordHeader::syncFromFilter()
{
    const TrackRecordListFilter& f = m_screen->filter();
    const auto choose = [](QComboBox* box, const QString& value) {
        int at = box->findData(value);
        if (at < 0) {
            // A value the chooser does not list (reached through "All" only) is shown as itself.
            box->addItem(value, value);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
    };
    choose(m_source, f.source);
    choose(m_type, f.changeType);
    if (!m_datesBuilt || f.from != m_shownFrom || f.to != m_shownTo)
        rebuildDateButtons();
    update();
}

void TrackRecordHeader::rebuildDateButtons()
{
    m_datesBuilt = true;
    const TrackRecordListFilter& f = m_screen->filter();
    m_shownFrom = f.from;
    m_shownTo = f.to;
    while (QLayoutItem* item = m_dateRow->takeAt(0)) {
        // deleteLater is needed because a click on one of these buttons can lead here, through
        // setFilter and the rebuild, while that button is still handling it. The layout item
        // belongs to the caller after takeAt and is deleted at once; the stretch has no widget.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto dateButton = [this](bool start, std::optional<QDate> date) {
        const QString day = date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString();
        const QString caption = date ? day : (start ? QStringLiteral("From") : QStringLiteral("To"));
        const QString tip = date ? (start ? QStringLiteral("From ") : QStringLiteral("To ")) + day
                                 : (start ? QStringLiteral("Filter from date") : QStringLiteral("Filter to date"));
        QPointer<TrackRecordScreen> screen(m_screen);
        const auto set = [screen, start](std::optional<QDate> d) {
            if (!screen)
                return;
            // Starts from the filter at the time of the click, so changes made since the button
            // was built are kept.
            TrackRecordListFilter next = screen->filter();
            (start ? next.from : next.to) = d;
            screen->setFilter(next);
        };
        // Stays empty while no date is set, so the button gets no clear action.
        std::function<void()> clear;
        if (date)
            clear = [set] { set(std::nullopt); };
        return new DateFilterButton(
            caption, tip, [set](QDate d) { set(d); }, clear, m_dates);
    };
    m_dateRow->addWidget(dateButton(true, f.from));
    m_dateRow->addWidget(dateButton(false, f.to));
    m_dateRow->addStretch(1);
    placeFilters();
}

void TrackRecordHeader::setRowWidth(int width)
{
    if (width == m_rowWidth)
        return;
    m_rowWidth = width;
    placeFilters();
    update();
}

TrackRecordColumns TrackRecordHeader::columns() const
{
    // A row width of 0 means the list shows no rows; the header then uses its own width.
    return TrackRecordColumns::layout(m_rowWidth > 0 ? m_rowWidth : width(), height(), uiScaleOf(this), font());
}

int TrackRecordHeader::titleHeight() const
{
    return int(uiScaleOf(this).listExtent(26));
}

QSize TrackRecordHeader::sizeHint() const
{
    const int filters = std::max({m_source->sizeHint().height(), m_dates->sizeHint().height()});
    return QSize(400, titleHeight() + filters + 6);
}

void TrackRecordHeader::resizeEvent(QResizeEvent*)
{
    placeFilters();
}

// Takes only the horizontal places from the columns; the filters stand right below the title
// strip. Runs again after a resize, a new row width or new date buttons.
void TrackRecordHeader::placeFilters()
{
    const TrackRecordColumns c = columns();
    const int top = titleHeight();
    const int h = std::max(m_source->sizeHint().height(), m_dates->sizeHint().height());
    m_dates->setGeometry(c.date.left(), top, c.date.width(), h);
    m_source->setGeometry(c.source.left(), top, c.source.width(), h);
    m_type->setGeometry(c.type.left(), top, c.type.width(), h);
}

void TrackRecordHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TrackRecordColumns c = columns();
    const TrackRecordListFilter& f = m_screen->filter();
    QFont font = scaledFont(this->font(), 0.95);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    // The keys are compared with the filter's sort column and must match those in mousePressEvent,
    // which passes them to sortBy.
    const QList<std::tuple<QRect, QString, QString>> titles{
        {c.directory, QStringLiteral("Source directory"), QStringLiteral("directory")},
        {c.original, QStringLiteral("Original name"), QStringLiteral("original")},
        {c.newName, QStringLiteral("New name"), QStringLiteral("new")},
        {c.date, QStringLiteral("Date changed"), QStringLiteral("date")},
        {c.source, QStringLiteral("Source"), QStringLiteral("source")},
        {c.type, QStringLiteral("Type"), QStringLiteral("type")},
    };
    const int h = titleHeight();
    for (const auto& [cell, title, key] : titles) {
        const bool sorted = f.sortColumn == key;
        QString text = title;
        if (sorted)
            text += f.ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        p.setPen(sorted ? accentColor() : palette().color(QPalette::Text));
        const QFontMetrics fm(font);
        p.drawText(QRect(cell.left(), 0, cell.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, cell.width()));
    }
    QColor line = palette().color(QPalette::Text);
    line.setAlphaF(0.15);
    p.setPen(line);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// Only a left click in the title strip sorts. The check column and the gaps between cells match no
// key and do nothing.
void TrackRecordHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || event->position().y() > titleHeight())
        return;
    const TrackRecordColumns c = columns();
    const int x = int(event->position().x());
    const QList<std::pair<QRect, QString>> keys{
        {c.directory, QStringLiteral("directory")}, {c.original, QStringLiteral("original")},
        {c.newName, QStringLiteral("new")},         {c.date, QStringLiteral("date")},
        {c.source, QStringLiteral("source")},       {c.type, QStringLiteral("type")},
    };
    for (const auto& [cell, key] : keys)
        if (x >= cell.left() && x <= cell.right()) {
            m_screen->sortBy(key);
            update();
            return;
        }
}

}  // namespace pel::track_record_view
