// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/GpuCapabilityService.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <algorithm>

namespace pel {

namespace {
// Finds out which encoders work here by running FFmpeg and a PCI listing tool, then keeps the
// answer in memory and in the preferences. get answers from memory, from the stored report or from
// a detection, and callers that do not force a new one share the run in progress. detect parses
// the listings and test-encodes each hardware encoder, unless a stored result carries the same
// hardware signature. All of it works on one shared State, which coroutines hold on to so that
// they can outlive the service; they must check its alive flag after waiting and before using the
// service again.
const QString kGpuLog = QStringLiteral("GpuCapabilityService");
}

namespace gpu_detail {

// Read started first, then timedOut, and the exit code last: a tool that never started still shows
// exitCode 0, with the reason in error.
struct DetectionRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = 0;
    QString output;
    QString error;
};

// A plain run with a limit; never throws, so that concurrent runs can all be
// awaited before any outcome is judged.
QCoro::Task<DetectionRun> runDetectionTool(QString program, QStringList arguments, std::chrono::milliseconds limit)
{
    DetectionRun run;
    try {
        // Program and arguments are taken by value because a coroutine goes on after its caller's
        // temporaries are gone.
        const ProcessResult r = co_await runProcessInWorker(program, arguments, limit, nullptr);
        run.started = true;
        run.timedOut = r.timedOut();
        run.exitCode = r.exitCode;
        run.output = r.output;
        run.error = r.errorText;
    } catch (const std::exception& e) {
        // A failure to start becomes data: started stays false and the exception's text is kept
        // for the log.
        run.error = QString::fromUtf8(e.what());
    }
    co_return run;
}

}  // namespace gpu_detail

using gpu_detail::DetectionRun;
using gpu_detail::runDetectionTool;

namespace {

QString listOutput(const DetectionRun& run, const char* what)
{
    // Throwing here ends the scan, since without both FFmpeg listings there is nothing to judge;
    // detect catches it and answers with an empty result.
    if (!run.started)
        throw std::runtime_error(std::string("ffmpeg ") + what + " could not be started: " + run.error.toStdString());
    if (run.timedOut)
        throw std::runtime_error(std::string("ffmpeg ") + what + " did not answer in time");
    return run.output;
}

bool anyVerifiedWithCodec(const QList<HwCodecEntry>& entries, const QStringList& verified, const char* codec)
{
    // Both conditions must hold for the same entry, so a verified name that is missing from the
    // list does not switch a codec on.
    return std::any_of(entries.begin(), entries.end(), [&](const HwCodecEntry& e) {
        return e.codec == QLatin1String(codec) && verified.contains(e.name);
    });
}

bool anyWithCodec(const QList<HwCodecEntry>& entries, const char* codec)
{
    // Used for decoders, which get no test run: being listed is enough.
    return std::any_of(entries.begin(), entries.end(),
                       [&](const HwCodecEntry& e) { return e.codec == QLatin1String(codec); });
}

}  // namespace

QList<HwCodecEntry> parseHwCodecs(const QString& output, const QList<HwCodecEntry>& known)
{
    QList<HwCodecEntry> found;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        // A name is looked for anywhere in the line, so FFmpeg's flag columns and descriptions
        // need no parsing. The result follows the order of the output, and a name found on two
        // lines is added twice.
        for (const HwCodecEntry& e : known)
            if (line.contains(e.name))
                found.append(e);
    }
    return found;
}

QList<HwCodecEntry> parseHwEncoders(const QString& output)
{
    return parseHwCodecs(output, knownHardwareEncoders());
}

QList<HwCodecEntry> parseHwDecoders(const QString& output)
{
    return parseHwCodecs(output, knownHardwareDecoders());
}

GpuVendor primaryVendorFor(const QList<HwCodecEntry>& encoders, const std::optional<QString>& gpuName)
{
    // Listed encoders outrank the card's name, and vendor order outranks list order: h264_amf
    // followed by h264_qsv gives intel. The name is consulted when no listed encoder has one of
    // these vendors.
    for (GpuVendor v : {GpuVendor::nvidia, GpuVendor::intel, GpuVendor::amd})
        for (const HwCodecEntry& e : encoders)
            if (e.vendor == v)
                return v;
    const QString n = gpuName.value_or(QString()).toLower();
    auto has = [&n](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&n](const char* w) { return n.contains(QLatin1String(w)); });
    };
    if (has({"nvidia", "geforce", "rtx", "gtx"}))
        return GpuVendor::nvidia;
    if (has({"intel", "iris", "uhd"}))
        return GpuVendor::intel;
    if (has({"amd", "radeon", "vega"}))
        return GpuVendor::amd;
    return GpuVendor::none;
}

