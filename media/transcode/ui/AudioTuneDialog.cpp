// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/AudioTuneDialog.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/transcode/AudioPreview.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace audio_tune_dialog {

// Lets the user adjust the audio settings for one file, hear short rendered previews and accept
// the settings. The controls change m_settings or m_windowStart and then call refresh(), which
// writes the widgets from the members, with m_updating keeping those writes from counting as user
// input. renderPreview() waits for m_renderer, stores a tuned or untouched clip and refreshes
// again; m_rendering allows one render at a time. refreshPlayer() then decides which file the
// player holds. ask() runs the dialog and returns the settings, and tuneAndRunSpeechBoost() passes
// them on to the actual job.
QLabel* wrapped(const QString& text, QWidget* parent, const char* name, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setObjectName(QLatin1String(name));
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
        label->setPalette(pal);
    }
    return label;
}

// Keeps the title short: a name of 75 characters becomes its first 59 plus an ellipsis, 60 in all.
// The cut is at the end, so a long name loses its extension.
QString shownName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    constexpr int kLongest = 60;
    return name.size() <= kLongest ? name : name.left(kLongest - 1) + QChar(0x2026);
}

// The number is stored as the entry's data, and refresh() finds the entry by it, so each loudness
// may appear once in the table.
struct LoudnessChoice {
    int lufs;
    const char* label;
};
constexpr LoudnessChoice kLoudness[] = {
    {-23, "−23 LUFS — broadcast"}, {-19, "−19 LUFS — TV, what Fix uses"}, {-16, "−16 LUFS — streaming"}};

// The enum value, cast to int, is the button's id in the group, which is how a click is turned
// back into a setting and a setting into the chosen button.
struct EvenOutChoice {
    AudioEvenOut value;
    const char* label;
};
// The labels do double duty: in lower case they end the object names of the buttons, as in
// "audio-tune-even-off", so rewording one renames its button.
constexpr EvenOutChoice kEvenOut[] = {{AudioEvenOut::off, "Off"},
                                      {AudioEvenOut::light, "Light"},
                                      {AudioEvenOut::medium, "Medium"},
                                      {AudioEvenOut::strong, "Strong"}};

// A checked toggle reads as chosen in the accent colour.
void setChosen(QAbstractButton* button, bool on)
{
    button->setChecked(on);
    // Checking works for any button, while the accent colour exists for KitButton alone; others
    // just get the checked state.
    if (auto* kit = qobject_cast<KitButton*>(button))
        kit->setKind(on ? KitButton::Kind::Accent : KitButton::Kind::Standard);
}

}  // namespace audio_tune_dialog

using namespace audio_tune_dialog;

// Builds the sections from top to bottom and calls refresh() after the last one, because refresh()
// writes to widgets from nearly all of them. The length of the file is not known yet at that
// point.
AudioTuneDialog::AudioTuneDialog(AudioTuneDialogInputs inputs, QWidget* parent)
    : ContentDialog(QStringLiteral("Tune audio — ") + shownName(inputs.path), parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("audio-tune-dialog"));
    m_renderer = std::make_unique<AudioPreviewRenderer>(m_inputs.children, m_inputs.ffmpeg, m_inputs.ffprobe);
    // The preview starts where the measurement took its sample, if there is one and its offset is
    // not negative. probeLength() later moves the start back if it lies too close to the end of
    // the file.
    if (m_inputs.measurement && m_inputs.measurement->sampleOffsetSeconds &&
        *m_inputs.measurement->sampleOffsetSeconds >= 0)
        m_windowStart = *m_inputs.measurement->sampleOffsetSeconds;

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 8, 0);
    addPlayerAndChoice(layout, body);
    layout->addWidget(new Divider(Qt::Horizontal, body));
    layout->addWidget(wrapped(audioMeasurementLine(m_inputs.measurement), body, "audio-tune-measurement"));
    layout->addWidget(new Divider(Qt::Horizontal, body));
    addBalanceSliders(layout, body);
    addEvenOut(layout, body);
    addLoudnessTarget(layout, body);
    addPreviewWindow(layout, body);
    addProgressAndErrors(layout, body);
    addActions(layout, body);
    layout->addStretch();

    scroll->setWidget(body);
    setContent(scroll);
    setPrimaryButtonText(QStringLiteral("Apply to a copy"));
    setCloseButtonText(QStringLiteral("Cancel"));
    setMinimumSize(560, 420);
    // Tall enough for the player and the controls, never taller than the window it sits on.
    const int room = parent ? parent->window()->height() - 40 : 720;
    // A parent window 600 pixels high gives room for 560, and one 1000 high stops at 720. If the
    // window is lower than 460, the minimum of 420 holds.
    resize(640, std::clamp(room, 420, 720));
    refresh();
    // A constructor cannot wait for the probe, so it runs on while the dialog is already usable.
    // The callback is empty because probeLength() stores its result and refreshes by itself.
    QCoro::connect(probeLength(), this, [] {});
}

