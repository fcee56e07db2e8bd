// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/TrackRecordSelection.h"

#include <QLineF>

#include <algorithm>

namespace pel::track_record_view {

// Holds the rules that turn clicks, checkboxes and drags into a new set of entry ids, and the
// holder that publishes it. The rule functions take the current set and return a result without
// changing anything; a new set takes effect only through TrackRecordSelection::replace.
EntryIdSet rowRangeIds(const QList<TrackRecordRow>& rows, qsizetype a, qsizetype b)
{
    EntryIdSet out;
    // Clamping both ends skips indexes outside the list. With no rows hi is -1, so the loop does
    // not run.
    const qsizetype lo = std::max<qsizetype>(0, std::min(a, b));
    const qsizetype hi = std::min(rows.size() - 1, std::max(a, b));
    for (qsizetype i = lo; i <= hi; ++i)
        out.unite(rows[i].ids());
    return out;
}

ClickOutcome applyRowClick(const QList<TrackRecordRow>& rows, const EntryIdSet& current,
                           std::optional<qsizetype> anchor, qsizetype index, const EntryIdSet& rowIds,
                           ClickModifier modifier)
{
    ClickOutcome out;
    out.anchor = index;
    // Shift adds the range to what is already selected. Without an anchor, it acts as a plain
    // click.
    if (modifier == ClickModifier::Shift && anchor) {
        out.selection = current;
        out.selection.unite(rowRangeIds(rows, *anchor, index));
    } else if (modifier == ClickModifier::Control) {
        out.selection = toggleIds(current, rowIds);
    } else {
        out.selection = rowIds;
    }
    return out;
}

EntryIdSet toggleIds(const EntryIdSet& current, const EntryIdSet& rowIds)
{
    EntryIdSet out = current;
    // A partly selected group fails this test, so its remaining ids join.
    if (!rowIds.isEmpty() && current.contains(rowIds))
        out.subtract(rowIds);
    else
        out.unite(rowIds);
    return out;
}

CheckState checkStateOf(const EntryIdSet& current, const EntryIdSet& rowIds)
{
    qsizetype held = 0;
    for (qint64 id : rowIds)
        if (current.contains(id))
            ++held;
    if (held == 0)
        return CheckState::Clear;
    return held == rowIds.size() ? CheckState::Ticked : CheckState::Mixed;
}

EntryIdSet allShownIds(const EntryRefs& visible)
{
    EntryIdSet out;
    out.reserve(visible.size());
    for (const TrackRecordEntry* e : visible)
        out.insert(e->id);
    return out;
}

int DragRules::scrollSpeed(double y, double height)
{
    if (y < kEdge)
        return -kSpeed;
    if (y > height - kEdge)
        return kSpeed;
    return 0;
}

bool DragRules::passedThreshold(QPointF start, QPointF now)
{
    return QLineF(start, now).length() >= kStartDistance;
}

void TrackRecordSelection::replace(EntryIdSet ids)
{
    // An equal set emits nothing, so listeners hear of real changes only.
    if (ids == m_ids)
        return;
    m_ids = std::move(ids);
    emit changed();
}

}  // namespace pel::track_record_view
