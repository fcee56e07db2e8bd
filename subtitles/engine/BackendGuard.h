// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Notices afterwards that a model load killed the process (a graphics driver
// fault gives the program no chance to react): a pending mark is written,
// synced, before each load and removed when it ends. A mark still there whose
// process is gone means that process died loading; its backend is blocked,
// and after two crashes without a good load transcription is switched off
// until the user resets the guard. Kept in "whisper_backend_guard.json".

#include "core/types/SubtitleEnums.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

// The process that wrote a pending mark: a mark of a live process is a load
// in flight, never a crash.
struct GuardMarkOwner {
    qint64 pid = 0;
    quint64 startTime = 0;  // clock ticks after boot, from /proc/<pid>/stat
    QString bootId;
    friend bool operator==(const GuardMarkOwner&, const GuardMarkOwner&) = default;
};

struct GuardState {
    QList<WhisperBackend> blocked;
    std::optional<WhisperBackend> pending;
    std::optional<GuardMarkOwner> pendingOwner;
    std::optional<WhisperBackend> lastCrashed;
    int crashCount = 0;
    std::optional<QString> warmedGpu;
    friend bool operator==(const GuardState&, const GuardState&) = default;
};

class WhisperBackendGuard {
public:
    static inline const QString kFileName = QStringLiteral("whisper_backend_guard.json");

    // `nativesIdentity`: none for guards made only to read or reset.
    WhisperBackendGuard(QString path, std::optional<QString> nativesIdentity = std::nullopt,
                        QString procRoot = QStringLiteral("/proc"));

    GuardState read() const;
    // Replaces the file (atomically, synced); failures are only logged.
    void write(const GuardState& state) const;

    // The backend just blocked because an earlier process died loading on it.
    std::optional<WhisperBackend> checkPreviousRun() const;
    void markPending(WhisperBackend backend) const;
    void markLoaded(const std::optional<QString>& fingerprint) const;
    void clearPending() const;
    // Forgets blocks and crashes, keeps the warmed GPU.
    void reset() const;

    const QString& path() const { return m_path; }
    // This process as a mark owner.
    GuardMarkOwner currentOwner() const;
    bool ownerAlive(const GuardMarkOwner& owner) const;

private:
    QString m_path;
    std::optional<QString> m_natives;
    QString m_procRoot;
};

// Before every load and outlook request: settles a crash of an earlier load
// and gives the guard file's path, or none when there is no data folder.
std::optional<QString> prepareGuardFile(const QString& appDataDir, const QString& nativesIdentity);

// The current state for screens, read without a natives identity.
GuardState speechGuardState(const QString& appDataDir);

// What the screens tell of a guard that blocked backends or paused generation.
struct BackendNotice {
    QString title;
    QString body;
    bool isError = false;
    bool offersRetry = true;
    friend bool operator==(const BackendNotice&, const BackendNotice&) = default;
};
std::optional<BackendNotice> backendGuardNotice(const GuardState& state);

}  // namespace pel
