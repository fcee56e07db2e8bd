// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/CardList.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/PaintedCheckBox.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QtMath>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace card_list_detail {

// Draws a scrolling list of cards without a widget per card, finds which part of a card was
// clicked, and surrounds the list with notices, a select bar and replaceable loading or empty
// states. The model holds the rows and the delegate paints them; one layout function serves
// painting, clicks and tooltips, so the three agree as long as they get the same rectangle and
// font. A row can carry a real widget instead, whose height is stored in the row and refreshed
// when the viewport changes width.
constexpr int kCheckSize = 16;
// Also the width of a button without text, and the base of the minimum row height in heightOf().
constexpr int kButtonHeight = 28;
constexpr int kPad = 10;
constexpr int kLineGap = 2;

// Outlines drawn as cosmetic lines: an antialiased stroke of a wide rounded
// card otherwise goes through the raster engine's general path stroker,
// which took most of a frame.
QPen outline(const QColor& color, qreal width = 1)
{
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

// A rounded frame drawn once per size and colours and then copied: drawing
// the outline of a wide card with antialiasing took most of a frame.
void drawFrame(QPainter* painter, const QRect& rect, const QColor& edge, const QColor& fill, qreal radius)
{
    static QHash<QString, QPixmap> frames;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Everything that changes the picture has to be part of the key, or a frame made for another
    // look would be copied.
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(edge.rgba(), 0, 16)
                            .arg(fill.rgba(), 0, 16)
                            .arg(radius)
                            .arg(ratio);
    auto it = frames.find(key);
    if (it == frames.end()) {
        // The cache is emptied as a whole once it holds more than 256 frames, since resizing a
        // window makes new sizes all the time. The insert below sets the iterator again, so the
        // clear does not leave it dangling.
        if (frames.size() > 256)
            frames.clear();
        // Rounded up so that a fractional ratio cuts nothing off: 101 wide at 1.5 gives 152 device
        // pixels.
        QPixmap made(QSize(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio)));
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        QPainter p(&made);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outline(edge));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        // The half-pixel inset keeps a stroke one unit wide inside the pixmap: for a width of 100
        // it runs from 0.5 to 99.5 and covers 0 to 100.
        p.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.end();
        it = frames.insert(key, made);
    }
    painter->drawPixmap(rect.topLeft(), *it);
}

QFont fontOf(const CardSpan& span, const QFont& base)
{
    QFont f = base;
    if (span.look == CardSpan::Look::mono) {
        f.setFamily(QStringLiteral("monospace"));
        // The hint lets Qt pick another fixed-width font where the family name finds none.
        f.setStyleHint(QFont::Monospace);
    }
    if (span.bold || span.look == CardSpan::Look::title)
        f.setBold(true);
    return f;
}

QColor colourOf(const CardSpan& span, const AppPalette& palette)
{
    // A span's own colour wins over its look; looks without a case below, such as title and mono,
    // get the primary text colour.
    if (span.color)
        return *span.color;
    switch (span.look) {
        case CardSpan::Look::muted: return toQColor(palette.mutedTextColor());
        case CardSpan::Look::accent: return toQColor(palette.accentColor());
        default: return toQColor(palette.primaryTextColor());
    }
}

// Icons are drawn from their pictures once per name, colour and size, not
// on every paint: tinting one walks all of its pixels.
const QPixmap& cachedIcon(const QString& name, const QColor& color, int size, qreal ratio)
{
    static QHash<QString, QPixmap> icons;
    const QString key =
        name + u'|' + QString::number(color.rgba(), 16) + u'|' + QString::number(size) + u'|' + QString::number(ratio);
    auto it = icons.find(key);
    if (it == icons.end())
        it = icons.insert(key, kitIconPixmap(name, color, size, ratio));
    // The reference points into the hash and a later insert may move the entry, so callers use it
    // at once and do not keep it.
    return *it;
}

int lineHeight(const CardLine& line, const QFont& base)
{
    // Starts from the base font, so a line without spans still has a height, and the tallest span
    // sets the height for all of them.
    int h = QFontMetrics(base).height();
    for (const CardSpan& s : line.spans)
        h = std::max(h, QFontMetrics(fontOf(s, base)).height());
    return h;
}

