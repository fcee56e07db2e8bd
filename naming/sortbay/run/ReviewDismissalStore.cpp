// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/ReviewDismissalStore.h"

#include "core/fs/FileOperations.h"
#include "core/fs/JsonStoreFile.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pel {

namespace review_dismissals {

const QString kSchema = QStringLiteral("pel-review-dismissals");
const QString kLog = QStringLiteral("ReviewDismissalStore");

struct FileRead {
    DismissalMap map;
    bool present = false;
    bool taken = false;  // the file had our schema and a version we read
};

JsonStoreFile storeFile(const QString& path)
{
    JsonStoreFormat format;
    format.schema = kSchema;
    format.timeKey = QStringLiteral("exportedAt");
    return JsonStoreFile(path, std::move(format), kLog);
}

FileRead readFile(const QString& path)
{
    FileRead out;
    out.present = QFileInfo::exists(path);
    const JsonStoreContents contents = storeFile(path).read();
    if (!contents.present)
        return out;
    out.taken = true;
    for (const Json& entry : contents.payload) {
        if (!entry.is_object())
            continue;
        const auto filePath = entry.find("filePath");
        if (filePath == entry.end() || !filePath->is_string())
            continue;
        const QString key = fromJson(*filePath);
        if (key.isEmpty())
            continue;
        const DismissalOutcome outcome = jsonText(entry, "outcome") == QStringLiteral("accepted")
                                             ? DismissalOutcome::accepted
                                             : DismissalOutcome::ignored;
        out.map.take(key);  // a later entry wins, in its own place
        out.map.insert(key, outcome);
    }
    return out;
}

Json encode(const DismissalMap& map)
{
    Json list = Json::array();
    for (const auto& [path, outcome] : map.entries()) {
        Json e = Json::object();
        e["filePath"] = toJsonString(path);
        e["outcome"] = outcome == DismissalOutcome::accepted ? "accepted" : "ignored";
        list.push_back(std::move(e));
    }
    return list;
}

}  // namespace review_dismissals

std::optional<DismissalOutcome> DismissalMap::value(const QString& path) const
{
    for (const auto& [key, outcome] : m_entries)
        if (key == path)
            return outcome;
    return std::nullopt;
}

void DismissalMap::insert(const QString& path, DismissalOutcome outcome)
{
    for (auto& entry : m_entries)
        if (entry.first == path) {
            entry.second = outcome;
            return;
        }
    m_entries.append({path, outcome});
}

std::optional<DismissalOutcome> DismissalMap::take(const QString& path)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == path) {
            const DismissalOutcome outcome = m_entries[i].second;
            m_entries.removeAt(i);
            return outcome;
        }
    return std::nullopt;
}

ReviewDismissalStore::ReviewDismissalStore(std::function<QString()> appDataDirectory)
    : m_appDataDirectory(std::move(appDataDirectory))
{}

QString ReviewDismissalStore::file() const
{
    return QDir(m_appDataDirectory()).filePath(QStringLiteral("review_dismissals.json"));
}

QCoro::Task<DismissalMap> ReviewDismissalStore::load()
{
    if (m_map)
        co_return DismissalMap(*m_map);
    const QString path = file();
    std::function<review_dismissals::FileRead()> job = [path] { return review_dismissals::readFile(path); };
    review_dismissals::FileRead read = co_await runInPool(std::move(job));
    if (!m_map)
        m_map = read.map;
    co_return DismissalMap(*m_map);
}

QCoro::Task<> ReviewDismissalStore::save(DismissalMap map)
{
    m_map = map;
    const QString path = file();
    const bool check = !m_fileChecked;
    try {
        std::function<void()> job2 = [path, check, entries = review_dismissals::encode(map)] {
            if (check) {
                const review_dismissals::FileRead read = review_dismissals::readFile(path);
                if (read.present && !read.taken) {
                    const QString aside = path + QStringLiteral(".unreadable-") +
                                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
                    const FsResult moved = renameNoReplace(path, aside);
                    if (!moved.ok())
                        throw PelError(QStringLiteral("could not set the old file aside: ") + moved.message());
                    logLine(review_dismissals::kLog, QStringLiteral("set a file it could not read aside as ") + aside);
                }
            }
            if (!review_dismissals::storeFile(path).write(entries))
                throw PelError(QStringLiteral("the file was not written"));
        };
        co_await runInPool(std::move(job2));
        m_fileChecked = true;
    } catch (const std::exception& error) {
        logLine(review_dismissals::kLog, QStringLiteral("write failed — ") + errorText(error));
    }
}

QCoro::Task<> ReviewDismissalStore::carry(QString oldPath, QString newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        co_return;
    DismissalMap map = co_await load();
    const std::optional<DismissalOutcome> decision = map.take(oldPath);
    if (!decision)
        co_return;
    map.insert(newPath, *decision);
    co_await save(std::move(map));
}

}  // namespace pel
