// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Trash" tab of the Cleanup view: every file in the trash folders of the
// library roots, newest first, to put back or delete for good.

#include "core/types/LibraryEnums.h"
#include "core/ui/RowSelection.h"
#include "jobs/cleanup/TrashService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;

namespace pel {

namespace trash_page_days {
struct Listed;
}
class CardList;
struct CleanupBatchResult;
class CardListModel;
class KitButton;
class PreferencesAccess;
class ProcessingCenter;
namespace db {
class AppDatabase;
}

struct TrashPageLinks {
    std::shared_ptr<db::AppDatabase> database;       // required
    std::shared_ptr<PreferencesAccess> preferences;  // required
    // A dialog with a title, a text and the confirming button; true for yes.
    // None: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> confirm;
    // None: no lock is set.
    std::function<QCoro::Task<DeleteAuthResult>(QWidget* context, QString action)> confirmWithPin;
    std::function<QDateTime()> now;  // none: the clock
    // Where the batches show their task and progress; none: not shown.
    ProcessingCenter* processing = nullptr;
};

// `toggle` is the row's tick box, `row` a click anywhere else on it.
enum class TrashRowAction { toggle, row, restore, remove };

class TrashPage : public QWidget {
    Q_OBJECT
public:
    explicit TrashPage(TrashPageLinks links, QWidget* parent = nullptr);
    ~TrashPage() override;

    QCoro::Task<> reload();
    QCoro::Task<> restoreOne(TrashEntry entry);
    QCoro::Task<> deleteOne(TrashEntry entry);
    QCoro::Task<> restoreSelected();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> emptyTrash();

    const QList<TrashEntry>& entries() const { return m_entries; }
    const QSet<QString>& selection() const { return m_selection.keys(); }
    void setSelected(const QString& path, bool selected);
    void selectAll(bool all);
    bool isLoading() const { return m_loading; }
    // The list is up and the notes of its files are still being read.
    bool isReadingNotes() const { return m_readingNotes; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    QString headerText() const;
    // "<N> day(s) left" or "purges today".
    QString daysLeftText(const TrashEntry& entry) const;
    // The buttons' ids on a row.
    static constexpr int kRestoreButton = 1;
    static constexpr int kDeleteButton = 2;
    CardListModel* model() const;
    QListView* list() const;
    void runRowAction(int row, TrashRowAction action, Qt::KeyboardModifiers modifiers = {});

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // After a batch: the list again, then what was done and what failed.
    QCoro::Task<> finishBatch(CleanupBatchResult result, QString verb, QString doneLabel);
    // The header, notice and select bar; the list itself only when `rows`.
    void rebuild(bool rows = true);
    void showListed(trash_page_days::Listed listed);
    void setMessage(const QString& text, bool error);
    QCoro::Task<bool> confirm(QString title, QString text, QString button);
    QCoro::Task<bool> pinAllows(QString action);
    QList<TrashEntry> selectedEntries() const;

    TrashPageLinks m_links;
    QList<TrashEntry> m_entries;
    QStringList m_rootPaths;
    qint64 m_retentionDays = 30;
    bool m_loading = true;
    bool m_readingNotes = false;
    int m_generation = 0;  // a newer read wins
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
    RowSelection m_selection;
    QStringList m_order;  // the listed paths, for Shift ranges
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_count = nullptr;
    KitButton* m_refresh = nullptr;
    KitButton* m_empty = nullptr;
    QLabel* m_retention = nullptr;
    CardList* m_cards = nullptr;
    KitButton* m_restoreSelected = nullptr;
    KitButton* m_deleteSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
};

}  // namespace pel