// The player, and the buttons that switch it between the original and the tuned audio.
void AudioTuneDialog::addPlayerAndChoice(QVBoxLayout* layout, QWidget* body)
{
    auto* playerBox = new QWidget(body);
    playerBox->setObjectName(QStringLiteral("audio-tune-player"));
    // The fixed height keeps the controls below in place when refreshPlayer() replaces the player
    // or puts a plain label there instead.
    playerBox->setFixedHeight(300);
    m_playerHolder = new QVBoxLayout(playerBox);
    m_playerHolder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(playerBox);

    auto* choice = new QHBoxLayout;
    m_original = new KitButton(QStringLiteral("Original"), KitButton::Kind::Standard, body);
    m_original->setObjectName(QStringLiteral("audio-tune-original"));
    // Being checkable, both buttons change their own state on a click before the handler runs. The
    // handlers therefore end in a refresh() even when nothing is switched, which puts the right
    // state back.
    m_original->setCheckable(true);
    m_tunedButton = new KitButton(QStringLiteral("Tuned"), KitButton::Kind::Standard, body);
    m_tunedButton->setObjectName(QStringLiteral("audio-tune-tuned"));
    m_tunedButton->setCheckable(true);
    choice->addWidget(m_original);
    choice->addWidget(m_tunedButton);
    choice->addStretch();
    layout->addLayout(choice);
    m_sentence = wrapped(QString(), body, "audio-tune-sentence", true);
    layout->addWidget(m_sentence);
    connect(m_original, &QPushButton::clicked, this, [this] { showOriginal(); });
    connect(m_tunedButton, &QPushButton::clicked, this, [this] { showTuned(); });
}

// A slider holds whole numbers, so these count half decibels: -12 to 24 stands for -6 to +12 dB,
// and -24 to 0 for -12 to 0 dB. refresh() clamps to the same limits in decibels, so the two places
// must change together.
void AudioTuneDialog::addBalanceSliders(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(sliderRow(QStringLiteral("Dialogue"), -12, 24,
                                QStringLiteral("What the speech band gets, on top of everything else."), m_dialogue,
                                m_dialogueValue, body));
    layout->addWidget(sliderRow(QStringLiteral("Everything else"), -24, 0,
                                QStringLiteral("Music and effects — the bands above and below the voice."), m_rest,
                                m_restValue, body));
    // valueChanged is also emitted when refresh() moves the slider, so the flag separates that
    // from the user's hand. A position of 3 gives 1.5 dB. The arguments of copyWith() are
    // dialogue, loudness, everything else and evening out; an empty one leaves that setting as it
    // is.
    connect(m_dialogue, &QSlider::valueChanged, this, [this](int halves) {
        if (!m_updating)
            setSettings(m_settings.copyWith(halves / 2.0, std::nullopt, std::nullopt, std::nullopt));
    });
    connect(m_rest, &QSlider::valueChanged, this, [this](int halves) {
        if (!m_updating)
            setSettings(m_settings.copyWith(std::nullopt, std::nullopt, halves / 2.0, std::nullopt));
    });
}

