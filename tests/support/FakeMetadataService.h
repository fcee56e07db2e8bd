// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The publisher's metadata service as a fake on 127.0.0.2: one POST
// /webhook/pel-metadata of {"action","params"}. Standing data answers the
// six actions; scripted answers (failures, odd bodies, resets, stalls) go
// first, in order. Every call is logged with its time, action, parameters
// and Authorization header.

#include "core/json/Json.h"
#include "tests/support/FakeHttpServer.h"

#include <QDateTime>
#include <QHash>

#include <functional>

namespace pel::test {

class FakeMetadataService {
public:
    static inline const QString kPath = QStringLiteral("/webhook/pel-metadata");

    struct Call {
        QDateTime at;  // by the clock given, else the system's
        QString action;
        Json params;
        QByteArray authorization;
    };

    explicit FakeMetadataService(const TestTls* tls = nullptr);

    QUrl endpoint() const { return m_server.url(kPath); }
    FakeHttpServer& server() { return m_server; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Standing data. A search with a year is answered by "<query> @<year>"
    // when that is set, else by the query alone.
    void setSearch(const QString& query, Json results, Json triedLanguages = Json::array());
    // A search of films only (series searches of the query find nothing), before the shared answers.
    void setFilmSearch(const QString& query, Json results);
    void setSeries(qint64 tvdbId, Json series);
    void setMovie(qint64 tvdbId, Json movie);
    void setSeason(qint64 tvdbId, qint64 season, Json episodes);

    // The next calls get these, whatever their action.
    void script(FakeHttpServer::Answer answer) { m_server.enqueue("POST", kPath, std::move(answer)); }
    // Every call without a scripted answer gets this one (an outage), until reset.
    void setOutage(std::optional<FakeHttpServer::Answer> answer) { m_outage = std::move(answer); }
    static FakeHttpServer::Answer okAnswer(const Json& body);
    static FakeHttpServer::Answer failure(int status, const QString& error, const QString& detail = {},
                                          Json extra = Json::object());
    static FakeHttpServer::Answer raw(int status, const QByteArray& body,
                                      const QByteArray& contentType = "application/json");

    QList<Call> calls() const;
    QStringList actions() const;

private:
    FakeHttpServer::Answer answer(const Json& request) const;

    FakeHttpServer m_server;
    std::optional<FakeHttpServer::Answer> m_outage;
    std::function<QDateTime()> m_clock;
    QList<QDateTime> m_times;
    QHash<QString, Json> m_searches;  // query -> answer
    QHash<qint64, Json> m_series;
    QHash<qint64, Json> m_movies;
    QHash<QString, Json> m_seasons;  // "id:season" -> episodes
};

}  // namespace pel::test
