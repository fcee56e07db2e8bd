// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetches a catalogue profile's files into its folder, resuming from the
// ".partial" file with a range request and checking every file against its
// pinned SHA-256 before it takes its final name. Each transfer runs in a
// thread of its own ("model-download") with its own network manager; the
// service on the interface thread steers it with small messages.

#include "core/net/OutboundAddress.h"
#include "core/types/FreeSpaceCheck.h"
#include "core/types/PelError.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/models/ModelEnums.h"
#include "subtitles/models/InstalledModels.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class NotificationSink;
class PreferencesAccess;

// An HTTP failure of a model transfer (refused address, bad status, stop).
class ModelHttpError : public PelError {
public:
    using PelError::PelError;
};

// The body stalled past the inactivity limit.
class ModelDownloadTimeout : public PelError {
public:
    using PelError::PelError;
};

struct ModelDownloadEvent {
    QString profileId;
    qint64 received = 0;
    qint64 expected = 0;  // 0: unknown
    ModelDownloadStatus status = ModelDownloadStatus::starting;
    std::optional<QString> error;  // only with `errored`
    friend bool operator==(const ModelDownloadEvent&, const ModelDownloadEvent&) = default;
};

// True when the address must not be fetched at all.
bool isModelDownloadUrlBlocked(const std::optional<QString>& url);

// Lower-case hex SHA-256 of a file, streamed in a short-lived pool thread.
QCoro::Task<QString> sha256OfFile(QString path);
QString sha256OfFileSync(const QString& path);  // throws PelError when unreadable

// How transfers reach the network; tests point these at their fake.
struct ModelTransferOptions {
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds stallTimeout{60000};
    std::chrono::milliseconds progressInterval{200};
    std::chrono::milliseconds unexpectedStopWait{500};
    // Each hop (the address and every redirect) must be https and pass these.
    net::OutboundRules rules = {};
    QList<QSslCertificate> extraCaCertificates;
};

// One message of a transfer to its handle.
struct DownloadMessage {
    QString tag;  // "head", "progress", "done", "cancelled", "error"
    int status = 0;
    qint64 contentLength = -1;
    qint64 count = 0;
    bool timeout = false;
    QString text;
};

class ModelDownloadWorker;

// The interface-side end of one transfer.
class DownloadWorkerHandle : public QObject {
    Q_OBJECT
public:
    struct Head {
        int status = 0;
        qint64 contentLength = -1;
    };
    static std::unique_ptr<DownloadWorkerHandle> spawn(const QString& url, const QString& partialPath, qint64 offset,
                                                       const ModelTransferOptions& options);
    ~DownloadWorkerHandle() override;

    QCoro::Task<Head> head();
    QCoro::Task<qint64> finished();
    void go(qint64 offset);
    void stop();
    void cancel();
    // Later failures of both results are ignored; the thread ends on its own.
    void dispose();

    std::function<void(qint64)> onProgress;
    // Fails both results with this instead of a cancel (the space ran out).
    std::optional<FreeSpaceCheck> insufficientSpace;
    QString spaceFolder;

private:
    DownloadWorkerHandle() = default;
    void receive(const DownloadMessage& message);
    void workerEnded();
    void exited();
    void failBoth(std::exception_ptr error);
    struct State;
    std::shared_ptr<State> m_state;
    QPointer<QThread> m_thread;
    ModelDownloadWorker* m_worker = nullptr;  // cleared here before its thread is told to stop
    std::chrono::milliseconds m_stopWait{500};
};

using FreeSpaceQuery = std::function<QCoro::Task<FreeSpaceCheck>(QString folder, qint64 bytes)>;

class ModelDownloadService : public QObject {
    Q_OBJECT
public:
    ModelDownloadService(QString appDataDir, PreferencesAccess* preferences, ModelAuditHook audit = {},
                         NotificationSink* notifications = nullptr, ModelTransferOptions options = {},
                         FreeSpaceQuery freeSpace = {});
    ~ModelDownloadService() override;

    // Downloads every file of the profile; gives the primary file's path.
    QCoro::Task<QString> start(ModelProfile profile);
    // Waits for the running download of a profile (the generation queue joins
    // one a model row started); none when the profile is not downloading.
    QCoro::Task<std::optional<QString>> join(QString profileId);
    void cancel(const QString& profileId);
    bool isActive(const QString& profileId) const { return m_active.contains(profileId); }

signals:
    void event(const pel::ModelDownloadEvent& event);

private:
    struct Active;
    QCoro::Task<QString> downloadProfile(std::shared_ptr<Active> active);
    QCoro::Task<QString> downloadFile(std::shared_ptr<Active> active, qint64 base, QString sha256, QString name,
                                      QString url);
    QCoro::Task<QString> verifyAndFinish(std::shared_ptr<Active> active, QString partial, QString finalPath,
                                         QString sha256);
    void emitEvent(const Active& active, ModelDownloadStatus status, std::optional<QString> error = std::nullopt);

    QString m_appDataDir;
    PreferencesAccess* m_preferences;
    ModelAuditHook m_audit;
    NotificationSink* m_notifications;
    ModelTransferOptions m_options;
    FreeSpaceQuery m_freeSpace;
    QHash<QString, std::shared_ptr<Active>> m_active;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel

Q_DECLARE_METATYPE(pel::ModelDownloadEvent)
Q_DECLARE_METATYPE(pel::DownloadMessage)
