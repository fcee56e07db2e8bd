// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/SchemaHistory.h"
#include "database/sqlite/DbLog.h"
#include "database/schema/Schema.h"

#include "core/json/Json.h"

#include <stdexcept>

namespace pel::db {

// Keeps a small JSON object in the preferences that maps application versions to schema versions.
// Recording is a read, a change and a write back: the reader parses the stored text into a list,
// and the recorder updates or appends one entry, trims the list and stores it again. A parse error
// thrown by the reader ends in the recorder's catch, so the stored text then stays as it was.
QCoro::Task<SchemaHistory> readSchemaHistory(PreferencesAccess& preferences)
{
    const std::optional<QString> stored = kSchemaHistoryKey.stored(preferences);
    SchemaHistory history;
    if (!stored || stored->isEmpty())
        co_return history;
    QString error;
    const std::optional<Json> json = parseJson(*stored, &error);
    if (!json)
        throw std::invalid_argument("schema history is not JSON: " + error.toStdString());
    if (!json->is_object())
        co_return history;
    // Values that are not integers are skipped, so the next record drops them from the stored
    // text.
    for (auto it = json->begin(); it != json->end(); ++it)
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
        // New entries go in at the back, so a list of 41 loses the one at the front.
        while (history.size() > kSchemaHistoryLimit)
            history.removeFirst();
        Json json = Json::object();
        for (const auto& entry : history)
            json[entry.first.toStdString()] = entry.second;
        co_await kSchemaHistoryKey.store(preferences, QString::fromStdString(json.dump()));
    } catch (const std::exception& e) {
        dbLog(QString::fromUtf8("[SchemaHistory] record failed — ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace pel::db
