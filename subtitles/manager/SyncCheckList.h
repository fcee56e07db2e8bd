// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the "Audio sync" tab: every library episode and film with a
// linked subtitle, what their latest timing result says about them, which of
// them the user sees, and how they fall into show, season and film groups.

#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

// "episode:42"
QString indexedKey(const QString& kind, qint64 id);

struct SyncCheckItem {
    qint64 id = 0;
    QString kind;  // "episode" or "movie"
    QString title;
    QString subtitleFileName;
    std::optional<QString> show;
    std::optional<qint64> season;
    QString videoPath;
    QString subtitlePath;
    QString key() const { return indexedKey(kind, id); }
};

struct SyncCheckGroup {
    QString key;
    QString label;
    QList<SyncCheckItem> rows;
};

using SyncResults = QHash<QString, AudioSyncResult>;

// Episodes first, in list order, then films; only rows with a linked subtitle.
QList<SyncCheckItem> buildSyncCheckItems(const QList<db::LibraryEpisode>& episodes,
                                         const QList<db::LibraryMovie>& movies);

bool syncAnalysed(const SyncResults& results, const SyncCheckItem& row);
bool syncNeedsSync(const SyncResults& results, const SyncCheckItem& row);
bool syncSettled(const SyncResults& results, const SyncCheckItem& row);
bool syncRowVisible(const SyncResults& results, const SyncCheckItem& row, bool showSettled, const QString& filter);

// Groups of the visible rows: shows by label then season (no season last),
// films last.
QList<SyncCheckGroup> groupSyncCheckItems(const QList<SyncCheckItem>& visibleRows);

// "3 files · 1 need sync · 2 not analyzed"
QString syncGroupSummary(const SyncResults& results, const SyncCheckGroup& group);
// The group header's "Apply 2 fixes"; empty when no row of the group needs sync.
QString syncGroupApplyLabel(const SyncResults& results, const SyncCheckGroup& group);

// The result that still belongs to the row's subtitle file.
std::optional<AudioSyncResult> currentSyncResult(const SyncResults& results, const SyncCheckItem& row);
bool sameSubtitlePath(const QString& a, const QString& b);

struct SyncResultLine {
    enum class Tone { Muted, Amber, Green };
    Tone tone = Tone::Muted;
    QString text;
    bool debugReport = true;  // offers the debug-report button
    bool mark = false;        // a coloured mark before the text
};
SyncResultLine syncResultLine(const AudioSyncResult& result);

// Starting offset of manual alignment for a row.
double manualAlignStart(const std::optional<AudioSyncResult>& result);

}  // namespace pel