void AudioTuneDialog::addEvenOut(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(new KitLabel(QStringLiteral("Even it out"), KitLabel::Role::Primary, 10, body));
    auto* evenRow = new QHBoxLayout;
    m_evenOut = new QButtonGroup(this);
    m_evenOut->setExclusive(true);
    for (const EvenOutChoice& c : kEvenOut) {
        auto* b = new KitButton(QString::fromUtf8(c.label), KitButton::Kind::Standard, body);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("audio-tune-even-") + QString::fromUtf8(c.label).toLower());
        m_evenOut->addButton(b, int(c.value));
        evenRow->addWidget(b);
    }
    evenRow->addStretch();
    layout->addLayout(evenRow);
    layout->addWidget(wrapped(QStringLiteral("How hard the loud and the quiet are pulled together."), body,
                              "audio-tune-even-help", true));
    // No check of m_updating is needed here: idClicked comes from clicks, not from the
    // setChecked() calls that refresh() makes.
    connect(m_evenOut, &QButtonGroup::idClicked, this, [this](int id) {
        setSettings(m_settings.copyWith(std::nullopt, std::nullopt, std::nullopt, AudioEvenOut(id)));
    });
}

void AudioTuneDialog::addLoudnessTarget(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(new KitLabel(QStringLiteral("Loudness target"), KitLabel::Role::Primary, 10, body));
    m_loudness = new ComboBox(body);
    m_loudness->setObjectName(QStringLiteral("audio-tune-loudness"));
    for (const LoudnessChoice& c : kLoudness)
        m_loudness->addItem(QString::fromUtf8(c.label), c.lufs);
    layout->addWidget(m_loudness);
    layout->addWidget(wrapped(QStringLiteral("Where the whole file ends up. Lower is quieter overall and leaves more "
                                             "room for the loud moments."),
                              body, "audio-tune-loudness-help", true));
    // This signal also follows changes made by code, hence the flag. The index is -1 when no entry
    // is chosen, which would have no loudness to read.
    connect(m_loudness, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            setSettings(
                m_settings.copyWith(std::nullopt, m_loudness->itemData(index).toInt(), std::nullopt, std::nullopt));
    });
}

// The window is described by its start second alone; its length is the constant
// kAudioPreviewSeconds. The buttons change the start and leave rendering to the user, so an
// existing preview becomes stale and is not replaced.
void AudioTuneDialog::addPreviewWindow(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(new Divider(Qt::Horizontal, body));
    auto* windowRow = new QHBoxLayout;
    windowRow->addWidget(new KitLabel(QStringLiteral("Preview window"), KitLabel::Role::Primary, 10, body));
    m_window = new QLabel(body);
    m_window->setObjectName(QStringLiteral("audio-tune-window"));
    windowRow->addWidget(m_window);
    windowRow->addStretch();
    m_back = new KitButton(QStringLiteral("−1 min"), KitButton::Kind::Standard, body);
    m_forward = new KitButton(QStringLiteral("+1 min"), KitButton::Kind::Standard, body);
    m_noisy = new KitButton(QStringLiteral("Pick a noisy bit"), KitButton::Kind::Standard, body);
    m_noisy->setObjectName(QStringLiteral("audio-tune-noisy"));
    windowRow->addWidget(m_back);
    windowRow->addWidget(m_forward);
    windowRow->addWidget(m_noisy);
    layout->addLayout(windowRow);
    m_jump = wrapped(QString(), body, "audio-tune-jump", true);
    layout->addWidget(m_jump);
    connect(m_back, &QPushButton::clicked, this, [this] { moveWindow(-60); });
    connect(m_forward, &QPushButton::clicked, this, [this] { moveWindow(60); });
    connect(m_noisy, &QPushButton::clicked, this, [this] { pickNoisyBit(); });
}

void AudioTuneDialog::addProgressAndErrors(QVBoxLayout* layout, QWidget* body)
{
    m_busyRow = new QWidget(body);
    auto* busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(18, 2.5, m_busyRow);
    // No value is set because the render reports no progress to this dialog.
    m_ring->setValue(std::nullopt);
    m_statusText = wrapped(QString(), m_busyRow, "audio-tune-status", true);
    busy->addWidget(m_ring);
    busy->addWidget(m_statusText, 1);
    layout->addWidget(m_busyRow);

    // Holds nothing until a render fails; refresh() creates the notice in it and removes it again.
    m_errorHolder = new QWidget(body);
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_errorHolder);
}

