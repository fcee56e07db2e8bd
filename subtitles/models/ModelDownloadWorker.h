// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The thread side of one model file transfer: it sends the request, reports
// the answer's head, and writes the body into the ".partial" file only once
// told where to start ("go"), or drops it ("stop", "cancel").

#include "core/work/CancelSignal.h"
#include "subtitles/models/ModelDownload.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

namespace pel {

class ModelDownloadWorker : public QObject {
    Q_OBJECT
public:
    ModelDownloadWorker(QString url, QString partialPath, qint64 startOffset, ModelTransferOptions options);
    ~ModelDownloadWorker() override;

    void run();
    void go(qint64 offset);
    void stop();
    void cancel();
    // Set on the worker's thread just before it says it ended; read from others.
    bool hasEnded() const { return m_ended.load(); }

signals:
    void message(const pel::DownloadMessage& message);
    void decided();
    void ended();

private:
    QCoro::Task<> transfer();
    bool takeChunk(const QByteArray& chunk);
    void writeChunk(const QByteArray& chunk);

    QString m_url;
    QString m_partialPath;
    qint64 m_startOffset;
    ModelTransferOptions m_options;
    std::shared_ptr<CancelSignal> m_httpCancel;
    std::optional<QCoro::Task<>> m_task;
    bool m_decided = false;
    bool m_writing = false;  // "go" came
    bool m_cancelled = false;
    bool m_headSent = false;
    bool m_writeFailed = false;
    QString m_writeError;
    QByteArray m_held;  // body that came before the decision
    QFile m_file;
    qint64 m_count = 0;
    QElapsedTimer m_sinceProgress;
    std::atomic<bool> m_ended{false};
};

}  // namespace pel