// A text on at most `lines` lines, the last cut with the elision.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines, Qt::TextElideMode elide)
{
    const QFontMetrics fm(font);
    // With no usable width the text comes back whole, on one line.
    if (width <= 0 || fm.horizontalAdvance(text) <= width)
        return {text};
    if (lines <= 1)
        return {fm.elidedText(text, elide, width)};
    QStringList out;
    QString rest = text;
    // Wraps at most lines - 1 times and leaves the remainder for the elided last line. With lines
    // = 3, two lines are split off here and the third is cut; a text that fits sooner ends the
    // loop early and gives fewer lines.
    while (out.size() < lines - 1 && fm.horizontalAdvance(rest) > width) {
        QTextLayout layout(rest, font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        layout.endLayout();
        // At least one character is taken each time, so the loop moves on even when the width is
        // too small for any.
        const int cut = std::max(1, first.textStart() + first.textLength());
        out << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    out << fm.elidedText(rest, elide, width);
    return out;
}

// The text lines as painted at this width: each line's height and its line count.
int blockHeight(const CardRow& row, const QFont& base, int width, bool actual)
{
    int h = 0;
    for (const CardLine& line : row.lines) {
        // Without `actual` the full number of allowed lines is reserved, which needs no width;
        // with it a single-span line counts only the lines its text really takes.
        int count = line.lines;
        if (actual && line.spans.size() == 1)
            count =
                int(wrapped(line.spans.first().text, fontOf(line.spans.first(), base), width, line.lines, line.elide)
                        .size());
        // The gap follows a whole CardLine, not each wrapped line in it. Two lines of height 18
        // give 20 + 20, and the return takes off the last gap: 38. A row without any text would
        // end at -2, hence the lower bound of 0.
        h += lineHeight(line, base) * count + kLineGap;
    }
    if (row.busyText)
        h += QFontMetrics(base).height() + kLineGap;
    return std::max(0, h - kLineGap);
}

}  // namespace card_list_detail

using namespace card_list_detail;

// Builds a line of one span, the only kind that paint() wraps; a line with more spans is painted
// on a single line.
CardLine CardLine::of(QString text, CardSpan::Look look, int lines, Qt::TextElideMode elide)
{
    CardLine line;
    line.spans << CardSpan{std::move(text), look, std::nullopt, false};
    line.lines = lines;
    line.elide = elide;
    return line;
}

QVariant CardListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const CardRow& row = m_rows[index.row()];
        // The first span of the first line stands for the whole card, for assistive tools as well;
        // a card without text falls back to its key.
        return row.lines.isEmpty() || row.lines.first().spans.isEmpty() ? row.key
                                                                        : row.lines.first().spans.first().text;
    }
    return {};
}

