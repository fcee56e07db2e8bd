// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/rules/WorkflowRules.h"

#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace pel {

namespace workflow_rules {

// Decides which stored rules hold for an event and runs the actions of those that do. run() reads
// the enabled rules of a trigger, evaluates each condition against the facts, checks the scope,
// and passes the actions to runActions(), which looks up handlers by type. Operands are resolved
// here before compare() sees them: a string with a dot is replaced by the fact of that name and
// stays literal text when no such fact exists. A missing fact is therefore compared by its own
// name, not treated as null.
Json resolveOperand(const Json& operand, const RuleFacts& facts)
{
    if (!operand.is_string())
        return operand;
    const QString text = fromJson(operand);
    if (!text.contains(QLatin1Char('.')))
        return operand;
    const auto it = facts.find(text);
    return it == facts.end() ? operand : it->second;
}

// Numbers are compared as doubles, so an integer 7 equals 7.0, but 7 never equals the string "7".
// Arrays and objects do not count as the same, even when their contents match.
bool sameValue(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number())
        return a.get<double>() == b.get<double>();
    if (a.type() != b.type())
        return false;
    if (a.is_string() || a.is_boolean() || a.is_null())
        return a == b;
    return false;
}

// Numeric strings count too: " 42 " is trimmed and gives 42. NaN stands for "not a number", which
// compare() turns into false.
double asNumber(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = fromJson(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// An operator that is none of those tested by name ends up as less-than, so a new operator needs
// its own branch here as well as an entry in the list in evaluateRuleCondition().
bool compare(const std::string& op, const Json& left, const Json& right)
{
    if (op == "eq")
        return sameValue(left, right);
    if (op == "neq")
        return !sameValue(left, right);
    if (op == "in") {
        if (!right.is_array())
            return false;
        // Items of the list are compared as written; only the two outer operands were looked up
        // among the facts.
        for (const Json& item : right)
            if (sameValue(left, item))
                return true;
        return false;
    }
    if (op == "matches") {
        if (!left.is_string() || !right.is_string())
            return false;
        const QRegularExpression re(fromJson(right));
        if (!re.isValid())
            throw PelError(QStringLiteral("Invalid expression in a rule: ") + re.errorString());
        // The expression may match anywhere in the text: "en" matches "french". A rule that means
        // the whole text has to anchor it.
        return re.match(fromJson(left)).hasMatch();
    }
    const double l = asNumber(left);
    const double r = asNumber(right);
    if (std::isnan(l) || std::isnan(r))
        return false;
    if (op == "gte")
        return l >= r;
    if (op == "gt")
        return l > r;
    if (op == "lte")
        return l <= r;
    return l < r;
}

}  // namespace workflow_rules

using namespace workflow_rules;

// Keys are tried in a fixed order and the first usable one decides, so an object with both "and"
// and "or" lists is judged by "and" alone. An empty "and" holds, an empty "or" does not, and "not"
// around an unknown shape holds because the shape itself is false.
bool evaluateRuleCondition(const Json& condition, const RuleFacts& facts)
{
    if (condition.is_boolean())
        return condition.get<bool>();
    if (!condition.is_object())
        return false;
    if (const auto all = condition.find("and"); all != condition.end() && all->is_array()) {
        for (const Json& c : *all)
            if (!evaluateRuleCondition(c, facts))
                return false;
        return true;
    }
    if (const auto any = condition.find("or"); any != condition.end() && any->is_array()) {
        for (const Json& c : *any)
            if (evaluateRuleCondition(c, facts))
                return true;
        return false;
    }
    if (const auto negated = condition.find("not"); negated != condition.end())
        return !evaluateRuleCondition(*negated, facts);
    for (const char* op : {"eq", "neq", "gte", "gt", "lte", "lt", "in", "matches"}) {
        const auto it = condition.find(op);
        if (it == condition.end())
            continue;
        if (!it->is_array() || it->size() != 2)
            return false;
        // With track.score at "85", {"gte": ["track.score", 80]} resolves to "85" and 80, both are
        // read as numbers, and 85 >= 80 holds.
        return compare(op, resolveOperand((*it)[0], facts), resolveOperand((*it)[1], facts));
    }
    return false;
}

bool rulesApproved(const QList<RuleActionOutcome>& outcomes)
{
    for (const RuleActionOutcome& o : outcomes)
        if (o.succeeded && o.type == QLatin1String("auto_approve"))
            return true;
    return false;
}

bool ruleScopeFits(const Json& scope, const RuleFacts& facts)
{
    if (!scope.is_object())
        return false;
    const QString type = jsonText(scope, "type");
    if (type == QLatin1String("global"))
        return true;
    const char* fact = nullptr;
    if (type == QLatin1String("library_root"))
        fact = "library_root_id";
    else if (type == QLatin1String("series"))
        fact = "series_id";
    else if (type == QLatin1String("item"))
        fact = "media_item_id";
    if (!fact)
        return false;
    const auto id = scope.find("id");
    const auto given = facts.find(QString::fromLatin1(fact));
    // A scope without an id, or an event without the matching fact, does not fit; two absent
    // values are not taken as equal.
    return id != scope.end() && given != facts.end() && sameValue(*id, given->second);
}

WorkflowRulesService::WorkflowRulesService(std::shared_ptr<db::AppDatabase> database) : m_database(std::move(database))
{
    // These handlers do nothing but succeed: the outcome itself is the message, which a caller
    // reads as rulesApproved() does.
    for (const char* type : {"auto_approve", "route_to_review", "discard"})
        registerAction(QString::fromLatin1(type), [](const Json&, const RuleFacts&) { return true; });
}

void WorkflowRulesService::registerAction(const QString& type, Handler handler)
{
    // Registering a type again replaces its handler, the three from the constructor included.
    m_handlers[type] = std::move(handler);
}

// The list works as a chain of attempts: the first action that succeeds ends it unless it carries
// "continue": true, while a failed one lets the next try. With an unregistered "x", then
// "discard", then "auto_approve", the outcomes are x failed and discard succeeded, and
// "auto_approve" is not reached.
QList<RuleActionOutcome> WorkflowRulesService::runActions(const Json& actions, const RuleFacts& facts) const
{
    QList<RuleActionOutcome> out;
    if (!actions.is_array())
        return out;
    for (const Json& action : actions) {
        if (!action.is_object())
            continue;
        const auto type = action.find("type");
        if (type == action.end() || !type->is_string())
            continue;
        const QString name = fromJson(*type);
        const auto handler = m_handlers.find(name);
        bool ok = false;
        if (handler != m_handlers.end()) {
            try {
                ok = handler->second(action, facts);
            } catch (...) {
                ok = false;
            }
        }
        // Unregistered types and handlers that threw are recorded as failed; only malformed
        // entries leave no outcome.
        out.push_back({name, ok});
        const auto more = action.find("continue");
        if (ok && !(more != action.end() && more->is_boolean() && more->get<bool>()))
            break;
    }
    return out;
}

QCoro::Task<QList<RuleActionOutcome>> WorkflowRulesService::run(QString trigger, RuleFacts facts)
{
    const QList<db::WorkflowRule> rules = co_await db::enabledWorkflowRulesOf(*m_database, trigger);
    QList<RuleActionOutcome> out;
    for (const db::WorkflowRule& rule : rules) {
        bool holds = false;
        if (const std::optional<Json> condition = parseJson(rule.conditionsJson)) {
            try {
                // An invalid expression throws out of the evaluation; caught here, it costs only
                // this rule and the remaining ones still run.
                holds = evaluateRuleCondition(*condition, facts);
            } catch (...) {
                holds = false;
            }
        }
        if (!holds)
            continue;
        const std::optional<Json> scope = parseJson(rule.scopeJson);
        if (!scope || !ruleScopeFits(*scope, facts))
            continue;
        const std::optional<Json> actions = parseJson(rule.actionsJson);
        // A success ends only this rule's list, so later rules add their outcomes to the same
        // result.
        if (actions)
            out += runActions(*actions, facts);
    }
    co_return out;
}

std::function<QCoro::Task<bool>(QString, Json)> rulesApprovalRun(WorkflowRulesService& service)
{
    return [&service](QString trigger, Json facts) -> QCoro::Task<bool> {
        RuleFacts byName;
        // Facts that are not an object leave the map empty; rules that need no facts can still
        // hold.
        if (facts.is_object())
            for (auto it = facts.begin(); it != facts.end(); ++it)
                byName[QString::fromStdString(it.key())] = it.value();
        const QList<RuleActionOutcome> outcomes = co_await service.run(std::move(trigger), std::move(byName));
        co_return rulesApproved(outcomes);
    };
}

// The shared pointer taken by value lives in the coroutine's frame and keeps the database alive
// until the answer arrives.
QCoro::Task<QList<db::WorkflowRule>> loadWorkflowRules(std::shared_ptr<db::AppDatabase> database)
{
    const QList<db::WorkflowRule> rules = co_await db::allWorkflowRules(*database);
    co_return rules;
}

QCoro::Task<> setWorkflowRuleEnabled(std::shared_ptr<db::AppDatabase> database, db::WorkflowRule rule, bool enabled,
                                     QDateTime now)
{
    db::WorkflowRulesCompanion c;
    c.enabled = enabled;
    c.updatedAt = now;
    co_await database->updateCompanionById(c, rule.id);
}

}  // namespace pel
