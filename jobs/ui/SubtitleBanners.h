// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two banners over the subtitle work: stored generation jobs left
// unfinished (resume or drop them), and the jobs the queue runs now.

#include "database/access/AppDatabase.h"
#include "jobs/processing/SubtitleBannerRules.h"
#include "subtitles/generation/SubtitleGenQueue.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

class ElidedTextLabel;
class KitButton;
class NoticeBar;
namespace db {
class TableWatch;
}

struct SubtitleBannerLinks {
    db::AppDatabase* database = nullptr;
    SubtitleGenQueue* queue = nullptr;
    // Opens the queue's jobs dialog over the given screen.
    std::function<void(QWidget*)> openJobsDialog;
    // Asks before the listed jobs are marked cancelled, and marks them; true when it did.
    std::function<QCoro::Task<bool>(QWidget*, QList<qint64>)> cancelPausedJobs;
};

// One stored unfinished job with Resume and Dismiss.
class PausedSubtitleJobRow : public QWidget {
    Q_OBJECT
public:
    PausedSubtitleJobRow(db::SubtitleGenJob job, QWidget* parent = nullptr);
    qint64 jobId() const { return m_job.id; }
    ElidedTextLabel* text() const { return m_text; }
    KitButton* resumeButton() const { return m_resume; }
    KitButton* dismissButton() const { return m_dismiss; }

signals:
    void resumeRequested(qint64 jobId);
    void dismissRequested(qint64 jobId);

private:
    db::SubtitleGenJob m_job;
    ElidedTextLabel* m_text;
    KitButton* m_resume;
    KitButton* m_dismiss;
};

class PausedSubtitleJobsBanner : public QWidget {
    Q_OBJECT
public:
    explicit PausedSubtitleJobsBanner(SubtitleBannerLinks links, QWidget* parent = nullptr);
    ~PausedSubtitleJobsBanner() override;

    // Shown only with at least one row; null while hidden.
    NoticeBar* bar() const { return m_bar; }
    QList<PausedSubtitleJobRow*> rows() const { return m_rows; }
    KitButton* dismissAllButton() const { return m_dismissAll; }
    // The stored rows as the live query delivered them; none: not yet, or failed.
    void showStored(std::optional<QList<db::SubtitleGenJob>> stored);

    QCoro::Task<> resume(qint64 jobId);
    QCoro::Task<> dismiss(qint64 jobId);
    QCoro::Task<> dismissAll();

signals:
    void redrawn();

private:
    QCoro::Task<> load();
    void redraw();
    std::optional<db::SubtitleGenJob> listed(qint64 jobId) const;

    SubtitleBannerLinks m_links;
    std::optional<QList<db::SubtitleGenJob>> m_stored;
    QList<db::SubtitleGenJob> m_shown;
    std::unique_ptr<db::TableWatch> m_watch;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    QList<PausedSubtitleJobRow*> m_rows;
    KitButton* m_dismissAll = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SubtitleGenerationBanner : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleGenerationBanner(SubtitleBannerLinks links, QWidget* parent = nullptr);

    NoticeBar* bar() const { return m_bar; }
    KitButton* viewButton() const { return m_view; }
    KitButton* dismissButton() const { return m_dismiss; }
    QLabel* detail() const { return m_detail; }
    void showJobs(const SubtitleGenQueueState& jobs);

private:
    SubtitleBannerLinks m_links;
    std::optional<GenerationBannerContent> m_shown;
    QVBoxLayout* m_layout;
    NoticeBar* m_bar = nullptr;
    QLabel* m_detail = nullptr;
    KitButton* m_view = nullptr;
    KitButton* m_dismiss = nullptr;
};

}  // namespace pel
