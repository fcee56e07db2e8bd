// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An OpenAI-compatible chat-completion endpoint as a fake: POST /v1/chat/completions
// over https on 127.0.0.2 (with the test CA) or plain http on 127.0.0.1. Records
// every request; answers scripted contents in order (then the standing answer).

#include "core/json/Json.h"
#include "tests/support/FakeHttpServer.h"

namespace pel::test {

class FakeChatEndpoint {
public:
    static inline const QString kPath = QStringLiteral("/v1/chat/completions");
    enum class Mode { https, plainLocal };

    explicit FakeChatEndpoint(Mode mode = Mode::https);

    // The address as a user would configure it.
    QString endpoint() const;
    FakeHttpServer& server() { return m_server; }

    // {"choices":[{"message":{"content": content}}]}
    static FakeHttpServer::Answer reply(const QString& content);
    // The same with a content that is not text (a number, an object).
    static FakeHttpServer::Answer replyValue(const Json& content);
    static FakeHttpServer::Answer status(int code, const QByteArray& body = "{}");
    static FakeHttpServer::Answer raw(const QByteArray& body, const QByteArray& contentType = "text/plain");
    static FakeHttpServer::Answer reset();
    static FakeHttpServer::Answer stall();

    // The next requests get these answers, in order.
    void script(FakeHttpServer::Answer answer) { m_server.enqueue("POST", kPath, std::move(answer)); }
    // Every request without a scripted answer gets this one.
    void setStanding(FakeHttpServer::Answer answer) { m_server.setFallback(std::move(answer)); }

    int requestCount() const { return int(m_server.requests().size()); }
    const FakeHttpServer::Recorded& lastRequest() const { return m_server.requests().back(); }
    Json lastBody() const;

private:
    FakeHttpServer m_server;
    Mode m_mode;
};

}  // namespace pel::test
