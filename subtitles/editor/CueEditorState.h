// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the cue editor holds while it is open: the cues of one generated
// subtitle with the times as the user sees them (shifted by the editor's
// alignment offset), the typed-time rules, reading-time fits and deletion.
// Times are real seconds here; they become whole milliseconds only where they
// leave the editor. Nothing reaches the database or disk from here.

#include "subtitles/generation/TranscriptCleanup.h"
#include "subtitles/engine/TranscriptSegments.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct EditorCue {
    double start = 0;  // stored, without the offset
    double end = 0;
    QString text;
    QString inField;
    QString outField;
    std::optional<QString> error;
    std::optional<double> confidence;
    qint64 rowId = 0;  // finds the cue's row in the list
};

enum class CueTimeField { In, Out };

// 83.45 -> "01:23.450"; 3725.5 -> "1:02:05.500"; not finite or not above 0 -> 0.
QString formatCueTime(double seconds);
// "2.35s"
QString formatCueDuration(double seconds);
// 1:23.450, 83.45, 83,45, 0:01:23.45, :30, 90:00; no negatives, at most h:m:s.
std::optional<double> parseCueTime(const QString& text);
// The generator's confidence per cue from its segment list (by nearest start,
// within 750 ms); none for every cue when the list is unusable.
QList<std::optional<double>> cueConfidencesFromSegments(const QList<double>& cueStarts, const QString& segmentJson);

// HH:MM:SS,mmm
QString srtCueTimestamp(qint64 ms);
// The nine kinds of change of a clean-up (cues too long to fit are not one).
int cleanupChangeCount(const TranscriptCleanupSummary& summary);
// "Fixed 1 thing", "Fixed 3 things"
QString cleanupFixedTitle(int changes);

class CueEditorState {
public:
    static constexpr double kOffsetLimit = 30;

    // `format` as stored with the review item; case does not matter.
    void load(const QString& content, const QString& format, const QString& segmentJson);

    const QList<EditorCue>& cues() const { return m_cues; }
    QList<EditorCue>& mutableCues() { return m_cues; }
    double offset() const { return m_offset; }
    const QString& offsetField() const { return m_offsetField; }
    int revision() const { return m_revision; }
    int currentCue() const { return m_currentCue; }

    double shownStart(int i) const;
    double shownEnd(int i) const;

    // Whether the edit was stored.
    bool commitCueTime(int i, CueTimeField which, const QString& typed, double playerPosition = -1);
    void fitCueToReading(int i);
    void fitAllCuesToReading();
    void deleteCue(int i, double playerPosition = -1);
    void setEditorOffset(double seconds, double playerPosition = -1);
    void applyTypedOffset(const QString& text, double playerPosition = -1);
    void setCueText(int i, const QString& text, double playerPosition = -1);
    // Replaces every cue (the fix pass).
    void replaceCues(QList<EditorCue> cues);
    bool cueRunsIntoNext(int i) const;
    // The first cue shown at the position (taken in whole milliseconds), else -1.
    int currentCueAt(double position) const;
    // Sets the current cue from the position; whether it changed.
    bool syncCurrentCue(double position);
    void refreshCueTimeFields();

    // The SRT text of the cues as they stand, the offset written into every
    // time, in start order; the only place the offset reaches stored data.
    QString editedCuesSrt() const;
    // The stored times (no offset) for the clean-up.
    QList<TranscriptSegment> cueSegments() const;
    // The clean-up's kept segments become the cues; the offset stays.
    void applyCleanedSegments(const QList<TranscriptSegment>& kept);

private:
    void touched(double playerPosition);
    QList<EditorCue> m_cues;
    double m_offset = 0;
    QString m_offsetField = QStringLiteral("0.00");
    int m_revision = 0;
    int m_currentCue = -1;
    qint64 m_nextRowId = 1;
};

}  // namespace pel
