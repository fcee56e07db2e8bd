// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Subtitle Manager's "Audio sync" tab: every linked subtitle grouped by
// show and season with its latest timing result, analysed one row or all at
// once, and fixed or shifted one row, one group or all rows at a time; and
// the "Batch sync check" card.

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "subtitles/manager/SyncShifts.h"
#include "subtitles/timing/SubtitleSyncCheck.h"
#include "subtitles/timing/SyncEstimate.h"
#include "subtitles/timing/TimingEnums.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace pel {

class KitButton;
class TextBox;

struct AudioSyncLinks {
    // A fresh analysis of one library row; none: the row is gone.
    std::function<QCoro::Task<std::optional<AudioSyncResult>>(QString kind, qint64 id)> analyze;
    std::function<QCoro::Task<>(QString videoPath)> clearSubtitleLink;
    std::function<std::optional<AudioSyncResult>(QString subtitlePath, QString videoPath)> loadStored;
    std::function<QCoro::Task<SubtitleOffsetOutcome>(SubtitleOffsetRequest)> apply;
    std::function<void()> openTrackRecord;
    // Manual alignment of a row from an offset; how many files it changed.
    std::function<QCoro::Task<int>(QString kind, qint64 id, double offset)> openManualAlign;
    // The report's file, or none when only the clipboard got it.
    std::function<QCoro::Task<std::optional<QString>>(AudioSyncResult, QString videoPath)> writeDebugReport;
    SubtitleSyncBatch* batch = nullptr;
    std::function<void(QList<SyncBatchItem>)> startBatch;
    std::function<QCoro::Task<SyncEstimateCounts>()> runBatchEstimate;
    std::function<QString()> newBatchId;
    std::function<void(QString id, QString title)> processingStart;
    std::function<bool(QString id)> processingRunning;
    std::function<void(QString id, int done, int total, QString detail)> processingProgress;
    std::function<void(QString id, std::optional<QString> error)> processingFinish;
};

// One line of the list: a group header or a row under it.
struct SyncListEntry {
    bool header = false;
    SyncCheckGroup group;  // header: the group; row: its group (for the key)
    SyncCheckItem row;
};

class AudioSyncModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AudioSyncModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<SyncListEntry> entries, const SyncResults* results, const QSet<QString>* analysing,
               const QSet<QString>* folded);
    const QList<SyncListEntry>& entries() const { return m_entries; }
    const SyncResults* results() const { return m_results; }
    const QSet<QString>* analysing() const { return m_analysing; }
    const QSet<QString>* folded() const { return m_folded; }
    // While a batch runs the headers' buttons show as not available.
    void setBatchRunning(bool running) { m_batchRunning = running; }
    bool batchRunning() const { return m_batchRunning; }

private:
    bool m_batchRunning = false;
    QList<SyncListEntry> m_entries;
    const SyncResults* m_results = nullptr;
    const QSet<QString>* m_analysing = nullptr;
    const QSet<QString>* m_folded = nullptr;
};

class AudioSyncDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a group header's "Apply m fixes" button sits in its row.
    static QRect groupApplyRect(const QRect& rowRect, const QFontMetrics& metrics, const QString& label);
};

class AudioSyncTab : public QWidget {
    Q_OBJECT
public:
    AudioSyncTab(db::AppDatabase& database, AudioSyncLinks links, QWidget* parent = nullptr);
    ~AudioSyncTab() override;

    void setLibrary(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> movies);
    void setReady(bool ready);
    // The batch's progress, analysing set and results, as the page mirrors them.
    void mirrorBatch(const SubtitleSyncBatchState& state);

    QCoro::Task<> analyzeSyncRow(SyncCheckItem row);
    void analyzeAllSyncRows();
    QCoro::Task<> openManualAlignForRow(SyncCheckItem row);
    QCoro::Task<> saveDebugReport(SyncCheckItem row);
    void toggleFold(const QString& groupKey);

    const QList<SyncCheckItem>& items() const { return m_items; }
    SyncResults& results() { return m_results; }
    AudioSyncModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    TextBox* filterBox() const { return m_filter; }
    QCheckBox* showSettledBox() const { return m_showSettled; }
    QWidget* actionButton(const QString& name) const;
    KitButton* analyzeAllButton() const { return m_analyzeAll; }
    QString emptyText() const;
    SyncShiftHost shiftHost();

signals:
    // The number of library rows with a linked subtitle, after each load.
    void itemCountChanged(int count);

private:
    void addEmptyPage();
    void addToolbar(QVBoxLayout* column, QWidget* main);
    void addFilterLine(QVBoxLayout* column, QWidget* main);
    void addSyncList(QVBoxLayout* column, QWidget* main);
    void addChosenRowActions(QVBoxLayout* column, QWidget* main);
    void rebuild();
    void updateActions();
    void loadStoredSyncResults();
    std::optional<SyncListEntry> selectedEntry() const;
    void showShiftNotice(const SyncShiftNotice& notice, std::optional<SyncCheckItem> row);
    bool batchRunning() const { return m_batchTotal > 0; }

    AudioSyncLinks m_links;
    QList<db::LibraryEpisode> m_episodes;
    QList<db::LibraryMovie> m_movies;
    QList<SyncCheckItem> m_items;
    QList<SyncCheckGroup> m_groups;
    SyncResults m_results;
    QSet<QString> m_analysing;
    QSet<QString> m_folded;
    bool m_storedLoaded = false;
    bool m_ready = false;
    bool m_showSettledRows = false;
    int m_batchDone = 0;
    int m_batchTotal = 0;
    QString m_filterText;
    AudioSyncModel* m_model;
    QListView* m_list;
    TextBox* m_filter;
    QCheckBox* m_showSettled;
    QLabel* m_counts;
    QLabel* m_emptyList;
    KitButton* m_analyzeAll;
    KitButton* m_applyAll;
    QStackedLayout* m_stack;
    QStackedLayout* m_listStack;
    QHash<QString, KitButton*> m_buttons;
    ScreenNotices m_notices;
    std::unique_ptr<db::WatchedRows<db::LibraryEpisode>> m_watchEpisodes;
    std::unique_ptr<db::WatchedRows<db::LibraryMovie>> m_watchMovies;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The "Batch sync check" tab: one card that starts the batch estimate.
class BatchSyncCheckPanel : public QWidget {
    Q_OBJECT
public:
    using Run = std::function<QCoro::Task<SyncEstimateCounts>()>;
    BatchSyncCheckPanel(Run run, QWidget* parent = nullptr);
    ~BatchSyncCheckPanel() override;
    QCoro::Task<> runBatchSyncEstimate();

private:
    Run m_run;
    ScreenNotices m_notices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