std::optional<QString> gpuNameFromLspci(const QString& output)
{
    for (const QString& line : output.split(u'\n')) {
        // The first display adapter in the listing wins, so on a machine with two cards the later
        // one is ignored. Without such a line there is no name.
        if (!line.contains(QLatin1String("VGA")) && !line.contains(QLatin1String("3D controller")))
            continue;
        const qsizetype colon = line.indexOf(u':');
        return colon < 0 ? line : line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QString hardwareSignature(const std::optional<QString>& gpuName, const QList<HwCodecEntry>& encoders)
{
    QStringList names;
    for (const HwCodecEntry& e : encoders)
        names << e.name;
    // Sorted so that a different listing order does not look like new hardware. Without a card
    // name, hevc_nvenc and h264_nvenc give "none|h264_nvenc,hevc_nvenc".
    std::sort(names.begin(), names.end());
    return gpuName.value_or(QStringLiteral("none")) + u'|' + names.join(u',');
}

QStringList testEncodeArguments(const QString& encoder)
{
    // Encodes a single generated black frame and discards the output, so the exit code alone is
    // the verdict. At the source's default 25 frames per second, 0.04 s is exactly one frame.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("color=black:s=320x240:d=0.04"),
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-c:v"),
            encoder,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("/dev/null")};
}

// Held by shared_ptr so that a running detection can still read it after the service is destroyed.
struct GpuCapabilityService::State {
    PreferencesAccess* preferences = nullptr;
    ToolResolver ffmpeg;
    Limits limits;
    QString lspci;
    bool alive = true;  // cleared by the service's destructor
    std::optional<GpuCapabilities> cached;
    // The future of the newest detection, which unforced callers of get wait on instead of
    // starting another.
    std::optional<QFuture<GpuCapabilities>> inFlight;
    // Numbers the detections, so that one which ends can tell whether a newer one has replaced it
    // in inFlight.
    quint64 detections = 0;
};

GpuCapabilityService::GpuCapabilityService(PreferencesAccess* preferences, ToolResolver ffmpeg, Limits limits,
                                           QString lspciProgram)
    : m_state(std::make_shared<State>())
{
    m_state->preferences = preferences;
    m_state->ffmpeg = std::move(ffmpeg);
    m_state->limits = limits;
    m_state->lspci = std::move(lspciProgram);
}

GpuCapabilityService::~GpuCapabilityService()
{
    // Running coroutines are not cancelled; they find this flag cleared when they resume and leave
    // the service's members alone.
    m_state->alive = false;
}

std::optional<GpuCapabilities> GpuCapabilityService::cached() const
{
    return m_state->cached;
}

QCoro::Task<std::optional<QString>> GpuCapabilityService::readGpuName()
{
    const DetectionRun run = co_await runDetectionTool(m_state->lspci, QStringList(), m_state->limits.list);
    // A missing tool, a timeout or an error exit all mean no name. That does not fail the scan,
    // which goes on with the encoder list.
    if (!run.started || run.timedOut || run.exitCode != 0)
        co_return std::nullopt;
    co_return gpuNameFromLspci(run.output);
}

QCoro::Task<QStringList> GpuCapabilityService::validateEncoders(QString ffmpeg, QList<HwCodecEntry> encoders)
{
    // Copied before the first wait, because the service, and m_state with it, may be gone when the
    // loop resumes.
    const std::chrono::milliseconds limit = m_state->limits.testEncode;
    QStringList verified;
    for (const HwCodecEntry& e : encoders) {
        // Awaited one by one, so test encodes do not compete for the card and the verified names
        // keep the list's order.
        const DetectionRun run = co_await runDetectionTool(ffmpeg, testEncodeArguments(e.name), limit);
        if (!run.started) {
            logLine(kGpuLog, e.name + QStringLiteral(" validation error: ") + run.error);
            // One encoder that cannot be tried does not stop the others from being tested.
            continue;
        }
        const int code = run.timedOut ? 1 : run.exitCode;  // a hung test encode was killed
        if (code == 0) {
            // An encoder listed twice is tested twice but recorded once.
            if (!verified.contains(e.name))
                verified << e.name;
        } else {
            logLine(kGpuLog, QStringLiteral("%1 FAILED validation (exit %2)").arg(e.name).arg(code));
        }
    }
    co_return verified;
}

QCoro::Task<GpuCapabilities> GpuCapabilityService::detect()
{
    // This copy keeps the state alive across every wait below, even if the service goes away
    // meanwhile.
    const std::shared_ptr<State> state = m_state;
    const std::optional<QString> ffmpeg = state->ffmpeg();
    if (!ffmpeg)
        co_return GpuCapabilities::empty();
    try {
        // Started together, awaited in turn: the three run side by side.
        QStringList encoderArgs, decoderArgs;
        encoderArgs << QStringLiteral("-hide_banner") << QStringLiteral("-encoders");
        decoderArgs << QStringLiteral("-hide_banner") << QStringLiteral("-decoders");
        // A QCoro task begins running when it is called, not when it is awaited, so these three
        // calls already start the tools.
        auto encodersRun = runDetectionTool(*ffmpeg, encoderArgs, state->limits.list);
        auto decodersRun = runDetectionTool(*ffmpeg, decoderArgs, state->limits.list);
        auto nameRun = readGpuName();
        const DetectionRun encoderList = co_await std::move(encodersRun);
        const DetectionRun decoderList = co_await std::move(decodersRun);
        const std::optional<QString> gpuName = co_await std::move(nameRun);
        // Must come before loadVerifiedCache, which is a member call and would use a destroyed
        // service.
        if (!state->alive)
            co_return GpuCapabilities::empty();

        // Judged after all three runs have ended, so a throw here leaves none of them behind.
        const QString encoderText = listOutput(encoderList, "-encoders");
        const QString decoderText = listOutput(decoderList, "-decoders");
        GpuCapabilities caps;
        caps.encoders = parseHwEncoders(encoderText);
        caps.decoders = parseHwDecoders(decoderText);
        caps.gpuName = gpuName;
        caps.primaryVendor = primaryVendorFor(caps.encoders, gpuName);
        caps.svtAv1 = encoderText.contains(QLatin1String("libsvtav1"));
        for (const QString& name : knownSoftwareEncoders())
            if (encoderText.contains(name))
                caps.softwareEncoders << name;

        const QString signature = hardwareSignature(gpuName, caps.encoders);
        // An unchanged signature spares the test encodes. A stored list that is empty is also a
        // hit, since the optional tells whether a list was found, not whether it has names.
        if (const auto stored = loadVerifiedCache(signature)) {
            caps.verified = *stored;
            logLine(kGpuLog, QStringLiteral("%1 listed, %2 verified (cached — hardware unchanged)")
                                 .arg(caps.encoders.size())
                                 .arg(caps.verified.size()));
        } else {
            caps.verified = co_await validateEncoders(*ffmpeg, caps.encoders);
            // The test encodes waited again, so the flag is checked once more before saving. The
            // codec flags are still unset in this result, but the done callback discards it.
            if (!state->alive)
                co_return caps;
            saveVerifiedCache(signature, caps.verified);
            logLine(kGpuLog, QStringLiteral("%1 listed, %2 verified (fresh probe): {%3}")
                                 .arg(caps.encoders.size())
                                 .arg(caps.verified.size())
                                 .arg(caps.verified.join(QStringLiteral(", "))));
        }
        // Has to follow the choice between stored and fresh verification, because encoder flags
        // need a verified name while decoder flags go by the listing.
        caps.av1Enc = anyVerifiedWithCodec(caps.encoders, caps.verified, "av1");
        caps.hevcEnc = anyVerifiedWithCodec(caps.encoders, caps.verified, "hevc");
        caps.av1Dec = anyWithCodec(caps.decoders, "av1");
        caps.hevcDec = anyWithCodec(caps.decoders, "hevc");
        caps.scannedAt = QDateTime::currentDateTime();
        co_return caps;
    } catch (const std::exception& e) {
        logLine(kGpuLog, QStringLiteral("scan failed: ") + QString::fromUtf8(e.what()));
    }
    co_return GpuCapabilities::empty();
}

namespace {

// Runs one detection and settles the shared answer; started, never awaited.
QCoro::Task<> settleDetection(QCoro::Task<GpuCapabilities> detection,
                              std::shared_ptr<QPromise<GpuCapabilities>> promise,
                              std::function<void(const GpuCapabilities&)> done)
{
    try {
        const GpuCapabilities caps = co_await std::move(detection);
        // Runs before the result is published, so whoever wakes up on the future finds the memory
        // copy and the report already updated.
        done(caps);
        promise->addResult(caps);
    } catch (...) {
        // Passed on through the future, so the waiting callers get the exception; this coroutine
        // is not awaited, and nobody would see it here.
        promise->setException(std::current_exception());
    }
    // Needed on both paths, as the future counts as finished only after this call.
    promise->finish();
}

}  // namespace

QFuture<GpuCapabilities> GpuCapabilityService::startDetection()
{
    // A QPromise cannot be copied, so it is shared between this function and the coroutine that
    // settles it.
    auto promise = std::make_shared<QPromise<GpuCapabilities>>();
    promise->start();
    const QFuture<GpuCapabilities> future = promise->future();
    const std::shared_ptr<State> state = m_state;
    const quint64 mine = ++state->detections;
    // Set before the detection starts, because without FFmpeg the detection completes inside the
    // call below and done clears inFlight at once. Set afterwards, it would keep pointing to a
    // finished run.
    state->inFlight = future;
    std::function<void(const GpuCapabilities&)> done = [this, state, mine](const GpuCapabilities& caps) {
        // Tests the shared state first, since the captured service may no longer exist.
        if (!state->alive)
            return;
        state->cached = caps;
        saveReport(caps);
        // If run 1 ends after a forced run 2 has begun, detections is 2 and mine is 1, so inFlight
        // goes on pointing to run 2.
        if (state->detections == mine)
            state->inFlight.reset();
    };
    settleDetection(detect(), promise, std::move(done));
    return future;
}

QCoro::Task<GpuCapabilities> GpuCapabilityService::get(bool force)
{
    if (m_state->cached && !force) {
        const GpuCapabilities caps = *m_state->cached;
        co_return caps;
    }
    if (!force) {
        if (const auto report = loadReport()) {
            // Stored before the detection is started, as a run that completes at once writes its
            // own result here, which the older report must not overwrite.
            m_state->cached = report;
            // The caller gets the stored report without waiting, while one detection refreshes it
            // in the background.
            if (!m_state->inFlight)
                startDetection();
            co_return *report;
        }
        if (m_state->inFlight) {
            // A copy of the future is needed, since done resets the optional that holds it while
            // this caller is still waiting.
            const QFuture<GpuCapabilities> shared = *m_state->inFlight;
            const GpuCapabilities caps = co_await shared;
            co_return caps;
        }
    }
    // A forced call arrives here even when another run is in flight, and waits for its own result
    // rather than the older one.
    const QFuture<GpuCapabilities> mine = startDetection();
    const GpuCapabilities caps = co_await mine;
    co_return caps;
}

void GpuCapabilityService::promote(const QString& encoder)
{
    // Without a result in memory there is nothing to add to, and a name already verified would
    // just cause another save.
    if (!m_state->cached || m_state->cached->verified.contains(encoder))
        return;
    GpuCapabilities caps = *m_state->cached;
    caps.verified << encoder;
    // Joined with the old value, so a promotion can switch a flag on but never off. An encoder
    // that is not in the list changes no flag.
    caps.av1Enc = caps.av1Enc || anyVerifiedWithCodec(caps.encoders, caps.verified, "av1");
    caps.hevcEnc = caps.hevcEnc || anyVerifiedWithCodec(caps.encoders, caps.verified, "hevc");
    m_state->cached = caps;
    saveReport(caps);
    logLine(kGpuLog, QStringLiteral("promoted ") + encoder + QStringLiteral(" via successful live run"));
}

std::optional<GpuCapabilities> GpuCapabilityService::loadReport() const
{
    if (!m_state->preferences)
        return std::nullopt;
    // No preferences, no stored text, broken JSON and an unusable report all end as nothing, which
    // get treats as never having scanned.
    const std::optional<QString> text = kReportKey.stored(*m_state->preferences);
    if (!text)
        return std::nullopt;
    const std::optional<Json> json = parseJson(*text);
    if (!json)
        return std::nullopt;
    return GpuCapabilities::fromJson(*json);
}

void GpuCapabilityService::saveReport(const GpuCapabilities& caps)
{
    if (!m_state->preferences)
        return;
    kReportKey.storeLater(*m_state->preferences, QString::fromUtf8(dumpJson(caps.toJson(), -1)));
}

std::optional<QStringList> GpuCapabilityService::loadVerifiedCache(const QString& signature) const
{
    if (!m_state->preferences)
        return std::nullopt;
    const std::optional<QString> text = kCacheKey.stored(*m_state->preferences);
    if (!text)
        return std::nullopt;
    const std::optional<Json> json = parseJson(*text);
    try {
        // The order of the tests matters: each makes the next access valid, and the signature is
        // compared before the list is used. A different card or encoder set thus leads to fresh
        // test encodes.
        if (!json || !json->is_object() || !json->contains("sig") || !json->at("sig").is_string() ||
            fromJson(json->at("sig")) != signature || !json->contains("verified") || !json->at("verified").is_array())
            return std::nullopt;
        QStringList verified;
        for (const Json& item : json->at("verified")) {
            // An item that is not text is kept in its JSON form, so the number 5 becomes "5"
            // rather than rejecting the list.
            const QString name = item.is_string() ? fromJson(item) : QString::fromStdString(item.dump());
            if (!verified.contains(name))
                verified << name;
        }
        return verified;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GpuCapabilityService::saveVerifiedCache(const QString& signature, const QStringList& verified)
{
    if (!m_state->preferences)
        return;
    Json j = Json::object();
    // Saved together with the names, because loadVerifiedCache accepts them for this exact
    // signature alone.
    j["sig"] = signature;
    j["verified"] = verified;
    kCacheKey.storeLater(*m_state->preferences, QString::fromUtf8(dumpJson(j, -1)));
}

}  // namespace pel
