// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/ShrinkListView.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Shows the library's savings estimates as one scrolling page: a tile per kind, a filter toolbar,
// a bar for ticked photos and rows painted by a delegate. Setters and ticks only record what is
// wanted and call rebuild, which packs it into a request for a LatestWalk. The resulting digest
// comes back to present, which updates the tiles, the model, the photo bar and the empty text
// together. Rows are addressed by their index into the estimate list, so an index list is only
// meaningful with the list it was made from. The delegate asks the view for ticks, blocked reasons
// and queue status while painting, so a change in those needs a repaint and not new rows.
constexpr int kRowPad = 10;
constexpr int kTickSize = 18;

// The palette is read on each call, so colours taken from it follow a theme change at the next
// repaint. A kind other than the three tested here gets the accent colour.
QColor kindColour(const QString& kind)
{
    const AppPalette& pal = KitTheme::current().palette();
    if (kind == QLatin1String("tv"))
        return QColor(0xd9, 0x9a, 0x1e);
    if (kind == QLatin1String("home"))
        return QColor(0xe0, 0x6c, 0x2a);
    if (kind == QLatin1String("photo"))
        return toQColor(pal.successTextColor());
    return toQColor(pal.accentColor());
}

// A tile per kind: the count, what it counts and a line under it; the chosen
// one is outlined and lightly filled in its kind's colour.
class KindTile : public QAbstractButton {
public:
    KindTile(QString kind, QWidget* parent) : QAbstractButton(parent), m_kind(std::move(kind))
    {
        setObjectName(QStringLiteral("kind-tile-") + m_kind);
        // The chosen look comes from present and not from the button's own checked state, so a
        // click changes nothing on the tile until the filter has been applied.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(12, 10, 12, 10);
        col->setSpacing(2);
        m_number = new QLabel(this);
        m_label = new QLabel(this);
        m_sub = new QLabel(this);
        for (QLabel* l : {m_number, m_label, m_sub}) {
            // Without this the labels, which cover most of the tile, would take the mouse events
            // and the button under them would not be clicked.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            l->setWordWrap(true);
            col->addWidget(l);
        }
        // Takes up spare height, so the three texts stay at the top when a neighbouring tile in
        // the row is taller.
        col->addStretch(1);
        styleLabel(m_number, 18, TextTone::Primary, QFont::Bold);
        styleLabel(m_label, 10, TextTone::Primary, QFont::DemiBold);
        styleLabel(m_sub, 9, TextTone::Muted);
        setMinimumWidth(110);
    }
    void present(const KindTileText& t, bool chosen)
    {
        m_number->setText(t.number);
        m_label->setText(t.label);
        m_sub->setText(t.sub);
        m_chosen = chosen;
        update();
    }
    const QString& kind() const { return m_kind; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // The labels wrap, so a narrower tile needs more height; the layout is asked for it so that
    // wrapped text is not cut off.
    int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette& pal = KitTheme::current().palette();
        const QColor colour = kindColour(m_kind);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        QColor fill = toQColor(pal.cardBackgroundColor());
        // The tint is only 14% opaque, so the normal card fill is laid down first and the tint
        // goes over it. A chosen tile keeps this fill under the pointer, as the hover fill is used
        // only for the others.
        if (m_chosen) {
            QColor tint = colour;
            tint.setAlphaF(0.14);
            p.fillPath(card, fill);
            fill = tint;
        } else if (underMouse()) {
            fill = toQColor(pal.hoverFillColor());
        }
        p.fillPath(card, fill);
        p.setPen(QPen(m_chosen ? colour : toQColor(pal.borderColor()), m_chosen ? 2 : 1));
        p.drawPath(card);
        // The kind's colour as a strip on the left.
        QPainterPath strip;
        strip.addRoundedRect(QRectF(4, 10, 3, height() - 20), 1.5, 1.5);
        p.fillPath(strip, colour);
    }
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        // paintEvent reads underMouse only when it runs, so entering and leaving each ask for a
        // repaint.
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QString m_kind;
    QLabel* m_number;
    QLabel* m_label;
    QLabel* m_sub;
    bool m_chosen = false;
};

// A control's text at a design size, through the interface scale.
void scaleFont(QWidget* w, double points, std::function<void()> after = {})
{
    // `after` runs once the new font is set, so a callback that measures the widget's font gets
    // the scaled size.
    watchUiScale(w, [w, points, after](const UiScale& s) {
        QFont f = w->font();
        f.setPointSizeF(s.fontSize(points));
        w->setFont(f);
        if (after)
            after();
    });
}

