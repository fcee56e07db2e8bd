// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/reconcile/ReconciliationDismissalStore.h"

#include "core/fs/JsonStoreFile.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"

#include <QDir>

#include <algorithm>

namespace pel::servers {

// Keeps the ignored keys as one set, in memory and in a JSON file. The path and the cached set
// live in this shared state, which each coroutine that touches the file holds for itself, so it
// can finish after the store is gone. The first load fills the cache from disk; save and add
// replace the cache and then write the whole set, and clear is a save of the empty set.
struct ReconciliationDismissalStore::State {
    QString file;
    std::optional<QSet<QString>> cache;
};

namespace {
const QString kDismissalSchema = QStringLiteral("pel-reconciliation-dismissals");
const QString kDismissalLog = QStringLiteral("ReconciliationDismissalStore");

JsonStoreFile dismissalFile(const QString& path)
{
    JsonStoreFormat format;
    format.schema = kDismissalSchema;
    format.timeKey = QStringLiteral("exportedAt");
    format.indent = -1;
    return JsonStoreFile(path, std::move(format), kDismissalLog);
}

QSet<QString> readDismissalKeys(const QString& path)
{
    QSet<QString> out;
    // Entries that are not strings, and empty strings, are skipped one by one, so the rest of the
    // list still loads.
    for (const Json& e : dismissalFile(path).read().payload)
        if (e.is_string()) {
            const QString key = fromJsonString(e.get<std::string>());
            if (!key.isEmpty())
                out.insert(key);
        }
    return out;
}

// Written whole to a temporary file and renamed over the old one, so a crash
// mid-write keeps the previous dismissals.
void writeDismissalKeys(const QString& path, const QSet<QString>& keys)
{
    // A QSet has no fixed order, so sorting makes equal sets give the same list.
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());  // by UTF-16 code units
    Json list = Json::array();
    for (const QString& k : sorted)
        list.push_back(toJsonString(k));
    dismissalFile(path).write(list);
}
}  // namespace

ReconciliationDismissalStore::ReconciliationDismissalStore(QString appDataFolder) : m_state(std::make_shared<State>())
{
    m_state->file = QDir(appDataFolder).filePath(QStringLiteral("reconciliation_dismissals.json"));
}

QString ReconciliationDismissalStore::file() const
{
    return m_state->file;
}

QCoro::Task<QSet<QString>> ReconciliationDismissalStore::load()
{
    const std::shared_ptr<State> state = m_state;
    // An empty set counts as loaded too; only a missing value leads to a read.
    if (state->cache)
        co_return QSet<QString>(*state->cache);
    const QString path = state->file;
    std::function<QSet<QString>()> job = [path] { return readDismissalKeys(path); };
    QSet<QString> read = co_await runInPool(std::move(job));
    // A save may have set the cache while the read ran; its newer keys win over those read.
    if (!state->cache)
        state->cache = std::move(read);
    co_return QSet<QString>(*state->cache);
}

QCoro::Task<> ReconciliationDismissalStore::save(QSet<QString> keys)
{
    const std::shared_ptr<State> state = m_state;
    // Set before the wait, so a load during the write already sees the new keys.
    state->cache = keys;
    const QString path = state->file;
    std::function<void()> job = [path, keys] { writeDismissalKeys(path, keys); };
    co_await runInPool(std::move(job));
}

QCoro::Task<> ReconciliationDismissalStore::add(QStringList keys)
{
    const std::shared_ptr<State> state = m_state;
    // The present keys come first, since the write replaces the whole file: {a} plus "b" and " "
    // writes {a, b}.
    QSet<QString> next = co_await load();
    for (const QString& k : keys)
        if (!k.trimmed().isEmpty())
            next.insert(k);
    // The store may have gone while it loaded; the write goes on without it.
    state->cache = next;
    const QString path = state->file;
    std::function<void()> job = [path, next] { writeDismissalKeys(path, next); };
    co_await runInPool(std::move(job));
}

QCoro::Task<> ReconciliationDismissalStore::clear()
{
    co_await save(QSet<QString>());
}

}  // namespace pel::servers
