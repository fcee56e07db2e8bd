// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/RunQueueRows.h"

#include "pipelines/run/PipelineRunQueue.h"
#include "pipelines/run/RunTexts.h"

#include "core/ui/KitTheme.h"

#include <QFileInfo>
#include <QPainter>

namespace pel {

// Presents the run queue as a two-level tree and paints its second level. The top rows come from
// m_visible, a list of queue indexes that is recomputed when the queue changes or another pipeline
// is shown; the child rows are the step preview of the parent's file, worked out on demand in
// previewLines(). Code that needs the queue entry of a row goes through entryIndexOf(), because
// row numbers and queue indexes differ as soon as entries are left out. PreviewLineDelegate reads
// the child rows through the model's custom roles and leaves the top rows to the base class.
RunQueueModel::RunQueueModel(PipelineRunQueue& queue, QObject* parent) : QAbstractItemModel(parent), m_queue(queue)
{
    m_visible = visibleEntries();
    connect(&queue, &PipelineRunQueue::changed, this, &RunQueueModel::refresh);
}

void RunQueueModel::setPreviewSource(std::optional<PipelineTemplate> shown, QList<RenameProfile> profiles)
{
    // The same pipeline with unchanged steps and profiles needs no reset; a reset would make an
    // attached view forget its opened rows and selection.
    const bool sameSteps = m_shown.has_value() == shown.has_value() &&
                           (!shown || (m_shown->id == shown->id && m_shown->stepsJson == shown->stepsJson));
    if (sameSteps && m_profiles == profiles)
        return;
    beginResetModel();
    m_shown = std::move(shown);
    m_profiles = std::move(profiles);
    m_visible = visibleEntries();
    endResetModel();
}

// With a pipeline shown the queue decides which entries belong to it; without one the row number
// and the queue index are the same.
QList<int> RunQueueModel::visibleEntries() const
{
    if (m_shown)
        return m_queue.indexesShownFor(m_shown->id);
    QList<int> all;
    for (int i = 0; i < m_queue.entries().size(); ++i)
        all << i;
    return all;
}

// The second bound matters when the queue has shrunk but refresh() has not yet run: m_visible may
// then still hold indexes past the end of the queue.
int RunQueueModel::entryIndexOf(int row) const
{
    if (row < 0 || row >= m_visible.size() || m_visible[row] >= m_queue.entries().size())
        return -1;
    return m_visible[row];
}

void RunQueueModel::refresh()
{
    const QList<int> visible = visibleEntries();
    const int rows = int(visible.size());
    // A changed list of indexes needs a full reset. If it is the same, only the contents of the
    // rows can differ, and dataChanged lets the view keep its opened rows.
    if (visible != m_visible) {
        beginResetModel();
        m_visible = visible;
        endResetModel();
        return;
    }
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

QModelIndex RunQueueModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return {};
    // The internal id tells the levels apart: 0 for a queue row, parent row + 1 for a preview
    // line. A line under row 2 carries 3, and parent() subtracts 1 to get back to row 2. Without
    // the + 1, children of row 0 would look like top rows.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex RunQueueModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

QList<StepPreviewLine> RunQueueModel::previewLines(int row) const
{
    const int entry = entryIndexOf(row);
    if (!m_shown || entry < 0)
        return {};
    const StepPreviewBlock block = previewQueuedFile(m_queue.entries()[entry], *m_shown, m_profiles);
    // A preview with nothing to list becomes a single dim line without a label, so the opened row
    // still says why.
    if (block.emptyText)
        return {StepPreviewLine{QString(), *block.emptyText, true}};
    return block.lines;
}

int RunQueueModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_visible.size());
    // Preview lines have no children, and only column 0 of a queue row does, as is usual for Qt
    // tree models.
    if (parent.internalId() != 0 || parent.column() != 0 || !m_shown)
        return 0;
    const qsizetype steps = m_shown->steps().size();
    // Counted from the steps alone, without building the preview: 3 steps give 4 rows, none gives
    // 1. Should the preview hold fewer lines, data() returns nothing for the rest.
    return steps == 0 ? 1 : int(steps) + 1;
}

