// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state behind match review's show-mapping search: what was typed, whether
// a search runs, and the shows it found. The pane that shows it listens to
// `changed`; a panel that is gone takes no late answer.

#include "library/metadata/MetadataRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pel {

class ShowMappingPanel : public QObject {
    Q_OBJECT
public:
    // The manual metadata search: the text typed and the kind ("TV").
    using Search = std::function<QCoro::Task<JsonList>(QString text, QString kind)>;

    explicit ShowMappingPanel(Search search, QObject* parent = nullptr);
    ~ShowMappingPanel() override;

    const QString& searchText() const { return m_text; }
    void setSearchText(const QString& text);
    bool searching() const { return m_searching; }
    const JsonList& results() const { return m_results; }

    // The search button and Enter in the field: one TV search for the trimmed
    // text; nothing for blanks, which keep the earlier results.
    QCoro::Task<> searchShows();
    // A show was picked from the results.
    void clearResults();

signals:
    void changed();

private:
    Search m_search;
    QString m_text;
    bool m_searching = false;
    JsonList m_results;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
