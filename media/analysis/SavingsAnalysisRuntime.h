// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one savings analysis with what it owns: the stored result,
// the stored test encodes, the prober, the measurer, the HDR service, and the
// controller the screens and the scheduler share.

#include "media/analysis/HdrAndAdBreaks.h"
#include "media/analysis/SdrPreviewJobs.h"
#include "media/analysis/TranscodeAnalysis.h"

#include <memory>

namespace pel {

class ChildProcesses;
class NotificationSink;
class ProcessingCenter;

struct SavingsAnalysisSetup {
    QString appDataFolder;
    db::AppDatabase* database = nullptr;
    GpuCapabilityService* gpu = nullptr;
    BackgroundJobGate* gate = nullptr;
    ChildProcesses* children = nullptr;
    db::TranscodeAnalysisState* published = nullptr;
    ProcessingCenter* processing = nullptr;
    NotificationSink* notifications = nullptr;
};

class SavingsAnalysisRuntime {
public:
    // The stored result of the last analysis is read back at once.
    explicit SavingsAnalysisRuntime(SavingsAnalysisSetup setup);
    ~SavingsAnalysisRuntime();

    // The queue is made later; measuring waits while it converts.
    void setQueue(const ConversionActivity* queue);
    TranscodeAnalysisController& controller() { return *m_controller; }
    const HdrSimulationService& hdr() const { return *m_hdr; }
    const QualityAnalysisService& quality() const { return *m_quality; }
    SdrPreviewJobs& sdrPreviews() { return *m_previews; }

private:
    std::unique_ptr<QualityAnalysisService> m_quality;
    std::unique_ptr<TranscodeAnalysisCacheService> m_cache;
    std::unique_ptr<TranscodeSampleCache> m_samples;
    std::unique_ptr<TranscodeSampleService> m_measurer;
    std::unique_ptr<HdrSimulationService> m_hdr;
    std::unique_ptr<SdrPreviewJobs> m_previews;
    TranscodeAnalysisLinks m_links;
    std::unique_ptr<TranscodeAnalysisController> m_controller;
};

}  // namespace pel
