// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/SubtitleBanners.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "jobs/processing/SubtitleBannerRules.h"
#include "subtitles/generation/SubtitleGenJobStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

namespace subtitle_banners {

// Builds two banners about subtitle generation: one lists stored unfinished jobs with buttons to
// resume or dismiss them, the other reports what the queue holds now. Stored rows come from a
// table watch through load and showStored, and both they and queue changes end in redraw, which
// rebuilds the bar when the listed jobs differ. The second banner is fed by the queue state alone.
// Buttons call the queue or the callbacks in the links and do not edit the lists themselves, so a
// row goes away when the store or the queue reports a change.
QVBoxLayout* bareColumn(QWidget* host)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The bar's own ink, readable on its tint in both themes.
void inkOnBar(QLabel* label, NoticeSeverity severity)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(NoticeBar::inkColor(severity)));
    label->setPalette(p);
}

// Drops the bar and everything it holds.
void removeBar(NoticeBar*& bar)
{
    if (!bar)
        return;
    // Deletion waits for the event loop, so a rebuild set off by a click on a button inside this
    // bar does not destroy that button while its signal is still running. Hiding takes the old bar
    // off the screen at once.
    bar->hide();
    bar->deleteLater();
    bar = nullptr;
}

}  // namespace subtitle_banners

