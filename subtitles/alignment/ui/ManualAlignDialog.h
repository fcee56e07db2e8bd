// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lining a subtitle up with its video by eye and ear: the video plays with
// the subtitle at a trial offset, a timeline sets the speech against the
// cues, and the user moves the offset until they match, then writes it. The
// file changes only on Apply or a segment correction; the preview is a
// shifted copy the player owns.

#include "core/types/ValueTypes.h"
#include "core/ui/NoticeBar.h"
#include "media/player/PlayerSession.h"
#include "media/player/PlayerTypes.h"
#include "subtitles/alignment/ManualAlignController.h"
#include "subtitles/alignment/AlignmentEnums.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pel {
class MonospaceBadge;
}
class QSlider;
class QTimer;
class QVBoxLayout;
class QListView;

namespace pel {

class PreferencesAccess;
class KitButton;
class IconButton;
class ProgressRing;
class DriftBandChart;
class AlignmentSegmentsModel;

namespace player {
class PelPlayerController;
}  // namespace player

using ManualAlignSegmentApply =
    std::function<QCoro::Task<SubtitleManualAlignApplyOutcome>(double offset, double start, double end)>;

struct ManualAlignArguments {
    QString subtitlePath;
    QString videoPath;
    ManualAlignApply applyOffset;
    ManualAlignSegmentApply applySegmentOffset;
    std::optional<QList<TranscriptSegment>> segments;
    double initialOffset = 0;
};

// What the dialog uses of the program.
// The player view of the dialog's one source, bound to the given controller
// while shown; the composition makes it (the player's screens are its own).
using ManualAlignSurfaceFactory = std::function<QWidget*(player::PlayerSessionOptions options, QWidget* parent)>;

struct ManualAlignServices {
    ManualAlignSurfaceFactory makeSurface;  // none: no player (tests)
    PreferencesAccess* preferences = nullptr;
    std::function<std::optional<QString>()> ffmpeg;  // blocking look-up; none: cue marks only
    SpeechOnsetSources onsets;
    // The timing analysis of the pair, without stored results.
    std::function<QCoro::Task<AudioSyncResult>(QString subtitlePath, QString videoPath)> analyze;
    // Writes the report file and puts it on the clipboard; its path or none.
    std::function<QCoro::Task<std::optional<QString>>(AudioSyncResult result, QString videoPath)> writeDebugReport;
};

class SubtitleManualAlignDialog : public QDialog {
    Q_OBJECT
public:
    SubtitleManualAlignDialog(ManualAlignArguments arguments, ManualAlignServices services, QWidget* parent = nullptr);
    ~SubtitleManualAlignDialog() override;

    SubtitleManualAlignController& controller() { return *m_controller; }
    player::PelPlayerController& player() { return *m_player; }
    // The count of whole-file offsets written, when any.
    std::optional<int> outcome() const { return m_outcome; }
    bool busy() const { return m_busy; }
    // Starts what the dialog does once shown (help check, timeline load).
    void start();

    // Parts, for tests.
    QSlider* offsetSlider() const { return m_slider; }
    QLabel* offsetText() const { return m_offsetText; }
    QLabel* readyText() const { return m_ready; }
    KitButton* applyButton() const { return m_apply; }
    KitButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* resetButton() const { return m_reset; }
    KitButton* analyzeButton() const { return m_analyze; }
    QLabel* cueLine() const { return m_cueText; }
    QLabel* cueTimes() const { return m_cueTimes; }
    QLabel* summaryLine() const { return m_summary; }
    QWidget* confidencePanel() const { return m_confidencePanel; }
    QListView* segmentList() const { return m_segmentList; }
    QLabel* segmentEmptyText() const { return m_segmentEmpty; }
    DriftBandChart* timeline() const { return m_timeline; }
    const ScreenNotices& notices() const { return m_notices; }
    QList<KitButton*> nudgeButtons() const { return m_nudges; }

