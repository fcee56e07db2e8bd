// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/SdrPreviewRowStatus.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pel {

// Shows how one file's preview job stands, using child widgets that are built once, hidden, and
// afterwards only shown or hidden. Each changed signal from the jobs object runs refresh(), which
// copies the job for m_path into m_job; the button handlers work from that copy and hand it to the
// callbacks in m_actions. The jobs object is held through a QPointer, so it may be null or go away
// first, and its uses are guarded for that. restyle() redraws the error icon when the theme
// changes.
SdrPreviewRowStatus::SdrPreviewRowStatus(SdrPreviewJobs* jobs, QString filePath, SdrPreviewRowActions actions,
                                         QWidget* parent)
    : QWidget(parent), m_jobs(jobs), m_path(std::move(filePath)), m_actions(std::move(actions))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_ring = new ProgressRing(16, 2.5, this);
    m_text = new QLabel(this);
    m_compare = new KitButton(QStringLiteral("Compare with original"), KitButton::Kind::Standard, this);
    m_compare->setObjectName(QStringLiteral("sdr-compare-") + m_path);
    m_show = new KitButton(QStringLiteral("Show file"), KitButton::Kind::Standard, this);
    m_show->setObjectName(QStringLiteral("sdr-show-") + m_path);
    m_errorIcon = new QLabel(this);
    m_why = new KitButton(QStringLiteral("Why it failed"), KitButton::Kind::Standard, this);
    m_retry = new IconButton(QStringLiteral("refresh"), QStringLiteral("Try the preview again"), this);
    // The order of this list is the order of the widgets in the row.
    for (QWidget* w : {static_cast<QWidget*>(m_ring), static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_compare),
                       static_cast<QWidget*>(m_show), static_cast<QWidget*>(m_errorIcon), static_cast<QWidget*>(m_why),
                       static_cast<QWidget*>(m_retry)}) {
        row->addWidget(w, 0, Qt::AlignVCenter);
        w->hide();
    }

    // The outcome counts as announced once the user opens it from here.
    connect(m_compare, &QPushButton::clicked, this, [this] {
        if (!m_job || !m_job->preview)
            return;
        // A copy, because markAnnounced() may lead to refresh(), which replaces m_job while the
        // clip is still needed.
        const SdrPreviewFile clip = *m_job->preview;
        if (m_jobs)
            m_jobs->markAnnounced(m_path);
        if (m_actions.compare)
            m_actions.compare(clip);
    });
    connect(m_show, &QPushButton::clicked, this, [this] {
        if (m_job && m_job->preview && m_actions.showFile)
            m_actions.showFile(m_job->preview->path);
    });
    connect(m_why, &QPushButton::clicked, this, [this] {
        if (!m_job)
            return;
        // Copied before markAnnounced() for the same reason as the clip above.
        const SdrPreviewJob job = *m_job;
        if (m_jobs)
            m_jobs->markAnnounced(m_path);
        if (m_actions.explainFailure)
            m_actions.explainFailure(job);
    });
    connect(m_retry, &QToolButton::clicked, this, [this] {
        if (m_jobs)
            m_jobs->start(m_path);
    });
    if (m_jobs)
        connect(m_jobs, &SdrPreviewJobs::changed, this, &SdrPreviewRowStatus::refresh);
    connect(&KitTheme::current(), &KitTheme::changed, this, &SdrPreviewRowStatus::restyle);
    // The icon gets its pixmap before refresh() can show it.
    restyle();
    refresh();
}

// The colour is drawn into the pixmap, so a theme change needs a new one; the device pixel ratio
// keeps it sharp on scaled screens.
void SdrPreviewRowStatus::restyle()
{
    const bool dark = KitTheme::current().isDark();
    const QColor red = toQColor(CopyableErrorText::errorTextColor(dark));
    m_errorIcon->setPixmap(kitIconPixmap(QStringLiteral("error"), red, 16, devicePixelRatioF()));
}

// Derives every widget's visibility from the job alone, so it can run at any time and in any
// earlier state.
void SdrPreviewRowStatus::refresh()
{
    m_job = m_jobs ? m_jobs->jobFor(m_path) : std::nullopt;
    // An empty optional equals no status, so without a job all three flags below are false.
    const std::optional<SdrPreviewStatus> status = m_job ? std::optional(m_job->status) : std::nullopt;
    const bool running = status == SdrPreviewStatus::running;
    // A ready job that carries no preview shows nothing, since the buttons would have no file to
    // open.
    const bool ready = status == SdrPreviewStatus::ready && m_job->preview;
    const bool failed = status == SdrPreviewStatus::failed;
    if (running) {
        // The ring gets a fraction only when both times are positive, which also avoids dividing
        // by zero: 30 of 120 seconds gives 0.25, and 130 of 120 is capped at 1.0.
        m_ring->setValue(m_job->progressSeconds > 0 && m_job->totalSeconds > 0
                             ? std::optional(std::min(1.0, m_job->progressSeconds / m_job->totalSeconds))
                             : std::nullopt);
        m_text->setText(sdrPreviewProgressText(*m_job));
    }
    m_ring->setVisible(running);
    m_text->setVisible(running);
    m_compare->setVisible(ready);
    m_show->setVisible(ready);
    m_errorIcon->setVisible(failed);
    m_why->setVisible(failed);
    m_retry->setVisible(failed);
    // Hiding the widget itself, not just its children, lets the surrounding layout give up its
    // space.
    setVisible(running || ready || failed);
}

}  // namespace pel
