// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace pel::test {

// A peer on 127.0.0.1 with a free port. Records every request and answers
// from a script: per method and path, in order, else the fallback answer.
class FakeHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Recorded {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds delay{0};
        bool dropConnection = false;  // close without any answer
    };
    using Handler = std::function<Answer(const Recorded&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    quint16 port() const { return m_port; }
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Queued answers are used once each, in order; a handler answers every
    // later request on that route. Method "*" matches any method.
    void enqueue(const QByteArray& method, const QString& path, Answer answer);
    void route(const QByteArray& method, const QString& path, Handler handler);
    void setFallback(Answer answer) { m_fallback = std::move(answer); }

    const QList<Recorded>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Answer answerFor(const Recorded& r);
    quint16 m_port = 0;
    QList<Recorded> m_requests;
    QMultiMap<QString, Answer> m_queued;  // "METHOD path" -> answers, oldest first
    QList<QPair<QString, Handler>> m_handlers;
    Answer m_fallback{404, "{}", "application/json", {}, std::chrono::milliseconds(0), false};
};

}  // namespace pel::test
