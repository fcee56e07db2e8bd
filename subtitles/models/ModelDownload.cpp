// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelDownload.h"

#include "core/fs/DiskSpace.h"
#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/notify/NotificationSink.h"
#include "subtitles/models/ModelFailures.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/models/ModelDownloadWorker.h"
#include "subtitles/models/ModelTerms.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <unistd.h>

#include <openssl/evp.h>

namespace pel {

namespace {

// Fetches a model's files over https into its profile folder and lets a file take its final name
// only once its SHA-256 matches. The service runs one download per profile: downloadProfile() goes
// through the files, and downloadFile() resumes, retries and verifies each of them. Each transfer
// runs in a worker on its own thread, which reports by queued messages to a handle on the caller's
// thread, where they settle two futures: the answer's head and the final count. After a head the
// worker keeps chunks in memory until it hears go(), stop() or cancel(), so each head needs one of
// these.
constexpr qint64 kSpaceCheckStep = 67108864;  // 64 MiB
const QString kStalledText = QStringLiteral("model download stalled (no data for 60s)");

}  // namespace

// Judges the text of the address alone and looks up no name; true means refuse. Missing, empty,
// malformed and host-less addresses count as blocked, so a caller needs no checks of its own. It
// runs before each attempt in downloadFile() and again in the worker's hop check.
bool isModelDownloadUrlBlocked(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return true;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return true;
    // Models are only fetched over https (every redirect hop too): a digest
    // pins the bytes, but not what a plain-text hop could be made to answer.
    if (url.scheme().toLower() != QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return true;
    static const QStringList exact{QStringLiteral("169.254.169.254"),
                                   QStringLiteral("localhost"),
                                   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("::1"),
                                   QStringLiteral("metadata.google.internal"),
                                   QStringLiteral("metadata.azure.com")};
    if (exact.contains(host))
        return true;
    if (host.startsWith(QLatin1String("169.254.")) || host.startsWith(QLatin1String("10.")) ||
        host.startsWith(QLatin1String("192.168.")))
        return true;
    static const QRegularExpression private172(QStringLiteral("^172\\.(1[6-9]|2[0-9]|3[01])\\."));
    return private172.match(host).hasMatch();
}

// Reads the file in blocks, so memory use does not grow with the model, and throws PelError when
// it cannot be opened or read. It blocks for the whole read; sha256OfFile() is the form for
// coroutines. An empty file is no error and gives the digest of no bytes.
QString sha256OfFileSync(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw PelError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    // OpenSSL's digest uses the processor's SHA instructions where it has them,
    // several times the speed of Qt's portable one on multi-gigabyte models.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw PelError(QStringLiteral("Could not start a SHA-256 digest"));
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw PelError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // 32 digest bytes become 64 lowercase hex digits. Callers compare this as plain text, so an
    // expected digest has to be lowercase too.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// Hashing gigabytes would hold up the awaiting thread, so the work goes to a pool thread. The path
// is taken by value because the coroutine outlives the call that started it.
QCoro::Task<QString> sha256OfFile(QString path)
{
    std::function<QString()> digest = [path] {
        QThread::currentThread()->setObjectName(QStringLiteral("model-sha256"));
        return sha256OfFileSync(path);
    };
    const QString hex = co_await runInPool(std::move(digest));
    co_return hex;
}

// --- the transfer thread ---

ModelDownloadWorker::ModelDownloadWorker(QString url, QString partialPath, qint64 startOffset,
                                         ModelTransferOptions options)
    : m_url(std::move(url)),
      m_partialPath(std::move(partialPath)),
      m_startOffset(startOffset),
      m_options(std::move(options)),
      m_httpCancel(std::make_shared<CancelSignal>())
{}

ModelDownloadWorker::~ModelDownloadWorker() = default;

// Called by the thread's started signal, so transfer() begins on the worker's own thread. The task
// is kept in a member so that the coroutine lives as long as the worker.
void ModelDownloadWorker::run()
{
    m_task.emplace(transfer());
}

// The decision to write, made once: a later go() or stop() changes nothing, and a go() after
// cancel() never opens the file. An offset of 0 truncates the partial file, a higher one appends
// to it, so the offset must equal the file's present size.
void ModelDownloadWorker::go(qint64 offset)
{
    if (m_decided)
        return;
    m_decided = true;
    m_writing = true;
    // Started before the held data is written, because writeChunk() reads this timer.
    m_sinceProgress.start();
    m_file.setFileName(m_partialPath);
    const QIODevice::OpenMode mode =
        offset < 1 ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append);
    if (!m_file.open(mode)) {
        m_writeFailed = true;
        m_writeError = m_file.errorString();
        // Ends the request early; transfer() then reports the stored write error as the reason.
        m_httpCancel->cancel();
    } else if (!m_held.isEmpty()) {
        writeChunk(m_held);
        m_held.clear();
    }
    // Sent last, since transfer() may be waiting for it and closes the file as soon as it goes on.
    // The held chunks must be written by then.
    emit decided();
}

// Declines the body after a head that is of no use, such as a 404. No file is opened, and as
// m_cancelled stays false the transfer ends as "done" with a count of 0.
void ModelDownloadWorker::stop()
{
    if (m_decided)
        return;
    m_decided = true;
    m_held.clear();
    m_httpCancel->cancel();
    emit decided();
}

// Works at any point of the transfer. Before the decision it drops the held chunks and releases a
// waiting transfer(); after it, what has been written stays in the partial file for a later
// resume.
void ModelDownloadWorker::cancel()
{
    m_cancelled = true;
    m_httpCancel->cancel();
    if (!m_decided) {
        m_decided = true;
        m_held.clear();
        emit decided();
    }
}

// A short write counts as a failure, and its bytes are not added to m_count. That count covers
// this transfer alone: the resume offset is added by the service. Progress messages are held to
// one per progressInterval, so that small chunks do not flood the receiving thread.
void ModelDownloadWorker::writeChunk(const QByteArray& chunk)
{
    if (m_writeFailed)
        return;
    if (m_file.write(chunk) != chunk.size()) {
        m_writeFailed = true;
        m_writeError = m_file.errorString();
        m_httpCancel->cancel();
        return;
    }
    m_count += chunk.size();
    if (m_sinceProgress.elapsed() >= m_options.progressInterval.count()) {
        m_sinceProgress.restart();
        emit message(DownloadMessage{QStringLiteral("progress"), 0, -1, m_count, false, {}});
    }
}

// Receives the body from the HTTP client; false says that no more is wanted. Until the decision
// the chunks are only collected, because whether they are to be appended, written from the start
// or dropped depends on the status, which the service judges on another thread.
bool ModelDownloadWorker::takeChunk(const QByteArray& chunk)
{
    if (m_cancelled || m_writeFailed)
        return false;
    if (!m_decided) {
        m_held += chunk;
        return true;
    }
    if (!m_writing)
        return false;
    writeChunk(chunk);
    return !m_writeFailed;
}

// Runs the whole request and ends with exactly one closing message, "cancelled", "error" or
// "done", followed by ended(). Failures are caught and turned into that message, because an
// exception could not reach the handle on its thread.
QCoro::Task<> ModelDownloadWorker::transfer()
{
    net::HttpClientOptions options;
    options.timeouts.connect = m_options.connectTimeout;
    options.timeouts.receive = m_options.stallTimeout;
    options.maxRedirects = 5;
    options.extraCaCertificates = m_options.extraCaCertificates;
    options.userAgent = "pel/ai-download";
    const net::OutboundRules rules = m_options.rules;
    // Applied to redirect targets as well as to the first address; a returned text is the reason
    // for refusing that hop. The rules are copied into the lambda, so it does not depend on the
    // worker's options.
    options.hopCheck = [rules](const QUrl& hop) -> std::optional<QString> {
        if (hop.scheme().toLower() != QLatin1String("https"))
            return QStringLiteral("model downloads use https only");
        if (isModelDownloadUrlBlocked(hop.toString()))
            return QStringLiteral("Blocked model download URL (must be http/https to a public host)");
        return net::checkOutboundAddress(hop, rules);
    };
    auto client = std::make_unique<net::HttpClient>(options);

    net::HttpRequest request;
    request.url = QUrl(m_url);
    // An offset of 300 asks for "bytes=300-", the rest of the file. Without an offset no header is
    // sent and the whole file is asked for.
    if (m_startOffset > 0)
        request.headers.append({"Range", "bytes=" + QByteArray::number(m_startOffset) + "-"});
    request.cancel = m_httpCancel;
    request.onHead = [this](const net::HttpResponse& head) {
        bool ok = false;
        // A missing or unreadable length is passed on as -1, which downloadFile() takes as
        // unknown.
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
        m_headSent = true;
        emit message(DownloadMessage{QStringLiteral("head"), head.status, ok ? length : -1, 0, false, {}});
    };
    request.sink = [this](const QByteArray& chunk) { return takeChunk(chunk); };

    std::optional<QString> failure;
    bool timedOut = false;
    try {
        co_await client->send(request);
    } catch (const net::HttpTransportError& e) {
        // Only this kind of error is marked as a timeout, which the handle turns into
        // ModelDownloadTimeout, the one failure downloadFile() retries. A cancelled request is no
        // failure in itself: the flags checked below tell why it was cancelled.
        if (e.type() == net::HttpTransportError::Type::receiveTimeout) {
            timedOut = true;
            failure = kStalledText;
        } else if (e.type() != net::HttpTransportError::Type::cancelled) {
            failure = e.toString();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    client.reset();
    // The whole answer may be in before the handle decided what to do with it.
    if (!m_decided && m_headSent && !failure)
        co_await qCoro(this, &ModelDownloadWorker::decided);
    // Must come before the closing message: the service hashes the partial file, or opens it again
    // for a retry, as soon as that message arrives.
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    if (m_writeFailed && !failure)
        failure = QStringLiteral("could not write %1: %2").arg(m_partialPath, m_writeError);
    // A cancel wins over a failure, so an error raised while stopping is not shown as one. For
    // "done" the count is 0 when nothing was to be written.
    DownloadMessage last;
    if (m_cancelled)
        last = {QStringLiteral("cancelled"), 0, -1, m_count, false, {}};
    else if (failure)
        last = {QStringLiteral("error"), 0, -1, m_count, timedOut, *failure};
    else
        last = {QStringLiteral("done"), 0, -1, m_writing ? m_count : 0, false, {}};
    // The message goes out before ended(), and queued events for one receiver keep their order, so
    // the handle sees the result before it lets go of the worker. The flag is set before the
    // signal because dispose() connects first and reads the flag afterwards; that way it learns of
    // the end by one or the other.
    emit message(last);
    m_ended = true;
    emit ended();
}

// --- the handle ---

struct DownloadWorkerHandle::State {
    QPromise<Head> head;
    QPromise<qint64> finished;
    bool headSettled = false;
    bool finishedSettled = false;
    bool disposed = false;
};

// Makes the worker and its thread and starts the request at once. The caller then awaits head(),
// answers with go(), stop() or cancel(), and awaits finished(). The signals are connected before
// the thread starts, so none can be missed.
std::unique_ptr<DownloadWorkerHandle> DownloadWorkerHandle::spawn(const QString& url, const QString& partialPath,
                                                                  qint64 offset, const ModelTransferOptions& options)
{
    std::unique_ptr<DownloadWorkerHandle> handle(new DownloadWorkerHandle);
    handle->m_state = std::make_shared<State>();
    handle->m_state->head.start();
    handle->m_state->finished.start();
    handle->m_stopWait = options.unexpectedStopWait;
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("model-download"));
    auto* worker = new ModelDownloadWorker(url, partialPath, offset, options);
    worker->moveToThread(thread);
    handle->m_thread = thread;
    handle->m_worker = worker;
    connect(worker, &ModelDownloadWorker::message, handle.get(), &DownloadWorkerHandle::receive, Qt::QueuedConnection);
    // Only this thread stops the worker's thread, and only after it has let go of
    // the worker: the worker is deleted on its own thread as that thread ends,
    // so a call made here after the end would reach a deleted object.
    connect(worker, &ModelDownloadWorker::ended, handle.get(), &DownloadWorkerHandle::workerEnded,
            Qt::QueuedConnection);
    connect(thread, &QThread::started, worker, &ModelDownloadWorker::run);
    // The worker goes with its thread; the thread object with the event loop that made it.
    connect(
        thread, &QThread::finished, thread, [worker] { delete worker; }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, handle.get(), &DownloadWorkerHandle::exited, Qt::QueuedConnection);
    thread->start();
    return handle;
}

DownloadWorkerHandle::~DownloadWorkerHandle()
{
    dispose();
}

// May be called repeatedly; only the first call acts. Setting the flag first keeps messages still
// in the queue from being handled, and failing both promises releases whoever is waiting on them.
// It does not wait for the thread to end.
void DownloadWorkerHandle::dispose()
{
    if (!m_state || m_state->disposed)
        return;
    m_state->disposed = true;
    failBoth(std::make_exception_ptr(ModelHttpError(QStringLiteral("model download disposed"))));
    // A transfer still running is told to end; its thread then stops by itself
    // when the worker has ended, since this handle will not be there to hear it.
    if (m_thread && m_worker) {
        QThread* thread = m_thread.data();
        connect(m_worker, &ModelDownloadWorker::ended, thread, &QThread::quit, Qt::DirectConnection);
        if (m_worker->hasEnded())
            thread->quit();
        else
            QMetaObject::invokeMethod(m_worker, &ModelDownloadWorker::cancel, Qt::QueuedConnection);
    }
    m_worker = nullptr;
    m_thread = nullptr;
}

// Clears the pointer before asking the thread to quit, so a later go(), stop() or cancel() from
// this side does nothing instead of reaching a worker about to be deleted.
void DownloadWorkerHandle::workerEnded()
{
    m_worker = nullptr;
    if (m_thread)
        m_thread->quit();
}

// Gives the status and length, or throws what failBoth() stored if the request failed before its
// head came. The future is copied out first, so nothing of the handle is touched after the wait.
QCoro::Task<DownloadWorkerHandle::Head> DownloadWorkerHandle::head()
{
    const QFuture<Head> future = m_state->head.future();
    const Head h = co_await future;
    co_return h;
}

QCoro::Task<qint64> DownloadWorkerHandle::finished()
{
    const QFuture<qint64> future = m_state->finished.future();
    const qint64 n = co_await future;
    co_return n;
}

// Calls into the worker are queued, so they run on its thread in the order made here and its
// fields need no lock. The same holds for stop() and cancel().
void DownloadWorkerHandle::go(qint64 offset)
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker, offset] { w->go(offset); }, Qt::QueuedConnection);
}

