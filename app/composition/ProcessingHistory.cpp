// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProcessingHistory.h"

#include "core/fs/FileOperations.h"
#include "core/fs/JsonStoreFile.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFuture>
#include <QSet>

#include <QCoro/QCoroFuture>

namespace pel {

namespace {

const QString kOwner = QStringLiteral("ProcessingCenter");

JsonStoreFormat historyFormat()
{
    JsonStoreFormat format;
    format.schema = QString::fromLatin1(ProcessingHistory::kSchema);
    format.version = 1;
    format.timeKey = QStringLiteral("exportedAt");
    format.payloadKey = QStringLiteral("entries");
    return format;
}

// Why an optional key holds a value of the wrong kind, or nothing.
std::optional<QString> wrongKind(const Json& element)
{
    static const char* const texts[] = {"step", "startedAt", "finishedAt", "error"};
    static const char* const numbers[] = {"done", "total"};
    for (const char* key : texts) {
        const auto it = element.find(key);
        if (it != element.end() && !it->is_string())
            return QStringLiteral("\"%1\" is not text").arg(QLatin1String(key));
    }
    for (const char* key : numbers) {
        const auto it = element.find(key);
        if (it != element.end() && !it->is_number())
            return QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QList<BackgroundJobEntry>> readHistoryEntries(const Json& entries, QString* error)
{
    if (!entries.is_array()) {
        if (error)
            *error = QStringLiteral("\"entries\" is not a list");
        return std::nullopt;
    }
    QList<BackgroundJobEntry> out;
    for (const Json& element : entries) {
        if (!element.is_object())
            continue;
        if (const auto why = wrongKind(element)) {
            if (error)
                *error = *why;
            return std::nullopt;
        }
        std::optional<BackgroundJobEntry> entry = BackgroundJobEntry::fromJson(element);
        // A task cannot still run after a restart.
        if (!entry || entry->isActive())
            continue;
        entry->isPercent = false;
        out.append(*entry);
    }
    return out;
}

ProcessingHistory::ProcessingHistory(ProcessingCenter& center, QString appDataFolder, std::function<QDateTime()> nowUtc,
                                     QObject* parent)
    : QObject(parent),
      m_center(center),
      m_path(QDir(appDataFolder).filePath(QString::fromLatin1(kFileName))),
      m_nowUtc(std::move(nowUtc))
{
    connect(&m_center, &ProcessingCenter::entryFinished, this, [this] { saveHistory(); });
}

ProcessingHistory::~ProcessingHistory()
{
    *m_alive = false;
}

QCoro::Task<> ProcessingHistory::loadHistory()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString path = m_path;
    std::function<JsonStoreContents()> reading = [path] {
        // Before the first write of this run: what is beside the file is
        // what a killed write left.
        removeStaleWriteTemporaries(path);
        return JsonStoreFile(path, historyFormat(), kOwner, QStringLiteral("history")).read();
    };
    const JsonStoreContents contents = co_await runInPool(std::move(reading));
    if (!*alive)
        co_return;
    if (contents.present) {
        QString error;
        const std::optional<QList<BackgroundJobEntry>> restored = readHistoryEntries(contents.payload, &error);
        if (restored)
            m_center.restoreFinished(*restored);
        else
            logLine(kOwner, QStringLiteral("history unreadable — ") + error);
    }
    m_loaded = true;
}

QCoro::Task<> ProcessingHistory::saveHistory()
{
    // Before the load a write would replace the earlier history with nothing.
    if (!m_loaded)
        co_return;
    if (m_writing) {
        m_writeAgain = true;
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    do {
        m_writeAgain = false;
        m_writing = true;
        co_await writeHistory();
        if (!*alive)
            co_return;
        m_writing = false;
    } while (m_writeAgain);
}

QCoro::Task<> ProcessingHistory::writeHistory()
{
    ++m_writes;
    Json entries = Json::array();
    for (const BackgroundJobEntry& e : m_center.entries())
        if (!e.isActive())
            entries.push_back(e.toJson());
    const QDateTime now = m_nowUtc ? m_nowUtc() : QDateTime::currentDateTimeUtc();
    const QString path = m_path;
    const std::shared_ptr<bool> alive = m_alive;
    std::function<bool()> writing = [path, entries, now] {
        return JsonStoreFile(path, historyFormat(), kOwner, QStringLiteral("history"))
            .write(entries, Json::object(), now);
    };
    const bool ok = co_await runInPool(std::move(writing));
    // A failure is logged by the store file; the next finished task writes again.
    if (*alive)
        emit written(ok);
}

}  // namespace pel