void AudioTuneDialog::addActions(QVBoxLayout* layout, QWidget* body)
{
    auto* actions = new QHBoxLayout;
    m_preview = new KitButton(QStringLiteral("Preview"), KitButton::Kind::Standard, body);
    m_preview->setObjectName(QStringLiteral("audio-tune-preview"));
    m_reset = new KitButton(QStringLiteral("Reset to Fix's recipe"), KitButton::Kind::Standard, body);
    m_reset->setObjectName(QStringLiteral("audio-tune-reset"));
    actions->addWidget(m_preview);
    actions->addWidget(m_reset);
    actions->addStretch();
    layout->addLayout(actions);
    // One button both starts and stops, according to m_rendering; refresh() changes its text to
    // match.
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (m_rendering)
            stopRendering();
        else
            startRender(true);
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetToRecipe(); });
}

// Covers a dialog that is destroyed without being closed. After a normal close, done() has already
// called dispose(), so the renderer gets the call a second time.
AudioTuneDialog::~AudioTuneDialog()
{
    m_renderer->dispose();
}

// Returns the finished row and hands back the slider and the value label through the two reference
// parameters, which the caller binds to its members.
QWidget* AudioTuneDialog::sliderRow(const QString& label, int lowHalves, int highHalves, const QString& help,
                                    QSlider*& slider, QLabel*& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    auto* name = new KitLabel(label, KitLabel::Role::Primary, 10, row);
    name->setMinimumWidth(120);
    line->addWidget(name);
    slider = new QSlider(Qt::Horizontal, row);
    // The first four letters tell the sliders apart: "Dialogue" gives "dial" and "Everything else"
    // gives "ever". Another slider needs a label that differs within those letters.
    slider->setObjectName(QStringLiteral("audio-tune-slider-") + label.left(4).toLower());
    slider->setRange(lowHalves, highHalves);
    slider->setSingleStep(1);
    // In half decibels: an arrow key moves the slider by 0.5 dB and a page step by 1 dB.
    slider->setPageStep(2);
    line->addWidget(slider, 1);
    value = new QLabel(row);
    value->setMinimumWidth(64);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    column->addLayout(line);
    column->addWidget(wrapped(help, row, "audio-tune-slider-help", true));
    return row;
}

// Compares the key the tuned clip was rendered under with the key of the present settings and
// window. Moving the window makes the clip stale just as a slider does, and putting everything
// back makes it current again. Without a tuned clip nothing can be stale.
bool AudioTuneDialog::previewStale() const
{
    return m_tuned && m_tunedKey != audioPreviewKey(m_settings, m_windowStart);
}

// The way by which the sliders, buttons, loudness list and reset change the settings. It refreshes
// the dialog but does not render.
void AudioTuneDialog::setSettings(const AudioTuneSettings& settings)
{
    AudioTuneSettings s = settings;
    // Rounds to the half-decibel grid of the sliders: 2.3 becomes 4.6, then 5, then 2.5 dB. The
    // range is not limited here; refresh() clamps the slider position alone.
    s.dialogueGainDb = std::round(s.dialogueGainDb * 2.0) / 2.0;
    s.restGainDb = std::round(s.restGainDb * 2.0) / 2.0;
    m_settings = s;
    refresh();
}

void AudioTuneDialog::moveWindow(qint64 seconds)
{
    // m_length is empty until the probe has finished, and stays so if no length was found, so the
    // clamping has to work without it.
    m_windowStart = clampPreviewWindow(m_windowStart + seconds, m_length);
    // The note explains where the last jump landed and no longer fits once the window is moved by
    // hand.
    m_jumpNote.reset();
    refresh();
}

void AudioTuneDialog::pickNoisyBit()
{
    // The namespace picks the free function; the plain name would be this method itself.
    const NoisyBitJump jump = pel::pickNoisyBit(m_inputs.measurement, m_length);
    m_windowStart = jump.start;
    m_jumpNote = jump.note;
    refresh();
}

void AudioTuneDialog::showOriginal()
{
    // Without a tuned clip the player already has the untouched file, so there is nothing to
    // switch to. The refresh undoes the check mark that the click has set.
    if (!m_tuned || m_rendering) {
        refresh();
        return;
    }
    // To compare fairly, the original is played as a clip as well. It is rendered on first use and
    // kept while the window stays: a clip from second 120 is used again at 120, but after a move
    // to 180 a new one is made.
    if (!m_plain || m_plain->startSecond != m_windowStart) {
        startRender(false);
        return;
    }
    m_showingTuned = false;
    refresh();
}

