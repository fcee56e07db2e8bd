// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Queue tab of Shrink & Convert: the jobs still to do in queue order,
// then a section of finished ones that opens and closes; selection and
// removal, clearing failed or finished jobs, stopping a running conversion,
// and what happens to the unfinished file of a failed or stopped one. The
// cards are one list drawn by a delegate, so thousands of jobs open at once
// and a progress report repaints only its own card.

#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/TranscodeJob.h"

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

namespace pel {

class ContentDialog;
class KitButton;
class NoticeBar;
class TranscodeQueueService;

enum class PartialFilesChoice { cancel, keep, del };

// The rows of the list: to-do cards, the finished header, finished cards.
class QueueTabModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { JobRole = Qt::UserRole + 1, HeaderRole };
    struct Row {
        int job = -1;  // index into jobs(); -1 for the header
    };

    using QAbstractListModel::QAbstractListModel;
    // Rows keep their place while the list of jobs and the section stay the
    // same: then only the cards whose values changed are repainted.
    void setJobs(const QList<TranscodeJob>& jobs, bool finishedOpen);
    const QList<TranscodeJob>& jobs() const { return m_jobs; }
    bool isHeader(int row) const { return m_rows[row].job < 0; }
    const TranscodeJob& jobAt(int row) const { return m_jobs[m_rows[row].job]; }
    int finishedCount() const { return m_finished; }
    int failedCount() const { return m_failed; }
    bool finishedOpen() const { return m_open; }

    // Ticked cards by job number (never a running job).
    const QSet<int>& selected() const { return m_selected; }
    void setSelected(QSet<int> jobNumbers);
    void toggleSelected(int jobNumber);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<TranscodeJob> m_jobs;
    QList<Row> m_rows;
    QSet<int> m_selected;
    int m_finished = 0;
    int m_failed = 0;
    bool m_open = false;
};

// Where a card's parts lie, for painting and for clicks.
struct QueueCardGeometry {
    QRect card;
    QRect check;
    QRect title;
    QRect copyPath;
    QRect profile;
    QRect chip;
    QRect action;  // cancel or remove
    QRect detail;
    QRect limit;
    QRect progress;
    QRect error;
    QRect copyError;
    QRect hdr;
    QRect panel;
    QRect deletePartial;
    QRect keepPartial;
    QRect openFolder;
};

class QueueCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The limit note of a running job; none: no note.
    std::function<std::optional<QString>(const TranscodeJob&)> limitNote;
    std::function<std::optional<QString>(const TranscodeJob&)> limitDetail;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QueueCardGeometry geometry(const QRect& rect, const TranscodeJob& job, const QFontMetrics& metrics,
                                      bool withLimit);
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void headerClicked();
    void checkClicked(int jobNumber);
    void copyPathClicked(int jobNumber);
    void actionClicked(int jobNumber);
    void copyErrorClicked(int jobNumber);
    void deletePartialClicked(int jobNumber);
    void keepPartialClicked(int jobNumber);
    void openFolderClicked(int jobNumber);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

struct TranscodeQueueTabLinks {
    TranscodeQueueService* queue = nullptr;  // required
    // The user's profiles, for " (custom)" and the GPU flag of the limit note.
    std::function<QList<TranscodeProfile>()> customProfiles;
    // This computer's encoders once known: a GPU profile without a hardware
    // encoder here is limited by the processor.
    std::function<std::optional<GpuCapabilities>()> capabilities;
    // The two-question dialogs; none: the kit's dialogs.
    std::function<QCoro::Task<PartialFilesChoice>(QString title, QString text, QString keep, QString del)>
        askPartialFiles;
    std::function<QCoro::Task<bool>()> confirmStop;
};

// The tab's questions as the kit shows them, the destructive answer in the
// danger colour; the caller owns the dialog.
ContentDialog* partialFilesDialog(QWidget* parent, const QString& title, const QString& text, const QString& keep,
                                  const QString& del);
ContentDialog* stopConversionDialog(QWidget* parent);

class TranscodeQueueTab : public QWidget {
    Q_OBJECT
public:
    explicit TranscodeQueueTab(TranscodeQueueTabLinks links, QWidget* parent = nullptr);
    ~TranscodeQueueTab() override;

    // Reads the queue again; the page calls it at each published change.
    void refresh();

    QCoro::Task<> clearJobs(bool failedOnly);
    QCoro::Task<> removeSelected();
    QCoro::Task<> confirmStop(int jobNumber);
    QCoro::Task<> deletePartial(int jobNumber);
    void removeOne(int jobNumber);
    void toggleFinishedSection();
    void selectAllOrNone();

    QueueTabModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    NoticeBar* waitingBanner() const { return m_banner; }
    QLabel* countLine() const { return m_counts; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    KitButton* clearFailedButton() const { return m_clearFailed; }
    KitButton* clearFinishedButton() const { return m_clearFinished; }
    KitButton* removeSelectedButton() const { return m_removeSelected; }
    bool showsEmptyState() const;
    QWidget* noticeHost() const { return m_noticeHost; }

private:
    QCoro::Task<PartialFilesChoice> askPartial(QString title, QString text, QString keep, QString del);
    std::optional<bool> usesGpu(const TranscodeJob& job) const;
    void rebuildBanner(int queued);
    // A warning bar over the list with a "Dismiss" action.
    void showWarning(const QString& title, const QString& text);

    TranscodeQueueTabLinks m_links;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<bool> m_finishedExpanded;  // unset until the header is clicked
    QueueTabModel* m_model = nullptr;
    QueueCardDelegate* m_delegate = nullptr;
    QListView* m_view = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_bannerHost = nullptr;
    QWidget* m_noticeHost = nullptr;
    NoticeBar* m_banner = nullptr;
    int m_bannerQueued = -1;
    bool m_bannerAuto = false;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectedCount = nullptr;
    KitButton* m_removeSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
    QLabel* m_counts = nullptr;
    KitButton* m_clearFailed = nullptr;
    KitButton* m_clearFinished = nullptr;
};

}  // namespace pel
