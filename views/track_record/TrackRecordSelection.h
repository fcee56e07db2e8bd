// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Track Record screen's selection: a set of entry ids held outside the
// screen (so it outlives rebuilds), and the pure rules of each gesture.

#include "views/track_record/TrackRecordList.h"

#include <QObject>
#include <QPointF>
#include <QSet>

#include <optional>

namespace pel::track_record_view {

using EntryIdSet = QSet<qint64>;

// The ids of the rows from the smaller to the larger index, both included;
// indexes outside the rows are skipped.
EntryIdSet rowRangeIds(const QList<TrackRecordRow>& rows, qsizetype a, qsizetype b);

enum class ClickModifier { None, Control, Shift };

struct ClickOutcome {
    EntryIdSet selection;
    qsizetype anchor = -1;
};

// A click on the row at `index` standing for `rowIds`.
ClickOutcome applyRowClick(const QList<TrackRecordRow>& rows, const EntryIdSet& current,
                           std::optional<qsizetype> anchor, qsizetype index, const EntryIdSet& rowIds,
                           ClickModifier modifier);

// A row's checkbox: a group's ids all leave when all are selected, else all
// join; an entry's id toggles.
EntryIdSet toggleIds(const EntryIdSet& current, const EntryIdSet& rowIds);

enum class CheckState { Clear, Mixed, Ticked };
CheckState checkStateOf(const EntryIdSet& current, const EntryIdSet& rowIds);

// Every shown entry, members of closed groups included.
EntryIdSet allShownIds(const EntryRefs& visible);

// The drag selection's arithmetic: thresholds and the auto-scroll speed.
struct DragRules {
    static constexpr double kStartDistance = 8;  // logical pixels
    static constexpr int kEdge = 50;
    static constexpr int kSpeed = 15;
    static constexpr int kTickMs = 50;
    // -15 near the top, +15 near the bottom, else 0.
    static int scrollSpeed(double y, double height);
    static bool passedThreshold(QPointF start, QPointF now);
};

// The application-wide holder: replaced as a whole on every change.
class TrackRecordSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const EntryIdSet& ids() const { return m_ids; }
    void replace(EntryIdSet ids);
    void clear() { replace({}); }

signals:
    void changed();

private:
    EntryIdSet m_ids;
};

}  // namespace pel::track_record_view
