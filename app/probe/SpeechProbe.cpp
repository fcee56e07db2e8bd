// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/probe/SpeechProbe.h"

#include "native/auris/WhisperShim.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace pel {

namespace speech_probe {

struct Backend {
    const char* name;      // as the prober passes it and as the lines print it
    const char* fileWord;  // in "libauris-<word>.so"
    bool usesGpu;
};

// In the order the argument is matched.
constexpr Backend kBackends[] = {
    {"cuda", "cuda", true},
    {"directML", "directml", true},
    {"vulkan", "vulkan", true},
    {"cpu", "cpu", false},
};

using ApiVersionFn = int32_t (*)();
using BackendNameFn = const char* (*)();
using InitDefaultFn = whisper_context* (*)(const char*);
using InitWithGpuFn = whisper_context* (*)(const char*, int32_t);
using FreeFn = void (*)(whisper_context*);

// The five functions the probe needs of one opened library.
struct Bindings {
    ApiVersionFn apiVersion = nullptr;
    BackendNameFn backendName = nullptr;
    InitDefaultFn initDefault = nullptr;
    InitWithGpuFn initWithGpu = nullptr;  // optional
    FreeFn free = nullptr;
};

template <typename Fn>
Fn lookUp(void* handle, const char* symbol)
{
    return reinterpret_cast<Fn>(::dlsym(handle, symbol));
}

// Opens the library once per file for the life of the process; never closed.
Bindings bindProbeLibrary(const std::string& file)
{
    static std::mutex mutex;
    static std::map<std::string, Bindings> opened;
    const std::lock_guard lock(mutex);
    if (const auto it = opened.find(file); it != opened.end())
        return it->second;

    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw std::runtime_error(why ? why : "cannot open " + file);
    }
    Bindings b;
    b.apiVersion = lookUp<ApiVersionFn>(handle, "pel_whisper_shim_api_version");
    b.backendName = lookUp<BackendNameFn>(handle, "pel_whisper_backend_name");
    b.initDefault = lookUp<InitDefaultFn>(handle, "pel_whisper_init_default");
    b.initWithGpu = lookUp<InitWithGpuFn>(handle, "pel_whisper_init_with_gpu");
    b.free = lookUp<FreeFn>(handle, "pel_whisper_free");
    if (!b.free)
        b.free = lookUp<FreeFn>(handle, "whisper_free");
    const char* missing = !b.apiVersion    ? "pel_whisper_shim_api_version"
                          : !b.backendName ? "pel_whisper_backend_name"
                          : !b.initDefault ? "pel_whisper_init_default"
                          : !b.free        ? "pel_whisper_free"
                                           : nullptr;
    if (missing)
        throw std::runtime_error(file + " lacks the function " + missing);
    opened.emplace(file, b);
    return b;
}

void writeLine(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace speech_probe

std::optional<QString> readCommandLineOption(const QStringList& arguments, const QString& name)
{
    const QString prefix = name + u'=';
    for (const QString& argument : arguments)
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    return std::nullopt;
}

int runBackendProbe(const QString& argument, const std::optional<QString>& modelPath, const SpeechProbeOptions& options)
{
    using namespace speech_probe;
    const Backend* backend = nullptr;
    for (const Backend& b : kBackends)
        if (QString::fromLatin1(b.name).toLower() == argument.toLower()) {
            backend = &b;
            break;
        }
    if (!backend) {
        writeLine(options.err, QStringLiteral("probe: unknown backend \"%1\"").arg(argument));
        return kProbeUnusable;
    }
    const QString name = QString::fromLatin1(backend->name);

    try {
        std::string file = std::string("libauris-") + backend->fileWord + ".so";
        if (!options.libraryDir.isEmpty())
            file = QFile::encodeName(options.libraryDir).toStdString() + "/" + file;
        const Bindings lib = bindProbeLibrary(file);

        const int32_t version = lib.apiVersion();
        if (version < 2) {
            writeLine(options.err, QStringLiteral("probe: shim v%1 is older than the minimum v2").arg(version));
            return kProbeUnusable;
        }
        const char* deviceText = lib.backendName();
        const QString device = deviceText ? QString::fromUtf8(deviceText) : QString();

        if (modelPath && !modelPath->isEmpty() && QFileInfo(*modelPath).isFile()) {
            const QByteArray nativePath = QFile::encodeName(*modelPath);  // NUL-terminated copy
            whisper_context* context = lib.initWithGpu
                                           ? lib.initWithGpu(nativePath.constData(), backend->usesGpu ? 1 : 0)
                                           : lib.initDefault(nativePath.constData());
            if (!context) {
                writeLine(options.err, QStringLiteral("probe: %1 could not load the model").arg(name));
                return kProbeUnusable;
            }
            lib.free(context);
            writeLine(options.out, QStringLiteral("probe: %1 initialised the device (%2)").arg(name, device));
            return kProbeWorks;
        }
        if (backend->usesGpu) {
            writeLine(options.out, QStringLiteral("probe: %1 loaded (%2) but no model was available, so the device was "
                                                  "NOT exercised — inconclusive")
                                       .arg(name, device));
            return kProbeInconclusive;
        }
        writeLine(options.out, QStringLiteral("probe: cpu loaded (%1)").arg(device));
        return kProbeWorks;
    } catch (const std::exception& e) {
        writeLine(options.err, QStringLiteral("probe: %1 failed — %2").arg(argument, QString::fromLocal8Bit(e.what())));
        return kProbeUnusable;
    }
}

int runSpeechProbe(const QStringList& arguments, const SpeechProbeOptions& options)
{
    const std::optional<QString> backend = readCommandLineOption(arguments, QString::fromLatin1(kProbeWhisperOption));
    if (!backend)
        return kNotProbeMode;
    return runBackendProbe(*backend, readCommandLineOption(arguments, QString::fromLatin1(kProbeModelOption)), options);
}

int runSpeechProbe(int argc, char** argv, const SpeechProbeOptions& options)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return runSpeechProbe(arguments, options);
}

}  // namespace pel
