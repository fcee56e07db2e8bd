// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/ErrorJournal.h"

#include "core/json/Json.h"
#include "core/net/HttpTransportError.h"
#include "core/types/PreferencesAccess.h"

namespace pel {

ErrorJournal::ErrorJournal(std::shared_ptr<PreferencesAccess> preferences, std::function<QDateTime()> nowUtc)
    : m_preferences(std::move(preferences)),
      m_now(nowUtc ? std::move(nowUtc) : [] { return QDateTime::currentDateTimeUtc(); })
{}

void ErrorJournal::append(const QString& message, const QString& source, const QString& code, const QString& incident,
                          const QString& where)
{
    if (!m_preferences)
        return;
    try {
        Json list = Json::array();
        if (const auto stored = m_preferences->getString(kSettingKey))
            if (auto parsed = parseJson(*stored); parsed && parsed->is_array())
                list = std::move(*parsed);
        Json entry = Json::object();
        entry["ts"] = m_now().toUTC().toString(Qt::ISODateWithMs);
        entry["source"] = source;
        if (!code.isEmpty())
            entry["code"] = code;
        if (!incident.isEmpty())
            entry["incident"] = incident;
        entry["message"] = net::redactUrlsInText(message);
        if (!where.isEmpty())
            entry["where"] = net::redactUrlsInText(where);
        list.push_back(std::move(entry));
        while (list.size() > size_t(kMaxEntries))
            list.erase(list.begin());
        m_preferences->setLater(kSettingKey, QString::fromUtf8(dumpJson(list, -1)));
    } catch (...) {
    }
}

}  // namespace pel
