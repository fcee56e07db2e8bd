// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speech-backend probe: the program started again as a short-lived child
// with "--pel-probe-whisper=<backend>" (and "--pel-probe-model=<path>") loads
// that backend's speech library, optionally loads the model once on the device,
// prints one "probe: " line and ends with 0 (works), 3 (unusable) or 4
// (inconclusive). It runs before any application object exists: no display,
// no settings, no application data, nothing but the library and the model.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace pel {

inline constexpr int kNotProbeMode = -1;
inline constexpr int kProbeWorks = 0;
inline constexpr int kProbeUnusable = 3;
inline constexpr int kProbeInconclusive = 4;

inline constexpr const char* kProbeWhisperOption = "--pel-probe-whisper";
inline constexpr const char* kProbeModelOption = "--pel-probe-model";

// The text after "<name>=" of the first argument, in order, that begins so;
// nothing when none does. The bare name does not count; the value may be empty.
std::optional<QString> readCommandLineOption(const QStringList& arguments, const QString& name);

struct SpeechProbeOptions {
    // Folder of the speech libraries; empty: the bare file name goes to the
    // dynamic loader, which searches its usual path.
    QString libraryDir;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// One probe of a backend ("cuda", "directML", "vulkan", "cpu"; matched without
// regard to case) with an optional model path. Returns the exit code.
int runBackendProbe(const QString& argument, const std::optional<QString>& modelPath,
                    const SpeechProbeOptions& options = {});

// What main() calls first: kNotProbeMode when the arguments hold no
// "--pel-probe-whisper=" switch, else the probe's exit code.
int runSpeechProbe(const QStringList& arguments, const SpeechProbeOptions& options = {});
int runSpeechProbe(int argc, char** argv, const SpeechProbeOptions& options = {});

}  // namespace pel