void DownloadWorkerHandle::stop()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, &ModelDownloadWorker::stop, Qt::QueuedConnection);
}

void DownloadWorkerHandle::cancel()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, &ModelDownloadWorker::cancel, Qt::QueuedConnection);
}

// Fails whatever is still open and leaves a settled promise as it is. After a head has arrived, an
// error therefore reaches only finished().
void DownloadWorkerHandle::failBoth(std::exception_ptr error)
{
    State& s = *m_state;
    if (!s.headSettled) {
        s.headSettled = true;
        s.head.setException(error);
        s.head.finish();
    }
    if (!s.finishedSettled) {
        s.finishedSettled = true;
        s.finished.setException(error);
        s.finished.finish();
    }
}

// Runs on the handle's thread and turns the worker's messages into settled promises. A "cancelled"
// end gives a normal count, not an exception, so the service has to look at its own flag to tell a
// cancel from a full transfer.
void DownloadWorkerHandle::receive(const DownloadMessage& m)
{
    State& s = *m_state;
    if (s.disposed)
        return;
    if (m.tag == QLatin1String("head")) {
        if (!s.headSettled) {
            s.headSettled = true;
            s.head.addResult(Head{m.status, m.contentLength});
            s.head.finish();
        }
    } else if (m.tag == QLatin1String("progress")) {
        if (onProgress)
            onProgress(m.count);
    } else if (m.tag == QLatin1String("done") || m.tag == QLatin1String("cancelled")) {
        // The background space check stops a transfer by cancelling it; this turns that cancel
        // back into the real reason.
        if (insufficientSpace) {
            failBoth(std::make_exception_ptr(DiskSpaceException(spaceFolder, *insufficientSpace)));
            return;
        }
        if (!s.headSettled)
            failBoth(std::make_exception_ptr(ModelHttpError(QStringLiteral("model download stopped unexpectedly"))));
        if (!s.finishedSettled) {
            s.finishedSettled = true;
            s.finished.addResult(m.count);
            s.finished.finish();
        }
    } else if (m.tag == QLatin1String("error")) {
        if (m.timeout)
            failBoth(std::make_exception_ptr(ModelDownloadTimeout(m.text)));
        else
            failBoth(std::make_exception_ptr(ModelHttpError(m.text)));
    }
}

