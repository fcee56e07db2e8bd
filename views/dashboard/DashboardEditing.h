// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The built-in sections by id and title, and the working copy of the pages
// that the Customize dialog edits until "Save" hands it to the dashboard.

#include "views/dashboard/DashboardPages.h"

#include <QList>
#include <QString>

namespace pel::dashboard {

struct DashboardSectionInfo {
    QString id;
    QString title;
};

// The sections in the order the editor lists them.
const QList<DashboardSectionInfo>& dashboardSections();
// The registry's title; empty for an id it does not list.
QString dashboardSectionTitle(const QString& id);
// A card as the editor lists it: a section by its title, else its id; a
// custom card by its own title, else its type.
QString dashboardCardTitle(const DashboardCard& card);

class DashboardEditorState {
public:
    DashboardEditorState(QList<DashboardPage> pages, const QString& activePageId);

    const QList<DashboardPage>& pages() const { return m_pages; }
    const QString& selectedId() const { return m_selected; }
    // The selected page, else the first, else an empty stand-by page.
    DashboardPage current() const;
    bool hasSelection() const { return !current().id.isEmpty(); }
    void select(const QString& id) { m_selected = id; }

    void addPage();
    // A blank name changes nothing.
    void renameCurrent(const QString& name);
    // Built-in pages stay.
    void deleteCurrent();
    QString deleteQuestion() const;
    // One place towards the start (-1) or the end (+1); never past either end.
    void moveCurrent(int delta);

    enum class SectionAdd { Added, AlreadyThere, NoPage };
    SectionAdd addSection(const QString& sectionId);
    void removeCard(const QString& cardId);
    // Appended at the end of the current page; nothing without a page.
    void addCard(const DashboardCard& card);
    // Pages of a layout document join the end, ids that collide renamed.
    void importPages(const QList<DashboardPage>& pages);
    // A card dragged from `from` and dropped before the row `to`.
    void moveCard(int from, int to);
    // Registry entries not yet on the current page, in registry order.
    QList<DashboardSectionInfo> availableSections() const;

private:
    int currentIndex() const;
    QList<DashboardPage> m_pages;
    QString m_selected;
};

}  // namespace pel::dashboard
