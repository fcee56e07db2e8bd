// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A case measured alone in a fresh copy of its benchmark program, so that
// nothing the case pays once in a process has been paid by an earlier one: the
// child runs with `variable` set, measures, and prints its figures on one line
// after `prefix`.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace pel::bench {

// The `count` figures the child printed; none when it printed no such line or
// did not end within `timeoutMs`.
inline std::optional<QList<double>> figuresOfFreshChild(const char* variable, const QString& benchmarkFilter,
                                                        const char* prefix, qsizetype count, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--benchmark_filter=%1").arg(benchmarkFilter)});
    if (!child.waitForFinished(timeoutMs))
        return std::nullopt;
    const QByteArray start(prefix);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(start))
            continue;
        const QList<QByteArray> parts = line.mid(start.size()).split(' ');
        if (parts.size() != count)
            return std::nullopt;
        QList<double> figures;
        for (const QByteArray& part : parts)
            figures << part.toDouble();
        return figures;
    }
    return std::nullopt;
}

}  // namespace pel::bench
