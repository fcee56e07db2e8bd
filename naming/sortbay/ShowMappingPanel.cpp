// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ShowMappingPanel.h"

namespace pel {

ShowMappingPanel::ShowMappingPanel(Search search, QObject* parent) : QObject(parent), m_search(std::move(search)) {}

ShowMappingPanel::~ShowMappingPanel()
{
    *m_alive = false;
}

void ShowMappingPanel::setSearchText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

void ShowMappingPanel::clearResults()
{
    if (m_results.isEmpty())
        return;
    m_results.clear();
    emit changed();
}

QCoro::Task<> ShowMappingPanel::searchShows()
{
    const QString text = m_text.trimmed();
    if (text.isEmpty() || !m_search)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_searching = true;
    m_results.clear();
    emit changed();
    // The search function may go with the panel; the call holds its own copy.
    const Search search = m_search;
    JsonList found;
    try {
        found = co_await search(text, QStringLiteral("TV"));
    } catch (...) {
        // The manual search words its own failures for the user; the list just stays empty.
    }
    if (!*alive)
        co_return;
    m_searching = false;
    m_results = found;
    emit changed();
}

}  // namespace pel
