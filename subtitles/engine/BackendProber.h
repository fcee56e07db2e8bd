// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Before a GPU backend is trusted with a load in this process, the program
// starts itself as a short-lived probe child per GPU build: a crash or a hang
// then costs only the child. Verdicts are cached per graphics fingerprint in
// "whisper_backend_probe.json".

#include "subtitles/engine/GpuFingerprint.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <optional>

namespace pel {

struct ProbeVerdicts {
    QList<WhisperBackend> working;
    QString fingerprint;
    QDateTime probedAt;
};

// How probes run; tests give their own child program, folder and limit.
struct ProbeSettings {
    QString program;        // empty: the running executable
    QString libraryFolder;  // where availability is checked (empty: the loader's path)
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::chrono::milliseconds limit{25000};
};

class BackendProber {
public:
    static inline const QString kFileName = QStringLiteral("whisper_backend_probe.json");

    BackendProber(std::optional<QString> probeModel, QString cachePath, ProbeSettings settings = {});

    // The confirmed backends for this fingerprint: from the cache when it
    // matches, else by probing (cached only when every probe was conclusive).
    QCoro::Task<QList<WhisperBackend>> verdicts(QString fingerprint);
    // true works, false does not, none inconclusive.
    QCoro::Task<std::optional<bool>> probeBackend(WhisperBackend backend);

    std::optional<ProbeVerdicts> readCache() const;
    void writeCache(const ProbeVerdicts& verdicts) const;

private:
    std::optional<QString> m_probeModel;
    QString m_cachePath;
    ProbeSettings m_settings;
};

// The first "ggml-*.bin" file (any letter case) in ai/models, or else in one
// of its profile folders.
std::optional<QString> findProbeModel(const QString& appDataDir);

// Before every load and outlook request; empty when probing is unavailable.
QCoro::Task<QList<WhisperBackend>> confirmedSpeechBackends(QString appDataDir, GraphicsProbes graphics,
                                                           ProbeSettings settings, QString nativesIdentity);

// The cached verdicts that match the current fingerprint, without probing.
QCoro::Task<std::optional<ProbeVerdicts>> cachedProbeVerdicts(QString appDataDir, GraphicsProbes graphics,
                                                              QString nativesIdentity);

}  // namespace pel
