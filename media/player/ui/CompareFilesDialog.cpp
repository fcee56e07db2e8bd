// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/CompareFilesDialog.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/ToggleSwitch.h"
#include "media/player/CompareProbes.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/PlayerWidgets.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace pel::player {

namespace {

// Shows two files in one player surface, lets the viewer align B with A, and compares them by
// probes and by the pixels of the current frame. Controls send commands to the controller through
// run; its changed signal leads to onControllerChanged, which copies the state that
// refreshControls draws. The analysis starts three tasks that fill m_sideA and m_sideB, and
// rebuildTab turns these into the chosen tab. Closing clears m_open, and the analysis tasks test
// both a guarded pointer and that flag before storing results, since the dialog may close or be
// deleted while they wait.
const int kNudges[] = {-1000, -100, -10, 10, 100, 1000};

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().mutedTextColor()).name()));
    l->setWordWrap(true);
    return l;
}

}  // namespace

CompareFilesDialog::CompareFilesDialog(PlayerEnvironment environment, CompareDialogOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options))
{
    ensurePlayerIcons();
    setWindowTitle(QStringLiteral("Pelorin"));
    setModal(true);
    // The controller is a child of the dialog and goes away with it. It must exist before the
    // surface, which receives it through the session options.
    m_controller = new PelPlayerController(this);
    connect(m_controller, &PelPlayerController::changed, this, &CompareFilesDialog::onControllerChanged);
    m_endOfScrub.setSingleShot(true);
    // For 400 ms after the slider is released, positions reported by the controller are still
    // ignored, so a report from before the seek cannot pull the slider back.
    m_endOfScrub.setInterval(400);
    connect(&m_endOfScrub, &QTimer::timeout, this, [this]() { m_scrubbing = false; });

    // Names and sizes come straight from the options and are there before any probe; the analysis
    // fills the remaining fields of both sides.
    m_sideA.displayName = m_options.a.displayName();
    m_sideB.displayName = m_options.b.displayName();
    m_sideA.fileSize = m_options.a.fileSize();
    m_sideB.fileSize = m_options.b.fileSize();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    // Title row.
    auto* titleRow = new QHBoxLayout;
    const QColor ink = palette().color(QPalette::WindowText);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIcon(QStringLiteral("compare"), ink, 20).pixmap(20, 20));
    titleRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Compare files"), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(kitIcon(QStringLiteral("dismiss"), ink), QString(), this);
    close->setFlat(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this]() { finishWith(std::nullopt); });
    titleRow->addWidget(close);
    col->addLayout(titleRow);
    col->addWidget(mutedLabel(QStringLiteral("Videos start paused. Use B←A or A←B to align, then Play."), this));

    // The surface with A and B.
    PlayerSessionOptions sessionOptions;
    // The order counts: A becomes source 0 and B source 1, the indexes frameTask uses for its
    // screenshots.
    for (PlayableFile* f : {&m_options.a, &m_options.b}) {
        PlayerSource s;
        s.path = f->path();
        s.label = f->displayName();
        const auto size = f->fileSize();
        s.sizeText = formatByteSizeOrDash(size ? std::optional<double>(double(*size)) : std::nullopt);
        sessionOptions.sources << s;
    }
    sessionOptions.controller = m_controller;
    sessionOptions.onError = [](const QString&, int) {};
    SurfaceOptions surfaceOptions;
    // The surface shows no controls of its own, because the row from buildControls drives both
    // sides through the shared controller.
    surfaceOptions.showControls = false;
    m_surface = new PelPlayerSurface(std::move(environment), sessionOptions, surfaceOptions, this);
    col->addWidget(m_surface, 1);
    col->addWidget(buildControls());
    // This also creates m_tabArea, without which rebuildTab does nothing. The panel stays hidden
    // until the Analysis switch is turned on.
    m_analysisPanel = buildAnalysisPanel();
    m_analysisPanel->hide();
    col->addWidget(m_analysisPanel);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, [this]() { finishWith(std::nullopt); });
    actions->addWidget(closeButton);
    col->addLayout(actions);

    // 90 % by 85 % of the window, at least 800 × 560, at most the window less 32.
    QSize window = parent ? parent->window()->size() : QSize(1280, 800);
    // Without a parent the available screen area stands in for the window; 1280 × 800 remains only
    // when there is no screen either.
    if (!parent)
        if (const QScreen* screen = this->screen())
            window = screen->availableSize();
    QSize size(qRound(window.width() * 0.9), qRound(window.height() * 0.85));
    // The order of the limits decides which one wins. A 1920 × 1080 window gives 1728 × 918
    // unchanged. An 800 × 600 window gives 720 × 510, raised to 800 × 560, then cut to 768 × 560
    // to stay inside the window. The last step keeps at least 400 × 300, even in a window too
    // small for it.
    size = size.expandedTo(QSize(800, 560)).boundedTo(window - QSize(32, 32)).expandedTo(QSize(400, 300));
    resize(size);
    refreshControls();
    // Icons are painted in a fixed colour and the tab's labels carry colours in their style
    // sheets, so both are made again when the theme changes.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this, icon, close]() {
        const QColor ink = palette().color(QPalette::WindowText);
        icon->setPixmap(kitIcon(QStringLiteral("compare"), ink, 20).pixmap(20, 20));
        close->setIcon(kitIcon(QStringLiteral("dismiss"), ink));
        refreshControls();
        rebuildTab();
    });
}

