// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/ProviderErrors.h"
#include "naming/sortbay/SortbayQueue.h"

#include <functional>

namespace pel::test {

// The queue's metadata look-ups as a test sets them; each one left empty
// fails as the metadata service does while it cannot be reached.
class FakeMetadataLookups final : public QueueMetadataLookups {
public:
    std::function<QCoro::Task<>(QList<QPair<qint64, qint64>>)> seasons;
    std::function<QCoro::Task<JsonList>(QString)> series;
    std::function<QCoro::Task<JsonList>(QString)> movies;

    // Coroutines, so that a failure comes where the answer is awaited.
    QCoro::Task<> fetchSeasons(QList<QPair<qint64, qint64>> pairs) override
    {
        if (!seasons)
            throw ServiceUnavailable(QStringLiteral("The metadata service"));
        co_await seasons(std::move(pairs));
    }
    QCoro::Task<JsonList> searchSeries(QString query) override
    {
        if (!series)
            throw ServiceUnavailable(QStringLiteral("The metadata service"));
        const JsonList found = co_await series(std::move(query));
        co_return found;
    }
    QCoro::Task<JsonList> searchMovies(QString query) override
    {
        if (!movies)
            throw ServiceUnavailable(QStringLiteral("The metadata service"));
        const JsonList found = co_await movies(std::move(query));
        co_return found;
    }
};

}  // namespace pel::test
