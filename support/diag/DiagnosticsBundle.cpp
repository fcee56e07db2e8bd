// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/DiagnosticsBundle.h"

#include "core/diag/DiagnosticsService.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace pel {

namespace {

const QString kUnavailable = QStringLiteral("unavailable");
const QString kRedacted = QStringLiteral("<redacted>");

// Member names whose values are secrets whatever they hold.
bool isSecretKey(const std::string& key)
{
    static const QRegularExpression secret(
        QStringLiteral("(token|passw(or)?d|secret|api[_-]?key|apikey|private[_-]?key|auth(orization)?$|cookie|"
                       "credential|^key$|[_-]key$|signature|^sig$|^pwd$)"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(QString::fromStdString(key)).hasMatch();
}

QString compact(const Json& value)
{
    return QString::fromUtf8(dumpJson(value, -1));
}

QString joinLines(const QList<Json>& lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const Json& line : lines)
        out << compact(line);
    return out.join(QLatin1Char('\n'));
}

QCoro::Task<QString> compactSection(std::function<QCoro::Task<Json>()> source, QString home)
{
    if (!source)
        throw std::runtime_error("no source");
    Json value = co_await source();
    DiagnosticsBundle::scrub(value, home);
    co_return compact(value);
}

QCoro::Task<QString> arraySection(std::function<QCoro::Task<QList<Json>>()> source, QString home)
{
    if (!source)
        throw std::runtime_error("no source");
    QList<Json> list = co_await source();
    Json array = Json::array();
    for (Json& element : list) {
        DiagnosticsBundle::scrub(element, home);
        array.push_back(std::move(element));
    }
    co_return compact(array);
}

QCoro::Task<QString> linesSection(std::function<QCoro::Task<QList<Json>>()> source, QString home)
{
    if (!source)
        co_return QString();
    QList<Json> list = co_await source();
    for (Json& element : list)
        DiagnosticsBundle::scrub(element, home);
    co_return joinLines(list);
}

using Section = std::function<QCoro::Task<QString>()>;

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

DiagnosticsBundle::DiagnosticsBundle(DiagnosticsSources sources, QString homeFolder)
    : m_sources(std::move(sources)), m_home(QDir::cleanPath(std::move(homeFolder)))
{
    if (m_home == QLatin1String("/") || m_home == QLatin1String("."))
        m_home.clear();
    if (!m_sources.clock)
        m_sources.clock = [] { return QDateTime::currentDateTime(); };
}

QString DiagnosticsBundle::suggestedFileName(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    return QStringLiteral("pel-diagnostics-%1-%2.zip")
        .arg(local.date().toString(QStringLiteral("yyyyMMdd")), local.time().toString(QStringLiteral("HHmmss")));
}

QCoro::Task<QString> DiagnosticsBundle::guardSection(std::function<QCoro::Task<QString>()> section)
{
    try {
        QString text = co_await section();
        co_return text;
    } catch (...) {
        logLine(QStringLiteral("DiagnosticsBundle"),
                QStringLiteral("section unavailable: ") + errorText(std::current_exception()));
    }
    co_return kUnavailableSection;
}

QCoro::Task<QByteArray> DiagnosticsBundle::build()
{
    // Copies, so a caller that replaces the sources meanwhile changes nothing here.
    const DiagnosticsSources s = m_sources;
    const QString home = m_home;
    const QList<std::pair<QString, Section>> sections = bundleSections(s, home);
    QList<std::pair<QString, QByteArray>> entries;
    for (const auto& [name, section] : sections) {
        const QString text = co_await guardSection(section);
        entries.append({name, text.toUtf8()});
    }
    std::function<QByteArray()> zipping = [entries] { return zipEntries(entries); };
    QByteArray zipped = co_await runInPool(std::move(zipping));
    co_return zipped;
}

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
        info["online_mode"] = readers.onlineMode ? readers.onlineMode() : true;
    } catch (...) {
        info["online_mode"] = nullptr;
    }
    const QDateTime now = readers.nowUtc ? readers.nowUtc() : QDateTime::currentDateTimeUtc();
    info["generated_at"] = now.toUTC().toString(Qt::ISODate);
    co_return info;
}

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
    // Values the program registered as secrets, then the common ways texts quote them.
    QString out = maskSecrets(text);
    static const QRegularExpression pairs(
        QStringLiteral("\\b((?:access_|refresh_|api_|auth_|x-[a-z-]*)?(?:token|key|apikey|password|passwd|pwd|"
                       "secret|signature|sig))(\\s*[=:]\\s*\"?)([^\\s&\"',;}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(pairs, QStringLiteral("\\1\\2") + kRedacted);
    static const QRegularExpression schemes(QStringLiteral("\\b(Bearer|Basic|Token)\\s+[A-Za-z0-9._~+/=-]{6,}"),
                                            QRegularExpression::CaseInsensitiveOption);
    out.replace(schemes, QStringLiteral("\\1 ") + kRedacted);
    static const QRegularExpression userInfo(QStringLiteral("(://)[^/\\s@:]+:[^/\\s@]+@"));
    out.replace(userInfo, QStringLiteral("\\1") + kRedacted + QLatin1Char('@'));
    if (!homeFolder.isEmpty()) {
        // Only whole path parts: "/home/ann" must not eat "/home/anna".
        const QRegularExpression home(QRegularExpression::escape(homeFolder) +
                                      QStringLiteral("(?=/|$|[^A-Za-z0-9._-])"));
        out.replace(home, QStringLiteral("~"));
    }
    return out;
}

void DiagnosticsBundle::scrub(Json& value, const QString& homeFolder)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()) && !it.value().is_null() && !it.value().is_boolean())
                it.value() = toJsonString(kRedacted);
            else
                scrub(it.value(), homeFolder);
        }
    } else if (value.is_array()) {
        for (Json& element : value)
            scrub(element, homeFolder);
    } else if (value.is_string()) {
        const QString text = fromJsonString(value.get<std::string>());
        const QString clean = scrubText(text, homeFolder);
        if (clean != text)
            value = toJsonString(clean);
    }
}

QByteArray DiagnosticsBundle::zipEntries(const QList<std::pair<QString, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        throw std::runtime_error("zip buffer could not be made");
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
        zip_source_t* src = zip_source_buffer(archive, held.last().constData(), zip_uint64_t(held.last().size()), 0);
        const QByteArray utf8Name = name.toUtf8();
        if (!src || zip_file_add(archive, utf8Name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(archive);
            throw std::runtime_error("zip entry could not be added");
        }
    }
    if (zip_close(archive) < 0) {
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
    if (got < 0 || zip_uint64_t(got) != st.size)
        throw std::runtime_error("zip bytes could not be read");
    return bytes;
}

QCoro::Task<std::optional<QString>> saveDiagnosticsZip(DiagnosticsBundle* bundle)
{
    const QString name = DiagnosticsBundle::suggestedFileName(bundle->sources().clock());
    if (!bundle->sources().pickSavePath)
        throw std::runtime_error("no save dialog");
    const std::optional<QString> path = co_await bundle->sources().pickSavePath(name);
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const QByteArray bytes = co_await bundle->build();
    const QString target = *path;
    std::function<void()> writing = [target, bytes] {
        QSaveFile file(target);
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
        if (std::optional<Json> parsed = parseJson(line); parsed && parsed->is_object())
            out.append(std::move(*parsed));
    }
    return out;
}

}  // namespace pel