// Covers a dialog deleted without finishWith as well as one already finished, so the surface's
// dispose may be called a second time here.
CompareFilesDialog::~CompareFilesDialog()
{
    m_open = false;
    m_endOfScrub.stop();
    // Cut off before the surface is disposed, so that no change signalled on the way down reaches
    // a dialog that is being destroyed.
    disconnect(m_controller, nullptr, this, nullptr);
    if (m_surface)
        m_surface->dispose();
}

// Opens the dialog and suspends the caller until it has ended. The result is "delete_a",
// "delete_b" or nothing; the dialog itself deletes no file, so acting on the choice is left to the
// caller.
QCoro::Task<std::optional<QString>> CompareFilesDialog::ask(PlayerEnvironment environment, CompareDialogOptions options,
                                                            QWidget* parent)
{
    ScopedDialog<CompareFilesDialog> dialog(new CompareFilesDialog(std::move(environment), std::move(options), parent));
    DialogEndWatch watch(dialog.get());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await qCoro(&watch, &DialogEndWatch::ended);
    // Taken down with its window: no choice.
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<QString> choice = dialog->choice();
    co_return choice;
}

// The common way out for the close buttons, the delete buttons and Escape. The choice is stored
// before done, because ask reads it once the dialog has ended.
void CompareFilesDialog::finishWith(std::optional<QString> choice)
{
    m_choice = std::move(choice);
    // Cleared before the surface is disposed, so a change signalled meanwhile stops at the m_open
    // test in onControllerChanged and leaves the controls alone.
    m_open = false;
    m_endOfScrub.stop();
    if (m_surface)
        m_surface->dispose();
    done(m_choice ? QDialog::Accepted : QDialog::Rejected);
}

void CompareFilesDialog::keyPressEvent(QKeyEvent* event)
{
    // Handled here because QDialog's own Escape handling calls reject, which would end the dialog
    // without disposing the surface.
    if (event->key() == Qt::Key_Escape) {
        finishWith(std::nullopt);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Starts the task and returns without waiting for it. The lambda captures nothing and takes the
// task as a parameter, so the task lives in the coroutine's frame; a capture would be gone with
// the temporary lambda at the first suspension.
void CompareFilesDialog::run(QCoro::Task<> task)
{
    // A control used before the surface has opened its files fails; the
    // failure is logged and changes nothing here.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            qWarning().noquote() << "CompareFilesDialog:" << errorText(e);
        }
    }(std::move(task));
}

