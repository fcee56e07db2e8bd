// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/AuditSnapshot.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"

#include <charconv>
#include <set>
#include <string_view>
#include <unordered_map>

namespace pel::matchcheck {

namespace {

QString scalarText(const Json& value)
{
    if (value.is_string())
        return fromJsonString(value.get<std::string>());
    return fromJsonString(value.dump());
}

QHash<QString, QString> readTextMap(const Json& root, const char* key)
{
    QHash<QString, QString> out;
    if (!root.contains(key) || !root[key].is_object())
        return out;
    for (auto it = root[key].begin(); it != root[key].end(); ++it)
        out.insert(fromJsonString(it.key()), scalarText(it.value()));
    return out;
}

// The snapshot is written and read straight to and from its text: building
// the document first cost several allocations per value and most of the time
// of a snapshot of many thousand issues.
class SnapshotWriter {
public:
    explicit SnapshotWriter(qsizetype expectedIssues) { m_out.reserve(std::size_t(expectedIssues) * 640 + 256); }
    std::string& out() { return m_out; }
    void raw(std::string_view text) { m_out.append(text); }
    void key(std::string_view name)
    {
        m_out += '"';
        m_out.append(name);
        m_out += "\":";
    }
    void text(const QString& value)
    {
        m_out += '"';
        // Plain ASCII, the usual case, goes across without a converted copy.
        const char16_t* units = reinterpret_cast<const char16_t*>(value.utf16());
        const qsizetype size = value.size();
        qsizetype plain = 0;
        while (plain < size && units[plain] >= 0x20 && units[plain] < 0x80 && units[plain] != u'"' &&
               units[plain] != u'\\')
            ++plain;
        for (qsizetype n = 0; n < plain; ++n)
            m_out += char(units[n]);
        if (plain == size) {
            m_out += '"';
            return;
        }
        const QByteArray utf8 = QStringView(value).mid(plain).toUtf8();
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
                case '"': m_out += "\\\""; break;
                case '\\': m_out += "\\\\"; break;
                case '\b': m_out += "\\b"; break;
                case '\f': m_out += "\\f"; break;
                case '\n': m_out += "\\n"; break;
                case '\r': m_out += "\\r"; break;
                case '\t': m_out += "\\t"; break;
                default:
                    if (byte < 0x20) {
                        static constexpr char hex[] = "0123456789abcdef";
                        m_out += "\\u00";
                        m_out += hex[byte >> 4];
                        m_out += hex[byte & 0xf];
                    } else {
                        m_out += c;
                    }
            }
        }
        m_out += '"';
    }
    void text(const std::optional<QString>& value)
    {
        if (value)
            text(*value);
        else
            m_out += "null";
    }
    void number(const std::optional<qint64>& value)
    {
        if (!value) {
            m_out += "null";
            return;
        }
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;
        m_out.append(buffer, std::size_t(end - buffer));
    }
    void textMap(const QHash<QString, QString>& map)
    {
        // Sorted, so the same state writes the same text.
        QStringList keys = map.keys();
        keys.sort();
        m_out += '{';
        bool first = true;
        for (const QString& k : keys) {
            if (!first)
                m_out += ',';
            first = false;
            text(k);
            m_out += ':';
            text(map.value(k));
        }
        m_out += '}';
    }
    void issue(const ServerMatchIssue& i)
    {
        m_out += '{';
        key("filePath");
        text(i.filePath);
        m_out += ',';
        key("serverType");
        text(i.serverType);
        m_out += ',';
        key("serverName");
        text(i.serverName);
        m_out += ',';
        key("serverTitle");
        text(i.serverTitle);
        m_out += ',';
        key("serverSeason");
        number(i.serverSeason);
        m_out += ',';
        key("serverEpisode");
        number(i.serverEpisode);
        m_out += ',';
        key("serverTmdbId");
        number(i.serverTmdbId);
        m_out += ',';
        key("serverTvdbId");
        number(i.serverTvdbId);
        m_out += ',';
        key("serverGuid");
        text(i.serverGuid);
        m_out += ',';
        key("localTitle");
        text(i.localTitle);
        m_out += ',';
        key("localSeason");
        number(i.localSeason);
        m_out += ',';
        key("localEpisode");
        number(i.localEpisode);
        m_out += ',';
        key("localTmdbId");
        number(i.localTmdbId);
        m_out += ',';
        key("localTvdbId");
        number(i.localTvdbId);
        m_out += ',';
        key("localFilePath");
        text(i.localFilePath);
        m_out += ',';
        key("issueType");
        text(i.issueType);
        m_out += ',';
        key("suggestedName");
        text(i.suggestedName);
        m_out += ',';
        key("notes");
        text(i.notes);
        m_out += ',';
        key("status");
        text(i.status);
        m_out += ',';
        key("detectedAt");
        if (i.detectedAt && i.detectedAt->isValid())
            text(i.detectedAt->toUTC().toString(Qt::ISODateWithMs));
        else
            m_out += "null";
        m_out += '}';
    }

private:
    std::string m_out;
};

