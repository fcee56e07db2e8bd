// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shapes the Speech Boost treatment of one video before it is queued: the
// dialogue and rest gains, the evening-out and the loudness target, with
// 30-second previews of one window rendered tuned and untouched.

#include "core/ui/ContentDialog.h"
#include "library/probe/ToolPaths.h"
#include "media/player/PlayerSession.h"
#include "media/transcode/AudioPreview.h"
#include "media/transcode/AudioTuneWindow.h"
#include "media/transcode/SpeechBoost.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace pel {

class ChildProcesses;
class ComboBox;
class KitButton;
class NoticeBar;
class ProgressRing;

struct AudioTuneDialogInputs {
    QString path;
    std::optional<AudioTuneMeasurement> measurement;
    // The program's player; none: the dialog names what would play instead.
    std::optional<player::PlayerEnvironment> player;
    ChildProcesses* children = nullptr;
    ToolResolver ffmpeg = resolveBundledFfmpegPath;
    ToolResolver ffprobe = appFfprobePath;
};

class AudioTuneDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit AudioTuneDialog(AudioTuneDialogInputs inputs, QWidget* parent = nullptr);
    ~AudioTuneDialog() override;

    const AudioTuneSettings& settings() const { return m_settings; }
    qint64 windowStart() const { return m_windowStart; }
    std::optional<qint64> lengthSeconds() const { return m_length; }
    bool rendering() const { return m_rendering; }
    bool previewStale() const;
    // What the player plays now.
    QString playedPath() const { return m_playedPath; }
    bool showingTuned() const { return m_showingTuned; }
    const std::optional<AudioPreviewResult>& tunedPreview() const { return m_tuned; }
    const std::optional<AudioPreviewResult>& plainPreview() const { return m_plain; }

    void setSettings(const AudioTuneSettings& settings);
    void moveWindow(qint64 seconds);
    void pickNoisyBit();
    void showOriginal();
    void showTuned();
    void resetToRecipe();
    // Renders the tuned (true) or the untouched preview of the window.
    QCoro::Task<> renderPreview(bool tuned);
    void stopRendering();
    AudioPreviewRenderer& renderer() { return *m_renderer; }

    // Settings when closed with "Apply to a copy"; none otherwise.
    static QCoro::Task<std::optional<AudioTuneSettings>> ask(QWidget* parent, AudioTuneDialogInputs inputs);

public slots:
    void done(int result) override;

signals:
    void stateChanged();

private:
    QWidget* sliderRow(const QString& label, int lowHalves, int highHalves, const QString& help, QSlider*& slider,
                       QLabel*& value, QWidget* parent);
    // The sections of the dialog, top to bottom.
    void addPlayerAndChoice(QVBoxLayout* layout, QWidget* body);
    void addBalanceSliders(QVBoxLayout* layout, QWidget* body);
    void addEvenOut(QVBoxLayout* layout, QWidget* body);
    void addLoudnessTarget(QVBoxLayout* layout, QWidget* body);
    void addPreviewWindow(QVBoxLayout* layout, QWidget* body);
    void addProgressAndErrors(QVBoxLayout* layout, QWidget* body);
    void addActions(QVBoxLayout* layout, QWidget* body);
    QCoro::Task<> probeLength();
    void startRender(bool tuned);
    void refresh();
    void refreshPlayer();

    AudioTuneDialogInputs m_inputs;
    std::unique_ptr<AudioPreviewRenderer> m_renderer;
    AudioTuneSettings m_settings = AudioTuneSettings::defaults();
    qint64 m_windowStart = 0;
    std::optional<qint64> m_length;
    std::optional<AudioPreviewResult> m_tuned;
    std::optional<QString> m_tunedKey;
    std::optional<AudioPreviewResult> m_plain;
    bool m_showingTuned = true;
    bool m_rendering = false;
    std::optional<QString> m_status;
    std::optional<QString> m_error;
    std::optional<QString> m_details;
    std::optional<QString> m_jumpNote;
    QString m_playedPath;
    bool m_updating = false;

    QVBoxLayout* m_playerHolder = nullptr;
    QWidget* m_player = nullptr;
    KitButton* m_original = nullptr;
    KitButton* m_tunedButton = nullptr;
    QLabel* m_sentence = nullptr;
    QSlider* m_dialogue = nullptr;
    QLabel* m_dialogueValue = nullptr;
    QSlider* m_rest = nullptr;
    QLabel* m_restValue = nullptr;
    QButtonGroup* m_evenOut = nullptr;
    ComboBox* m_loudness = nullptr;
    QLabel* m_window = nullptr;
    KitButton* m_back = nullptr;
    KitButton* m_forward = nullptr;
    KitButton* m_noisy = nullptr;
    QLabel* m_jump = nullptr;
    QWidget* m_busyRow = nullptr;
    ProgressRing* m_ring = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_errorHolder = nullptr;
    QVBoxLayout* m_errorLayout = nullptr;
    KitButton* m_preview = nullptr;
    KitButton* m_reset = nullptr;
};

// "Tune audio…" on a review row: the dialog, then the fix with its settings.
QCoro::Task<> tuneAndRunSpeechBoost(QWidget* page, SpeechBoostPageLinks links, AudioTuneDialogInputs inputs);

}  // namespace pel
