// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A keep-alive metadata peer on 127.0.0.2 that answers every request at once
// with an empty result list, so a benchmark measures the client, not the peer.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace pel::bench {

class EmptyAnswerPeer : public QTcpServer {
public:
    int requests = 0;

    EmptyAnswerPeer()
    {
        listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // Several requests may arrive in one read, or one across several.
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        qsizetype length = 0;
                        const qsizetype at = buffer->toLower().indexOf("content-length:");
                        if (at >= 0 && at < end)
                            length = buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                        if (buffer->size() < end + 4 + length)
                            return;
                        const QByteArray request = buffer->mid(end + 4, length);
                        buffer->remove(0, end + 4 + length);
                        ++requests;
                        const QByteArray body = answer(request);
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
            }
        });
    }
    virtual ~EmptyAnswerPeer() = default;

protected:
    // A peer that answers more than the empty list overrides this.
    virtual QByteArray answer(const QByteArray& /*request body*/)
    {
        return R"({"ok":true,"results":[],"tried_languages":["eng"]})";
    }
};

}  // namespace pel::bench