enum class IssueField {
    filePath,
    serverType,
    serverName,
    serverTitle,
    serverSeason,
    serverEpisode,
    serverTmdbId,
    serverTvdbId,
    serverGuid,
    localTitle,
    localSeason,
    localEpisode,
    localTmdbId,
    localTvdbId,
    localFilePath,
    issueType,
    suggestedName,
    notes,
    status,
    detectedAt,
    other
};

IssueField issueFieldOf(std::string_view key)
{
    static const std::unordered_map<std::string_view, IssueField> fields{
        {"filePath", IssueField::filePath},
        {"serverType", IssueField::serverType},
        {"serverName", IssueField::serverName},
        {"serverTitle", IssueField::serverTitle},
        {"serverSeason", IssueField::serverSeason},
        {"serverEpisode", IssueField::serverEpisode},
        {"serverTmdbId", IssueField::serverTmdbId},
        {"serverTvdbId", IssueField::serverTvdbId},
        {"serverGuid", IssueField::serverGuid},
        {"localTitle", IssueField::localTitle},
        {"localSeason", IssueField::localSeason},
        {"localEpisode", IssueField::localEpisode},
        {"localTmdbId", IssueField::localTmdbId},
        {"localTvdbId", IssueField::localTvdbId},
        {"localFilePath", IssueField::localFilePath},
        {"issueType", IssueField::issueType},
        {"suggestedName", IssueField::suggestedName},
        {"notes", IssueField::notes},
        {"status", IssueField::status},
        {"detectedAt", IssueField::detectedAt},
    };
    const auto found = fields.find(key);
    return found == fields.end() ? IssueField::other : found->second;
}

// Reads a snapshot of the shape this program writes straight into its
// record; the general parser spent most of a large snapshot's reading time
// on its per-character input and the document it builds. Anything else (a
// value of an unexpected kind where a list or map belongs, a number with a
// fraction, an unknown or repeated top-level key, an escape it does not take,
// broken text) makes it give up, and the caller reads the text through the
// document instead, which knows every rule for those. The text comes from a
// QString, so it is valid UTF-8.
class SnapshotReader {
public:
    explicit SnapshotReader(const QByteArray& utf8) : m_at(utf8.constData()), m_end(utf8.constData() + utf8.size()) {}

    std::optional<AuditSnapshot> read()
    {
        if (!expect('{'))
            return std::nullopt;
        std::set<std::string> seen;
        if (!peekIs('}')) {
            do {
                std::string key;
                if (!rawString(key) || !expect(':') || !seen.insert(key).second)
                    return std::nullopt;
                bool ok = false;
                if (key == "issues")
                    ok = issues();
                else if (key == "machineIds")
                    ok = textMap(m_snapshot.machineIds);
                else if (key == "serverBaseUrls")
                    ok = textMap(m_snapshot.serverBaseUrls);
                else if (key == "audited")
                    ok = textMap(m_snapshot.audited);
                else if (key == "onlineChecksSkipped")
                    ok = onlineFlag();
                if (!ok)
                    return std::nullopt;
            } while (take(','));
        }
        if (!expect('}'))
            return std::nullopt;
        skipBlanks();
        if (m_at != m_end)
            return std::nullopt;
        return std::move(m_snapshot);
    }

private:
    struct Scalar {
        enum class Kind { null, boolean, integer, text } kind = Kind::null;
        bool flag = false;
        qint64 integer = 0;
        QString text;
    };

