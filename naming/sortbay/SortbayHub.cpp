// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayHub.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/sortbay/SortbayQueue.h"

namespace pel::sortbay {

// Joins the list's state, its actions and the live queue rows. The constructor only wires them;
// after start, each load of the rows is passed on to the state, from which the actions read the
// shown rows and ticks.
SortbayHub::SortbayHub(SortbayHubServices services, QueueFileTrash& trash, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_trash(trash)
{
    m_sortPool.setMaxThreadCount(1);
    m_state.setSortPool(&m_sortPool);
    SortbayActionServices a;
    a.database = m_services.database;
    a.state = &m_state;
    a.audit = m_services.audit;
    a.guard = m_services.guard;
    a.clearLookupCache = m_services.clearLookupCache;
    // Without a queue both functions stay empty, so callers must test them. enrichQueue only sets
    // the work going, while enrichItem hands back a task to await.
    if (SortbayQueue* queue = m_services.queue) {
        a.enrichQueue = [queue] { QCoro::connect(queue->enrichQueue(), queue, [] {}); };
        a.enrichItem = [queue](qint64 id) { return queue->enrichItemNow(id); };
    }
    m_actions = std::make_unique<SortbayListActions>(std::move(a), trash, this);
    if (m_services.database)
        m_profiles = std::make_unique<DatabaseRenameProfileRepository>(*m_services.database);
    m_rows = watchQueueRows(*m_services.database, m_services.isBusy);
    connect(&m_rows->watch(), &db::TableWatch::loaded, this, [this] { m_state.setQueueRows(m_rows->value()); });
}

SortbayHub::~SortbayHub() = default;

void SortbayHub::start()
{
    if (m_rows)
        m_rows->start();
}

void SortbayHub::stop()
{
    // The watch is gone after this, so a later start does nothing.
    m_rows.reset();
}

}  // namespace pel::sortbay
