// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PipelineTriggerFolder.h"

#include "core/json/Json.h"
#include "core/log/Log.h"

namespace pel {

std::optional<QString> pipelineTriggerFolder(const QString& configJson, const QString& logSource)
{
    const auto skipped = [&](const QString& why) -> std::optional<QString> {
        logLine(logSource, QStringLiteral("pipeline trigger skipped: ") + why);
        return std::nullopt;
    };
    QString error;
    const std::optional<Json> parsed = parseJson(configJson, &error);
    if (!parsed)
        return skipped(error);
    const Json& config = *parsed;
    if (!config.is_object())
        return skipped(QStringLiteral("its configuration is not an object"));
    const auto folder = config.find("folder");
    if (folder == config.end())
        return std::nullopt;
    if (!folder->is_string())
        return skipped(QStringLiteral("its \"folder\" is not text"));
    return QString::fromStdString(folder->get<std::string>());
}

}  // namespace pel
