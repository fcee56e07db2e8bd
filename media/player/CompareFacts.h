// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The A/B compare dialog's facts: ffprobe's key=value output, the rows of
// the analysis tabs with the side each marks as better, the quality verdict
// of each side, the frame colour values and the text formats of bit rates,
// frame rates, durations and audio values. Pure functions.

#include "core/types/MediaEnums.h"
#include "database/schema/Records.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pel::player {

using KeyValues = QMap<QString, QString>;

// A file handed to a player dialog. Its size is read on first use (blocking)
// and kept.
class PlayableFile {
public:
    static PlayableFile fromPath(QString path, QString displayName);
    static PlayableFile fromQueueItem(const db::MediaItem& item);

    const QString& path() const { return m_path; }
    const QString& displayName() const { return m_displayName; }
    const std::optional<db::MediaItem>& queueItem() const { return m_queueItem; }
    std::optional<qint64> fileSize();
    bool sizeLookedUp() const { return m_sizeLookedUp; }

private:
    QString m_path;
    QString m_displayName;
    std::optional<db::MediaItem> m_queueItem;
    std::optional<qint64> m_size;
    bool m_sizeLookedUp = false;
};

KeyValues parseProbeKeyValues(const QString& text);

// Minutes (two digits at least), seconds and tenths: 03:07.4.
QString formatPlayheadTime(qint64 ms);
// Typed offsets: "1.5s", "-250 ms", "−250", "120MS"; none for anything else.
std::optional<int> parseOffsetText(const QString& text);
// "+0.00 s", "−0.25 s".
QString formatOffsetSeconds(double ms);
// A nudge button's label and tooltip of side A ("A -1000 ms").
QString nudgeLabel(int ms);
QString nudgeTooltipA(int ms);
QString nudgeTooltipB(int ms);

int videoCodecRank(const QString& codec);
int audioCodecRank(const QString& codec);

QString formatByteSizeOrDash(std::optional<double> bytes);
QString formatBitrate(std::optional<double> bitsPerSecond);
QString formatBitrateText(const QString& text);
QString formatFrameRate(const QString& text);
QString formatProbeDuration(const QString& seconds);
QString formatAudioValue(const QString& key, const QString& text);
bool isHdrTransfer(const QString& colorTransfer);
// A display name longer than 20 characters as "…" and its last 18.
QString shortDisplayName(const QString& name);

QualityVerdict bitrateEfficiencyOf(const KeyValues& video, const KeyValues& container);

struct Verdict {
    QualityVerdict efficiency = QualityVerdict::unknown;
    QString text;
    QColor color;  // invalid: the muted text colour
};
Verdict qualityVerdict(const KeyValues& video, const KeyValues& container, bool dark);

QColor betterColor(bool dark);
QColor overCompressedColor(bool dark);

// One side's analysis results.
struct CompareSide {
    KeyValues video;
    KeyValues container;
    KeyValues audio;
    QString audioNote;
    KeyValues pixels;
    QString pixelNote;
    QString displayName;
    std::optional<qint64> fileSize;
};

enum class Better { none, a, b };
struct ComparisonRow {
    QString label;
    QString a;
    QString b;
    Better better = Better::none;
    bool same = false;  // the Video, Audio and Pixel tabs' check mark
};

QList<ComparisonRow> summaryRows(const CompareSide& a, const CompareSide& b);
QList<ComparisonRow> videoRows(const CompareSide& a, const CompareSide& b);
QList<ComparisonRow> audioRows(const CompareSide& a, const CompareSide& b);
QList<ComparisonRow> pixelRows(const CompareSide& a, const CompareSide& b);

// Decodes with whichever image reader recognises the bytes; none otherwise.
std::optional<QImage> decodeScreenshot(const QByteArray& bytes);
// resolution, avg_rgb and range of a picture; throws PelError for one without pixels.
KeyValues framePixelStats(const QImage& image);
QString pixelNote(const KeyValues& stats);

}  // namespace pel::player
