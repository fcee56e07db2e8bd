// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/BackendGuard.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/process/ProcFs.h"
#include "subtitles/engine/SpeechLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel {

namespace {

// Records speech model loads in a JSON file, so that a load which took the process down is noticed
// later. markPending notes the backend and the owning process, and markLoaded or clearPending
// removes that mark. checkPreviousRun takes a mark whose owner is gone for a crash, counts it and
// blocks the backend unless it is the CPU. These methods read the whole state, change it and write
// it back; the guard object itself holds only paths and the natives identity. The free functions
// below serve the load path and the screens.
const QString kGuardSource = QStringLiteral("WhisperBackendGuard");

// A missing key, a value that is not a string and a name with no known backend all give none, so
// one odd entry does not make the whole file count as unreadable.
std::optional<WhisperBackend> backendOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return speechBackendFromName(fromJson(*it));
}

}  // namespace

WhisperBackendGuard::WhisperBackendGuard(QString path, std::optional<QString> nativesIdentity, QString procRoot)
    : m_path(std::move(path)), m_natives(std::move(nativesIdentity)), m_procRoot(std::move(procRoot))
{}

// A missing file gives the default state, and so does a failed open or parse, which is logged in
// the catch below. Callers therefore cannot tell an empty guard from an unreadable one.
GuardState WhisperBackendGuard::read() const
{
    GuardState state;
    QFile file(m_path);
    if (!file.exists())
        return state;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QString error;
        const std::optional<Json> doc = parseJson(file.readAll(), &error);
        if (!doc)
            throw std::runtime_error(error.toStdString());
        if (!doc->is_object())
            return state;
        const Json& o = *doc;
        // Clamped as a 64-bit value before it is narrowed to int: -5 becomes 0 and 5000000000
        // becomes 1000000.
        if (const auto c = o.find("crash_count"); c != o.end() && c->is_number_integer())
            state.crashCount = int(qBound<qint64>(qint64(0), jsonInteger(*c).value_or(0), qint64(1000000)));

        const QString stored = jsonText(o, "natives_version");
        // With other natives the old blocks no longer apply. The state returned here holds only
        // the crash count read above; blocks, mark, last crash and warmed GPU are dropped. With
        // one crash and one blocked backend stored, the result has count 1 and nothing blocked.
        // The file itself stays as it is until the next write. The test is skipped when either
        // identity is unknown.
        if (m_natives && !stored.isEmpty() && stored != *m_natives) {
            QStringList names;
            if (const auto b = o.find("blocked"); b != o.end() && b->is_array())
                for (const Json& v : *b)
                    if (v.is_string())
                        names.append(fromJson(v));
            if (!names.isEmpty())
                logLine(kGuardSource, QStringLiteral("natives changed (%1 -> %2) — clearing blocks on %3")
                                          .arg(stored, *m_natives, names.join(QStringLiteral(", "))));
            return state;
        }
        if (const auto b = o.find("blocked"); b != o.end() && b->is_array())
            for (const Json& v : *b)
                if (v.is_string())
                    if (const auto backend = speechBackendFromName(fromJson(v));
                        backend && !state.blocked.contains(*backend))
                        state.blocked.append(*backend);
        state.pending = backendOf(o, "pending_attempt");
        // An owner is taken only when pid and start time are both integers. A mark without an
        // owner cannot be tested for life, so checkPreviousRun counts it as a crash.
        if (state.pending) {
            const auto pid = o.find("pending_pid");
            const auto started = o.find("pending_started");
            if (pid != o.end() && started != o.end() && pid->is_number_integer() && started->is_number_integer())
                state.pendingOwner =
                    GuardMarkOwner{jsonInteger(*pid).value_or(0), quint64(jsonInteger(*started).value_or(0)),
                                   jsonText(o, "pending_boot")};
        }
        state.lastCrashed = backendOf(o, "last_crashed");
        const QString warmed = jsonText(o, "warmed_gpu");
        if (!warmed.isEmpty())
            state.warmedGpu = warmed;
    } catch (const std::exception& e) {
        logLine(kGuardSource,
                QStringLiteral("unreadable state (%1) — treating as empty").arg(QString::fromUtf8(e.what())));
        return {};
    }
    return state;
}

