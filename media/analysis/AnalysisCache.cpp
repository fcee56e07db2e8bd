// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/AnalysisCache.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pel {

namespace analysis_cache {

// Keeps the results of a savings analysis as one JSON document on disk and reads them back.
// Writing turns the records into text on a pool thread. Reading first finds where the elements of
// the "estimates" list lie, parses the small remainder as an ordinary document, and after the
// version check reads the elements directly into records, on several threads when there are many.
// A text the quick search cannot handle goes through the ordinary parser and estimateFromJson
// instead. Both readers must follow the same rules for keys. Failures are logged and not thrown to
// the caller, who gets no cache.
const QString kAnalysisCacheLog = QStringLiteral("TranscodeAnalysisCacheService");

// Does not return, so callers may use the value right after their test. EstimateEvents words its
// refusals the same way, so the message does not depend on which reader found the fault.
[[noreturn]] void cacheWrongKey(const char* key)
{
    throw PelError(QStringLiteral("\"%1\" is missing or of the wrong kind").arg(QLatin1String(key)));
}

// The key is looked for first because at() on a missing key throws the library's own exception,
// which would not carry this wording.
QString cacheRequiredText(const Json& j, const char* key)
{
    if (!j.contains(key) || !j.at(key).is_string())
        cacheWrongKey(key);
    return fromJson(j.at(key));
}

// Missing, null and non-integer values are all refused. The range is that of qint64, and a
// narrower field needs its own test, as recommendedProfileId has.
qint64 cacheRequiredInteger(const Json& j, const char* key)
{
    if (!j.contains(key))
        cacheWrongKey(key);
    const std::optional<qint64> n = jsonInteger(j.at(key));
    if (!n)
        cacheWrongKey(key);
    return *n;
}

// Takes whole numbers too, so a percentage written as 40 reads as 40.0.
double cacheRequiredNumber(const Json& j, const char* key)
{
    if (!j.contains(key) || !j.at(key).is_number())
        cacheWrongKey(key);
    return j.at(key).get<double>();
}

// A missing flag is false, but one that is null or a number is an error. estimateToJson relies on
// the first rule when it leaves out isCalibrated.
bool cacheFlag(const Json& j, const char* key)
{
    if (!j.contains(key))
        return false;
    if (!j.at(key).is_boolean())
        cacheWrongKey(key);
    return j.at(key).get<bool>();
}

// Missing and null mean the same here: no value. A value of another kind is an error and is not
// silently dropped, and the two functions below follow the same rule.
std::optional<QString> cacheOptionalText(const Json& j, const char* key)
{
    if (!j.contains(key) || j.at(key).is_null())
        return std::nullopt;
    if (!j.at(key).is_string())
        cacheWrongKey(key);
    return fromJson(j.at(key));
}

std::optional<qint64> cacheOptionalInteger(const Json& j, const char* key)
{
    if (!j.contains(key) || j.at(key).is_null())
        return std::nullopt;
    const std::optional<qint64> n = jsonInteger(j.at(key));
    if (!n)
        cacheWrongKey(key);
    return n;
}

// Whole numbers are accepted and converted, as in cacheRequiredNumber.
std::optional<double> cacheOptionalNumber(const Json& j, const char* key)
{
    if (!j.contains(key) || j.at(key).is_null())
        return std::nullopt;
    if (!j.at(key).is_number())
        cacheWrongKey(key);
    return j.at(key).get<double>();
}

// The estimates of a large cache make up nearly all of its bytes. Building a
// document of them first and then looking keys up in it (ordered objects
// search linearly) took longer than a restore may, so the cache reader turns
// each estimate's events straight into its record, in a few threads at once.
// The rules are those of `estimateFromJson`.
class EstimateEvents : public nlohmann::json_sax<Json> {
public:
    // The numbers do double duty: each is the index of its name in kNames and the number of its
    // bit in m_seen. The 26 names before `unknown` fit into 32 bits, and `unknown` must stay last
    // because loops use it as the count.
    enum Field {
        filePath,
        fileName,
        currentSizeBytes,
        currentCodec,
        currentResolution,
        isHdr,
        hdrFormat,
        estimatedTargetSizeBytes,
        estimatedSavingsBytes,
        estimatedSavingsPercent,
        recommendedProfileName,
        recommendedProfileId,
        recommendedTargetCodec,
        recommendation,
        hardwareNote,
        priority,
        notWorthwhile,
        measuredTargetSizeBytes,
        measuredSavingsBytes,
        measuredSavingsPercent,
        measuredSampleSeconds,
        estimatedTargetMinBytes,
        estimatedTargetMaxBytes,
        isCalibrated,
        estimateBasis,
        kind,
        unknown,
    };
    // Must stay in the order of Field. A name out of place would send its values into another
    // member of the record.
    static constexpr const char* kNames[] = {"filePath",
                                             "fileName",
                                             "currentSizeBytes",
                                             "currentCodec",
                                             "currentResolution",
                                             "isHdr",
                                             "hdrFormat",
                                             "estimatedTargetSizeBytes",
                                             "estimatedSavingsBytes",
                                             "estimatedSavingsPercent",
                                             "recommendedProfileName",
                                             "recommendedProfileId",
                                             "recommendedTargetCodec",
                                             "recommendation",
                                             "hardwareNote",
                                             "priority",
                                             "notWorthwhile",
                                             "measuredTargetSizeBytes",
                                             "measuredSavingsBytes",
                                             "measuredSavingsPercent",
                                             "measuredSampleSeconds",
                                             "estimatedTargetMinBytes",
                                             "estimatedTargetMaxBytes",
                                             "isCalibrated",
                                             "estimateBasis",
                                             "kind"};
    // The bits of the keys an estimate must have. close() compares them with the bits seen. They
    // match the cacheRequired calls in estimateFromJson, so a change to one belongs in both.
    static constexpr quint32 kRequired = (1u << filePath) | (1u << fileName) | (1u << currentSizeBytes) |
                                         (1u << estimatedTargetSizeBytes) | (1u << estimatedSavingsBytes) |
                                         (1u << estimatedSavingsPercent) | (1u << recommendedProfileName) |
                                         (1u << recommendedProfileId) | (1u << recommendation);