// Builds two rows inside a scroll area, so a narrow dialog scrolls them sideways and need not
// squeeze them. The first row plays, seeks, opens the analysis and offers deletion; the second
// aligns the two sides. Most handlers only send a command and leave the display to the
// controller's next changed signal.
QWidget* CompareFilesDialog::buildControls()
{
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(8, 6, 8, 6);
    const QColor ink = palette().color(QPalette::ButtonText);

    auto* one = new QHBoxLayout;
    m_play = new QPushButton(inner);
    m_play->setFlat(true);
    // m_playing holds the last state the controller reported, which is also what the button's icon
    // shows, so a click asks for the opposite.
    connect(m_play, &QPushButton::clicked, this,
            [this]() { run(m_playing ? m_controller->pause() : m_controller->play()); });
    one->addWidget(m_play);
    m_playheadText = new QLabel(formatPlayheadTime(0), inner);
    one->addWidget(m_playheadText);
    m_slider = new QSlider(Qt::Horizontal, inner);
    m_slider->setFixedWidth(240);
    // A stand-by range until refreshControls knows the durations.
    m_slider->setRange(0, 1);
    // Stops a timer still running from an earlier drag; it would otherwise end the scrubbing state
    // in the middle of this one.
    connect(m_slider, &QSlider::sliderPressed, this, [this]() {
        m_endOfScrub.stop();
        m_scrubbing = true;
    });
    // During a drag only the time text follows; the player is not asked to seek until the slider
    // is released.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) {
        m_endOfScrub.stop();
        m_scrubbing = true;
        m_positionMs = v;
        m_playheadText->setText(formatPlayheadTime(v));
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this]() {
        const int v = m_slider->value();
        m_positionMs = v;
        // The slider counts milliseconds and the controller microseconds, so 1500 on the slider
        // seeks to 1500000.
        run(m_controller->seek(qint64(std::max(0, v)) * 1000));
        m_endOfScrub.start();
    });
    one->addWidget(m_slider);
    m_lengthText = new QLabel(formatPlayheadTime(0), inner);
    one->addWidget(m_lengthText);
    one->addSpacing(12);
    m_analysis = new ToggleSwitch(QStringLiteral("Analysis"), inner);
    m_analysis->setToolTip(QStringLiteral("Audio metadata + pixel/color analysis"));
    connect(m_analysis, &QAbstractButton::toggled, this, [this](bool on) {
        m_analysisShown = on;
        m_analysisPanel->setVisible(on);
        // Starts by itself only while side A has neither an audio nor a pixel note. Hiding and
        // showing the panel later keeps the results, and Refresh runs the analysis again.
        if (on && m_sideA.audioNote.isEmpty() && m_sideA.pixelNote.isEmpty())
            runAnalysis();
        rebuildTab();
    });
    one->addWidget(m_analysis);
    one->addStretch(1);
    // The delete buttons exist only when the options allow deletion, so their pointers may be used
    // only under the same condition. Each is enabled only if its file has a queue item.
    if (m_options.allowDelete) {
        m_deleteA = new QPushButton(QStringLiteral("Delete A"), inner);
        m_deleteB = new QPushButton(QStringLiteral("Delete B"), inner);
        m_deleteA->setEnabled(m_options.a.queueItem().has_value());
        m_deleteB->setEnabled(m_options.b.queueItem().has_value());
        connect(m_deleteA, &QPushButton::clicked, this, [this]() { finishWith(QStringLiteral("delete_a")); });
        connect(m_deleteB, &QPushButton::clicked, this, [this]() { finishWith(QStringLiteral("delete_b")); });
        one->addWidget(m_deleteA);
        one->addWidget(m_deleteB);
    }
    col->addLayout(one);

    auto* two = new QHBoxLayout;
    auto sideLabel = [inner](const QString& t) {
        auto* l = new QLabel(t, inner);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    two->addWidget(sideLabel(QStringLiteral("A")));
    for (int ms : kNudges) {
        auto* b = new QPushButton(nudgeLabel(ms), inner);
        b->setToolTip(nudgeTooltipA(ms));
        connect(b, &QPushButton::clicked, this, [this, ms]() {
            run(m_controller->scrubSide(true, ms));
            // Keeps the total by which A was nudged, so that Reset can undo it: -100, 10 and 10
            // add up to -80, and Reset then scrubs A by 80.
            m_nudgeSumA += ms;
        });
        m_nudgeA << b;
        two->addWidget(b);
    }
    auto* group = new QFrame(inner);
    group->setFrameShape(QFrame::StyledPanel);
    group->setToolTip(QStringLiteral(
        "How far B leads A. Type a value in milliseconds and press Enter, use the per-side nudges to find the same "
        "frame on each side then hit \"Set sync point\", or nudge the offset with the buttons."));
    auto* g = new QHBoxLayout(group);
    g->setContentsMargins(6, 2, 6, 2);
    g->addWidget(new QLabel(QStringLiteral("B offset:"), group));
    m_offsetBox = new QLineEdit(QStringLiteral("0"), group);
    m_offsetBox->setFixedWidth(84);
    g->addWidget(m_offsetBox);
    g->addWidget(new QLabel(QStringLiteral("ms"), group));
    connect(m_offsetBox, &QLineEdit::editingFinished, this, &CompareFilesDialog::commitOffsetText);
    m_offsetSeconds = new QLabel(formatOffsetSeconds(0), group);
    g->addWidget(m_offsetSeconds);
    m_syncPoint = new QPushButton(QStringLiteral("Set sync point"), group);
    m_syncPoint->setToolTip(QStringLiteral("Lock current B − A as the offset"));
    connect(m_syncPoint, &QPushButton::clicked, this, [this]() {
        // The nudges made so far become part of the accepted alignment. Clearing the sum keeps a
        // later Reset from moving A back by them.
        m_nudgeSumA = 0;
        run(m_controller->captureSyncPoint());
    });
    g->addWidget(m_syncPoint);
    m_reset = new QPushButton(QStringLiteral("Reset"), group);
    m_reset->setToolTip(QStringLiteral("Clear offset and snap B back to A"));
    connect(m_reset, &QPushButton::clicked, this, [this]() {
        // A nudge of A moves that side without being typed in as an offset, so clearing the offset
        // is not the whole reset: A is first moved back by the summed nudges.
        if (m_nudgeSumA != 0) {
            run(m_controller->scrubSide(true, -m_nudgeSumA));
            m_nudgeSumA = 0;
        }
        run(m_controller->resetOffset());
    });
    g->addWidget(m_reset);
    two->addWidget(group);
    two->addWidget(sideLabel(QStringLiteral("B")));
    for (int ms : kNudges) {
        auto* b = new QPushButton(nudgeLabel(ms), inner);
        b->setToolTip(nudgeTooltipB(ms));
        // B is nudged by changing the offset itself, so no sum is kept for it; resetOffset covers
        // these steps.
        connect(b, &QPushButton::clicked, this, [this, ms]() { run(m_controller->nudgeOffsetMs(ms)); });
        m_nudgeB << b;
        two->addWidget(b);
    }
    two->addStretch(1);
    col->addLayout(two);
    scroll->setWidget(inner);
    // Measured after both rows are filled, since the size hint depends on them. With the vertical
    // scroll bar switched off, an area lower than the rows would leave part of them out of reach.
    scroll->setFixedHeight(inner->sizeHint().height() + 18);
    auto* fl = new QVBoxLayout(frame);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(scroll);
    Q_UNUSED(ink);
    return frame;
}