void WhisperBackendGuard::write(const GuardState& state) const
{
    Json o = Json::object();
    Json blocked = Json::array();
    for (WhisperBackend b : state.blocked)
        blocked.push_back(speechBackendName(b));
    o["blocked"] = blocked;
    if (state.pending) {
        o["pending_attempt"] = speechBackendName(*state.pending);
        if (state.pendingOwner) {
            o["pending_pid"] = state.pendingOwner->pid;
            o["pending_started"] = state.pendingOwner->startTime;
            o["pending_boot"] = state.pendingOwner->bootId;
        }
    }
    if (state.lastCrashed)
        o["last_crashed"] = speechBackendName(*state.lastCrashed);
    if (state.crashCount > 0)
        o["crash_count"] = state.crashCount;
    if (state.warmedGpu && !state.warmedGpu->isEmpty())
        o["warmed_gpu"] = *state.warmedGpu;
    // Without an identity the key is left out, and read() has nothing to compare until a guard
    // that knows its natives writes again.
    if (m_natives && !m_natives->isEmpty())
        o["natives_version"] = *m_natives;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const FsResult r = writeFileAtomically(m_path, dumpJson(o, -1));
    if (!r.ok())
        logLine(kGuardSource, QStringLiteral("could not persist state — ") + r.message());
}

// A pid alone is not enough, since the system reuses pids. The start time tells two holders of one
// pid apart, and the boot id is needed because start times count from boot.
GuardMarkOwner WhisperBackendGuard::currentOwner() const
{
    const qint64 pid = QCoreApplication::applicationPid();
    return GuardMarkOwner{pid, procfs::readStat(m_procRoot, pid).startTime.value_or(0), procfs::bootId(m_procRoot)};
}

bool WhisperBackendGuard::ownerAlive(const GuardMarkOwner& owner) const
{
    if (owner.pid <= 0)
        return false;
    // After a reboot the owner cannot be running, whatever the pid says. An empty boot id skips
    // this test and leaves the decision to the start time.
    if (!owner.bootId.isEmpty() && owner.bootId != procfs::bootId(m_procRoot))
        return false;
    const std::optional<quint64> started = procfs::readStat(m_procRoot, owner.pid).startTime;
    // A mark with pid 4000 and start time 900 does not match a later process 4000 that started at
    // 5200, so that owner counts as gone.
    return started && *started == owner.startTime;
}

// Settles a mark once: the write that counts the crash also clears the mark, so a second call
// finds nothing pending. The result names a backend only when this call handled a crash on
// something other than the CPU.
std::optional<WhisperBackend> WhisperBackendGuard::checkPreviousRun() const
{
    GuardState s = read();
    if (!s.pending)
        return std::nullopt;
    // Another job's load (in this or another process) is still running.
    if (s.pendingOwner && ownerAlive(*s.pendingOwner))
        return std::nullopt;
    const WhisperBackend crashed = *s.pending;
    s.pending.reset();
    s.pendingOwner.reset();
    s.crashCount += 1;
    // The CPU is what generation falls back to, so it is never blocked here. Its crash still
    // counts towards the pause in backendGuardNotice.
    if (crashed == WhisperBackend::cpu) {
        write(s);
        return std::nullopt;
    }
    logLine(kGuardSource, speechBackendName(crashed) +
                              QStringLiteral(" did not survive its last model load — blocking it and falling back"));
    if (!s.blocked.contains(crashed))
        s.blocked.append(crashed);
    s.lastCrashed = crashed;
    write(s);
    return crashed;
}

