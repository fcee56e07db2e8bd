// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run card's queue rows: the model of the queued files, each opening onto
// the step preview of its file, and the painting of those preview lines.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/run/StepPreview.h"

#include <QAbstractItemModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace pel {

class PipelineRunQueue;

// The run queue's rows: file, state and what the row has to say; an opened
// row holds the step preview of its file as its child rows.
class RunQueueModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kDimRole = Qt::UserRole + 1;
    static constexpr int kBranchRole = Qt::UserRole + 2;
    static constexpr int kHighlightRole = Qt::UserRole + 3;

    explicit RunQueueModel(PipelineRunQueue& queue, QObject* parent = nullptr);
    // The pipeline the preview follows and the rename profiles loaded so far.
    void setPreviewSource(std::optional<PipelineTemplate> shown, QList<RenameProfile> profiles);
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The queue's index of the entry a row shows; -1 for none. The card lists the files waiting for a run and
    // those the shown pipeline's own runs took, not those of another pipeline.
    int entryIndexOf(int row) const;
    // The row showing the queue's entry of this index; -1 when the card does not list it.
    int rowOfEntry(int entryIndex) const { return int(m_visible.indexOf(entryIndex)); }

private:
    void refresh();
    QList<int> visibleEntries() const;
    QList<StepPreviewLine> previewLines(int row) const;
    PipelineRunQueue& m_queue;
    QList<int> m_visible;
    std::optional<PipelineTemplate> m_shown;
    QList<RenameProfile> m_profiles;
};

// Paints the preview lines of an opened row: the label in a narrow column,
// then the value; the queue rows themselves are painted as usual.
class PreviewLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pel
