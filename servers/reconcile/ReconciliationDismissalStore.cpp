// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/reconcile/ReconciliationDismissalStore.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel::servers {

struct ReconciliationDismissalStore::State {
    QString file;
    std::optional<QSet<QString>> cache;
};

namespace {
const QString kDismissalSchema = QStringLiteral("pel-reconciliation-dismissals");
const QString kDismissalLog = QStringLiteral("ReconciliationDismissalStore");

QSet<QString> readDismissalKeys(const QString& path)
{
    QSet<QString> out;
    if (!QFileInfo::exists(path))
        return out;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        QString error;
        const std::optional<Json> json = parseJson(file.readAll(), &error);
        if (!json)
            throw PelError(error);
        if (!json->is_object() || jsonText(*json, "schema") != kDismissalSchema)
            return out;
        const auto version = json->find("version");
        if (version == json->end() || !version->is_number_integer() || version->get<qint64>() > 1)
            return out;
        const auto entries = json->find("entries");
        if (entries == json->end() || !entries->is_array())
            return out;
        for (const Json& e : *entries)
            if (e.is_string()) {
                const QString key = fromJsonString(e.get<std::string>());
                if (!key.isEmpty())
                    out.insert(key);
            }
    } catch (const std::exception& e) {
        logLine(kDismissalLog, QStringLiteral("unreadable — ") + errorText(e));
    }
    return out;
}

void writeDismissalKeys(const QString& path, const QSet<QString>& keys)
{
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());  // by UTF-16 code units
    Json root = Json::object();
    root["schema"] = toJsonString(kDismissalSchema);
    root["version"] = 1;
    root["exportedAt"] = toJsonString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    Json list = Json::array();
    for (const QString& k : sorted)
        list.push_back(toJsonString(k));
    root["entries"] = std::move(list);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logLine(kDismissalLog, QStringLiteral("write failed — ") + file.errorString());
        return;
    }
    const QByteArray bytes = QByteArray::fromStdString(root.dump());
    if (file.write(bytes) != bytes.size() || !file.flush())
        logLine(kDismissalLog, QStringLiteral("write failed — ") + file.errorString());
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
    if (state->cache)
        co_return QSet<QString>(*state->cache);
    const QString path = state->file;
    std::function<QSet<QString>()> job = [path] { return readDismissalKeys(path); };
    QSet<QString> read = co_await runInPool(std::move(job));
    if (!state->cache)
        state->cache = std::move(read);
    co_return QSet<QString>(*state->cache);
}

QCoro::Task<> ReconciliationDismissalStore::save(QSet<QString> keys)
{
    const std::shared_ptr<State> state = m_state;
    state->cache = keys;
    const QString path = state->file;
    std::function<void()> job = [path, keys] { writeDismissalKeys(path, keys); };
    co_await runInPool(std::move(job));
}

QCoro::Task<> ReconciliationDismissalStore::add(QStringList keys)
{
    const std::shared_ptr<State> state = m_state;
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
