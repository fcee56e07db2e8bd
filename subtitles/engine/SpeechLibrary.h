// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speech engine library is opened at run time by file name, one build per
// compute backend, and bound function by function. Nothing here links it.
//
// `folder` arguments: where the builds are looked for. Empty (the program's
// case) hands the bare file name to the dynamic loader, which searches its
// usual path; tests point it at a folder of stand-in builds.

#include "core/types/SubtitleEnums.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

struct whisper_context;
struct pel_whisper_params;

namespace pel {

// "libauris-cuda.so", "libauris-directml.so", "libauris-vulkan.so", "libauris-cpu.so".
QString speechLibraryFileName(WhisperBackend backend);
// "cuda", "directML", "vulkan", "cpu": what the guard and the probe cache store.
QString speechBackendName(WhisperBackend backend);
std::optional<WhisperBackend> speechBackendFromName(const QString& name);
// "CUDA (NVIDIA GPU)" ... "CPU".
QString speechBackendDisplayName(WhisperBackend backend);
int speechBackendRank(WhisperBackend backend);

// The functions of one opened build. The seven readers and `free` may be the
// engine's own plain-named functions; `initWithGpu` may be absent.
struct WhisperBindings {
    int32_t (*nSegments)(whisper_context*) = nullptr;
    int64_t (*segmentT0)(whisper_context*, int32_t) = nullptr;
    int64_t (*segmentT1)(whisper_context*, int32_t) = nullptr;
    const char* (*segmentText)(whisper_context*, int32_t) = nullptr;
    int32_t (*nTokens)(whisper_context*, int32_t) = nullptr;
    float (*tokenP)(whisper_context*, int32_t, int32_t) = nullptr;
    void (*free)(whisper_context*) = nullptr;
    int32_t (*apiVersion)() = nullptr;
    whisper_context* (*initDefault)(const char*) = nullptr;
    pel_whisper_params* (*createParams)(int32_t) = nullptr;
    void (*destroyParams)(pel_whisper_params*) = nullptr;
    int32_t (*full)(whisper_context*, const pel_whisper_params*, const float*, int32_t) = nullptr;
    void (*setLanguage)(pel_whisper_params*, const char*) = nullptr;
    void (*setThreads)(pel_whisper_params*, int32_t) = nullptr;
    void (*setTemperature)(pel_whisper_params*, float) = nullptr;
    void (*setTranslate)(pel_whisper_params*, int32_t) = nullptr;
    void (*setMaxTokens)(pel_whisper_params*, int32_t) = nullptr;
    void (*silenceProgress)(pel_whisper_params*) = nullptr;
    const char* (*backendName)() = nullptr;
    whisper_context* (*initWithGpu)(const char*, int32_t) = nullptr;  // optional
    const char* (*lastError)() = nullptr;                             // optional: why the last call failed
};

inline constexpr int32_t kMinimumSpeechShimVersion = 2;

// Builds that open, in the order cuda, vulkan, cpu; when none does but the
// plain "libauris.so" opens, just cpu. Checked afresh on each call; opened
// builds stay loaded.
QList<WhisperBackend> availableSpeechBackends(const QString& folder = {});
bool speechEngineLibraryAvailable(const QString& folder = {});

// A preferred backend that is available wins; else the highest-ranked
// available one not blocked; cpu when nothing is left.
WhisperBackend resolveSpeechBackend(std::optional<WhisperBackend> preferred, const QList<WhisperBackend>& available,
                                    const QList<WhisperBackend>& blocked = {});

// Opens and binds the backend's build once per process and file; the library
// is never closed. Throws SpeechLibraryError when the loader fails or a
// required function is missing.
WhisperBindings bindSpeechLibrary(WhisperBackend backend, const QString& folder = {});

// The one failure of opening or binding a build.
class SpeechLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Identity of the installed speech builds beside the executable (the ".dll"
// files of another platform: empty here in practice).
QString speechNativesVersion(const QString& executableFolder);

// LD_LIBRARY_PATH for a probe child from PEL_APPIMAGE_LD_LIBRARY_PATH, or none.
std::optional<QMap<QString, QString>> speechProbeEnvironment(const QProcessEnvironment& environment);

}  // namespace pel
