// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Trash" tab of the Cleanup view: every file in the trash folders of the
// library roots, newest first, to put back or delete for good.

#include "core/types/LibraryEnums.h"
#include "core/ui/RowSelection.h"
#include "jobs/cleanup/TrashService.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListView;
class QStackedLayout;

namespace pel {

class KitButton;
class PreferencesAccess;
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
};

// One listed file with the texts its row shows, worked out when the list is read.
struct TrashRow {
    TrashEntry entry;
    QString from;    // "From <folder>" or "Original location unknown"
    QString detail;  // "Deleted <date> · <size> · <days left>"
};

// `toggle` is the row's tick box, `row` a click anywhere else on it.
enum class TrashRowAction { toggle, row, restore, remove };

class TrashRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<TrashRow> rows);
    // Repaints after the selection or the page's busy state changed.
    void refreshMarks(const QSet<QString>* selection, bool busy);
    void refreshRow(const QString& path);
    const QList<TrashRow>& rows() const { return m_rows; }
    bool selected(const QString& path) const { return m_selection && m_selection->contains(path); }
    bool busy() const { return m_busy; }

private:
    QList<TrashRow> m_rows;
    QHash<QString, int> m_rowOf;
    const QSet<QString>* m_selection = nullptr;
    bool m_busy = false;
};

// One row: check box, name, origin and deletion line, Restore and Delete, all painted.
class TrashRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    struct Part {
        TrashRowAction action;
        QString text;
        QRect rect;
        QString hint;  // empty: none
    };
    // Where a row's controls sit, for painting and for clicks.
    static QList<Part> parts(const QRect& rowRect, const TrashRow& row, const QFontMetrics& fm);

signals:
    void actionRequested(int row, TrashRowAction action, Qt::KeyboardModifiers modifiers);
};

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
    bool isBusy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    QString headerText() const;
    // "<N> day(s) left" or "purges today".
    QString daysLeftText(const TrashEntry& entry) const;
    TrashRowsModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    void runRowAction(int row, TrashRowAction action, Qt::KeyboardModifiers modifiers = {});

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The header, notice and select bar; the list itself only when `rows`.
    void rebuild(bool rows = true);
    void setMessage(const QString& text, bool error);
    QCoro::Task<bool> confirm(QString title, QString text, QString button);
    QCoro::Task<bool> pinAllows(QString action);
    QList<TrashEntry> selectedEntries() const;

    TrashPageLinks m_links;
    QList<TrashEntry> m_entries;
    QStringList m_rootPaths;
    qint64 m_retentionDays = 30;
    bool m_loading = true;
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
    QWidget* m_noticeHost = nullptr;
    QWidget* m_selectBar = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectedCount = nullptr;
    KitButton* m_restoreSelected = nullptr;
    KitButton* m_deleteSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingState = nullptr;
    QWidget* m_emptyState = nullptr;
    TrashRowsModel* m_model = nullptr;
    TrashRowDelegate* m_delegate = nullptr;
    QListView* m_list = nullptr;
};

}  // namespace pel