// Builds the tab buttons, the Refresh button with its progress ring, and an empty scroll area. The
// content of the area is made by rebuildTab, which needs all of these widgets to exist.
QWidget* CompareFilesDialog::buildAnalysisPanel()
{
    auto* panel = new QWidget(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    const std::pair<const char*, const char*> tabs[] = {
        {"summary", "Summary"}, {"video", "Video"}, {"audio", "Audio"}, {"pixel", "Pixel"}};
    for (const auto& [key, label] : tabs) {
        auto* b = new QPushButton(QString::fromLatin1(label), panel);
        b->setCheckable(true);
        // The key is stored on the button so that tabButton and rebuildTab can match it with
        // m_tab; it must be one of the names rebuildTab compares, and a key unknown there shows
        // the pixel tab.
        b->setProperty("tabKey", QString::fromLatin1(key));
        const QString k = QString::fromLatin1(key);
        connect(b, &QPushButton::clicked, this, [this, k]() { selectTab(k); });
        m_tabs << b;
        row->addWidget(b);
    }
    row->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), panel);
    connect(m_refresh, &QPushButton::clicked, this, &CompareFilesDialog::runAnalysis);
    row->addWidget(m_refresh);
    m_ring = new ProgressRing(panel);
    m_ring->setFixedSize(20, 20);
    m_ring->hide();
    row->addWidget(m_ring);
    col->addLayout(row);
    m_tabArea = new QScrollArea(panel);
    m_tabArea->setWidgetResizable(true);
    m_tabArea->setMaximumHeight(280);
    m_tabArea->setFrameShape(QFrame::StyledPanel);
    col->addWidget(m_tabArea);
    return panel;
}

