// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/GpuFingerprint.h"

#include "core/log/Log.h"
#include "library/probe/ToolPaths.h"
#include "subtitles/engine/SpeechLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pel {

// Condenses the display controllers into a short hash and, separately, works out GPU memory, GPU
// usability and the outlook for the next model load. GpuFingerprint::read() passes the lines from
// readGraphicsStack() to fromLines(), and fingerprintWithNatives() appends a hash of the native
// libraries, so a change in either half gives a different string. The memory query keeps its
// result in one process-wide record that later calls reuse. checkSpeechGpuFacts() and
// computeLoadOutlook() work on values handed in by the caller and start no probes themselves.
QCoro::Task<QStringList> GpuFingerprint::readGraphicsStack(GraphicsProbes probes)
{
    QStringList lines;
    try {
        ToolRun run;
        run.executable = probes.lspciProgram;
        run.arguments = {QStringLiteral("-mm")};
        const ToolRunResult r = co_await runTool(run);
        // A failed or timed-out run does not throw here; it leaves the list empty, which leads to
        // the DRM folder just as a missing program does.
        if (r.exitCode == 0 && !r.timedOut)
            for (const QString& raw : QString::fromUtf8(r.output).split(u'\n')) {
                const QString line = raw.trimmed();
                if (line.isEmpty())
                    continue;
                // The whole line is kept, slot address included, so moving a card to another slot
                // also changes the fingerprint.
                if (line.contains(QLatin1String("VGA compatible controller")) ||
                    line.contains(QLatin1String("3D controller")) || line.contains(QLatin1String("Display controller")))
                    lines.append(line);
            }
    } catch (const std::exception&) {
        lines.clear();  // not installed: the DRM folder answers
    }
    if (!lines.isEmpty())
        co_return lines;
    const QDir drm(probes.drmFolder);
    if (!drm.exists())
        co_return lines;
    // Connectors share the prefix but carry a hyphen: "card0" is kept, while "card0-HDMI-A-1" and
    // "renderD128" are dropped.
    for (const QString& name : drm.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1String("card")) && !name.contains(u'-'))
            lines.append(name);
    co_return lines;
}