// Does nothing but restore the buttons if there is no tuned clip or a render is running. The clip
// may be stale, which the sentence below the buttons then says.
void AudioTuneDialog::showTuned()
{
    if (m_tuned && !m_rendering)
        m_showingTuned = true;
    refresh();
}

void AudioTuneDialog::resetToRecipe()
{
    // Passes all four values, so none of the user's settings survives. The window and the rendered
    // clips stay as they are.
    const AudioTuneSettings& d = AudioTuneSettings::defaults();
    setSettings(m_settings.copyWith(d.dialogueGainDb, d.loudnessLufs, d.restGainDb, d.evenOut));
}

// Only asks the renderer to stop. m_rendering stays set until the awaited call in renderPreview()
// ends, so the dialog remains busy for that time.
void AudioTuneDialog::stopRendering()
{
    m_renderer->stop();
}

void AudioTuneDialog::startRender(bool tuned)
{
    // Starts the coroutine from ordinary click handlers, which cannot wait for it; its results
    // reach the dialog through the members it sets.
    QCoro::connect(renderPreview(tuned), this, [] {});
}

QCoro::Task<> AudioTuneDialog::renderPreview(bool tuned)
{
    // The flag is tested and set before the first wait, so a second request made during a render
    // ends here and changes nothing.
    if (m_rendering)
        co_return;
    // The dialog can be destroyed while the render is awaited. After the wait, members may be
    // touched only if this pointer is still set.
    QPointer<AudioTuneDialog> self(this);
    m_rendering = true;
    m_error.reset();
    m_details.reset();
    m_status = tuned ? QStringLiteral("Rendering 30 seconds with your settings…")
                     : QStringLiteral("Rendering the same 30 seconds untouched…");
    // Taken before the wait because the sliders stay usable during a render. The key must describe
    // the settings that were rendered; one made afterwards would let an outdated clip pass for a
    // current one.
    const QString key = audioPreviewKey(m_settings, m_windowStart);
    // No settings means the untouched clip of the same stretch. The copy also keeps the request
    // apart from later changes to m_settings.
    const std::optional<AudioTuneSettings> settings =
        tuned ? std::optional<AudioTuneSettings>(m_settings) : std::nullopt;
    refresh();
    // Keeps an unexpected exception until the busy state has been cleared; if it left at once,
    // m_rendering would stay set and the dialog could not render or be applied again.
    std::exception_ptr other;
    try {
        const AudioPreviewResult result = co_await m_renderer->render(m_inputs.path, int(m_windowStart), settings);
        if (self) {
            if (tuned) {
                m_tuned = result;
                m_tunedKey = key;
                m_showingTuned = true;
            } else {
                m_plain = result;
                m_showingTuned = false;
            }
        }
    } catch (const AudioPreviewCancelled&) {
    } catch (const AudioPreviewFailure& failure) {
        // An expected failure is shown in the dialog and goes no further. The earlier clips stay,
        // so the user can still listen to them.
        if (self) {
            m_error = failure.toString();
            m_details = failure.detail();
        }
    } catch (...) {
        other = std::current_exception();
    }
    // Success, failure and cancellation all come through here. A cancelled render has set no error
    // and stored no clip, so the dialog returns to what it played before.
    if (self) {
        m_rendering = false;
        m_status.reset();
        refresh();
    }
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<> AudioTuneDialog::probeLength()
{
    // As in renderPreview(), the dialog may be gone by the time the answer arrives.
    QPointer<AudioTuneDialog> self(this);
    const std::optional<double> seconds = co_await m_renderer->probeDuration(m_inputs.path);
    // If the length cannot be found, m_length stays empty and the window start is left alone.
    if (!self || !seconds)
        co_return;
    // Drops the fraction, so the window never reaches past the last full second: 95.7 seconds
    // count as 95.
    m_length = qint64(*seconds);
    const qint64 start = m_windowStart;
    // Fits the starting window into the file. With a window of 30 seconds and a file of 95, a
    // start at 80 moves back to 65; a file of 20 seconds is played from 0.
    if (start < 0 || *m_length <= kAudioPreviewSeconds)
        m_windowStart = 0;
    else if (start > *m_length - kAudioPreviewSeconds)
        m_windowStart = *m_length - kAudioPreviewSeconds;
    refresh();
}

// Writes the whole dialog from the members, so a method needs to change only its members and call
// this. It may be called at any time after construction of the widgets, also during a render.
void AudioTuneDialog::refresh()
{
    // Without the flag, the writes below would come back through the handlers as user input, call
    // setSettings() and refresh() again, and replace a setting outside the slider's range by the
    // clamped position.
    m_updating = true;
    // Converts decibels back into slider steps: 2.5 dB becomes 5. A setting of 14 dB puts the
    // slider at its end, 24, while the label beside it still shows the real value.
    m_dialogue->setValue(int(std::lround(std::clamp(m_settings.dialogueGainDb, -6.0, 12.0) * 2.0)));
    m_dialogueValue->setText(formatDb(m_settings.dialogueGainDb));
    m_rest->setValue(int(std::lround(std::clamp(m_settings.restGainDb, -12.0, 0.0) * 2.0)));
    m_restValue->setText(formatDb(m_settings.restGainDb));
    for (QAbstractButton* b : m_evenOut->buttons())
        setChosen(b, m_evenOut->id(b) == int(m_settings.evenOut));
    // A loudness that is not in the table gives -1, which leaves the list with no entry chosen and
    // the setting untouched.
    const int loud = m_loudness->findData(m_settings.loudnessLufs);
    m_loudness->setCurrentIndex(loud);
    m_updating = false;

    // Until a tuned clip exists neither button is marked, since there is nothing yet to compare.
    setChosen(m_original, m_tuned && !m_showingTuned);
    m_original->setEnabled(!m_rendering);
    setChosen(m_tunedButton, m_tuned && m_showingTuned);
    m_tunedButton->setEnabled(!m_rendering && m_tuned);
    QString sentence;
    QString style;
    // Tested first because a stale clip matters more than which clip is playing. The other
    // sentences apply only when the tuned clip matches the controls or there is none.
    if (previewStale()) {
        sentence =
            QStringLiteral("You changed the controls since this preview. Preview again to hear the new settings.");
        style = QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().warningForeground()).name());
    } else if (!m_tuned)
        sentence = QStringLiteral(
            "Playing the file as it is. Preview renders 30 seconds with your settings so you can "
            "hear them before committing.");
    else if (m_showingTuned)
        sentence = QStringLiteral("Playing your settings, %1 to %2.")
                       .arg(formatWindowTime(m_tuned->startSecond),
                            formatWindowTime(m_tuned->startSecond + kAudioPreviewSeconds));
    else
        sentence = QStringLiteral("Playing the file untouched, over the same window.");
    m_sentence->setText(sentence);
    // Set each time, since an empty style is what removes the warning colour once the preview is
    // current again.
    m_sentence->setStyleSheet(style);

    m_window->setText(formatWindowTime(m_windowStart) + QStringLiteral(" – ") +
                      formatWindowTime(m_windowStart + kAudioPreviewSeconds));
    m_back->setEnabled(!m_rendering);
    m_forward->setEnabled(!m_rendering);
    m_noisy->setEnabled(!m_rendering);
    m_jump->setText(m_jumpNote.value_or(QString()));
    m_jump->setVisible(m_jumpNote.has_value());

    m_busyRow->setVisible(m_rendering);
    m_statusText->setText(m_status.value_or(QString()));

    // The notice is built anew on each refresh, so the old one must go first. The item and its
    // widget are deleted separately, as the layout gives up both.
    while (QLayoutItem* item = m_errorLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_error) {
        QWidget* copy = nullptr;
        if (m_details) {
            auto* button = new KitButton(QStringLiteral("Copy details"), KitButton::Kind::Standard);
            button->setObjectName(QStringLiteral("audio-tune-copy-details"));
            // The text is copied into the handler, so the button copies the failure it was made
            // for even after the members have been cleared.
            const QString text = *m_error + QStringLiteral("\n\n") + *m_details;
            connect(button, &QPushButton::clicked, this,
                    [this, text] { copyToClipboardWithNotice(this, text, QStringLiteral("details")); });
            copy = button;
        }
        auto* bar =
            new NoticeBar(NoticeSeverity::Warning, QStringLiteral("That preview did not render"), *m_error, copy, true);
        bar->setObjectName(QStringLiteral("audio-tune-error"));
        bar->setClosable(false);
        m_errorLayout->addWidget(bar);
    }
    m_errorHolder->setVisible(m_error.has_value());

    m_preview->setText(m_rendering ? QStringLiteral("Stop rendering")
                                   : (m_tuned ? QStringLiteral("Preview again") : QStringLiteral("Preview")));
    // There is nothing to reset when the settings already equal the recipe.
    m_reset->setEnabled(!m_rendering && !isSpeechBoostRecipe(m_settings));
    // The settings cannot be accepted in the middle of a render; the user has to wait or stop it
    // first.
    setPrimaryEnabled(!m_rendering);
    refreshPlayer();
    // Sent last, so that listeners find the widgets and the player already up to date.
    emit stateChanged();
}