    // Throws PelError when the text is not one well-formed estimate.
    db::FileSavingsEstimate read(const char* begin, const char* end)
    {
        // One object reads many estimates in turn, so nothing of the one before may remain.
        reset();
        // A value of the wrong kind also ends the quick reading. Its error is wiped by the second
        // reset and found again by the full parser, so messages come from one place.
        if (!readPlain(begin, end)) {
            // Escapes, malformed text, nesting or an error: the full parser
            // reads it from the start and words any error.
            reset();
            // The last argument asks for strict reading: text left over after the object is an
            // error, just as readPlain demands that it ends exactly at the end.
            const bool ok = Json::sax_parse(begin, end, this, nlohmann::json::input_format_t::json, true);
            if (!ok)
                throw PelError(m_error.isEmpty() ? QStringLiteral("an estimate could not be read") : m_error);
        }
        // Moves the record out, which leaves the member in no useful state until the next reset.
        return std::move(m_estimate);
    }

    bool null() override { return scalar(Value{}); }
    bool boolean(bool v) override
    {
        Value value;
        value.kind = ValueKind::flag;
        value.flag = v;
        return scalar(value);
    }
    bool number_integer(number_integer_t v) override
    {
        Value value;
        // Both forms are filled in, so that a whole number also fits a field that holds a real
        // number.
        value.kind = ValueKind::integer;
        value.integer = v;
        value.real = static_cast<double>(v);
        return scalar(value);
    }
    // The parser reports numbers without a minus sign here and negative ones through
    // number_integer.
    bool number_unsigned(number_unsigned_t v) override
    {
        Value value;
        // Beyond qint64 a number is no integer to the records, only a number.
        value.kind = v <= static_cast<number_unsigned_t>(LLONG_MAX) ? ValueKind::integer : ValueKind::real;
        // Past the qint64 range this conversion gives a meaningless number, but the kind is then
        // `real` and the integer is not read.
        value.integer = static_cast<qint64>(v);
        value.real = static_cast<double>(v);
        return scalar(value);
    }
    // A number written with a point or an exponent stays real even when its value is whole, so 5.0
    // is refused by an integer field.
    bool number_float(number_float_t v, const string_t&) override
    {
        Value value;
        value.kind = ValueKind::real;
        value.real = v;
        return scalar(value);
    }
    bool string(string_t& v) override
    {
        Value value;
        value.kind = ValueKind::text;
        // Points into the parser's buffer, which is valid during this call. textOf copies it
        // before scalar returns.
        value.text = &v;
        return scalar(value);
    }
    bool binary(binary_t&) override { return fail(QStringLiteral("an estimate holds binary data")); }
    bool start_object(std::size_t) override { return open(); }
    // A list is refused at the top level. Deeper down it counts towards the nesting like an object
    // does.
    bool start_array(std::size_t) override
    {
        if (m_depth == 0)
            return fail(QStringLiteral("an estimate is not an object"));
        return open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        // Keys inside a nested value are passed over, or a "filePath" in there would be taken for
        // that of the estimate.
        if (m_depth == 1)
            m_field = fieldOf(name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        return fail(QStringLiteral("%1 (byte %2 of an estimate)").arg(QString::fromUtf8(error.what())).arg(position));
    }

private:
    // m_field is left as it was: a value at depth 1 comes after a key, and the key sets it.
    void reset()
    {
        m_depth = 0;
        m_seen = 0;
        m_error.clear();
        m_estimate = db::FileSavingsEstimate();
        m_kind.reset();
    }

    // Nearly every estimate is one flat object of texts without escapes,
    // numbers, flags and nulls; this reads exactly that shape,
    // several times faster than the general parser, and gives the same
    // events. False for anything else, which the general parser then reads.
    bool readPlain(const char* p, const char* end)
    {
        const auto blank = [&] {
            while (p < end && isBlank(*p))
                ++p;
        };
        // The text of a string that p is on (its opening quote), into `into`.
        const auto plainString = [&](std::string& into) {
            // On success p ends up behind the closing quote and the text has been copied. After a
            // failure p may be anywhere, which does no harm because the full parser starts over.
            const char* start = ++p;
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"')
                    break;
                // JSON forbids raw control characters in strings, and a backslash starts an
                // escape. Both are left to the full parser, one for its error and the other for
                // its decoding.
                if (c < 0x20 || c == '\\')
                    return false;
                if (c < 0x80) {
                    ++p;
                    continue;
                }
                // Bytes beyond ASCII are checked here because the general parser refuses malformed
                // UTF-8, and the quick way must not let through what that one would not.
                const int length = utf8Length(p, end);
                if (length == 0)
                    return false;
                p += length;
            }
            if (p == end)
                return false;
            into.assign(start, size_t(p - start));
            ++p;
            return true;
        };
        // At least one digit is needed, which makes "-", "1." and "1e" fail here as they do in
        // JSON.
        const auto digits = [&] {
            const char* from = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            return p > from;
        };
        blank();
        // The parser gives this same value for an object whose size it does not know in advance.
        if (p == end || *p != '{' || !start_object(std::size_t(-1)))
            return false;
        ++p;
        blank();
        if (p < end && *p == '}') {
            ++p;
        } else {
            for (;;) {
                // After a comma the loop comes back here, so a closing brace following a comma is
                // not a quote and makes the reading fail, as JSON requires.
                if (p == end || *p != '"' || !plainString(m_keyText) || !key(m_keyText))
                    return false;
                blank();
                if (p == end || *p != ':')
                    return false;
                ++p;
                blank();
                if (p == end)
                    return false;
                // Stays false for a value that begins with none of the characters tested below,
                // such as a nested object or list, and for a value its handler refuses.
                bool ok = false;
                const auto word = [&](std::string_view w) {
                    // The length is compared first, so the view does not reach past the end of the
                    // text.
                    if (size_t(end - p) < w.size() || std::string_view(p, w.size()) != w)
                        return false;
                    p += w.size();
                    return true;
                };
                if (*p == '"') {
                    ok = plainString(m_valueText) && string(m_valueText);
                } else if (*p == 't') {
                    ok = word("true") && boolean(true);
                } else if (*p == 'f') {
                    ok = word("false") && boolean(false);
                } else if (*p == 'n') {
                    ok = word("null") && null();
                } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
                    const char* from = p;
                    const bool negative = *p == '-';
                    if (negative)
                        ++p;
                    // After a leading zero no further digit is taken. In "012" the 1 is then
                    // neither a comma nor a brace, and the reading fails as JSON demands.
                    if (p < end && *p == '0')
                        ++p;
                    else if (!digits())
                        return false;
                    // Decides the event: "7" becomes an unsigned number, "-7" a signed one, and
                    // "7.0" or "7e0" a real one.
                    bool integral = true;
                    if (p < end && *p == '.') {
                        ++p;
                        integral = false;
                        if (!digits())
                            return false;
                    }
                    if (p < end && (*p == 'e' || *p == 'E')) {
                        ++p;
                        integral = false;
                        if (p < end && (*p == '+' || *p == '-'))
                            ++p;
                        if (!digits())
                            return false;
                    }
                    if (integral && negative) {
                        number_integer_t v = 0;
                        const auto r = std::from_chars(from, p, v);
                        // A number too large for 64 bits makes from_chars report an error. The
                        // full parser then reads the text and gives such a number as a real one.
                        ok = r.ec == std::errc() && r.ptr == p && number_integer(v);
                    } else if (integral) {
                        number_unsigned_t v = 0;
                        const auto r = std::from_chars(from, p, v);
                        ok = r.ec == std::errc() && r.ptr == p && number_unsigned(v);
                    } else {
                        double v = 0;
                        const auto r = std::from_chars(from, p, v);
                        // The second argument stands for the number's own text, which number_float
                        // does not use, so any string will do.
                        ok = r.ec == std::errc() && r.ptr == p && number_float(v, m_valueText);
                    }
                }
                if (!ok)
                    return false;
                blank();
                if (p < end && *p == ',') {
                    ++p;
                    blank();
                    continue;
                }
                if (p < end && *p == '}') {
                    ++p;
                    break;
                }
                return false;
            }
        }
        if (!end_object())
            return false;
        blank();
        // Anything but blanks behind the closing brace makes this false.
        return p == end;
    }

