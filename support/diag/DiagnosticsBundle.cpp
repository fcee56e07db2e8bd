// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/DiagnosticsBundle.h"

#include "core/diag/DiagnosticsService.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/TextForms.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <zip.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace pel {

namespace {

// Gathers five diagnostic texts, scrubs secrets and the home folder out of them, and packs them
// into one zip held in memory. build() starts one coroutine per section; a section awaits its
// source, then hands the JSON to the pool, where it is scrubbed and turned into bytes. Two routes
// do the scrubbing: scrubWith() edits a value in place, ScrubbedWriter writes clean text without
// changing the value, and both must keep the same rules, shared in isSecretKey() and scrubText().
// A failed section becomes a fixed error text, a failed zip reaches the caller.
const QString kUnavailable = QStringLiteral("unavailable");
const QString kRedacted = QStringLiteral("<redacted>");

// Member names whose values are secrets whatever they hold.
bool isSecretKeyUncached(const std::string& key)
{
    // Unanchored words match anywhere in the name, so "accessTokenHash" counts as secret. The
    // short ones are anchored to keep harmless names readable: "auth" must end the name, so
    // "author" stays, and "key" must be the whole name or follow "_" or "-", so "keyboard" stays
    // while "sort_key" is redacted.
    static const QRegularExpression secret(
        QStringLiteral("(token|passw(or)?d|secret|api[_-]?key|apikey|private[_-]?key|auth(orization)?$|cookie|"
                       "credential|^key$|[_-]key$|signature|^sig$|^pwd$)"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(QString::fromStdString(key)).hasMatch();
}

// Logs repeat a handful of member names a million times over.
bool isSecretKey(const std::string& key)
{
    // Sections are scrubbed on several pool threads at once; a cache per thread needs no lock.
    thread_local std::unordered_map<std::string, bool> known;
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;
    const bool secret = isSecretKeyUncached(key);
    // A full cache stops growing but still answers for the names it holds; further names run the
    // pattern each time. This bounds memory when a log uses data as member names.
    if (known.size() < 4096)
        known.emplace(key, secret);
    return secret;
}

// Entries stay UTF-8 from the JSON writer to the zip: tens of megabytes of
// logs are not worth two conversions.
QByteArray compact(const Json& value)
{
    return dumpJson(value, -1);
}

// What one pass over a text found, for the scrubbing patterns below.
enum ScrubFeature : unsigned {
    kPairSign = 1u << 0,    // '=', ':' or '"'
    kAtSign = 1u << 1,      // '@'
    kPairWord = 1u << 2,    // token, key, pass, pwd, secret, sig
    kSchemeWord = 1u << 3,  // bearer, basic, token
};

// A scheme word is followed by white space before its value; anything
// outside ASCII is let through, so the pattern decides.
bool spaceMayFollow(QStringView text, qsizetype at)
{
    // The word may end the text, in which case no value follows and the index below would be out
    // of range.
    if (at >= text.size())
        return false;
    const char16_t c = text[at].unicode();
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c >= 0x80;
}

// Makes one pass over the text so that scrubText() can skip its costly patterns on the many texts
// that hold nothing to hide. A flag set too often only costs a pattern run ("monkey" sets
// kPairWord), but a flag missed leaves a secret in place, so the word lists must cover every word
// of the patterns.
unsigned scrubFeatures(QStringView text)
{
    // Prefixes are enough here: "pass" stands for password and passwd, "sig" for signature, "key"
    // for apikey.
    static constexpr QLatin1StringView kPairWords[] = {QLatin1StringView("token"),  QLatin1StringView("key"),
                                                       QLatin1StringView("pass"),   QLatin1StringView("pwd"),
                                                       QLatin1StringView("secret"), QLatin1StringView("sig")};
    static constexpr QLatin1StringView kSchemeWords[] = {QLatin1StringView("bearer"), QLatin1StringView("basic"),
                                                         QLatin1StringView("token")};
    unsigned found = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = foldedAsciiUnit(text[i].unicode());
        if (c == u'=' || c == u':' || c == u'"') {
            found |= kPairSign;
            continue;
        }
        if (c == u'@') {
            found |= kAtSign;
            continue;
        }
        // These are the first letters of all the words above. A new word that starts with another
        // letter must be added here too, or it is never looked for.
        if (c != u't' && c != u'k' && c != u'p' && c != u's' && c != u'b')
            continue;
        if (!(found & kPairWord))
            for (QLatin1StringView w : kPairWords)
                if (char16_t(w[0].unicode()) == c && foldedWordAt(text, i, w)) {
                    found |= kPairWord;
                    break;
                }
        if (!(found & kSchemeWord))
            for (QLatin1StringView w : kSchemeWords)
                if (char16_t(w[0].unicode()) == c && foldedWordAt(text, i, w) && spaceMayFollow(text, i + w.size())) {
                    found |= kSchemeWord;
                    break;
                }
    }
    return found;
}

// The home folder as "~", only as whole path parts: "/home/ann" must not eat
// "/home/anna".
QString homeReplaced(const QString& text, const QString& home)
{
    // Tells whether the unit after a match ends the folder name. With home "/home/ann", the "/" in
    // "/home/ann/x" or a closing quote ends it, while the "-" in "/home/ann-old" continues another
    // name.
    const auto endsPart = [](QChar c) {
        const char16_t u = c.unicode();
        const bool nameUnit = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                              u == u'.' || u == u'_' || u == u'-';
        return u == u'/' || !nameUnit;
    };
    // `home` must not be empty: an empty string is found at the very place the search resumes
    // from, and the loop might not advance. scrubText() checks this before calling.
    qsizetype at = text.indexOf(home);
    if (at < 0)
        return text;
    QString out;
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype end = at + home.size();
        // The end of the text is tested first, since text[end] does not exist there.
        if (end == text.size() || endsPart(text[end])) {
            out += QStringView(text).mid(copied, at - copied);
            out += QLatin1Char('~');
            copied = end;
            at = text.indexOf(home, end);
        } else {
            // Moves on by one unit only, because a real match may begin inside the rejected one.
            at = text.indexOf(home, at + 1);
        }
    }
    // A replacement always moves `copied` past the start, so zero means that each hit was part of
    // a longer name.
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// `pattern` replaced by `lead` captures followed by a fixed text, as
// QString::replace would with "\\1\\2<fixed>", without parsing the
// replacement again for every text.
QString replacedWithCaptures(const QString& text, const QRegularExpression& pattern, int lead, QStringView fixed)
{
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype copied = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the stretch between the previous match and this one; `copied` is always the end
        // of the last replaced match.
        out += QStringView(text).mid(copied, m.capturedStart(0) - copied);
        for (int i = 1; i <= lead; ++i)
            out += m.capturedView(i);
        out += fixed;
        copied = m.capturedEnd(0);
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Logs repeat the same short texts (sources, places, states) on line after
// line; each is scrubbed once per pass. Long texts are mostly unique.
class ScrubMemo {
public:
    static constexpr size_t kMaxLength = 256;
    static constexpr size_t kMaxEntries = 16384;
    // The scrubbed text, or none when it stays as it is.
    const std::optional<std::string>* find(const std::string& text) const
    {
        if (text.size() > kMaxLength)
            return nullptr;
        const auto found = m_known.find(text);
        return found == m_known.end() ? nullptr : &found->second;
    }
    void remember(const std::string& text, std::optional<std::string> clean)
    {
        // When the memo is full, new texts are simply not stored; callers must not expect to find
        // what they have just passed in.
        if (text.size() <= kMaxLength && m_known.size() < kMaxEntries)
            m_known.emplace(text, std::move(clean));
    }

private:
    std::unordered_map<std::string, std::optional<std::string>> m_known;
};

// Walks the value depth first and changes it in place. The memo is handed down so that repeated
// strings are shared across the whole tree.
void scrubWith(Json& value, const QString& homeFolder, ScrubMemo& memo)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Whatever sits under a secret name is replaced as a whole, numbers, arrays and
            // objects included, without looking inside. Null and booleans stay, as they tell only
            // whether something is set.
            if (isSecretKey(it.key()) && !it.value().is_null() && !it.value().is_boolean())
                it.value() = toJsonString(kRedacted);
            else
                scrubWith(it.value(), homeFolder, memo);
        }
    } else if (value.is_array()) {
        for (Json& element : value)
            scrubWith(element, homeFolder, memo);
    } else if (value.is_string()) {
        const std::string& raw = value.get_ref<const std::string&>();
        if (const std::optional<std::string>* known = memo.find(raw)) {
            if (*known)
                value = **known;
            return;
        }
        const QString text = fromJsonString(raw);
        const QString clean = DiagnosticsBundle::scrubText(text, homeFolder);
        std::optional<std::string> changed;
        if (clean != text)
            changed = toJsonString(clean);
        // Must come before the assignment below: `raw` refers to the string inside `value`, which
        // that assignment destroys. For the same reason `changed` is copied here and moved only
        // afterwards.
        memo.remember(raw, changed);
        if (changed)
            value = std::move(*changed);
    }
}

