// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/ReviewListView.h"
#include "views/review/ReviewEnums.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>

namespace pel::views {

namespace {

// Starts above Qt::UserRole so it cannot collide with Qt's own roles; data() answers it with the
// same text as Qt::DisplayRole.
enum Role { TitleRole = Qt::UserRole + 1 };

// Walks the fixed display order instead of the list passed in, so two items with the same reasons
// read the same however those were collected. A reason absent from that order is not shown, and an
// empty list gives an empty string.
QString reasonLabels(const QList<ReviewReason>& reasons)
{
    QStringList out;
    for (const ReviewReason r : reviewReasonDisplayOrder())
        if (reasons.contains(r))
            out << reviewReasonLabel(r);
    return out.join(QStringLiteral(" · "));
}

// Union of the items' reasons, each kept once in first-seen order. That order does not reach the
// screen, because reasonLabels() sorts the result again.
QList<ReviewReason> groupReasons(const ReviewGroup& g)
{
    QList<ReviewReason> out;
    for (const ReviewItem& i : g.items)
        for (const ReviewReason r : i.reasons)
            if (!out.contains(r))
                out << r;
    return out;
}

}  // namespace

// Light amber for dark backgrounds and dark brown for light ones, to keep the reason line readable
// on both.
QColor reviewReasonColor(bool dark)
{
    return dark ? QColor(252, 211, 77) : QColor(146, 64, 14);
}

int ReviewListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: group headers and items are sibling rows, so a valid parent has no
    // children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // An entry without a group must carry an item; the title lookup below dereferences it
    // unchecked.
    const ReviewListEntry& e = m_entries[index.row()];
    if (role == Qt::DisplayRole || role == TitleRole)
        return e.group ? e.group->label : reviewItemTitle(*e.item);
    if (role == Qt::ToolTipRole && e.item)
        return e.item->path;
    return {};
}

// The reset invalidates the indexes a view holds. m_selection is keyed by path and is left alone
// here, so an item that comes back in another row is still selected.
void ReviewListModel::setEntries(QList<ReviewListEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// Linear search for the first row showing this path. Headers are skipped, so an item present only
// inside a header's group gives -1.
int ReviewListModel::rowOfPath(const QString& path) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].item && m_entries[i].item->path == path)
            return i;
    return -1;
}

void ReviewListModel::setSelection(const QSet<QString>& paths)
{
    m_selection = paths;
    // The whole range is repainted because a header's box depends on the selection as well. An
    // empty model has no last row to name, hence the guard.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

// Derived from the group's own items, not from the rows shown. With 2 of 3 paths selected it is
// partially checked, with 3 checked; an empty group is unchecked because zero is tested first.
Qt::CheckState ReviewListModel::groupCheck(const ReviewGroup& group) const
{
    qsizetype n = 0;
    for (const ReviewItem& i : group.items)
        if (m_selection.contains(i.path))
            ++n;
    return n == 0 ? Qt::Unchecked : (n == group.items.size() ? Qt::Checked : Qt::PartiallyChecked);
}

ReviewRowGeometry ReviewRowGeometry::of(const QRect& rowRect, const ReviewListEntry& entry)
{
    // Must stay the same inset as in paint(), which places its text relative to these rects. For a
    // row 400 wide starting at x 0, r spans 4 to 395, the folder button starts at 367 and the open
    // button at 339.
    const QRect r = rowRect.adjusted(4, 2, -4, -2);
    ReviewRowGeometry g;
    if (entry.group) {
        g.box = QRect(r.left() + 26, r.center().y() - 8, 16, 16);
        return g;
    }
    g.box = QRect(r.left() + (entry.insideGroup ? 28 : 10), r.top() + 6, 16, 16);
    g.folderButton = QRect(r.right() - 28, r.center().y() - 12, 24, 24);
    g.openButton = g.folderButton.translated(-28, 0);
    return g;
}

QSize ReviewRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked, so the delegate only works on a view whose model is a ReviewListModel
    // itself, not a proxy around one.
    const auto* model = static_cast<const ReviewListModel*>(index.model());
    const bool header = model->entry(index.row()).group.has_value();
    const int line = option.fontMetrics.height();
    // Two text lines for a header, three for an item, plus padding. At a line height of 16 that is
    // 42 and 62; adding a line in paint() means raising this too.
    return {200, header ? line * 2 + 10 : line * 3 + 14};
}

void ReviewRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const ReviewListModel*>(index.model());
    const ReviewListEntry& e = model->entry(index.row());
    const KitTheme& theme = KitTheme::current();
    const AppPalette& p = theme.palette();
    // Pen, brush and font change below, so both ways out, the header's early return and the end,
    // must restore the painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(4, 2, -4, -2);
    const bool selected = e.item && model->isSelected(e.item->path);
    if (selected || (option.state & QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(toQColor(selected ? p.subtleFillColor() : p.hoverFillColor()));
        painter->drawRoundedRect(r, 4, 4);
    }
    const QColor primary = toQColor(p.primaryTextColor());
    const QColor muted = toQColor(p.mutedTextColor());
    const QColor reason = reviewReasonColor(p.isDark());
    const int line = option.fontMetrics.height();
    const ReviewRowGeometry geometry = ReviewRowGeometry::of(option.rect, e);
    const auto drawBox = [&](Qt::CheckState state) {
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its
        // straight edges sharp.
        const QRectF b = QRectF(geometry.box).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(state == Qt::Unchecked ? muted : toQColor(p.accentColor()));
        painter->setBrush(state == Qt::Unchecked ? Qt::NoBrush : QBrush(toQColor(p.accentColor())));
        painter->drawRoundedRect(b, 3, 3);
        if (state == Qt::Unchecked)
            return;
        QPen ink(p.isDark() ? QColor(Qt::black) : QColor(Qt::white), 2);
        painter->setPen(ink);
        const QPointF c = b.center();
        if (state == Qt::PartiallyChecked)
            painter->drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
        else
            painter->drawPolyline(QPolygonF{{c.x() - 4, c.y()}, {c.x() - 1, c.y() + 3}, {c.x() + 4, c.y() - 3}});
    };
    QFont bold = option.font;
    bold.setBold(true);
    if (e.group) {
        painter->setPen(muted);
        painter->drawText(QRect(r.left() + 8, r.top(), 16, r.height()), Qt::AlignVCenter,
                          e.unfolded ? QStringLiteral("▾") : QStringLiteral("▸"));
        drawBox(model->groupCheck(*e.group));
        const int left = geometry.box.right() + 10;
        const int width = r.right() - left - 8;
        painter->setFont(bold);
        painter->setPen(primary);
        const QString head =
            e.group->label + QStringLiteral("  ·  ") + countWithNoun(e.group->items.size(), QStringLiteral("item"));
        painter->drawText(QRect(left, r.top() + 4, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(head, Qt::ElideRight, width));
        painter->setFont(option.font);
        painter->setPen(reason);
        painter->drawText(QRect(left, r.top() + 4 + line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(reasonLabels(groupReasons(*e.group)), Qt::ElideRight, width));
        painter->restore();
        return;
    }
    const ReviewItem& item = *e.item;
    drawBox(model->isSelected(item.path) ? Qt::Checked : Qt::Unchecked);
    const int indent = geometry.box.right() + 10 - r.left();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // On hover the text stops 4 pixels before the open button, so it is elided anew instead of
    // running under the icons. In a 400 wide row outside a group the width drops from 348 to 296.
    const int width = (hovered ? geometry.openButton.left() - 4 : r.right() - 8) - (r.left() + indent);
    if (hovered) {
        const int dpr = int(painter->device()->devicePixelRatioF());
        painter->drawPixmap(geometry.openButton.adjusted(4, 4, -4, -4),
                            kitIconPixmap(QStringLiteral("eye"), muted, 16, dpr));
        painter->drawPixmap(geometry.folderButton.adjusted(4, 4, -4, -4),
                            kitIconPixmap(QStringLiteral("folder"), muted, 16, dpr));
    }
    QString title = reviewItemTitle(item);
    if (const std::optional<QString> code = episodeCode(item))
        title += QStringLiteral("  ") + *code;
    painter->setFont(bold);
    painter->setPen(primary);
    painter->drawText(QRect(r.left() + indent, r.top() + 4, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(title, Qt::ElideRight, width));
    painter->setFont(option.font);
    painter->setPen(muted);
    // Elided in the middle so that both the start of the file name and its extension stay visible.
    painter->drawText(QRect(r.left() + indent, r.top() + 4 + line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(item.fileName, Qt::ElideMiddle, width));
    painter->setPen(reason);
    painter->drawText(QRect(r.left() + indent, r.top() + 4 + 2 * line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(reasonLabels(item.reasons), Qt::ElideRight, width));
    painter->restore();
}

}  // namespace pel::views
