// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/StreamProvider.h"
#include "database/queries/IntegrityTally.h"
#include "database/schema/Records.h"

#include <QSet>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace pel::db {

// One badge of an item or group: which kind, and the tooltip that explains it.
struct AttentionBadge {
    enum class Kind { unplayable, missingSubtitles, audioFlagged, shrinkCandidate };
    Kind kind;
    QString tooltip;
};

// The badges of a tally over `itemCount` items, in their display order
// (unplayable, missing subtitles, audio flagged, shrink candidates).
QList<AttentionBadge> attentionBadges(const IntegrityTally& tally, int itemCount);

// A row of small icons, one per non-zero count of a tally; nothing at all
// when every count is zero. Icons are `iconBase` design pixels, scaled with
// the window.
class AttentionBadgeRow : public QWidget {
    Q_OBJECT
public:
    AttentionBadgeRow(const IntegrityTally& tally, int itemCount, double iconBase = 12, QWidget* parent = nullptr);

    const QList<AttentionBadge>& badges() const { return m_badges; }
    QList<QLabel*> icons() const { return m_icons; }
    int iconSize() const { return m_iconSize; }

private:
    void paintIcons();
    QList<AttentionBadge> m_badges;
    QList<QLabel*> m_icons;
    double m_iconBase;
    int m_iconSize = 0;
};

// The badge part of a film card: an AttentionBadgeRow for the film's tally
// (11-pixel icons), or an empty box of zero size when nothing needs attention.
QWidget* itemAttentionBadges(const LibraryMovie& movie, const QSet<QString>& audioFlaggedPaths,
                             const QSet<QString>& shrinkCandidatePaths, QWidget* parent = nullptr);

// A film's badges kept current with the two path sets: rebuilt whenever
// either delivers a new set; an empty set until the first one arrives.
class LiveItemAttentionBadges : public QWidget {
    Q_OBJECT
public:
    LiveItemAttentionBadges(LibraryMovie movie, StreamProvider<QSet<QString>>& audioFlagged,
                            StreamProvider<QSet<QString>>& shrinkCandidates, QWidget* parent = nullptr);

    // The row shown now, or none.
    AttentionBadgeRow* row() const;

private:
    void rebuild();
    LibraryMovie m_movie;
    QPointer<StreamProvider<QSet<QString>>> m_audio;
    QPointer<StreamProvider<QSet<QString>>> m_shrink;
    QHBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

}  // namespace pel::db