// The compact JSON text of a value as scrub() followed by dumpJson(value, -1)
// would write it, without copying the value: the logs arrive shared with
// their source, and a copy of a million small objects costs more than the
// scrubbing. Leaves go through the JSON library's own writer, so numbers and
// escapes come out byte for byte the same.
class ScrubbedWriter {
public:
    // The adapter keeps a reference to m_out and the leaf writer holds the adapter, so the members
    // must stay declared in this order, and a writer has to stay where it was made.
    explicit ScrubbedWriter(QString home)
        : m_home(std::move(home)),
          m_adapter(std::make_shared<ByteArrayOutput>(m_out)),
          m_leaves(m_adapter, ' ', Json::error_handler_t::replace)
    {}

    // Puts a character straight into the output, for the brackets and separators that callers
    // place between values.
    void raw(char c) { m_out.append(c); }

    // Structure is written by hand and recursion follows the nesting; strings, numbers, booleans
    // and null go through writeLeaf(). Its decisions must match scrubWith(), or the same value
    // would be cleaned differently depending on the section it arrives in.
    void write(const Json& value)
    {
        if (value.is_object()) {
            if (value.empty()) {
                m_out.append("{}", 2);
                return;
            }
            m_out.append('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first)
                    m_out.append(',');
                first = false;
                writeKey(it.key());
                m_out.append(':');
                // The same test as in scrubWith(): {"token":5,"cookie":null} becomes
                // {"token":"<redacted>","cookie":null}.
                if (isSecretKey(it.key()) && !it.value().is_null() && !it.value().is_boolean())
                    writeLeaf(redactedValue());
                else
                    write(it.value());
            }
            m_out.append('}');
        } else if (value.is_array()) {
            if (value.empty()) {
                m_out.append("[]", 2);
                return;
            }
            m_out.append('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first)
                    m_out.append(',');
                first = false;
                write(element);
            }
            m_out.append(']');
        } else if (value.is_string()) {
            const std::string& raw = value.get_ref<const std::string&>();
            const std::optional<std::string>* known = m_memo.find(raw);
            // Holds the result of this call, because the memo may refuse to store a long text or
            // any text once it is full. `known` then points here instead of into the memo.
            std::optional<std::string> fresh;
            if (!known) {
                const QString text = fromJsonString(raw);
                const QString clean = DiagnosticsBundle::scrubText(text, m_home);
                if (clean != text)
                    fresh = toJsonString(clean);
                m_memo.remember(raw, fresh);
                known = &fresh;
            }
            if (*known)
                writeLeaf(Json(**known));
            else
                writeLeaf(value);
        } else {
            writeLeaf(value);
        }
    }

