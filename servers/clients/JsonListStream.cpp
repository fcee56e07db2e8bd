// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/JsonListStream.h"

#include "core/json/JsonTreeBuilder.h"
#include "servers/clients/MediaServerRecords.h"

namespace pel::servers {

namespace {

std::string joined(const JsonPath& path)
{
    std::string out;
    for (const std::string& key : path) {
        if (!out.empty())
            out += '/';
        out += key;
    }
    return out;
}

class ListReader {
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    ListReader(const JsonListScan& scan, const std::function<void(const Json&)>& onElement, JsonListScanResult& out)
        : m_scan(scan), m_onElement(onElement), m_out(out)
    {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return scalar(Json(v)); }
    bool string(string_t& v) { return scalar(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    bool key(string_t& k)
    {
        if (building())
            m_element.key(std::move(k));
        else
            m_frames.back().key = k;
        return true;
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        m_error = QString::fromUtf8(e.what());
        return false;
    }

    const QString& error() const { return m_error; }

private:
    struct Frame {
        bool object = false;
        bool list = false;  // the watched list
        std::string key;
    };

    // Whether the next value sits at `path`: every open container is an
    // object and the keys lead there.
    bool at(const JsonPath& path) const
    {
        if (m_frames.size() != path.size())
            return false;
        for (size_t i = 0; i < path.size(); ++i)
            if (!m_frames[i].object || m_frames[i].key != path[i])
                return false;
        return true;
    }
    bool atElement() const { return !m_frames.empty() && m_frames.back().list; }

    bool depthExceeded() const { return int(m_frames.size()) + m_element.depth() >= kMaxJsonNesting; }
    // Whether an element of the watched list is being read.
    bool building() const { return m_element.depth() > 0; }

    bool scalar(Json&& value)
    {
        if (building()) {
            m_element.value(std::move(value));
            return true;
        }
        if (atElement()) {
            ++m_out.elements;
            m_onElement(value);
            return true;
        }
        if (at(m_scan.list)) {
            if (!value.is_null())
                m_out.listWrongType = true;
            return true;
        }
        for (const JsonPath& path : m_scan.values)
            if (at(path))
                m_out.values[joined(path)] = std::move(value);
        return true;
    }

    bool open(bool object)
    {
        if (depthExceeded()) {
            m_error = QStringLiteral("lists and objects nested deeper than %1 levels").arg(kMaxJsonNesting);
            return false;
        }
        if (building() || atElement()) {
            if (object)
                m_element.startObject();
            else
                m_element.startArray();
            return true;
        }
        if (m_frames.empty())
            m_out.rootIsObject = object;
        JsonPath parent = m_scan.list;
        parent.pop_back();
        if (object && at(parent))
            m_out.parentIsObject = true;
        bool list = false;
        if (at(m_scan.list)) {
            list = !object;
            m_out.listFound = m_out.listFound || list;
            m_out.listWrongType = m_out.listWrongType || object;
        } else {
            for (const JsonPath& path : m_scan.values)
                if (at(path))
                    m_out.values[joined(path)] = object ? Json::object() : Json::array();
        }
        m_frames.push_back(Frame{object, list, {}});
        return true;
    }

    bool close()
    {
        if (building()) {
            m_element.end();
            if (!building()) {
                ++m_out.elements;
                const Json element = m_element.take();
                m_onElement(element);
            }
            return true;
        }
        m_frames.pop_back();
        return true;
    }

    const JsonListScan& m_scan;
    const std::function<void(const Json&)>& m_onElement;
    JsonListScanResult& m_out;
    std::vector<Frame> m_frames;
    JsonTreeBuilder m_element;
    QString m_error;
};

}  // namespace

const Json* JsonListScanResult::value(const std::string& joinedPath) const
{
    const auto it = values.find(joinedPath);
    return it == values.end() ? nullptr : &it->second;
}

JsonListScanResult scanJsonList(const QByteArray& body, const JsonListScan& scan,
                                const std::function<void(const Json&)>& onElement)
{
    JsonListScanResult out;
    scanJsonList(body, scan, onElement, out);
    return out;
}

void scanJsonList(const QByteArray& body, const JsonListScan& scan, const std::function<void(const Json&)>& onElement,
                  JsonListScanResult& out)
{
    if (scan.list.empty())
        throw ServerFormatError(QStringLiteral("no list to read"));
    ListReader reader(scan, onElement, out);
    const char* begin = body.constData();
    const bool ok = Json::sax_parse(begin, begin + body.size(), &reader);
    if (!ok)
        throw ServerFormatError(QStringLiteral("answer is not readable JSON: ") +
                                (reader.error().isEmpty() ? QStringLiteral("stopped") : reader.error()));
}

std::optional<qint64> reportedCount(const Json* value)
{
    if (!value)
        return std::nullopt;
    std::optional<qint64> n = jsonInteger(*value);
    if (!n && value->is_string())
        n = jsonread::parseWholeInteger(fromJsonString(value->get<std::string>()));
    if (!n || *n < 0)
        return std::nullopt;
    return n;
}

}  // namespace pel::servers