    void skipBlanks()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool peekIs(char c)
    {
        skipBlanks();
        return m_at != m_end && *m_at == c;
    }
    bool take(char c)
    {
        if (!peekIs(c))
            return false;
        ++m_at;
        return true;
    }
    bool expect(char c) { return take(c); }
    bool word(std::string_view w)
    {
        if (std::size_t(m_end - m_at) < w.size() || std::string_view(m_at, w.size()) != w)
            return false;
        m_at += w.size();
        return true;
    }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool hex4(char32_t& out)
    {
        if (m_end - m_at < 4)
            return false;
        out = 0;
        for (int n = 0; n < 4; ++n) {
            const int v = hexValue(m_at[n]);
            if (v < 0)
                return false;
            out = out * 16 + char32_t(v);
        }
        m_at += 4;
        return true;
    }
    static void appendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    // The string's UTF-8 bytes, escapes resolved.
    bool rawString(std::string& out)
    {
        if (!take('"'))
            return false;
        for (;;) {
            const char* run = m_at;
            while (m_at != m_end && *m_at != '"' && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20)
                ++m_at;
            out.append(run, std::size_t(m_at - run));
            if (m_at == m_end || static_cast<unsigned char>(*m_at) < 0x20)
                return false;
            if (*m_at++ == '"')
                return true;
            if (m_at == m_end)
                return false;
            const char escape = *m_at++;
            switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t c = 0;
                    if (!hex4(c))
                        return false;
                    if (c >= 0xD800 && c <= 0xDBFF) {
                        char32_t low = 0;
                        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    } else if (c >= 0xDC00 && c <= 0xDFFF) {
                        return false;
                    }
                    appendUtf8(out, c);
                    break;
                }
                default: return false;
            }
        }
    }
    bool text(QString& out)
    {
        // Most strings hold no escape: read them from the text in place.
        skipBlanks();
        if (m_at == m_end || *m_at != '"')
            return false;
        const char* start = m_at + 1;
        const char* p = start;
        while (p != m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        if (p != m_end && *p == '"') {
            out = QString::fromUtf8(start, qsizetype(p - start));
            m_at = p + 1;
            return true;
        }
        std::string bytes;
        if (!rawString(bytes))
            return false;
        out = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return true;
    }
    bool integer(qint64& out)
    {
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        const char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits || (m_at - digits > 1 && *digits == '0'))
            return false;
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        const auto [end, error] = std::from_chars(start, m_at, out);
        return error == std::errc() && end == m_at;
    }
    bool scalar(Scalar& out)
    {
        skipBlanks();
        if (m_at == m_end)
            return false;
        const char c = *m_at;
        if (c == '"') {
            out.kind = Scalar::Kind::text;
            return text(out.text);
        }
        if (c == 'n') {
            out.kind = Scalar::Kind::null;
            return word("null");
        }
        if (c == 't' || c == 'f') {
            out.kind = Scalar::Kind::boolean;
            out.flag = c == 't';
            return word(c == 't' ? "true" : "false");
        }
        out.kind = Scalar::Kind::integer;
        return integer(out.integer);
    }
    static std::optional<QString> textOf(Scalar& v)
    {
        if (v.kind != Scalar::Kind::text)
            return std::nullopt;
        return std::move(v.text);
    }
    static std::optional<qint64> integerOf(const Scalar& v)
    {
        if (v.kind != Scalar::Kind::integer)
            return std::nullopt;
        return v.integer;
    }
    bool issues()
    {
        if (!expect('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!issue())
                return false;
        } while (take(','));
        return expect(']');
    }
    bool issue()
    {
        if (!expect('{'))
            return false;
        ServerMatchIssue& i = m_snapshot.issues.emplace_back();
        i.status = QStringLiteral("open");
        if (take('}'))
            return true;
        std::string key;
        do {
            key.clear();
            Scalar v;
            if (!rawString(key) || !expect(':') || !scalar(v))
                return false;
            switch (issueFieldOf(key)) {
                case IssueField::filePath: i.filePath = textOf(v).value_or(QString()); break;
                case IssueField::serverType: i.serverType = textOf(v).value_or(QString()); break;
                case IssueField::serverName: i.serverName = textOf(v).value_or(QString()); break;
                case IssueField::serverTitle: i.serverTitle = textOf(v); break;
                case IssueField::serverSeason: i.serverSeason = integerOf(v); break;
                case IssueField::serverEpisode: i.serverEpisode = integerOf(v); break;
                case IssueField::serverTmdbId: i.serverTmdbId = integerOf(v); break;
                case IssueField::serverTvdbId: i.serverTvdbId = integerOf(v); break;
                case IssueField::serverGuid: i.serverGuid = textOf(v); break;
                case IssueField::localTitle: i.localTitle = textOf(v); break;
                case IssueField::localSeason: i.localSeason = integerOf(v); break;
                case IssueField::localEpisode: i.localEpisode = integerOf(v); break;
                case IssueField::localTmdbId: i.localTmdbId = integerOf(v); break;
                case IssueField::localTvdbId: i.localTvdbId = integerOf(v); break;
                case IssueField::localFilePath: i.localFilePath = textOf(v); break;
                case IssueField::issueType: i.issueType = textOf(v).value_or(QString()); break;
                case IssueField::suggestedName: i.suggestedName = textOf(v); break;
                case IssueField::notes: i.notes = textOf(v); break;
                case IssueField::status: i.status = textOf(v).value_or(QStringLiteral("open")); break;
                case IssueField::detectedAt: {
                    i.detectedAt.reset();
                    if (const std::optional<QString> at = textOf(v)) {
                        const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
                        if (parsed.isValid())
                            i.detectedAt = parsed;
                    }
                    break;
                }
                case IssueField::other: break;
            }
        } while (take(','));
        return expect('}');
    }
    bool textMap(QHash<QString, QString>& out)
    {
        if (!expect('{'))
            return false;
        if (take('}'))
            return true;
        do {
            QString key;
            Scalar v;
            if (!text(key) || !expect(':') || !scalar(v))
                return false;
            switch (v.kind) {
                case Scalar::Kind::null: out.insert(key, QStringLiteral("null")); break;
                case Scalar::Kind::boolean:
                    out.insert(key, v.flag ? QStringLiteral("true") : QStringLiteral("false"));
                    break;
                case Scalar::Kind::integer: out.insert(key, QString::number(v.integer)); break;
                case Scalar::Kind::text: out.insert(key, std::move(v.text)); break;
            }
        } while (take(','));
        return expect('}');
    }
    bool onlineFlag()
    {
        Scalar v;
        if (!scalar(v))
            return false;
        m_snapshot.onlineChecksSkipped = v.kind == Scalar::Kind::boolean && v.flag;
        return true;
    }

    const char* m_at;
    const char* m_end;
    AuditSnapshot m_snapshot;
};

}  // namespace

