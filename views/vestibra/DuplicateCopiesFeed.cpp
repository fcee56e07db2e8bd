// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/DuplicateCopiesFeed.h"

#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "views/library/LibraryFileFacts.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

namespace pel::views {

QHash<QString, int> copiesByPathOf(const QList<dup::DuplicateGroup>& groups)
{
    QHash<QString, int> copies;
    for (const dup::DuplicateGroup& group : groups)
        for (const dup::DuplicateCopy& copy : group.copies) {
            int& most = copies[copy.path];
            most = std::max(most, int(group.copies.size()));
        }
    return copies;
}

DuplicateCopiesFeed& DuplicateCopiesFeed::of(dup::DuplicatesController& duplicates)
{
    if (auto* made = duplicates.findChild<DuplicateCopiesFeed*>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    return *new DuplicateCopiesFeed(duplicates);
}

DuplicateCopiesFeed::DuplicateCopiesFeed(dup::DuplicatesController& duplicates)
    : QObject(&duplicates), m_duplicates(duplicates)
{
    connect(&duplicates, &dup::DuplicatesController::stateChanged, this, &DuplicateCopiesFeed::follow);
    follow();
}

void DuplicateCopiesFeed::feed(LibraryFileFacts& facts)
{
    if (!m_copies.isEmpty() || !facts.copiesByPath().isEmpty())
        facts.setCopiesByPath(m_copies);
    connect(this, &DuplicateCopiesFeed::changed, &facts,
            [this, target = &facts] { target->setCopiesByPath(m_copies); });
}

void DuplicateCopiesFeed::follow()
{
    // Most changes of the state leave the groups as they were (a delete
    // run's progress, a scan starting): the list is then the same one.
    const std::optional<QList<dup::DuplicateGroup>>& groups = m_duplicates.state().groups;
    const bool same = groups.has_value() == m_seen.has_value() &&
                      (!groups || (groups->constData() == m_seen->constData() && groups->size() == m_seen->size()));
    if (same)
        return;
    // The list let go of may be the last copy of a large scan.
    db::releaseOffInterfaceThread(std::exchange(m_seen, groups));
    count(groups.value_or(QList<dup::DuplicateGroup>()), ++m_asked);
}

QCoro::Task<> DuplicateCopiesFeed::count(QList<dup::DuplicateGroup> groups, quint64 asked)
{
    QPointer<DuplicateCopiesFeed> self(this);
    // Compared there too: an unchanged lookup keeps the one the tabs hold.
    std::function<std::optional<QHash<QString, int>>()> counting =
        [groups = std::move(groups), before = m_copies]() -> std::optional<QHash<QString, int>> {
        QHash<QString, int> copies = copiesByPathOf(groups);
        if (copies == before)
            return std::nullopt;
        return copies;
    };
    std::optional<QHash<QString, int>> made = co_await runInPool(std::move(counting));
    // A later change of the groups supersedes this count.
    if (!self || asked != m_asked)
        co_return;
    m_answered = asked;
    if (!made)
        co_return;
    db::releaseOffInterfaceThread(std::exchange(m_copies, std::move(*made)));
    emit changed();
}

}  // namespace pel::views
