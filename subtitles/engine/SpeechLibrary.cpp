// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/SpeechLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace pel {

namespace {

// Finds, opens and binds the speech builds through dlopen and dlsym, and maps a backend to its
// file name, rank and stored name. availableSpeechBackends() tries which builds open,
// resolveSpeechBackend() picks from such a list, and bindSpeechLibrary() fills the table of
// function pointers the engine calls. Bound tables sit in a process-wide map behind a mutex, keyed
// by path, and no handle is closed, so the pointers stay valid. Two further functions describe the
// files beside the executable and the library path for a child process.
const char* fileWord(WhisperBackend b)
{
    switch (b) {
        case WhisperBackend::cuda: return "cuda";
        case WhisperBackend::directML: return "directml";
        case WhisperBackend::vulkan: return "vulkan";
        case WhisperBackend::cpu: break;
    }
    return "cpu";
}

// A name without a slash makes dlopen search its usual places, while a joined path is opened
// exactly there. The result is also the key under which bindSpeechLibrary() remembers a build.
std::string pathFor(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty())
        return QFile::encodeName(fileName).toStdString();
    return QFile::encodeName(QDir(folder).filePath(fileName)).toStdString();
}

void* openLibrary(const std::string& path, QString* why = nullptr)
{
    ::dlerror();
    // RTLD_NOW resolves the undefined functions at once, so a build with an unmet dependency fails
    // here and not in the middle of a run. RTLD_LOCAL keeps the builds' equally named symbols out
    // of each other's lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && why) {
        // Read straight after the failure, since a further dl call may replace the text.
        const char* text = ::dlerror();
        *why = text ? QString::fromLocal8Bit(text) : QStringLiteral("cannot open ") + QString::fromStdString(path);
    }
    return handle;
}

// A symbol that is not found leaves a null pointer and raises nothing; the caller decides whether
// that matters.
template <typename Fn>
void lookUp(void* handle, const char* symbol, Fn& into)
{
    into = reinterpret_cast<Fn>(::dlsym(handle, symbol));
}

// The shim's name is tried first, and the engine's own name only when that is absent.
template <typename Fn>
void lookUpEither(void* handle, const char* shimName, const char* engineName, Fn& into)
{
    lookUp(handle, shimName, into);
    if (!into)
        lookUp(handle, engineName, into);
}

}  // namespace

QString speechLibraryFileName(WhisperBackend backend)
{
    return QStringLiteral("libauris-") + QLatin1String(fileWord(backend)) + QStringLiteral(".so");
}

QString speechBackendName(WhisperBackend backend)
{
    return enumName(backend);
}

std::optional<WhisperBackend> speechBackendFromName(const QString& name)
{
    return enumFromName<WhisperBackend>(name);
}

QString speechBackendDisplayName(WhisperBackend backend)
{
    return enumLabel(backend);
}

// Only the order of the numbers counts: resolveSpeechBackend() takes the highest. directML ranks
// below cpu, and availableSpeechBackends() does not offer it.
int speechBackendRank(WhisperBackend backend)
{
    switch (backend) {
        case WhisperBackend::cuda: return 4;
        case WhisperBackend::vulkan: return 3;
        case WhisperBackend::cpu: return 2;
        case WhisperBackend::directML: break;
    }
    return 1;
}

QList<WhisperBackend> availableSpeechBackends(const QString& folder)
{
    QList<WhisperBackend> out;
    // The handles are dropped without dlclose, so a build that opened stays in the process and a
    // later bind of the same file gets it again.
    for (WhisperBackend b : {WhisperBackend::cuda, WhisperBackend::vulkan, WhisperBackend::cpu})
        if (openLibrary(pathFor(folder, speechLibraryFileName(b))))
            out.append(b);
    if (out.isEmpty()) {
        if (!openLibrary(pathFor(folder, QStringLiteral("libauris.so"))))
            return out;
    }
    // Whenever something opened, cpu ends the list even if its own build did not open: with cuda
    // alone the result is cuda, cpu.
    if (!out.contains(WhisperBackend::cpu))
        out.append(WhisperBackend::cpu);
    return out;
}

// Not a cheap query: it opens the builds in the same way and leaves them loaded.
bool speechEngineLibraryAvailable(const QString& folder)
{
    return !availableSpeechBackends(folder).isEmpty();
}

WhisperBackend resolveSpeechBackend(std::optional<WhisperBackend> preferred, const QList<WhisperBackend>& available,
                                    const QList<WhisperBackend>& blocked)
{
    // The blocked list is not consulted for a preferred backend, so an explicit choice also
    // overrides what the guard or the probing ruled out.
    if (preferred && available.contains(*preferred))
        return *preferred;
    std::optional<WhisperBackend> best;
    // With cuda, vulkan and cpu available and cuda blocked, vulkan's 3 beats cpu's 2. If every
    // available backend is blocked, best stays empty and cpu is returned although it may be
    // blocked itself.
    for (WhisperBackend b : available)
        if (!blocked.contains(b) && (!best || speechBackendRank(b) > speechBackendRank(*best)))
            best = b;
    return best.value_or(WhisperBackend::cpu);
}

