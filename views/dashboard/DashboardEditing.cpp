// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/DashboardEditing.h"

#include "views/dashboard/CustomCards.h"

namespace pel::dashboard {

// Holds the section registry and edits a working copy of the dashboard's pages in memory, without
// storing anything. Calls that change an existing page find it through currentIndex(), so a
// selection that matches no page acts on the first one, and with no pages at all such a call does
// nothing or reports NoPage. Pages are matched by id, and adding, moving or deleting a page keeps
// the selection in step. Card titles come from the registry for sections and from the custom card
// catalogues for the rest.
const QList<DashboardSectionInfo>& dashboardSections()
{
    static const QList<DashboardSectionInfo> sections{
        {QStringLiteral("next_actions"), QStringLiteral("Next steps")},
        {QStringLiteral("maintenance"), QStringLiteral("Maintenance")},
        {QStringLiteral("library_stats"), QStringLiteral("Library stats")},
        {QStringLiteral("library_diff"), QStringLiteral("Library changes")},
        {QStringLiteral("library_health"), QStringLiteral("Issues & compliance")},
        {QStringLiteral("audio_issues"), QStringLiteral("Audio issues")},
        {QStringLiteral("media_quality"), QStringLiteral("Media quality")},
        {QStringLiteral("metadata_servers"), QStringLiteral("Metadata & servers")},
        {QStringLiteral("library_growth"), QStringLiteral("Library growth")},
        {QStringLiteral("content_timeline"), QStringLiteral("Content timeline")},
        {QStringLiteral("file_activity"), QStringLiteral("File activity")},
        {QStringLiteral("library_explorer"), QStringLiteral("Library Explorer")},
        {QStringLiteral("compliance_detail"), QStringLiteral("Compliance details")},
    };
    return sections;
}

QString dashboardSectionTitle(const QString& id)
{
    for (const DashboardSectionInfo& s : dashboardSections())
        if (s.id == id)
            return s.title;
    return {};
}

QString dashboardCardTitle(const DashboardCard& card)
{
    if (card.cardType == QLatin1String("sectionWidget")) {
        const std::optional<QString> id = card.sectionId();
        if (!id)
            return card.id;
        // An id missing from the registry, as a stored or imported card may carry, is listed by
        // its raw id, so the row never ends up blank.
        const QString title = dashboardSectionTitle(*id);
        return title.isEmpty() ? *id : title;
    }
    const QString title = customCardTitle(card);
    if (!title.isEmpty())
        return title;
    // A type without a catalogue passes no key. The label then comes back empty and the list shows
    // the card type itself.
    const bool hasChoices = !customCardChoices(card.cardType).isEmpty();
    const QString label = customCardChoiceLabel(
        card.cardType, hasChoices ? std::optional<QString>(customCardChoiceKey(card)) : std::nullopt);
    return label.isEmpty() ? card.cardType : label;
}

DashboardEditorState::DashboardEditorState(QList<DashboardPage> pages, const QString& activePageId)
    : m_pages(std::move(pages)), m_selected(activePageId)
{
    // Only an empty id is replaced here. An id that matches no page is kept and resolved later by
    // currentIndex().
    if (m_selected.isEmpty() && !m_pages.isEmpty())
        m_selected = m_pages.first().id;
}

int DashboardEditorState::currentIndex() const
{
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].id == m_selected)
            return i;
    // -1 means there are no pages. Callers must test for it before they index m_pages.
    return m_pages.isEmpty() ? -1 : 0;
}

DashboardPage DashboardEditorState::current() const
{
    const int i = currentIndex();
    return i < 0 ? DashboardPage{} : m_pages[i];
}

void DashboardEditorState::addPage()
{
    DashboardPage page;
    page.id = nextFreePageId(m_pages);
    // The number counts pages and is taken before the append, so with 5 pages the new one is "New
    // page 6". The id is chosen separately and may carry another number, such as page_1.
    page.name = QStringLiteral("New page %1").arg(m_pages.size() + 1);
    m_pages << page;
    m_selected = page.id;
}

