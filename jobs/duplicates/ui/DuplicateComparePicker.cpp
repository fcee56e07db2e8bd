// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/ui/DuplicateComparePicker.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::dup {

// Orders copies by size and lets the user tick two of them in a dialog. The list holds the check
// marks, while m_tickOrder remembers the order in which rows were ticked; the two must agree,
// because the oldest tick is dropped and the Compare button enabled from m_tickOrder, but picked
// reads the check marks. The constructor sets the first ticks before it connects the change
// signal, and later changes pass through onItemChanged.
QList<DuplicateCopy> copiesBySizeDescending(QList<DuplicateCopy> copies)
{
    std::stable_sort(copies.begin(), copies.end(), [](const DuplicateCopy& a, const DuplicateCopy& b) {
        return a.size.value_or(0) > b.size.value_or(0);
    });
    return copies;
}

QString DuplicateComparePicker::detailLine(const DuplicateCopy& copy)
{
    return copy.resolution.value_or(QStringLiteral("Unknown res")) + QStringLiteral(" · ") +
           formatBytes(copy.size.value_or(0)) + QStringLiteral(" · ") +
           (copy.qualityScore ? QStringLiteral("Quality ") + QString::number(*copy.qualityScore, 'f', 1)
                              : QStringLiteral("Not analyzed"));
}

DuplicateComparePicker::DuplicateComparePicker(QList<DuplicateCopy> copies, QWidget* parent)
    : ContentDialog(QStringLiteral("Pick two files to compare"), parent), m_copies(std::move(copies))
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Select exactly two."), content));
    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("dup-compare-list"));
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setMinimumHeight(180);
    for (const DuplicateCopy& c : m_copies) {
        auto* item = new QListWidgetItem(c.fileName + u'\n' + detailLine(c), m_list);
        item->setToolTip(c.path);
        // Without the selectable flag, a row can be ticked but not highlighted, so there is no
        // second kind of choice.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    v->addWidget(m_list, 1);
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Compare"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // With fewer than two copies only the existing rows are ticked, and Compare stays disabled.
    for (int row = 0; row < std::min<int>(2, int(m_copies.size())); ++row)
        setTicked(row, true);
    connect(m_list, &QListWidget::itemChanged, this, &DuplicateComparePicker::onItemChanged);
    setPrimaryEnabled(m_tickOrder.size() == 2);
}

// Once the signal is connected, setCheckState has already run onItemChanged when the order is
// updated here, so the contains check keeps a row from being listed twice. A row outside the list
// does nothing.
void DuplicateComparePicker::setTicked(int row, bool on)
{
    if (QListWidgetItem* item = m_list->item(row)) {
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Before the signal is connected the order is kept here.
        if (on && !m_tickOrder.contains(row))
            m_tickOrder << row;
        else if (!on)
            m_tickOrder.removeAll(row);
    }
}

void DuplicateComparePicker::onItemChanged(QListWidgetItem* item)
{
    if (m_adjusting)
        return;
    const int row = m_list->row(item);
    const bool on = item->checkState() == Qt::Checked;
    m_tickOrder.removeAll(row);
    if (on)
        m_tickOrder << row;
    // Unticking a row emits itemChanged again, and the flag keeps that nested call from changing
    // the order during the loop. With rows 0 and 1 ticked, ticking 4 gives 0, 1, 4; row 0 is
    // unticked and 1, 4 remain.
    m_adjusting = true;
    while (m_tickOrder.size() > 2) {
        const int earliest = m_tickOrder.takeFirst();
        m_list->item(earliest)->setCheckState(Qt::Unchecked);
    }
    m_adjusting = false;
    setPrimaryEnabled(m_tickOrder.size() == 2);
}

QList<DuplicateCopy> DuplicateComparePicker::picked() const
{
    QList<DuplicateCopy> out;
    // Row numbers are used as indexes into m_copies, so the list must not be sorted or filtered on
    // its own.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->checkState() == Qt::Checked)
            out << m_copies.value(row);
    return out;
}

}  // namespace pel::dup
