// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/SmtpTransport.h"

#include "core/work/PoolRun.h"

#include <QFile>
#include <QRegularExpression>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace pel::security {

namespace smtp_transport {

// What libcurl was handed and what the relay said, seen from its callbacks.
struct SmtpExchange {
    const QByteArray* message = nullptr;
    qsizetype offset = 0;
    bool dataAccepted = false;       // the relay said go ahead (354) to DATA
    qsizetype bytesSent = 0;         // of the message, as written to the connection
    bool answeredAfterBody = false;  // a reply line came after the whole message went out
    bool greeted = false;            // the relay said anything at all

    bool handedOver() const { return dataAccepted && bytesSent >= message->size() && !answeredAfterBody; }
};

size_t readChunk(char* buffer, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<SmtpExchange*>(user);
    const qsizetype left = exchange->message->size() - exchange->offset;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, exchange->message->constData() + exchange->offset, size_t(n));
    exchange->offset += n;
    return size_t(n);
}

// Only counts: what goes out holds the login and is never kept.
int watchExchange(CURL*, curl_infotype type, char* text, size_t size, void* user)
{
    auto* exchange = static_cast<SmtpExchange*>(user);
    if (type == CURLINFO_DATA_OUT) {
        exchange->bytesSent += qsizetype(size);
    } else if (type == CURLINFO_HEADER_IN) {
        exchange->greeted = true;
        if (exchange->dataAccepted && exchange->bytesSent >= exchange->message->size())
            exchange->answeredAfterBody = true;
        else if (size >= 3 && std::memcmp(text, "354", 3) == 0)
            exchange->dataAccepted = true;
    }
    return 0;
}

// Ends the connection when the deadline passes, wherever libcurl waits then:
// its own time-out does not cover the farewell (QUIT) that its clean-up waits
// for, up to two minutes, after a relay went silent.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : m_deadline(std::chrono::steady_clock::now() + limit), m_thread([this] { run(); })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool expired() const
    {
        std::lock_guard lock(m_mutex);
        return m_expired;
    }

    static int opened(void* self, curl_socket_t fd, curlsocktype)
    {
        auto* dog = static_cast<Watchdog*>(self);
        std::lock_guard lock(dog->m_mutex);
        dog->m_sockets.insert(fd);
        if (dog->m_expired)
            ::shutdown(fd, SHUT_RDWR);
        return CURL_SOCKOPT_OK;
    }
    // Forgotten before it is closed, so a reused number is never shut.
    static int closing(void* self, curl_socket_t fd)
    {
        auto* dog = static_cast<Watchdog*>(self);
        std::lock_guard lock(dog->m_mutex);
        dog->m_sockets.erase(fd);
        return ::close(fd);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_until(lock, m_deadline, [this] { return m_done; }))
            return;
        m_expired = true;
        for (curl_socket_t fd : m_sockets)
            ::shutdown(fd, SHUT_RDWR);
    }

    const std::chrono::steady_clock::time_point m_deadline;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<curl_socket_t> m_sockets;
    bool m_done = false;
    bool m_expired = false;
    std::thread m_thread;
};

bool hasLineBreakOrBracket(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(u'<') || s.contains(u'>');
}

// The system's authorities followed by the extra ones: libcurl's in-memory
// bundle stands in for its bundle file instead of adding to it.
QByteArray authorities(CURL* curl, const SmtpJob& job)
{
    QString systemFile = job.systemCaFile;
    if (systemFile.isEmpty()) {
        char* builtIn = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn)
            systemFile = QString::fromLocal8Bit(builtIn);
    }
    QByteArray bundle;
    if (!systemFile.isEmpty()) {
        QFile file(systemFile);
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll();
    }
    if (!bundle.isEmpty() && !bundle.endsWith('\n'))
        bundle += '\n';
    return bundle + job.extraCaPem;
}

SmtpResult failed(QString reason)
{
    return {SmtpResult::Outcome::failed, std::move(reason)};
}

