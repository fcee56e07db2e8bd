// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/InferenceWorker.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPromise>

#include <algorithm>
#include <span>

namespace pel {

namespace {

// Runs speech models on a thread of their own and carries requests and replies between it and the
// callers. SpeechEngineService checks that a profile can be used, InferenceClient gathers the
// guard file, confirmed backends and fingerprint, and send() posts the request to
// InferenceWorker::handle(). The reply's kind string tells success from failure, and the client
// turns load and transcription failures back into exceptions. The loaded engine, its key and its
// file stamp belong to the worker, while the client keeps its own copy of the profile and key. A
// load must succeed before transcribe(), and dispose() unloads the model before it ends the
// thread.
const QString kInferenceTag = QStringLiteral("inference");

QString roleName(ModelRole role)
{
    return enumName(role);
}

// Size and modification time together reveal a model file replaced under the same path, which the
// reuse key cannot show.
std::pair<qint64, QDateTime> fileStamp(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

}  // namespace

// Both the client and the worker build this key, so they must pass the same values. The names are
// sorted: backends named "b" and "a" give "/m/x.bin|p|unknown|a,b" in either order. A change in
// the confirmed backends therefore forces a new load.
QString inferenceReuseKey(const QString& modelPath, const QString& profileId, const QString& fingerprint,
                          const QList<WhisperBackend>& confirmed)
{
    QStringList names;
    for (WhisperBackend b : confirmed)
        names.append(speechBackendName(b));
    names.sort();
    return QStringList{modelPath, profileId, fingerprint, names.join(u',')}.join(u'|');
}

// The client deletes the worker after its thread has finished, so this disposal runs on the
// deleting thread, with no request in progress.
InferenceWorker::~InferenceWorker()
{
    if (m_engine)
        m_engine->dispose();
}

// A role other than ASR throws, a whisper profile with its library present gets the real engine,
// and the rest get the mock, which still counts as a successful load. SpeechEngineService::load()
// turns the mock cases away beforehand, so they are normally reached through InferenceClient
// directly.
std::unique_ptr<SpeechEngine> InferenceWorker::createEngine(const InferenceRequest& request)
{
    const ModelProfile& profile = request.profile;
    if (profile.role != ModelRole::asr)
        throw PelError(
            QStringLiteral("Engine for role %1 not yet wired. Phase 1 ships ASR (whisper.cpp); the rest land "
                           "in follow-up phases. See docs/features/SUBTITLE_AI_GENERATOR.md.")
                .arg(roleName(profile.role)));
    const bool whisper = profile.modelFamily == QLatin1String("whisper");
    if (whisper && speechEngineLibraryAvailable(m_options.libraryFolder)) {
        WhisperEngine::Options options;
        // Without a guard path the option stays empty and the engine runs with no guard.
        if (request.guardPath)
            options.guard.emplace(*request.guardPath, m_options.nativesIdentity);
        options.confirmed = request.confirmed;
        options.processFingerprint = request.fingerprint;
        options.libraryFolder = m_options.libraryFolder;
        options.logicalProcessors = m_options.logicalProcessors;
        auto engine = std::make_unique<WhisperEngine>(std::move(options));
        // Loaded before it is handed over: if this throws, the unique_ptr frees the engine and the
        // worker is left with none.
        engine->load(request.modelPath);
        return engine;
    }
    if (whisper)
        logTagged(kInferenceTag,
                  QStringLiteral("kEngineEnabled but whisper natives not found — using mock. Build/bundle the "
                                 "Tessaly native libs (tessaly-natives workflow) to enable real ASR."));
    else
        logTagged(kInferenceTag,
                  QStringLiteral("ASR profile %1 has family \"%2\", which has no engine yet — using the mock. "
                                 "Pick a whisper model for real transcription.")
                      .arg(profile.profileId, profile.modelFamily));
    return std::make_unique<MockSpeechEngine>(profile, m_options.mockDelayMs);
}

// Standard exceptions become replies here because send() waits for a promise that is finished
// after this returns; one that escaped would leave the caller without an answer.
InferenceReply InferenceWorker::handle(const InferenceRequest& request)
{
    using Kind = InferenceRequest::Kind;
    try {
        switch (request.kind) {
            case Kind::load: {
                const QString key = inferenceReuseKey(request.modelPath, request.profile.profileId, request.fingerprint,
                                                      request.confirmed);
                // Taken before loading, so a file that changes during the load no longer matches
                // the stored stamp and is loaded again next time.
                const std::pair<qint64, QDateTime> stamp = fileStamp(request.modelPath);
                // Reuse needs both key and stamp to match. The same key with a different stamp
                // means the file was replaced, and falls through to a fresh load.
                if (m_engine && m_key == key) {
                    if (m_stamp == stamp) {
                        logLine(QStringLiteral("inference worker"), QStringLiteral("model already loaded, reusing it"));
                        return {QStringLiteral("load_ok"), {}, {}, {}};
                    }
                    logLine(QStringLiteral("inference worker"),
                            QStringLiteral("the model file changed since it was loaded; loading it again"));
                }
                // The old engine goes before the new one is created, so two models are not held at
                // once. Clearing the key and stamp as well means a failed load leaves "no model
                // loaded" rather than a stale match.
                if (m_engine)
                    m_engine->dispose();
                m_engine.reset();
                m_key.reset();
                m_stamp.reset();
                m_engine = createEngine(request);
                m_key = key;
                m_stamp = stamp;
                return {QStringLiteral("load_ok"), {}, {}, {}};
            }
            case Kind::outlook: {
                InferenceReply reply{QStringLiteral("outlook_ok"), {}, {}, {}};
                const ModelProfile& p = request.profile;
                // Profiles that would not reach the whisper engine get a successful reply with an
                // empty outlook, which is not an error.
                if (p.role != ModelRole::asr || p.modelFamily != QLatin1String("whisper") ||
                    !speechEngineLibraryAvailable(m_options.libraryFolder))
                    return reply;
                // A failure inside is logged and still answered with "outlook_ok", because an
                // outlook is advice and the model load does not depend on it.
                try {
                    std::optional<GuardState> guard;
                    if (request.guardPath)
                        guard = WhisperBackendGuard(*request.guardPath, m_options.nativesIdentity).read();
                    reply.outlook = computeLoadOutlook(availableSpeechBackends(m_options.libraryFolder), guard,
                                                       request.confirmed, request.fingerprint);
                } catch (const std::exception& e) {
                    logTagged(kInferenceTag,
                              QStringLiteral("could not work out the load outlook (%1)").arg(errorText(e)));
                }
                return reply;
            }
            case Kind::transcribe: {
                if (!m_engine)
                    return {QStringLiteral("error"), QStringLiteral("no model loaded"), {}, {}};
                // Another caller's load may have replaced the engine since this job loaded its
                // model. Comparing keys stops the audio from being transcribed with the wrong
                // model; a request without a key skips the check.
                if (request.reuseKey && m_key != request.reuseKey)
                    return {QStringLiteral("error"),
                            QStringLiteral("another model is loaded now; load this job's model again"),
                            {},
                            {}};
                // A view into the request's own samples, without a copy. It stays valid because
                // the request outlives the transcribe call.
                const std::span<const float> samples(request.samples.constData(), size_t(request.samples.size()));
                return {QStringLiteral("transcribe_ok"), {}, m_engine->transcribe(samples, request.params), {}};
            }
            case Kind::unload:
                // Unloading with nothing loaded succeeds too.
                if (m_engine)
                    m_engine->dispose();
                m_engine.reset();
                m_key.reset();
                m_stamp.reset();
                return {QStringLiteral("unload_ok"), {}, {}, {}};
        }
    } catch (const SpeechModelUnreadable& e) {
        logLine(QStringLiteral("inference worker error"), errorText(e));
        // The flag lets the client throw SpeechModelUnreadable again on its side. This can happen
        // during transcription as well as loading, hence the two kinds.
        InferenceReply reply{
            request.kind == Kind::load ? QStringLiteral("load_err") : QStringLiteral("error"), e.cause(), {}, {}};
        reply.modelUnreadable = true;
        return reply;
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        logLine(QStringLiteral("inference worker error"), text);
        return {request.kind == Kind::load ? QStringLiteral("load_err") : QStringLiteral("error"), text, {}, {}};
    }
    return {QStringLiteral("error"), QStringLiteral("unknown request"), {}, {}};
}

// The natives version is taken from the stored runtime, since the parameter has already been moved
// from; m_runtime must therefore be declared before m_natives. The one value then serves the guard
// file, the probing and the worker.
InferenceClient::InferenceClient(SpeechRuntime runtime)
    : m_runtime(std::move(runtime)), m_natives(speechNativesVersion(m_runtime.executableFolder))
{}

InferenceClient::~InferenceClient()
{
    // Blocks until the running request has ended, since quit() takes effect when control returns
    // to the event loop. The worker is deleted after that, when its thread can no longer be using
    // it.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
}

// Starts the thread at the first request, and again after dispose(), which leaves both pointers
// null.
void InferenceClient::ensureWorker()
{
    if (m_thread)
        return;
    InferenceWorkerOptions options;
    options.libraryFolder = m_runtime.probes.libraryFolder;
    options.nativesIdentity = m_natives;
    options.logicalProcessors = m_runtime.logicalProcessors;
    options.mockDelayMs = m_runtime.mockDelayMs;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("pel-inference"));
    m_worker = new InferenceWorker(options);
    // This makes queued calls to the worker run on the new thread instead of the creating one.
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

// Requests run one at a time, in the order they were posted, because one thread's event loop
// handles them all. That lets the worker keep its state without locks.
QCoro::Task<InferenceReply> InferenceClient::send(InferenceRequest request)
{
    ensureWorker();
    // Shared between this coroutine and the posted lambda, so it lives as long as either needs it.
    auto promise = std::make_shared<QPromise<InferenceReply>>();
    promise->start();
    InferenceWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, request = std::move(request), promise] {
            promise->addResult(worker->handle(request));
            promise->finish();
        },
        Qt::QueuedConnection);
    const QFuture<InferenceReply> future = promise->future();
    const InferenceReply reply = co_await future;
    co_return reply;
}

