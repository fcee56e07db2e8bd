// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/sqlite/DbLog.h"

#include "core/log/Log.h"

#include <QRegularExpression>
#include <QMutex>

namespace pel::db {

namespace {
// Routes database log lines to a replaceable sink or, without one, to the program's log under a
// source taken from the line's prefix. The mutex guards g_sink.
QMutex g_sinkMutex;
DbLogSink g_sink;
}  // namespace

void dbLog(const QString& line)
{
    // The sink is called on a copy after unlocking, so it may itself log or replace the sink
    // without deadlocking on this non-recursive mutex.
    DbLogSink sink;
    {
        QMutexLocker lock(&g_sinkMutex);
        sink = g_sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    static const QRegularExpression tagged(QStringLiteral("^\\[([^\\]]+)\\] (.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression sourced(QStringLiteral("^([A-Za-z][A-Za-z0-9_.]*): (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // "[db-migrate] done" is logged as "done" under the tag "db-migrate".
    if (const auto m = tagged.match(line); m.hasMatch())
        logTagged(m.captured(1), m.captured(2));
    else if (const auto s = sourced.match(line); s.hasMatch())
        logLine(s.captured(1), s.captured(2));
    else
        logLine(QStringLiteral("AppDatabase"), line);
}

DbLogSink setDbLogSink(DbLogSink sink)
{
    QMutexLocker lock(&g_sinkMutex);
    std::swap(g_sink, sink);
    return sink;
}

}  // namespace pel::db
