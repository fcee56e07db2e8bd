// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/UndecodableNames.h"

#include "core/json/Json.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>

namespace pel {

namespace {

Json storedObject(const PreferencesAccess& preferences)
{
    const std::optional<QString> text = kUndecodableNamesKey.stored(preferences);
    if (!text)
        return Json::object();
    const std::optional<Json> parsed = parseJson(text->toUtf8());
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

}  // namespace

QCoro::Task<> storeUndecodableNames(PreferencesAccess& preferences, QString root, QStringList paths)
{
    Json all = storedObject(preferences);
    const std::string key = root.toStdString();
    if (paths.isEmpty()) {
        if (!all.contains(key))
            co_return;
        all.erase(key);
    } else {
        Json list = Json::array();
        for (const QString& path : paths)
            list.push_back(toJsonString(path));
        all[key] = list;
    }
    const QString text = QString::fromUtf8(dumpJson(all, -1));
    co_await kUndecodableNamesKey.store(preferences, text);
}

QStringList storedUndecodableNames(const PreferencesAccess& preferences)
{
    QStringList out;
    const Json all = storedObject(preferences);
    for (const auto& [root, list] : all.items()) {
        if (!list.is_array())
            continue;
        for (const Json& path : list)
            if (path.is_string())
                out << fromJson(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString undecodableNameReason()
{
    return QStringLiteral(
        "Its name is not valid UTF-8 text, so PEL cannot find it again by that name and left it out of the "
        "library. Rename it in your file manager and scan again.");
}

}  // namespace pel