WhisperBindings bindSpeechLibrary(WhisperBackend backend, const QString& folder)
{
    static std::mutex mutex;
    static std::map<std::string, WhisperBindings> bound;
    const std::string path = pathFor(folder, speechLibraryFileName(backend));
    // Held through opening and binding, so two threads asking for the same build cannot both bind
    // it.
    const std::lock_guard lock(mutex);
    if (const auto it = bound.find(path); it != bound.end())
        return it->second;

    QString why;
    void* handle = openLibrary(path, &why);
    // A failure is not remembered: the next call for this path tries to open it again.
    if (!handle)
        throw SpeechLibraryError(why.toStdString());
    WhisperBindings b;
    // These seven take the same arguments under either name, so a build may leave them to the
    // engine. The functions looked up after them exist under the shim's name alone.
    lookUpEither(handle, "pel_whisper_n_segments", "whisper_full_n_segments", b.nSegments);
    lookUpEither(handle, "pel_whisper_segment_t0", "whisper_full_get_segment_t0", b.segmentT0);
    lookUpEither(handle, "pel_whisper_segment_t1", "whisper_full_get_segment_t1", b.segmentT1);
    lookUpEither(handle, "pel_whisper_segment_text", "whisper_full_get_segment_text", b.segmentText);
    lookUpEither(handle, "pel_whisper_n_tokens", "whisper_full_n_tokens", b.nTokens);
    lookUpEither(handle, "pel_whisper_token_p", "whisper_full_get_token_p", b.tokenP);
    lookUpEither(handle, "pel_whisper_free", "whisper_free", b.free);
    lookUp(handle, "pel_whisper_shim_api_version", b.apiVersion);
    lookUp(handle, "pel_whisper_init_default", b.initDefault);
    lookUp(handle, "pel_whisper_create_default_full_params", b.createParams);
    lookUp(handle, "pel_whisper_destroy_full_params", b.destroyParams);
    lookUp(handle, "pel_whisper_full", b.full);
    lookUp(handle, "pel_whisper_set_language", b.setLanguage);
    lookUp(handle, "pel_whisper_set_threads", b.setThreads);
    lookUp(handle, "pel_whisper_set_temperature", b.setTemperature);
    lookUp(handle, "pel_whisper_set_translate", b.setTranslate);
    lookUp(handle, "pel_whisper_set_max_tokens", b.setMaxTokens);
    lookUp(handle, "pel_whisper_silence_progress", b.silenceProgress);
    lookUp(handle, "pel_whisper_backend_name", b.backendName);
    lookUp(handle, "pel_whisper_init_with_gpu", b.initWithGpu);
    lookUp(handle, "pel_whisper_last_error", b.lastError);

    // initWithGpu and lastError are left out because a build may lack them; code that calls those
    // two must test for null first.
    const std::pair<const void*, const char*> required[] = {
        {reinterpret_cast<const void*>(b.nSegments), "pel_whisper_n_segments"},
        {reinterpret_cast<const void*>(b.segmentT0), "pel_whisper_segment_t0"},
        {reinterpret_cast<const void*>(b.segmentT1), "pel_whisper_segment_t1"},
        {reinterpret_cast<const void*>(b.segmentText), "pel_whisper_segment_text"},
        {reinterpret_cast<const void*>(b.nTokens), "pel_whisper_n_tokens"},
        {reinterpret_cast<const void*>(b.tokenP), "pel_whisper_token_p"},
        {reinterpret_cast<const void*>(b.free), "pel_whisper_free"},
        {reinterpret_cast<const void*>(b.apiVersion), "pel_whisper_shim_api_version"},
        {reinterpret_cast<const void*>(b.initDefault), "pel_whisper_init_default"},
        {reinterpret_cast<const void*>(b.createParams), "pel_whisper_create_default_full_params"},
        {reinterpret_cast<const void*>(b.destroyParams), "pel_whisper_destroy_full_params"},
        {reinterpret_cast<const void*>(b.full), "pel_whisper_full"},
        {reinterpret_cast<const void*>(b.setLanguage), "pel_whisper_set_language"},
        {reinterpret_cast<const void*>(b.setThreads), "pel_whisper_set_threads"},
        {reinterpret_cast<const void*>(b.setTemperature), "pel_whisper_set_temperature"},
        {reinterpret_cast<const void*>(b.setTranslate), "pel_whisper_set_translate"},
        {reinterpret_cast<const void*>(b.setMaxTokens), "pel_whisper_set_max_tokens"},
        {reinterpret_cast<const void*>(b.silenceProgress), "pel_whisper_silence_progress"},
        {reinterpret_cast<const void*>(b.backendName), "pel_whisper_backend_name"},
    };
    // Runs before the table is stored, so the map never holds one with a required pointer missing.
    // The message gives the shim's name even where the engine's name was tried too.
    for (const auto& [fn, name] : required)
        if (!fn)
            throw SpeechLibraryError(speechLibraryFileName(backend).toStdString() + ": undefined symbol: " + name);
    bound.emplace(path, b);
    return b;
}

// Joins name, size and modification time in seconds for each file found: 1200 bytes changed at
// 5000 ms give "auris-vulkan:1200:5". The fixed order of names keeps the text equal between runs,
// and a replaced file of another size or time alters it. With no folder or no files the result is
// empty.
QString speechNativesVersion(const QString& executableFolder)
{
    if (executableFolder.isEmpty())
        return {};
    QStringList entries;
    for (const char* name : {"auris-vulkan", "auris-cpu", "auris-cuda"}) {
        const QFileInfo info(QDir(executableFolder).filePath(QLatin1String(name) + QStringLiteral(".dll")));
        if (!info.isFile())
            continue;
        entries.append(QStringLiteral("%1:%2:%3")
                           .arg(QLatin1String(name))
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch() / 1000));
    }
    return entries.join(u'|');
}

std::optional<QMap<QString, QString>> speechProbeEnvironment(const QProcessEnvironment& environment)
{
    const QString path = environment.value(QStringLiteral("PEL_APPIMAGE_LD_LIBRARY_PATH"));
    // An unset variable and an empty one both read as empty, so in either case there is no
    // override for the child.
    if (path.isEmpty())
        return std::nullopt;
    return QMap<QString, QString>{{QStringLiteral("LD_LIBRARY_PATH"), path}};
}

}  // namespace pel
