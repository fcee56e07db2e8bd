// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stored time ranges of a video a viewer may skip (intros, recaps, outros,
// credits, advertisement breaks): the live list of one file's ranges, and
// what the player's strip shows of them.

#include "database/access/TableWatch.h"
#include "database/schema/Records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace pel::player {

using Segment = db::MediaItemSegment;

inline constexpr double kSkipConfidence = 0.75;
inline constexpr double kStrongConfidence = 0.6;

// The first segment, in list order, confident enough to skip whose range
// holds the position (start inclusive, end exclusive).
std::optional<Segment> activeSegment(const QList<Segment>& segments, qint64 positionMs);
QString skipButtonLabel(const QString& kind);
QString formatSegmentTime(qint64 ms);
QString segmentTooltip(const Segment& segment);
QColor segmentColor(const QString& kind, bool dark, const QColor& accent);

// Where a segment's block sits on a bar `width` wide, and its opacity.
struct SegmentBlock {
    double left = 0;
    double width = 0;
    double opacity = 0;
};
SegmentBlock segmentBlock(const Segment& segment, qint64 durationMs, double width);

// The segment rows of one file, ordered by start, reloaded whenever the
// table changes. Empty while the first list loads and when reading fails.
class SegmentFeed : public QObject {
    Q_OBJECT
public:
    SegmentFeed(db::AppDatabase& database, QString path, db::TableWatchWaits waits = db::TableWatchWaits(),
                QObject* parent = nullptr);
    const QList<Segment>& segments() const { return m_segments; }
    db::TableWatch& watch() { return *m_watch; }

signals:
    void changed();

private:
    QCoro::Task<> load();
    db::AppDatabase& m_database;
    QString m_path;
    QList<Segment> m_segments;
    std::unique_ptr<db::TableWatch> m_watch;
};

}  // namespace pel::player
