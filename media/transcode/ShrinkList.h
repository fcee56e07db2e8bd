// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-file list of what converting would save: which estimates it shows
// for the user's kind, name filter, show-everything switch and order, the
// counts per kind, and every text of its tiles, toolbar, photo bar, rows and
// empty state. Pure functions; the widgets draw them.

#include "database/state/TranscodeAnalysisState.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

enum class ShrinkListSort { saving, size, name };

struct ShrinkListFilter {
    std::optional<QString> kind;  // "movie", "tv", "home", "photo"; none: every kind
    bool showEverything = false;
    ShrinkListSort sort = ShrinkListSort::saving;
    QString text;  // trimmed
    bool operator==(const ShrinkListFilter&) const = default;
};

// The four kinds in tile order.
const QStringList& shrinkKinds();
// "Movies", "TV", "Home videos", "Photos".
QString shrinkKindLabel(const QString& kind);

// Indices into `estimates` of the rows shown, in their shown order.
QList<int> visibleEstimates(const QList<db::FileSavingsEstimate>& estimates, const ShrinkListFilter& filter);
// Estimates of the filtered kind (every kind without one) not worth converting.
int littleToGainCount(const QList<db::FileSavingsEstimate>& estimates, const std::optional<QString>& kind);

struct ShrinkKindTally {
    QString kind;
    int measured = 0;
    int worth = 0;
    qint64 savingsBytes = 0;
};
// One tally per kind, in tile order.
QList<ShrinkKindTally> shrinkKindTallies(const QList<db::FileSavingsEstimate>& estimates);

struct KindTileText {
    QString number;
    QString label;
    QString sub;
};
KindTileText kindTileText(const ShrinkKindTally& tally, bool analysing);
QString emptyKindText(const QString& kind, bool analysing);

QString showEverythingLabel(bool on, int hidden);
// "2 of 5 photos selected", or "Select photos to convert".
QString photoSelectionText(int selected, int visible);
QString convertPhotosLabel(int selected);
QString shrinkEmptyStateText(const QList<db::FileSavingsEstimate>& estimates, const ShrinkListFilter& filter,
                             bool analysing);

// The texts of one row. `blocked` is the reason a picture cannot be converted.
struct ShrinkRowTexts {
    QString title;
    QString detail;
    QString advice;
    bool adviceAccent = false;  // accent colour when worth it, muted otherwise
    QString hardwareNote;
    QString currentSize;
    QString target;  // "→ HEVC ~1.2 GB"; empty when not worth it
    QString range;   // "usually 1.1 GB–1.4 GB"
    QString basis;
    QString badge;  // "-45%" or "—"
    bool badgeMeasured = false;
};
ShrinkRowTexts shrinkRowTexts(const db::FileSavingsEstimate& e, const std::optional<QString>& blocked);

// The selection after new estimates: only the paths still among them.
QSet<QString> keptSelection(const QSet<QString>& selected, const QList<db::FileSavingsEstimate>& estimates);

// A change of the ticks: one path's flipped, or every photo of the rows shown
// when it was made (`shownRows` into `shownOf`) off when all were on, else on.
struct ShrinkTickChange {
    QString path;
    bool everyShownPhoto = false;
    QList<db::FileSavingsEstimate> shownOf;
    QList<int> shownRows;
};
QSet<QString> changedTicks(QSet<QString> selected, const ShrinkTickChange& change);

// What the list asks for: the estimates, the user's filter and the ticks
// (those kept after `estimates` replaced the shown ones, then `tickChanges`),
// with what is shown now.
struct ShrinkListRequest {
    QList<db::FileSavingsEstimate> estimates;
    bool newEstimates = false;
    ShrinkListFilter filter;
    bool analysing = false;
    QSet<QString> selection;
    QList<ShrinkTickChange> tickChanges;
    QList<db::FileSavingsEstimate> shownEstimates;
    QList<int> shownRows;
};

// Everything of the list that takes a pass over every estimate.
struct ShrinkListDigest {
    QList<ShrinkKindTally> tallies;
    int littleToGain = 0;  // of the filter's kind
    QList<int> rows;       // shown, in order
    // False when the rows shown already are these.
    bool rowsChanged = true;
    QSet<QString> selection;
    int shownPhotos = 0;
    int tickedPhotos = 0;
    QList<int> tickedPhotoRows;  // of the shown rows, in order
    QString emptyText;           // when no row is shown
};
ShrinkListDigest shrinkListDigest(const ShrinkListRequest& request);

}  // namespace pel
