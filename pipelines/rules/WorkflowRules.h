// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Event rules kept in `workflow_rules`: a small condition language over the
// facts of an event, the actions a holding rule runs, and the switch on each
// rule. What an action means is the caller's business; it reads the outcomes.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}

// Dotted fact names ("track.language") to their values.
using RuleFacts = std::map<QString, Json>;

// Unknown shapes are false; throws PelError only for an invalid expression
// under "matches".
bool evaluateRuleCondition(const Json& condition, const RuleFacts& facts);

struct RuleActionOutcome {
    QString type;
    bool succeeded = false;
    bool operator==(const RuleActionOutcome&) const = default;
};

// Whether some "auto_approve" action succeeded.
bool rulesApproved(const QList<RuleActionOutcome>& outcomes);

// Whether a rule's scope object fits the facts of the event.
bool ruleScopeFits(const Json& scope, const RuleFacts& facts);

class WorkflowRulesService {
public:
    using Handler = std::function<bool(const Json& action, const RuleFacts& facts)>;

    // "auto_approve", "route_to_review" and "discard" are registered, each
    // answering true.
    explicit WorkflowRulesService(std::shared_ptr<db::AppDatabase> database);

    void registerAction(const QString& type, Handler handler);
    // The outcomes of every action the enabled rules of `trigger` ran, in
    // the order the rules were read.
    QCoro::Task<QList<RuleActionOutcome>> run(QString trigger, RuleFacts facts);
    // The outcomes of one rule's actions list.
    QList<RuleActionOutcome> runActions(const Json& actions, const RuleFacts& facts) const;

private:
    std::shared_ptr<db::AppDatabase> m_database;
    std::map<QString, Handler> m_handlers;
};

// The rules as the subtitle saver runs them: the facts as one JSON object of
// dotted names, the answer whether a rule approved. The service outlives it.
std::function<QCoro::Task<bool>(QString trigger, Json facts)> rulesApprovalRun(WorkflowRulesService& service);

// Every rule in stored order.
QCoro::Task<QList<db::WorkflowRule>> loadWorkflowRules(std::shared_ptr<db::AppDatabase> database);
// Writes the rule's `enabled` and `updated_at` (= now) by its id.
QCoro::Task<> setWorkflowRuleEnabled(std::shared_ptr<db::AppDatabase> database, db::WorkflowRule rule, bool enabled,
                                     QDateTime now = QDateTime::currentDateTimeUtc());

}  // namespace pel