    // Empties the writer by moving the text out, so call it once, after the last write.
    QByteArray take() { return std::move(m_out); }

private:
    // The library's writer appends here directly, so the text is never copied.
    class ByteArrayOutput final : public nlohmann::detail::output_adapter_protocol<char> {
    public:
        explicit ByteArrayOutput(QByteArray& out) : m_target(out) {}
        void write_character(char c) override { m_target.append(c); }
        void write_characters(const char* s, std::size_t length) override { m_target.append(s, qsizetype(length)); }

    private:
        QByteArray& m_target;
    };

    // The arguments turn off pretty printing and ASCII-only output. Invalid UTF-8 does not throw,
    // since the error handler given in the constructor substitutes a replacement character.
    void writeLeaf(const Json& leaf) { m_leaves.dump(leaf, false, false, 0); }

    // Names repeat on nearly every log line, so their quoted and escaped form is kept and appended
    // directly. Past the entry limit a new name is quoted for this one use and not stored.
    void writeKey(const std::string& key)
    {
        auto found = m_keys.find(key);
        if (found == m_keys.end()) {
            std::string quoted = Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
            if (m_keys.size() >= ScrubMemo::kMaxEntries) {
                m_out.append(quoted.data(), qsizetype(quoted.size()));
                return;
            }
            found = m_keys.emplace(key, std::move(quoted)).first;
        }
        m_out.append(found->second.data(), qsizetype(found->second.size()));
    }

