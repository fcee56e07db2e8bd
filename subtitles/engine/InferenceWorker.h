// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speech recognition runs in a worker thread of its own ("pel-inference"),
// the only place that calls the speech library. The interface side sends one
// request at a time per caller and awaits its one reply.

#include "subtitles/engine/BackendProber.h"
#include "subtitles/engine/GpuFingerprint.h"
#include "subtitles/engine/SpeechEngine.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>
#include <utility>

namespace pel {

struct InferenceRequest {
    enum class Kind { load, outlook, transcribe, unload };
    Kind kind = Kind::unload;
    ModelProfile profile;
    QString modelPath;
    QString fingerprint;
    std::optional<QString> guardPath;
    QList<WhisperBackend> confirmed;
    QList<float> samples;
    TranscriptionParams params;
    // A transcription names the model it was loaded for: a worker that holds
    // another one refuses it, so parallel jobs never use each other's model.
    std::optional<QString> reuseKey;
};

struct InferenceReply {
    QString kind;  // "load_ok", "load_err", "transcribe_ok", "unload_ok", "outlook_ok", "error"
    std::optional<QString> error;
    std::optional<QList<TranscriptSegment>> segments;
    std::optional<LoadOutlook> outlook;
    // The error is the cause of a SpeechModelUnreadable, raised again on the caller's side.
    bool modelUnreadable = false;
};

// path|profile id|fingerprint|confirmed backend names sorted, joined with ",".
QString inferenceReuseKey(const QString& modelPath, const QString& profileId, const QString& fingerprint,
                          const QList<WhisperBackend>& confirmed);

struct InferenceWorkerOptions {
    QString libraryFolder;    // empty: the loader's path
    QString nativesIdentity;  // speechNativesVersion
    int logicalProcessors = 0;
    int mockDelayMs = 4;
};

// Lives in the worker thread; handles requests in arrival order.
class InferenceWorker : public QObject {
    Q_OBJECT
public:
    explicit InferenceWorker(InferenceWorkerOptions options) : m_options(std::move(options)) {}
    ~InferenceWorker() override;
    InferenceReply handle(const InferenceRequest& request);

private:
    std::unique_ptr<SpeechEngine> createEngine(const InferenceRequest& request);
    InferenceWorkerOptions m_options;
    std::unique_ptr<SpeechEngine> m_engine;
    std::optional<QString> m_key;
    // Size and time of the model file when it was loaded: a file replaced
    // since is loaded again.
    std::optional<std::pair<qint64, QDateTime>> m_stamp;
};

// Everything the interface side needs to prepare a load.
struct SpeechRuntime {
    QString appDataDir;        // empty: no guard and no probing
    QString executableFolder;  // for the natives identity
    GraphicsProbes graphics;
    ProbeSettings probes;  // probes.libraryFolder is also the worker's
    int logicalProcessors = 0;
    int mockDelayMs = 4;
    // Loads profiles without a verified download (a local model under test).
    bool allowUnverifiedProfiles = false;
};

class InferenceClient {
public:
    explicit InferenceClient(SpeechRuntime runtime);
    ~InferenceClient();
    InferenceClient(const InferenceClient&) = delete;
    InferenceClient& operator=(const InferenceClient&) = delete;

    // Gives the reuse key that transcriptions of this load carry.
    QCoro::Task<QString> loadModel(ModelProfile profile, QString modelPath);
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams params,
                                                     std::optional<QString> reuseKey = std::nullopt);
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile profile);
    QCoro::Task<> unloadModel();
    // Unloads and ends the worker; explicit, since a destructor must not wait.
    QCoro::Task<> dispose();

    const std::optional<ModelProfile>& loadedProfile() const { return m_profile; }
    bool workerRunning() const { return m_thread != nullptr; }
    const SpeechRuntime& runtime() const { return m_runtime; }

private:
    QCoro::Task<InferenceReply> send(InferenceRequest request);
    QCoro::Task<QString> processFingerprint();
    void ensureWorker();

    SpeechRuntime m_runtime;
    QString m_natives;
    std::optional<QString> m_fingerprint;
    std::optional<ModelProfile> m_profile;
    std::optional<QString> m_key;
    QThread* m_thread = nullptr;
    InferenceWorker* m_worker = nullptr;
};

// What every screen says when the speech engine library cannot be opened.
inline const QString kSpeechEngineMissingText = QStringLiteral(
    "The speech engine is not installed with this copy of Pelorin, so subtitles cannot be generated. Reinstall "
    "Pelorin with its speech libraries.");

// Why a speech profile cannot be used, or none.
std::optional<QString> speechModelReadinessProblem(const ModelProfile& profile, const QString& libraryFolder = {});

class SpeechEngineService {
public:
    explicit SpeechEngineService(InferenceClient* client) : m_client(client) {}
    QCoro::Task<QString> load(ModelProfile profile, QString modelPath);
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams params,
                                                     std::optional<QString> reuseKey = std::nullopt);
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile profile);

private:
    InferenceClient* m_client;
};

}  // namespace pel
