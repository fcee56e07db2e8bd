// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/BackendProber.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/process/ProcessEnd.h"
#include "core/process/ProcessStart.h"
#include "core/types/PelError.h"
#include "core/work/PreciseDeadline.h"
#include "subtitles/engine/SpeechLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <memory>

namespace pel {

namespace {

// Finds out which speech backends work on this machine by trying each one except the CPU in a
// child process, where a driver crash cannot take the application down. confirmedSpeechBackends
// looks for a model to load, takes the graphics fingerprint and calls verdicts(). That returns the
// cached list when the fingerprint matches and otherwise runs the probes one after another. The
// result is cached only when no probe was left undecided. cachedProbeVerdicts reads the same cache
// but never starts a probe.
const QString kProberSource = QStringLiteral("BackendProber");
// How long a killed probe is waited for before it is left to end by itself.
constexpr std::chrono::milliseconds kKillWait{5000};

// Takes the first match in directory order, unsorted, so with several models the choice is up to
// the file system. Names are compared in lower case: "GGML-Base.BIN" matches.
std::optional<QString> probeModelIn(const QString& folder)
{
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString name = entry.fileName().toLower();
        if (entry.isFile() && name.startsWith(QLatin1String("ggml-")) && name.endsWith(QLatin1String(".bin")))
            return entry.filePath();
    }
    return std::nullopt;
}

}  // namespace

BackendProber::BackendProber(std::optional<QString> probeModel, QString cachePath, ProbeSettings settings)
    : m_probeModel(std::move(probeModel)), m_cachePath(std::move(cachePath)), m_settings(std::move(settings))
{}

