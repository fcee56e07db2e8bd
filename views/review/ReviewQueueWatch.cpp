// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ReviewQueueWatch.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"

namespace pel::views {

// Joins three inputs that arrive in any order, the episode rows, the film rows and the recorded
// decisions, into one queue. Each arrival sets its loaded flag and calls rebuild(), which copies
// all three, computes the queue in the pool, swaps it in and emits changed(). Decisions are saved
// through the store before they replace the ones in memory and trigger the same rebuild.
// Coroutines can outlive the object, so each checks a shared alive flag after its wait before
// touching a member.
ReviewQueueWatch::ReviewQueueWatch(db::AppDatabase& database, ReviewDismissalStore* decisions,
                                   std::function<bool()> isBusy, QObject* parent, std::shared_ptr<db::WatchClock> clock)
    : QObject(parent),
      m_store(decisions),
      m_episodes(std::make_unique<db::WatchedRows<db::LibraryEpisode>>(
          database, isBusy, db::TableWatchWaits(kBusySpacing, kQuietSpacing, clock))),
      m_films(std::make_unique<db::WatchedRows<db::LibraryMovie>>(
          database, isBusy, db::TableWatchWaits(kBusySpacing, kQuietSpacing, clock)))
{
    m_queue.loading = true;
    connect(&m_episodes->watch(), &db::TableWatch::loaded, this, [this] {
        m_episodesLoaded = true;
        rebuild();
    });
    connect(&m_films->watch(), &db::TableWatch::loaded, this, [this] {
        m_filmsLoaded = true;
        rebuild();
    });
}

ReviewQueueWatch::~ReviewQueueWatch()
{
    *m_alive = false;
}

void ReviewQueueWatch::start()
{
    m_episodes->start();
    m_films->start();
    if (m_store)
        QCoro::connect(loadDecisions(), this, [] {});
    else
        m_decisionsLoaded = true;
}

QCoro::Task<> ReviewQueueWatch::loadDecisions()
{
    // This copy lives in the coroutine's frame; m_alive itself is gone once the object is
    // destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    DismissalMap loaded;
    try {
        loaded = co_await m_store->load();
    } catch (const std::exception& e) {
        // A failed read goes on with an empty map and still counts as loaded, so the queue does
        // not stay in the loading state.
        logLine(QStringLiteral("review"), QStringLiteral("decisions not read: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    m_decisions = std::move(loaded);
    m_decisionsLoaded = true;
    rebuild();
}

void ReviewQueueWatch::rebuild()
{
    // The newest build wins: if build 2 starts while build 1 is in the pool, m_generation is 2 and
    // the result of 1 is dropped.
    QCoro::connect(rebuildTask(++m_generation), this, [] {});
}

QCoro::Task<> ReviewQueueWatch::rebuildTask(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QList<db::LibraryEpisode> episodes = m_episodes->rows();
    const QList<db::LibraryMovie> films = m_films->rows();
    QSet<QString> decided;
    for (const auto& [path, outcome] : m_decisions.entries())
        decided.insert(path);
    // Read before the wait, together with the rows, so the flag describes the data this build
    // used.
    const bool loading = !m_episodesLoaded || !m_filmsLoaded || !m_decisionsLoaded;
    const std::function<ReviewQueue()> build = [episodes, films, decided] {
        return buildReviewQueue(episodes, films, decided);
    };
    ReviewQueue built = co_await runInPool(build);
    // The alive test must come first, because m_generation is a member.
    if (!*alive || generation != m_generation)
        co_return;
    built.loading = loading;
    db::releaseOffInterfaceThread(std::exchange(m_queue, std::move(built)));
    emit changed();
}

QCoro::Task<> ReviewQueueWatch::recordDecision(QStringList paths, DismissalOutcome outcome)
{
    if (!m_store || paths.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Works on a copy, so a save that throws leaves m_decisions as it was.
    DismissalMap next = m_decisions;
    for (const QString& p : std::as_const(paths))
        next.insert(p, outcome);
    co_await m_store->save(next);
    if (!*alive)
        co_return;
    m_decisions = std::move(next);
    rebuild();
}

QCoro::Task<> ReviewQueueWatch::putBack(QStringList paths)
{
    if (!m_store || paths.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    DismissalMap next = m_decisions;
    for (const QString& p : std::as_const(paths))
        next.take(p);
    co_await m_store->save(next);
    if (!*alive)
        co_return;
    m_decisions = std::move(next);
    rebuild();
}

}  // namespace pel::views