void CardListModel::reset(QList<CardRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CardListModel::setMarks(const QSet<QString>* selection, bool busy)
{
    // Only the pointer is kept, so the set must outlive its use here, and a change inside the set
    // shows only after another call.
    m_selection = selection;
    m_busy = busy;
    // An empty model has no last row to name in the signal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void CardListModel::replaceRow(int row, CardRow value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Compared before the move below overwrites the old row. Only extraHeight counts as a resize;
    // whoever changes ownHeight has to redo the layout, as setRowWidget() and fitRowWidgets() do.
    const bool resized = value.extraHeight != m_rows[row].extraHeight;
    m_rows[row] = std::move(value);
    emit dataChanged(index(row), index(row), resized ? QList<int>{Qt::SizeHintRole} : QList<int>{});
}

// Lays out a card from both ends: check box and icon room from the left, then buttons and tags
// from the right, and what remains is the text room. Both lists are walked backwards, so they read
// in their given order on screen with the tags left of the buttons. `fm` must come from the font
// the row is painted in, as it sets the widths.
QList<CardDelegate::Part> CardDelegate::parts(const QRect& rowRect, const CardRow& row, const QFontMetrics& fm,
                                              QRect* textRoom)
{
    QList<Part> out;
    const QRect card = rowRect.adjusted(0, 3, -4, -3);
    // Buttons, tags and text centre on the head; the extra height below it belongs to the page.
    const QRect head = card.adjusted(0, 0, 0, -row.extraHeight);
    const int middle = head.center().y();
    int left = card.left() + kPad;
    if (row.checkable) {
        out << Part{
            {CardHit::Kind::check, 0}, QRect(left, middle - kCheckSize / 2, kCheckSize, kCheckSize), {}, row.checkHint};
        left += kCheckSize + 12;
    } else if (row.checkSpace) {
        // Keeps the texts of rows without a check box in line with those that have one.
        left += kCheckSize + 12;
    }
    if (!row.leadingIcon.isEmpty() || row.iconSpace)
        left += 16 + 10;
    int right = card.right() - kPad;
    for (auto it = row.buttons.crbegin(); it != row.buttons.crend(); ++it) {
        const int icon = it->icon.isEmpty() ? 0 : 22;
        // 24 is the side padding, and 22 is an icon of 14 with its gap of 8, which paint() takes
        // off the label again. A text 40 wide with an icon gives 86.
        const int width = it->text.isEmpty() ? kButtonHeight : fm.horizontalAdvance(it->text) + 24 + icon;
        out << Part{{CardHit::Kind::button, it->id},
                    QRect(right - width + 1, middle - kButtonHeight / 2, width, kButtonHeight),
                    it->text,
                    it->hint};
        right -= width + 6;
    }
    for (auto it = row.tags.crbegin(); it != row.tags.crend(); ++it) {
        const int width = fm.horizontalAdvance(it->text) + (it->framed ? 16 : 0);
        const int height = fm.height() + (it->framed ? 6 : 0);
        right -= 2;
        out << Part{
            {CardHit::Kind::none, 0}, QRect(right - width + 1, middle - height / 2, width, height), it->text, it->hint};
        right -= width + 6;
    }
    if (textRoom)
        *textRoom = QRect(QPoint(left, head.top()), QPoint(std::max(left, right - 6), head.bottom()));
    return out;
}

int CardDelegate::heightOf(const CardRow& row, const QFont& font)
{
    // Works without a width by reserving each line's full count, so the height stays the same when
    // the window is resized. The floor is 28 + 22 = 50; a text block of 38 gives 60. The 22
    // includes the 6 pixels that parts() leaves between cards.
    return std::max(kButtonHeight + 22, blockHeight(row, font, 0, false) + 22) + row.extraHeight;
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return {0, 0};
    const CardRow& row = model->rows()[index.row()];
    // A row with its own widget takes that widget's height as it is; text and extra height play no
    // part.
    return {0, row.ownHeight ? *row.ownHeight : heightOf(row, option.font)};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const CardRow& row = model->rows()[index.row()];
    // The row's widget covers this area, so nothing is painted beneath it.
    if (row.ownHeight)
        return;
    const bool checked = model->selected(row.key);
    const bool busy = model->busy();
    const AppPalette& palette = KitTheme::current().palette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The buttons' and tags' texts in the rows' own font, as their widths were measured.
    painter->setFont(option.font);
    const QRect card = option.rect.adjusted(0, 3, -4, -3);
    drawFrame(painter, card, toQColor(palette.borderColor()),
              toQColor(checked ? palette.subtleFillColor() : palette.cardBackgroundColor()), 6);

    QRect room;
    const QList<Part> laid = parts(option.rect, row, option.fontMetrics, &room);
    // Counts down in step with the reversed order in which parts() emits tags. This relies on tags
    // being the only parts of kind none.
    int tag = int(row.tags.size());
    for (const Part& p : laid) {
        if (p.hit.kind == CardHit::Kind::check) {
            painter->setOpacity(row.checkEnabled ? 1.0 : 0.4);
            // A disabled box is painted unticked even when its key is selected, though the card
            // keeps the selected fill.
            paintRowCheckBox(painter, p.rect, checked && row.checkEnabled, palette);
            painter->setOpacity(1.0);
            continue;
        }
        if (p.hit.kind == CardHit::Kind::none) {
            // Tags were laid out right to left.
            const CardTag& t = row.tags[--tag];
            const QColor colour = t.color.value_or(toQColor(palette.secondaryTextColor()));
            if (t.framed) {
                QColor edge = colour;
                edge.setAlphaF(0.5);
                // A radius of half the height rounds the ends fully.
                drawFrame(painter, p.rect, edge, QColor(), p.rect.height() / 2.0);
            }
            painter->setPen(colour);
            painter->drawText(p.rect, Qt::AlignCenter, p.text);
            continue;
        }
        // Buttons are found again by id, so ids must differ within a row; with a duplicate the
        // first button's state and icon would be used for both.
        const auto button = std::find_if(row.buttons.cbegin(), row.buttons.cend(),
                                         [&p](const CardButton& b) { return b.id == p.hit.button; });
        if (button == row.buttons.cend())
            continue;
        const bool enabled = button->enabled && !busy;
        drawFrame(painter, p.rect, toQColor(palette.borderColor()), toQColor(palette.controlFillColor()), 5);
        const QColor ink = toQColor(enabled ? palette.primaryTextColor() : palette.mutedTextColor());
        QRect label = p.rect;
        if (!button->icon.isEmpty()) {
            QColor iconInk = button->iconColor.value_or(ink);
            if (!enabled)
                iconInk.setAlphaF(0.45);
            const QRect icon = button->text.isEmpty() ? QRect(p.rect.center().x() - 7, p.rect.center().y() - 7, 14, 14)
                                                      : QRect(p.rect.left() + 10, p.rect.center().y() - 7, 14, 14);
            painter->drawPixmap(
                icon, cachedIcon(button->icon, iconInk, icon.width(), painter->device()->devicePixelRatioF()));
            label.setLeft(label.left() + icon.width() + 8);
        }
        if (!button->text.isEmpty()) {
            painter->setPen(ink);
            painter->drawText(label, Qt::AlignCenter, p.text);
        }
    }

    if (!row.leadingIcon.isEmpty()) {
        // Stays at least 8 below the top when the head is too low to centre it.
        const QRect icon(room.left() - 26, room.top() + std::max(8, (room.height() - 16) / 2), 16, 16);
        painter->drawPixmap(icon, cachedIcon(row.leadingIcon, toQColor(palette.mutedTextColor()), icon.width(),
                                             painter->device()->devicePixelRatioF()));
    }
    const int width = room.width();
    // Measured with the real line count so that short texts are centred. With a line height of 18
    // and two lines allowed, the row is 36 + 22 = 58 high and the head 52; a text that fits on one
    // line then starts (52 - 18) / 2 = 17 below the top.
    const int block = blockHeight(row, option.font, width, true);
    int y = room.top() + std::max(8, (room.height() - block) / 2);
    const QFont base = option.font;
    for (const CardLine& line : row.lines) {
        const int h = lineHeight(line, base);
        if (line.spans.size() == 1) {
            const CardSpan& span = line.spans.first();
            const QFont f = fontOf(span, base);
            painter->setFont(f);
            painter->setPen(colourOf(span, palette));
            // Takes the same arguments as the call in blockHeight(); if they differed, the block
            // would no longer match the height it was centred by.
            for (const QString& part : wrapped(span.text, f, width, line.lines, line.elide)) {
                painter->drawText(QRect(room.left(), y, width, h), Qt::AlignLeft | Qt::AlignVCenter, part);
                y += h;
            }
        } else {
            int x = room.left();
            for (const CardSpan& span : line.spans) {
                const QFont f = fontOf(span, base);
                const QFontMetrics fm(f);
                // What the earlier spans left over. In a room of 200, a first span of 195 plus the
                // gap of 10 leaves -5, and the spans after it are dropped.
                const int left = room.left() + width - x;
                if (left <= 0)
                    break;
                const QString shown = fm.elidedText(span.text, line.elide, left);
                painter->setFont(f);
                painter->setPen(colourOf(span, palette));
                painter->drawText(QRect(x, y, left, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
                x += fm.horizontalAdvance(shown) + 10;
            }
            y += h;
        }
        y += kLineGap;
    }
    if (row.busyText) {
        const int h = option.fontMetrics.height();
        const QColor accent = toQColor(palette.accentColor());
        painter->setPen(outline(accent, 2));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring(room.left() + 1, y + (h - 12) / 2.0, 12, 12);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise: this starts at the top and
        // runs clockwise for three quarters of the circle.
        painter->drawArc(ring, 90 * 16, -270 * 16);
        painter->setFont(base);
        // The 18 clears the ring: 1 of inset, 12 across and a gap of 5.
        painter->drawText(QRect(room.left() + 18, y, std::max(0, width - 18), h), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(*row.busyText, Qt::ElideRight, std::max(0, width - 18)));
    }
    painter->restore();
}

// Turns a left-button release into one hit signal. A press is reported as handled but does
// nothing, and the rectangles are computed again from the row as it is at release.
bool CardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* rows = qobject_cast<const CardListModel*>(model);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!rows || index.row() >= rows->rows().size() || mouse->button() != Qt::LeftButton)
        return false;
    const CardRow& row = rows->rows()[index.row()];
    if (row.ownHeight)
        return false;
    const QPoint at = mouse->position().toPoint();
    // The lower edge of the head as parts() computes it; 3 is the card's bottom margin.
    if (at.y() > option.rect.bottom() - 3 - row.extraHeight)
        return false;  // the page's own part of the row
    // The starting value holds for a click that meets no part, and for one on a tag, which has no
    // branch below.
    CardHit hit{CardHit::Kind::row, 0};
    for (const Part& p : parts(option.rect, row, option.fontMetrics)) {
        if (!p.rect.contains(at))
            continue;
        if (p.hit.kind == CardHit::Kind::check) {
            // A disabled part replaces the row hit with a default one, so the click is not taken
            // as one on the card behind it.
            hit = row.checkEnabled ? p.hit : CardHit{};
        } else if (p.hit.kind == CardHit::Kind::button) {
            const auto button = std::find_if(row.buttons.cbegin(), row.buttons.cend(),
                                             [&p](const CardButton& b) { return b.id == p.hit.button; });
            // While the list is busy the buttons do not respond, but the check box still does.
            hit = button != row.buttons.cend() && button->enabled && !rows->busy() ? p.hit : CardHit{};
        }
        break;
    }
    if (hit.kind != CardHit::Kind::none)
        emit this->hit(index.row(), hit, mouse->modifiers());
    return true;
}

bool CardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    const auto* rows = qobject_cast<const CardListModel*>(index.model());
    if (!rows || index.row() >= rows->rows().size() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    for (const Part& p : parts(option.rect, rows->rows()[index.row()], option.fontMetrics))
        if (p.rect.contains(event->pos()) && !p.hint.isEmpty()) {
            // Passing the part's rectangle makes Qt hide the tip once the pointer leaves that
            // part.
            QToolTip::showText(event->globalPos(), p.hint, view->viewport(), p.rect);
            return true;
        }
    // Reached over gaps and over parts without a hint, so a tip from a neighbouring part does not
    // linger.
    QToolTip::hideText();
    return true;
}

CardList::CardList(bool uniformRows, QWidget* parent)
    : QWidget(parent), m_model(new CardListModel(this)), m_delegate(new CardDelegate(this))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_noticeHost = new QWidget(this);
    auto* notices = new QVBoxLayout(m_noticeHost);
    notices->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_noticeHost);

    m_selectBar = new QWidget(this);
    m_selectLayout = new QHBoxLayout(m_selectBar);
    m_selectLayout->setContentsMargins(0, 0, 0, 0);
    m_selectAll = new QCheckBox(m_selectBar);
    m_selectAll->setTristate(true);
    m_selectedCount = new QLabel(m_selectBar);
    m_selectedCount->setForegroundRole(QPalette::PlaceholderText);
    m_selectLayout->addWidget(m_selectAll);
    m_selectLayout->addWidget(m_selectedCount, 1);
    m_column->addWidget(m_selectBar);
    m_column->addWidget(new Divider(Qt::Horizontal, this));
    // Three at this point: notices, select bar and divider. Widgets added above the list go in
    // from here on.
    m_aboveAt = m_column->count();

    auto* states = new QWidget(this);
    m_stack = new QStackedLayout(states);
    m_view = new QListView(states);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // With uniform sizes the view takes one row's height for all of them, so lists with row
    // widgets or extra heights need this off.
    m_view->setUniformItemSizes(uniformRows);
    // Selected cards come from the set given to setMarks(), not from the view's own selection.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setMouseTracking(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    // The cards sit on the page itself, not on a list-coloured panel.
    m_view->viewport()->setAutoFillBackground(false);
    // The rows' text follows the kit's scale, as the select bar's buttons do.
    watchUiScale(m_view, [view = m_view](const UiScale& s) {
        QFont f = view->font();
        f.setPointSizeF(s.fontSize(11));
        setScaledFont(view, f);
    });
    // The first widget in a stacked layout becomes the current one, so the list shows until a
    // state is chosen.
    m_stack->addWidget(m_view);
    m_column->addWidget(states, 1);
    m_view->viewport()->installEventFilter(this);
}