// A guard against a thread that ends without a closing message, which would leave the awaiting
// code waiting forever. The delay lets messages already queued arrive first; if they have settled
// the promises, failBoth() changes nothing. The timer goes with the handle.
void DownloadWorkerHandle::exited()
{
    m_thread = nullptr;
    m_worker = nullptr;
    const std::shared_ptr<State> state = m_state;
    QTimer::singleShot(m_stopWait, this, [this, state] {
        if (!state->disposed)
            failBoth(std::make_exception_ptr(ModelHttpError(QStringLiteral("model download stopped unexpectedly"))));
    });
}

// --- the service ---

struct ModelDownloadService::Active {
    ModelProfile profile;
    qint64 received = 0;
    qint64 expected = 0;
    bool cancelled = false;
    std::function<void()> cancelTransfer;
    int stalls = 0;
    QPromise<QString> result;
};

ModelDownloadService::ModelDownloadService(QString appDataDir, PreferencesAccess* preferences, ModelAuditHook audit,
                                           NotificationSink* notifications, ModelTransferOptions options,
                                           FreeSpaceQuery freeSpace)
    : m_appDataDir(std::move(appDataDir)),
      m_preferences(preferences),
      m_audit(std::move(audit)),
      m_notifications(notifications),
      m_options(std::move(options)),
      m_freeSpace(std::move(freeSpace))
{
    // DownloadMessage travels between threads by queued connection, which needs its type known to
    // Qt.
    qRegisterMetaType<pel::ModelDownloadEvent>();
    qRegisterMetaType<pel::DownloadMessage>();
    if (!m_freeSpace)
        m_freeSpace = [](QString folder, qint64 bytes) { return checkFreeSpace(std::move(folder), bytes); };
}

