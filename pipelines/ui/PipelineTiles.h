// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rail's tiles: the pipelines (or actions) of the list, one row each, and
// the painting of a tile.

#include "pipelines/model/PipelineTemplate.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace pel {

// The pipelines of the list, one row each.
class PipelineListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kBuiltInRole = Qt::UserRole + 2;
    static constexpr int kSelectedRole = Qt::UserRole + 3;
    static constexpr int kKeyRole = Qt::UserRole + 4;  // "pipeline-tile-<id>" or "action-tile-<id>"

    using QAbstractListModel::QAbstractListModel;
    void setPipelines(QList<PipelineTemplate> pipelines);
    // Read by the tiles; takes effect with the next setPipelines.
    void setSelectedId(std::optional<qint64> id);
    const QList<PipelineTemplate>& pipelines() const { return m_pipelines; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PipelineTemplate> m_pipelines;
    std::optional<qint64> m_selectedId;
};

// A template's tile: its icon, its name (bold when open) and what it holds.
class TemplateTileDelegate : public QStyledItemDelegate {
public:
    static constexpr int kTileHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kTileHeight}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pel
