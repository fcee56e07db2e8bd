// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Subtitle Manager's "Review queue" tab: generated and downloaded
// subtitles waiting for the user's decision, a card each, with approving,
// opening in the cue editor and rejecting the chosen one.

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "subtitles/manager/SubtitleReview.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStackedLayout;

namespace pel {

class KitButton;
class PreferencesAccess;

struct ReviewQueueLinks {
    PreferencesAccess* preferences = nullptr;  // reads the target server
    std::function<QCoro::Task<std::optional<SubtitleApprovalResult>>(qint64 id, QString targetServer)> approve;
    std::function<QCoro::Task<SubtitleRejectionResult>(qint64 id)> reject;
    // The cue editor for an item: none when closed without saving, else whether it approved.
    std::function<QCoro::Task<std::optional<bool>>(db::SubtitleReviewItem item)> openEditor;
};

// "Language: en  |  Format: srt  |  Generated: 2024-05-01 14:03:09"
QString reviewItemInfoLine(const db::SubtitleReviewItem& item);
// The first 200 characters of a text under 500 characters; none otherwise.
std::optional<QString> reviewItemPreview(const QString& content);
// The notice after an approval: severity, title, text.
struct ReviewDecisionNotice {
    NoticeSeverity severity = NoticeSeverity::Success;
    QString title;
    QString text;
};
ReviewDecisionNotice reviewDecisionNotice(const std::optional<SubtitleApprovalResult>& result);

class ReviewQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<db::SubtitleReviewItem> rows);
    const QList<db::SubtitleReviewItem>& rows() const { return m_rows; }

private:
    QList<db::SubtitleReviewItem> m_rows;
};

class ReviewQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ReviewQueueTab : public QWidget {
    Q_OBJECT
public:
    ReviewQueueTab(db::AppDatabase& database, ReviewQueueLinks links, QWidget* parent = nullptr);
    ~ReviewQueueTab() override;

    // The pending rows, in id order.
    void setItems(QList<db::SubtitleReviewItem> rows);
    QCoro::Task<> approveItem(db::SubtitleReviewItem item);
    QCoro::Task<> rejectItem(db::SubtitleReviewItem item);
    QCoro::Task<> editItem(db::SubtitleReviewItem item);

    ReviewQueueModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    KitButton* approveButton() const { return m_approve; }
    KitButton* editButton() const { return m_edit; }
    KitButton* rejectButton() const { return m_reject; }
    QLabel* emptyText() const { return m_empty; }
    const ScreenNotices& notices() const { return m_notices; }
    bool loaded() const { return m_loaded; }

signals:
    void pendingCountChanged(int count);

private:
    std::optional<db::SubtitleReviewItem> selected() const;
    void updateActions();

    ReviewQueueLinks m_links;
    ReviewQueueModel* m_model;
    QListView* m_list;
    QLabel* m_empty;
    QStackedLayout* m_stack;
    KitButton* m_approve;
    KitButton* m_edit;
    KitButton* m_reject;
    bool m_busy = false;
    bool m_loaded = false;
    ScreenNotices m_notices;
    std::unique_ptr<db::WatchedRows<db::SubtitleReviewItem>> m_watch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