    static const Json& redactedValue()
    {
        static const Json redacted = toJsonString(kRedacted);
        return redacted;
    }

    QString m_home;
    QByteArray m_out;
    std::shared_ptr<ByteArrayOutput> m_adapter;
    nlohmann::detail::serializer<Json> m_leaves;
    ScrubMemo m_memo;
    std::unordered_map<std::string, std::string> m_keys;
};

// Turns a single JSON value into a section. The value is owned by the task after the move, so it
// can be scrubbed in place; a missing source throws, which guardSection() turns into the
// unavailable text.
QCoro::Task<QByteArray> compactSection(std::function<QCoro::Task<Json>()> source, QString home)
{
    if (!source)
        throw std::runtime_error("no source");
    Json value = co_await source();
    std::function<QByteArray()> clean = [value = std::move(value), home]() mutable {
        DiagnosticsBundle::scrub(value, home);
        return compact(value);
    };
    QByteArray text = co_await runInPool(std::move(clean));
    co_return text;
}

QCoro::Task<QByteArray> arraySection(std::function<QCoro::Task<QList<Json>>()> source, QString home)
{
    if (!source)
        throw std::runtime_error("no source");
    QList<Json> list = co_await source();
    // Large logs take seconds to scrub: off the interface thread.
    std::function<QByteArray()> clean = [list = std::move(list), home]() mutable {
        ScrubbedWriter writer(home);
        if (list.isEmpty())
            return QByteArray("[]");
        writer.raw('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                writer.raw(',');
            // The const access keeps QList from detaching, which would copy every JSON value if
            // the list is still shared with its source.
            writer.write(std::as_const(list)[i]);
        }
        writer.raw(']');
        return writer.take();
    };
    QByteArray text = co_await runInPool(std::move(clean));
    co_return text;
}

// Writes one JSON value per line, with line breaks only between entries and none at the end. No
// source, like an empty list, gives an empty entry rather than an error, unlike arraySection().
QCoro::Task<QByteArray> linesSection(std::function<QCoro::Task<QList<Json>>()> source, QString home)
{
    if (!source)
        co_return QByteArray();
    QList<Json> list = co_await source();
    std::function<QByteArray()> clean = [list = std::move(list), home]() mutable {
        ScrubbedWriter writer(home);
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                writer.raw('\n');
            writer.write(std::as_const(list)[i]);
        }
        return writer.take();
    };
    QByteArray text = co_await runInPool(std::move(clean));
    co_return text;
}