// Chooses between the tuned clip, the untouched clip and the file itself, in step with
// m_showingTuned. The file is the fallback until a clip of the wanted kind exists.
void AudioTuneDialog::refreshPlayer()
{
    QString path = m_inputs.path;
    bool preview = false;
    if (m_showingTuned && m_tuned) {
        path = m_tuned->path;
        preview = true;
    } else if (!m_showingTuned && m_plain) {
        path = m_plain->path;
        preview = true;
    }
    // refresh() comes here on each slider step, and the running player must not start over. This
    // also means that a new render is loaded only if its clip has a different path.
    if (path == m_playedPath && m_player)
        return;
    m_playedPath = path;
    if (m_player) {
        // deleteLater() waits for the event loop, so the surface is told to let go now, before its
        // successor is created. The cast fails for the placeholder label, which has nothing to
        // dispose of.
        if (auto* surface = qobject_cast<player::PelPlayerSurface*>(m_player))
            surface->dispose();
        m_player->deleteLater();
        m_player = nullptr;
    }
    const QString label = QFileInfo(path).fileName();
    if (m_inputs.player) {
        player::PlayerSessionOptions options;
        player::PlayerSource source;
        source.path = path;
        source.label = label;
        options.sources = {source};
        options.autoSubtitles = true;
        // A clip the user has asked for starts at once; the file itself waits, so opening the
        // dialog makes no sound.
        options.autoplay = preview;
        player::SurfaceOptions surface;
        surface.showControls = true;
        m_player = new player::PelPlayerSurface(*m_inputs.player, std::move(options), surface);
    } else {
        // Without player inputs the dialog still works, and a label with the file name shows which
        // file or clip would be playing.
        auto* placeholder = new QLabel(label);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        m_player = placeholder;
    }
    m_player->setObjectName(QStringLiteral("audio-tune-played"));
    m_playerHolder->addWidget(m_player);
}

