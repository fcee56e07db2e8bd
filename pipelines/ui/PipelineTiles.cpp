// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/PipelineTiles.h"

#include "pipelines/run/RunTexts.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QPainter>

namespace pel {

// Supplies and paints a flat list of template tiles. The model answers each role from its stored
// templates, and the delegate draws a tile purely from those roles and the current theme. Changing
// the selected id sends no signal, so it must be set before setPipelines(), whose model reset
// makes the views read everything again.
void PipelineListModel::setPipelines(QList<PipelineTemplate> pipelines)
{
    beginResetModel();
    m_pipelines = std::move(pipelines);
    endResetModel();
}

int PipelineListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a row is being asked for its children, and the rows of a flat list have
    // none.
    return parent.isValid() ? 0 : int(m_pipelines.size());
}

void PipelineListModel::setSelectedId(std::optional<qint64> id)
{
    m_selectedId = id;
}

QVariant PipelineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_pipelines.size())
        return {};
    const PipelineTemplate& t = m_pipelines[index.row()];
    switch (role) {
        case Qt::DisplayRole: return t.name;
        case Qt::ToolTipRole: return t.description.isEmpty() ? t.name : t.description;
        case kIdRole: return t.id;
        case kSubtitleRole: return pipelineTileSubtitle(t);
        case kBuiltInRole: return t.isBuiltIn;
        // With no selected id the comparison is false for every row, so no tile is marked.
        case kSelectedRole: return m_selectedId == t.id;
        case kKeyRole:
            // Exactly one step makes the key an action's; a template with id 7 and three steps
            // gives "pipeline-tile-7".
            return (t.steps().size() == 1 ? QStringLiteral("action-tile-") : QStringLiteral("pipeline-tile-")) +
                   QString::number(t.id);
        default: return {};
    }
}

// Paints from back to front: fill, icon, name, subtitle. A 200 by 52 tile at the origin leaves a
// 196 by 48 area, with the text starting at x 34 and 158 wide.
void TemplateTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppPalette& p = KitTheme::current().palette();
    const bool selected = index.data(PipelineListModel::kSelectedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    // Selection is tested first, so a selected tile keeps its fill under the mouse.
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(toQColor(p.controlFillColor()));
        painter->drawRoundedRect(r, 6, 6);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(toQColor(p.hoverFillColor()));
        painter->drawRoundedRect(r, 6, 6);
    }
    const QColor iconColour = selected ? toQColor(KitTheme::current().kitAccent()) : toQColor(p.secondaryTextColor());
    const bool builtIn = index.data(PipelineListModel::kBuiltInRole).toBool();
    // The device's pixel ratio is passed on so that the icon is made for the screen's real
    // resolution.
    const QPixmap icon = kitIconPixmap(builtIn ? QStringLiteral("settings") : QStringLiteral("menu"), iconColour, 16,
                                       painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPoint(r.left() + 8, r.top() + 8), icon);
    // The 32 on the left covers the icon's offset of 8, its 16 of width and a gap of 8.
    const QRect text = r.adjusted(32, 5, -6, -5);
    QFont nameFont = option.font;
    nameFont.setWeight(selected ? QFont::Bold : QFont::Normal);
    // Measured after the weight is set, since bold text is wider and would be cut at the wrong
    // place otherwise.
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(toQColor(p.primaryTextColor()));
    const QRect nameRect(text.left(), text.top(), text.width(), nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    QFont subFont = option.font;
    subFont.setPointSizeF(subFont.pointSizeF() - 1);
    const QFontMetrics subMetrics(subFont);
    painter->setFont(subFont);
    painter->setPen(toQColor(p.mutedTextColor()));
    // QRect::bottom() is the last row inside the rectangle, so adding 2 leaves one empty row: a
    // name 16 high from y 7 ends at 22, and the subtitle starts at 24.
    const QRect subRect(text.left(), nameRect.bottom() + 2, text.width(), subMetrics.height());
    painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                      subMetrics.elidedText(index.data(PipelineListModel::kSubtitleRole).toString(), Qt::ElideRight,
                                            subRect.width()));
    painter->restore();
}

}  // namespace pel