// The page scrolls, not the rows: a turn of the wheel over them goes to the page.
class RowsView : public QListView {
public:
    using QListView::QListView;

protected:
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

// Up to `lines` lines of `text` wrappedLines into `width`, the last one elided.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int lines)
{
    // Empty text or a width of zero or less gives no lines at all, so a caller's loop simply draws
    // nothing.
    QStringList out;
    if (text.isEmpty() || width <= 0)
        return out;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        // An invalid line means the text has run out, so short text gives fewer than `lines`
        // entries.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // On the last permitted line with text still left, everything from that line's start is
        // elided, not just the part that fitted, so the ellipsis appears at the right edge. With
        // two lines allowed and text enough for three, line one is its own part and line two is
        // the remainder cut to `width`. simplified() turns line breaks in that remainder into
        // spaces.
        if (out.size() == lines - 1 && line.textStart() + line.textLength() < text.size())
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        else
            out << part.trimmed();
    }
    layout.endLayout();
    return out;
}

// The places of one row's parts in view coordinates. A null `tick` or `button` means that the row
// has none; painting and mouse handling both use these same rectangles, so what is drawn is what
// can be clicked.
struct RowGeometry {
    QRect card;
    QRect tick;
    QRect button;
    QRect badge;
    QRect size;
    QRect text;
};