void DashboardEditorState::renameCurrent(const QString& name)
{
    const int i = currentIndex();
    const QString trimmed = name.trimmed();
    if (i >= 0 && !trimmed.isEmpty())
        m_pages[i].name = trimmed;
}

void DashboardEditorState::deleteCurrent()
{
    const DashboardPage page = current();
    // An empty id is the stand-by page of an empty list. Built-in pages are refused because
    // loadPages() would append a missing one again.
    if (page.id.isEmpty() || page.builtIn)
        return;
    m_pages.removeIf([&page](const DashboardPage& p) { return p.id == page.id; });
    if (m_selected == page.id)
        m_selected = m_pages.isEmpty() ? QString() : m_pages.first().id;
}

QString DashboardEditorState::deleteQuestion() const
{
    const DashboardPage page = current();
    const qsizetype n = page.cards.size();
    QString text = QStringLiteral("Remove the page \"%1\"").arg(page.name);
    if (n < 1)
        return text + QStringLiteral(" from your dashboard?");
    // The arg() calls bind to the literal alone, before the +, so a page name that contains "%1"
    // is left as typed. One card gives "its 1 card", three give "its 3 cards".
    return text + QStringLiteral(" and its %1 card%2 from your dashboard? Built-in pages are not affected.")
                      .arg(n)
                      .arg(n == 1 ? "" : "s");
}

void DashboardEditorState::moveCurrent(int delta)
{
    const int i = currentIndex();
    const int j = i + delta;
    if (i < 0 || j < 0 || j >= m_pages.size())
        return;
    m_pages.move(i, j);
    // Pins the selection to the moved page. If the selection had fallen back to the first page, it
    // would otherwise point to whichever page is first after the move.
    m_selected = m_pages[j].id;
}

DashboardEditorState::SectionAdd DashboardEditorState::addSection(const QString& sectionId)
{
    const int i = currentIndex();
    if (i < 0)
        return SectionAdd::NoPage;
    // Section cards get their id from the section, so a second copy would share its id and
    // removeCard() would take both.
    if (m_pages[i].sectionIds().contains(sectionId))
        return SectionAdd::AlreadyThere;
    m_pages[i].cards << sectionCard(sectionId);
    return SectionAdd::Added;
}

void DashboardEditorState::removeCard(const QString& cardId)
{
    const int i = currentIndex();
    if (i >= 0)
        m_pages[i].cards.removeIf([&cardId](const DashboardCard& c) { return c.id == cardId; });
}

void DashboardEditorState::addCard(const DashboardCard& card)
{
    const int i = currentIndex();
    if (i >= 0)
        m_pages[i].cards.append(card);
}

void DashboardEditorState::importPages(const QList<DashboardPage>& pages)
{
    appendImportedPages(m_pages, pages);
}

void DashboardEditorState::moveCard(int from, int to)
{
    const int i = currentIndex();
    if (i < 0)
        return;
    QList<DashboardCard>& cards = m_pages[i].cards;
    // `to` may equal the size, which means a drop after the last card, while `from` must name an
    // existing card.
    if (from < 0 || from >= cards.size() || to < 0 || to > cards.size())
        return;
    const DashboardCard card = cards.takeAt(from);
    // Taking the card out shifts later rows up by one. With A, B, C, moving 0 to 2 leaves B, C and
    // inserts at 1, giving B, A, C; moving 2 to 0 needs no correction.
    cards.insert(from < to ? to - 1 : to, card);
}

QList<DashboardSectionInfo> DashboardEditorState::availableSections() const
{
    const QStringList placed = current().sectionIds();
    QList<DashboardSectionInfo> out;
    for (const DashboardSectionInfo& s : dashboardSections())
        if (!placed.contains(s.id))
            out << s;
    return out;
}

}  // namespace pel::dashboard
