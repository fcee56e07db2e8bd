// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VestibraChecks.h"

#include "database/access/DatabaseFiles.h"
#include "library/scan/ScanSupport.h"
#include "library/probe/ToolPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

namespace pel {

QCoro::Task<QList<QPair<QString, QString>>> installFolderList(std::optional<QString> appData,
                                                              std::optional<QString> bundledFfmpeg)
{
    // The tool lookup runs the candidate, so it stays off the interface thread.
    std::function<QList<QPair<QString, QString>>()> work = [appData, bundledFfmpeg]() {
        const QString data = appData.value_or(db::appDataDirectory());
        const QString program = QCoreApplication::applicationDirPath();
        const std::optional<QString> ffmpeg = bundledFfmpeg ? bundledFfmpeg : resolveBundledFfmpegPath();
        const QDir dir(data);
        return QList<QPair<QString, QString>>{
            {QStringLiteral("App data"), data},
            {QStringLiteral("Database"), dir.filePath(QStringLiteral("pelorin.sqlite"))},
            {QStringLiteral("AI models"), QDir(dir.filePath(QStringLiteral("ai"))).filePath(QStringLiteral("models"))},
            {QStringLiteral("Bundled tools"), ffmpeg ? QFileInfo(*ffmpeg).absolutePath() : program},
            {QStringLiteral("Program"), program},
        };
    };
    const QList<QPair<QString, QString>> out = co_await runInPool(std::move(work));
    co_return out;
}

bool fileExistsOrUnknown(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    // Only a clear "not there" counts as missing; a drive that cannot be read
    // or a folder without permission leaves the question open.
    return errno != ENOENT && errno != ENOTDIR;
}

RowActionRuns::RowActionRuns(std::function<void(qint64 id)> rebuild) : m_state(std::make_shared<State>())
{
    m_state->rebuild = std::move(rebuild);
}

QCoro::Task<> RowActionRuns::runRowActionOnce(QPointer<QObject> view, qint64 id, std::function<QCoro::Task<>()> action)
{
    const std::shared_ptr<State> state = m_state;
    if (state->running.contains(id))
        co_return;
    state->running.insert(id);
    if (state->rebuild)
        state->rebuild(id);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (view) {
        state->running.remove(id);
        if (state->rebuild)
            state->rebuild(id);
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace pel
