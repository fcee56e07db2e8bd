// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "The Track Record": the history of every change the program made, with
// filters, batch groups, selection, undo, removal, export and auto-clear.

#include "core/ui/ContentDialog.h"
#include "views/track_record/TrackRecordActionTexts.h"
#include "views/track_record/TrackRecordSelection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QTimer;

namespace pel {

class TrackRecord;
class PreferencesAccess;
class KitButton;
class IconButton;
class ScreenNotices;

namespace track_record_view {

class TrackRecordRowsModel;
class TrackRecordListView;
class TrackRecordHeader;

struct TrackRecordScreenLinks {
    TrackRecord* store = nullptr;
    // The application-wide selection; none: the screen keeps its own.
    TrackRecordSelection* selection = nullptr;
    PreferencesAccess* preferences = nullptr;
    // The one undo of recorded changes.
    std::function<QCoro::Task<UndoOutcome>(QSet<qint64> ids, bool renamesOnly)> undo;
    // Whether the action may go on (PIN or password when the lock asks); none: no lock.
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString refusalTitle)> requirePinFor;
    // Writes the audit entry of a clear ("selection" or "auto", rows); none: not audited.
    std::function<QCoro::Task<>(QString mode, int rows)> auditClear;
    // Runs a dialog and tells how it ended; none: shown modally and awaited.
    std::function<QCoro::Task<ContentDialog::Result>(ContentDialog* dialog)> ask;
    // The save-file chooser; none: the desktop's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString suggestedName)>
        chooseSaveFile;
    std::function<void()> onBack;
    // Offers the tips of the "trackRecordOpened" trigger once after the first
    // frame; their anchors are the widgets named "track-record.search" and
    // "track-record.revert". None: no tips.
    std::function<void(QWidget* screen)> offerCoachTips;
    QString initialSource;
    QString initialChangeType;
};

class TrackRecordScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrackRecordScreen(TrackRecordScreenLinks links, QWidget* parent = nullptr);
    ~TrackRecordScreen() override;
    void setOnBack(std::function<void()> back) { m_links.onBack = std::move(back); }

    // State for the actions and for tests.
    const TrackRecordListFilter& filter() const { return m_filter; }
    void setFilter(TrackRecordListFilter filter);  // a filter change: clears selection and anchor
    void sortBy(const QString& column);
    const EntryRefs& shown() const { return m_shown; }
    const QList<TrackRecordRow>& rows() const { return m_rows; }
    const EntryIdSet& selection() const;
    void setSelection(EntryIdSet ids);
    std::optional<qsizetype> anchor() const { return m_anchor; }
    void setAnchor(std::optional<qsizetype> anchor) { m_anchor = anchor; }
    void toggleGroup(const QString& batchId);
    QString showingText() const;
    QString emptyText() const;

    // The gestures, as the list's mouse handling calls them.
    void clickRow(qsizetype index, Qt::KeyboardModifiers modifiers);
    void toggleRowCheck(qsizetype index);
    void selectAllShown();
    void clearSelection();

    // The actions; each checks that the screen is still open after every wait.
    QCoro::Task<> undoOneEntry(qint64 id);
    QCoro::Task<> undoSelectedEntries();
    QCoro::Task<> undoGroup(qsizetype rowIndex);
    QCoro::Task<> undoLastRename();
    QCoro::Task<> removeSelectedEntries();
    QCoro::Task<> exportShown();
    QCoro::Task<> openAutoClear();

    // Parts, for tests and render shots.
    KitButton* undoButton() const { return m_undo; }
    KitButton* selectAllButton() const { return m_selectAll; }
    KitButton* clearButton() const { return m_clear; }
    KitButton* removeButton() const { return m_remove; }
    KitButton* exportButton() const { return m_export; }
    QLineEdit* searchBox() const { return m_search; }
    QLabel* showingLabel() const { return m_showing; }
    QLabel* selectedLabel() const { return m_selectedCount; }
    QLabel* emptyLabel() const { return m_empty; }
    TrackRecordListView* listView() const { return m_list; }
    // The row menu's actions (texts; separators as empty texts).
    QStringList rowMenuTexts(qsizetype index) const;
    void showRowMenu(qsizetype index, const QPoint& globalPos);
    // Puts a field of an entry on the clipboard: 0 original name, 1 new name,
    // 2 source path, 3 target path, 4 source directory.
    void copyEntryField(qint64 id, int field);

signals:
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void rebuild();
    // After a change of the store: a long list is indexed, filtered and
    // grouped on the pool, a short one at once.
    void rebuildAfterStoreChange();
    struct Rebuilt {
        QList<TrackRecordEntry> listed;
        std::optional<TrackRecordListIndex> index;
        EntryRefs shown;
        QList<TrackRecordRow> rows;
    };
    QCoro::Task<> rebuildOffThread(QList<TrackRecordEntry> all, int generation);
    // Shows m_shown and m_rows, made over `listed`.
    void showRebuilt(QList<TrackRecordEntry> listed);
    void refreshToolbar();
    void notify(const NoticeText& text);
    QCoro::Task<ContentDialog::Result> ask(ContentDialog* dialog);
    QCoro::Task<bool> confirm(QString title, QString body, QString button, bool destructive = false);
    QCoro::Task<bool> pinAllows(QString action, QString refusal);
    QCoro::Task<UndoOutcome> runUndo(QSet<qint64> ids, bool renamesOnly);

    const TrackRecordEntry* entryById(qint64 id) const;
    // The auto-clear dialog's "Clear now": true when entries were cleared.
    QCoro::Task<bool> clearNow(QPointer<ContentDialog> dialog, QString daysText);

    TrackRecordScreenLinks m_links;
    std::unique_ptr<TrackRecordSelection> m_ownSelection;
    TrackRecordSelection* m_selection = nullptr;
    TrackRecordListFilter m_filter;
    // Over the store's current list; made again after every change of it.
    std::optional<TrackRecordListIndex> m_index;
    // The list m_shown and m_rows point into, held so that they stay valid
    // while a newer list of the store is worked through off the interface thread.
    QList<TrackRecordEntry> m_listed;
    int m_rebuildGeneration = 0;
    EntryRefs m_shown;
    QList<TrackRecordRow> m_rows;
    QSet<QString> m_opened;
    std::optional<qsizetype> m_anchor;
    bool m_tipsOffered = false;

    QComboBox* m_view = nullptr;
    QLineEdit* m_search = nullptr;
    KitButton* m_selectAll = nullptr;
    KitButton* m_clear = nullptr;
    KitButton* m_undo = nullptr;
    KitButton* m_remove = nullptr;
    KitButton* m_autoClear = nullptr;
    KitButton* m_export = nullptr;
    IconButton* m_keys = nullptr;
    QLabel* m_selectedCount = nullptr;
    QLabel* m_showing = nullptr;
    QLabel* m_empty = nullptr;
    TrackRecordHeader* m_header = nullptr;
    TrackRecordRowsModel* m_model = nullptr;
    TrackRecordListView* m_list = nullptr;
};

}  // namespace track_record_view
}  // namespace pel