int RunQueueModel::columnCount(const QModelIndex&) const
{
    return 3;
}

QVariant RunQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* titles[] = {"File", "State", "Details"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

QVariant RunQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != 0) {
        if (index.column() != 0)
            return {};
        // The whole preview of the file is built again for each role asked of a line, so
        // previewQueuedFile() has to stay cheap.
        const QList<StepPreviewLine> lines = previewLines(int(index.internalId() - 1));
        if (index.row() >= lines.size())
            return {};
        const StepPreviewLine& line = lines[index.row()];
        switch (role) {
            case Qt::DisplayRole: return line.value;
            case Qt::ToolTipRole: return line.label;
            case Qt::UserRole: return line.label;
            case kDimRole: return line.dim;
            case kBranchRole: return line.branch;
            case kHighlightRole: return line.highlighted;
            default: return {};
        }
    }
    const int entry = entryIndexOf(index.row());
    if (entry < 0)
        return {};
    const RunQueueEntry& e = m_queue.entries()[entry];
    // The details column is cut at the card's width: its tooltip holds the whole text.
    if (role == Qt::ToolTipRole)
        return index.column() == 2 ? QVariant(queueRowDetails(e)) : QVariant(e.path);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case 0: return QFileInfo(e.path).fileName();
        case 1: return queueStateChipText(e);
        default: return queueRowDetails(e);
    }
}

// Draws a preview line as label and value side by side. The pen, font and painter state are saved
// and restored, since the view uses the same painter for the cells that follow.
void PreviewLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.parent().isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const AppPalette& p = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    const QColor muted = toQColor(p.mutedTextColor());
    const bool dim = index.data(RunQueueModel::kDimRole).toBool();
    const bool branch = index.data(RunQueueModel::kBranchRole).toBool();
    const bool highlighted = index.data(RunQueueModel::kHighlightRole).toBool();
    painter->save();
    QRect r = option.rect.adjusted(4, 0, -4, 0);
    // A branch line moves in by 16 pixels, gets a bar 2 pixels wide, and its text starts 8 pixels
    // after the bar's left edge.
    if (branch) {
        r.adjust(16, 0, 0, 0);
        painter->fillRect(QRect(r.left(), r.top() + 2, 2, r.height() - 4), toQColor(p.warningForeground()));
        r.adjust(8, 0, 0, 0);
    }
    QFont labelFont = option.font;
    labelFont.setPointSizeF(labelFont.pointSizeF() - 1);
    labelFont.setWeight(QFont::DemiBold);
    painter->setFont(labelFont);
    painter->setPen(highlighted ? accent : muted);
    const QRect labelRect(r.left(), r.top(), 140, r.height());
    const QString label = index.data(Qt::UserRole).toString();
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, labelRect.width()));
    QFont valueFont = option.font;
    valueFont.setWeight(highlighted ? QFont::DemiBold : QFont::Normal);
    valueFont.setItalic(dim);
    painter->setFont(valueFont);
    // Dim wins over highlighted for the value's colour, whereas the label's colour looks at
    // highlighted alone.
    painter->setPen(dim ? muted : highlighted ? accent : toQColor(p.primaryTextColor()));
    // The label takes 140 pixels and the value starts at 146, leaving a gap of 6. A line without a
    // label uses the full width.
    const QRect valueRect = r.adjusted(label.isEmpty() ? 0 : 146, 0, 0, 0);
    // Cut in the middle, so that both the start and the end of a long file name, with its
    // extension, stay readable.
    painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(valueFont).elidedText(index.data().toString(), Qt::ElideMiddle, valueRect.width()));
    painter->restore();
}

}  // namespace pel
