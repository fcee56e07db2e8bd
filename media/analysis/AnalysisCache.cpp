// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/AnalysisCache.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

namespace pel {

namespace analysis_cache {

const QString kAnalysisCacheLog = QStringLiteral("TranscodeAnalysisCacheService");

[[noreturn]] void cacheWrongKey(const char* key)
{
    throw PelError(QStringLiteral("\"%1\" is missing or of the wrong kind").arg(QLatin1String(key)));
}

QString cacheRequiredText(const Json& j, const char* key)
{
    if (!j.contains(key) || !j.at(key).is_string())
        cacheWrongKey(key);
    return fromJson(j.at(key));
}

qint64 cacheRequiredInteger(const Json& j, const char* key)
{
    if (!j.contains(key))
        cacheWrongKey(key);
    const std::optional<qint64> n = jsonInteger(j.at(key));
    if (!n)
        cacheWrongKey(key);
    return *n;
}

double cacheRequiredNumber(const Json& j, const char* key)
{
    if (!j.contains(key) || !j.at(key).is_number())
        cacheWrongKey(key);
    return j.at(key).get<double>();
}

bool cacheFlag(const Json& j, const char* key)
{
    if (!j.contains(key))
        return false;
    if (!j.at(key).is_boolean())
        cacheWrongKey(key);
    return j.at(key).get<bool>();
}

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

std::optional<double> cacheOptionalNumber(const Json& j, const char* key)
{
    if (!j.contains(key) || j.at(key).is_null())
        return std::nullopt;
    if (!j.at(key).is_number())
        cacheWrongKey(key);
    return j.at(key).get<double>();
}

}  // namespace analysis_cache

using namespace analysis_cache;

QString normalizeEstimateKind(const std::optional<QString>& kind)
{
    for (const char* known : {"movie", "tv", "home", "photo"})
        if (kind == QLatin1String(known))
            return *kind;
    return QStringLiteral("movie");
}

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
    if (e.isCalibrated)
        j["isCalibrated"] = true;
    text("estimateBasis", e.estimateBasis);
    j["kind"] = toJsonString(e.kind);
    return j;
}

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
    if (j.contains("kind") && j.at("kind").is_string())
        kind = fromJson(j.at("kind"));
    e.kind = normalizeEstimateKind(kind);
    return e;
}

TranscodeAnalysisCacheService::TranscodeAnalysisCacheService(QString appDataFolder)
    : m_path(QDir(appDataFolder).filePath(QStringLiteral("transcode_analysis_cache.json")))
{}

QCoro::Task<> TranscodeAnalysisCacheService::write(QList<db::FileSavingsEstimate> estimates, QDateTime scannedAt,
                                                   TranscodeSavingsSummary summary, std::optional<QString> targetCodec)
{
    const QString path = m_path;
    std::function<void()> work = [path, estimates, scannedAt, summary, targetCodec] {
        Json j = Json::object();
        j["v"] = kModelVersion;
        j["lastScanAtMs"] = scannedAt.toMSecsSinceEpoch();
        if (targetCodec)
            j["targetCodec"] = toJsonString(*targetCodec);
        j["summary"] = summary.toJson();
        Json list = Json::array();
        for (const db::FileSavingsEstimate& e : estimates)
            list.push_back(estimateToJson(e));
        j["estimates"] = std::move(list);
        const QByteArray text = dumpJson(j, -1);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            throw PelError(file.errorString());
    };
    try {
        co_await runInPool(std::move(work));
    } catch (const std::exception& error) {
        logLine(kAnalysisCacheLog + QStringLiteral(".write error"), errorText(error));
    }
}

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
        if (text.isEmpty())
            return std::nullopt;
        QString error;
        const std::optional<Json> parsed = parseJson(text, &error);
        if (!parsed || !parsed->is_object())
            throw PelError(error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        const Json& j = *parsed;
        qint64 version = 1;
        if (j.contains("v")) {
            const std::optional<qint64> v = jsonInteger(j.at("v"));
            if (!v)
                cacheWrongKey("v");
            version = *v;
        }
        if (version != kModelVersion) {
            logLine(kAnalysisCacheLog, QStringLiteral("stale cache version — discarding (estimation model changed)"));
            return std::nullopt;
        }
        CachedTranscodeAnalysis cached;
        if (j.contains("estimates")) {
            if (!j.at("estimates").is_array())
                cacheWrongKey("estimates");
            for (const Json& e : j.at("estimates"))
                cached.estimates << estimateFromJson(e);
        }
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