QString encodeAuditSnapshotText(const AuditSnapshot& s)
{
    SnapshotWriter w(s.issues.size());
    w.raw("{");
    w.key("issues");
    w.raw("[");
    for (qsizetype n = 0; n < s.issues.size(); ++n) {
        if (n > 0)
            w.raw(",");
        w.issue(s.issues[n]);
    }
    w.raw("],");
    w.key("machineIds");
    w.textMap(s.machineIds);
    w.raw(",");
    w.key("serverBaseUrls");
    w.textMap(s.serverBaseUrls);
    w.raw(",");
    w.key("onlineChecksSkipped");
    w.raw(s.onlineChecksSkipped ? "true" : "false");
    w.raw(",");
    w.key("audited");
    w.textMap(s.audited);
    w.raw("}");
    return QString::fromUtf8(w.out().data(), qsizetype(w.out().size()));
}

AuditSnapshot decodeAuditSnapshotText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (std::optional<AuditSnapshot> read = SnapshotReader(utf8).read())
        return std::move(*read);
    return decodeAuditSnapshotDocument(text);
}

AuditSnapshot decodeAuditSnapshotDocument(const QString& text)
{
    QString error;
    const std::optional<Json> parsed = parseJson(text, &error);
    if (!parsed)
        throw PelError(QStringLiteral("the audit snapshot is not JSON: ") + error);
    if (!parsed->is_object())
        throw PelError(QStringLiteral("the audit snapshot is not a JSON object"));
    const Json& root = *parsed;
    AuditSnapshot s;
    if (root.contains("issues") && root["issues"].is_array())
        for (const Json& element : root["issues"])
            if (element.is_object())
                s.issues.append(issueFromJson(element));
    s.machineIds = readTextMap(root, "machineIds");
    s.serverBaseUrls = readTextMap(root, "serverBaseUrls");
    s.onlineChecksSkipped = root.contains("onlineChecksSkipped") && root["onlineChecksSkipped"].is_boolean() &&
                            root["onlineChecksSkipped"].get<bool>();
    s.audited = readTextMap(root, "audited");
    return s;
}

