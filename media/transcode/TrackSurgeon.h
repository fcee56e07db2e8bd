// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Tracks tab knows and works out, free of widgets: the library files
// that have a track inventory, each one's plan under the current rules, the
// selection, the visible list and the texts over it. Plans are recomputed only
// when a rule changes or the files are reloaded.

#include "core/types/MediaEnums.h"
#include "media/encoding/EncodingEnums.h"
#include "media/tracks/TrackEnums.h"
#include "media/tracks/TrackKeepRules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct TrackSurgeryCandidate {
    QString path;
    QString fileName;
    qint64 size = 0;
    std::optional<int> bitrateKbps;
    TrackInventory inventory;
    std::optional<TrackPlan> plan;

    QString shownName() const;
    std::optional<qint64> estimate() const;
};

enum class TrackSurgeonSort { saving, dropped, name };
QString trackSurgeonSortLabel(TrackSurgeonSort sort);

// Episode rows first, then film rows, each with a readable, non-empty
// inventory; sorted by path ignoring case. A read failure reaches the caller.
QCoro::Task<QList<TrackSurgeryCandidate>> readTrackSurgeryCandidates(db::AppDatabase& database);

class TrackSurgeonState {
public:
    // The rules, held field by field; one switch covers both untagged rules.
    QStringList keepAudioLanguages{QStringLiteral("eng")};
    QStringList keepSubtitleLanguages{QStringLiteral("eng")};
    bool keepForcedSubs = true;
    bool dropCommentary = true;
    bool keepUntagged = true;
    DefaultSubtitlePolicy defaultSubtitle = DefaultSubtitlePolicy::forcedOnly;

    QString filterText;
    TrackSurgeonSort sort = TrackSurgeonSort::saving;
    bool showNothingToChange = false;
    OriginalRetention originals = OriginalRetention::keepLocal;

    QList<TrackSurgeryCandidate> candidates;
    QSet<QString> selection;

    TrackKeepRules rules() const;
    void setCandidates(QList<TrackSurgeryCandidate> loaded);
    void recomputeTrackPlans();
    bool showFlagOnlyFixes() const { return m_showFlagOnly; }
    void setShowFlagOnlyFixes(bool on);

    bool isTrackCandidateSelectable(const TrackSurgeryCandidate& c) const;
    void pruneTrackSelection();
    // Positions in `candidates`, in shown order.
    QList<int> visibleCandidates() const;
    QStringList trackLanguageOptions(const QString& kind) const;

    int withRemovalsCount() const;
    int flagOnlyCount() const;
    int nothingToChangeCount() const;
    QString summaryLine() const;
    std::optional<QString> lowSavingWarning() const;
    // Whether every file with removals is selected ("Clear selection").
    bool allThatChangeSelected() const;
    void toggleSelectAllThatChange();
    // The selected, selectable files in stored order: what Run queues.
    QList<TrackSurgeryCandidate> runTargets() const;

private:
    bool m_showFlagOnly = false;
};

// The notice after a Run: its title and, when some failed, its text.
QString trackSurgeryQueuedTitle(int queued);
std::optional<QString> trackSurgeryFailuresText(const QStringList& failedNames);

}  // namespace pel
