// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/net/HttpTransportError.h"
#include "naming/sortbay/SortbayQueue.h"

#include <QUrl>

#include <functional>

namespace pel::test {

// The queue's metadata look-ups as a test sets them; each one left empty
// fails as the metadata client does while the service cannot be reached.
class FakeMetadataLookups final : public QueueMetadataLookups {
public:
    static net::HttpTransportError unreachable()
    {
        return net::HttpTransportError(net::HttpTransportError::Type::connectionError,
                                       QUrl(QStringLiteral("http://127.0.0.1:9/search")), std::nullopt,
                                       QStringLiteral("Connection refused"));
    }

    std::function<QCoro::Task<>(QList<QPair<qint64, qint64>>)> seasons;
    std::function<QCoro::Task<JsonList>(QString)> series;
    std::function<QCoro::Task<JsonList>(QString)> movies;

    // Coroutines, so that a failure comes where the answer is awaited.
    QCoro::Task<> fetchSeasons(QList<QPair<qint64, qint64>> pairs) override
    {
        if (!seasons)
            throw unreachable();
        co_await seasons(std::move(pairs));
    }
    QCoro::Task<JsonList> searchSeries(QString query) override
    {
        if (!series)
            throw unreachable();
        const JsonList found = co_await series(std::move(query));
        co_return found;
    }
    QCoro::Task<JsonList> searchMovies(QString query) override
    {
        if (!movies)
            throw unreachable();
        const JsonList found = co_await movies(std::move(query));
        co_return found;
    }
};

}  // namespace pel::test