    static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // The length of the well-formed UTF-8 sequence at p (a lead byte of two
    // to four bytes), or 0: overlong forms, surrogates and code points past
    // U+10FFFF are not well-formed.
    static int utf8Length(const char* p, const char* end)
    {
        const auto at = [&](int i) { return static_cast<unsigned char>(p[i]); };
        // Tests the position before reading the byte, so a sequence cut off by the end of the text
        // gives 0 and is not read past it.
        const auto tail = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return p + i < end && at(i) >= low && at(i) <= high;
        };
        const unsigned char c = at(0);
        if (c >= 0xC2 && c <= 0xDF)
            return tail(1) ? 2 : 0;
        if (c == 0xE0)
            return tail(1, 0xA0) && tail(2) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return tail(1) && tail(2) ? 3 : 0;
        if (c == 0xED)
            return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
        if (c == 0xF0)
            return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return tail(1) && tail(2) && tail(3) ? 4 : 0;
        if (c == 0xF4)
            return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
        // Reached for a continuation byte in first place, for C0 and C1, and for F5 and above.
        return 0;
    }

    enum class ValueKind { none, flag, integer, real, text };
    // One scalar with its kind. Just the members that belong to the kind carry meaning, except
    // that an integer fills `real` as well.
    struct Value {
        ValueKind kind = ValueKind::none;
        bool flag = false;
        qint64 integer = 0;
        double real = 0;
        const std::string* text = nullptr;
    };

    static Field fieldOf(const std::string& name)
    {
        // Built once and then shared by the reader threads; C++ guarantees that a local static is
        // initialised by one thread while others wait. The keys are views of the literals in
        // kNames, which live as long as the program.
        static const std::unordered_map<std::string_view, Field> fields = [] {
            std::unordered_map<std::string_view, Field> map;
            for (int i = 0; i < unknown; ++i)
                map.emplace(kNames[i], static_cast<Field>(i));
            return map;
        }();
        const auto found = fields.find(name);
        // An unknown name is no error, so a document with additional keys can still be read.
        return found == fields.end() ? unknown : found->second;
    }

    // Keeps the first error, since later ones tend to follow from it. The false it returns stops
    // the parser, so handlers can return it directly.
    bool fail(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }
    // Uses m_field as an index into kNames, so it must not be called while the field is `unknown`.
    bool wrongKind() { return fail(QStringLiteral("\"%1\" is missing or of the wrong kind").arg(kNames[m_field])); }

    // Depth 1 is the estimate itself. Below an unknown key, lists and objects are let through and
    // their contents ignored, up to the nesting limit.
    bool open()
    {
        if (m_depth == 1 && m_field != unknown)
            return wrongKind();
        if (++m_depth > kMaxJsonNesting)
            return fail(QStringLiteral("lists and objects nested deeper than %1 levels").arg(kMaxJsonNesting));
        return true;
    }
    // The checks on the whole estimate run when its own brace closes, as keys may come in any
    // order. The first missing key in the order of Field is the one named.
    bool close()
    {
        if (--m_depth == 0) {
            if ((m_seen & kRequired) != kRequired)
                for (int i = 0; i < unknown; ++i)
                    if ((kRequired & (1u << i)) && !(m_seen & (1u << i))) {
                        // wrongKind names the current field, so the missing one is made current.
                        m_field = static_cast<Field>(i);
                        return wrongKind();
                    }
            m_estimate.kind = normalizeEstimateKind(m_kind);
        }
        return true;
    }

    static QString textOf(const Value& v) { return QString::fromUtf8(v.text->data(), qsizetype(v.text->size())); }

    // Puts one value into the member its key names. Values inside nested ones, or under an unknown
    // key, are accepted and dropped.
    bool scalar(const Value& v)
    {
        if (m_depth == 0)
            return fail(QStringLiteral("an estimate is not an object"));
        if (m_depth > 1 || m_field == unknown)
            return true;
        db::FileSavingsEstimate& e = m_estimate;
        // Set before the value is checked. That is harmless, because a wrong value ends the
        // reading before the bits are compared. Of two values for the same key the later one
        // stays.
        m_seen |= 1u << m_field;
        const auto requiredText = [&](QString& into) {
            if (v.kind != ValueKind::text)
                return wrongKind();
            into = textOf(v);
            return true;
        };
        // Null clears the member, so it means the same as a missing key. The other optional
        // helpers work alike.
        const auto optionalText = [&](std::optional<QString>& into) {
            if (v.kind == ValueKind::none) {
                into.reset();
                return true;
            }
            if (v.kind != ValueKind::text)
                return wrongKind();
            into = textOf(v);
            return true;
        };
        const auto requiredInteger = [&](qint64& into) {
            if (v.kind != ValueKind::integer)
                return wrongKind();
            into = v.integer;
            return true;
        };
        const auto optionalInteger = [&](std::optional<qint64>& into) {
            if (v.kind == ValueKind::none) {
                into.reset();
                return true;
            }
            if (v.kind != ValueKind::integer)
                return wrongKind();
            into = v.integer;
            return true;
        };
        // Reads `real`, which integers fill as well, so 12 and 12.0 are both accepted.
        const auto optionalNumber = [&](std::optional<double>& into) {
            if (v.kind == ValueKind::none) {
                into.reset();
                return true;
            }
            if (v.kind != ValueKind::integer && v.kind != ValueKind::real)
                return wrongKind();
            into = v.real;
            return true;
        };
        const auto flag = [&](bool& into) {
            if (v.kind != ValueKind::flag)
                return wrongKind();
            into = v.flag;
            return true;
        };
        // For members of type int, whose range is narrower than the number read: 2147483648 is
        // refused and not cut down. With `required` set, null is refused too.
        const auto smallInteger = [&](std::optional<int>& into, bool required) {
            if (v.kind == ValueKind::none && !required) {
                into.reset();
                return true;
            }
            if (v.kind != ValueKind::integer || v.integer < INT_MIN || v.integer > INT_MAX)
                return wrongKind();
            into = static_cast<int>(v.integer);
            return true;
        };
        switch (m_field) {
            case filePath: return requiredText(e.filePath);
            case fileName: return requiredText(e.fileName);
            case currentSizeBytes: return requiredInteger(e.currentSizeBytes);
            case currentCodec: return optionalText(e.currentCodec);
            case currentResolution: return optionalText(e.currentResolution);
            case isHdr: return flag(e.isHdr);
            case hdrFormat: return optionalText(e.hdrFormat);
            case estimatedTargetSizeBytes: return requiredInteger(e.estimatedTargetSizeBytes);
            case estimatedSavingsBytes: return requiredInteger(e.estimatedSavingsBytes);
            case estimatedSavingsPercent: {
                if (v.kind != ValueKind::integer && v.kind != ValueKind::real)
                    return wrongKind();
                e.estimatedSavingsPercent = v.real;
                return true;
            }
            case recommendedProfileName: return requiredText(e.recommendedProfileName);
            case recommendedProfileId: {
                // The member is a plain int, so the value takes the way through an optional. It is
                // set whenever the helper returns true for a required value.
                std::optional<int> id;
                if (!smallInteger(id, true))
                    return false;
                e.recommendedProfileId = *id;
                return true;
            }
            case recommendedTargetCodec: return optionalText(e.recommendedTargetCodec);
            case recommendation: return requiredText(e.recommendation);
            case hardwareNote: return optionalText(e.hardwareNote);
            case priority: {
                std::optional<double> p;
                if (!optionalNumber(p))
                    return false;
                // The member cannot be empty, so null becomes 0, as in estimateFromJson.
                e.priority = p.value_or(0);
                return true;
            }
            case notWorthwhile: return flag(e.notWorthwhile);
            case measuredTargetSizeBytes: return optionalInteger(e.measuredTargetSizeBytes);
            case measuredSavingsBytes: return optionalInteger(e.measuredSavingsBytes);
            case measuredSavingsPercent: return optionalNumber(e.measuredSavingsPercent);
            case measuredSampleSeconds: return smallInteger(e.measuredSampleSeconds, false);
            case estimatedTargetMinBytes: return optionalInteger(e.estimatedTargetMinBytes);
            case estimatedTargetMaxBytes: return optionalInteger(e.estimatedTargetMaxBytes);
            case isCalibrated: return flag(e.isCalibrated);
            case estimateBasis: return optionalText(e.estimateBasis);
            case kind:
                // Any other kind of value reads as a film, as a text it does not know does.
                if (v.kind == ValueKind::text)
                    m_kind = textOf(v);
                else
                    m_kind.reset();
                return true;
            case unknown: break;
        }
        return true;
    }

    int m_depth = 0;
    // The field of the last key at depth 1, and so the one the next value belongs to.
    Field m_field = unknown;
    // One bit for each known key met so far, numbered as in Field.
    quint32 m_seen = 0;
    QString m_error;
    db::FileSavingsEstimate m_estimate;
    // The kind as written. It is turned into one of the known kinds when the object closes, so a
    // missing key ends up with the same default.
    std::optional<QString> m_kind;
    // Kept between estimates, as is the next one, so that reading thousands of them reuses the
    // same memory.
    std::string m_keyText;
    std::string m_valueText;
};

