// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Analysis tab of Shrink & Convert: one of five views drawn from the
// analysis state (analysing with nothing yet, the error, the incomplete scan,
// never analysed, the results). The results are the savings list under the
// target codec picker and the summary card. It computes nothing; it draws the
// published state and calls the analysis.

#include "media/analysis/TranscodeAnalysis.h"
#include "media/transcode/AnalysisTexts.h"
#include "media/transcode/ui/LatestWalk.h"
#include "media/transcode/ui/ShrinkListView.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace pel {

class ComboBox;
class IconButton;
class KitButton;
class ProgressRing;

struct AnalysisTabLinks {
    // The published analysis state; required.
    std::function<TranscodeAnalysisSnapshot()> state;
    // A forced analysis with the target (none: automatic per file); required.
    std::function<void(std::optional<QString> target)> analyze;
    // A measuring pass over the files the analysis chooses; required.
    std::function<void()> measure;
    // The computer's encoders; none until they are known.
    std::function<std::optional<GpuCapabilities>()> capabilities;
    ShrinkListActions list;
};

class AnalysisTab : public QWidget {
    Q_OBJECT
public:
    enum class View { analysing, error, incomplete, notAnalysed, results };

    explicit AnalysisTab(AnalysisTabLinks links, QWidget* parent = nullptr);
    ~AnalysisTab() override;

    // Draws the current state; the screen calls it on every change of the
    // analysis, of the capabilities and of the queue.
    void refresh();
    View view() const;
    // The lines counted over every estimate and the list follow the last state.
    bool isSettled() const { return m_notesWalk.isSettled() && m_list->isSettled(); }

    ShrinkListView* list() const { return m_list; }
    ComboBox* targetPicker() const { return m_target; }
    QLabel* targetDescription() const { return m_description; }
    QLabel* targetWarning() const { return m_warning; }
    QLabel* passthroughLabel() const { return m_passthrough; }
    QWidget* summaryCard() const { return m_card; }
    KitButton* measureButton() const { return m_measure; }
    QLabel* bannerText() const { return m_bannerText; }
    QWidget* tierChips() const { return m_chips; }
    QLabel* progressText() const { return m_progressText; }

private:
    QWidget* buildProgressView();
    QWidget* buildErrorView();
    QWidget* buildIncompleteView();
    QWidget* buildNotAnalysedView();
    QWidget* buildResultsHeader();
    void refreshPicker(const TranscodeAnalysisSnapshot& s, const std::optional<GpuCapabilities>& caps);
    void refreshCard(const TranscodeAnalysisSnapshot& s);
    // The lines of `m_notes`, as far as the state shows them.
    void showNotes(const TranscodeAnalysisSnapshot& s);
    void rescan();

    AnalysisTabLinks m_links;
    QStackedWidget* m_stack = nullptr;
    // 1: analysing
    QLabel* m_progressText = nullptr;
    // 2: error
    QLabel* m_errorText = nullptr;
    // 3: incomplete
    QLabel* m_incompleteText = nullptr;
    KitButton* m_rescanIncomplete = nullptr;
    // 4: never analysed
    KitButton* m_scan = nullptr;
    QWidget* m_scanning = nullptr;
    // 5: results
    ShrinkListView* m_list = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    ComboBox* m_target = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_warning = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_figures[4] = {};
    KitButton* m_measure = nullptr;
    ProgressRing* m_measureRing = nullptr;
    IconButton* m_rescan = nullptr;
    QWidget* m_chips = nullptr;
    QList<TierSavings> m_chipTiers;
    QLabel* m_hardwareNote = nullptr;
    QLabel* m_lastScan = nullptr;
    QLabel* m_passthrough = nullptr;
    // Counted over the estimates and target they were counted for.
    EstimateNotes m_notes;
    std::optional<QList<db::FileSavingsEstimate>> m_notesFor;
    std::optional<QString> m_notesTarget;
    LatestWalk<EstimateNotes> m_notesWalk;
};

}  // namespace pel