ModelDownloadService::~ModelDownloadService()
{
    *m_alive = false;
}

void ModelDownloadService::emitEvent(const Active& a, ModelDownloadStatus status, std::optional<QString> error)
{
    emit event(ModelDownloadEvent{a.profile.profileId, a.received, a.expected, status, std::move(error)});
}

// An unknown or finished profile is ignored. The flag is set even when no transfer can be told
// yet, for instance while the head is awaited; downloadFile() reads it before letting the worker
// write. The event goes out at once, ahead of the worker's end.
void ModelDownloadService::cancel(const QString& profileId)
{
    const auto it = m_active.constFind(profileId);
    if (it == m_active.constEnd())
        return;
    Active& a = **it;
    a.cancelled = true;
    if (a.cancelTransfer)
        a.cancelTransfer();
    emitEvent(a, ModelDownloadStatus::cancelled);
}

// Waits for a download started elsewhere and gives its path or throws its error; no value means
// that none is running. The future is taken before the wait, so removal of the entry from m_active
// does no harm.
QCoro::Task<std::optional<QString>> ModelDownloadService::join(QString profileId)
{
    const auto it = m_active.constFind(profileId);
    if (it == m_active.constEnd())
        co_return std::nullopt;
    const QFuture<QString> future = (*it)->result.future();
    const QString path = co_await future;
    co_return path;
}

