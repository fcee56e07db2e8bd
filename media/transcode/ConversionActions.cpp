// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ConversionActions.h"

#include "media/analysis/SavingsModel.h"
#include "core/guard/PathAccessGuard.h"
#include "database/access/AppDatabase.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QFileInfo>

namespace pel {

// Holds the decisions and wording behind queueing conversions, apart from any dialog. The profile
// functions filter, preselect and label what can be chosen. queueConversion then asks about
// deletion and HDR loss before it hands the job to the queue, and makeSdrCopy is a fixed way into
// that same path. The storage functions write one row and return its id, the picture functions
// split chosen rows into paths and notes, and gpuStatusText turns the capabilities into one
// notice. Nothing is kept between calls; the coroutines work on their own copies of the links and
// texts.
QList<TranscodeProfile> convertibleProfiles(const QList<TranscodeProfile>& all,
                                            const std::optional<GpuCapabilities>& caps)
{
    QList<TranscodeProfile> offered;
    // The order of the tests matters: both optionals are dereferenced in the last one, which is
    // reached only when the profile names a codec and the capabilities are known.
    for (const TranscodeProfile& p : all)
        if (!p.targetVideoCodec || !caps || caps->canEncode(*p.targetVideoCodec))
            offered << p;
    return offered;
}

// The result is an index into `offered`, not a profile id. With offered ids 3, 5, 9, a last used
// id of 7 and a recommended id of 5, the first loop finds nothing and the second returns 1.
std::optional<qsizetype> preselectedProfile(const QList<TranscodeProfile>& offered, std::optional<qint64> lastUsedId,
                                            int recommendedId)
{
    if (lastUsedId)
        for (qsizetype i = 0; i < offered.size(); ++i)
            if (offered[i].id == *lastUsedId)
                return i;
    for (qsizetype i = 0; i < offered.size(); ++i)
        if (offered[i].id == recommendedId)
            return i;
    return std::nullopt;
}

QString profileOptionLabel(const TranscodeProfile& p, const std::optional<GpuCapabilities>& caps)
{
    // Either sign is enough for a remux: the "copy" key or a missing target codec. The second also
    // keeps codecDisplayName from being asked about an absent codec.
    const bool remux = p.videoCodecKey == QLatin1String("copy") || !p.targetVideoCodec;
    QString label = p.name + QStringLiteral(" — ") +
                    (remux ? QStringLiteral("Remux (no re-encode)") : codecDisplayName(p.targetVideoCodec));
    // The suffix needs known capabilities; while they are unknown the label makes no statement
    // about the GPU.
    if (p.useGpuAcceleration && p.targetVideoCodec && caps && !caps->canEncode(*p.targetVideoCodec))
        label += QStringLiteral("  (no GPU support)");
    return label;
}

QString codecHint(const QString& codec)
{
    // Lower-casing lets "HEVC" and "hevc" match alike. A codec outside the list gives an empty
    // string, so the caller has to cope with no hint.
    const QString c = codec.toLower();
    if (c == QLatin1String("h264") || c == QLatin1String("avc"))
        return QStringLiteral("Most compatible — plays on almost anything.");
    if (c == QLatin1String("hevc") || c == QLatin1String("h265"))
        return QStringLiteral("About half the size of H.264; needs a fairly recent player.");
    if (c == QLatin1String("av1"))
        return QStringLiteral("Smallest files; newest codec, slowest to encode.");
    if (c == QLatin1String("vp9"))
        return QStringLiteral("Web-friendly; smaller than H.264.");
    return {};
}

QString hiddenProfilesNote(int hidden)
{
    if (hidden <= 0)
        return {};
    // 1 gives "1 profile hidden — … for its codec.", 3 gives "3 profiles hidden — … for their
    // codec." The arguments fill %1, %2 and %3 in that order.
    return QStringLiteral("%1 profile%2 hidden — this computer has no encoder for %3 codec.")
        .arg(hidden)
        .arg(hidden == 1 ? QString() : QStringLiteral("s"))
        .arg(hidden == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

QString processorEncodingNote(const QString& codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("h264") || c == QLatin1String("avc") || c == QLatin1String("hevc") ||
        c == QLatin1String("h265"))
        return QStringLiteral(
            "On the processor, H.264 and HEVC encode more slowly and compress less well. For the "
            "best speed and compression, use a computer with an NVIDIA, Intel or AMD graphics card.");
    return {};
}

// Parameters are taken by value so that they live in the coroutine while it waits for answers.
// `links.queue` is a plain pointer used without a null check after those waits, so it must be set
// and outlive them. After each wait shown() is asked again, because the screen may have closed
// meanwhile.
QCoro::Task<> queueConversion(ConversionLinks links, QString path, TranscodeProfile profile, TranscodeOutputMode mode,
                              QString versionTag, OriginalsPolicy policy)
{
    // A missing `shown` callback counts as still shown. The reference to `links` stays valid
    // because it points at this coroutine's own copy.
    const std::function<bool()> shown = [&links] { return !links.shown || links.shown(); };
    const std::function<void(NoticeSeverity, const QString&, const QString&)> notice =
        [&links, shown](NoticeSeverity severity, const QString& title, const QString& text) {
            if (links.notice && shown())
                links.notice(severity, title, text);
        };
    if (policy.retention == OriginalRetention::delete_) {
        // Starts as false so that a missing authorizeDeletion refuses the deletion instead of
        // letting it through.
        bool allowed = false;
        if (links.authorizeDeletion)
            allowed = co_await links.authorizeDeletion(
                QStringLiteral("This conversion deletes the original file when it finishes. Enter your PIN or "
                               "password to go ahead."),
                QStringLiteral("Nothing was queued"),
                QStringLiteral("To convert without it, choose \"Keep in _originals/ folder\" instead."));
        if (!allowed || !shown())
            co_return;
    }
    std::optional<QString> warning;
    if (links.hdrLossWarning)
        warning = co_await links.hdrLossWarning(path, profile);
    if (!shown())
        co_return;
    // Without a confirmHdrLoss callback a warning cannot be accepted, and the conversion ends here
    // without a notice.
    if (warning) {
        const bool accepted = links.confirmHdrLoss && co_await links.confirmHdrLoss(*warning);
        if (!accepted || !shown())
            co_return;
    }
    EnqueueOptions options;
    // A warning that was declined has already returned above, so one that is still present here
    // was accepted. Without a warning the flag stays false, and the queue may still refuse with
    // HdrLossRefused.
    options.acceptHdrLoss = warning.has_value();
    options.originalsPolicy = policy;
    // A tag of blanks only becomes no tag at all; " SDR " is passed on as "SDR".
    const QString tag = versionTag.trimmed();
    const std::optional<QString> versionTagOrNone = tag.isEmpty() ? std::nullopt : std::optional<QString>(tag);
    // Only these two refusals turn into notices. Any other exception leaves through the task and
    // reaches whoever awaits it.
    try {
        co_await links.queue->enqueue(path, mode, profile, versionTagOrNone, options);
    } catch (const AlreadyQueuedError& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
        co_return;
    } catch (const HdrLossRefused& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
        co_return;
    }
    // The job is already queued at this point; a closed screen only drops the tab change and the
    // success notice.
    if (!shown())
        co_return;
    if (links.showQueueTab)
        links.showQueueTab();
    notice(NoticeSeverity::Success, QStringLiteral("File added to transcode queue"), QString());
}

QCoro::Task<> makeSdrCopy(ConversionLinks links, QString path)
{
    std::optional<TranscodeProfile> toneMap;
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        if (p.id == -7)
            toneMap = p;
    // Without the built-in profile nothing is queued and no notice appears.
    if (!toneMap)
        co_return;
    // Because the retention is not delete_, queueConversion skips the PIN question. The HDR
    // question is still asked when the links provide it.
    OriginalsPolicy policy;
    policy.retention = OriginalRetention::keepLocal;
    policy.keepFolderStructure = true;
    co_await queueConversion(std::move(links), std::move(path), *toneMap, TranscodeOutputMode::spawnVersion,
                             QStringLiteral("SDR"), policy);
}

QCoro::Task<qint64> saveNewStorageTier(db::AppDatabase& database, PathAccessGuard* guard, QString name,
                                       QString mountPath, QString tierType)
{
    db::StorageTier tier;
    tier.name = name;
    tier.mountPath = mountPath;
    tier.tierType = tierType;
    tier.sortOrder = 0;
    tier.isDefault = false;
    // The row has to be stored before the roots are loaded again, or the reload would miss the new
    // tier. `guard` is used after this wait and must still be alive then; when it is null the tier
    // is stored without a reload.
    const qint64 id = co_await database.upsertStorageTier(tier);
    if (guard)
        co_await guard->loadAllowedRoots();
    co_return id;
}

QCoro::Task<qint64> saveNewStorageSource(db::AppDatabase& database, QString name, QString mountPath, QString sourceType,
                                         std::optional<QString> connectionString)
{
    db::StorageSourceConfig source;
    source.name = name;
    source.sourceType = sourceType;
    source.mountPath = mountPath;
    // An empty connection string is treated like a missing one, and the field keeps its default.
    if (connectionString && !connectionString->isEmpty())
        source.connectionString = connectionString;
    source.autoDownloadEnabled = false;
    source.isConnected = false;
    const qint64 id = co_await database.upsertStorageSourceConfig(source);
    co_return id;
}

QString pictureExtension(const QString& path)
{
    // Takes only what follows the last dot: "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz". A name
    // without a dot gives an empty string, which isConvertiblePicture rejects.
    return QFileInfo(path).suffix().toLower();
}

bool isConvertiblePicture(const QString& path)
{
    static const QStringList kConvertible{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),
                                          QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("avif"),
                                          QStringLiteral("heic"), QStringLiteral("heif")};
    return kConvertible.contains(pictureExtension(path));
}

std::optional<QString> pictureNotConvertibleReason(const db::FileSavingsEstimate& row)
{
    // Has to come before the extension test, which would call an unreadable .jpg convertible. The
    // comparison is with the exact sentence in the row, so a change to that wording must be made
    // here too.
    if (row.recommendation == QLatin1String("Could not read this picture"))
        return QStringLiteral("This picture could not be read, so it cannot be converted");
    if (isConvertiblePicture(row.filePath))
        return std::nullopt;
    return QStringLiteral("This picture format cannot be converted yet");
}

PictureConversionPlan pictureConversionPlan(const QList<db::FileSavingsEstimate>& chosen)
{
    PictureConversionPlan plan;
    bool gif = false;
    bool transparency = false;
    // Each note appears once at most, however many rows call for it. The transparency test is a
    // case-sensitive search in the recommendation text and depends on its wording.
    for (const db::FileSavingsEstimate& row : chosen) {
        if (isConvertiblePicture(row.filePath))
            plan.paths << QFileInfo(row.filePath).path() + u'/' + row.fileName;
        gif = gif || row.filePath.toLower().endsWith(QLatin1String(".gif"));
        transparency = transparency || row.recommendation.contains(QLatin1String("transparency"));
    }
    if (gif)
        plan.notes << ConversionNote{false, QStringLiteral("An animated GIF converts its first frame.")};
    if (transparency)
        plan.notes << ConversionNote{true,
                                     QStringLiteral("Pictures with see-through areas get a white background as "
                                                    "JPEG. Choose PNG, WebP or an icon to keep them see-through.")};
    return plan;
}

std::optional<PictureConversionNotice> pictureConversionNotice(const QStringList& pictures)
{
    // Also protects the first() call below, which needs a list that is not empty.
    if (pictures.isEmpty())
        return std::nullopt;
    PictureConversionNotice n;
    n.title = pictures.size() == 1 ? QStringLiteral("Converting ") + QFileInfo(pictures.first()).fileName()
                                   : QStringLiteral("Converting %1 photos").arg(pictures.size());
    n.text = QStringLiteral("Follow it under Processing at the top right. You can leave this page; it keeps going.");
    return n;
}

namespace {

QString vendorName(GpuVendor vendor)
{
    switch (vendor) {
        case GpuVendor::nvidia: return QStringLiteral("NVIDIA");
        case GpuVendor::intel: return QStringLiteral("INTEL");
        case GpuVendor::amd: return QStringLiteral("AMD");
        case GpuVendor::none: break;
    }
    return {};
}

// The maker of the first encoder that passed its test encode here, if any.
GpuVendor verifiedVendor(const GpuCapabilities& caps)
{
    // The order of `verified` decides, not that of the known encoders. Names that are not in the
    // known list are passed over.
    for (const QString& name : caps.verified)
        for (const HwCodecEntry& e : knownHardwareEncoders())
            if (e.name == name)
                return e.vendor;
    return GpuVendor::none;
}

}  // namespace

GpuStatusText gpuStatusText(const GpuCapabilities& caps)
{
    // FFmpeg builds list every hardware encoder they were built with, also on
    // computers without the card: only a card the system reports, or an
    // encoder that worked here, counts as a GPU.
    const bool named = caps.gpuName && !caps.gpuName->isEmpty();
    const GpuVendor working = verifiedVendor(caps);
    // A vendor alone is not enough. With vendor nvidia, no GPU name and a verified NVIDIA encoder
    // the title becomes "GPU: NVIDIA"; with nothing verified either, the same computer counts as
    // having no GPU.
    const bool found = caps.primaryVendor != GpuVendor::none && (named || working != GpuVendor::none);
    const QString name = named ? *caps.gpuName : vendorName(working);
    GpuStatusText t;
    // With nothing verified, `working` is none, so `found` can only come from a reported name; the
    // title here therefore has a name to show.
    if (found && caps.verified.isEmpty()) {
        t.severity = NoticeSeverity::Warning;
        t.title = QStringLiteral("GPU: ") + name + QStringLiteral(" — no verified encoders");
        t.text = QStringLiteral(
            "FFmpeg lists hardware encoders but validation failed on all of them (driver or kernel version mismatch "
            "is the usual cause). Transcodes will fall back to CPU-only software encoders. Leave this here for now "
            "— if the CPU fallback is too slow, update your GPU drivers and restart the app.");
        return t;
    }
    t.severity = found ? NoticeSeverity::Success : NoticeSeverity::Warning;
    t.title = found ? QStringLiteral("GPU: ") + name : QStringLiteral("No GPU detected — CPU encoding only");
    QStringList codecs;
    if (caps.hevcEnc)
        codecs << QStringLiteral("HEVC");
    if (caps.av1Enc)
        codecs << QStringLiteral("AV1");
    // Added without a test, with or without a GPU, so the joined list is never empty. With both
    // flags set the text reads "HEVC / AV1 / H.264 encoding available".
    codecs << QStringLiteral("H.264");
    t.text = codecs.join(QStringLiteral(" / ")) + QStringLiteral(" encoding available");
    return t;
}

}  // namespace pel
