// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/WatchfolderOperations.h"

#include "core/log/Log.h"
#include "core/regex/EcmaRegex.h"
#include "core/text/TextSanitizer.h"
#include "library/probe/FileRules.h"
#include "library/scan/LibraryScanController.h"
#include "library/scan/ScanLibraryRows.h"

namespace pel {

using db::Value;

bool isArtworkFileName(const QString& name)
{
    static const EcmaRegex artwork(
        QStringLiteral("^(?:.*[-_. ])?(?:poster|folder|cover|fanart|backdrop|background|banner|logo|clearlogo|clearart|"
                       "disc|discart|landscape|thumb|keyart|characterart)\\d*$|^season[ ._-]?(?:\\d+|all|specials)"),
        QStringLiteral("i"));
    return artwork.test(pathStem(name));
}

std::optional<HomeMediaKind> homeMediaKindFor(const QString& path, const std::function<bool(const QString&)>& photoRule)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString name = lastPathSegment(path);
    const bool photo =
        photoRule ? photoRule(path) : mediaKindForExtension(pathExtension(name).toLower()) == QLatin1String("image");
    if (photo) {
        if (isArtworkFileName(name))
            return std::nullopt;
        return HomeMediaKind::photo;
    }
    if (isIndexableVideoPath(path) && isDeviceLikeName(name))
        return HomeMediaKind::homeVideo;
    return std::nullopt;
}

bool acceptsWatchedFile(const QString& path, const db::WatchfolderConfig& row,
                        const std::function<bool(const QString&)>& photoRule)
{
    if (isIndexableVideoPath(path))
        return true;
    return row.pipelineTemplateId.has_value() && homeMediaKindFor(path, photoRule) == HomeMediaKind::photo;
}

void WatchfolderDispatch::dispatchReadyFile(const QString& path, const db::WatchfolderConfig& row) const
{
    if (notifyComplete)
        notifyComplete(path, row.sourcePath);
    else
        logLine(QStringLiteral("WatchfolderService"),
                QStringLiteral("notifications not installed; watchfolderComplete not raised"));
    if (row.pipelineTemplateId && runPipeline) {
        runPipeline(path, row, *row.pipelineTemplateId);
        return;
    }
    if (readyFileHandler)
        readyFileHandler(path, row);
}

PipelinePicker pipelinePickerFor(const QList<PipelineTemplateChoice>& templates, std::optional<qint64> current,
                                 bool withRetired)
{
    PipelinePicker p;
    p.labels << QStringLiteral("None — auto-rename only");
    p.values << std::nullopt;
    bool matched = false;
    for (const auto& t : templates) {
        p.labels << (t.builtIn ? t.name + QStringLiteral(" (built-in)") : t.name);
        p.values << t.id;
        if (current == t.id) {
            p.selected = int(p.labels.size() - 1);
            matched = true;
        }
    }
    if (withRetired && current && !matched && (*current == -3 || *current == -4)) {
        p.labels << (*current == -3 ? QStringLiteral("Transcode + Library (now Default Movie with Transcode on)")
                                    : QStringLiteral("Regex-only (now the Apply regex profile action)"));
        p.values << current;
        p.selected = int(p.labels.size() - 1);
    }
    return p;
}

QStringList watchfolderRowLabels(const db::WatchfolderConfig& row)
{
    QStringList labels;
    if (row.autoRenameOnMatch)
        labels << QStringLiteral("Auto-rename");
    if (row.namingPresetId)
        labels << QStringLiteral("Preset: ") + *row.namingPresetId;
    if (row.lastTriggeredAt) {
        const QDateTime t = row.lastTriggeredAt->toLocalTime();
        labels << QStringLiteral("Last: %1/%2 %3:%4")
                      .arg(t.date().month())
                      .arg(t.date().day())
                      .arg(t.time().hour())
                      .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
    }
    if (row.processedCount && *row.processedCount > 0)
        labels << QString::number(*row.processedCount) + QStringLiteral(" files");
    return labels;
}

QStringList watchfolderDescriptionLines(const db::WatchfolderConfig& row,
                                        const QList<PipelineTemplateChoice>& templates)
{
    QStringList lines{QStringLiteral("Source: ") + row.sourcePath};
    if (!row.pipelineTemplateId) {
        lines << QStringLiteral("Pipeline: None (auto-rename only)");
    } else {
        const qint64 id = *row.pipelineTemplateId;
        QString name;
        for (const auto& t : templates)
            if (t.id == id) {
                name = t.name;
                break;
            }
        if (name.isEmpty() && id == -3)
            name = QStringLiteral("Transcode + Library (now Default Movie with Transcode on)");
        else if (name.isEmpty() && id == -4)
            name = QStringLiteral("Regex-only (now the Apply regex profile action)");
        lines << (name.isEmpty() ? QStringLiteral("Pipeline: (deleted template #%1)").arg(id)
                                 : QStringLiteral("Pipeline: ") + name);
    }
    if (row.destinationRootPath)
        lines << QStringLiteral("Destination: ") + *row.destinationRootPath;
    return lines;
}

std::optional<WatchfolderAddRequest> watchfolderAddRequest(const QString& source, const QString& destination,
                                                           std::optional<qint64> pipelineTemplateId, bool autoRename)
{
    if (source.trimmed().isEmpty())
        return std::nullopt;
    WatchfolderAddRequest r;
    r.sourcePath = singleLineText(source, 200);
    if (r.sourcePath.isEmpty())
        return std::nullopt;
    const QString cleanDestination = singleLineText(destination, 200);
    if (!cleanDestination.isEmpty())
        r.destinationRootPath = cleanDestination;
    r.pipelineTemplateId = pipelineTemplateId;
    r.autoRenameOnMatch = autoRename;
    return r;
}

QCoro::Task<qint64> saveNewWatchfolder(db::AppDatabase& database, WatchfolderAddRequest request)
{
    db::WatchfolderConfig row;
    row.sourcePath = request.sourcePath;
    row.destinationRootPath = request.destinationRootPath;
    row.pipelineTemplateId = request.pipelineTemplateId;
    row.autoRenameOnMatch = request.autoRenameOnMatch;
    row.enabled = true;
    row.quietPeriodSeconds = 5;
    auto awaitedValue = co_await database.upsertWatchfolderConfig(row);
    co_return awaitedValue;
}

QCoro::Task<> saveWatchfolderEnabled(db::AppDatabase& database, db::WatchfolderConfig row, bool enabled)
{
    row.enabled = enabled;
    co_await database.upsertWatchfolderConfig(row);
}

QCoro::Task<bool> setWatchfolderPipeline(db::AppDatabase& database, db::WatchfolderConfig row,
                                         std::optional<qint64> templateId)
{
    if (row.pipelineTemplateId == templateId)
        co_return false;
    row.pipelineTemplateId = templateId;
    co_await database.upsertWatchfolderConfig(row);
    co_return true;
}

}  // namespace pel