// Where the one "estimates" list of the top-level object lies, and where each
// of its elements does; nothing when the text has no such list, more than one,
// or a shape this quick look cannot vouch for (the whole document is then read
// the ordinary way).
struct EstimateSpans {
    qsizetype listOpen = 0;   // the '['
    qsizetype listClose = 0;  // the ']'
    // Start and end offsets into the text, the end not included, without the blanks around the
    // element. In {"estimates":[{},{}],"v":1} the list opens at 13, the elements are 14 to 16 and
    // 17 to 19, and it closes at 19.
    std::vector<std::pair<qsizetype, qsizetype>> elements;
};

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Walks the text once, tracking depth and jumping over strings. It checks just enough to cut the
// text up: the pieces and the remainder are parsed afterwards, and those parsers find whatever is
// malformed inside them.
std::optional<EstimateSpans> findEstimateSpans(const QByteArray& text)
{
    const char* p = text.constData();
    const qsizetype n = text.size();
    std::optional<EstimateSpans> found;
    // 1 inside the top-level object and 2 directly inside the wanted list, so commas within an
    // element, at 3 or more, do not split it.
    int depth = 0;
    qsizetype stringStart = -1, stringEnd = -1;  // the last string closed at depth 1
    bool inList = false;
    qsizetype elementStart = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '"') {
            // Nearly every byte is inside a string: jump from quote to quote.
            const qsizetype start = i;
            for (++i;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p + i, '"', size_t(n - i)));
                if (!quote)
                    return std::nullopt;
                const qsizetype at = quote - p;
                qsizetype slashes = 0;
                // A quote closes the string if an even number of backslashes stands before it. In
                // "a\"b" the inner quote follows one backslash and the search goes on; after two,
                // the backslashes escape each other and the quote closes. The count stops at the
                // opening quote.
                while (at - slashes - 1 > start && p[at - slashes - 1] == '\\')
                    ++slashes;
                i = at;
                if (slashes % 2 == 0)
                    break;
                ++i;
            }
            // Remembered because it may be a key. The colon that follows decides, and any other
            // character except blanks forgets it again, so a value with the text "estimates" is
            // not mistaken for the key.
            if (depth == 1) {
                stringStart = start + 1;
                stringEnd = i;
            }
            continue;
        }
        if (isJsonBlank(c))
            continue;
        // Tested before the general depth counting, because this comma or bracket ends an element
        // of the list itself.
        if (inList && depth == 2 && (c == ',' || c == ']')) {
            qsizetype b = elementStart, e = i;
            while (b < e && isJsonBlank(p[b]))
                ++b;
            while (e > b && isJsonBlank(p[e - 1]))
                --e;
            // Nothing between the separators is fine just for an empty list, "[]". In "[{},]" an
            // element was found before the bracket, so the whole text goes to the ordinary reader.
            if (b == e) {
                if (c == ',' || !found->elements.empty())
                    return std::nullopt;  // an empty element: left to the ordinary reader's error
            } else {
                found->elements.emplace_back(b, e);
            }
            elementStart = i + 1;
            if (c == ']') {
                found->listClose = i;
                inList = false;
                --depth;
            }
            continue;
        }
        if (c == ':' && depth == 1 && stringEnd >= 0 &&
            std::string_view(p + stringStart, size_t(stringEnd - stringStart)) == "estimates") {
            // With the key given a second time, cutting out one list would leave the other in the
            // remainder, so the ordinary reader decides.
            if (found)
                return std::nullopt;
            qsizetype j = i + 1;
            while (j < n && isJsonBlank(p[j]))
                ++j;
            // A value that is not a list is walked over like any other and stays in the remainder,
            // where read() refuses it.
            if (j < n && p[j] == '[') {
                found.emplace();
                found->listOpen = j;
                inList = true;
                elementStart = j + 1;
                // Set by hand because the walk jumps onto the bracket and the loop continues
                // behind it, so the general counting does not see it.
                depth = 2;
                i = j;
                stringEnd = -1;
                continue;
            }
            stringEnd = -1;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        stringEnd = -1;
    }
    // The text ended within the list.
    if (inList)
        return std::nullopt;
    return found;
}