// Puts a real widget in place of the painted card and records its height in the row. The row must
// already be in the model; an invalid one is ignored, and the widget is then not taken over.
void CardList::setRowWidget(int row, QWidget* widget)
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid())
        return;
    m_view->setIndexWidget(index, widget);
    CardRow value = m_model->rows()[row];
    // Leaves out the same 4 pixels on the right as the painted cards do.
    const int width = m_view->viewport()->width() - 4;
    value.ownHeight = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    m_model->replaceRow(row, std::move(value));
    // Needed because replaceRow() does not announce a new ownHeight as a size change.
    m_view->doItemsLayout();
}

void CardList::fitRowWidgets()
{
    bool changed = false;
    const int width = m_view->viewport()->width() - 4;
    for (int row = 0; row < m_model->rows().size(); ++row) {
        if (!m_model->rows()[row].ownHeight)
            continue;
        QWidget* widget = m_view->indexWidget(m_model->index(row));
        if (!widget)
            continue;
        const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        // Rows that keep their height are skipped, and the layout runs once after the loop, not
        // once for each row.
        if (height == *m_model->rows()[row].ownHeight)
            continue;
        CardRow value = m_model->rows()[row];
        value.ownHeight = height;
        m_model->replaceRow(row, std::move(value));
        changed = true;
    }
    if (changed)
        m_view->doItemsLayout();
}

