// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/FileNameIgnoreStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <functional>

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "naming/compliance/GuardedStoreFile.h"

namespace pel {
namespace ignore_store_detail {

const QString kOwner = QStringLiteral("FileNameIgnoreStore");

JsonStoreFormat storeFormat()
{
    JsonStoreFormat format;
    format.schema = QStringLiteral("pel-filename-ignores");
    format.version = 1;
    format.timeKey = QStringLiteral("exportedAt");
    format.payloadKey = QStringLiteral("paths");
    format.atomic = true;
    format.indent = -1;
    return format;
}

struct LoadOutcome {
    QSet<QString> paths;
    bool setAside = false;  // there is a file, but not one this store wrote
};

LoadOutcome readStore(const QString& path)
{
    LoadOutcome out;
    const GuardedStoreRead read = readGuardedStore(path, storeFormat(), kOwner, FileNameIgnoreStore::kMaxFileBytes);
    out.setAside = read.setAside;
    for (const Json& element : read.contents.payload) {
        if (!element.is_string())
            continue;
        const QString text = QString::fromStdString(element.get<std::string>());
        if (!text.isEmpty())
            out.paths.insert(normaliseIgnoredPath(text));
    }
    return out;
}

void writeStore(const QString& path, const QStringList& sorted, bool setAside)
{
    Json list = Json::array();
    for (const QString& p : sorted)
        list.push_back(p.toStdString());
    writeGuardedStore(path, storeFormat(), kOwner, list, Json::object(), QDateTime::currentDateTimeUtc(), setAside);
}

}  // namespace ignore_store_detail

QString normaliseIgnoredPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

FileNameIgnoreStore::FileNameIgnoreStore(QString appDataDirectory) : m_appDataDirectory(std::move(appDataDirectory)) {}

FileNameIgnoreStore::~FileNameIgnoreStore()
{
    *m_alive = false;
}

QString FileNameIgnoreStore::file() const
{
    return QDir(m_appDataDirectory).filePath(QStringLiteral("filename_ignores.json"));
}

QCoro::Task<QSet<QString>> FileNameIgnoreStore::load()
{
    using namespace ignore_store_detail;
    if (m_paths)
        co_return QSet<QString>(*m_paths);
    const QString path = file();
    std::function<LoadOutcome()> read = [path]() { return readStore(path); };
    const std::shared_ptr<bool> alive = m_alive;
    const LoadOutcome outcome = co_await runInPool(std::move(read));
    if (!*alive) {
        QSet<QString> read = outcome.paths;
        co_return read;
    }
    // A change saved while the file was being read wins.
    if (!m_paths) {
        m_paths = outcome.paths;
        m_setAsideBeforeWrite = outcome.setAside;
    }
    co_return QSet<QString>(*m_paths);
}

QCoro::Task<> FileNameIgnoreStore::save(QSet<QString> paths)
{
    using namespace ignore_store_detail;
    m_paths = paths;
    QStringList sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    const bool setAside = std::exchange(m_setAsideBeforeWrite, false);
    const QString path = file();
    std::function<void()> write = [path, sorted, setAside]() { writeStore(path, sorted, setAside); };
    co_await runInPool(std::move(write));
}

QCoro::Task<> FileNameIgnoreStore::changePaths(QStringList paths, bool ignore)
{
    const std::shared_ptr<bool> alive = m_alive;
    QSet<QString> next = co_await load();
    if (!*alive)
        co_return;
    for (const QString& p : paths) {
        if (p.isEmpty())
            continue;
        if (ignore)
            next.insert(normaliseIgnoredPath(p));
        else
            next.remove(normaliseIgnoredPath(p));
    }
    co_await save(std::move(next));
}

QCoro::Task<> FileNameIgnoreStore::addPaths(QStringList paths)
{
    return changePaths(std::move(paths), true);
}

QCoro::Task<> FileNameIgnoreStore::removePaths(QStringList paths)
{
    return changePaths(std::move(paths), false);
}

QList<ComplianceDeviation> openNamingDeviations(const std::optional<ComplianceReport>& report,
                                                const QSet<QString>& ignored)
{
    if (!report)
        return {};
    if (ignored.isEmpty())
        return report->deviations;
    QList<ComplianceDeviation> open;
    open.reserve(report->deviations.size());
    for (const ComplianceDeviation& d : report->deviations)
        if (!ignored.contains(normaliseIgnoredPath(d.filePath)))
            open.append(d);
    return open;
}

IgnoredFileNames::IgnoredFileNames(QString appDataDirectory, QObject* parent)
    : QObject(parent), m_store(std::move(appDataDirectory))
{}

QCoro::Task<> IgnoredFileNames::refresh()
{
    const QPointer<IgnoredFileNames> self(this);
    QSet<QString> paths = co_await m_store.load();
    if (!self)
        co_return;
    m_paths = std::move(paths);
    m_loaded = true;
    emit changed();
}

}  // namespace pel
