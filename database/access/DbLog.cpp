// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DbLog.h"

#include <QDebug>
#include <QMutex>

namespace pel::db {

namespace {
// Passes log lines to a replaceable sink, or to qInfo when none is set, with one mutex guarding
// the sink.
QMutex g_sinkMutex;
DbLogSink g_sink;
}  // namespace

void dbLog(const QString& line)
{
    DbLogSink sink;
    {
        // The sink is copied under the lock and called outside it, so it may log or be replaced
        // itself.
        QMutexLocker lock(&g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        qInfo().noquote() << line;
}

DbLogSink setDbLogSink(DbLogSink sink)
{
    QMutexLocker lock(&g_sinkMutex);
    std::swap(g_sink, sink);
    return sink;
}

}  // namespace pel::db
