// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Sortbay screen shows of the queue: the filter and sort, the ticks
// and the ticks that are shown, the counts of the toolbar, the texts of rows
// and chips, and the comparison key. Plain functions and one state holder;
// no widgets.

#include "core/types/MediaEnums.h"
#include "naming/sortbay/SortbayEnums.h"
#include "core/types/NamingEnums.h"
#include "naming/engine/NamingEngineEnums.h"
#include "database/schema/Records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

namespace pel {
struct FolderLayouts;
}

namespace pel::sortbay {

using db::MediaItem;

// The filter and sort of the list.
struct SortbayFilter {
    QString search;
    QString status = QStringLiteral("All");
    QString kind = QStringLiteral("All");
    QString sortColumn = QStringLiteral("oldname");
    bool ascending = true;
    bool operator==(const SortbayFilter&) const = default;
    // Status "All", kind "All", no search; the sort stays.
    SortbayFilter reset() const;
};

// Problems first, finished items last.
int queueStatusSortRank(const QString& status);
bool filterAccepts(const MediaItem& item, const SortbayFilter& filter);
// The rows the list shows, in order.
QList<MediaItem> filterAndSortQueue(const QList<MediaItem>& rows, const SortbayFilter& filter);

// A set of queue ids that is replaced as a whole, so that "the same set" can
// be told from an equal one.
using IdSet = std::shared_ptr<const QSet<qint64>>;
IdSet makeIdSet(QSet<qint64> ids = {});
// The ticked ids that are shown: `checked` itself when it is empty or every
// tick is shown, else a new set.
IdSet shownSelection(const QList<MediaItem>& visible, const IdSet& checked);

// 1-based places of the shown "Pending" and "Processing..." items.
QHash<qint64, int> pendingPositions(const QList<MediaItem>& shown);

bool hasName(const MediaItem& item);
bool isApprovable(const MediaItem& item);
bool isReadyToRename(const MediaItem& item);
int countReadyToRename(const QList<MediaItem>& shown);
QList<MediaItem> readyToRenameItems(const QList<MediaItem>& shown);
int countApprovable(const QList<MediaItem>& shown);
int countApprovableSelected(const QList<MediaItem>& shown, const QSet<qint64>& selection);
int countRenamableSelected(const QList<MediaItem>& shown, const QSet<qint64>& selection);
int countStatus(const QList<MediaItem>& shown, const QString& status);
QStringList approvalHints(int shown, int approvable, int approvableSelected, int selectionSize);

// "Label (N)" when N is at least 1, else the label.
QString countedLabel(const QString& label, int count);
QString renameFilesToolTip(bool running, int readyCount);
// The header box's tooltip with S shown and T selected.
QString selectAllToolTip(int shown, int selected);
// Unticked 0, partly 1, ticked 2.
int selectAllState(int shown, int selected);

// Row texts.
QString queuePlaceText(const QString& text, std::optional<int> place, int count);
QString queueColumnText(const MediaItem& item, const QHash<qint64, int>& positions);
QString queueStatusLabel(const QString& status);
QString queueStatusDescription(const QString& status);
// The kit icon of a status chip.
QString queueStatusIcon(const QString& status);
QString namingKindNote(FileParameterKind kind);
QString columnToolTip(const QString& columnText, const std::optional<QString>& note);
inline const QString kBatchClashText = QStringLiteral(
    "Another file in this batch would get the same name, so neither was renamed. Change one of the names and rename "
    "again.");

// Notice and dialog texts with their count forms.
QString removeQuestionText(int count);
QString renameStartedTitle(int count);
QString alsoRemoveLabel(int count);
QString namesWithMore(const QStringList& names);
struct SubtitleLeftover {
    QString source;
    QString reason;
};
QString subtitlesLeftTitle(int count);
QString subtitlesLeftText(const QList<SubtitleLeftover>& leftovers);
QString renamesNotRecordedTitle(int count);
QString renamesNotRecordedText(const QStringList& names);
QString renameIssuesTitle(int issues);
QString renameIssuesFirstLine(int attempted, int issues);
// The issues of one rename run: the rows of `planIds` the run left in error or
// conflict, in the queue's order. Rows of earlier runs are not this run's.
QList<MediaItem> renameRunIssues(const QList<MediaItem>& rows, const QList<qint64>& planIds);
QString issueReason(const MediaItem& item);
// The drop's notice: none, or (success, title, text).
struct DropNotice {
    bool success = false;
    QString title;
    QString text;
};
std::optional<DropNotice> dropNotice(int added, int dropped, const QString& skippedSentence);
QString addingPathText(const QString& path);
QString addingItemsTitle(int count);
QString approvedAllText(int count);
QString approvedSelectionText(int count);

// The text tying files of one show or film together; may be empty.
QString comparisonKey(const MediaItem& item);
// Where the item's file would go; nothing without a proposed name.
std::optional<QString> targetPath(const MediaItem& item, const FolderLayouts& layouts);
struct CompareCandidates {
    QList<MediaItem> related;  // exact content matches first
    QList<MediaItem> other;
};
CompareCandidates splitCompareCandidates(const MediaItem& item, const QList<MediaItem>& queue);
// The picker's filter of candidates by the trimmed, lower-cased query.
QList<MediaItem> pickerMatches(const QList<MediaItem>& candidates, const QString& query);
QString clashNoticeTitle(const MediaItem& item);
QString clashNoticeText(const MediaItem& item, const QString& target);

struct InspectorTabRequest {
    qint64 id = 0;
    InspectorTab tab = InspectorTab::match;
};

// The screen's shared state: the queue rows as read, the filter, what is
// shown, the ticks and the shown ticks. Setting a value announces it only
// when it changed.
class SortbayState : public QObject {
    Q_OBJECT
public:
    explicit SortbayState(QObject* parent = nullptr);