QCoro::Task<QString> InferenceClient::processFingerprint()
{
    // Read once per client, and "unknown" is kept like any other result. This is the plain
    // fingerprint without the natives suffix.
    if (!m_fingerprint) {
        const GpuFingerprint fingerprint = co_await GpuFingerprint::read(m_runtime.graphics);
        m_fingerprint = fingerprint.fingerprint;
    }
    co_return QString(*m_fingerprint);
}

QCoro::Task<QString> InferenceClient::loadModel(ModelProfile profile, QString modelPath)
{
#ifndef PEL_TESSALY_LOCAL
    if (!profile.hasVerifiedDownload() && !m_runtime.allowUnverifiedProfiles)
        throw PelError(QStringLiteral("The speech model %1 has no checked download, so it cannot be used. Pick "
                                      "another model in Settings → AI Models.")
                           .arg(profile.displayName));
#endif
    InferenceRequest request;
    request.kind = InferenceRequest::Kind::load;
    // The guard path, backends and fingerprint are settled before the request is posted, so the
    // worker does not wait for probes.
    request.guardPath = prepareGuardFile(m_runtime.appDataDir, m_natives);
    request.confirmed =
        co_await confirmedSpeechBackends(m_runtime.appDataDir, m_runtime.graphics, m_runtime.probes, m_natives);
    request.fingerprint = co_await processFingerprint();
    request.profile = profile;
    request.modelPath = modelPath;
    // Built from the very values placed in the request, so it equals the key the worker stores.
    const QString key = inferenceReuseKey(modelPath, profile.profileId, request.fingerprint, request.confirmed);
    const InferenceReply reply = co_await send(request);
    // Tested before the general case, since both arrive as "load_err" and the flag is what tells
    // them apart.
    if (reply.kind == QLatin1String("load_err") && reply.modelUnreadable)
        throw SpeechModelUnreadable(reply.error.value_or(QString()));
    if (reply.kind == QLatin1String("load_err"))
        throw PelError(reply.error.value_or(QStringLiteral("load failed")));
    // Recorded after success alone. A failed load leaves the earlier values here, but the worker
    // has dropped its engine by then, so a later transcription reports that no model is loaded.
    m_profile = profile;
    m_key = key;
    co_return key;
}

