// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choice of two copies of a larger group for the side-by-side compare.
// At most two stay ticked: a third tick drops the one ticked earliest.

#include "core/ui/ContentDialog.h"
#include "jobs/duplicates/DuplicateModel.h"

#include <QList>

class QListWidget;
class QListWidgetItem;

namespace pel::dup {

class DuplicateComparePicker : public ContentDialog {
    Q_OBJECT
public:
    // `copies` in the list's order; the first two start ticked.
    explicit DuplicateComparePicker(QList<DuplicateCopy> copies, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    void setTicked(int row, bool on);
    // The ticked copies in the list's order.
    QList<DuplicateCopy> picked() const;

    static QString detailLine(const DuplicateCopy& copy);

private:
    void onItemChanged(QListWidgetItem* item);

    QList<DuplicateCopy> m_copies;
    QList<int> m_tickOrder;  // rows, earliest first
    QListWidget* m_list = nullptr;
    bool m_adjusting = false;
};

// Largest first; a copy without a size counts 0.
QList<DuplicateCopy> copiesBySizeDescending(QList<DuplicateCopy> copies);

}  // namespace pel::dup
