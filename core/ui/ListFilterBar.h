// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QToolButton;

namespace pel {

class TextBox;

// One drop-down of a list filter bar.
struct ListFilter {
    QString label;
    QString value;
    QStringList options;
    std::function<void(const QString&)> onChanged;
    QString allValue = QStringLiteral("All");
    bool isActive() const { return value != allValue; }
};

// "Filters", or "Filters (N)" with N active filters.
QString listFiltersButtonText(const QList<ListFilter>& filters);
// "Filtering by a, b", or "Narrow what the list shows".
QString listFiltersToolTip(const QList<ListFilter>& filters);
// The caption of a filter in the flyout: first letter upper case.
QString listFilterCaption(const QString& label);

// The row above a list: a search box, a Filters button opening a flyout of
// drop-downs with "Clear filters", and the screen's own controls. The screen
// owns the values; it hands them back through setFilters after each change.
class ListFilterBar : public QWidget {
    Q_OBJECT
public:
    ListFilterBar(const QString& placeholder, std::function<void(const QString&)> onSearch, QList<ListFilter> filters,
                  QList<QWidget*> extraControls = {}, QWidget* parent = nullptr);

    TextBox* searchBox() const { return m_search; }
    QToolButton* filtersButton() const { return m_button; }
    const QList<ListFilter>& filters() const { return m_filters; }
    // The flyout while it is open, else null.
    QFrame* flyout() const { return m_flyout; }

    void setPlaceholder(const QString& text);
    // Sets the box's text without calling the search action.
    void setSearchText(const QString& text);
    void setFilters(QList<ListFilter> filters);
    void openFlyout();
    void clearFilters();

private:
    void refreshButton();
    void fillFlyout();

    TextBox* m_search;
    QToolButton* m_button;
    std::function<void(const QString&)> m_onSearch;
    QList<ListFilter> m_filters;
    QPointer<QFrame> m_flyout;
    bool m_settingText = false;
};

}  // namespace pel
