// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SubtitleSyncDebugReport.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace pel {

namespace {

const QString kLog = QStringLiteral("SubtitleSyncDebugReport");

Json numbers(const QList<double>& values)
{
    Json list = Json::array();
    for (double v : values)
        list.push_back(v);
    return list;
}

}  // namespace

Json SubtitleSyncDebugReport::toMap(const AudioSyncResult& r)
{
    Json verdict = Json::object();
    verdict["suggestedOffset"] = r.suggestedOffset;
    verdict["confidence"] = r.confidence;
    verdict["matchedPairs"] = r.matchedPairs;
    verdict["needsSync"] = r.needsShift();
    verdict["note"] = r.note ? Json(*r.note) : Json(nullptr);
    Json global = Json::object();
    global["offset"] = r.globalOffset;
    global["confidence"] = r.globalConfidence;
    global["matchedPairs"] = r.globalMatchedPairs;
    verdict["globalCandidate"] = global;
    Json multi = Json::object();
    multi["verdict"] = r.multiSampleVerdict ? Json(*r.multiSampleVerdict) : Json(nullptr);
    multi["windowOffsets"] = numbers(r.windowOffsets);
    verdict["multiSample"] = multi;

    Json counts = Json::object();
    counts["speechOnsets"] = r.totalSpeechOnsets;
    counts["cues"] = r.totalCues;

    // Fixed figures of the detection, the search and the shift rule, so a
    // report read later says which settings produced it.
    Json thresholds = Json::object();
    thresholds["silenceThresholdDb"] = -35.0;
    thresholds["minSilenceDuration"] = 0.4;
    thresholds["vadResampleHz"] = 8000;
    thresholds["vadFrameSamples"] = 800;
    thresholds["minVadOnsets"] = 20;
    thresholds["vadSilenceFloorDb"] = -91.0;
    thresholds["offsetMin"] = -30.0;
    thresholds["offsetMax"] = 30.0;
    thresholds["offsetStep"] = 0.1;
    thresholds["matchWindow"] = 1.5;
    thresholds["reliableRpm"] = 0.35;
    thresholds["minSyncOffsetSeconds"] = 0.5;
    thresholds["minSyncConfidence"] = 0.6;

    Json drift = Json::array();
    for (const DriftSegment& d : r.driftSegments) {
        Json s = Json::object();
        s["startSec"] = d.startSec;
        s["endSec"] = d.endSec;
        s["localOffsetSec"] = d.localOffsetSec;
        s["confidence"] = d.confidence;
        s["needsCorrection"] = d.needsCorrection();
        drift.push_back(s);
    }

    Json out = Json::object();
    out["schema"] = "pel-subtitle-sync-debug";
    out["version"] = 1;
    out["videoPath"] = r.videoPath;
    out["subtitlePath"] = r.subtitlePath;
    out["verdict"] = verdict;
    out["counts"] = counts;
    out["thresholds"] = thresholds;
    out["driftSegments"] = drift;
    out["speechOnsets"] = numbers(r.speechOnsets);
    out["cueStarts"] = numbers(r.cueStarts);
    out["debugLog"] = r.debugLog;
    return out;
}

Json SubtitleSyncDebugReport::build(const AudioSyncResult& result, const QString& appVersion,
                                    const QDateTime& generatedAt)
{
    Json out = toMap(result);
    Json app = Json::object();
    app["version"] = appVersion.isEmpty() ? QStringLiteral("unknown") : appVersion;
    app["platform"] = "linux";
    app["generatedAt"] = generatedAt.toString(Qt::ISODateWithMs);
    out["app"] = app;
    return out;
}

QString SubtitleSyncDebugReport::fileName(const QDateTime& at, const QString& videoPath)
{
    QString stamp = at.toString(Qt::ISODateWithMs).replace(QLatin1Char(':'), QLatin1Char('-'));
    if (const qsizetype dot = stamp.indexOf(QLatin1Char('.')); dot >= 0)
        stamp.truncate(dot);
    // ASCII only: \w would keep letters of every script.
    static const QRegularExpression odd(QStringLiteral("[^A-Za-z0-9_\\-. ]"));
    QString base = QFileInfo(videoPath).fileName();
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
        base.truncate(dot);
    base.replace(odd, QStringLiteral("_"));
    return stamp + QLatin1Char(' ') + base + QStringLiteral(".json");
}

std::optional<QString> SubtitleSyncDebugReport::saveFile(const QByteArray& text, const QString& folder,
                                                         const QString& name)
{
    try {
        if (!QDir().mkpath(folder))
            throw PelError(QStringLiteral("could not create ") + folder);
        const QString path = QDir(folder).filePath(name);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw PelError(file.errorString());
        if (file.write(text) != text.size() || !file.commit())
            throw PelError(file.errorString());
        return path;
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("write: ") + errorText(error));
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SubtitleSyncDebugReport::write(AudioSyncResult result, QString videoPath,
                                                                   SubtitleSyncDebugReportPlace place)
{
    const QDateTime now = place.now ? place.now() : QDateTime::currentDateTime();
    const QByteArray text = dumpJson(build(result, place.appVersion, now), 2);
    if (place.toClipboard) {
        try {
            place.toClipboard(QString::fromUtf8(text));
        } catch (const std::exception& error) {
            logLine(kLog, QStringLiteral("clipboard: ") + errorText(error));
        }
    }
    const QString folder = QDir(place.appDataDir).filePath(QStringLiteral("debug/subtitle-sync"));
    const QString name = fileName(now, videoPath);
    std::function<std::optional<QString>()> save = [text, folder, name] { return saveFile(text, folder, name); };
    const std::optional<QString> path = co_await runInPool(std::move(save));
    co_return path;
}

}  // namespace pel