// Returns null when no button carries the key.
QPushButton* CompareFilesDialog::tabButton(const QString& key) const
{
    for (QPushButton* b : m_tabs)
        if (b->property("tabKey").toString() == key)
            return b;
    return nullptr;
}

void CompareFilesDialog::selectTab(const QString& key)
{
    m_tab = key;
    rebuildTab();
}

// Does two things at each change of the controller: applies the starting alignment once, when the
// player is ready for it, and then copies the controller's state into the dialog and redraws the
// controls.
void CompareFilesDialog::onControllerChanged()
{
    const PelPlayerController& c = *m_controller;
    // An offset alone needs only a bound controller. A start position also waits until both
    // durations are known: with an offset of 500 and a position of 90000, nothing is sent while
    // either length is still 0.
    if (!m_alignmentDone && (m_options.initialOffsetMs != 0 || m_options.initialPositionMs > 0) && c.isBound() &&
        (m_options.initialPositionMs < 1 || (c.duration() > 0 && c.durationB() > 0))) {
        // Set before the commands go out, because the changes they cause lead back into this
        // method and would start the alignment again.
        m_alignmentDone = true;
        QPointer<CompareFilesDialog> alive(this);
        const int offset = m_options.initialOffsetMs;
        const int position = m_options.initialPositionMs;
        // Captures nothing and takes its values as parameters, so they stay valid in the
        // coroutine's frame after this method has returned.
        auto step = [](QPointer<CompareFilesDialog> self, int offset, int position) -> QCoro::Task<> {
            if (offset != 0)
                co_await self->m_controller->setOffsetMs(offset);
            // Tested again because the dialog may have been closed or deleted while the offset was
            // being set.
            if (position > 0 && self && self->m_open)
                co_await self->m_controller->seek(qint64(position) * 1000);
        };
        run(step(alive, offset, position));
    }
    if (!m_open)
        return;
    m_playing = c.playing();
    m_offsetMs = c.offsetMs();
    const QString offsetText = QString::number(c.offsetMs());
    // The box is left alone while it has the focus, so a change of the controller does not
    // overwrite a number being typed.
    if (!m_offsetBox->hasFocus() && m_offsetBox->text() != offsetText)
        m_offsetBox->setText(offsetText);
    // The controller reports microseconds; the dialog keeps milliseconds, so 62500000 becomes
    // 62500.
    m_durationA = c.duration() / 1000;
    m_durationB = c.durationB() / 1000;
    if (!m_scrubbing)
        m_positionMs = double(c.position()) / 1000.0;
    refreshControls();
}

// Draws the playback state from the dialog's fields and sends no command, so it may be called at
// any time after buildControls, as the constructor and the theme handler do.
void CompareFilesDialog::refreshControls()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    m_play->setIcon(kitIcon(m_playing ? QStringLiteral("pause") : QStringLiteral("play"), ink));
    m_play->setToolTip(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // The slider spans the longer file, so 60000 and 62500 ms give a range up to 62500. At least 1
    // keeps the range from being empty before the lengths are known.
    const qint64 longer = std::max<qint64>(1, std::max(m_durationA, m_durationB));
    m_playheadText->setText(formatPlayheadTime(roundHalfAway(m_positionMs)));
    m_lengthText->setText(formatPlayheadTime(std::max(m_durationA, m_durationB)));
    // A slider held by the user is not moved under the pointer.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker block(m_slider);
        // QSlider works with int, so a length beyond its largest value, nearly 25 days in
        // milliseconds, is capped there.
        m_slider->setRange(0, int(std::min<qint64>(longer, std::numeric_limits<int>::max())));
        m_slider->setValue(int(std::clamp<double>(m_positionMs, 0, double(m_slider->maximum()))));
    }
    m_offsetSeconds->setText(formatOffsetSeconds(m_offsetMs));
}

// Runs on Enter and also when the box loses the focus, so a value equal to the current offset
// sends no command. Text that gives no value is replaced by the controller's offset: "abc" turns
// back into 120 if that is the offset in force.
void CompareFilesDialog::commitOffsetText()
{
    const auto value = parseOffsetText(m_offsetBox->text());
    if (value && *value != m_controller->offsetMs()) {
        run(m_controller->setOffsetMs(*value));
        return;
    }
    m_offsetBox->setText(QString::number(m_controller->offsetMs()));
}

