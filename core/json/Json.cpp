// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/Json.h"

#include "core/json/JsonTreeBuilder.h"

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

// nlohmann's parse events into a JsonTreeBuilder, whose objects take each key
// in constant time on average.
class JsonTreeEvents {
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t)
    {
        m_tree.startObject();
        return true;
    }
    bool start_array(std::size_t)
    {
        m_tree.startArray();
        return true;
    }
    bool key(string_t& k)
    {
        m_tree.key(std::move(k));
        return true;
    }
    bool end_object()
    {
        m_tree.end();
        return true;
    }
    bool end_array()
    {
        m_tree.end();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        m_error = QString::fromUtf8(e.what());
        return false;
    }

    Json take() { return m_tree.take(); }
    const QString& error() const { return m_error; }

private:
    bool put(Json&& value)
    {
        m_tree.value(std::move(value));
        return true;
    }

    JsonTreeBuilder m_tree;
    QString m_error;
};

}  // namespace

std::optional<Json> parseJson(const QByteArray& utf8, QString* error)
{
    if (nestsDeeperThan(utf8.constData(), utf8.constData() + utf8.size(), kMaxJsonNesting)) {
        if (error)
            *error = QStringLiteral("lists and objects nested deeper than %1 levels").arg(kMaxJsonNesting);
        return std::nullopt;
    }
    JsonTreeEvents events;
    try {
        if (Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &events))
            return events.take();
        if (error)
            *error = events.error().isEmpty() ? QStringLiteral("stopped") : events.error();
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

std::optional<Json> parseJson(const QString& text, QString* error)
{
    return parseJson(text.toUtf8(), error);
}

}  // namespace pel
