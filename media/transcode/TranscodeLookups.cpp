// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeLookups.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "library/probe/InventoryLookup.h"
#include "library/probe/QualityAnalysis.h"
#include "media/encoding/GpuCapabilityService.h"

namespace pel {

namespace {
// Answers what the transcode queue asks about a file or a profile, from stored rows or from a
// probe of the file. The lookups are coroutines that take their arguments by value and read the
// members they need before they first wait, so a suspended lookup does not go back to the object.
// An unknown answer is an empty optional or an empty label. Errors are logged in inventoryFor and
// hdrFormatOf, swallowed in estimateEncodeTimeLabel, and passed on to the caller by profileFor and
// factsOf.
const QString kQueueLog = QStringLiteral("TranscodeQueueService");

QString errorOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}
}  // namespace

EncodeTimeProbe parseEncodeTimeProbe(const QString& output)
{
    EncodeTimeProbe probe;
    for (const QString& line : output.split(u'\n')) {
        const QString value = line.mid(line.lastIndexOf(u'=') + 1).trimmed();
        if (line.startsWith(QLatin1String("duration="))) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            // A value that is not a number, such as `duration=N/A`, clears the duration, which
            // estimateEncodeTimeLabel takes as unknown.
            probe.durationSeconds = ok ? std::optional<double>(d) : std::nullopt;
        } else if (line.startsWith(QLatin1String("height="))) {
            bool ok = false;
            const int h = value.toInt(&ok);
            // From 1080 lines up the label is a class, so 1600 gives "1080p"; below that it is the
            // height itself, so 576 gives "576p". A height that does not parse leaves the label as
            // it was.
            if (ok)
                probe.resolutionLabel = h >= 2160   ? QStringLiteral("4k")
                                        : h >= 1080 ? QStringLiteral("1080p")
                                                    : QStringLiteral("%1p").arg(h);
        }
    }
    return probe;
}

TranscodeLookups::TranscodeLookups(std::shared_ptr<db::AppDatabase> database,
                                   std::shared_ptr<const QualityAnalysisService> quality, GpuCapabilityService* gpu,
                                   ToolResolver ffprobe, std::chrono::milliseconds probeLimit)
    : m_database(std::move(database)),
      m_quality(std::move(quality)),
      m_gpu(gpu),
      m_ffprobe(std::move(ffprobe)),
      m_probeLimit(probeLimit)
{}

QCoro::Task<std::optional<TranscodeProfile>> TranscodeLookups::profileFor(qint64 profileId, QString profileName)
{
    if (profileId < 0) {
        if (auto builtIn = builtInTranscodeProfile(profileId))
            co_return builtIn;
        co_return fallbackTranscodeProfile(profileName);
    }
    // The shared pointer in the coroutine's frame keeps the database alive until the query
    // answers, even if this object is destroyed meanwhile.
    const std::shared_ptr<db::AppDatabase> database = m_database;
    const std::optional<db::TranscodeProfileRow> row = co_await database->transcodeProfileById(profileId);
    if (!row)
        co_return std::nullopt;
    co_return TranscodeProfile::fromRow(*row);
}

// Keeps two answers apart: an empty inventory means the file was read and has no tracks, while
// nothing means its tracks are not known.
QCoro::Task<std::optional<TrackInventory>> TranscodeLookups::inventoryFor(QString path)
{
    const std::shared_ptr<db::AppDatabase> database = m_database;
    const std::shared_ptr<const QualityAnalysisService> quality = m_quality;
    try {
        const InventoryLookup found = co_await lookupTrackInventory(*database, *quality, path, true);
        if (found.inventory)
            co_return found.inventory;
        // A file that probes with a video stream but lists no tracks has none.
        if (found.probe && found.probe->videoCodec)
            co_return TrackInventory{};
        co_return std::nullopt;
    } catch (const std::exception& e) {
        logLine(kQueueLog, QStringLiteral("inventory unavailable for ") + path + QStringLiteral(": ") + errorOf(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TranscodeLookups::hdrFormatOf(QString path)
{
    const std::shared_ptr<db::AppDatabase> database = m_database;
    const std::shared_ptr<const QualityAnalysisService> quality = m_quality;
    try {
        std::optional<QString> stored;
        if (const auto episode = co_await database->episodeByPath(path))
            stored = episode->hdrFormat;
        // An empty stored format counts as no answer, so an episode row without one still lets the
        // film row be asked and, after that, the file be probed.
        if (!stored || stored->isEmpty()) {
            if (const auto movie = co_await database->movieByPath(path))
                stored = movie->hdrFormat;
        }
        if (stored && !stored->isEmpty())
            co_return stored;
        const QualityAnalysisResult probe = co_await quality->scoreFile(path);
        co_return enumName(probe.hdrFormat);
    } catch (const std::exception& e) {
        logLine(kQueueLog, QStringLiteral("HDR format unavailable for ") + path + QStringLiteral(": ") + errorOf(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QualityAnalysisResult>> TranscodeLookups::factsOf(QString path)
{
    const std::shared_ptr<const QualityAnalysisService> quality = m_quality;
    if (!quality)
        co_return std::nullopt;
    const QualityAnalysisResult probe = co_await quality->scoreFile(path);
    if (probe.probeFailed())
        co_return std::nullopt;
    co_return probe;
}

QCoro::Task<QString> TranscodeLookups::estimateEncodeTimeLabel(QString path, TranscodeProfile profile)
{
    const std::optional<QString> ffprobe = m_ffprobe();
    if (!ffprobe)
        co_return QString();
    GpuCapabilityService* const gpu = m_gpu;
    try {
        QStringList arguments;
        arguments << QStringLiteral("-v") << QStringLiteral("quiet") << QStringLiteral("-print_format")
                  << QStringLiteral("default=noprint_wrappers=1") << QStringLiteral("-show_entries")
                  << QStringLiteral("format=duration:stream=height") << QStringLiteral("-select_streams")
                  << QStringLiteral("v:0") << path;
        const ProcessResult run = co_await runProcessInWorker(*ffprobe, arguments, m_probeLimit, nullptr);
        // Output cut off by the time limit is dropped rather than parsed, so the duration stays
        // empty and so does the label.
        const EncodeTimeProbe probe = parseEncodeTimeProbe(run.timedOut() ? QString() : run.output);
        if (!probe.durationSeconds || *probe.durationSeconds <= 0)
            co_return QString();
        // Not a conditional expression around co_await (see CoroutinePitfalls.h).
        GpuCapabilities caps = GpuCapabilities::empty();
        if (gpu)
            caps = co_await gpu->get();
        const QString codec = profile.codec();
        // The fallback encoder for the codec stands unless the profile wants the graphics card and
        // the capabilities offer an encoder for it. The estimate depends on which of the two is
        // taken.
        QString encoder = fallbackEncoderFor(codec);
        if (profile.useGpuAcceleration)
            if (const auto picked = caps.pickEncoder(codec))
                encoder = picked->name;
        const auto expected = estimateEncodeDuration(encoder, probe.resolutionLabel, *probe.durationSeconds);
        co_return expected ? encodeTimeLabel(*expected) : QString();
    } catch (const std::exception&) {
        co_return QString();
    }
}

}  // namespace pel
