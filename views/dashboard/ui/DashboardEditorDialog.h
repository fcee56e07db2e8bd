// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Customize dashboard": pages added, renamed, deleted and ordered, sections
// put on a page, ordered and removed, all on a working copy that "Save"
// hands back (the primary result) and "Reset to defaults" drops (the
// secondary result).

#include "core/ui/ContentDialog.h"
#include "views/dashboard/DashboardEditing.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

namespace pel::dashboard {

class DashboardEditorDialog : public ContentDialog {
    Q_OBJECT
public:
    DashboardEditorDialog(QList<DashboardPage> pages, const QString& activePageId, QWidget* parent = nullptr);

    const DashboardEditorState& state() const { return m_state; }
    DashboardEditorState& state() { return m_state; }
    QListWidget* pageList() const { return m_pages; }
    QListWidget* cardList() const { return m_cards; }
    QListWidget* sectionList() const { return m_sections; }
    // Puts the section chosen in the available list on the current page.
    void addChosenSection();
    QCoro::Task<> renamePage();
    // The "Add card" dialog; its card joins the end of the current page.
    QCoro::Task<> addCustomCard();
    QCoro::Task<> exportLayout();
    // The pages a pasted layout holds join the end of the working copy.
    QCoro::Task<> importLayout();
    // The dialog last opened on top of this one, while it is open.
    ContentDialog* openDialog() const { return m_openDialog; }
    QCoro::Task<> deletePage();
    // Redraws every list from the working copy.
    void refresh();

private:
    DashboardEditorState m_state;
    QListWidget* m_pages;
    QListWidget* m_cards;
    QListWidget* m_sections;
    QLabel* m_cardsHeading;
    QLabel* m_sectionsHeading;
    QLabel* m_noCards;
    QPushButton* m_delete;
    QPushButton* m_addSection;
    QLabel* m_customLabel;
    QPushButton* m_addCard;
    QPointer<ContentDialog> m_openDialog;
    bool m_filling = false;
};

}  // namespace pel::dashboard