using Section = std::function<QCoro::Task<QByteArray>()>;

// The five entries in their fixed order; the references live in the caller's frame.
QList<std::pair<QString, Section>> bundleSections(const DiagnosticsSources& s, const QString& home)
{
    return {{QStringLiteral("bundle_info.json"), [&] { return compactSection(s.bundleInfo, home); }},
            {QStringLiteral("recent_errors.json"), [&] { return arraySection(s.recentErrors, home); }},
            {QStringLiteral("api_latency.json"), [&] { return compactSection(s.apiLatency, home); }},
            {QStringLiteral("audit_log.jsonl"), [&] { return linesSection(s.auditEntries, home); }},
            {QStringLiteral("ui_stalls.jsonl"), [&] { return linesSection(s.stallLog, home); }}};
}

struct ZipSourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

// Cleaning the path drops a trailing slash, so "/home/ann/" becomes "/home/ann" and also matches
// where a text names the folder itself.
DiagnosticsBundle::DiagnosticsBundle(DiagnosticsSources sources, QString homeFolder)
    : m_sources(std::move(sources)), m_home(QDir::cleanPath(std::move(homeFolder)))
{
    // The root or the current folder as home would turn ordinary slashes or full stops into "~",
    // so both switch the replacement off.
    if (m_home == QLatin1String("/") || m_home == QLatin1String("."))
        m_home.clear();
    if (!m_sources.clock)
        m_sources.clock = [] { return QDateTime::currentDateTime(); };
}

QString DiagnosticsBundle::suggestedFileName(const QDateTime& at)
{
    // The name carries local time whatever time spec the clock returns. Fixed-width digits make
    // the names sort by time, and no colon appears, which some file systems refuse.
    const QDateTime local = at.toLocalTime();
    return QStringLiteral("pel-diagnostics-%1-%2.zip")
        .arg(local.date().toString(QStringLiteral("yyyyMMdd")), local.time().toString(QStringLiteral("HHmmss")));
}

// Takes the section by value, so the callable and what it captured stay in this coroutine's frame
// until it ends.
QCoro::Task<QByteArray> DiagnosticsBundle::guardSection(std::function<QCoro::Task<QByteArray>()> section)
{
    try {
        QByteArray text = co_await section();
        co_return text;
    } catch (...) {
        logLine(QStringLiteral("DiagnosticsBundle"),
                QStringLiteral("section unavailable: ") + errorText(std::current_exception()));
    }
    co_return kUnavailableSection.toUtf8();
}

QCoro::Task<QByteArray> DiagnosticsBundle::build()
{
    // Copies, so a caller that replaces the sources meanwhile changes nothing here.
    const DiagnosticsSources s = m_sources;
    const QString home = m_home;
    const QList<std::pair<QString, Section>> sections = bundleSections(s, home);
    // Every section starts before the first is awaited, so the large logs
    // are scrubbed side by side on the pool; the entries keep their order.
    std::vector<QCoro::Task<QByteArray>> running;
    running.reserve(sections.size());
    for (const auto& entry : sections)
        running.push_back(guardSection(entry.second));
    QList<std::pair<QString, QByteArray>> entries;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // Awaiting in list order fixes the order in the zip, whichever section finishes first. A
        // failed section arrives here as ordinary text and does not stop the others.
        QByteArray text = co_await std::move(running[size_t(i)]);
        entries.append({sections[i].first, std::move(text)});
    }
    std::function<QByteArray()> zipping = [entries] { return zipEntries(entries); };
    QByteArray zipped = co_await runInPool(std::move(zipping));

    co_return zipped;
}