void AudioTuneDialog::done(int result)
{
    // Previews go with the dialog; a render still running ends as cancelled.
    m_renderer->dispose();
    ContentDialog::done(result);
}

QCoro::Task<std::optional<AudioTuneSettings>> AudioTuneDialog::ask(QWidget* parent, AudioTuneDialogInputs inputs)
{
    ScopedDialog<AudioTuneDialog> dialog(new AudioTuneDialog(std::move(inputs), parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    // Closing or cancelling gives no settings, and neither does a dialog that was destroyed while
    // it was awaited. The caller cannot tell these cases apart.
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    // Copied out while the dialog still exists, since it is released when this coroutine ends.
    const AudioTuneSettings settings = dialog->settings();
    co_return settings;
}

QCoro::Task<> tuneAndRunSpeechBoost(QWidget* page, SpeechBoostPageLinks links, AudioTuneDialogInputs inputs)
{
    // The page can be closed while the dialog is open, and the links belong to it, so the job
    // starts only if the page is still there.
    QPointer<QWidget> alive(page);
    // Must be read before inputs is moved into the dialog on the next line.
    const QString path = inputs.path;
    const std::optional<AudioTuneSettings> settings = co_await AudioTuneDialog::ask(page, std::move(inputs));
    if (!settings || !alive)
        co_return;
    // The job takes a list of files, and this route gives it exactly one.
    const QStringList paths(path);
    co_await runSpeechBoost(std::move(links), paths, settings);
}

}  // namespace pel
