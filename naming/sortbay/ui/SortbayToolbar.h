// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/sortbay/SortbayView.h"

#include <QWidget>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pel {
class KitButton;
}

namespace pel::sortbay {

// The command bar under the list: approve, rename, clear, with the approval
// hints under it. Buttons that do not fit move into the overflow menu, where
// "Clear list" always is.
class SortbayToolbar : public QWidget {
    Q_OBJECT
public:
    explicit SortbayToolbar(QWidget* parent = nullptr);

    // Inputs: the shown list, the shown ticks and whether a rename runs.
    void update(const QList<MediaItem>& shown, const QSet<qint64>& selection, bool renameRunning);

    KitButton* approveSelectedButton() const { return m_buttons[0]; }
    KitButton* renameSelectedButton() const { return m_buttons[1]; }
    KitButton* approveAllButton() const { return m_buttons[2]; }
    KitButton* clearSelectionButton() const { return m_buttons[3]; }
    KitButton* renameFilesButton() const { return m_renameFiles; }
    QAction* clearListAction() const { return m_clearList; }
    QToolButton* overflowButton() const { return m_more; }
    QStringList hints() const { return m_hintTexts; }

signals:
    void approveSelected();
    void renameSelected();
    void approveAll();
    void clearSelection();
    void clearList();
    void renameFiles();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverflow();
    QList<KitButton*> m_buttons;
    KitButton* m_renameFiles;
    QToolButton* m_more;
    QMenu* m_menu;
    QAction* m_clearList;
    QList<QAction*> m_overflowCopies;
    QVBoxLayout* m_hints;
    QStringList m_hintTexts;
};

}  // namespace pel::sortbay