namespace {

// The cores this process may run on: a program pinned to two cores gets two
// readers, not one per core of the machine crowding its interface thread.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the machine has more cores than the set can hold. The count the library
    // reports is then used, and as that may be 0 the result is raised to 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace

// Reads the elements in parallel and returns them in the order of the text. Throws if any of them
// cannot be read, so a result is complete.
QList<db::FileSavingsEstimate> readEstimateSpans(const QByteArray& text, const EstimateSpans& spans)
{
    const qsizetype count = qsizetype(spans.elements.size());
    // Filled to full size beforehand, so the threads write to separate places and nothing is
    // reallocated under them. No lock is needed.
    std::vector<db::FileSavingsEstimate> out(static_cast<size_t>(count));
    constexpr qsizetype kPerThreadAtLeast = 1000;
    // Up to four threads, but one for each full thousand of estimates at most: 2500 estimates on
    // eight cores get two, and 900 are read on the calling thread alone.
    const int threads = int(std::clamp<qsizetype>(std::min<qsizetype>(usableCores(), 4), 1,
                                                  std::max<qsizetype>(1, count / kPerThreadAtLeast)));
    std::vector<QString> errors(static_cast<size_t>(threads));
    const auto readPart = [&](int part) {
        EstimateEvents events;
        // The parts join without gap or overlap, also when the division leaves a rest: 3500
        // estimates in three parts give 0 to 1166, 1166 to 2333 and 2333 to 3500.
        const qsizetype from = count * part / threads, to = count * (part + 1) / threads;
        // An exception leaving a thread's function would end the program, so it is kept as text in
        // the part's own slot and thrown after the join.
        try {
            for (qsizetype i = from; i < to; ++i) {
                const auto [b, e] = spans.elements[size_t(i)];
                out[size_t(i)] = events.read(text.constData() + b, text.constData() + e);
            }
        } catch (const std::exception& error) {
            errors[size_t(part)] = errorText(error);
        }
    };
    std::vector<std::thread> helpers;
    // Part 0 is read by the calling thread, so a single part starts no thread at all.
    for (int part = 1; part < threads; ++part)
        helpers.emplace_back(readPart, part);
    readPart(0);
    // The threads work on local variables of this function by reference, so they must be finished
    // before the results are looked at or the function is left.
    for (std::thread& t : helpers)
        t.join();
    // The lowest part with an error wins, and a part stops at its first bad estimate, so the
    // message does not depend on which thread was faster.
    for (const QString& error : errors)
        if (!error.isEmpty())
            throw PelError(error);
    QList<db::FileSavingsEstimate> list;
    list.reserve(count);
    for (db::FileSavingsEstimate& e : out)
        list.append(std::move(e));
    return list;
}

}  // namespace analysis_cache