// The row only shows the job and reports clicks with the job's id; the banner that owns it does
// the work.
PausedSubtitleJobRow::PausedSubtitleJobRow(db::SubtitleGenJob job, QWidget* parent)
    : QWidget(parent), m_job(std::move(job))
{
    setObjectName(QStringLiteral("paused-subtitle-job-") + QString::number(m_job.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    // One line; a long status is cut with an ellipsis, the whole row in its tooltip.
    const QString full = pausedJobRowText(m_job);
    m_text = new ElidedTextLabel(full, 1, this);
    // With no minimum width the text gives way first in a narrow window, and the two buttons keep
    // their room.
    m_text->setMinimumWidth(0);
    m_text->setToolTip(full);
    const auto ink = [label = m_text] { label->setColor(toQColor(NoticeBar::inkColor(NoticeSeverity::Info))); };
    ink();
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after a rebuild deletes the row.
    connect(&KitTheme::current(), &KitTheme::changed, m_text, ink);
    watchUiScale(m_text, [label = m_text](const UiScale& s) {
        QFont f = label->font();
        f.setPointSizeF(s.fontSize(9));
        label->setFont(f);
        label->updateGeometry();
    });
    row->addWidget(m_text, 1);
    m_resume = new KitButton(QStringLiteral("Resume"), KitButton::Kind::Standard, this);
    m_resume->setToolTip(QStringLiteral("Resume — re-runs the job, skipping completed chunks"));
    m_dismiss = new KitButton(QStringLiteral("Dismiss"), KitButton::Kind::Standard, this);
    m_dismiss->setToolTip(QStringLiteral("Dismiss this row — marks the job as cancelled"));
    row->addWidget(m_resume);
    row->addWidget(m_dismiss);
    const qint64 id = m_job.id;
    connect(m_resume, &QPushButton::clicked, this, [this, id] { emit resumeRequested(id); });
    connect(m_dismiss, &QPushButton::clicked, this, [this, id] { emit dismissRequested(id); });
}

PausedSubtitleJobsBanner::PausedSubtitleJobsBanner(SubtitleBannerLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_layout(subtitle_banners::bareColumn(this))
{
    setObjectName(QStringLiteral("paused-subtitle-jobs-banner"));
    // Hidden until redraw has at least one job to show.
    hide();
    if (m_links.queue)
        connect(m_links.queue, &SubtitleGenQueue::stateChanged, this, &PausedSubtitleJobsBanner::redraw);
    if (m_links.database) {
        m_watch =
            std::make_unique<db::TableWatch>(*m_links.database, db::tables::subtitleGenJobs, [this] { return load(); });
        // A failed read counts as no stored rows, so the banner hides instead of offering jobs
        // that may be out of date.
        connect(m_watch.get(), &db::TableWatch::loadFailed, this, [this](const QString& error) {
            logLine(QStringLiteral("PausedSubtitleJobsBanner"), QStringLiteral("could not read the jobs: ") + error);
            showStored(std::nullopt);
        });
        // Started after loadFailed is connected, so a failure of the first load is heard as well.
        m_watch->start();
    }
}

PausedSubtitleJobsBanner::~PausedSubtitleJobsBanner()
{
    *m_alive = false;
}

QCoro::Task<> PausedSubtitleJobsBanner::load()
{
    // The banner can be destroyed while the query is suspended. This copy of the flag lives in the
    // coroutine and is checked before any member is touched again.
    const std::shared_ptr<bool> alive = m_alive;
    SubtitleGenJobStore store(*m_links.database);
    const QList<db::SubtitleGenJob> rows = co_await store.listOpenJobs();
    if (*alive)
        showStored(rows);
}

void PausedSubtitleJobsBanner::showStored(std::optional<QList<db::SubtitleGenJob>> stored)
{
    m_stored = std::move(stored);
    redraw();
}

// Returns a copy, which a coroutine can keep using after m_shown has been replaced. An id that is
// no longer listed gives none, and the actions then do nothing.
std::optional<db::SubtitleGenJob> PausedSubtitleJobsBanner::listed(qint64 jobId) const
{
    for (const db::SubtitleGenJob& job : m_shown)
        if (job.id == jobId)
            return job;
    return std::nullopt;
}

void PausedSubtitleJobsBanner::redraw()
{
    const QSet<qint64> active = m_links.queue ? activeSubtitleJobItemIds(m_links.queue->state()) : QSet<qint64>();
    // Stored rows that have not arrived or could not be read give an empty list, which hides the
    // banner below.
    const QList<db::SubtitleGenJob> shown =
        m_stored ? pausedJobsToShow(*m_stored, active) : QList<db::SubtitleGenJob>();
    QList<qint64> before;
    for (const db::SubtitleGenJob& job : m_shown)
        before << job.id;
    QList<qint64> after;
    for (const db::SubtitleGenJob& job : shown)
        after << job.id;
    // Ids are compared in order: 4, 7 followed by 4, 7 keeps the bar, while 4, 7 followed by 7
    // rebuilds it. Two empty lists do not count as the same because there is no bar then, so that
    // case goes on to the hiding branch.
    const bool same = m_bar && before == after;
    // Replaced even when the bar stays, so the actions work with the latest copy of each job.
    m_shown = shown;
    if (same) {
        emit redrawn();
        return;
    }
    // The rows and the button live inside the bar, so their pointers are dropped together with it.
    m_rows.clear();
    m_dismissAll = nullptr;
    subtitle_banners::removeBar(m_bar);
    if (shown.isEmpty()) {
        hide();
        emit redrawn();
        return;
    }
    auto* body = new QWidget;
    auto* column = subtitle_banners::bareColumn(body);
    column->setSpacing(4);
    for (const db::SubtitleGenJob& job : shown) {
        auto* row = new PausedSubtitleJobRow(job, body);
        connect(row, &PausedSubtitleJobRow::resumeRequested, this,
                [this](qint64 id) { QCoro::connect(resume(id), this, [] {}); });
        connect(row, &PausedSubtitleJobRow::dismissRequested, this,
                [this](qint64 id) { QCoro::connect(dismiss(id), this, [] {}); });
        m_rows << row;
        column->addWidget(row);
    }
    auto* actions = new QHBoxLayout;
    m_dismissAll = new KitButton(QStringLiteral("Dismiss all"), KitButton::Kind::Standard, body);
    m_dismissAll->setFlat(true);
    connect(m_dismissAll, &QPushButton::clicked, this, [this] { QCoro::connect(dismissAll(), this, [] {}); });
    actions->addWidget(m_dismissAll);
    actions->addStretch(1);
    column->addLayout(actions);
    m_bar = new NoticeBar(NoticeSeverity::Info, pausedJobsBannerTitle(int(shown.size())), body, nullptr, true, this);
    // The user cannot close the bar as a whole; it leaves when no job is left to show.
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
    show();
    emit redrawn();
}

// Hands one stored job back to the queue and then opens the jobs dialog. An unlisted id or a
// missing queue ends it at once, and a failure is logged without opening the dialog.
QCoro::Task<> PausedSubtitleJobsBanner::resume(qint64 jobId)
{
    const std::optional<db::SubtitleGenJob> job = listed(jobId);
    if (!job || !m_links.queue)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The queue may also go away during the wait, so it is tracked separately from the banner's
    // own flag.
    const QPointer<SubtitleGenQueue> queue(m_links.queue);
    try {
        const QList<db::SubtitleGenJob> one{*job};
        co_await queue->resumePersisted(one);
    } catch (...) {
        // The row stays until the store or the queue changes.
        if (*alive)
            logLine(QStringLiteral("PausedSubtitleJobsBanner"),
                    QStringLiteral("resume failed: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!*alive || !queue)
        co_return;
    // The row leaves once the queue holds the job; the dialog follows it there.
    if (m_links.openJobsDialog)
        m_links.openJobsDialog(this);
}

// Leaves the shown list alone; a failure is only logged and the row stays for another try.
QCoro::Task<> PausedSubtitleJobsBanner::dismiss(qint64 jobId)
{
    const std::optional<db::SubtitleGenJob> job = listed(jobId);
    if (!job || !m_links.queue)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await m_links.queue->dismissPersistedJob(*job);
    } catch (...) {
        if (*alive)
            logLine(QStringLiteral("PausedSubtitleJobsBanner"),
                    QStringLiteral("dismiss failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> PausedSubtitleJobsBanner::dismissAll()
{
    if (m_shown.isEmpty() || !m_links.cancelPausedJobs)
        co_return;
    // The ids are gathered before the wait, since m_shown can be replaced while the callback is
    // running.
    QList<qint64> ids;
    for (const db::SubtitleGenJob& job : std::as_const(m_shown))
        ids << job.id;
    const std::shared_ptr<bool> alive = m_alive;
    // A local copy keeps the callback and what it captured alive until it finishes, even if the
    // banner is destroyed in between.
    const auto cancel = m_links.cancelPausedJobs;
    try {
        co_await cancel(this, ids);
    } catch (...) {
        // The jobs marked before the failure stay cancelled.
        if (*alive)
            logLine(QStringLiteral("PausedSubtitleJobsBanner"),
                    QStringLiteral("cancelling the paused jobs failed: ") + errorText(std::current_exception()));
    }
}

SubtitleGenerationBanner::SubtitleGenerationBanner(SubtitleBannerLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_layout(subtitle_banners::bareColumn(this))
{
    setObjectName(QStringLiteral("subtitle-generation-banner"));
    hide();
    if (m_links.queue) {
        QPointer<SubtitleGenQueue> queue(m_links.queue);
        connect(m_links.queue, &SubtitleGenQueue::stateChanged, this, [this, queue] {
            if (queue)
                showJobs(queue->state());
        });
        // The signal only tells of later changes, so the state at construction is shown by hand.
        showJobs(m_links.queue->state());
    }
}

// Turns the queue state into banner content and rebuilds the bar only when that content differs
// from what is shown. No content removes the bar and hides the widget.
void SubtitleGenerationBanner::showJobs(const SubtitleGenQueueState& jobs)
{
    const std::optional<GenerationBannerContent> content = generationBannerContent(jobs);
    // Progress within a job changes nothing here.
    if (content == m_shown)
        return;
    m_shown = content;
    // These point into the bar about to be removed, and m_dismiss stays null when the new content
    // has no such button.
    m_detail = nullptr;
    m_view = nullptr;
    m_dismiss = nullptr;
    subtitle_banners::removeBar(m_bar);
    if (!content) {
        hide();
        return;
    }
    auto* body = new QWidget;
    auto* column = subtitle_banners::bareColumn(body);
    column->setSpacing(6);
    m_detail = new QLabel(content->detail, body);
    m_detail->setTextFormat(Qt::PlainText);
    styleLabel(m_detail, 9, TextTone::Secondary);
    // Set after the general label style so that the bar's ink is the colour that remains; the
    // connection below sets it again on each theme change.
    subtitle_banners::inkOnBar(m_detail, content->severity);
    connect(&KitTheme::current(), &KitTheme::changed, m_detail,
            [label = m_detail, severity = content->severity] { subtitle_banners::inkOnBar(label, severity); });
    column->addWidget(m_detail);
    auto* actions = new QHBoxLayout;
    m_view = new KitButton(QStringLiteral("View"), KitButton::Kind::Standard, body);
    connect(m_view, &QPushButton::clicked, this, [this] {
        if (m_links.openJobsDialog)
            m_links.openJobsDialog(this);
    });
    actions->addWidget(m_view);
    // Dismiss clears the queue's finished jobs; the bar itself follows when the queue reports its
    // new state.
    if (content->dismissable) {
        m_dismiss = new KitButton(QStringLiteral("Dismiss"), KitButton::Kind::Standard, body);
        QPointer<SubtitleGenQueue> queue(m_links.queue);
        connect(m_dismiss, &QPushButton::clicked, this, [queue] {
            if (queue)
                queue->clearFinished();
        });
        actions->addWidget(m_dismiss);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    m_bar = new NoticeBar(content->severity, content->title, body, nullptr, true, this);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
    show();
}

}  // namespace pel
