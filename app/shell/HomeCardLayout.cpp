// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/HomeCardLayout.h"

#include "core/json/Json.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>

namespace pel::app {

QList<HomeCardEntry> defaultHomeCardLayout()
{
    return {{QStringLiteral("sortbay"), true, 0, QStringLiteral("standard")},
            {QStringLiteral("vestibra"), true, 1, QStringLiteral("standard")},
            {QStringLiteral("track_record"), true, 2, QStringLiteral("standard")}};
}

QString encodeHomeCardLayout(const QList<HomeCardEntry>& entries)
{
    Json array = Json::array();
    for (const HomeCardEntry& e : entries) {
        Json o = Json::object();
        o["id"] = e.id;
        o["visible"] = e.visible;
        o["order"] = e.order;
        o["size"] = e.size;
        array.push_back(std::move(o));
    }
    return QString::fromUtf8(dumpJson(array, -1));
}

namespace home_layout {

std::optional<QList<HomeCardEntry>> readEntries(const QString& text)
{
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QList<HomeCardEntry> out;
    for (const Json& element : *parsed) {
        if (!element.is_object())
            return std::nullopt;
        HomeCardEntry e;
        const auto id = element.find("id");
        if (id == element.end() || !id->is_string())
            return std::nullopt;
        e.id = fromJson(*id);
        if (const auto v = element.find("visible"); v != element.end() && !v->is_null()) {
            if (!v->is_boolean())
                return std::nullopt;
            e.visible = v->get<bool>();
        }
        if (const auto v = element.find("order"); v != element.end() && !v->is_null()) {
            if (!v->is_number_integer())
                return std::nullopt;
            e.order = int(v->get<qint64>());
        }
        if (const auto v = element.find("size"); v != element.end() && !v->is_null()) {
            if (!v->is_string())
                return std::nullopt;
            e.size = fromJson(*v);
        }
        out.append(e);
    }
    return out;
}

}  // namespace home_layout

QList<HomeCardEntry> decodeHomeCardLayout(const std::optional<QString>& stored)
{
    const QList<HomeCardEntry> defaults = defaultHomeCardLayout();
    if (!stored)
        return defaults;
    const std::optional<QList<HomeCardEntry>> read = home_layout::readEntries(*stored);
    if (!read)
        return defaults;
    QList<HomeCardEntry> kept;
    for (const HomeCardEntry& e : *read)
        if (std::any_of(defaults.begin(), defaults.end(), [&e](const HomeCardEntry& d) { return d.id == e.id; }))
            kept.append(e);
    for (const HomeCardEntry& d : defaults) {
        if (std::none_of(kept.begin(), kept.end(), [&d](const HomeCardEntry& e) { return e.id == d.id; })) {
            HomeCardEntry added = d;
            added.order = int(kept.size());
            kept.append(added);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HomeCardEntry& a, const HomeCardEntry& b) { return a.order < b.order; });
    return kept;
}

HomeCardLayout::HomeCardLayout(PreferencesAccess& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_entries(defaultHomeCardLayout())
{}

void HomeCardLayout::load()
{
    const QList<HomeCardEntry> loaded = decodeHomeCardLayout(kKey.stored(m_preferences));
    if (loaded == m_entries)
        return;
    m_entries = loaded;
    emit changed();
}

QCoro::Task<> HomeCardLayout::save(QList<HomeCardEntry> entries)
{
    m_entries = entries;
    emit changed();
    co_await kKey.store(m_preferences, encodeHomeCardLayout(entries));
}

}  // namespace pel::app
