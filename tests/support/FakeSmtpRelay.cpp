// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeSmtpRelay.h"

#include "tests/support/TestCertificates.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace pel::test {

// Holds one SMTP conversation per connection on Qt's event loop and records what clients send.
// Each socket gets a session, whose buffer is cut into CRLF lines and whose step decides whether
// the next line is read as a command, a base64 credential or message text. onLine() replies to the
// line and moves the step on. The command and message lists are shared by all connections, while
// the login state and the half-built message belong to one session.
struct FakeSmtpRelay::Session {
    QSslSocket* socket = nullptr;
    QByteArray buffer;
    enum class Step { command, authUser, authPassword, data } step = Step::command;
    QString user;
    bool authenticated = false;
    Message message;
};

FakeSmtpRelay::FakeSmtpRelay(Options options, QObject* parent) : QTcpServer(parent), m_options(std::move(options))
{
    // Port 0 lets the system choose a free port, so the real number is known only after listening;
    // it stays 0 if listening failed.
    listen(m_options.address, 0);
    m_port = serverPort();
}

bool FakeSmtpRelay::saw(const QString& prefix) const
{
    for (const Command& c : m_commands) {
        if (c.line.startsWith(prefix))
            return true;
    }
    return false;
}

void FakeSmtpRelay::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    // Even a plain connection gets an SSL socket, since STARTTLS may encrypt the same socket
    // later.
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    if (m_options.tls) {
        // Set before any handshake, as both the immediate and the STARTTLS one use it. Clients are
        // not asked for a certificate.
        QSslConfiguration config = socket->sslConfiguration();
        config.setLocalCertificate(m_options.tls->certificate);
        config.setPrivateKey(m_options.tls->key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(config);
    }
    auto session = std::make_shared<Session>();
    session->socket = socket;
    // The handler's copy of the pointer keeps the session alive for as long as the connection to
    // the socket's signal exists.
    connect(socket, &QSslSocket::readyRead, this, [this, session] {
        session->buffer += session->socket->readAll();
        qsizetype end;
        // One read may bring several lines or part of one: "NOOP\r\nQU" yields one line and leaves
        // "QU" for the next read.
        while ((end = session->buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = session->buffer.left(end);
            session->buffer.remove(0, end + 2);
            onLine(session.get(), line);
            if (!session->socket->isOpen())
                return;
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    auto greet = [socket] { socket->write("220 relay.example.test ESMTP fake\r\n"); };
    // With implicit TLS the greeting waits for the handshake; written earlier, it would go out in
    // plain text.
    if (m_options.security == Security::implicitTls) {
        connect(socket, &QSslSocket::encrypted, socket, greet);
        socket->startServerEncryption();
    } else {
        greet();
    }
}

void FakeSmtpRelay::onLine(Session* s, const QByteArray& raw)
{
    QSslSocket* socket = s->socket;
    const bool encrypted = socket->isEncrypted();
    // Checked before anything is logged or parsed, so a body line reading "QUIT" is neither
    // recorded as a command nor obeyed.
    if (s->step == Session::Step::data) {
        if (raw == ".") {
            s->step = Session::Step::command;
            m_messages << s->message;
            // Clears the sender, recipients and text for the next message; the login stays valid
            // on this connection.
            s->message = Message();
            socket->write("250 2.0.0 queued\r\n");
            emit messageReceived();
            return;
        }
        // A received ".." is stored as ".", while a lone "." has already ended the message above.
        // The CRLF cut off by the reader is put back.
        s->message.data += (raw.startsWith("..") ? raw.mid(1) : raw) + "\r\n";
        return;
    }
    const QString line = QString::fromUtf8(raw);
    // Logged ahead of the login steps, so the base64 user name and password lines appear among the
    // commands too.
    m_commands << Command{line, encrypted};
    if (s->step == Session::Step::authUser) {
        s->user = QString::fromUtf8(QByteArray::fromBase64(raw));
        s->step = Session::Step::authPassword;
        socket->write("334 UGFzc3dvcmQ6\r\n");
        return;
    }
    if (s->step == Session::Step::authPassword) {
        // Reset before the check, so a refused login leaves the session ready for another AUTH.
        s->step = Session::Step::command;
        const QString password = QString::fromUtf8(QByteArray::fromBase64(raw));
        if (s->user == m_options.user && password == m_options.password) {
            s->authenticated = true;
            socket->write("235 2.7.0 Authentication successful\r\n");
        } else {
            socket->write("535 5.7.8 Authentication credentials invalid\r\n");
        }
        return;
    }
    // Only the verb is upper-cased for matching; the log keeps the client's own spelling, which
    // saw() compares.
    const QString verb = line.section(u' ', 0, 0).toUpper();
    if (verb == QLatin1String("EHLO")) {
        QByteArray reply = "250-relay.example.test\r\n";
        // Offered only until the connection is encrypted, so a second EHLO after the handshake no
        // longer lists it.
        if (m_options.security == Security::startTls && !encrypted)
            reply += "250-STARTTLS\r\n";
        reply += "250-AUTH LOGIN\r\n250 8BITMIME\r\n";
        socket->write(reply);
    } else if (verb == QLatin1String("HELO") || verb == QLatin1String("NOOP") || verb == QLatin1String("RSET")) {
        socket->write("250 OK\r\n");
    } else if (verb == QLatin1String("STARTTLS") && m_options.security == Security::startTls && !encrypted) {
        socket->write("220 2.0.0 Ready to start TLS\r\n");
        // The go-ahead must leave unencrypted, so it is flushed before the socket switches to TLS.
        socket->flush();
        socket->startServerEncryption();
    } else if (verb == QLatin1String("AUTH") && line.section(u' ', 1, 1).toUpper() == QLatin1String("LOGIN")) {
        const QString initial = line.section(u' ', 2, 2);
        // A user name sent along with AUTH LOGIN skips the first prompt and goes straight to the
        // password.
        if (!initial.isEmpty()) {
            s->user = QString::fromUtf8(QByteArray::fromBase64(initial.toLatin1()));
            s->step = Session::Step::authPassword;
            socket->write("334 UGFzc3dvcmQ6\r\n");
        } else {
            s->step = Session::Step::authUser;
            socket->write("334 VXNlcm5hbWU6\r\n");
        }
    } else if (verb == QLatin1String("MAIL")) {
        if (!s->authenticated) {
            socket->write("530 5.7.0 Authentication required\r\n");
            return;
        }
        // Keeps everything after the first colon, brackets and parameters included: "MAIL FROM:<x>
        // SIZE=10" gives "<x> SIZE=10".
        s->message.from = line.section(u':', 1).trimmed();
        socket->write("250 2.1.0 OK\r\n");
    } else if (verb == QLatin1String("RCPT")) {
        s->message.recipients << line.section(u':', 1).trimmed();
        socket->write("250 2.1.5 OK\r\n");
    } else if (verb == QLatin1String("DATA")) {
        s->step = Session::Step::data;
        socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (verb == QLatin1String("QUIT")) {
        socket->write("221 2.0.0 Bye\r\n");
        socket->flush();
        socket->disconnectFromHost();
    } else {
        socket->write("502 5.5.2 Command not recognised\r\n");
    }
}

}  // namespace pel::test
