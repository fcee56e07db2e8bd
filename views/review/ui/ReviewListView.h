// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Needs review list: its model of group headers and item rows, and the
// painted row with its selection box and buttons.

#include "views/review/ReviewQueue.h"

#include <QAbstractListModel>
#include <QColor>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

namespace pel::views {

// "<section>|<lower-cased title>" entries and item rows, one line each.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setEntries(QList<ReviewListEntry> entries);
    const ReviewListEntry& entry(int row) const { return m_entries[row]; }
    const QList<ReviewListEntry>& entries() const { return m_entries; }
    int rowOfPath(const QString& path) const;
    // The tab's selected paths, for painting.
    void setSelection(const QSet<QString>& paths);
    bool isSelected(const QString& path) const { return m_selection.contains(path); }
    // How much of a group the selection holds.
    Qt::CheckState groupCheck(const ReviewGroup& group) const;

private:
    QList<ReviewListEntry> m_entries;
    QSet<QString> m_selection;
};

// Where a row's parts sit within its painted rectangle; shared by painting
// and the pointer handling so the two always agree.
struct ReviewRowGeometry {
    QRect box;         // the selection box
    QRect openButton;  // item rows only
    QRect folderButton;
    static ReviewRowGeometry of(const QRect& rowRect, const ReviewListEntry& entry);
};

class ReviewRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The amber of reasons, per theme.
QColor reviewReasonColor(bool dark);

}  // namespace pel::views