// None means the caller must probe. Content of another schema or version is passed over silently,
// while a file that cannot be opened or parsed is logged first.
std::optional<ProbeVerdicts> BackendProber::readCache() const
{
    QFile file(m_cachePath);
    if (!file.exists())
        return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QString error;
        const std::optional<Json> doc = parseJson(file.readAll(), &error);
        if (!doc)
            throw std::runtime_error(error.toStdString());
        const Json& o = *doc;
        if (!o.is_object() || jsonText(o, "schema") != QLatin1String("pel-whisper-backend-probe"))
            return std::nullopt;
        const auto version = o.find("version");
        // Versions above 1 are refused. A number that cannot be read is taken as 2 and so refused
        // as well.
        if (version == o.end() || !version->is_number_integer() || jsonInteger(*version).value_or(2) > 1)
            return std::nullopt;
        const auto fingerprint = o.find("fingerprint");
        if (fingerprint == o.end() || !fingerprint->is_string())
            return std::nullopt;
        const QDateTime at = QDateTime::fromString(jsonText(o, "probed_at"), Qt::ISODateWithMs);
        if (!at.isValid())
            return std::nullopt;
        ProbeVerdicts out{{}, fromJson(*fingerprint), at};
        if (const auto working = o.find("working"); working != o.end()) {
            // A missing list is accepted and leaves the verdicts empty, but one of the wrong type
            // makes the cache unreadable. Unknown names and repeats are skipped.
            if (!working->is_array())
                throw std::runtime_error("\"working\" is not a list");
            for (const Json& v : *working)
                if (v.is_string())
                    if (const auto b = speechBackendFromName(fromJson(v)); b && !out.working.contains(*b))
                        out.working.append(*b);
        }
        return out;
    } catch (const std::exception& e) {
        logLine(kProberSource,
                QStringLiteral("unreadable cache (%1) — will re-probe").arg(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

void BackendProber::writeCache(const ProbeVerdicts& verdicts) const
{
    Json o = Json::object();
    o["schema"] = "pel-whisper-backend-probe";
    o["version"] = 1;
    o["fingerprint"] = verdicts.fingerprint;
    // Written as local time without an offset, which readCache's ISO parsing takes as local time
    // again.
    o["probed_at"] = verdicts.probedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    Json working = Json::array();
    for (WhisperBackend b : verdicts.working)
        working.push_back(speechBackendName(b));
    o["working"] = working;
    QDir().mkpath(QFileInfo(m_cachePath).absolutePath());
    const FsResult r = writeFileAtomically(m_cachePath, dumpJson(o, -1));
    if (!r.ok())
        logLine(kProberSource, QStringLiteral("could not persist verdicts — ") + r.message());
}

// True means the child ended with code 0, and none that it ended with 4, which verdicts() treats
// as not testable. A failed launch, a timeout, a crash or another exit code gives false.
QCoro::Task<std::optional<bool>> BackendProber::probeBackend(WhisperBackend backend)
{
    const QString name = speechBackendName(backend);
    QStringList arguments{QStringLiteral("--pel-probe-whisper=") + name};
    if (m_probeModel)
        arguments.append(QStringLiteral("--pel-probe-model=") + *m_probeModel);
    // The extra variables are laid over the configured environment, and one of the same name
    // replaces the configured value.
    QProcessEnvironment environment = m_settings.environment;
    if (const auto extra = speechProbeEnvironment(environment))
        for (auto it = extra->begin(); it != extra->end(); ++it)
            environment.insert(it.key(), it.value());
    // Without a configured program the application starts its own executable again with the probe
    // options.
    const QString program = m_settings.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_settings.program;

    // Held by pointer because a timeout hands the process over to killAndReap. After that move it
    // is null, which is why the exit status is read only in the other branch.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // The lines are for someone reading a console; both streams are drained and dropped.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setArguments(arguments);
    const std::optional<QString> startFailure =
        co_await startProcess(*process, QIODevice::ReadWrite, std::chrono::seconds(10));
    if (startFailure) {
        logLine(kProberSource, QStringLiteral("could not launch a probe for %1 — %2").arg(name, *startFailure));
        co_return false;
    }
    const bool ended = co_await processFinishedWithin(*process, m_settings.limit);
    // Stays in place after a timeout or a crash. Being neither 0 nor 4, it gives false below; a
    // crashed child has no exit code worth reading.
    int code = 3;
    if (!ended) {
        // Reaped here when it ends at once, or later by itself, never waited for.
        const std::unique_ptr<QProcess> killed = co_await killAndReap(std::move(process), kKillWait);
        logLine(kProberSource, name + QStringLiteral(" timed out"));
    } else if (process->exitStatus() == QProcess::NormalExit) {
        code = process->exitCode();
    }
    if (code == 4)
        co_return std::nullopt;
    co_return code == 0;
}

QCoro::Task<QList<WhisperBackend>> BackendProber::verdicts(QString fingerprint)
{
    if (const std::optional<ProbeVerdicts> cache = readCache()) {
        // A matching fingerprint answers at once, without starting a child process.
        if (cache->fingerprint == fingerprint)
            co_return QList<WhisperBackend>(cache->working);
        logLine(kProberSource,
                QStringLiteral("graphics stack changed (%1 → %2) — re-probing").arg(cache->fingerprint, fingerprint));
    }
    // The CPU is listed without a probe, so a finished run never gives an empty list. Skipping it
    // in the loop keeps it from being listed twice.
    QList<WhisperBackend> working{WhisperBackend::cpu};
    bool inconclusive = false;
    for (WhisperBackend b : availableSpeechBackends(m_settings.libraryFolder)) {
        if (b == WhisperBackend::cpu)
            continue;
        const std::optional<bool> verdict = co_await probeBackend(b);
        const QString name = speechBackendName(b);
        if (!verdict) {
            logLine(kProberSource,
                    name + QStringLiteral(" could not be tested — no model to load; leaving it unknown"));
            // The backend is left out of this result, but its state is not recorded as a failure.
            inconclusive = true;
            continue;
        }
        logLine(kProberSource,
                name + (*verdict ? QStringLiteral(" initialises") : QStringLiteral(" does NOT initialise")) +
                    QStringLiteral(" on this machine"));
        if (*verdict)
            working.append(b);
    }
    // One open verdict keeps the whole list out of the cache. If one backend works and another has
    // no verdict, the caller gets the CPU and the first one, and the next call probes both again.
    // A false verdict is conclusive and is cached until the fingerprint changes.
    if (inconclusive)
        logLine(kProberSource,
                QStringLiteral("not caching — at least one backend could not be tested; will probe again next time"));
    else
        writeCache(ProbeVerdicts{working, fingerprint, QDateTime::currentDateTime()});
    co_return working;
}

std::optional<QString> findProbeModel(const QString& appDataDir)
{
    const QString models = QDir(appDataDir).filePath(QStringLiteral("ai/models"));
    // An empty folder name must stop here, since the path built from it would be relative to the
    // working directory.
    if (appDataDir.isEmpty() || !QFileInfo(models).isDir())
        return std::nullopt;
    if (auto direct = probeModelIn(models))
        return direct;
    // Installed models live one level down, one folder per profile.
    for (const QFileInfo& entry : QDir(models).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Folders with this ending are passed over even when a matching model is still inside.
        if (entry.fileName().endsWith(QLatin1String(".removing")))
            continue;
        if (auto nested = probeModelIn(entry.filePath()))
            return nested;
    }
    return std::nullopt;
}

QCoro::Task<QList<WhisperBackend>> confirmedSpeechBackends(QString appDataDir, GraphicsProbes graphics,
                                                           ProbeSettings settings, QString nativesIdentity)
{
    // An empty list means that nothing could be confirmed, not that nothing works: a finished
    // probe always includes the CPU. The catch below gives the same answer when the fingerprint or
    // the probing throws.
    if (appDataDir.isEmpty()) {
        logTagged(QStringLiteral("inference"),
                  QStringLiteral("backend probing unavailable (Unable to get application support directory) — "
                                 "falling back to load-only detection"));
        co_return QList<WhisperBackend>{};
    }
    try {
        BackendProber prober(findProbeModel(appDataDir), QDir(appDataDir).filePath(BackendProber::kFileName), settings);
        const GpuFingerprint fingerprint = co_await fingerprintWithNatives(graphics, nativesIdentity);
        const QList<WhisperBackend> working = co_await prober.verdicts(fingerprint.fingerprint);
        co_return working;
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("inference"), QStringLiteral("backend probing unavailable (%1) — falling back to "
                                                              "load-only detection")
                                                   .arg(errorText(e)));
    }
    co_return QList<WhisperBackend>{};
}

QCoro::Task<std::optional<ProbeVerdicts>> cachedProbeVerdicts(QString appDataDir, GraphicsProbes graphics,
                                                              QString nativesIdentity)
{
    if (appDataDir.isEmpty())
        co_return std::nullopt;
    try {
        const GpuFingerprint fingerprint = co_await fingerprintWithNatives(graphics, nativesIdentity);
        // Made without a probe model or settings, since only readCache is called on it.
        const BackendProber prober(std::nullopt, QDir(appDataDir).filePath(BackendProber::kFileName));
        std::optional<ProbeVerdicts> cache = prober.readCache();
        // Verdicts for another fingerprint are withheld instead of being returned as outdated, and
        // an exception ends in none as well.
        if (cache && cache->fingerprint == fingerprint.fingerprint)
            co_return cache;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

}  // namespace pel
