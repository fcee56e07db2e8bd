// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/engine/QueueProgressNotifier.h"

// The Sortbay list: one model over the shown queue items, one painted row
// delegate, the list view that routes the pointer to the drag selection and
// answers the list's shortcuts, and the column header above it.

#include "core/theme/UiScale.h"
#include "naming/sortbay/SortbayDragSelection.h"
#include "naming/sortbay/SortbayView.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace pel {
class FileKindLookup;
}

namespace pel::sortbay {

class SortbayListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StatusRole = Qt::UserRole + 1, IdRole, SelectedRole, ColumnTextRole };

    explicit SortbayListModel(const FileKindLookup* kinds, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Takes the shown list: the same ids in the same order only change the
    // rows' data; anything else resets the model.
    void setItems(const QList<MediaItem>& items, const IdSet& selection);
    void setSelection(const IdSet& selection);
    // The enrichment step each item is in ("API pass...", say), shown in
    // its status chip while the item is being processed.
    void setProgress(const QList<QueueItemProgress>& entries);
    std::optional<QString> progressText(int row) const;

    const MediaItem& item(int row) const { return m_items[row]; }
    const QList<MediaItem>& items() const { return m_items; }
    bool isSelected(int row) const { return m_selection && m_selection->contains(m_items[row].id); }
    const QHash<qint64, int>& positions() const { return m_positions; }
    std::optional<QString> kindNote(int row) const;
    QString columnText(int row) const { return queueColumnText(m_items[row], m_positions); }
    int rowOf(qint64 id) const;

private:
    const FileKindLookup* m_kinds;
    QList<MediaItem> m_items;
    IdSet m_selection;
    QHash<qint64, int> m_positions;
    mutable QHash<qint64, int> m_kindCache;  // -1: a video
    QHash<qint64, QString> m_progress;
};

class SortbayRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SortbayRowDelegate(QObject* parent = nullptr);
    void setScale(const UiScale& scale) { m_scale = scale; }
    int rowHeight() const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    UiScale m_scale;
};

// Left edges and widths of the three columns in a row of `width`.
struct RowColumns {
    int nameX, nameW, newX, newW, statusX, statusW;
};
RowColumns rowColumns(int width, const UiScale& scale);

class SortbayListView : public QListView {
    Q_OBJECT
public:
    SortbayListView(SortbayState& state, const FileKindLookup* kinds, QWidget* parent = nullptr);
    ~SortbayListView() override;

    SortbayListModel* listModel() const { return m_model; }
    SortbayRowDelegate* rowDelegate() const { return m_delegate; }
    SortbayDragSelection& dragSelection() { return *m_drag; }
    // Tests drive the auto-scroll with their own timer.
    void setAutoScrollTimer(std::unique_ptr<AutoScrollTimer> timer);
    // Applies the state's shown list, keeping the top row where it was.
    void reload();

signals:
    void rowMenuRequested(int row, QPoint globalPos);
    void selectAllPressed();
    void approvePressed();
    void renamePressed();
    void clearPressed();
    void removePressed();
    void shortcutsPressed();

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DragListGeometry geometry();
    SortbayState& m_state;
    SortbayListModel* m_model;
    SortbayRowDelegate* m_delegate;
    std::unique_ptr<SortbayDragSelection> m_drag;
};

// The column titles with the header's tick box.
class SortbayListHeader : public QWidget {
    Q_OBJECT
public:
    explicit SortbayListHeader(SortbayState& state, QWidget* parent = nullptr);
    QCheckBox* selectAllBox() const { return m_box; }
    QLabel* title(const QString& key) const;
    void refresh();
    void setRightInset(int px);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    SortbayState& m_state;
    QCheckBox* m_box;
    QList<QLabel*> m_titles;
    int m_rightInset = 0;
};

}  // namespace pel::sortbay
