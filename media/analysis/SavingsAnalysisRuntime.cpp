// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/SavingsAnalysisRuntime.h"

#include "library/probe/QualityAnalysis.h"

namespace pel {

// Builds the savings-analysis services and connects them to one controller. The services depend on
// each other in member order: the HDR service refers to the prober, and the preview jobs refer to
// the HDR service. The controller gets the links last.
SavingsAnalysisRuntime::SavingsAnalysisRuntime(SavingsAnalysisSetup setup)
    : m_quality(std::make_unique<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, setup.children)),
      m_cache(std::make_unique<TranscodeAnalysisCacheService>(setup.appDataFolder)),
      m_samples(std::make_unique<TranscodeSampleCache>(setup.appDataFolder)),
      m_measurer(std::make_unique<TranscodeSampleService>(resolveBundledFfmpegPath, setup.children)),
      m_hdr(std::make_unique<HdrSimulationService>(*m_quality)),
      m_previews(std::make_unique<SdrPreviewJobs>(*m_hdr, setup.processing, setup.notifications))
{
    // The links borrow raw pointers. The controller is the last member, so it is destroyed before
    // the services they point to.
    m_links.database = setup.database;
    m_links.gpu = setup.gpu;
    m_links.cache = m_cache.get();
    m_links.samples = m_samples.get();
    m_links.probe = m_quality.get();
    m_links.measurer = m_measurer.get();
    m_links.gate = setup.gate;
    m_links.published = setup.published;
    m_controller = std::make_unique<TranscodeAnalysisController>(m_links);
    // Started, not awaited: a run that begins first wins.
    m_controller->restoreFromCache();
}

// Defined here because unique_ptr needs complete types to delete.
SavingsAnalysisRuntime::~SavingsAnalysisRuntime() = default;

void SavingsAnalysisRuntime::setQueue(const ConversionActivity* queue)
{
    m_controller->setQueue(queue);
}

}  // namespace pel