// Each reader has its own try block, so the members are present even when a reader is missing,
// throws or gives an empty text; the value is then "unavailable".
QCoro::Task<Json> DiagnosticsBundle::bundleInfo(BundleInfoReaders readers)
{
    Json info = Json::object();
    QString version = kUnavailable;
    QString build = kUnavailable;
    try {
        if (readers.packageInfo) {
            const auto [v, b] = readers.packageInfo();
            version = v.isEmpty() ? kUnavailable : v;
            build = b.isEmpty() ? kUnavailable : b;
        }
    } catch (...) {
        version = build = kUnavailable;
    }
    info["app_version"] = version;
    info["build_number"] = build;
    info["platform"] = "Linux";
    QString os = kUnavailable;
    try {
        if (readers.osVersion)
            os = readers.osVersion();
    } catch (...) {
    }
    info["os_version"] = os.isEmpty() ? kUnavailable : os;
    QString supportId = kUnavailable;
    try {
        if (readers.supportId) {
            const QString id = co_await readers.supportId();
            if (!id.isEmpty())
                supportId = id;
        }
    } catch (...) {
    }
    info["support_uuid"] = supportId;
    try {
        // No reader means online, but a reader that throws gives null, so an unknown setting is
        // not mistaken for either answer.
        info["online_mode"] = readers.onlineMode ? readers.onlineMode() : true;
    } catch (...) {
        info["online_mode"] = nullptr;
    }
    const QDateTime now = readers.nowUtc ? readers.nowUtc() : QDateTime::currentDateTimeUtc();
    info["generated_at"] = now.toUTC().toString(Qt::ISODate);
    co_return info;
}

// Without a service the report is an empty object, which still counts as a valid section.
QCoro::Task<Json> DiagnosticsBundle::apiLatencyReport(DiagnosticsService* diagnostics)
{
    Json report = Json::object();
    if (!diagnostics)
        co_return report;
    const ApiLatencyMap snapshot = co_await diagnostics->snapshot();
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        report[toJsonString(it.key())] = it.value().toJson();
    co_return report;
}

