// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/ComplianceReport.h"

#include <QDir>

#include <cerrno>

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"

namespace pel {
namespace compliance_detail {

std::optional<QString> textAt(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> intAt(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

}  // namespace compliance_detail

Json ComplianceDeviation::toJson() const
{
    Json j = Json::object();
    j["filePath"] = filePath.toStdString();
    j["currentFileName"] = currentFileName.toStdString();
    j["expectedFileName"] = expectedFileName.toStdString();
    j["isCompliant"] = isCompliant;
    j["mediaType"] = mediaType.toStdString();
    j["id"] = id;
    return j;
}

std::optional<ComplianceDeviation> ComplianceDeviation::fromJson(const Json& json)
{
    using namespace compliance_detail;
    if (!json.is_object())
        return std::nullopt;
    const auto path = textAt(json, "filePath");
    const auto current = textAt(json, "currentFileName");
    const auto expected = textAt(json, "expectedFileName");
    const auto type = textAt(json, "mediaType");
    const auto id = intAt(json, "id");
    const auto compliant = json.find("isCompliant");
    if (!path || !current || !expected || !type || !id || compliant == json.end() || !compliant->is_boolean())
        return std::nullopt;
    return ComplianceDeviation{*path, *current, *expected, compliant->get<bool>(), *type, *id};
}

Json ComplianceReport::toJson() const
{
    Json j = Json::object();
    j["totalFiles"] = totalFiles;
    j["compliantFiles"] = compliantFiles;
    j["deviatingFiles"] = deviatingFiles;
    Json list = Json::array();
    for (const ComplianceDeviation& d : deviations)
        list.push_back(d.toJson());
    j["deviations"] = list;
    if (checkedAt && checkedAt->isValid())
        j["checkedAtMs"] = checkedAt->toMSecsSinceEpoch();
    else
        j["checkedAtMs"] = nullptr;
    return j;
}

std::optional<ComplianceReport> ComplianceReport::fromJson(const Json& json)
{
    using namespace compliance_detail;
    if (!json.is_object())
        return std::nullopt;
    const auto total = intAt(json, "totalFiles");
    const auto compliant = intAt(json, "compliantFiles");
    const auto deviating = intAt(json, "deviatingFiles");
    const auto list = json.find("deviations");
    if (!total || !compliant || !deviating || (list != json.end() && !list->is_array()))
        return std::nullopt;
    ComplianceReport r;
    r.totalFiles = int(*total);
    r.compliantFiles = int(*compliant);
    r.deviatingFiles = int(*deviating);
    if (list != json.end()) {
        for (const auto& item : *list) {
            auto d = ComplianceDeviation::fromJson(item);
            if (!d)
                return std::nullopt;
            r.deviations.append(*d);
        }
    }
    if (const auto ms = intAt(json, "checkedAtMs"))
        r.checkedAt = QDateTime::fromMSecsSinceEpoch(*ms);
    return r;
}

ExpectedNameBuilder expectedNameBuilder(const NamingSettings& snapshot)
{
    return [snapshot](const MediaNameFacts& facts) { return buildMediaFileNameFromSettings(snapshot, facts); };
}

QCoro::Task<ComplianceReport> runComplianceInBackground(ComplianceComputation computation, NamingSettings snapshot)
{
    std::function<ComplianceReport()> run = [computation = std::move(computation), snapshot = std::move(snapshot)] {
        return computation(expectedNameBuilder(snapshot));
    };
    ComplianceReport report = co_await runInPool(std::move(run));
    co_return report;
}

QString ComplianceCacheService::cacheFilePath(const QString& appDataDirectory)
{
    return QDir(appDataDirectory).filePath(QStringLiteral("compliance_cache.json"));
}

void ComplianceCacheService::invalidate(const QString& appDataDirectory)
{
    const FsResult removed = removeFile(cacheFilePath(appDataDirectory));
    if (!removed.ok() && removed.error != ENOENT)
        logLine(QStringLiteral("ComplianceCacheService.invalidate error"), removed.message());
}

}  // namespace pel