bool CardList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && m_view->viewport()->width() != m_rowWidth) {
        // Stored before refitting: the new layout can show or hide the scroll bar and so resize
        // the viewport again from within this call. A resize that changes only the height does not
        // get here.
        m_rowWidth = m_view->viewport()->width();
        fitRowWidgets();
    }
    return QWidget::eventFilter(watched, event);
}

QVBoxLayout* CardList::noticeLayout() const
{
    return static_cast<QVBoxLayout*>(m_noticeHost->layout());
}

void CardList::addSelectAction(KitButton* button)
{
    button->setParent(m_selectBar);
    button->setDesignFontSize(11);
    // Lands after the count label, whose stretch pushes the actions to the far end of the bar.
    m_selectLayout->addWidget(button);
}

void CardList::addAboveList(QWidget* widget)
{
    widget->setParent(this);
    // The position moves on with each insert, so widgets appear in the order they were added: the
    // first at 3, the next at 4, and the list after them.
    m_column->insertWidget(m_aboveAt++, widget);
}

void CardList::setLoadingState(QWidget* state)
{
    m_loading = state;
    m_stack->addWidget(state);
}

void CardList::setLoadingRing()
{
    // Made without a parent; adding it to the stack gives it one.
    auto* state = new QWidget;
    auto* column = new QVBoxLayout(state);
    column->addStretch(1);
    column->addWidget(new ProgressRing(state), 0, Qt::AlignHCenter);
    column->addStretch(1);
    setLoadingState(state);
}

void CardList::setEmptyState(QWidget* state)
{
    m_empty = state;
    m_stack->addWidget(state);
}

void CardList::addState(QWidget* state)
{
    m_stack->addWidget(state);
}

void CardList::showState(QWidget* state)
{
    // The widget must already be in the stack, for example through addState().
    m_stack->setCurrentWidget(state);
}

void CardList::showState(Shown shown)
{
    // A state for which no widget was set falls back to the list.
    QWidget* target = shown == Shown::loading && m_loading ? m_loading
                      : shown == Shown::empty && m_empty   ? m_empty
                                                           : m_view;
    m_stack->setCurrentWidget(target);
}

void CardList::setSelectionCount(int selected, int total)
{
    // Zero is tested first, so an empty list (0 of 0) shows an unticked box; 3 of 5 shows the
    // partial state. Setting it from code emits the box's state change signals but not clicked().
    m_selectAll->setCheckState(selected == 0 ? Qt::Unchecked : selected == total ? Qt::Checked : Qt::PartiallyChecked);
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(selected));
}

}  // namespace pel