    // With a pool, filter and sort run there and the rows and the shown list
    // follow together a moment later; a newer reload or filter drops an older
    // result unseen. Without one (tests) both follow at once.
    void setSortPool(QThreadPool* pool) { m_pool = pool; }

    bool rowsLoaded() const { return m_loaded; }
    const QList<MediaItem>& queueItems() const { return m_rows; }
    const QList<MediaItem>& visibleItems() const { return m_visible; }
    const SortbayFilter& filter() const { return m_filter; }
    const IdSet& checkedIds() const { return m_checked; }
    const IdSet& selection() const { return m_selection; }
    int itemsBeingAdded() const { return m_beingAdded; }
    const std::optional<InspectorTabRequest>& inspectorTabRequest() const { return m_request; }

    void setQueueRows(QList<MediaItem> rows);
    void setFilter(SortbayFilter filter);
    void resetFilter() { setFilter(m_filter.reset()); }
    // A click on a column title: the same key turns the order round.
    void sortBy(const QString& key);
    void setCheckedIds(IdSet ids);
    void setCheckedIds(QSet<qint64> ids) { setCheckedIds(makeIdSet(std::move(ids))); }
    void checkOneId(qint64 id, bool toggle);
    void clearCheckedIds() { setCheckedIds(makeIdSet()); }
    void checkAllVisible();
    void toggleCheckAllVisible();
    // Drops the ticks that are not shown (the screen calls it a frame after
    // the selection changed).
    void pruneHiddenTicks();
    void setItemsBeingAdded(int count);
    void setInspectorTabRequest(std::optional<InspectorTabRequest> request);
    // The inspector request and a tick on the item alone.
    void openInspectorOn(qint64 id, InspectorTab tab);

signals:
    void rowsChanged();
    void filterChanged();
    void visibleChanged();
    void checkedChanged();
    void selectionChanged();
    void itemsBeingAddedChanged();
    void inspectorRequestChanged();

private:
    void recomputeVisible();
    void applyVisible(QList<MediaItem> shown);
    void recomputeSelection();

    QThreadPool* m_pool = nullptr;
    // The newest rows, not yet shown while a sort runs.
    QList<MediaItem> m_incoming;
    bool m_incomingNew = false;
    // Shared with the sorts in flight, which give up when it moves on.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    bool m_loaded = false;
    QList<MediaItem> m_rows;
    QList<MediaItem> m_visible;
    SortbayFilter m_filter;
    IdSet m_checked;
    IdSet m_selection;
    int m_beingAdded = 0;
    std::optional<InspectorTabRequest> m_request;
};

}  // namespace pel::sortbay
