// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PipelineTriggerFolder.h"

#include "core/log/Log.h"

#include <nlohmann/json.hpp>

namespace pel {

std::optional<QString> pipelineTriggerFolder(const QString& configJson, const QString& logSource)
{
    const auto skipped = [&](const QString& why) -> std::optional<QString> {
        logLine(logSource, QStringLiteral("pipeline trigger skipped: ") + why);
        return std::nullopt;
    };
    const QByteArray utf8 = configJson.toUtf8();
    nlohmann::ordered_json config;
    try {
        config = nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::ordered_json::exception& e) {
        return skipped(QString::fromUtf8(e.what()));
    }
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
