// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way a stored comparison issue changes, the two live lists the
// screen and the fix runs read, and the rules that tell which issues may be
// sent to a server.

#include "database/access/TableWatch.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pel::matchcheck {

// Every column of the issue; the database gives the id.
db::ServerMatchIssuesCompanion issueToCompanion(const ServerMatchIssue& issue);

class ServerMatchChecker {
public:
    explicit ServerMatchChecker(db::AppDatabase& database) : m_database(database) {}
    db::AppDatabase& database() { return m_database; }

    // Nothing happens for an id that is no longer stored; database failures propagate.
    QCoro::Task<> setIssueStatus(qint64 id, QString status);
    // Updates the row of an id above 0, else inserts and gives the issue its new id.
    QCoro::Task<qint64> saveIssue(ServerMatchIssue& issue);

private:
    db::AppDatabase& m_database;
};

using IssueList = db::WatchedValue<QList<ServerMatchIssue>>;
// Rows of one status, delivered again after every change of the table; not
// started (the caller starts them once its listeners are connected).
std::unique_ptr<IssueList> watchIssuesWithStatus(db::AppDatabase& database, const QString& status);
inline std::unique_ptr<IssueList> openComparisonIssues(db::AppDatabase& database)
{
    return watchIssuesWithStatus(database, QStringLiteral("open"));
}
inline std::unique_ptr<IssueList> ignoredComparisonIssues(db::AppDatabase& database)
{
    return watchIssuesWithStatus(database, QStringLiteral("ignored"));
}

// Calls `onCount` with the number of open issues after each change of the
// table, for as long as `context` lives.
void followOpenIssueCount(db::AppDatabase& database, QObject* context, std::function<void(int count)> onCount);

// The open comparison rows of the issue store, once.
QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database);

// A server item id and a library id to send.
bool isFixableIssue(const ServerMatchIssue& issue);
// Lower case, runs of anything but a-z and 0-9 one blank, at most one
// leading "the ", "a " or "an " removed.
QString comparableTitle(const std::optional<QString>& title);
bool titlesDisagree(const ServerMatchIssue& issue);
bool isSafeToPush(const ServerMatchIssue& issue);

}  // namespace pel::matchcheck
