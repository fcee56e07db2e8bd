// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stands in for the list of show versions on the Match tab of a TV item that
// has none: search the metadata service for the show by name, id or link,
// and pick one for Find episode to work with.

#include "core/json/Json.h"
#include "naming/sortbay/ShowMappingPanel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace pel {
class KitButton;
class ManualSearchMessage;
class ProgressRing;
}  // namespace pel

namespace pel::sortbay {

class ShowMappingSearchPane : public QWidget {
    Q_OBJECT
public:
    // `choose` gets the picked record; `notice` is the sentence the last
    // manual search left, shown while there are no results (none: never).
    ShowMappingSearchPane(ShowMappingPanel::Search search, std::function<void(const Json&)> choose,
                          const ManualSearchMessage* notice = nullptr, QWidget* parent = nullptr);

    ShowMappingPanel& state() { return *m_state; }
    QLineEdit* searchBox() const { return m_box; }
    KitButton* searchButton() const { return m_button; }
    QListWidget* resultList() const { return m_list; }
    QLabel* resultsHeading() const { return m_heading; }
    QLabel* noticeLabel() const { return m_notice; }
    // The row as listed: the name, then the year in parentheses when there is one.
    static QString rowText(const Json& record);

    void search();
    void chooseRow(int row);

private:
    void refresh();

    ShowMappingPanel* m_state;
    std::function<void(const Json&)> m_choose;
    QLineEdit* m_box;
    KitButton* m_button;
    ProgressRing* m_ring;
    const ManualSearchMessage* m_message;
    QLabel* m_notice;
    QLabel* m_heading;
    QListWidget* m_list;
    JsonList m_shown;
};

}  // namespace pel::sortbay