// Refuses a second download of the same profile, unaccepted terms and a profile without a pinned
// address and digest, all before anything is registered or announced. Afterwards the result goes
// both to this caller and, through the promise, to everyone in join().
QCoro::Task<QString> ModelDownloadService::start(ModelProfile profile)
{
    if (m_active.contains(profile.profileId))
        throw PelError(QStringLiteral("Download already running for ") + profile.profileId);
    if (!m_preferences || !modelTermsAccepted(*m_preferences, profile))
        if (needsTermsAcceptance(profile))
            throw ModelTermsRequired(profile.displayName, profile.license);
    if (!profile.hasVerifiedDownload())
        throw PelError(
            QStringLiteral("Profile %1 is not ready to ship — missing pinned URL or sha256").arg(profile.profileId));

    auto active = std::make_shared<Active>();
    active->profile = profile;
    active->result.start();
    m_active.insert(profile.profileId, active);
    // A copy of the shared flag: the service may be destroyed during a wait, and its members could
    // then not be asked.
    const std::shared_ptr<bool> alive = m_alive;

    QString path;
    std::exception_ptr failure;
    try {
        path = co_await downloadProfile(active);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw PelError(QStringLiteral("download cancelled"));
    if (!failure) {
        // Makes the last event show a full bar, even where the size had only been estimated.
        active->received = active->expected;
        emitEvent(*active, ModelDownloadStatus::done);
        if (m_notifications) {
            // A notification that fails is logged and no more, since the model is already in
            // place.
            try {
                QVariantMap details;
                details.insert(QStringLiteral("model"), profile.displayName);
                details.insert(QStringLiteral("profile_id"), profile.profileId);
                const QString eventName = QStringLiteral("modelDownloadComplete");
                co_await m_notifications->notify(eventName, details);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("ModelDownloadService"), QStringLiteral("notification failed: ") + errorText(e));
            }
        }
    } else {
        // Rethrown only to sort it by type. A cancel sends nothing here because its event has
        // already gone out. The mismatch has to be caught before std::exception to get its own
        // text.
        try {
            std::rethrow_exception(failure);
        } catch (const ModelDownloadCancelled&) {
        } catch (const ModelChecksumMismatch&) {
            emitEvent(*active, ModelDownloadStatus::errored, ModelChecksumMismatch::kStatusText);
        } catch (const std::exception& e) {
            emitEvent(*active, ModelDownloadStatus::errored, errorText(e));
        } catch (...) {
            emitEvent(*active, ModelDownloadStatus::errored, QStringLiteral("unknown failure"));
        }
    }
    // Asked again because the notification was another wait. The entry goes before the promise is
    // settled, so code resumed by join() can start the same profile anew.
    if (*alive)
        m_active.remove(profile.profileId);
    if (failure) {
        active->result.setException(failure);
        active->result.finish();
        std::rethrow_exception(failure);
    }
    active->result.addResult(path);
    active->result.finish();
    co_return path;
}