QCoro::Task<QList<TranscriptSegment>> InferenceClient::transcribe(QList<float> samples, TranscriptionParams params,
                                                                  std::optional<QString> reuseKey)
{
    if (!m_profile)
        throw PelError(QStringLiteral("No model loaded. Call loadModel first."));
    if (m_profile->role != ModelRole::asr)
        throw PelError(QStringLiteral("transcribe() requires an ASR model; the loaded profile %1 has role %2.")
                           .arg(m_profile->profileId, roleName(m_profile->role)));
    InferenceRequest request;
    request.kind = InferenceRequest::Kind::transcribe;
    request.samples = std::move(samples);
    request.params = std::move(params);
    // The fallback is the key of this client's latest load, which may belong to another job. A
    // caller that shares the client should pass the key its own loadModel() returned.
    request.reuseKey = reuseKey ? reuseKey : m_key;
    const InferenceReply reply = co_await send(request);
    if (reply.kind == QLatin1String("error") && reply.modelUnreadable)
        throw SpeechModelUnreadable(reply.error.value_or(QString()));
    if (reply.kind == QLatin1String("error"))
        throw PelError(reply.error.value_or(QStringLiteral("transcribe failed")));
    co_return reply.segments.value_or(QList<TranscriptSegment>{});
}

// Gathers the same inputs as loadModel(), so the outlook matches what a load would see. It may
// have to wait for backend probing when no cached verdicts match. Failures are logged and give
// none.
QCoro::Task<std::optional<LoadOutlook>> InferenceClient::loadOutlook(ModelProfile profile)
{
    try {
        InferenceRequest request;
        request.kind = InferenceRequest::Kind::outlook;
        request.guardPath = prepareGuardFile(m_runtime.appDataDir, m_natives);
        request.confirmed =
            co_await confirmedSpeechBackends(m_runtime.appDataDir, m_runtime.graphics, m_runtime.probes, m_natives);
        request.fingerprint = co_await processFingerprint();
        request.profile = profile;
        const InferenceReply reply = co_await send(request);
        if (reply.kind == QLatin1String("outlook_ok"))
            co_return reply.outlook;
    } catch (const std::exception& e) {
        logTagged(kInferenceTag, QStringLiteral("load outlook unavailable (%1)").arg(errorText(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<> InferenceClient::unloadModel()
{
    // With no successful load on record nothing is posted, so this does not start a thread just to
    // unload.
    if (!m_profile)
        co_return;
    InferenceRequest request;
    request.kind = InferenceRequest::Kind::unload;
    co_await send(request);
    m_profile.reset();
    m_key.reset();
}

QCoro::Task<> InferenceClient::dispose()
{
    co_await unloadModel();
    if (!m_thread)
        co_return;
    // The members are cleared before the wait below, so a request made meanwhile starts a new
    // thread instead of posting to the one that is ending, and the destructor does not delete
    // these objects a second time.
    QThread* thread = m_thread;
    InferenceWorker* worker = m_worker;
    m_thread = nullptr;
    m_worker = nullptr;
    // Connected before quit(): an awaited signal connects only once suspended,
    // and a worker that ends first would leave this waiting for ever.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    // The direct connection runs the lambda on the ending thread itself, without relying on
    // another event loop to deliver it.
    QObject::connect(
        thread, &QThread::finished, thread, [ended] { ended->finish(); }, Qt::DirectConnection);
    thread->quit();
    co_await ended->future();
    delete worker;
    delete thread;
}

// None means no objection. Other roles are not judged here; createEngine() refuses them.
std::optional<QString> speechModelReadinessProblem(const ModelProfile& profile, const QString& libraryFolder)
{
    if (profile.role != ModelRole::asr)
        return std::nullopt;
    if (profile.modelFamily != QLatin1String("whisper"))
        return QStringLiteral(
                   "The \"%1\" model has no transcription engine yet — only Whisper models are supported. "
                   "Pick a Whisper model in Settings → AI Models.")
            .arg(profile.displayName);
    if (!speechEngineLibraryAvailable(libraryFolder))
        return kSpeechEngineMissingText;
    return std::nullopt;
}

QCoro::Task<QString> SpeechEngineService::load(ModelProfile profile, QString modelPath)
{
    // Checked before any probing, so an unsupported family or a missing library gives a readable
    // error instead of a load that ends in the mock.
    if (const std::optional<QString> problem =
            speechModelReadinessProblem(profile, m_client->runtime().probes.libraryFolder))
        throw PelError(*problem);
    const QString key = co_await m_client->loadModel(profile, modelPath);
    co_return key;
}

QCoro::Task<QList<TranscriptSegment>> SpeechEngineService::transcribe(QList<float> samples, TranscriptionParams params,
                                                                      std::optional<QString> reuseKey)
{
    const QList<TranscriptSegment> segments =
        co_await m_client->transcribe(std::move(samples), std::move(params), reuseKey);
    co_return segments;
}

QCoro::Task<std::optional<LoadOutlook>> SpeechEngineService::loadOutlook(ModelProfile profile)
{
    // A profile that cannot be loaded has no outlook, and returning here also avoids probing for
    // it.
    if (speechModelReadinessProblem(profile, m_client->runtime().probes.libraryFolder))
        co_return std::nullopt;
    try {
        const std::optional<LoadOutlook> outlook = co_await m_client->loadOutlook(profile);
        co_return outlook;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

}  // namespace pel