    QCoro::Task<> applyAndMaybeClose(bool close);
    QCoro::Task<> correctSegment(DriftSegment band);
    QCoro::Task<> closeFlow();
    QCoro::Task<> runAlignmentAnalysis();
    QCoro::Task<> saveAlignmentDebugReport();
    void copyAlignmentDebugLog();
    QCoro::Task<> showHelp();
    void seekCue(bool next);
    void skip(double step);
    // Test hook: what the segment question answers instead of a dialog.
    std::function<QCoro::Task<bool>(QString title, QString text)> askOverride;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    QWidget* buildSeekPanel();
    QWidget* buildConfidencePanel();
    QWidget* buildAnalysisPanel();
    void rebuild();
    void onControllerChanged();
    void schedulePreview(double offset);
    QCoro::Task<> pushPreview(double offset);
    QCoro::Task<> reloadPlayerTrack(QString failurePrefix);
    QCoro::Task<> firstOpenHelp();
    QCoro::Task<> seekTo(qint64 ms);
    QCoro::Task<bool> ask(QString title, QString text, QString confirm, QString keep);
    void finish(std::optional<int> result);
    void notice(NoticeSeverity severity, const QString& title, const QString& text);
    // An unsupported format or a file with no timed lines: nothing was written.
    void noticeLeftUntouched(SubtitleManualAlignApplyOutcome outcome);
    double positionSeconds() const;

    ManualAlignArguments m_args;
    ManualAlignServices m_services;
    SubtitleManualAlignController* m_controller;
    player::PelPlayerController* m_player;
    QPointer<QWidget> m_surface;
    ScreenNotices m_notices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_started = false;
    bool m_busy = false;
    bool m_closing = false;
    QTimer* m_previewTimer;
    double m_lastPushed = 0;
    bool m_resumeAfterDrag = false;
    double m_duration = 0;
    std::optional<int> m_outcome;
    // Analysis.
    bool m_analysisRunning = false;
    std::optional<double> m_analysisProgress;
    std::optional<AudioSyncResult> m_analysis;
    std::optional<QString> m_analysisError;
    bool m_detailCollapsed = false;

    QLabel* m_title = nullptr;
    IconButton* m_closeIcon = nullptr;
    DriftBandChart* m_timeline = nullptr;
    QLabel* m_bandHint = nullptr;
    QLabel* m_cueText = nullptr;
    QLabel* m_cueTimes = nullptr;
    QList<KitButton*> m_seekButtons;
    QSlider* m_slider = nullptr;
    QLabel* m_offsetText = nullptr;
    QList<KitButton*> m_nudges;
    KitButton* m_reset = nullptr;
    QLabel* m_ready = nullptr;
    KitButton* m_cancel = nullptr;
    KitButton* m_apply = nullptr;
    ProgressRing* m_applyRing = nullptr;
    KitButton* m_save = nullptr;
    // Confidence panel.
    QWidget* m_confidencePanel = nullptr;
    MonospaceBadge* m_averageChip = nullptr;
    QLabel* m_legend = nullptr;
    QSlider* m_thresholdSlider = nullptr;
    QLabel* m_thresholdText = nullptr;
    KitButton* m_lowOnly = nullptr;
    QListView* m_segmentList = nullptr;
    AlignmentSegmentsModel* m_segmentModel = nullptr;
    std::pair<double, bool> m_segmentsShown{-1, false};
    QLabel* m_segmentEmpty = nullptr;
    // Analysis panel.
    IconButton* m_chevron = nullptr;
    KitButton* m_analyze = nullptr;
    ProgressRing* m_analysisRing = nullptr;
    QLabel* m_analysisRunningText = nullptr;
    QLabel* m_analysisErrorText = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_log = nullptr;
};

// Opens the alignment for a pair after checking that both files exist (a
// "Cannot open manual alignment" dialog otherwise) and completes when it
// closes, with the number of whole-file offsets written, or none.
QCoro::Task<std::optional<int>> showManualAlignment(QWidget* context, ManualAlignArguments arguments,
                                                    ManualAlignServices services);

}  // namespace pel
