// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a disagreement between a server and the library is, in plain words,
// and which way out of it is recommended. Pure: the rows and the tiles of
// the comparison tab read it.

#include "core/types/MatchingEnums.h"
#include "servers/matchcheck/MatchCheckEnums.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QList>
#include <QString>

namespace pel::matchcheck {

struct DisagreementAdvice {
    DisagreementKind kind = DisagreementKind::looseMatch;
    AdviceAction recommended = AdviceAction::watchHere;
    QString sentence;
};

DisagreementAdvice adviceForIssue(const ServerMatchIssue& issue);
// The line under a kind's label.
QString disagreementKindExplanation(DisagreementKind kind);
// "Fix on Plex", "Rename the file", …
QString adviceActionLabel(AdviceAction action, const QString& serverType);
// The actions the row offers, in menu order; a file that is gone cannot be renamed.
QList<AdviceAction> availableAdviceActions(const ServerMatchIssue& issue, bool fileGone);

}  // namespace pel::matchcheck
