// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/CrashReportClient.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/types/PelError.h"
#include "support/diag/CrashReportRedaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace pel {

namespace {

// Leaves a report on disk when the process dies and sends it at a later start. The handlers write
// through writeCrashReportRaw to a path that installHandlers prepared beforehand. start creates
// the HTTP client, installs the handlers if asked, then calls sendWaiting, which reads the file,
// builds an event and passes it to send for scrubbing and posting. The handlers are plain
// functions, so they share the path and the previous terminate handler as globals.
const QString kCrashClientSource = QStringLiteral("TelemetryService");

// Set once the handlers are installed; read by them in the failing process.
char g_outboxFile[4096] = {0};
std::terminate_handler g_previousTerminate = nullptr;

// Only async-signal-safe calls: open, write, close.
void writeCrashReportRaw(const char* kind, const char* text)
{
    // An empty path means installHandlers has not stored one, so there is nowhere to write.
    if (!g_outboxFile[0])
        return;
    // Truncating means the file holds one report, the latest. Mode 0600 lets just the owner read a
    // newly created file.
    const int fd = ::open(g_outboxFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // write may take fewer bytes than asked, so the loop continues from where it stopped. An error
    // ends this piece and leaves the report shorter.
    const auto put = [fd](const char* s) {
        size_t left = std::strlen(s);
        while (left > 0) {
            const ssize_t n = ::write(fd, s, left);
            if (n <= 0)
                return;
            s += n;
            left -= size_t(n);
        }
    };
    // The kind, a newline, then the text: eventFromReport splits at that first newline, so the
    // kind itself must not contain one.
    put(kind);
    put("\n");
    put(text);
    ::close(fd);
}

// Returns string literals, so the signal handler needs no allocation to name the signal.
const char* crashSignalName(int sig)
{
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void onCrashFatalSignal(int sig)
{
    // The report is written before the log is flushed, so it is already in the file if the flush
    // does not finish.
    writeCrashReportRaw(crashSignalName(sig), "The program stopped on a fatal signal.");
    flushLogAfterCrash();
    // The default action then ends the process as it would have ended.
    std::signal(sig, SIG_DFL);
    // The default action must be back in place before this, or the raised signal would enter this
    // handler again.
    std::raise(sig);
}

void onCrashTerminate()
{
    const char* what = "An exception was not caught.";
    // Declared outside the try block because `what` may point into its buffer, which must last
    // until the report is written.
    std::string text;
    // Null when terminate was called with no exception in flight; the default wording then stays,
    // as it does for a thrown type not derived from std::exception.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = ex.what();
            what = text.c_str();
        } catch (...) {
        }
    }
    writeCrashReportRaw("uncaught exception", what);
    // Terminating normally ends in abort. With our SIGABRT handler still set, that would run
    // onCrashFatalSignal, which truncates the file and replaces the exception's text with a plain
    // SIGABRT report.
    std::signal(SIGABRT, SIG_DFL);
    // The earlier handler still gets its turn; abort covers the case where there is none or it
    // returns.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

}  // namespace

CrashReportClient::CrashReportClient(Options options) : m_options(std::move(options)) {}

CrashReportClient::~CrashReportClient() = default;

bool CrashReportClient::isPlaceholder(const QUrl& address)
{
    return address.isEmpty() || address.toString().contains(QLatin1String("placeholder"));
}

QString CrashReportClient::reportFileName()
{
    return QStringLiteral("crash-report.txt");
}

// Writes the same layout as the handlers, but through Qt, so it is for normal running and not for
// a signal handler.
void CrashReportClient::writeReport(const QByteArray& kind, const QByteArray& text) const
{
    QDir().mkpath(m_options.outboxFolder);
    QFile file(QDir(m_options.outboxFolder).filePath(reportFileName()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(kind + '\n' + text);
}

void CrashReportClient::installHandlers()
{
    QDir().mkpath(m_options.outboxFolder);
    const QByteArray path = QFile::encodeName(QDir(m_options.outboxFolder).filePath(reportFileName()));
    // The terminating zero needs a byte too, so the longest path that fits in 4096 is 4095 bytes.
    // A longer one leaves the handlers uninstalled rather than using a cut path.
    if (size_t(path.size()) >= sizeof(g_outboxFile))
        return;
    // The path is copied before any handler is registered, so a crash right after registration
    // already finds it. The extra byte is the terminator.
    std::memcpy(g_outboxFile, path.constData(), size_t(path.size()) + 1);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, onCrashFatalSignal);
    g_previousTerminate = std::set_terminate(onCrashTerminate);
}

// Once started, a further call returns without touching the configuration. After a failed attempt
// m_started is still false, so start may be called again.
QCoro::Task<> CrashReportClient::start(CrashReportConfig config)
{
    if (isPlaceholder(config.address)) {
        logLine(kCrashClientSource, QStringLiteral("crash DSN is the placeholder — crash reporting stays OFF"));
        co_return;
    }
    if (m_started)
        co_return;
    m_config = std::move(config);
    try {
        net::HttpClientOptions options;
        options.timeouts.connect = m_options.timeout;
        options.timeouts.receive = m_options.timeout;
        options.extraCaCertificates = m_options.extraCaCertificates;
        options.maxRedirects = 0;
        options.errorStatusFrom = 300;
        m_client = std::make_unique<net::HttpClient>(options);
        if (m_options.installHandlers)
            installHandlers();
        // Set once the client exists and the handlers are in, and before sendWaiting, because send
        // refuses to work without it.
        m_started = true;
        logLine(kCrashClientSource, QStringLiteral("crash reporting initialized"));
    } catch (...) {
        logLine(kCrashClientSource,
                QStringLiteral("crash reporting init failed — ") + errorText(std::current_exception()));
        co_return;
    }
    co_await sendWaiting();
}

Json CrashReportClient::eventFromReport(const QByteArray& report) const
{
    // Without a newline the whole report becomes the kind and the text is empty. "SIGBUS\nabc"
    // gives type "SIGBUS" and value "abc".
    const qsizetype newline = report.indexOf('\n');
    const QString kind = QString::fromUtf8(newline < 0 ? report : report.left(newline));
    const QString text = newline < 0 ? QString() : QString::fromUtf8(report.mid(newline + 1));
    Json event = Json::object();
    event["event_id"] = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    // The time the event is built, not the time of the crash, which the report file does not
    // record.
    event["timestamp"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    event["platform"] = "native";
    event["level"] = "fatal";
    event["release"] = m_options.release.toStdString();
    event["server_name"] = QHostInfo::localHostName().toStdString();
    event["breadcrumbs"] = Json::array();
    Json value = Json::object();
    value["type"] = kind.toStdString();
    value["value"] = text.toStdString();
    // Indexing creates the "exception" object on the way. redactCrashReportEvent looks for the
    // text at this same place, so the two must change together.
    event["exception"]["values"] = Json::array({value});
    return event;
}

QCoro::Task<bool> CrashReportClient::send(Json event)
{
    if (!m_started || !m_client)
        co_return false;
    // Scrubbing happens here, just before posting, so events from any caller pass through it. The
    // unscrubbed event is not used after this.
    const std::optional<Json> scrubbed = redactCrashReportEvent(event);
    if (!scrubbed)
        co_return false;
    net::HttpRequest request;
    request.method = "POST";
    request.url = m_config.address;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = dumpJson(*scrubbed, -1);
    request.maxBodyBytes = 64 * 1024;
    try {
        const net::HttpResponse response = co_await m_client->send(request);
        co_return response.status >= 200 && response.status < 300;
    } catch (...) {
        logLine(kCrashClientSource, QStringLiteral("crash report not sent: ") + errorText(std::current_exception()));
    }
    co_return false;
}

// The outbox has one fixed file name, so the result is 0 or 1. A missing or unreadable file counts
// as nothing waiting.
QCoro::Task<int> CrashReportClient::sendWaiting()
{
    const QString path = QDir(m_options.outboxFolder).filePath(reportFileName());
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        co_return 0;
    // Reads at most 256 KiB, which bounds the memory used whatever the file's size.
    const QByteArray report = file.read(256 * 1024);
    file.close();
    const Json event = eventFromReport(report);
    const bool sent = co_await send(event);
    // A report the collector took is not sent again; one it refused waits for the next start.
    if (sent)
        QFile::remove(path);
    co_return sent ? 1 : 0;
}

}  // namespace pel