// Has to be on disk before the load begins, or a crash leaves no trace. The file holds one mark,
// so an unsettled older one is replaced; checkPreviousRun must come first.
void WhisperBackendGuard::markPending(WhisperBackend backend) const
{
    GuardState s = read();
    s.pending = backend;
    s.pendingOwner = currentOwner();
    write(s);
}

void WhisperBackendGuard::markLoaded(const std::optional<QString>& fingerprint) const
{
    GuardState s = read();
    const std::optional<QString> warmed = fingerprint ? fingerprint : s.warmedGpu;
    // Saves a disk write when nothing would change: no mark, no crashes and the same warmed GPU. A
    // call without a fingerprint keeps the stored one.
    if (!s.pending && s.crashCount == 0 && warmed == s.warmedGpu)
        return;
    s.pending.reset();
    s.pendingOwner.reset();
    // A good load starts the count again, so only crashes with no good load between them add up.
    // Blocked backends stay blocked.
    s.crashCount = 0;
    s.warmedGpu = warmed;
    write(s);
}

// Ends a load without judging it: the crash count and the blocks stay as they are.
void WhisperBackendGuard::clearPending() const
{
    GuardState s = read();
    if (!s.pending)
        return;
    s.pending.reset();
    s.pendingOwner.reset();
    write(s);
}

void WhisperBackendGuard::reset() const
{
    const GuardState old = read();
    GuardState s;
    s.warmedGpu = old.warmedGpu;
    write(s);
}

std::optional<QString> prepareGuardFile(const QString& appDataDir, const QString& nativesIdentity)
{
    if (appDataDir.isEmpty()) {
        logTagged(QStringLiteral("inference"),
                  QStringLiteral("backend guard unavailable (Unable to get application support directory) — "
                                 "continuing without crash protection"));
        return std::nullopt;
    }
    const QString path = QDir(appDataDir).filePath(WhisperBackendGuard::kFileName);
    // The identity is passed so that blocks made under other natives are dropped before an old
    // mark is settled.
    const WhisperBackendGuard guard(path, nativesIdentity);
    if (const std::optional<WhisperBackend> blocked = guard.checkPreviousRun())
        logTagged(QStringLiteral("inference"), QStringLiteral("previous run crashed loading the ") +
                                                   speechBackendDisplayName(*blocked) +
                                                   QStringLiteral(" backend — it is now blocked; falling back"));
    return path;
}

GuardState speechGuardState(const QString& appDataDir)
{
    if (appDataDir.isEmpty())
        return {};
    return WhisperBackendGuard(QDir(appDataDir).filePath(WhisperBackendGuard::kFileName)).read();
}

std::optional<BackendNotice> backendGuardNotice(const GuardState& state)
{
    // The pause comes before the block notice: with two crashes and a blocked backend only the
    // pause is told. One CPU crash, with count 1 and nothing blocked, gives no notice.
    if (state.crashCount >= 2)
        return BackendNotice{QStringLiteral("Subtitle generation is paused"),
                             QStringLiteral("Loading a speech model has closed the app ") +
                                 QString::number(state.crashCount) +
                                 QStringLiteral(" times, so generation will not start again until you say so. After a "
                                                "graphics-driver update or a new version of the app, try again from "
                                                "here."),
                             true, true};
    if (state.blocked.isEmpty())
        return std::nullopt;
    QStringList names;
    for (WhisperBackend b : state.blocked)
        names << enumLabel(b);
    return BackendNotice{QStringLiteral("Hardware acceleration is switched off"),
                         QStringLiteral("The app closed unexpectedly while loading a speech model on ") +
                             names.join(QStringLiteral(", ")) +
                             QStringLiteral(", so subtitle generation has run on the CPU since. That keeps the app up, "
                                            "but generation is much slower. After a graphics-driver update or a new "
                                            "version of the app, it is worth trying the GPU again."),
                         false, true};
}

}  // namespace pel
