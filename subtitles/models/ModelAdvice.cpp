// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelAdvice.h"

#include "core/net/HttpTransportError.h"
#include "subtitles/models/ModelFailures.h"

#include <QDate>

#include <algorithm>

#include <cmath>
#include <system_error>

namespace pel {

// Turns hardware facts, catalogue profiles, download events and errors into recommendations and
// display texts. Video memory picks a slot in recommendedAsrSlot, and the recommended ids and
// hardware verdicts build on that. An error or a stored text goes through classifyDownloadFailure
// to a kind, which then selects the headline and the advice. The functions keep no state between
// calls, so they need no order. Reading the hardware is the one asynchronous step, and a standard
// exception there yields a default outlook instead of reaching the caller.
QCoro::Task<SpeechOutlook> readSpeechOutlook(std::function<QCoro::Task<SpeechOutlook>()> read)
{
    SpeechOutlook outlook;
    try {
        // The assignment happens only when the read completes, so a failure leaves the defaults
        // whole. An empty `read` throws std::bad_function_call and ends the same way.
        outlook = co_await read();
    } catch (const std::exception&) {
    }
    co_return outlook;
}

namespace {

// In MiB, as the video memory is given, so 4 GiB; the limit itself qualifies.
constexpr qint64 kBetterSlotMiB = 4096;
constexpr double kGiB = 1073741824.0;

QString modelGbNumber(qint64 gb)
{
    return QString::number(gb);
}

// Changes ASCII a to z only; a digit, an accented letter or a capital in front stays as it is.
QString modelUpperFirst(QString text)
{
    if (!text.isEmpty() && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z'))
        text[0] = text.at(0).toUpper();
    return text;
}

// The comparison is case-sensitive and the needles are written in lower case, so the text must be
// lowered beforehand.
bool modelTextHasAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (text.contains(QLatin1String(n)))
            return true;
    return false;
}

}  // namespace

// Unknown video memory is treated like too little: 4096 gives the turbo model, while 4095 or no
// value gives whisper-small.
AsrRecommendation recommendedAsrSlot(std::optional<qint64> videoMemoryMiB)
{
    if (videoMemoryMiB && *videoMemoryMiB >= kBetterSlotMiB)
        return {QStringLiteral("whisper-large-v3-turbo"), AsrRecommendationSlot::better};
    return {QStringLiteral("whisper-small"), AsrRecommendationSlot::good};
}

// Below the limit two profiles carry the recommendation, but recommendedProfileAmong() preselects
// only the slot's own model. The first id here must stay equal to that slot's modelId.
QStringList recommendedAsrModelIds(std::optional<qint64> videoMemoryMiB)
{
    if (recommendedAsrSlot(videoMemoryMiB).slot == AsrRecommendationSlot::better)
        return {QStringLiteral("whisper-large-v3-turbo")};
    return {QStringLiteral("whisper-small"), QStringLiteral("whisper-large-v3-turbo-q8")};
}

WhisperWeight whisperWeightOf(const QString& modelId)
{
    const QString id = modelId.toLower();
    // Turbo has to be tested before large: "whisper-large-v3-turbo" contains both words and would
    // otherwise count as heavy. An id with none of the words ends up light.
    if (id.contains(QLatin1String("turbo")))
        return WhisperWeight::medium;
    if (id.contains(QLatin1String("large")))
        return WhisperWeight::heavy;
    if (id.contains(QLatin1String("medium")))
        return WhisperWeight::medium;
    return WhisperWeight::light;
}

// A recommendation outranks the GPU, and a GPU outranks the weight. So "whisper-large-v3", when
// not recommended, is ok with a GPU and very slow without one.
HardwareFitVerdict hardwareFitFor(const SpeechOutlook& outlook, const QString& modelId, bool isRecommended)
{
    if (isRecommended)
        return {ModelHardwareFit::recommended, QStringLiteral("Recommended for your hardware.")};
    if (outlook.gpuPresent)
        return {ModelHardwareFit::ok, QStringLiteral("Runs on your GPU.")};
    switch (whisperWeightOf(modelId)) {
        case WhisperWeight::heavy:
            return {ModelHardwareFit::verySlow,
                    QStringLiteral("Not recommended on the processor: this can take many minutes per hour of audio. "
                                   "Try Whisper small or large-v3-turbo instead.")};
        case WhisperWeight::medium:
            return {ModelHardwareFit::slow,
                    QStringLiteral("Slower than real time on the processor, but fine for occasional use.")};
        case WhisperWeight::light: break;
    }
    return {ModelHardwareFit::ok, QStringLiteral("Runs comfortably on CPU.")};
}

// The weights and recommended ids describe Whisper models only, so another family gets no verdict
// rather than a misleading one.
std::optional<HardwareFitVerdict> profileHardwareFit(const SpeechOutlook& outlook, const ModelProfile& profile)
{
    if (profile.modelFamily != QLatin1String("whisper"))
        return std::nullopt;
    const bool recommended = recommendedAsrModelIds(outlook.videoMemoryMiB).contains(profile.profileId);
    return hardwareFitFor(outlook, profile.profileId, recommended);
}

// There is no second choice: when the slot's model is not offered, the caller gets nothing and
// must pick for itself.
std::optional<QString> recommendedProfileAmong(const QStringList& offeredIds, const SpeechOutlook& outlook)
{
    const QString id = recommendedAsrSlot(outlook.videoMemoryMiB).modelId;
    if (offeredIds.contains(id))
        return id;
    return std::nullopt;
}

QString formatModelSize(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // The limit of 4 is the last index in units, so larger values stay in TB.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    // Keeps about three digits in view: 1536 bytes become "1.50 KB", 15360 become "15.0 KB" and
    // 157286400 become "150 MB".
    const int decimals = value < 10.0 ? 2 : (value < 100.0 ? 1 : 0);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

bool modelSizeIsEstimate(const ModelProfile& profile)
{
    return !profile.sizeBytes && profile.files.isEmpty();
}

// Size and video memory can raise the catalogue's tier but never lower it. An essentials profile
// of 1610612736 bytes (1.5 GiB) with no minimum video memory becomes recommended. std::max relies
// on the ModelTier enumerators being declared in ascending order.
ModelTier effectiveModelTier(const ModelProfile& profile)
{
    const double gib = double(profile.sizeBytes.value_or(profile.sizeEstimateBytes)) / kGiB;
    ModelTier computed = ModelTier::essentials;
    // Tested from the highest tier down, because a profile that meets a higher limit also meets
    // the lower ones. Either condition is enough: 4 GB of minimum video memory gives powerUser
    // even for a small file.
    if (profile.minVramGb >= 8 || gib >= 4.0)
        computed = ModelTier::maximum;
    else if (profile.minVramGb >= 4 || gib >= 3.5)
        computed = ModelTier::powerUser;
    else if (gib >= 1.2)
        computed = ModelTier::recommended;
    return std::max(profile.tier, computed);
}

QString modelTierShortWord(ModelTier tier)
{
    switch (tier) {
        case ModelTier::essentials: return QStringLiteral("Essentials");
        case ModelTier::recommended: return QStringLiteral("Recommended");
        case ModelTier::powerUser: return QStringLiteral("Power User");
        case ModelTier::maximum: return QStringLiteral("Maximum");
    }
    // Reached only by a value that no case names; the result is then a null string.
    return {};
}

QString modelTierGroupTitle(ModelTier tier)
{
    switch (tier) {
        case ModelTier::essentials: return QStringLiteral("Essentials — fast, low memory");
        case ModelTier::recommended: return QStringLiteral("Recommended — balanced accuracy");
        case ModelTier::powerUser: return QStringLiteral("Power User — high accuracy, more resources");
        case ModelTier::maximum: return QStringLiteral("Maximum — best accuracy, GPU recommended");
    }
    return {};
}

// A required GPU comes first, then plain CPU use, then CPU with a preferred GPU. The RAM figure
// appears only in the plain CPU text. A minimum of 0 and a recommendation of 6 give "CPU OK · best
// with 6 GB+ VRAM".
QString modelHardwareNeed(const ModelProfile& profile)
{
    if (profile.minVramGb > 0)
        return QStringLiteral("needs a GPU with ") + modelGbNumber(profile.minVramGb) + QStringLiteral(" GB+ VRAM");
    if (profile.recommendedVramGb < 1)
        return QStringLiteral("runs on CPU (") + modelGbNumber(profile.minRamGb) + QStringLiteral(" GB+ RAM)");
    return QStringLiteral("CPU OK · best with ") + modelGbNumber(profile.recommendedVramGb) +
           QStringLiteral(" GB+ VRAM");
}

QString modelSizeLine(const ModelProfile& profile)
{
    QString line = formatModelSize(modelDisplaySize(profile));
    if (modelSizeIsEstimate(profile))
        line += QStringLiteral(" (estimated)");
    return line + QStringLiteral(" · ") + modelHardwareNeed(profile);
}

// "mit" becomes "MIT" and "apache-2.0" becomes "Apache 2.0". A short id that already has a
// capital, such as "Zlib", keeps its spelling.
QString modelRowLicenceText(const QString& license)
{
    const QString id = license.trimmed();
    if (id.isEmpty())
        return QStringLiteral("see model page");
    if (id.size() <= 4 && id == id.toLower())
        return id.toUpper();
    QString text = id;
    text.replace(QStringLiteral("apache-"), QStringLiteral("Apache "));
    return modelUpperFirst(text);
}

QString formatInstallDate(const QDateTime& when)
{
    // Converted to local time before the date is taken, since a moment late in the UTC day can
    // fall on another local date.
    return when.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// An unknown total gives 0 instead of a division by zero. Rounding means 999 of 1000 bytes already
// shows 100, and the result is not capped if more arrives than expected.
int downloadProgressPercent(const ModelDownloadEvent& event)
{
    const double fraction = event.expected > 0 ? double(event.received) / double(event.expected) : 0.0;
    return int(std::lround(fraction * 100.0));
}

QString downloadProgressText(const ModelDownloadEvent& event)
{
    // Verifying and starting are handled before any byte counts are used. Other states show
    // numbers: 536870912 of 1073741824 bytes reads "512 MB of 1.00 GB (50%)".
    if (event.status == ModelDownloadStatus::verifying)
        return QStringLiteral("Verifying…");
    if (event.status == ModelDownloadStatus::starting)
        return QStringLiteral("Starting…");
    const QString percent = QString::number(downloadProgressPercent(event)) + QLatin1Char('%');
    if (event.expected <= 0)
        return percent;
    return formatModelSize(event.received) + QStringLiteral(" of ") + formatModelSize(event.expected) +
           QStringLiteral(" (") + percent + QLatin1Char(')');
}

// Only a cancelled download that received something has a point to carry on from; with an unknown
// total the "of" part is left out.
std::optional<QString> stoppedAtText(const ModelDownloadEvent& event)
{
    if (event.status != ModelDownloadStatus::cancelled || event.received <= 0)
        return std::nullopt;
    QString text = QStringLiteral("Stopped at ") + formatModelSize(event.received);
    if (event.expected > 0)
        text += QStringLiteral(" of ") + formatModelSize(event.expected);
    return text + QStringLiteral(". Download carries on from there.");
}

QString comingLaterHeader(int count)
{
    return QStringLiteral("Coming later — ") + QString::number(count) + QStringLiteral(" model") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" without a verified download yet");
}

// For whole gigabytes these tests select the same cases as modelHardwareText(), with the same
// wording, so a change to one text usually belongs in both.
QString pickerHardwareNeed(const ModelProfile& profile)
{
    if (profile.minVramGb >= 1)
        return modelGbNumber(profile.minVramGb) + QStringLiteral(" GB+ VRAM");
    if (profile.recommendedVramGb < 1)
        return QStringLiteral("runs on CPU");
    return QStringLiteral("CPU OK, best with ") + modelGbNumber(profile.recommendedVramGb) + QStringLiteral(" GB VRAM");
}

QString modelSpeedText(const ModelProfile& profile)
{
    QString text;
    switch (profile.performanceClass) {
        case ModelPerformanceClass::fast: text = QStringLiteral("Fast, less accurate"); break;
        case ModelPerformanceClass::medium: text = QStringLiteral("Balanced speed and accuracy"); break;
        case ModelPerformanceClass::slow: text = QStringLiteral("Slower, most accurate"); break;
    }
    // A set, so that "en" in both lists counts once. The note needs exactly that one code; empty
    // lists add nothing.
    QSet<QString> codes;
    for (const QString& c : profile.languageSupport.validated)
        codes.insert(c);
    for (const QString& c : profile.languageSupport.bestEffort)
        codes.insert(c);
    if (codes.size() == 1 && codes.contains(QStringLiteral("en")))
        text += QStringLiteral(" · English only");
    return text;
}

QString modelHardwareText(const ModelProfile& profile)
{
    if (profile.minVramGb > 0)
        return modelGbNumber(profile.minVramGb) + QStringLiteral(" GB+ VRAM");
    if (profile.recommendedVramGb <= 0)
        return QStringLiteral("runs on CPU");
    return QStringLiteral("CPU OK, best with ") + modelGbNumber(profile.recommendedVramGb) + QStringLiteral(" GB VRAM");
}

// Unlike modelRowLicenceText(), it raises short ids whatever their case and keeps the hyphen:
// "apache-2.0" becomes "Apache-2.0".
QString addModelLicenceText(const QString& license)
{
    const QString id = license.trimmed();
    if (id.isEmpty())
        return QStringLiteral("see model page");
    if (id.size() <= 4)
        return id.toUpper();
    QString text = id;
    text[0] = text.at(0).toUpper();
    return text;
}

// The second value is the fraction done, from 0 to 1; nullopt means it is not known. No event yet
// reads the same as starting.
AddModelProgressText addModelProgressText(const std::optional<ModelDownloadEvent>& event)
{
    if (!event || event->status == ModelDownloadStatus::starting)
        return {QStringLiteral("Starting…"), std::nullopt};
    if (event->status == ModelDownloadStatus::verifying)
        return {QStringLiteral("Verifying…"), std::nullopt};
    if (event->expected <= 0)
        return {QStringLiteral("Downloading…"), std::nullopt};
    // The check above guarantees a positive divisor. Clamping holds the percentage within 0 to
    // 100, while the byte counts are shown as received.
    const double p = std::clamp(double(event->received) / double(event->expected), 0.0, 1.0);
    const QString status = QString::number(std::lround(p * 100.0)) + QStringLiteral("% · ") +
                           formatModelSize(event->received) + QStringLiteral(" of ") + formatModelSize(event->expected);
    return {status, p};
}

// The first match wins, so the order of the tests is part of the result. `error` may be null when
// only a text is known, and `lowerText` must already be in lower case.
ModelDownloadFailureKind classifyDownloadFailure(const std::exception* error, const QString& lowerText)
{
    using K = ModelDownloadFailureKind;
    if (error && dynamic_cast<const DiskSpaceException*>(error))
        return K::diskFull;
    if (const auto* system = error ? dynamic_cast<const std::system_error*>(error) : nullptr) {
        const int code = system->code().value();
        // Only the number is compared, not the error category; a system error with another code
        // goes on to the tests below.
        if (code == 28 || code == 39 || code == 112)
            return K::diskFull;
    }
    if (modelTextHasAny(lowerText,
                        {"not enough disk space", "not enough space on the disk", "no space left on device"}))
        return K::diskFull;
    if ((error && dynamic_cast<const ModelChecksumMismatch*>(error)) ||
        modelTextHasAny(lowerText, {"sha256 mismatch", "expected sha256="}))
        return K::checksum;
    if (error && dynamic_cast<const ModelTermsRequired*>(error))
        return K::terms;
    if (lowerText.contains(QLatin1String("download already running")))
        return K::busy;
    // Must stay ahead of the network tests: a refused address is not a connection problem, and the
    // advice to check the connection would mislead.
    if (lowerText.contains(QLatin1String("blocked model download url")))
        return K::other;
    if (error && (dynamic_cast<const net::HttpTransportError*>(error) || dynamic_cast<const ModelHttpError*>(error) ||
                  dynamic_cast<const ModelDownloadTimeout*>(error)))
        return K::network;
    // Catches network failures known only by their text, where there is no exception object to
    // test by type.
    if (modelTextHasAny(lowerText, {"socketexception", "handshakeexception", "httpexception", "timeoutexception",
                                    "httptransporterror", "failed host lookup"}))
        return K::network;
    return K::other;
}

// The lowered copy serves the matching only; the detail keeps its original case for display.
ModelDownloadFailure ModelDownloadFailure::fromError(const std::exception& error)
{
    const QString detail = errorText(error).trimmed();
    return {classifyDownloadFailure(&error, detail.toLower()), detail};
}

// With no exception object only phrases can match, so `terms`, which is recognised by type alone,
// cannot come from here.
ModelDownloadFailure ModelDownloadFailure::fromText(const QString& text)
{
    const QString detail = text.trimmed();
    return {classifyDownloadFailure(nullptr, detail.toLower()), detail};
}

QString downloadFailureHeadline(ModelDownloadFailureKind kind, const QString& name)
{
    using K = ModelDownloadFailureKind;
    switch (kind) {
        case K::diskFull: return QStringLiteral("Not enough disk space for ") + name;
        case K::checksum: return name + QStringLiteral(" did not match its published checksum");
        case K::terms: return name + QStringLiteral(" needs its terms accepted first");
        case K::busy: return name + QStringLiteral(" is already downloading");
        // Both share the general headline; downloadFailureAdvice() is where they differ.
        case K::network:
        case K::other: break;
    }
    return QStringLiteral("Could not download ") + name;
}

QString downloadFailureAdvice(ModelDownloadFailureKind kind)
{
    using K = ModelDownloadFailureKind;
    switch (kind) {
        case K::diskFull:
            return QStringLiteral(
                "Free some space on that drive, then try again. What already arrived is kept, so the "
                "next try carries on from there.");
        case K::checksum: return QStringLiteral("PEL deleted the file rather than use it. Download it again.");
        case K::network:
            return QStringLiteral(
                "The download server could not be reached or stopped answering. Check your internet "
                "connection, then try again. What already arrived is kept, so the next try carries "
                "on from there.");
        case K::terms: return QStringLiteral("Download it from Settings → AI Models, which shows its terms.");
        case K::busy: return QStringLiteral("Wait for that download to finish, or cancel it, then try again.");
        case K::other: break;
    }
    return QStringLiteral("Try again. If it keeps failing, copy the details below into a support message.");
}

}  // namespace pel