using namespace analysis_cache;

// Only these four texts are kept, compared with case. No value, or any other text, becomes
// "movie". Both readers call this, so a record read from the cache has a known kind.
QString normalizeEstimateKind(const std::optional<QString>& kind)
{
    for (const char* known : {"movie", "tv", "home", "photo"})
        if (kind == QLatin1String(known))
            return *kind;
    return QStringLiteral("movie");
}

// The keys must match those in kNames and estimateFromJson. Empty optional members are left out
// and not written as null, which keeps a large cache smaller and reads back the same.
Json estimateToJson(const db::FileSavingsEstimate& e)
{
    Json j = Json::object();
    const auto text = [&j](const char* key, const std::optional<QString>& value) {
        if (value)
            j[key] = toJsonString(*value);
    };
    const auto integer = [&j](const char* key, const std::optional<qint64>& value) {
        if (value)
            j[key] = *value;
    };
    j["filePath"] = toJsonString(e.filePath);
    j["fileName"] = toJsonString(e.fileName);
    j["currentSizeBytes"] = e.currentSizeBytes;
    text("currentCodec", e.currentCodec);
    text("currentResolution", e.currentResolution);
    j["isHdr"] = e.isHdr;
    text("hdrFormat", e.hdrFormat);
    j["estimatedTargetSizeBytes"] = e.estimatedTargetSizeBytes;
    j["estimatedSavingsBytes"] = e.estimatedSavingsBytes;
    j["estimatedSavingsPercent"] = e.estimatedSavingsPercent;
    j["recommendedProfileName"] = toJsonString(e.recommendedProfileName);
    j["recommendedProfileId"] = e.recommendedProfileId;
    text("recommendedTargetCodec", e.recommendedTargetCodec);
    j["recommendation"] = toJsonString(e.recommendation);
    text("hardwareNote", e.hardwareNote);
    j["priority"] = e.priority;
    j["notWorthwhile"] = e.notWorthwhile;
    integer("measuredTargetSizeBytes", e.measuredTargetSizeBytes);
    integer("measuredSavingsBytes", e.measuredSavingsBytes);
    if (e.measuredSavingsPercent)
        j["measuredSavingsPercent"] = *e.measuredSavingsPercent;
    if (e.measuredSampleSeconds)
        j["measuredSampleSeconds"] = *e.measuredSampleSeconds;
    integer("estimatedTargetMinBytes", e.estimatedTargetMinBytes);
    integer("estimatedTargetMaxBytes", e.estimatedTargetMaxBytes);
    // Written just when true, since a missing flag reads as false.
    if (e.isCalibrated)
        j["isCalibrated"] = true;
    text("estimateBasis", e.estimateBasis);
    j["kind"] = toJsonString(e.kind);
    return j;
}

