// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cases/SupportCase.h"

#include "core/types/PelError.h"

namespace pel {

namespace {

// A present, non-null value must be text.
std::optional<QString> textField(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw PelError(QStringLiteral("support case field %1 is not text").arg(QString::fromLatin1(key)));
    return fromJsonString(it->get<std::string>());
}

std::optional<QDateTime> timeField(const Json& object, const char* key)
{
    const std::optional<QString> text = textField(object, key);
    if (!text)
        return std::nullopt;
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

const Json* objectList(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw PelError(QStringLiteral("support case field %1 is not a list").arg(QString::fromLatin1(key)));
    for (const Json& element : *it)
        if (!element.is_object())
            throw PelError(QStringLiteral("support case field %1 holds a non-object").arg(QString::fromLatin1(key)));
    return &*it;
}

QDateTime responseTime(const Json& object, const QDateTime& now)
{
    for (const char* key : {"created_at", "timestamp"}) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            continue;
        if (!it->is_string())
            return now;
        const QString text = fromJsonString(it->get<std::string>());
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        return at.isValid() ? at : now;
    }
    return now;
}

QString isoText(const QDateTime& at)
{
    return at.toString(Qt::ISODateWithMs);
}

}  // namespace

SupportCase SupportCase::fromJson(const Json& object, const QDateTime& now)
{
    if (!object.is_object())
        throw PelError(QStringLiteral("support case is not an object"));
    SupportCase c;
    c.caseId = textField(object, "case_id").value_or(QString());
    c.title = textField(object, "title").value_or(QString());
    c.category = textField(object, "category").value_or(QStringLiteral("bug"));
    c.status = textField(object, "status").value_or(QStringLiteral("open"));
    c.createdAt = timeField(object, "created_at").value_or(now);
    c.updatedAt = timeField(object, "updated_at").value_or(c.createdAt);
    if (const Json* issues = objectList(object, "issues"))
        for (const Json& i : *issues) {
            SupportCaseIssue issue;
            issue.summary = textField(i, "summary").value_or(QString());
            issue.kind = textField(i, "kind").value_or(QStringLiteral("question"));
            issue.status = textField(i, "status").value_or(QStringLiteral("open"));
            if (auto ref = textField(i, "gh_issue_ref"); ref && !ref->isEmpty())
                issue.ghIssueRef = ref;
            c.issues.append(issue);
        }
    if (const Json* responses = objectList(object, "responses"))
        for (const Json& r : *responses) {
            SupportCaseResponse response;
            response.body = textField(r, "body").value_or(QString());
            std::optional<QString> author = textField(r, "author");
            if (!author)
                author = textField(r, "sender");
            response.author = author.value_or(QStringLiteral("user"));
            response.createdAt = responseTime(r, now);
            c.responses.append(response);
        }
    return c;
}

Json SupportCase::toJson() const
{
    Json issuesJson = Json::array();
    for (const SupportCaseIssue& i : issues) {
        Json issue = {{"summary", i.summary}, {"kind", i.kind}, {"status", i.status}};
        if (i.ghIssueRef)
            issue["gh_issue_ref"] = *i.ghIssueRef;
        issuesJson.push_back(std::move(issue));
    }
    Json responsesJson = Json::array();
    for (const SupportCaseResponse& r : responses)
        responsesJson.push_back(Json{{"body", r.body}, {"author", r.author}, {"created_at", isoText(r.createdAt)}});
    return Json{{"case_id", caseId},
                {"title", title},
                {"category", category},
                {"status", status},
                {"created_at", isoText(createdAt)},
                {"updated_at", isoText(updatedAt)},
                {"issues", std::move(issuesJson)},
                {"responses", std::move(responsesJson)}};
}

std::optional<QDateTime> SupportCase::latestSupportReplyAt() const
{
    std::optional<QDateTime> latest;
    for (const SupportCaseResponse& r : responses)
        if (r.author != QLatin1String("user") && (!latest || r.createdAt > *latest))
            latest = r.createdAt;
    return latest;
}

}  // namespace pel