// Gives the path of the single file, or of the primary one when the profile lists several. Files
// are fetched one after another, and the first failure ends the whole download; files finished
// before it stay and are recognised by their digest next time.
QCoro::Task<QString> ModelDownloadService::downloadProfile(std::shared_ptr<Active> active)
{
    const ModelProfile& profile = active->profile;
    emitEvent(*active, ModelDownloadStatus::starting);
    const QString folder = profileFolder(m_appDataDir, profile.profileId);
    QDir().mkpath(folder);
    const qint64 size = modelDisplaySize(profile);
    // A size of 0 is unknown, so there is nothing to check against yet; downloadFile() checks
    // again once the server has named a length.
    if (size > 0) {
        const FreeSpaceCheck check = co_await m_freeSpace(folder, size);
        if (!check.fits)
            throw DiskSpaceException(folder, check);
    }
    active->expected = size;
    if (profile.files.isEmpty()) {
        const QString path =
            co_await downloadFile(active, 0, profile.sha256.value_or(QString()), *profile.hfFile, *profile.downloadUrl);
        co_return path;
    }
    // Bytes of the files already finished, so that progress runs on across files: after one of 100
    // bytes, a second of 50 moves from 100 to 150.
    qint64 base = 0;
    for (const ModelFile& f : profile.files) {
        const QString finalPath = co_await downloadFile(active, base, f.sha256, f.name, f.url);
        base += QFileInfo(finalPath).size();
        active->received = base;
    }
    active->expected = base;
    co_return QDir(folder).filePath(*profile.primaryFileName());
}

namespace {

// Asks for free space while the transfer goes on. Its arguments are copies, and the handle is a
// QPointer, because the transfer may be over before the answer comes.
QCoro::Task<> backgroundSpaceCheck(FreeSpaceQuery query, QString folder, qint64 bytes,
                                   QPointer<DownloadWorkerHandle> handle, std::shared_ptr<bool> inFlight)
{
    FreeSpaceCheck check;
    try {
        check = co_await query(folder, bytes);
    } catch (const std::exception&) {
        check = FreeSpaceCheck();
    }
    *inFlight = false;
    if (!check.fits && handle && !handle->insufficientSpace) {
        // Set before the cancel, since receive() looks here to report a lack of space instead of a
        // cancel.
        handle->insufficientSpace = check;
        handle->spaceFolder = folder;
        handle->cancel();
    }
}

}  // namespace