// The slower of the two readers, used when the list could not be cut into elements. A new member
// needs a line here, in estimateToJson, and in Field, kNames and scalar of EstimateEvents.
db::FileSavingsEstimate estimateFromJson(const Json& j)
{
    if (!j.is_object())
        throw PelError(QStringLiteral("an estimate is not an object"));
    db::FileSavingsEstimate e;
    e.filePath = cacheRequiredText(j, "filePath");
    e.fileName = cacheRequiredText(j, "fileName");
    e.currentSizeBytes = cacheRequiredInteger(j, "currentSizeBytes");
    e.currentCodec = cacheOptionalText(j, "currentCodec");
    e.currentResolution = cacheOptionalText(j, "currentResolution");
    e.isHdr = cacheFlag(j, "isHdr");
    e.hdrFormat = cacheOptionalText(j, "hdrFormat");
    e.estimatedTargetSizeBytes = cacheRequiredInteger(j, "estimatedTargetSizeBytes");
    e.estimatedSavingsBytes = cacheRequiredInteger(j, "estimatedSavingsBytes");
    e.estimatedSavingsPercent = cacheRequiredNumber(j, "estimatedSavingsPercent");
    e.recommendedProfileName = cacheRequiredText(j, "recommendedProfileName");
    const qint64 id = cacheRequiredInteger(j, "recommendedProfileId");
    // Checked before the conversion, which would otherwise change a value outside the range of int
    // without a sign of it.
    if (id < INT_MIN || id > INT_MAX)
        cacheWrongKey("recommendedProfileId");
    e.recommendedProfileId = static_cast<int>(id);
    e.recommendedTargetCodec = cacheOptionalText(j, "recommendedTargetCodec");
    e.recommendation = cacheRequiredText(j, "recommendation");
    e.hardwareNote = cacheOptionalText(j, "hardwareNote");
    e.priority = cacheOptionalNumber(j, "priority").value_or(0);
    e.notWorthwhile = cacheFlag(j, "notWorthwhile");
    e.measuredTargetSizeBytes = cacheOptionalInteger(j, "measuredTargetSizeBytes");
    e.measuredSavingsBytes = cacheOptionalInteger(j, "measuredSavingsBytes");
    e.measuredSavingsPercent = cacheOptionalNumber(j, "measuredSavingsPercent");
    if (const std::optional<qint64> seconds = cacheOptionalInteger(j, "measuredSampleSeconds")) {
        if (*seconds < INT_MIN || *seconds > INT_MAX)
            cacheWrongKey("measuredSampleSeconds");
        e.measuredSampleSeconds = static_cast<int>(*seconds);
    }
    e.estimatedTargetMinBytes = cacheOptionalInteger(j, "estimatedTargetMinBytes");
    e.estimatedTargetMaxBytes = cacheOptionalInteger(j, "estimatedTargetMaxBytes");
    e.isCalibrated = cacheFlag(j, "isCalibrated");
    e.estimateBasis = cacheOptionalText(j, "estimateBasis");
    std::optional<QString> kind;
    // A kind that is not a text is no error, unlike the optional texts above. It falls back to the
    // default.
    if (j.contains("kind") && j.at("kind").is_string())
        kind = fromJson(j.at("kind"));
    e.kind = normalizeEstimateKind(kind);
    return e;
}

