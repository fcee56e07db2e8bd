// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/Json.h"

#include <limits>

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

std::optional<qint64> jsonInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

QByteArray dumpJson(const Json& value, int indent)
{
    // Invalid UTF-8 in a string is replaced rather than thrown on.
    const std::string text = value.dump(indent < 0 ? -1 : indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// Counted on the raw text before parsing, since the parse itself already
// copies members recursively when an object grows.
bool nestsDeeperThan(const char* p, const char* end, int limit)
{
    int depth = 0;
    bool inString = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> parseJson(const QByteArray& utf8, QString* error)
{
    if (nestsDeeperThan(utf8.constData(), utf8.constData() + utf8.size(), kMaxJsonNesting)) {
        if (error)
            *error = QStringLiteral("lists and objects nested deeper than %1 levels").arg(kMaxJsonNesting);
        return std::nullopt;
    }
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
