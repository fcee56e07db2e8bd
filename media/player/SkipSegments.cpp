// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/SkipSegments.h"

#include "core/types/SubtitleEnums.h"
#include "database/queries/MediaQueries.h"

#include <QPointer>

#include <cmath>

namespace pel::player {

// Finds the segment to offer for skipping at a position, words and colours segments for the
// player's strip, and keeps one file's segment list current. SegmentFeed hands load to a table
// watch; load reads the rows, replaces the list and emits changed. The free functions work only on
// the values passed to them. Where segments overlap, list order decides.
std::optional<Segment> activeSegment(const QList<Segment>& segments, qint64 positionMs)
{
    for (const Segment& s : segments)
        if (s.confidence >= kSkipConfidence && s.startMs <= positionMs && s.endMs > positionMs)
            return s;
    return std::nullopt;
}

QString skipButtonLabel(const QString& kind)
{
    if (kind == QLatin1String("intro"))
        return QStringLiteral("Skip intro");
    if (kind == QLatin1String("outro"))
        return QStringLiteral("Skip outro");
    if (kind == enumName(SegmentKind::ad_break))
        return QStringLiteral("Skip ad break");
    if (kind == QLatin1String("recap"))
        return QStringLiteral("Skip recap");
    if (kind == QLatin1String("credits"))
        return QStringLiteral("Skip credits");
    return QStringLiteral("Skip");
}

QString formatSegmentTime(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    // Minutes are padded only behind an hour: 65000 ms gives 1:05, 3725000 ms gives 1:02:05.
    const qint64 h = std::max<qint64>(0, ms) / 3600000, m = (seconds % 3600) / 60, s = seconds % 60;
    const QString ss = QString::number(s).rightJustified(2, u'0');
    if (h == 0)
        return QString::number(m) + u':' + ss;
    return QString::number(h) + u':' + QString::number(m).rightJustified(2, u'0') + u':' + ss;
}

QString segmentTooltip(const Segment& segment)
{
    return segment.kind + QStringLiteral("  ·  ") + formatSegmentTime(segment.startMs) + QStringLiteral(" → ") +
           formatSegmentTime(segment.endMs) + QStringLiteral("  ·  ") +
           QString::number(std::llround(segment.confidence * 100)) + QStringLiteral("% confidence");
}

QColor segmentColor(const QString& kind, bool dark, const QColor& accent)
{
    if (kind == QLatin1String("intro") || kind == QLatin1String("recap"))
        return accent;
    if (kind == QLatin1String("outro") || kind == QLatin1String("credits"))
        return QColor(dark ? 0xFCD34D : 0x92400E);
    return QColor(dark ? 0xFCA5A5 : 0x991B1B);
}

SegmentBlock segmentBlock(const Segment& segment, qint64 durationMs, double width)
{
    SegmentBlock b;
    // Without a known duration the block stays all zero, which also keeps the divisions below from
    // dividing by zero.
    if (durationMs < 1)
        return b;
    const double d = double(durationMs);
    // On a 400 wide bar and a 600000 ms video, a segment from 30000 to 90000 ms gets left 20 and
    // width 40.
    b.left = width * std::clamp(double(segment.startMs) / d, 0.0, 1.0);
    b.width = width * std::clamp(double(segment.endMs - segment.startMs) / d, 0.0, 1.0);
    b.opacity = segment.confidence >= kStrongConfidence ? 0.7 : 0.35;
    return b;
}

SegmentFeed::SegmentFeed(db::AppDatabase& database, QString path, db::TableWatchWaits waits, QObject* parent)
    : QObject(parent), m_database(database), m_path(std::move(path))
{
    // m_watch is the last member declared, so it is destroyed before the list and path its
    // callback uses.
    m_watch = std::make_unique<db::TableWatch>(
        database, db::tables::mediaItemSegments, [this]() { return load(); }, std::function<bool()>(),
        std::move(waits));
    m_watch->start();
}

QCoro::Task<> SegmentFeed::load()
{
    // The feed may be deleted during the read; the pointer detects that, and the path copy lives
    // in the coroutine's own frame.
    QPointer<SegmentFeed> alive(this);
    const QString path = m_path;
    QList<Segment> rows;
    try {
        rows = co_await db::segmentsOfFile(m_database, path);
    } catch (...) {
        // A failed read still goes on to publish an empty list, replacing the rows of an earlier
        // load.
        rows.clear();
    }
    if (!alive)
        co_return;
    m_segments = std::move(rows);
    emit changed();
}

}  // namespace pel::player