// Allows one analysis at a time; two at once would write to the same side fields and fight over
// the running flag.
void CompareFilesDialog::runAnalysis()
{
    if (m_analysisRunning)
        return;
    run(analysis());
}

// Marks the analysis as running, gathers the three tasks, and returns the panel to its idle state
// before passing on a failure for run to log.
QCoro::Task<> CompareFilesDialog::analysis()
{
    QPointer<CompareFilesDialog> alive(this);
    m_analysisRunning = true;
    ++m_analysisRuns;
    // Redrawn at once so that the ring takes the place of Refresh while the tasks work.
    rebuildTab();
    // A QCoro task begins when it is called, so all three are under way before the first wait, and
    // the waits below only collect them.
    auto video = probeVideoTask();
    auto audio = probeAudioTask();
    auto frame = frameTask();
    std::exception_ptr failure;
    try {
        co_await video;
        co_await audio;
        co_await frame;
    } catch (...) {
        // Held back so that the running flag is cleared first; thrown directly, it would leave the
        // ring turning and block every later analysis.
        failure = std::current_exception();
    }
    if (alive && m_open) {
        m_analysisRunning = false;
        rebuildTab();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Fills the video and container fields of both sides. Without ffprobe, or when the probe fails,
// the fields keep what they held, so an earlier result stays on show.
QCoro::Task<> CompareFilesDialog::probeVideoTask()
{
    QPointer<CompareFilesDialog> alive(this);
    const auto ffprobe = m_options.ffprobe ? m_options.ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return;
    try {
        const VideoProbes v = co_await probeVideoAndContainer(*ffprobe, m_options.a.path(), m_options.b.path(),
                                                              kCompareProbeLimit, m_options.children);
        // The pointer is tested first, because m_open may be read only while the dialog exists.
        if (!alive || !m_open)
            co_return;
        m_sideA.video = v.videoA;
        m_sideB.video = v.videoB;
        m_sideA.container = v.containerA;
        m_sideB.container = v.containerB;
    } catch (...) {
    }
}

QCoro::Task<> CompareFilesDialog::probeAudioTask()
{
    QPointer<CompareFilesDialog> alive(this);
    const auto ffprobe = m_options.ffprobe ? m_options.ffprobe() : std::nullopt;
    // The ffprobe path is handed on even when there is none; the error text and the notes that
    // come back are what the audio tab then shows.
    const AudioProbes a =
        co_await probeAudio(ffprobe, m_options.a.path(), m_options.b.path(), kCompareProbeLimit, m_options.children);
    if (!alive || !m_open)
        co_return;
    m_audioError = a.error;
    m_audioDetails = a.details;
    m_sideA.audio = a.a;
    m_sideB.audio = a.b;
    m_sideA.audioNote = a.noteA;
    m_sideB.audioNote = a.noteB;
}

// Takes one frame of each side with the player paused, resumes playback if it was running, and
// only then decodes and measures the pictures.
QCoro::Task<> CompareFilesDialog::frameTask()
{
    QPointer<CompareFilesDialog> alive(this);
    PelPlayerController* controller = m_controller;
    const bool wasPlaying = controller->playing();
    // A running player is paused and given 150 ms before the first screenshot, so both frames are
    // read from a standing picture; a player already paused is captured at once.
    if (wasPlaying) {
        co_await controller->pause();
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
        if (!alive)
            co_return;
    }
    std::optional<QByteArray> a, b;
    std::exception_ptr failure;
    try {
        a = co_await controller->screenshot(0);
        if (alive)
            b = co_await controller->screenshot(1);
    } catch (...) {
        // Kept until playback has been resumed, so a failed screenshot does not leave the player
        // paused.
        failure = std::current_exception();
    }
    // The controller is a child of the dialog, so the dialog pointer has to be tested before the
    // controller is touched.
    if (wasPlaying && alive && controller->isBound())
        co_await controller->play();
    if (failure)
        std::rethrow_exception(failure);
    // One missing frame ends the task with the earlier pixel values untouched, as there is nothing
    // to compare a single frame with.
    if (!alive || !m_open || !a || !b)
        co_return;
    try {
        const auto imageA = decodeScreenshot(*a);
        const auto imageB = decodeScreenshot(*b);
        if (!imageA || !imageB)
            co_return;
        // Both pictures are measured before either result is stored, so the tab does not set a new
        // A against an old B.
        const KeyValues statsA = framePixelStats(*imageA);
        const KeyValues statsB = framePixelStats(*imageB);
        m_sideA.pixels = statsA;
        m_sideB.pixels = statsB;
        m_sideA.pixelNote = pixelNote(statsA);
        m_sideB.pixelNote = pixelNote(statsB);
    } catch (const std::exception& e) {
        // Both sides are emptied together; with no pixels and a note present, rebuildTab shows the
        // error text in place of the table.
        m_sideA.pixels.clear();
        m_sideB.pixels.clear();
        m_sideA.pixelNote = m_sideB.pixelNote = QStringLiteral("Error: ") + errorText(e);
    }
}

// Makes the content of the chosen tab anew from the side fields. Labels are not updated in place,
// so a change to those fields shows only after another call.
void CompareFilesDialog::rebuildTab()
{
    if (!m_tabArea)
        return;
    const QString accent = toQColor(KitTheme::current().kitAccent()).name();
    for (QPushButton* b : std::as_const(m_tabs)) {
        const QSignalBlocker block(b);
        // The buttons are not an exclusive group, so the marks are set here from m_tab. This also
        // restores the mark of the current tab, which a click on it has just switched off.
        b->setChecked(b->property("tabKey").toString() == m_tab);
        b->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; }").arg(accent));
    }
    m_refresh->setVisible(!m_analysisRunning);
    m_ring->setVisible(m_analysisRunning);
    const bool dark = KitTheme::current().isDark();
    const QString green = betterColor(dark).name();
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(8, 8, 8, 8);
    auto colored = [](const QString& text, const QString& color, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        if (!color.isEmpty())
            l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
        return l;
    };
    // Lays out rows in four columns: label, A, B and mark. In a summary the better side is green
    // and named in the mark, such as "A ✓"; in the other tabs a plain tick means that both values
    // are the same.
    auto table = [&](const QList<ComparisonRow>& rows, int labelWidth, int markWidth, bool summary, bool prefixed,
                     std::optional<std::pair<QString, QString>> header) {
        auto* grid = new QGridLayout;
        grid->setColumnMinimumWidth(0, labelWidth);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        grid->setColumnMinimumWidth(3, markWidth);
        int r = 0;
        // A header takes row 0 and moves the data down to row 1; column 0 stays free above the
        // labels.
        if (header) {
            grid->addWidget(new QLabel(header->first, content), r, 1);
            grid->addWidget(new QLabel(header->second, content), r, 2);
            ++r;
        }
        for (const ComparisonRow& row : rows) {
            grid->addWidget(new QLabel(row.label + u':', content), r, 0);
            const QString a = prefixed ? QStringLiteral("A: ") + row.a : row.a;
            const QString b = prefixed ? QStringLiteral("B: ") + row.b : row.b;
            grid->addWidget(colored(a, summary && row.better == Better::a ? green : QString(), content), r, 1);
            grid->addWidget(colored(b, summary && row.better == Better::b ? green : QString(), content), r, 2);
            QString mark;
            if (summary)
                mark = row.better == Better::a ? QStringLiteral("A ✓")
                                               : (row.better == Better::b ? QStringLiteral("B ✓") : QString());
            else
                mark = row.same ? QStringLiteral("✓") : QString();
            auto* m = colored(mark, green, content);
            m->setObjectName(QStringLiteral("mark"));
            grid->addWidget(m, r, 3);
            ++r;
        }
        col->addLayout(grid);
    };
    // One side with video values is enough to show the tables; the prompt to run an analysis needs
    // both to be empty.
    const bool noVideo = m_sideA.video.isEmpty() && m_sideB.video.isEmpty();
    if (m_tab == QLatin1String("summary")) {
        if (noVideo) {
            col->addWidget(
                new QLabel(QStringLiteral("Run analysis to compare files and get quality verdict."), content));
            auto* runButton = new QPushButton(QStringLiteral("Run analysis"), content);
            connect(runButton, &QPushButton::clicked, this, &CompareFilesDialog::runAnalysis);
            col->addWidget(runButton, 0, Qt::AlignLeft);
        } else {
            auto* cards = new QHBoxLayout;
            for (bool a : {true, false}) {
                const CompareSide& s = a ? m_sideA : m_sideB;
                const Verdict v = qualityVerdict(s.video, s.container, dark);
                // A verdict without a colour of its own falls back on the theme's muted text
                // colour, which then also tints the card.
                const QColor c = v.color.isValid() ? v.color : toQColor(KitTheme::current().palette().mutedTextColor());
                auto* card = new QWidget(content);
                card->setObjectName(QStringLiteral("verdictCard"));
                card->setAttribute(Qt::WA_StyledBackground);
                QColor bg = c;
                bg.setAlpha(40);
                // The style is bound to the card's object name, so the labels inside the card do
                // not take on its background.
                card->setStyleSheet(
                    QStringLiteral("#verdictCard { background: rgba(%1,%2,%3,%4); border-radius: 6px; }")
                        .arg(bg.red())
                        .arg(bg.green())
                        .arg(bg.blue())
                        .arg(40));
                auto* cl = new QVBoxLayout(card);
                cl->addWidget(new QLabel(a ? QStringLiteral("A — Quality") : QStringLiteral("B — Quality"), card));
                auto* verdict = colored(v.text, c.name(), card);
                verdict->setObjectName(QStringLiteral("verdict"));
                cl->addWidget(verdict);
                cards->addWidget(card, 1);
            }
            col->addLayout(cards);
            table(summaryRows(m_sideA, m_sideB), 110, 50, true, false, std::nullopt);
        }
    } else if (m_tab == QLatin1String("video")) {
        if (noVideo)
            col->addWidget(new QLabel(QStringLiteral("Run analysis to load video codec info."), content));
        else
            table(videoRows(m_sideA, m_sideB), 130, 16, false, false,
                  std::make_pair(QStringLiteral("A: ") + shortDisplayName(m_sideA.displayName),
                                 QStringLiteral("B: ") + shortDisplayName(m_sideB.displayName)));
    } else if (m_tab == QLatin1String("audio")) {
        // An audio error replaces the whole table, with its details added when the probe gave any.
        if (!m_audioError.isEmpty()) {
            col->addWidget(new QLabel(QStringLiteral("Compare audio codec and format (A vs B)."), content));
            col->addWidget(colored(m_audioError, overCompressedColor(dark).name(), content));
            if (m_audioDetails)
                col->addWidget(new CopyableErrorText(*m_audioDetails, 11, 6, content));
        } else {
            col->addWidget(new QLabel(
                QStringLiteral("Compare audio codec and format. A = left video, B = right video."), content));
            table(audioRows(m_sideA, m_sideB), 90, 16, false, true, std::nullopt);
            // The notes appear below the table only when neither side has audio values, where the
            // rows alone would not tell why.
            if (m_sideA.audio.isEmpty() && m_sideB.audio.isEmpty()) {
                col->addWidget(new QLabel(QStringLiteral("A: ") + m_sideA.audioNote, content));
                col->addWidget(new QLabel(QStringLiteral("B: ") + m_sideB.audioNote, content));
            }
        }
    } else {
        col->addWidget(new QLabel(QStringLiteral("From current frame at playhead. Use to compare encoding and color "
                                                 "grade (A = left, B = right)."),
                                  content));
        // Testing A is enough, because frameTask stores or clears the pixels of both sides
        // together.
        if (m_sideA.pixels.isEmpty() && !m_sideA.pixelNote.isEmpty()) {
            col->addWidget(new QLabel(QStringLiteral("A: ") + m_sideA.pixelNote, content));
            col->addWidget(new QLabel(QStringLiteral("B: ") + m_sideB.pixelNote, content));
        } else {
            table(pixelRows(m_sideA, m_sideB), 120, 16, false, true, std::nullopt);
        }
    }
    // Takes up the spare height, so short content stays at the top of the area.
    col->addStretch(1);
    // The scroll area owns its widget and deletes the previous one here, so a pointer to a label
    // or button of an earlier tab must not be kept across a rebuild.
    m_tabArea->setWidget(content);
    m_tabContent = content;
}

}  // namespace pel::player
