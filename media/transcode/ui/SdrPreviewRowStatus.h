// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the SDR preview of one HDR file is doing, at the end of its row: a ring
// while it runs, the ways to look at a ready one, and the reason and a retry
// for a failed one. Without a job for the file it takes no space.

#include "media/analysis/SdrPreviewJobs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace pel {

class IconButton;
class KitButton;
class ProgressRing;

struct SdrPreviewRowActions {
    std::function<void(SdrPreviewFile clip)> compare;
    std::function<void(QString previewPath)> showFile;
    // Shows the failure again, as when the preview ended.
    std::function<void(SdrPreviewJob job)> explainFailure;
};

class SdrPreviewRowStatus : public QWidget {
    Q_OBJECT
public:
    SdrPreviewRowStatus(SdrPreviewJobs* jobs, QString filePath, SdrPreviewRowActions actions,
                        QWidget* parent = nullptr);

    const QString& filePath() const { return m_path; }
    ProgressRing* ring() const { return m_ring; }
    QLabel* progressText() const { return m_text; }
    KitButton* compareButton() const { return m_compare; }
    KitButton* showFileButton() const { return m_show; }
    KitButton* whyButton() const { return m_why; }
    IconButton* retryButton() const { return m_retry; }

private:
    void refresh();
    void restyle();

    QPointer<SdrPreviewJobs> m_jobs;
    QString m_path;
    SdrPreviewRowActions m_actions;
    std::optional<SdrPreviewJob> m_job;

    ProgressRing* m_ring = nullptr;
    QLabel* m_text = nullptr;
    KitButton* m_compare = nullptr;
    KitButton* m_show = nullptr;
    QLabel* m_errorIcon = nullptr;
    KitButton* m_why = nullptr;
    IconButton* m_retry = nullptr;
};

}  // namespace pel