// Each pass of the loop is one attempt, and only a stall leads to another. A pass starts from what
// is on the disk, so a retry goes on from the bytes the last one wrote.
QCoro::Task<QString> ModelDownloadService::downloadFile(std::shared_ptr<Active> active, qint64 base, QString sha256,
                                                        QString name, QString url)
{
    for (;;) {
        bool stalled = false;
        try {
            if (isModelDownloadUrlBlocked(url))
                throw ModelHttpError(
                    QStringLiteral("Blocked model download URL (must be http/https to a public host): ") + url);
            const QString folder = profileFolder(m_appDataDir, active->profile.profileId);
            const QString finalPath = QDir(folder).filePath(name);
            const QString partial = finalPath + QStringLiteral(".partial");

            // A finished file with the right digest needs no request. One with another digest is
            // removed, because the final rename does not replace an existing file.
            if (QFileInfo(finalPath).isFile()) {
                const QString digest = co_await sha256OfFile(finalPath);
                if (digest == sha256) {
                    active->received = base + QFileInfo(finalPath).size();
                    active->expected = std::max(active->expected, active->received);
                    emitEvent(*active, ModelDownloadStatus::done);
                    co_return finalPath;
                }
                QFile::remove(finalPath);
            }
            qint64 offset = QFileInfo(partial).isFile() ? QFileInfo(partial).size() : 0;

            std::unique_ptr<DownloadWorkerHandle> handle = DownloadWorkerHandle::spawn(url, partial, offset, m_options);
            const DownloadWorkerHandle::Head head = co_await handle->head();
            // Nothing lies beyond the offset, so the partial file may already be complete. Its
            // digest decides: a match finishes it, a mismatch removes it and fails the download.
            if (head.status == 416 && offset > 0) {
                handle->stop();
                active->received = base + offset;
                const QString done = co_await verifyAndFinish(active, partial, finalPath, sha256);
                co_return done;
            }
            if (head.status != 200 && head.status != 206) {
                handle->stop();
                throw ModelHttpError(
                    QStringLiteral("HTTP %1 from %2").arg(head.status).arg(net::redactedUrl(QUrl(url))));
            }
            // The server ignored the range and is sending the file from its first byte. Appending
            // that would spoil the partial file, so it starts again at 0.
            if (head.status == 200 && offset > 0) {
                QFile::remove(partial);
                offset = 0;
            }
            // A resumed answer names only the rest: with an offset of 300 and a length of 700 the
            // total is 1000. An unknown length gives 0, which skips the space check below.
            const qint64 total = head.contentLength < 0 ? 0 : head.contentLength + offset;
            active->received = base + offset;
            active->expected = std::max(active->expected, base + total);
            if (offset < total) {
                const FreeSpaceCheck check = co_await m_freeSpace(folder, total - offset);
                if (!check.fits) {
                    handle->stop();
                    throw DiskSpaceException(folder, check);
                }
            }
            emitEvent(*active, ModelDownloadStatus::downloading);

            // Keeps space checks from overlapping, and nextCheck spaces them by kSpaceCheckStep.
            // From 0 the first is due at 67108864 bytes; if progress is then at 70000000, the next
            // is due at 137108864.
            auto inFlight = std::make_shared<bool>(false);
            auto nextCheck = std::make_shared<qint64>(active->received + kSpaceCheckStep);
            QPointer<DownloadWorkerHandle> guarded(handle.get());
            const FreeSpaceQuery query = m_freeSpace;
            std::weak_ptr<Active> weak = active;
            handle->onProgress = [this, weak, base, offset, total, folder, query, guarded, inFlight,
                                  nextCheck](qint64 c) {
                const std::shared_ptr<Active> a = weak.lock();
                if (!a || a->cancelled)
                    return;
                // `c` counts this transfer only. With 1000 bytes of earlier files, an offset of
                // 300 and 50 new bytes, 1350 have been received.
                a->received = base + offset + c;
                if (!*inFlight && a->received >= *nextCheck) {
                    *inFlight = true;
                    *nextCheck = a->received + kSpaceCheckStep;
                    QCoro::connect(
                        backgroundSpaceCheck(query, folder, std::max<qint64>(0, total - offset - c), guarded, inFlight),
                        guarded.data(), [] {});
                }
                emitEvent(*a, ModelDownloadStatus::downloading);
            };
            DownloadWorkerHandle* raw = handle.get();
            // Holds a bare pointer to the handle, so it must be cleared on every way out before
            // the handle is destroyed, as is done below both after a failure and after a normal
            // end.
            active->cancelTransfer = [raw] { raw->cancel(); };
            // Catches a cancel made while the head or the space check was awaited. It is queued
            // ahead of go(), so the worker never opens the file and ends with a count of 0.
            if (active->cancelled)
                handle->cancel();
            handle->go(offset);
            qint64 count = 0;
            try {
                count = co_await handle->finished();
            } catch (...) {
                active->cancelTransfer = nullptr;
                throw;
            }
            active->cancelTransfer = nullptr;
            active->received = base + offset + count;
            // finished() returns normally after a cancel too. Without this check a half-written
            // file would go on to be verified, fail its digest and be deleted instead of being
            // kept for a resume.
            if (active->cancelled) {
                emitEvent(*active, ModelDownloadStatus::cancelled);
                throw ModelDownloadCancelled();
            }
            const QString done = co_await verifyAndFinish(active, partial, finalPath, sha256);
            co_return done;
        } catch (const ModelDownloadTimeout&) {
            if (active->cancelled)
                throw;
            stalled = true;
        }
        if (stalled) {
            // Three stalls are retried and the fourth gives up. The count lies in Active, so it
            // adds up over all files of the profile and is not reset by progress.
            active->stalls += 1;
            if (active->stalls > 3)
                throw ModelHttpError(
                    QStringLiteral("model download stalled %1 times (no data for 60s each) — giving "
                                   "up. Partial download is kept; retrying later resumes from %2 bytes.")
                        .arg(active->stalls)
                        .arg(active->received));
        }
    }
}

