// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/RevealInFileManager.h"

#include "core/log/Log.h"
#include "core/process/ChildProcesses.h"
#include "core/process/ProcessStart.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace pel {

namespace {

// The reply, or the error the bus gives when nobody answers in time.
QFuture<QDBusMessage> callBus(QDBusConnection bus, const QDBusMessage& call, std::chrono::milliseconds limit)
{
    auto promise = std::make_shared<QPromise<QDBusMessage>>();
    promise->start();
    QFuture<QDBusMessage> future = promise->future();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(limit.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise](QDBusPendingCallWatcher* w) {
        promise->addResult(w->reply());
        promise->finish();
        w->deleteLater();
    });
    return future;
}

void logFailure(const QString& path, const QString& error)
{
    // Reads "revealInFileManager failed for "<path>": <error>".
    logLine(QStringLiteral("revealInFileManager failed for \"") + path + u'"', error);
}

}  // namespace

QCoro::Task<bool> revealInFileManager(QString path, RevealOptions options)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    const QFileInfo info(trimmed);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        co_return false;

    QString busError = QStringLiteral("no session bus");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The file selected where it still is, else its folder.
        const bool file = info.exists();
        QDBusMessage call =
            QDBusMessage::createMethodCall(options.fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                           QStringLiteral("org.freedesktop.FileManager1"),
                                           file ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
        call << QStringList{QUrl::fromLocalFile(file ? info.absoluteFilePath() : folder).toString()} << QString();
        const QDBusMessage reply = co_await callBus(bus, call, options.busLimit);
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return true;
        busError = reply.errorName();
    }

    if (options.opener.isEmpty()) {
        logFailure(trimmed, busError);
        co_return false;
    }
    QProcess process;
    process.setProgram(options.opener.first());
    process.setArguments(options.opener.mid(1) << folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Awaited, so a slow start never holds the interface thread, and a missing
    // opener is answered at once rather than after the limit.
    const std::optional<QString> startFailure =
        co_await startProcess(process, QIODevice::ReadWrite, std::chrono::milliseconds(5000));
    if (startFailure) {
        logFailure(trimmed, *startFailure);
        co_return false;
    }
    if (options.children)
        options.children->track(&process);
    const bool finished = co_await qCoro(process).waitForFinished(options.openerLimit);
    if (!finished) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
        logFailure(trimmed, options.opener.first() + QStringLiteral(" did not finish in time"));
        co_return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        logFailure(trimmed,
                   options.opener.first() + QStringLiteral(" ended with code ") + QString::number(process.exitCode()));
        co_return false;
    }
    co_return true;
}

}  // namespace pel
