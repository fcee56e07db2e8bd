// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/HomeCardLayout.h"

#include <QDialog>

class QVBoxLayout;

namespace pel::app {

// Reorders, shows, hides and sizes the home view's cards on a working copy;
// "Save" hands the copy to the layout holder, "Cancel" drops it.
class CustomizeDashboardDialog : public QDialog {
    Q_OBJECT
public:
    CustomizeDashboardDialog(HomeCardLayout& layout, QWidget* parent = nullptr);

    const QList<HomeCardEntry>& working() const { return m_working; }
    // A drag from position `from` to the gap before position `to` (0..count).
    void moveEntry(int from, int to);
    void setVisibleAt(int index, bool visible);
    void setSizeAt(int index, const QString& size);
    void resetToDefaults();
    void save();

    // The row widgets, in working order (tests and the drop target).
    QList<QWidget*> rows() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildRows();
    int dropIndexAt(int y) const;

    HomeCardLayout& m_layout;
    QList<HomeCardEntry> m_working;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

}  // namespace pel::app
