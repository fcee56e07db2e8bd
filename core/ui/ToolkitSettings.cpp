// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ToolkitSettings.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <memory>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace pel {

ToolkitSettingsCopy::ToolkitSettingsCopy(QString realFile, QString copyFile)
    : m_realFile(std::move(realFile)), m_copyFile(std::move(copyFile))
{
    // An empty copy where there is no file yet: a copy missing later means
    // someone cleared it away.
    const bool made =
        QFile::exists(m_realFile) ? QFile::copy(m_realFile, m_copyFile) : QFile(m_copyFile).open(QIODevice::WriteOnly);
    if (!made)
        logLine(QStringLiteral("ToolkitSettings"),
                QStringLiteral("could not copy the toolkit settings to %1").arg(m_copyFile));
    m_saved = copyValues();
}

QMap<QString, QVariant> ToolkitSettingsCopy::copyValues() const
{
    const QSettings copy(m_copyFile, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : copy.allKeys())
        values.insert(key, copy.value(key));
    return values;
}

bool ToolkitSettingsCopy::save()
{
    const std::lock_guard lock(m_mutex);
    // A copy gone (its folder cleared by someone else) is not a wish to
    // forget everything the real file holds.
    if (!QFile::exists(m_copyFile))
        return false;
    const QMap<QString, QVariant> now = copyValues();
    QSettings real(m_realFile, QSettings::IniFormat);
    bool changed = false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto before = m_saved.constFind(it.key());
        if (before == m_saved.cend() || *before != it.value()) {
            real.setValue(it.key(), it.value());
            changed = true;
        }
    }
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        if (!now.contains(it.key())) {
            real.remove(it.key());
            changed = true;
        }
    if (!changed)
        return true;
    real.sync();
    if (real.status() != QSettings::NoError) {
        logLine(QStringLiteral("ToolkitSettings"),
                QStringLiteral("could not save the toolkit settings to %1").arg(m_realFile));
        return false;
    }
    m_saved = now;
    return true;
}

// Named rather than anonymous: held across a coroutine's wait.
namespace toolkit_settings {

bool onMemoryFileSystem(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    struct statfs info {};
    return ::statfs(path.constData(), &info) == 0 && info.f_type == TMPFS_MAGIC &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

struct ProcessCopy {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ToolkitSettingsCopy> copy;
    QList<QFuture<void>> saves;  // interface thread only
};

ProcessCopy& processCopy()
{
    static ProcessCopy* const made = new ProcessCopy;
    return *made;
}

// The file Qt's dialogs share across programs, under Qt's own name.
QString userSettingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

// On the pool: the copy in a private folder on the first memory file system
// found (the user's runtime folder first), with Qt's user settings pointed at
// it. Null where there is none.
std::pair<std::unique_ptr<QTemporaryDir>, std::unique_ptr<ToolkitSettingsCopy>> makeCopy()
{
    const QString real = userSettingsFile();
    for (const QString& candidate : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        if (!onMemoryFileSystem(candidate))
            continue;
        auto folder = std::make_unique<QTemporaryDir>(candidate + QStringLiteral("/pelorin-toolkit-XXXXXX"));
        if (!folder->isValid())
            continue;
        auto copy = std::make_unique<ToolkitSettingsCopy>(real, folder->filePath(QFileInfo(real).fileName()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder->path());
        if (QFileInfo(userSettingsFile()).absoluteFilePath() == QFileInfo(copy->copyFile()).absoluteFilePath())
            return {std::move(folder), std::move(copy)};
        // Qt names its file some other way here: leave it writing its own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFileInfo(real).absolutePath());
        return {};
    }
    return {};
}

}  // namespace toolkit_settings

using toolkit_settings::ProcessCopy;
using toolkit_settings::processCopy;

QCoro::Task<> keepToolkitSettingsInMemory()
{
    static bool asked = false;
    if (asked)
        co_return;
    asked = true;
    auto [folder, copy] = co_await runInPool(&toolkit_settings::makeCopy);
    if (!copy)
        co_return;
    ProcessCopy& process = processCopy();
    process.folder = std::move(folder);
    process.copy = std::move(copy);
    // Added after the work pool's own wait, so it runs before it: the last
    // save is done before the copy's folder goes.
    qAddPostRoutine([] {
        waitForToolkitSettingsSaved();
        ProcessCopy& process = processCopy();
        if (process.copy)
            (void)process.copy->save();
        process.copy.reset();
        process.folder.reset();
    });
}

void saveToolkitSettingsInBackground()
{
    ProcessCopy& process = processCopy();
    if (!process.copy)
        return;
    // A dialog that goes with the program's last windows is saved at the
    // exit's end.
    if (QCoreApplication::closingDown())
        return;
    process.saves.removeIf([](const QFuture<void>& save) { return save.isFinished(); });
    ToolkitSettingsCopy* copy = process.copy.get();
    process.saves.append(QtConcurrent::run(workPool(), [copy] { (void)copy->save(); }));
}

QString toolkitSettingsFile()
{
    const ProcessCopy& process = processCopy();
    return process.copy ? process.copy->realFile() : toolkit_settings::userSettingsFile();
}

QString toolkitSettingsCopy()
{
    const ProcessCopy& process = processCopy();
    return process.copy ? process.copy->copyFile() : QString();
}

void waitForToolkitSettingsSaved()
{
    for (QFuture<void>& save : processCopy().saves)
        save.waitForFinished();
    processCopy().saves.clear();
}

}  // namespace pel
