// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/log/Log.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

namespace pel::runtest {

// The program log's lines while alive.
class LogLines {
public:
    LogLines()
    {
        m_id = addLogListener([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines << line;
        });
    }
    ~LogLines() { removeLogListener(m_id); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    int m_id = 0;
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

}  // namespace pel::runtest
