// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts the Sortbay's lookup pass once no pipeline run is open any more
// (the hand-started run of the queue, a triggered batch, a watched folder's
// file) and one of them left a file waiting in the Sortbay ("Pending").
// Never before: the pass would take up a row a run is still enriching.

#include <QObject>

#include <functional>
#include <memory>

namespace pel {

namespace db {
struct PipelineRun;
}
class PipelineRunQueue;

class SortbayPassAfterRuns : public QObject {
    Q_OBJECT
public:
    // `queue` outlives this object; its runs count as open while it runs.
    explicit SortbayPassAfterRuns(PipelineRunQueue& queue, QObject* parent = nullptr);
    ~SortbayPassAfterRuns() override;

    void setStartPass(std::function<void()> startPass) { m_startPass = std::move(startPass); }
    // A run, or a batch of runs, is open while the hold lives.
    std::shared_ptr<void> hold();
    // What a finished run left behind.
    void noteRun(const db::PipelineRun& run);
    int openHolds() const { return m_holds; }

private:
    void release();
    void startWhenIdle();

    PipelineRunQueue& m_queue;
    std::function<void()> m_startPass;
    int m_holds = 0;
    bool m_leftWaiting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