// A relay that waits for a TLS hello says nothing to a STARTTLS client; one
// that greets in plain text breaks an implicit-TLS client's handshake. Either
// way the likely cause is the endpoint's security choice, and it is named.
QString securityMismatchHint(const SmtpJob& job, const SmtpExchange& exchange, CURLcode code, bool expired,
                             const QString& detail)
{
    if (!job.implicitTls && !exchange.greeted && (expired || code == CURLE_OPERATION_TIMEDOUT))
        return QStringLiteral(
            ". The relay accepted the connection but sent no greeting, as a relay that expects "
            "implicit TLS does: choose \"Implicit TLS\" for this endpoint instead of STARTTLS");
    static const QStringList plainAnswer = {QStringLiteral("wrong version number"),
                                            QStringLiteral("packet length too long"),
                                            QStringLiteral("record layer failure"), QStringLiteral("http request")};
    const bool plain = std::any_of(plainAnswer.begin(), plainAnswer.end(),
                                   [&detail](const QString& s) { return detail.contains(s, Qt::CaseInsensitive); });
    if (job.implicitTls && code == CURLE_SSL_CONNECT_ERROR && plain)
        return QStringLiteral(
            ". The relay answered the TLS hello in plain text, as a relay that expects STARTTLS "
            "does: choose \"STARTTLS\" for this endpoint instead of implicit TLS");
    return QString();
}

SmtpResult sendBlocking(const SmtpJob& job)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const QString sender = job.sender.isEmpty() ? job.user : job.sender;
    // An address with a line break would let a stored value add commands.
    if (hasLineBreakOrBracket(sender) || hasLineBreakOrBracket(job.recipient))
        return failed(QStringLiteral("the sender or recipient address holds a line break or an angle bracket"));
    if (job.host.isEmpty() || job.host.contains(u'/') || job.host.contains(u'@') || job.host.contains(u' '))
        return failed(QStringLiteral("the mail server's host name is not valid"));
    if (job.port < 1 || job.port > 65535)
        return failed(QStringLiteral("the port is outside 1 to 65535"));

    CURL* curl = curl_easy_init();
    if (!curl)
        return failed(QStringLiteral("could not start the mail transport"));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QString scheme = job.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp");
    // The host goes in brackets when it is an IPv6 literal.
    const QString host = job.host.contains(u':') ? u'[' + job.host + u']' : job.host;
    const QByteArray url =
        (scheme + QStringLiteral("://") + host + u':' + QString::number(job.port) + QStringLiteral("/pel")).toUtf8();
    const QByteArray user = job.user.toUtf8();
    const QByteArray password = job.password.toUtf8();
    const QByteArray from = '<' + sender.toUtf8() + '>';
    const QByteArray to = '<' + job.recipient.toUtf8() + '>';
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    SmtpExchange exchange{&job.message};
    const QByteArray caBundle = job.extraCaPem.isEmpty() ? QByteArray() : authorities(curl, job);

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &watchExchange);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(job.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(job.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_blob ca{};
    if (!caBundle.isEmpty()) {
        ca.data = const_cast<char*>(caBundle.constData());
        ca.len = size_t(caBundle.size());
        ca.flags = CURL_BLOB_COPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    }

    CURLcode code = CURLE_OK;
    bool expired = false;
    {
        Watchdog watchdog(job.totalTimeout);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &Watchdog::opened);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &watchdog);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Watchdog::closing);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &watchdog);
        code = curl_easy_perform(curl);
        // The farewell happens here, still under the watchdog.
        curl_easy_cleanup(curl);
        expired = watchdog.expired();
    }
    curl_slist_free_all(recipients);
    if (code == CURLE_OK)
        return {SmtpResult::Outcome::accepted, QString()};
    if (exchange.handedOver()) {
        // The relay may well have taken it: sending again could deliver it twice.
        return {
            SmtpResult::Outcome::unconfirmed,
            QStringLiteral("the relay did not confirm the mail within %1 s").arg(job.totalTimeout.count() / 1000.0)};
    }
    QString reason = expired ? QStringLiteral("Timeout was reached") : QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (!expired && !detail.isEmpty() && detail != reason)
        reason += QStringLiteral(" (") + detail + u')';
    return failed(reason + securityMismatchHint(job, exchange, code, expired, detail));
}

}  // namespace smtp_transport

bool isMailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral(R"(^[^@\s<>()\[\],;:\\"]+@[^@\s<>()\[\],;:\\"]+$)"));
    return address.match(text).hasMatch();
}

QCoro::Task<SmtpResult> sendSmtpMail(SmtpJob job)
{
    std::function<SmtpResult()> work = [job] { return smtp_transport::sendBlocking(job); };
    const SmtpResult result = co_await runInPool(std::move(work));
    co_return result;
}

}  // namespace pel::security