// Turns a partial file into a finished one: flush to disk, hash, rename, sync the folder. The
// digest covers the whole file, including bytes from earlier attempts, so the worker must have
// closed it by now.
QCoro::Task<QString> ModelDownloadService::verifyAndFinish(std::shared_ptr<Active> active, QString partial,
                                                           QString finalPath, QString sha256)
{
    emitEvent(*active, ModelDownloadStatus::verifying);
    // The digest is of what is on the disk, not in the page cache alone.
    {
        // ReadWrite because WriteOnly alone would truncate the file.
        QFile file(partial);
        if (file.open(QIODevice::ReadWrite))
            ::fsync(file.handle());
    }
    const QString digest = co_await sha256OfFile(partial);
    const ModelProfile& profile = active->profile;
    if (digest != sha256) {
        // Wrong bytes must not stay: the next attempt would resume behind them and fail again.
        QFile::remove(partial);
        if (m_audit) {
            Json details = Json::object();
            details["profile_id"] = profile.profileId;
            details["expected_sha256"] = sha256;
            details["actual_sha256"] = digest;
            details["bytes_downloaded"] = active->received;
            co_await m_audit(QStringLiteral("model_download_hash_mismatch"), profile.downloadUrl.value_or(QString()),
                             details);
        }
        throw ModelChecksumMismatch(profile.profileId, sha256, digest);
    }
    // Never over a file that appeared meanwhile: only a checked file takes the name.
    FsResult renamed = renameNoReplace(partial, finalPath);
    // If the file that took the name has the same digest, it is as good as ours and the partial
    // one is dropped. With any other content both files stay and the download fails.
    if (renamed.error == EEXIST) {
        const QString existing = sha256OfFileSync(finalPath);
        if (existing == sha256)
            QFile::remove(partial);
        else
            throw PelError(QStringLiteral("Could not finish %1: another file took its name").arg(finalPath));
        renamed = FsResult::success();
    }
    if (!renamed.ok())
        throw PelError(QStringLiteral("Could not finish %1: %2").arg(finalPath, renamed.message()));
    // The rename is a change to the folder, so the folder is synced as well as the file.
    syncDirectory(QFileInfo(finalPath).absolutePath());
    if (m_audit) {
        Json details = Json::object();
        details["profile_id"] = profile.profileId;
        details["sha256"] = digest;
        details["size_bytes"] = active->received;
        co_await m_audit(QStringLiteral("model_download_complete"), finalPath, details);
    }
    co_return finalPath;
}

}  // namespace pel