QSet<QString> flaggedItemIds(const AuditSnapshot& snapshot)
{
    QSet<QString> out;
    for (const ServerMatchIssue& issue : snapshot.issues)
        if (issue.serverGuid)
            out.insert(*issue.serverGuid);
    return out;
}

QCoro::Task<QString> encodeAuditSnapshot(AuditSnapshot snapshot)
{
    std::function<QString()> encoding = [snapshot = std::move(snapshot)] { return encodeAuditSnapshotText(snapshot); };
    QString text = co_await runInPool(std::move(encoding));
    co_return text;
}

QCoro::Task<AuditSnapshot> decodeAuditSnapshot(QString text)
{
    std::function<AuditSnapshot()> decoding = [text = std::move(text)] { return decodeAuditSnapshotText(text); };
    AuditSnapshot snapshot = co_await runInPool(std::move(decoding));
    co_return snapshot;
}

QCoro::Task<> storeAuditSnapshot(db::AppDatabase& database, AuditSnapshot snapshot, QDateTime now)
{
    const int scanned = snapshot.scanned;
    const int skipped = snapshot.skipped;
    const QString text = co_await encodeAuditSnapshot(std::move(snapshot));
    db::ServerAuditCachesCompanion row;
    row.serverKey = QString::fromLatin1(kAuditCacheKey);
    row.serverName = QStringLiteral("all");
    row.serverType = QStringLiteral("audit");
    row.resultsJson = text;
    row.scanned = qint64(scanned);
    row.skipped = qint64(skipped);
    row.scannedAt = now;
    // One transaction, so a failed insert leaves the previous snapshot.
    const std::function<QCoro::Task<>(db::AppDatabase&)> replace = [row](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.deleteAllRows(db::tables::serverAuditCaches);
        co_await tx.insertCompanion(row, db::InsertMode::Plain);
    };
    co_await database.transaction<void>(replace);
}

QCoro::Task<std::optional<AuditSnapshot>> readStoredAuditSnapshot(db::AppDatabase& database)
{
    const QList<db::ServerAuditCache> rows = co_await db::firstAuditCacheRow(database);
    if (rows.isEmpty())
        co_return std::nullopt;
    AuditSnapshot snapshot = co_await decodeAuditSnapshot(rows.front().resultsJson);
    snapshot.scanned = int(rows.front().scanned);
    snapshot.skipped = int(rows.front().skipped);
    co_return snapshot;
}

QCoro::Task<std::optional<AuditSnapshot>> loadAuditSnapshot(db::AppDatabase& database)
{
    // One damaged row must not fail every later audit: it counts as no
    // snapshot, so the run checks everything again.
    try {
        std::optional<AuditSnapshot> snapshot = co_await readStoredAuditSnapshot(database);
        co_return snapshot;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MatchChecker"), QStringLiteral("load audit snapshot failed: ") + errorText(e));
    }
    co_return std::nullopt;
}

}  // namespace pel::matchcheck