QString DiagnosticsBundle::scrubText(const QString& text, const QString& homeFolder)
{
    // Values the program registered as secrets, then the common ways texts
    // quote them: key=value, key: value, key "value", Bearer value, user:pw@.
    QString out = maskSecrets(text);
    // Keeps the name and the separator and replaces the value up to white space, a quote or one of
    // "&',;}". So "api_key=abc123&x=1" becomes "api_key=<redacted>&x=1", and password "abc" keeps
    // its quotes.
    static const QRegularExpression pairs = [] {
        QRegularExpression re(
            QStringLiteral("\\b((?:access_|refresh_|api_|auth_|x-[a-z-]*)?(?:token|key|apikey|password|passwd|pwd|"
                           "secret|signature|sig))(\\s*[=:]\\s*\"?|\\s+\")([^\\s&\"',;}]+)"),
            QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        return re;
    }();
    // The value needs at least six characters, so "Basic idea" stays as it is while "Bearer
    // abc123" becomes "Bearer <redacted>".
    static const QRegularExpression schemes = [] {
        QRegularExpression re(QStringLiteral("\\b(Bearer|Basic|Token)\\s+[A-Za-z0-9._~+/=-]{6,}"),
                              QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        return re;
    }();
    static const QRegularExpression userInfo(QStringLiteral("(://)[^/\\s@:]+:[^/\\s@]+@"));
    // A pattern runs only on a text holding what it cannot match without.
    const unsigned found = scrubFeatures(out);
    if ((found & kPairSign) && (found & kPairWord))
        out = replacedWithCaptures(out, pairs, 2, kRedacted);
    if (found & kSchemeWord)
        out = replacedWithCaptures(out, schemes, 1, QStringView(u" <redacted>"));
    if ((found & kAtSign) && out.contains(QLatin1String("://")))
        out.replace(userInfo, QStringLiteral("\\1") + kRedacted + QLatin1Char('@'));
    if (!homeFolder.isEmpty())
        out = homeReplaced(out, homeFolder);
    return out;
}

// The memo lives for this one call, so its results never mix with those for another home folder.
void DiagnosticsBundle::scrub(Json& value, const QString& homeFolder)
{
    ScrubMemo memo;
    scrubWith(value, homeFolder, memo);
}

QByteArray DiagnosticsBundle::zipEntries(const QList<std::pair<QString, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        throw std::runtime_error("zip buffer could not be made");
    // A successfully opened archive takes over one reference and drops it at zip_close. This extra
    // one keeps the buffer alive so that the finished bytes can be read back below.
    zip_source_keep(buffer.get());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_fini(&error);
        throw std::runtime_error("zip archive could not be opened");
    }
    // libzip reads the data at zip_close, so the copies must live until then.
    QList<QByteArray> held;
    held.reserve(entries.size());
    for (const auto& [name, data] : entries) {
        held.append(data);
        // The last argument tells libzip not to free the data; `held` owns it.
        zip_source_t* src = zip_source_buffer(archive, held.last().constData(), zip_uint64_t(held.last().size()), 0);
        const QByteArray utf8Name = name.toUtf8();
        const zip_int64_t index =
            src ? zip_file_add(archive, utf8Name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        // The archive owns a source only once it has been added, so after a failed add it must be
        // freed here.
        if (index < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(archive);
            throw std::runtime_error("zip entry could not be added");
        }
        // The fastest deflate: logs shrink almost as well and the file is
        // ready in a fraction of the time.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(archive) < 0) {
        // The message belongs to the archive and must be copied before zip_discard frees it. A
        // failed zip_close leaves the archive open, hence the discard.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip could not be written: " + why);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer.get(), &st) < 0 || zip_source_open(buffer.get()) < 0)
        throw std::runtime_error("zip bytes could not be read");
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(buffer.get(), bytes.data(), st.size);
    zip_source_close(buffer.get());
    // The array starts uninitialized, so a short read has to fail rather than return bytes that
    // were never written.
    if (got < 0 || zip_uint64_t(got) != st.size)
        throw std::runtime_error("zip bytes could not be read");
    return bytes;
}

QCoro::Task<std::optional<QString>> saveDiagnosticsZip(DiagnosticsBundle* bundle)
{
    // The bundle is used again after the dialog, so it must outlive this task.
    const QString name = DiagnosticsBundle::suggestedFileName(bundle->sources().clock());
    if (!bundle->sources().pickSavePath)
        throw std::runtime_error("no save dialog");
    const std::optional<QString> path = co_await bundle->sources().pickSavePath(name);
    // Cancelling ends here, before any section is collected or scrubbed.
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QByteArray bytes = co_await bundle->build();
    const QString target = *path;
    std::function<void()> writing = [target, bytes] {
        QSaveFile file(target);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // an existing target untouched. Without the fallback, a folder that allows no temporary
        // file gives an error instead of a direct overwrite.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error("could not write " + target.toStdString() + ": " +
                                     file.errorString().toStdString());
    };
    co_await runInPool(std::move(writing));
    co_return target;
}

QList<Json> readUiStallLog(const QString& dataFolder)
{
    QList<Json> out;
    const QString path = dataFolder + QStringLiteral("/ui_stalls.log");
    // A log that does not exist is a normal, empty result; one that exists but cannot be opened is
    // also empty, but leaves a line in the program's log.
    if (!QFile::exists(path))
        return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logTagged(QStringLiteral("UiStallWatchdog"), QStringLiteral("could not read the log: ") + file.errorString());
        return out;
    }
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(lineEnds)) {
        if (line.trimmed().isEmpty())
            continue;
        // Lines that do not parse, such as one cut off in the middle of a write, and JSON that is
        // not an object are skipped without losing the rest.
        if (std::optional<Json> parsed = parseJson(line); parsed && parsed->is_object())
            out.append(std::move(*parsed));
    }
    return out;
}

}  // namespace pel
