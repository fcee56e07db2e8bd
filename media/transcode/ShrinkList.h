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

}  // namespace pel
