// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Id chips of one side of an issue: each opens its site's page through the
// given opener and has a copy button beside it. No links, no space taken.

#include "servers/matchcheck/IssueIdLinks.h"

#include <QWidget>

#include <functional>

namespace pel {
class FlowLayout;
}

namespace pel::matchcheck {

// Opens one chip's page, or tells the user why not, over `context`. The
// program gives its one match-id link opener; none: a chip opens nothing.
using MatchIdOpening = std::function<void(QWidget* context, const IssueIdLink& link)>;

class MatchIdChips : public QWidget {
    Q_OBJECT
public:
    explicit MatchIdChips(MatchIdOpening opening, QWidget* parent = nullptr);
    void setLinks(const QList<IssueIdLink>& links);
    const QList<IssueIdLink>& links() const { return m_links; }

protected:
    // The links take the chips' font, which follows the window's scale.
    void changeEvent(QEvent* event) override;

private:
    MatchIdOpening m_opening;
    QList<IssueIdLink> m_links;
    FlowLayout* m_flow;
};

}  // namespace pel::matchcheck
