// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/IssueStore.h"

#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/ServerQueries.h"

#include <QRegularExpression>

namespace pel::matchcheck {

// Reads, writes and watches the stored comparison issues, and decides which of them can be sent to
// a server. A status change loads the row, alters it and passes through saveIssue, which builds
// the database row with issueToCompanion. The watched lists run their query again when the table
// changes, so writers need not notify them. The push rules work on one issue in memory and read
// nothing.
QCoro::Task<> ServerMatchChecker::setIssueStatus(qint64 id, QString status)
{
    std::optional<ServerMatchIssue> row = co_await db::matchIssueById(m_database, id);
    if (!row)
        co_return;
    row->status = std::move(status);
    co_await saveIssue(*row);
}

// A field added to the issue has to be copied here too, or neither inserts nor updates will write
// it.
db::ServerMatchIssuesCompanion issueToCompanion(const ServerMatchIssue& i)
{
    db::ServerMatchIssuesCompanion c;
    // Left out for a new issue, so that the database gives it one.
    if (i.id > 0)
        c.id = i.id;
    c.filePath = i.filePath;
    c.serverType = i.serverType;
    c.serverName = i.serverName;
    c.serverTitle = i.serverTitle;
    c.serverSeason = i.serverSeason;
    c.serverEpisode = i.serverEpisode;
    c.serverTmdbId = i.serverTmdbId;
    c.serverTvdbId = i.serverTvdbId;
    c.serverGuid = i.serverGuid;
    c.localTitle = i.localTitle;
    c.localSeason = i.localSeason;
    c.localEpisode = i.localEpisode;
    c.localTmdbId = i.localTmdbId;
    c.localTvdbId = i.localTvdbId;
    c.localFilePath = i.localFilePath;
    c.issueType = i.issueType;
    c.suggestedName = i.suggestedName;
    c.notes = i.notes;
    c.status = i.status;
    c.detectedAt = i.detectedAt;
    return c;
}

// Holds the issue by reference across the wait, so the caller's object must live until the task
// ends.
QCoro::Task<qint64> ServerMatchChecker::saveIssue(ServerMatchIssue& issue)
{
    const db::ServerMatchIssuesCompanion row = issueToCompanion(issue);
    if (issue.id > 0) {
        co_await m_database.updateCompanionById(row, issue.id);
        co_return issue.id;
    }
    const qint64 id = co_await m_database.insertCompanion(row, db::InsertMode::Plain);
    issue.id = id;
    co_return id;
}

std::unique_ptr<IssueList> watchIssuesWithStatus(db::AppDatabase& database, const QString& status)
{
    // The status is captured by value because the query runs after this function has returned.
    IssueList::Compute compute = [status](db::AppDatabase& d) -> QCoro::Task<QList<ServerMatchIssue>> {
        auto awaitedValue = co_await db::matchIssuesWithStatus(d, status);
        co_return awaitedValue;
    };
    // Status changes come one by one from the user's actions; a short wait keeps the lists prompt.
    return std::make_unique<IssueList>(
        database, db::tables::serverMatchIssues, std::move(compute), std::function<bool()>(),
        db::TableWatchWaits(std::chrono::milliseconds(1000), std::chrono::milliseconds(100)));
}

void followOpenIssueCount(db::AppDatabase& database, QObject* context, std::function<void(int)> onCount)
{
    // A child of the context owns the list, so both go with it.
    IssueList* list = openComparisonIssues(database).release();
    // As the receiver of `loaded`, the holder ends the connection when it is destroyed, and its
    // `destroyed` signal then deletes the list.
    auto* holder = new QObject(context);
    QObject::connect(holder, &QObject::destroyed, [list] { delete list; });
    QObject::connect(&list->watch(), &db::TableWatch::loaded, holder,
                     [list, onCount = std::move(onCount)] { onCount(int(list->value().size())); });
    // Started only once the listener is connected, so the first load is not missed.
    list->start();
}

bool isFixableIssue(const ServerMatchIssue& issue)
{
    return issue.serverGuid && !issue.serverGuid->isEmpty() && (issue.localTmdbId || issue.localTvdbId);
}

QString comparableTitle(const std::optional<QString>& title)
{
    if (!title)
        return {};
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // "The Office (US)" becomes "the office us" and then "office us". The prefixes end in a blank,
    // so the lone title "The" stays "the".
    QString text = title->toLower().replace(others, QStringLiteral(" ")).trimmed();
    for (const QLatin1String prefix : {QLatin1String("the "), QLatin1String("a "), QLatin1String("an ")}) {
        if (text.startsWith(prefix)) {
            text.remove(0, prefix.size());
            break;
        }
    }
    return text;
}

bool titlesDisagree(const ServerMatchIssue& issue)
{
    const QString server = comparableTitle(issue.serverTitle);
    const QString local = comparableTitle(issue.localTitle);
    // A missing title, or one without any a-z or digit, compares as empty and counts as no
    // disagreement.
    return !server.isEmpty() && !local.isEmpty() && server != local;
}

bool isSafeToPush(const ServerMatchIssue& issue)
{
    return isFixableIssue(issue) && !titlesDisagree(issue);
}

QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database)
{
    const QList<ServerMatchIssue> rows = co_await db::openMatchIssues(database);
    co_return rows;
}

}  // namespace pel::matchcheck
