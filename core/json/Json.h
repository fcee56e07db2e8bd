// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every stored file, export and wire format goes through nlohmann's ordered
// JSON: key order and integer/real are part of those formats, and QJsonObject
// keeps neither.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pel {

using Json = nlohmann::ordered_json;

// QString <-> the UTF-8 text JSON holds.
std::string toJsonString(const QString& text);
QString fromJsonString(const std::string& text);

// A JSON string as QString; a null QString for any other kind of value.
QString fromJson(const Json& value);
// A JSON string, or `fallback` for a missing key or another kind of value.
QString jsonText(const Json& object, const char* key, const QString& fallback = {});

// A JSON integer that fits in qint64; nothing for any other value. Non-negative
// integers are stored unsigned, so reading a large one as signed would wrap.
std::optional<qint64> jsonInteger(const Json& value);

// Two-space indents (the stored formats) or compact with indent < 0.
QByteArray dumpJson(const Json& value, int indent = 2);
// Lists and objects nested deeper than this are refused by parseJson: copying,
// comparing and writing a document recurse once per level, so a file of a few
// hundred kilobytes of brackets would otherwise end the program on its stack.
// No stored or wire format comes near it.
inline constexpr int kMaxJsonNesting = 256;

// Parses UTF-8 text; nothing on a syntax error or nesting deeper than
// kMaxJsonNesting, with the reason in `error`.
std::optional<Json> parseJson(const QByteArray& utf8, QString* error = nullptr);
std::optional<Json> parseJson(const QString& text, QString* error = nullptr);

}  // namespace pel

// So that `Json j = qstring;` and `j.get<QString>()` work.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson& j, const QString& s)
    {
        j = pel::toJsonString(s);
    }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, QString& s)
    {
        s = pel::fromJsonString(j.template get<std::string>());
    }
};
template <>
struct adl_serializer<QStringList> {
    template <typename BasicJson>
    static void to_json(BasicJson& j, const QStringList& list)
    {
        j = BasicJson::array();
        for (const QString& s : list)
            j.push_back(pel::toJsonString(s));
    }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, QStringList& list)
    {
        list.clear();
        for (const auto& item : j)
            list.append(pel::fromJsonString(item.template get<std::string>()));
    }
};
}  // namespace nlohmann