// Rows are painted and hit-tested here without a widget per row, which keeps a long list cheap.
// The row's action and its state are worked out anew each time from the estimate and the list's
// callbacks; nothing is cached.
class EstimateDelegate : public QStyledItemDelegate {
public:
    EstimateDelegate(ShrinkListView* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

    // The height depends on the font alone, which is what lets the view treat all rows as equal
    // and placeRows multiply it by the row count. It leaves room for one bold line and three small
    // ones: with heights of 17 and 15 that is 17 + 45 + 6 = 68, plus 26 for padding and gaps, so
    // 94. Smaller fonts stop at 84.
    static int rowHeight(const QFont& font)
    {
        QFont bold = font;
        bold.setBold(true);
        QFont small = font;
        small.setPointSizeF(font.pointSizeF() * 0.9);
        const int lines = QFontMetrics(bold).height() + 3 * QFontMetrics(small).height() + 6;
        return std::max(84, lines + 2 * kRowPad + 6);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The width is only a nominal hint; the height has to come from rowHeight, or the rows
        // would not add up to the fixed height that placeRows gives the view.
        return {300, rowHeight(option.font)};
    }

    // An empty result means the row has no button, and geometry then gives its space to the other
    // columns. `enabled` is written before the first return, so it is defined on each path;
    // callers can pass an uninitialised flag.
    QString buttonText(const db::FileSavingsEstimate& e, bool* enabled) const
    {
        *enabled = false;
        if (e.kind == QLatin1String("photo")) {
            if (!m_list->offersPictures())
                return {};
            *enabled = !m_list->blockedReason(e);
            return QStringLiteral("Convert\u2026");
        }
        // The queue status comes before the worthwhile test, so a queued file shows its status, as
        // a disabled button, even when its estimate says there is little to gain.
        if (const std::optional<QString> status = m_list->queueStatus(e))
            return *status;
        if (!e.notWorthwhile) {
            *enabled = true;
            return QStringLiteral("Transcode");
        }
        return {};
    }

    // Columns are cut from the right edge inwards: button, badge, size, and the text gets the
    // rest. For a video in a row 500 wide starting at 0, the inner area runs from 14 to 485; a 92
    // wide button starts at 394, the badge at 331, and 321 is left as the right edge. The size
    // column is (321 - 14) * 2 / 5 = 122 wide from 200, and the text gets 200 - 12 - 14 = 174.
    RowGeometry geometry(const QStyleOptionViewItem& option, const db::FileSavingsEstimate& e) const
    {
        RowGeometry g;
        g.card = option.rect.adjusted(4, 3, -4, -3);
        const QRect in = g.card.adjusted(kRowPad, kRowPad - 2, -kRowPad, -kRowPad + 2);
        int left = in.left();
        // Only photos can be ticked, and only when pictures are offered; other rows leave `tick`
        // null and start their text at the edge.
        if (e.kind == QLatin1String("photo") && m_list->offersPictures()) {
            g.tick = QRect(left, in.top() + 1, kTickSize, kTickSize);
            left += kTickSize + 10;
        }
        int right = in.right();
        bool enabled = false;
        const QString label = buttonText(e, &enabled);
        const QFontMetrics fm(option.font);
        if (!label.isEmpty()) {
            // The limits keep short labels pressable and stop a long queue status from eating the
            // row. A label 40 wide gives 68 and is raised to 92; one 200 wide gives 228, is held
            // at 170 and is elided when painted.
            const int w = std::clamp(fm.horizontalAdvance(label) + 28, 92, 170);
            // QRect's right() is left + width - 1, hence the + 1 when a rectangle is placed by its
            // right edge.
            g.button = QRect(right - w + 1, g.card.center().y() - 15, w, 30);
            right = g.button.left() - 10;
        }
        g.badge = QRect(right - 54 + 1, g.card.center().y() - 12, 54, 24);
        right = g.badge.left() - 10;
        // The size column gives way first on a narrow page.
        const int sizeWidth = std::clamp((right - left) * 2 / 5, 90, 220);
        g.size = QRect(right - sizeWidth + 1, in.top(), sizeWidth, in.height());
        // The floor of 40 keeps the width positive for eliding and wrapping when the page is very
        // narrow.
        g.text = QRect(left, in.top(), std::max(40, g.size.left() - 12 - left), in.height());
        return g;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast relies on the view being connected straight to a ShrinkRowsModel; with a proxy
        // model in between, both the type and the row number would be wrong.
        const auto* model = static_cast<const ShrinkRowsModel*>(index.model());
        const db::FileSavingsEstimate& e = model->estimateAt(index.row());
        const AppPalette& pal = KitTheme::current().palette();
        const RowGeometry g = geometry(option, e);
        const std::optional<QString> blocked = m_list->blockedReason(e);
        const ShrinkRowTexts t = shrinkRowTexts(e, e.kind == QLatin1String("photo") ? blocked : std::nullopt);
        const bool ticked = m_list->selection().contains(e.filePath);
        const QColor primary = toQColor(pal.primaryTextColor());
        const QColor muted = toQColor(pal.mutedTextColor());
        const QColor accent = toQColor(pal.accentColor());
        const QColor green = toQColor(pal.successTextColor());

        // The painter is shared by all rows of a repaint, so its pen, font and render hints are
        // put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(g.card), 7, 7);
        QColor fill = toQColor(pal.cardBackgroundColor());
        if (option.state & QStyle::State_MouseOver)
            fill = toQColor(pal.hoverFillColor());
        p->fillPath(card, fill);
        p->setPen(QPen(ticked ? accent : toQColor(pal.borderColor()), 1));
        p->drawPath(card);

        if (!g.tick.isNull()) {
            // A photo that is blocked still shows its box, with a muted outline in place of the
            // strong one.
            const bool can = !blocked;
            QPainterPath box;
            box.addRoundedRect(QRectF(g.tick).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            if (ticked) {
                p->fillPath(box, accent);
                p->setPen(QPen(contrastingTextColorFor(accent), 2));
                QPolygonF mark;
                mark << QPointF(g.tick.left() + 4, g.tick.center().y())
                     << QPointF(g.tick.left() + 8, g.tick.bottom() - 4)
                     << QPointF(g.tick.right() - 3, g.tick.top() + 4);
                p->drawPolyline(mark);
            } else {
                p->fillPath(box, toQColor(pal.controlFillColor()));
                p->setPen(QPen(can ? toQColor(pal.strongBorderColor()) : muted, 1));
                p->drawPath(box);
            }
        }

        QFont bold = option.font;
        bold.setBold(true);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.9);
        const QFontMetrics bfm(bold);
        const QFontMetrics sfm(small);
        int y = g.text.top();
        p->setFont(bold);
        p->setPen(primary);
        p->drawText(QRect(g.text.left(), y, g.text.width(), bfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    bfm.elidedText(t.title, Qt::ElideMiddle, g.text.width()));
        y += bfm.height() + 2;
        p->setFont(small);
        p->setPen(muted);
        p->drawText(QRect(g.text.left(), y, g.text.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(t.detail, Qt::ElideRight, g.text.width()));
        y += sfm.height() + 2;
        // The advice gives up its second line to the hardware note, so the text stays within the
        // three small lines that rowHeight allows: detail plus either two of advice or one of
        // advice and one of note.
        const int adviceLines = t.hardwareNote.isEmpty() ? 2 : 1;
        p->setPen(t.adviceAccent ? accent : muted);
        for (const QString& line : wrappedLines(t.advice, small, g.text.width(), adviceLines)) {
            p->drawText(QRect(g.text.left(), y, g.text.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += sfm.height();
        }
        if (!t.hardwareNote.isEmpty()) {
            p->setPen(QColor(0xd9, 0x9a, 0x1e));
            p->drawText(QRect(g.text.left(), y, g.text.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sfm.elidedText(t.hardwareNote, Qt::ElideRight, g.text.width()));
        }

        // The size column, right-aligned.
        y = g.size.top();
        p->setFont(bold);
        p->setPen(primary);
        p->drawText(QRect(g.size.left(), y, g.size.width(), bfm.height()), Qt::AlignRight | Qt::AlignVCenter,
                    t.currentSize);
        y += bfm.height() + 2;
        p->setFont(small);
        // Up to three small lines under the bold size, matching the room in rowHeight. An empty
        // one is skipped without moving `y`, so the next closes the gap.
        const std::pair<QString, QColor> lines[] = {
            {t.target, t.badgeMeasured ? accent : green}, {t.range, muted}, {t.basis, muted}};
        for (const auto& [text, colour] : lines) {
            if (text.isEmpty())
                continue;
            p->setPen(colour);
            p->drawText(QRect(g.size.left(), y, g.size.width(), sfm.height()), Qt::AlignRight | Qt::AlignVCenter,
                        sfm.elidedText(text, Qt::ElideRight, g.size.width()));
            y += sfm.height();
        }

        // The badge.
        const bool worth = !e.notWorthwhile;
        QPainterPath pill;
        pill.addRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        // The ink tells three cases apart: accent for a measured value, green for one that is not
        // measured, muted when converting is not worthwhile. The last also gets half the fill
        // strength, 0.08 against 0.16.
        QColor badgeInk = worth ? (t.badgeMeasured ? accent : green) : muted;
        QColor badgeFill = badgeInk;
        badgeFill.setAlphaF(worth ? 0.16 : 0.08);
        p->fillPath(pill, badgeFill);
        p->setFont(bold);
        p->setPen(badgeInk);
        p->drawText(g.badge, Qt::AlignCenter, t.badge);

        // The action.
        bool enabled = false;
        const QString label = buttonText(e, &enabled);
        if (!label.isEmpty()) {
            QPainterPath button;
            button.addRoundedRect(QRectF(g.button).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            if (enabled) {
                p->fillPath(button, accent);
                p->setPen(contrastingTextColorFor(accent));
            } else {
                p->fillPath(button, toQColor(pal.subtleFillColor()));
                p->setPen(QPen(toQColor(pal.borderColor()), 1));
                p->drawPath(button);
                p->setPen(muted);
            }
            p->setFont(option.font);
            p->drawText(g.button, Qt::AlignCenter,
                        QFontMetrics(option.font).elidedText(label, Qt::ElideRight, g.button.width() - 10));
        }
        p->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Actions fire on release of the left button; other events go to the base class, and a
        // release of another button does nothing here.
        if (event->type() != QEvent::MouseButtonRelease)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const db::FileSavingsEstimate& e = static_cast<const ShrinkRowsModel*>(model)->estimateAt(index.row());
        // The layout is computed again from the same option and estimate as in paint, so the hit
        // areas match the drawn ones, including a button whose label has changed since.
        const RowGeometry g = geometry(option, e);
        const QPoint at = mouse->position().toPoint();
        // The 18 pixel box accepts clicks 6 pixels beyond each side, so the target is 30 by 30. A
        // click on a blocked photo's box is still consumed, but changes no tick.
        if (!g.tick.isNull() && g.tick.adjusted(-6, -6, 6, 6).contains(at)) {
            if (!m_list->blockedReason(e))
                m_list->toggleTick(e.filePath);
            return true;
        }
        bool enabled = false;
        buttonText(e, &enabled);
        // A disabled button, such as one showing a queue status, does not react. pressRowAction
        // tests the conditions again, since a double click reaches it without passing through
        // here.
        if (enabled && g.button.contains(at)) {
            m_list->pressRowAction(index.row());
            return true;
        }
        return false;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (!index.isValid())
            return false;
        const db::FileSavingsEstimate& e = static_cast<const ShrinkRowsModel*>(index.model())->estimateAt(index.row());
        const RowGeometry g = geometry(option, e);
        // The full path is the default tip, because the row shows only a shortened title. Only the
        // button of a row that is not a photo replaces it, with the queue hint or with the
        // recommendation in full, which the row may have elided.
        QString tip = e.filePath;
        if (g.button.contains(event->pos()) && e.kind != QLatin1String("photo")) {
            if (m_list->queueStatus(e))
                tip = QStringLiteral("Already converting. Follow it under Queue or Processing.");
            else if (!e.notWorthwhile)
                tip = e.recommendation;
        }
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }

private:
    static QColor contrastingTextColorFor(const QColor& c) { return toQColor(contrastingTextColor(fromQ(c))); }
    static ColorF fromQ(const QColor& c) { return ColorF{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }
    ShrinkListView* m_list;
};

}  // namespace

// --- rows -------------------------------------------------------------------

void ShrinkRowsModel::setRows(const QList<db::FileSavingsEstimate>& estimates, const QList<int>& rows)
{
    // Estimates and row indexes are swapped inside one reset, because the indexes belong to
    // exactly that list; a view that read between the two swaps could reach a wrong or absent
    // entry. The old lists are let go only after the reset has ended.
    beginResetModel();
    QList<db::FileSavingsEstimate> oldEstimates = std::exchange(m_estimates, estimates);
    QList<int> oldRows = std::exchange(m_rows, rows);
    endResetModel();
    db::releaseOffInterfaceThread(std::make_pair(std::move(oldEstimates), std::move(oldRows)));
}

int ShrinkRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ShrinkRowsModel::data(const QModelIndex& index, int role) const
{
    // These roles serve users of the model other than the delegate, which reads the estimate
    // directly. A row beyond the end gives an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const db::FileSavingsEstimate& e = estimateAt(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.fileName;
        case Qt::ToolTipRole: return e.filePath;
        default: return {};
    }
}

// --- the list ---------------------------------------------------------------

ShrinkListView::ShrinkListView(ShrinkListActions actions, QWidget* parent)
    : QScrollArea(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("shrink-list"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("shrink-list-page"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(0, 0, 8, 8);
    m_column->setSpacing(10);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // The tiles are made in the order of shrinkKinds(), and present pairs them with the digest's
    // tallies by position, so the two orders must agree. `kind` is captured by copy, as the loop
    // variable is gone when a click comes.
    for (const QString& kind : shrinkKinds()) {
        auto* tile = new KindTile(kind, page);
        connect(tile, &QAbstractButton::clicked, this, [this, kind] { pressKind(kind); });
        tiles->addWidget(tile, 1);
        m_tiles << tile;
    }
    m_column->addLayout(tiles);

    auto* toolbar = new QWidget(page);
    auto* flow = new FlowLayout(toolbar, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_text = new TextBox(QStringLiteral("Filter by file name…"), toolbar);
    m_text->setObjectName(QStringLiteral("shrink-filter"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(200);
    flow->addWidget(m_text);
    auto* sortBox = new QWidget(toolbar);
    auto* sortRow = new QHBoxLayout(sortBox);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(6);
    auto* sortLabel = new QLabel(QStringLiteral("Sort"), sortBox);
    styleLabel(sortLabel, 10, TextTone::Secondary);
    sortRow->addWidget(sortLabel);
    m_sort = new ComboBox(sortBox);
    m_sort->setObjectName(QStringLiteral("shrink-sort"));
    // The position of an entry is cast to ShrinkListSort and back, so these texts must stay in the
    // order of that enum.
    m_sort->addItems(
        {QStringLiteral("Biggest saving first"), QStringLiteral("Largest file first"), QStringLiteral("Name A–Z")});
    sortRow->addWidget(m_sort);
    flow->addWidget(sortBox);
    m_everything = new QCheckBox(toolbar);
    m_everything->setObjectName(QStringLiteral("shrink-show-everything"));
    flow->addWidget(m_everything);
    m_everyKind = new KitButton(QStringLiteral("Show every kind"), KitButton::Kind::Standard, toolbar);
    m_everyKind->setObjectName(QStringLiteral("shrink-every-kind"));
    flow->addWidget(m_everyKind);
    m_column->addWidget(toolbar);

    m_photoBar = new QWidget(page);
    auto* bar = new QHBoxLayout(m_photoBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(10);
    m_photoBox = new QCheckBox(m_photoBar);
    m_photoBox->setObjectName(QStringLiteral("shrink-photo-box"));
    // The third state stands for some, but not all, of the shown photos being ticked.
    m_photoBox->setTristate(true);
    bar->addWidget(m_photoBox);
    m_convert = new KitButton(QString(), KitButton::Kind::Accent, m_photoBar);
    m_convert->setObjectName(QStringLiteral("shrink-convert-photos"));
    m_convert->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    bar->addWidget(m_convert);
    m_photoHint = new QLabel(
        QStringLiteral("Tick photos to make web images, thumbnails or icons from them, or to shrink them in place."),
        m_photoBar);
    m_photoHint->setWordWrap(true);
    styleLabel(m_photoHint, 9, TextTone::Muted);
    bar->addWidget(m_photoHint, 1);
    bar->addStretch(0);
    m_column->addWidget(m_photoBar);

    m_model = new ShrinkRowsModel(this);
    m_rows = new RowsView(page);
    m_rows->setObjectName(QStringLiteral("shrink-rows"));
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(new EstimateDelegate(this, m_rows));
    // Lets the view ask for one size and use it for every row, which holds because rowHeight looks
    // at nothing but the font.
    m_rows->setUniformItemSizes(true);
    // Needed for the hover fill: without tracking, moves with no button held are not reported to
    // the view.
    m_rows->setMouseTracking(true);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    // The view is as tall as all its rows together, so the surrounding scroll area is the one that
    // scrolls.
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setContextMenuPolicy(Qt::CustomContextMenu);
    m_rows->viewport()->setAutoFillBackground(false);
    m_rows->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_column->addWidget(m_rows);
    m_empty = new QLabel(page);
    m_empty->setObjectName(QStringLiteral("shrink-empty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMargin(24);
    styleLabel(m_empty, 11, TextTone::Muted);
    m_column->addWidget(m_empty);
    m_column->addStretch(1);
    setWidget(page);

    scaleFont(m_everything, 10);
    scaleFont(m_photoBox, 10);
    // A new font changes the row height, so the view's fixed height is worked out again. placeRows
    // uses both the model and the view, so this has to come after they exist.
    scaleFont(m_rows, 10, [this] { placeRows(); });
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) { setFilterText(text); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) { setSort(ShrinkListSort(i)); });
    connect(m_everything, &QCheckBox::toggled, this, [this](bool on) { setShowEverything(on); });
    connect(m_everyKind, &QPushButton::clicked, this, [this] { setKindFilter(std::nullopt); });
    // Listens to clicked and not to a state signal, because present sets the check state from the
    // counts and that must not count as a press by the user.
    connect(m_photoBox, &QCheckBox::clicked, this, [this] { toggleShownPhotos(); });
    connect(m_convert, &QPushButton::clicked, this, [this] {
        if (m_actions.convertPictures)
            m_actions.convertPictures(tickedPhotos());
    });
    connect(m_rows, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_rows->indexAt(at);
        if (index.isValid() && m_actions.rowMenu)
            m_actions.rowMenu(m_model->estimateAt(index.row()), m_rows->viewport()->mapToGlobal(at));
    });
    // A double click stands for the row's button. Photo rows are left out, so quick clicks on
    // their tick boxes do not start a conversion.
    connect(m_rows, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_model->estimateAt(index.row()).kind != QLatin1String("photo"))
            pressRowAction(index.row());
    });
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { m_rows->viewport()->update(); });
    // Gives the tiles, labels and empty text their first content before any estimates have been
    // set.
    rebuild();
}

void ShrinkListView::setLeading(QWidget* leading)
{
    // The list owns the leading widget and deletes the former one first, so the argument must not
    // be the widget already set. Null just removes it; otherwise the new one goes above the tiles.
    delete m_leading;
    m_leading = leading;
    if (m_leading) {
        m_leading->setParent(widget());
        m_column->insertWidget(0, m_leading);
    }
}

void ShrinkListView::setEstimates(const QList<db::FileSavingsEstimate>& estimates)
{
    // Two lists sharing the same data are equal without looking at an element, which makes setting
    // an unchanged list again free.
    if (estimates.isSharedWith(m_wanted))
        return;
    // Comparing every estimate is itself a pass over the library: a large
    // list is compared on the pool, with the rest of the walk.
    if (estimates.size() < LatestWalk<ShrinkListDigest>::kAtOnce && estimates.size() == m_wanted.size() &&
        estimates == m_wanted)
        return;
    db::releaseOffInterfaceThread(std::exchange(m_wanted, estimates));
    // Stays set until a walk's result arrives, so a walk that replaces one still running also
    // knows that the list is new.
    m_newEstimates = true;
    rebuild();
}

void ShrinkListView::setAnalysing(bool analysing)
{
    if (analysing == m_analysing)
        return;
    m_analysing = analysing;
    rebuild();
}

void ShrinkListView::refreshStatuses()
{
    // The delegate asks for each status while it paints, so a repaint of the rows in sight is
    // enough and no walk is started.
    m_rows->viewport()->update();
}

void ShrinkListView::setKindFilter(const std::optional<QString>& kind)
{
    if (kind == m_filter.kind)
        return;
    m_filter.kind = kind;
    rebuild();
}

void ShrinkListView::pressKind(const QString& kind)
{
    // Pressing the chosen kind again clears the filter: with "tv" chosen, "tv" leads to no kind
    // and "photo" leads to "photo".
    setKindFilter(m_filter.kind == kind ? std::nullopt : std::optional(kind));
}

void ShrinkListView::setShowEverything(bool on)
{
    if (on == m_filter.showEverything)
        return;
    m_filter.showEverything = on;
    rebuild();
}

void ShrinkListView::setSort(ShrinkListSort sort)
{
    if (sort == m_filter.sort)
        return;
    m_filter.sort = sort;
    rebuild();
}

void ShrinkListView::setFilterText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Compared after trimming, so typing a space at either end starts no new walk.
    if (trimmed == m_filter.text)
        return;
    m_filter.text = trimmed;
    rebuild();
}

void ShrinkListView::toggleTick(const QString& path)
{
    // The tick is not applied here but queued; m_selection changes only when a digest arrives. The
    // path is copied before rebuild starts, as it may refer to a string inside the model's rows.
    m_tickChanges << ShrinkTickChange{path, false, {}, {}};
    rebuild();
}

void ShrinkListView::toggleShownPhotos()
{
    // The photos of the rows the user sees now, whatever comes in meanwhile.
    m_tickChanges << ShrinkTickChange{QString(), true, m_estimates, m_visible};
    rebuild();
}

QList<db::FileSavingsEstimate> ShrinkListView::tickedPhotos() const
{
    // Picked out by the walk, with the rows and ticks they stand for.
    QList<db::FileSavingsEstimate> out;
    // The indexes point into m_estimates; both are replaced in the same completion step of a walk,
    // so they fit each other whenever this is called.
    out.reserve(m_tickedPhotoRows.size());
    for (int i : m_tickedPhotoRows)
        out << m_estimates[i];
    return out;
}

std::optional<QString> ShrinkListView::blockedReason(const db::FileSavingsEstimate& e) const
{
    // No value means the file may be converted. Files that are not photos, and photos when no
    // callback was given, are never blocked.
    if (e.kind != QLatin1String("photo") || !m_actions.blockedReason)
        return std::nullopt;
    return m_actions.blockedReason(e);
}

std::optional<QString> ShrinkListView::queueStatus(const db::FileSavingsEstimate& e) const
{
    if (e.kind == QLatin1String("photo") || !m_actions.queueStatus)
        return std::nullopt;
    return m_actions.queueStatus(e.filePath);
}

void ShrinkListView::pressRowAction(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, not a reference: the callbacks below can lead to new estimates, and the model would
    // then drop the one being used. The guard above covers a row number that the model no longer
    // has.
    const db::FileSavingsEstimate e = m_model->estimateAt(row);
    if (e.kind == QLatin1String("photo")) {
        if (m_actions.convertPictures && !blockedReason(e))
            m_actions.convertPictures({e});
        return;
    }
    // Does nothing for a file that has a queue status or is not worthwhile, whichever way the row
    // was pressed.
    if (!queueStatus(e) && !e.notWorthwhile && m_actions.transcode)
        m_actions.transcode(e);
}

void ShrinkListView::rebuild()
{
    // With no kind chosen the comparison is false, so the checkbox for showing everything is
    // hidden only while photos alone are listed.
    const bool photoKind = m_filter.kind == QStringLiteral("photo");
    m_everything->setVisible(!photoKind);
    m_everyKind->setVisible(m_filter.kind.has_value());
    if (m_sort->currentIndex() != int(m_filter.sort)) {
        // The sort can also be set from code, so the box is brought into line here; blocking keeps
        // that from coming back as a choice by the user.
        const QSignalBlocker block(m_sort);
        m_sort->setCurrentIndex(int(m_filter.sort));
    }

    // The request holds both the wanted list and the one now shown, along with the pending tick
    // changes. The lists are implicitly shared, so filling it copies no estimates, and the work
    // then needs nothing from the view itself.
    ShrinkListRequest request;
    request.estimates = m_wanted;
    request.newEstimates = m_newEstimates;
    request.filter = m_filter;
    request.analysing = m_analysing;
    request.selection = m_selection;
    request.tickChanges = m_tickChanges;
    request.shownEstimates = m_estimates;
    request.shownRows = m_visible;
    // The larger list sets the size of the job, since the request carries both: clearing a list of
    // 20,000 still counts as 20,000, not 0.
    const qsizetype rows = std::max(m_wanted.size(), m_estimates.size());
    m_walk.run(
        rows,
        // The request goes with the walk: its last hold on an old list ends on the pool.
        [request = std::move(request)]() mutable {
            ShrinkListDigest digest = shrinkListDigest(request);
            request = ShrinkListRequest();
            return digest;
        },
        [this, estimates = m_wanted, changes = m_tickChanges.size()](ShrinkListDigest digest) {
            // What was asked for since is asked for again by the walk that overtook this one.
            db::releaseOffInterfaceThread(std::exchange(m_estimates, estimates));
            m_newEstimates = false;
            // New tick changes are added at the end, so the first `changes` entries are the ones
            // this walk has applied. If it took 2 and there are now 3, the third stays. The lower
            // bound of the two keeps the removal within the list.
            m_tickChanges.remove(0, std::min(changes, m_tickChanges.size()));
            present(std::move(digest));
        });
}

void ShrinkListView::present(ShrinkListDigest digest)
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        auto* tile = static_cast<KindTile*>(m_tiles[i]);
        tile->present(kindTileText(digest.tallies[i], m_analysing), m_filter.kind == tile->kind());
    }
    {
        // setChecked emits toggled, which is connected to setShowEverything; the blocker keeps
        // this update from looking like a press.
        const QSignalBlocker block(m_everything);
        m_everything->setChecked(m_filter.showEverything);
        m_everything->setText(showEverythingLabel(m_filter.showEverything, digest.littleToGain));
    }
    db::releaseOffInterfaceThread(std::exchange(m_selection, std::move(digest.selection)));
    // With unchanged rows the model is not reset and the view is only repainted, which is enough
    // to show new ticks. Otherwise the model is filled before placeRows, which takes its height
    // from the new row count.
    if (digest.rowsChanged) {
        db::releaseOffInterfaceThread(std::exchange(m_visible, std::move(digest.rows)));
        m_model->setRows(m_estimates, m_visible);
        placeRows();
    } else {
        m_rows->viewport()->update();
    }

    db::releaseOffInterfaceThread(std::exchange(m_tickedPhotoRows, std::move(digest.tickedPhotoRows)));
    const int shownPhotos = digest.shownPhotos;
    const int ticked = digest.tickedPhotos;
    m_photoBar->setVisible(shownPhotos > 0 && offersPictures());
    m_photoBox->setText(photoSelectionText(ticked, shownPhotos));
    // None ticked is tested first, so 0 of 0 gives an empty box and not a full one. 3 of 3 is
    // checked and 2 of 3 is partial.
    m_photoBox->setCheckState(ticked == 0 ? Qt::Unchecked : ticked == shownPhotos ? Qt::Checked : Qt::PartiallyChecked);
    m_convert->setText(convertPhotosLabel(ticked));
    m_convert->setEnabled(ticked > 0);
    m_photoHint->setVisible(ticked == 0);

    m_empty->setVisible(m_visible.isEmpty());
    if (m_visible.isEmpty())
        m_empty->setText(digest.emptyText);
}

void ShrinkListView::placeRows()
{
    // The rows take their whole height; the page scrolls them. Drawing stays
    // with the rows in sight.
    const int rows = m_model->rowCount();
    const int height = rows * EstimateDelegate::rowHeight(m_rows->font());
    // The cap is half of QWIDGETSIZE_MAX, 8388607 pixels, which at 84 pixels a row is about 99,864
    // rows. With no rows the view is hidden, leaving its place to the empty text.
    m_rows->setFixedHeight(std::min(height, QWIDGETSIZE_MAX / 2));
    m_rows->setVisible(rows > 0);
}

}  // namespace pel