GpuFingerprint GpuFingerprint::fromLines(QStringList lines)
{
    GpuFingerprint out;
    // Without lines the default "unknown" stays, instead of a hash of nothing that would look like
    // real hardware.
    if (lines.isEmpty())
        return out;
    // Sorted before hashing, so the order in which the controllers were listed does not matter.
    std::sort(lines.begin(), lines.end());
    out.lines = lines;
    out.fingerprint = QString::fromLatin1(
        QCryptographicHash::hash(lines.join(u'|').toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return out;
}

QCoro::Task<GpuFingerprint> GpuFingerprint::read(GraphicsProbes probes)
{
    try {
        const QStringList lines = co_await readGraphicsStack(probes);
        co_return fromLines(lines);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("GpuFingerprint"),
                QStringLiteral("could not read the graphics stack (") + QString::fromUtf8(e.what()) + u')');
    }
    co_return GpuFingerprint();
}

// "unknown" gets the suffix too. A full result has 16 + 1 + 16 = 33 characters; the lines stay as
// they were.
GpuFingerprint withNativesSuffix(GpuFingerprint fingerprint, const QString& nativesIdentity)
{
    if (!nativesIdentity.isEmpty())
        fingerprint.fingerprint +=
            u'+' + QString::fromLatin1(
                       QCryptographicHash::hash(nativesIdentity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return fingerprint;
}

QCoro::Task<GpuFingerprint> fingerprintWithNatives(GraphicsProbes probes, QString nativesIdentity)
{
    const GpuFingerprint plain = co_await GpuFingerprint::read(probes);
    co_return withNativesSuffix(plain, nativesIdentity);
}

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace gpu_fingerprint_detail {

// The separate flag tells "asked, but no answer" from "not asked yet"; an empty answer alone could
// mean either.
struct NvidiaMemory {
    bool started = false;
    std::optional<qint64> answer;
};

NvidiaMemory& nvidiaMemory()
{
    static NvidiaMemory state;
    return state;
}

}  // namespace gpu_fingerprint_detail

using namespace gpu_fingerprint_detail;

// The first non-blank line decides alone: "\n 24576 \n8192" gives 24576, while "[N/A]\n8192" gives
// none. Empty output fails the number conversion and gives none as well.
std::optional<qint64> parseNvidiaMemory(const QString& output)
{
    QString first;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) {
            first = line;
            break;
        }
    }
    bool ok = false;
    const qint64 value = first.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void resetNvidiaMemoryForTests()
{
    nvidiaMemory() = {};
}

QCoro::Task<std::optional<qint64>> nvidiaTotalMemoryMiB(GraphicsProbes probes)
{
    NvidiaMemory& state = nvidiaMemory();
    if (state.started)
        co_return state.answer;
    // Set before the first suspension, so a second caller does not start another process. A
    // failure is remembered like an answer and not retried until the reset.
    state.started = true;
    std::optional<qint64> answer;
    try {
        ToolRun run;
        run.executable = probes.nvidiaSmiProgram;
        run.arguments = {QStringLiteral("--query-gpu=memory.total"), QStringLiteral("--format=csv,noheader,nounits")};
        run.limit = probes.nvidiaLimit;
        const ToolRunResult r = co_await runTool(run);
        if (r.exitCode == 0 && !r.timedOut)
            answer = parseNvidiaMemory(QString::fromUtf8(r.output));
    } catch (const std::exception&) {
        answer.reset();
    }
    nvidiaMemory().answer = answer;
    co_return answer;
}

QCoro::Task<SpeechGpuFacts> speechGpuFacts(GraphicsProbes probes, GpuPresenceQuery gpuPresent)
{
    SpeechGpuFacts facts;
    facts.videoMemoryMb = co_await nvidiaTotalMemoryMiB(probes);
    // A memory figure is proof enough of a GPU; the presence query runs when there is none, so a
    // card can be usable with its memory unknown.
    facts.hasUsableGpu = facts.videoMemoryMb.has_value();
    if (!facts.hasUsableGpu && gpuPresent) {
        try {
            facts.hasUsableGpu = co_await gpuPresent();
        } catch (const std::exception&) {
            facts.hasUsableGpu = false;
        }
    }
    co_return facts;
}

SpeechGpuFacts checkSpeechGpuFacts(SpeechGpuFacts facts, const std::optional<QList<WhisperBackend>>& cachedWorking,
                                   const GuardState& guard)
{
    // No cached verdicts leave the facts unchanged, whereas an empty verdict list means nothing
    // was confirmed and falls through to "no GPU" below.
    if (!facts.hasUsableGpu || !cachedWorking)
        return facts;
    for (WhisperBackend b : *cachedWorking)
        if (b != WhisperBackend::cpu && b != WhisperBackend::directML && !guard.blocked.contains(b))
            return facts;
    // The memory figure goes too, so it cannot suggest a GPU that no backend can use.
    return SpeechGpuFacts{std::nullopt, false};
}

QString LoadOutlook::waitingText(const std::optional<LoadOutlook>& outlook)
{
    if (outlook && outlook->usesGpu && outlook->needsWarmUp)
        return QStringLiteral(
            "Preparing the GPU for this graphics card. This happens once and can take up to a minute.");
    return QStringLiteral("Loading the speech model…");
}

LoadOutlook computeLoadOutlook(const QList<WhisperBackend>& available, const std::optional<GuardState>& guard,
                               const QList<WhisperBackend>& confirmed, const QString& processFingerprint)
{
    QList<WhisperBackend> blocked = guard ? guard->blocked : QList<WhisperBackend>{};
    // An empty list counts as "no verdicts" and blocks nothing extra. Otherwise each backend
    // outside it joins the guard's blocked ones, without duplicates.
    if (!confirmed.isEmpty())
        for (WhisperBackend b : enumValues<WhisperBackend>())
            if (!confirmed.contains(b) && !blocked.contains(b))
                blocked.append(b);
    LoadOutlook out;
    out.usesGpu = resolveSpeechBackend(std::nullopt, available, blocked) != WhisperBackend::cpu;
    const std::optional<QString> warmed = guard ? guard->warmedGpu : std::nullopt;
    // A missing warmed value differs from every fingerprint, so a first GPU load reports a
    // warm-up; a CPU load does not.
    out.needsWarmUp = out.usesGpu && warmed != processFingerprint;
    return out;
}

}  // namespace pel
