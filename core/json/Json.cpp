// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/Json.h"

namespace pel {

std::string toJsonString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString fromJsonString(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString fromJson(const Json& value)
{
    if (!value.is_string())
        return {};
    return fromJsonString(value.get_ref<const std::string&>());
}

QString jsonText(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return fromJsonString(it->get_ref<const std::string&>());
}

QByteArray dumpJson(const Json& value, int indent)
{
    // Invalid UTF-8 in a string is replaced rather than thrown on.
    const std::string text = value.dump(indent < 0 ? -1 : indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<Json> parseJson(const QByteArray& utf8, QString* error)
{
    try {
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<Json> parseJson(const QString& text, QString* error)
{
    return parseJson(text.toUtf8(), error);
}

}  // namespace pel