// Fixes the file's place and does not touch the disk.
TranscodeAnalysisCacheService::TranscodeAnalysisCacheService(QString appDataFolder)
    : m_path(QDir(appDataFolder).filePath(QStringLiteral("transcode_analysis_cache.json")))
{}

// A failure is logged and not reported, so a caller cannot tell from the result whether the cache
// was saved.
QCoro::Task<> TranscodeAnalysisCacheService::write(QList<db::FileSavingsEstimate> estimates, QDateTime scannedAt,
                                                   TranscodeSavingsSummary summary, std::optional<QString> targetCodec)
{
    const QString path = m_path;
    // The estimates are let go of on the pool, where the text is made.
    std::function<void()> work = [path, all = std::exchange(estimates, {}), scannedAt, summary, targetCodec]() mutable {
        // Taken out of the closure so that the list is let go of when this function ends, on the
        // pool thread, and not wherever the closure is destroyed later. Freeing many records takes
        // time too.
        const QList<db::FileSavingsEstimate> rows = std::exchange(all, {});
        Json j = Json::object();
        // read() discards a document whose number differs from the one it was built with.
        j["v"] = kModelVersion;
        j["lastScanAtMs"] = scannedAt.toMSecsSinceEpoch();
        if (targetCodec)
            j["targetCodec"] = toJsonString(*targetCodec);
        j["summary"] = summary.toJson();
        Json list = Json::array();
        for (const db::FileSavingsEstimate& e : rows)
            list.push_back(estimateToJson(e));
        j["estimates"] = std::move(list);
        const QByteArray text = dumpJson(j, -1);
        QFile file(path);
        // A write that takes fewer bytes than the text has, or gives -1, counts as failed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            throw PelError(file.errorString());
    };
    try {
        co_await runInPool(std::move(work));
    } catch (const std::exception& error) {
        logLine(kAnalysisCacheLog + QStringLiteral(".write error"), errorText(error));
    }
}

// Gives nothing for a missing file, an empty one, another model version or any error. A caller
// must treat all four alike, as having no cache.
QCoro::Task<std::optional<CachedTranscodeAnalysis>> TranscodeAnalysisCacheService::read()
{
    if (!QFileInfo::exists(m_path))
        co_return std::nullopt;
    const QString path = m_path;
    std::function<std::optional<CachedTranscodeAnalysis>()> work = [path]() -> std::optional<CachedTranscodeAnalysis> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        const QByteArray text = file.readAll();
        // An empty file is no document at all, and without this test it would be logged as a parse
        // error.
        if (text.isEmpty())
            return std::nullopt;
        // The document without its estimates is small: read as usual. The
        // estimates are read from their spans afterwards.
        const std::optional<EstimateSpans> spans = findEstimateSpans(text);
        QByteArray rest;
        // Keeps both brackets and drops what lies between, so {"estimates":[{},{}],"v":1} becomes
        // {"estimates":[],"v":1}, a document that is still whole.
        if (spans)
            rest = text.left(spans->listOpen + 1) + text.mid(spans->listClose);
        QString error;
        const std::optional<Json> parsed = parseJson(spans ? rest : text, &error);
        if (!parsed || !parsed->is_object())
            throw PelError(error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        const Json& j = *parsed;
        // A document without a version counts as version 1.
        qint64 version = 1;
        if (j.contains("v")) {
            const std::optional<qint64> v = jsonInteger(j.at("v"));
            if (!v)
                cacheWrongKey("v");
            version = *v;
        }
        // Tested before the estimates are read, so an outdated cache costs no more than the parse
        // of its remainder when the list was cut out.
        if (version != kModelVersion) {
            logLine(kAnalysisCacheLog, QStringLiteral("stale cache version — discarding (estimation model changed)"));
            return std::nullopt;
        }
        CachedTranscodeAnalysis cached;
        if (j.contains("estimates")) {
            if (!j.at("estimates").is_array())
                cacheWrongKey("estimates");
            // The list in the parsed document is empty when spans were found, so the estimates
            // must come from the original text, which the offsets refer to.
            if (spans)
                cached.estimates = readEstimateSpans(text, *spans);
            else
                for (const Json& e : j.at("estimates"))
                    cached.estimates << estimateFromJson(e);
        }
        // A missing summary, or one that is no object, leaves the default one and is no error. The
        // scan time below is required, and without it the whole cache is refused.
        if (j.contains("summary") && j.at("summary").is_object())
            cached.summary = TranscodeSavingsSummary::fromJson(j.at("summary"));
        cached.lastScanAt = QDateTime::fromMSecsSinceEpoch(cacheRequiredInteger(j, "lastScanAtMs"));
        cached.targetCodec = cacheOptionalText(j, "targetCodec");
        return cached;
    };
    try {
        const std::optional<CachedTranscodeAnalysis> cached = co_await runInPool(std::move(work));
        co_return cached;
    } catch (const std::exception& error) {
        logLine(kAnalysisCacheLog + QStringLiteral(".read error"), errorText(error));
        co_return std::nullopt;
    }
}

}  // namespace pel
