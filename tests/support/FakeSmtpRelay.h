// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace pel::test {

struct TestTls;

// A scripted mail relay on the loopback range that speaks real reply codes:
// EHLO, STARTTLS, AUTH LOGIN, MAIL, RCPT, DATA, QUIT. Records every command
// with whether it came encrypted, and every accepted message.
class FakeSmtpRelay : public QTcpServer {
    Q_OBJECT
public:
    enum class Security {
        implicitTls,  // TLS from the first byte
        startTls,     // plain greeting, STARTTLS offered
        plainOnly,    // no TLS at all (AUTH is still offered)
    };
    struct Options {
        Security security = Security::startTls;
        const TestTls* tls = nullptr;
        QString user = QStringLiteral("alerts@example.test");
        QString password = QStringLiteral("relay-pass");
        QHostAddress address = QHostAddress(QStringLiteral("127.0.0.2"));
    };
    struct Command {
        QString line;
        bool encrypted = false;
    };
    struct Message {
        QString from;
        QStringList recipients;
        QByteArray data;  // as received, dot-stuffing undone, without the final "."
    };

    explicit FakeSmtpRelay(Options options, QObject* parent = nullptr);
    quint16 port() const { return m_port; }
    const QList<Command>& commands() const { return m_commands; }
    const QList<Message>& messages() const { return m_messages; }
    int connections() const { return m_connections; }
    // Whether any command line starts with this text (case-sensitive).
    bool saw(const QString& prefix) const;

signals:
    void messageReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Session;
    void onLine(Session* s, const QByteArray& line);
    Options m_options;
    quint16 m_port = 0;
    int m_connections = 0;
    QList<Command> m_commands;
    QList<Message> m_messages;
};

}  // namespace pel::test
