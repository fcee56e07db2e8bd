// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Two encodes of one video side by side (A left, B right), kept in step
// through the dialog's controller, with an analysis of their facts, verdicts
// and frame colours. It may let the user pick one for deletion; it deletes
// nothing itself and only returns "delete_a" or "delete_b".

#include "library/probe/ToolPaths.h"
#include "media/player/CompareFacts.h"
#include "media/player/PelPlayerController.h"
#include "media/player/PlayerSession.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <optional>

// Gives callers one awaitable call for the comparison, ask(), whose result is the value kept in
// m_choice. The dialog holds its own copy of the options, one controller and one surface, and its
// fields carry the offset, position, scrub and analysis state beside the widgets that show them.
// Accessors hand out those widgets and values for reading or driving the dialog from outside. Work
// that takes time is declared as coroutine tasks, with run() taking a task over by value.
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QScrollArea;

namespace pel {
class ChildProcesses;
class ProgressRing;
class ToggleSwitch;
}  // namespace pel

namespace pel::player {

class PelPlayerSurface;

// Deletion is off unless the caller turns it on, and both start values default to zero, so setting
// just a and b gives a plain comparison.
struct CompareDialogOptions {
    PlayableFile a;
    PlayableFile b;
    bool allowDelete = false;
    int initialOffsetMs = 0;
    int initialPositionMs = 0;
    ToolResolver ffprobe = appFfprobePath;
    // A raw pointer that this struct never deletes. The dialog keeps a copy in m_options, so a
    // non-null object has to outlive the dialog.
    ChildProcesses* children = nullptr;
};

class CompareFilesDialog : public QDialog {
    Q_OBJECT
public:
    CompareFilesDialog(PlayerEnvironment environment, CompareDialogOptions options, QWidget* parent = nullptr);
    ~CompareFilesDialog() override;

    // Opens the dialog window-modal and completes when it closes: "delete_a",
    // "delete_b" or nothing.
    static QCoro::Task<std::optional<QString>> ask(PlayerEnvironment environment, CompareDialogOptions options,
                                                   QWidget* parent = nullptr);
    // Empty as long as no choice is stored, so test for a value before comparing it with a string.
    std::optional<QString> choice() const { return m_choice; }

    // Dereferences without a check, which relies on the constructor having set m_controller.
    PelPlayerController& controller() { return *m_controller; }
    PelPlayerSurface* surface() const { return m_surface; }
    // True selects A and false selects B, the same convention as nudgeButtons() and side().
    QPushButton* deleteButton(bool a) const { return a ? m_deleteA : m_deleteB; }
    QPushButton* playButton() const { return m_play; }
    QSlider* playhead() const { return m_slider; }
    QLineEdit* offsetBox() const { return m_offsetBox; }
    QLabel* offsetSeconds() const { return m_offsetSeconds; }
    ToggleSwitch* analysisSwitch() const { return m_analysis; }
    QPushButton* tabButton(const QString& key) const;
    QPushButton* refreshButton() const { return m_refresh; }
    QWidget* tabContent() const { return m_tabContent; }
    QList<QPushButton*> nudgeButtons(bool a) const { return a ? m_nudgeA : m_nudgeB; }
    QPushButton* syncPointButton() const { return m_syncPoint; }
    QPushButton* resetButton() const { return m_reset; }
    bool analysisRunning() const { return m_analysisRunning; }
    int analysisRuns() const { return m_analysisRuns; }
    const CompareSide& side(bool a) const { return a ? m_sideA : m_sideB; }
    int nudgeSum() const { return m_nudgeSumA; }
    bool scrubbing() const { return m_scrubbing; }
    double playheadMs() const { return m_positionMs; }

    void selectTab(const QString& key);
    // Starts the analysis unless one is running.
    void runAnalysis();
    void commitOffsetText();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildControls();
    QWidget* buildAnalysisPanel();
    void onControllerChanged();
    void refreshControls();
    void rebuildTab();
    void run(QCoro::Task<> task);
    QCoro::Task<> analysis();
    QCoro::Task<> probeVideoTask();
    QCoro::Task<> probeAudioTask();
    QCoro::Task<> frameTask();
    void finishWith(std::optional<QString> choice);

    CompareDialogOptions m_options;
    // Has no default value, unlike the pointers below, so the constructor must assign it before
    // anything reads it.
    PelPlayerController* m_controller;
    PelPlayerSurface* m_surface = nullptr;
    std::optional<QString> m_choice;
    bool m_open = true;

    bool m_playing = false;
    bool m_scrubbing = false;
    double m_positionMs = 0;
    // Held by value, so it is destroyed with the dialog and cannot fire afterwards.
    QTimer m_endOfScrub;
    int m_nudgeSumA = 0;
    double m_offsetMs = 0;
    qint64 m_durationA = 0, m_durationB = 0;
    bool m_analysisShown = false;
    QString m_tab = QStringLiteral("summary");
    bool m_analysisRunning = false;
    int m_analysisRuns = 0;
    bool m_alignmentDone = false;
    CompareSide m_sideA, m_sideB;
    QString m_audioError;
    // The optional keeps "no details" apart from details that are an empty text.
    std::optional<QString> m_audioDetails;

    // These widget pointers start as null, so code that can run before the widgets are built has
    // to test them.
    QPushButton* m_play = nullptr;
    QLabel* m_playheadText = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_lengthText = nullptr;
    ToggleSwitch* m_analysis = nullptr;
    QPushButton* m_deleteA = nullptr;
    QPushButton* m_deleteB = nullptr;
    QList<QPushButton*> m_nudgeA, m_nudgeB;
    QLineEdit* m_offsetBox = nullptr;
    QLabel* m_offsetSeconds = nullptr;
    QPushButton* m_syncPoint = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_analysisPanel = nullptr;
    QList<QPushButton*> m_tabs;
    QPushButton* m_refresh = nullptr;
    ProgressRing* m_ring = nullptr;
    QScrollArea* m_tabArea = nullptr;
    QWidget* m_tabContent = nullptr;
};

}  // namespace pel::player
