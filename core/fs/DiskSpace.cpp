// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/DiskSpace.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/work/PreciseDeadline.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace pel {

namespace fs_space {

const QString kDiskLogSource = QStringLiteral("DiskSpace");

void prepareDf(QProcess& process, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // fixed header and digits
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral("df"));
    process.setArguments({QStringLiteral("-B1"), QStringLiteral("--output=avail,size"), QStringLiteral("--"), folder});
}

std::optional<DiskSpace> finish(QProcess& process, bool finished, const QString& path)
{
    if (!finished) {
        logLine(kDiskLogSource, QStringLiteral("df did not answer in time for ") + path);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        logLine(kDiskLogSource, QStringLiteral("df failed for ") + path + QStringLiteral(": ") +
                                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    const auto space = parseDfOutput(process.readAllStandardOutput());
    if (!space)
        logLine(kDiskLogSource, QStringLiteral("df output not understood for ") + path);
    return space;
}

}  // namespace fs_space

std::optional<DiskSpace> parseDfOutput(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QList<QByteArray> fields = lines.last().simplified().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool okAvail = false, okSize = false;
    const qint64 avail = fields.at(0).toLongLong(&okAvail);
    const qint64 size = fields.at(1).toLongLong(&okSize);
    if (!okAvail || !okSize || avail < 0 || size < 0)
        return std::nullopt;
    return DiskSpace{avail, size};
}

std::optional<QString> nearestExistingFolder(const QString& path)
{
    constexpr int kMaxStepsUp = 24;
    QString p = lexicalCanonicalPath(path);
    if (p.isEmpty())
        return std::nullopt;
    for (int steps = 0; !QFileInfo(p).isDir(); ++steps) {
        if (steps >= kMaxStepsUp)
            return std::nullopt;
        const QString parent = p.left(std::max<qsizetype>(p.lastIndexOf(u'/'), 1));
        if (parent == p)
            return std::nullopt;
        p = parent;
    }
    return p;
}

QCoro::Task<std::optional<DiskSpace>> queryDiskSpaceAsync(QString path, std::chrono::milliseconds timeout)
{
    const std::optional<QString> folder = nearestExistingFolder(path);
    if (!folder)
        co_return std::nullopt;
    QProcess process;
    fs_space::prepareDf(process, *folder);
    auto coProcess = qCoro(process);
    const bool started = co_await coProcess.start(QIODevice::ReadOnly, timeout);
    if (!started) {
        logLine(fs_space::kDiskLogSource, QStringLiteral("df could not be started for ") + path);
        co_return std::nullopt;
    }
    const bool finished = co_await processFinishedWithin(process, timeout);
    if (!finished) {
        process.kill();
        co_await processFinishedWithin(process, std::chrono::seconds(1));  // reaped before the process object goes
    }
    co_return fs_space::finish(process, finished, path);
}

QCoro::Task<FreeSpaceCheck> checkFreeSpace(QString path, qint64 bytesNeeded, std::chrono::milliseconds timeout)
{
    const std::optional<DiskSpace> space = co_await queryDiskSpaceAsync(path, timeout);
    co_return FreeSpaceCheck::forRequest(bytesNeeded,
                                         space ? std::optional<qint64>(space->availableBytes) : std::nullopt);
}

QCoro::Task<bool> hasFreeSpaceFor(QString path, qint64 bytesNeeded)
{
    const FreeSpaceCheck check = co_await checkFreeSpace(std::move(path), bytesNeeded);
    co_return check.fits;
}

QCoro::Task<std::optional<qint64>> freeBytesAt(QString path)
{
    const std::optional<DiskSpace> space = co_await queryDiskSpaceAsync(std::move(path));
    if (!space)
        co_return std::nullopt;
    co_return space->availableBytes;
}

}  // namespace pel
