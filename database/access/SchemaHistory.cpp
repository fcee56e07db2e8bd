// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/SchemaHistory.h"
#include "database/access/DbLog.h"
#include "database/schema/Schema.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace pel::db {

QCoro::Task<SchemaHistory> readSchemaHistory(PreferencesAccess& preferences)
{
    const std::optional<QString> stored = co_await preferences.readText(QString::fromLatin1(kSchemaHistoryKey));
    SchemaHistory history;
    if (!stored || stored->isEmpty())
        co_return history;
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(stored->toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw std::invalid_argument(std::string("schema history is not JSON: ") + e.what());
    }
    if (!json.is_object())
        co_return history;
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.value().is_number_integer())
            history.append({QString::fromStdString(it.key()), it.value().get<qint64>()});
    co_return history;
}

QCoro::Task<> recordSchemaHistory(PreferencesAccess& preferences, QString appVersion)
{
    try {
        SchemaHistory history = co_await readSchemaHistory(preferences);
        bool found = false;
        for (auto& entry : history) {
            if (entry.first == appVersion) {
                entry.second = kSchemaVersion;
                found = true;
            }
        }
        if (!found)
            history.append({appVersion, kSchemaVersion});
        while (history.size() > kSchemaHistoryLimit)
            history.removeFirst();
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        for (const auto& entry : history)
            json[entry.first.toStdString()] = entry.second;
        co_await preferences.writeText(QString::fromLatin1(kSchemaHistoryKey), QString::fromStdString(json.dump()));
    } catch (const std::exception& e) {
        dbLog(QString::fromUtf8("[SchemaHistory] record failed — ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace pel::db
