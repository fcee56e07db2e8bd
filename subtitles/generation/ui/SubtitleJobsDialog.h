// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Generating subtitles": the generation queue's entries with their progress,
// rebuilt on every change of the queue, with cancel and clear actions.
// Closing it changes nothing in the queue.

#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleJobTexts.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QTimer;

namespace pel {

class KitButton;

// The header of a job's card: its file and the language it is heard in.
QString subtitleJobTitle(const SubtitleGenQueueEntry& entry);
// Whether a row offers its own cancel action.
bool subtitleJobCancellable(const SubtitleGenQueueEntry& entry);

class SubtitleJobsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        EntryKeyRole = Qt::UserRole + 1,
        StatusTextRole,
        FractionRole,  // none for a finished job: it shows no bar
        CancellableRole,
        FailedRole,
        ChipLabelRole,
        ChipToneRole,
        ErrorRole
    };
    explicit SubtitleJobsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setEntries(SubtitleGenQueueState entries);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    SubtitleGenQueueState m_entries;
};

class SubtitleJobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's cancel action sits, in view coordinates.
    static QRect cancelRect(const QRect& row);
    static constexpr int kRowHeight = 72;
    static constexpr int kSpacing = 10;
};

class SubtitleJobsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr int kMaxHeight = 640;
    static constexpr int kContentWidth = 680;

    explicit SubtitleJobsDialog(SubtitleGenQueue* queue, QWidget* parent = nullptr);

    QLabel* emptyLabel() const { return m_empty; }
    QListView* list() const { return m_list; }
    KitButton* clearButton() const { return m_clear; }
    KitButton* cancelAllButton() const { return m_cancelAll; }
    KitButton* closeButton() const { return m_close; }
    SubtitleJobsModel* model() const { return m_model; }
    // Whether the rows' times are being redrawn each second.
    bool ticking() const;
    // Shows these entries (the queue's own on every change of it).
    void showState(const SubtitleGenQueueState& state);
    // The tooltip at a point of the list: the cancel action's, else a row's whole
    // message, which the row itself cuts to one line; empty for none.
    QString toolTipAt(const QPoint& viewportPos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<SubtitleGenQueue> m_queue;
    SubtitleJobsModel* m_model;
    QLabel* m_title;
    QLabel* m_empty;
    QListView* m_list;
    KitButton* m_clear;
    KitButton* m_cancelAll;
    KitButton* m_close;
    QTimer* m_clock;
};

}  // namespace pel
