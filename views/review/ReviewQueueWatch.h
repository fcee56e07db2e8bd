// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the Needs review queue in step with the library: rebuilt on a pool
// thread whenever the episode or film rows or the recorded decisions change.
// Its count is what the navigation pane shows beside "Needs review".

#include "database/access/TableWatch.h"
#include "naming/sortbay/run/ReviewDismissalStore.h"
#include "views/review/ReviewQueue.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace pel::views {

class ReviewQueueWatch : public QObject {
    Q_OBJECT
public:
    // Without a store no decision is kept and none can be recorded. The
    // rows are read again at most every 5 s, or every 20 s while `isBusy`:
    // each rebuild reads every library row. `clock` none: the steady clock.
    ReviewQueueWatch(db::AppDatabase& database, ReviewDismissalStore* decisions, std::function<bool()> isBusy = {},
                     QObject* parent = nullptr, std::shared_ptr<db::WatchClock> clock = {});
    static constexpr std::chrono::milliseconds kQuietSpacing{5000};
    static constexpr std::chrono::milliseconds kBusySpacing{20000};
    ~ReviewQueueWatch() override;

    void start();
    const ReviewQueue& queue() const { return m_queue; }
    int count() const { return int(m_queue.items.size()); }
    // Every library row as last read; null until the first read.
    const QList<db::LibraryEpisode>* allEpisodes() const { return m_episodesLoaded ? &m_episodes->rows() : nullptr; }
    const QList<db::LibraryMovie>* allFilms() const { return m_filmsLoaded ? &m_films->rows() : nullptr; }

    // Records the outcome for every path; the paths leave the queue.
    QCoro::Task<> recordDecision(QStringList paths, DismissalOutcome outcome);
    // Removes the paths' decisions; the items come back when still unsure.
    QCoro::Task<> putBack(QStringList paths);

signals:
    void changed();

private:
    void rebuild();
    QCoro::Task<> loadDecisions();
    QCoro::Task<> rebuildTask(quint64 generation);

    ReviewDismissalStore* m_store;
    std::unique_ptr<db::WatchedRows<db::LibraryEpisode>> m_episodes;
    std::unique_ptr<db::WatchedRows<db::LibraryMovie>> m_films;
    DismissalMap m_decisions;
    bool m_episodesLoaded = false;
    bool m_filmsLoaded = false;
    bool m_decisionsLoaded = false;
    quint64 m_generation = 0;
    ReviewQueue m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::views
