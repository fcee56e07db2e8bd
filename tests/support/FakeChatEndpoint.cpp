// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeChatEndpoint.h"

#include "tests/support/TestCertificates.h"

namespace pel::test {

namespace {

FakeHttpServer::Listen listenFor(FakeChatEndpoint::Mode mode)
{
    FakeHttpServer::Listen l;
    if (mode == FakeChatEndpoint::Mode::https) {
        l.address = QHostAddress(QStringLiteral("127.0.0.2"));
        l.tls = &sharedTestTls();
    }
    return l;
}

}  // namespace

FakeChatEndpoint::FakeChatEndpoint(Mode mode) : m_server(listenFor(mode)), m_mode(mode)
{
    // A test that scripts nothing still gets a well-formed reply.
    m_server.setFallback(reply(QStringLiteral("ok")));
}

QString FakeChatEndpoint::endpoint() const
{
    // The port is asked from the running server, so the address is complete only after
    // construction.
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_mode == Mode::https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_mode == Mode::https ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1"))
        .arg(m_server.port())
        .arg(kPath);
}

FakeHttpServer::Answer FakeChatEndpoint::replyValue(const Json& content)
{
    Json body = Json::object();
    Json message = Json::object();
    message["role"] = "assistant";
    message["content"] = content;
    Json choice = Json::object();
    choice["index"] = 0;
    choice["message"] = message;
    // Built with array so that the single choice is wrapped in a list, as clients read choices[0].
    body["choices"] = Json::array({choice});
    FakeHttpServer::Answer a;
    a.body = dumpJson(body, -1);
    return a;
}

FakeHttpServer::Answer FakeChatEndpoint::reply(const QString& content)
{
    return replyValue(Json(content));
}

FakeHttpServer::Answer FakeChatEndpoint::status(int code, const QByteArray& body)
{
    FakeHttpServer::Answer a;
    a.status = code;
    a.body = body;
    return a;
}

FakeHttpServer::Answer FakeChatEndpoint::raw(const QByteArray& body, const QByteArray& contentType)
{
    FakeHttpServer::Answer a;
    a.body = body;
    a.contentType = contentType;
    return a;
}

FakeHttpServer::Answer FakeChatEndpoint::reset()
{
    FakeHttpServer::Answer a;
    a.dropConnection = true;
    return a;
}

FakeHttpServer::Answer FakeChatEndpoint::stall()
{
    FakeHttpServer::Answer a;
    a.stall = true;
    return a;
}

// At least one request must have arrived, because lastRequest takes the back of the list. A body
// that is not JSON gives a null value.
Json FakeChatEndpoint::lastBody() const
{
    return parseJson(lastRequest().body).value_or(Json());
}

}  // namespace pel::test
