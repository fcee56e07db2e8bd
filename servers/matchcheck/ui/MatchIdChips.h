// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Id chips of one side of an issue: each opens its site's page and has a
// copy button beside it. No links, no space taken.

#include "servers/matchcheck/MatchIdLinks.h"

#include <QWidget>

#include <functional>

namespace pel {
class FlowLayout;
}

namespace pel::matchcheck {

struct MatchIdOpening {
    std::function<bool()> onlineMode;                 // none: on
    std::function<bool(const QString& url)> openUrl;  // none: the desktop's; false: it failed
};

// Opens the link's page in the browser when online mode is on and its host
// is one of the sites'; else says why, over the page of `context`.
void openMatchIdLink(QWidget* context, const IssueIdLink& link, const MatchIdOpening& opening);

class MatchIdChips : public QWidget {
    Q_OBJECT
public:
    explicit MatchIdChips(MatchIdOpening opening, QWidget* parent = nullptr);
    void setLinks(const QList<IssueIdLink>& links);
    const QList<IssueIdLink>& links() const { return m_links; }

private:
    MatchIdOpening m_opening;
    QList<IssueIdLink> m_links;
    FlowLayout* m_flow;
};

}  // namespace pel::matchcheck
