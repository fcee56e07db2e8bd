// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/PelPlayerSurface.h"

#include "core/types/PelError.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "media/player/PelPlayerController.h"
#include "media/player/ui/PlayerWidgets.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pel::player {

// Shows one player with transport controls, or several side by side, as a view over a
// PlayerSession. Controls send their commands to the session, and its signals come back through
// refresh(), onPosition() and onNotice(), so the session holds the playback state and the widgets
// mirror it. Construction makes the session and the connections; opening it and building widgets
// wait for the first show. Widget lists share the source index, so their order must match. The
// free functions at the end assemble a preview dialog around a surface and shut one down.
PelPlayerSurface::PelPlayerSurface(PlayerEnvironment environment, PlayerSessionOptions options, SurfaceOptions surface,
                                   QWidget* parent)
    : QWidget(parent), m_surface(surface)
{
    ensurePlayerIcons();
    m_session = std::make_unique<PlayerSession>(std::move(environment), std::move(options));
    connect(m_session.get(), &PlayerSession::viewChanged, this, &PelPlayerSurface::refresh);
    connect(m_session.get(), &PlayerSession::positionValueChanged, this, &PelPlayerSurface::onPosition);
    connect(m_session.get(), &PlayerSession::noticeRequested, this, &PelPlayerSurface::onNotice);
    setAutoFillBackground(false);
    connect(&KitTheme::current(), &KitTheme::changed, this, [this]() {
        // The step icons are drawn once at build time and refresh() does not redraw them, so a
        // theme change must re-tint them here. Both buttons are created together, so testing one
        // is enough; they are null before the first show, in a comparison and when controls are
        // hidden.
        if (m_stepBack) {
            const QColor ink = palette().color(QPalette::ButtonText);
            m_stepBack->setIcon(kitIcon(QStringLiteral("step-back"), ink));
            m_stepForward->setIcon(kitIcon(QStringLiteral("step-forward"), ink));
        }
        refresh();
    });
}

PelPlayerSurface::~PelPlayerSurface()
{
    dispose();
}

// Drops the segment feed first, then closes the session but keeps the object, so m_session stays
// valid for later reads. It can run twice, once through pauseAndDispose() and again from the
// destructor, so PlayerSession::dispose() has to accept a repeated call.
void PelPlayerSurface::dispose()
{
    m_feed.reset();
    if (m_session)
        m_session->dispose();
}

// The task is passed as a parameter, not captured, because the lambda object dies at the end of
// the statement while the coroutine may still be suspended; a parameter lives in the coroutine
// frame. QCoro tasks start at once, and discarding the returned task does not cancel the work.
void PelPlayerSurface::run(QCoro::Task<> task)
{
    // Controls start an operation and move on; a failure is logged.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[PelPlayerSurface] control failed:" << errorText(e);
        }
    }(std::move(task));
}

// Opens and builds once; hiding and showing again returns early.
void PelPlayerSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_built)
        return;
    // Set before open(), so a signal sent while opening already passes the guard in refresh().
    // That works with no widgets yet, because refresh() tests its pointers and loops over lists
    // that are still empty.
    m_built = true;
    m_session->open();
    build();
    // These conditions match the case in which build() creates the strip: a single source with
    // controls. Without a strip the segments would have nowhere to be drawn.
    if (m_surface.segments && m_surface.showControls && !m_session->isCompare()) {
        m_feed = std::make_unique<SegmentFeed>(*m_surface.segments, m_session->source(0).path);
        connect(m_feed.get(), &SegmentFeed::changed, this, &PelPlayerSurface::refreshStrip);
    }
    // The builders leave play and mute icons, volume texts and the seek range unset or
    // provisional; this call fills them in.
    refresh();
}

void PelPlayerSurface::build()
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const int n = m_session->sourceCount();
    if (n == 1) {
        col->addWidget(buildVideoArea(0, true), 1);
        // With controls hidden, m_play, m_seek, m_strip and the step buttons stay null, which is
        // why other methods test them. The volume row is kept either way.
        if (m_surface.showControls)
            col->addWidget(buildTransportBar());
        col->addWidget(buildVolumeRow(0));
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Panels are built in source order, so position i in each widget list belongs to source i.
        // The equal stretch shares the width evenly.
        for (int i = 0; i < n; ++i)
            row->addWidget(buildComparePanel(i), 1);
        col->addLayout(row, 1);
    }
}

// The video view and the load overlay cover the same rectangle, so they get no layout;
// placeOverlays() sets their geometry. The three lists are appended together and must stay the
// same length.
QWidget* PelPlayerSurface::buildVideoArea(int i, bool single)
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("videoArea"));
    // A plain QWidget subclass or container paints a style sheet background reliably with this
    // attribute set. The object name in the selector keeps the rule from spreading to child
    // widgets.
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#videoArea { background: black; border-radius: %1px; }").arg(single ? 0 : 6));
    area->setMinimumSize(160, 90);
    auto* view = new VideoView(m_session->player(i), area);
    connect(view, &VideoView::clicked, this, [this]() { run(m_session->togglePlay()); });
    auto* overlay = new PlayerLoadOverlay(m_session->loadState(i), single, area);
    m_views << view;
    m_overlays << overlay;
    m_videoAreas << area;
    if (single) {
        m_subtitleBox = new QWidget(area);
        m_subtitleBox->setObjectName(QStringLiteral("subtitleBox"));
        m_subtitleBox->setAttribute(Qt::WA_StyledBackground);
        m_subtitleBox->setStyleSheet(
            QStringLiteral("#subtitleBox { background: rgba(0,0,0,0.8); border-radius: 6px; }"));
        auto* l = new QHBoxLayout(m_subtitleBox);
        l->setContentsMargins(6, 4, 6, 4);
        m_subtitles = new QComboBox(m_subtitleBox);
        l->addWidget(m_subtitles);
        m_subtitleBox->hide();
        connect(m_subtitles, &QComboBox::activated, this, [this](int index) {
            if (m_refreshingPicker)
                return;
            // The "Off" entry is added without item data, so its QVariant is invalid and becomes
            // nullopt, meaning no subtitle track. Other entries carry their path.
            const QVariant v = m_subtitles->itemData(index);
            std::optional<QString> path = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
            run(m_session->setSubtitleTrack(0, path));
        });
    }
    return area;
}

QWidget* PelPlayerSurface::buildVolumeRow(int i)
{
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 0, 4, 0);
    auto* mute = new QPushButton(w);
    mute->setFlat(true);
    // Toggles from the session's current state, not from the button, so a mute change made
    // elsewhere is respected.
    connect(mute, &QPushButton::clicked, this, [this, i]() { m_session->setMuted(i, !m_session->muted(i)); });
    row->addWidget(mute);
    if (m_session->isCompare()) {
        auto* side = new QLabel(i == 0 ? QStringLiteral("A") : QStringLiteral("B"), w);
        QFont f = side->font();
        f.setBold(true);
        side->setFont(f);
        row->addWidget(side);
    }
    auto* slider = new QSlider(Qt::Horizontal, w);
    slider->setRange(0, 100);
    // Set before the connection below, so the initial value is not written back to the session.
    slider->setValue(qRound(m_session->volume(i)));
    connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
        // Comparing rounded values stops an echo from refresh() from losing precision. At a
        // session volume of 49.6 the slider is set to 50, which equals the rounded volume, so 49.6
        // is kept.
        if (qRound(m_session->volume(i)) != v)
            m_session->setVolume(i, v);
    });
    row->addWidget(slider, 1);
    auto* text = new QLabel(w);
    text->setMinimumWidth(28);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(text);
    m_muteButtons << mute;
    m_volumeSliders << slider;
    m_volumeTexts << text;
    return w;
}

QWidget* PelPlayerSurface::buildTransportBar()
{
    auto* bar = new QWidget(this);
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(4, 0, 4, 0);
    col->setSpacing(4);
    m_strip = new SkipSegmentStrip(bar);
    // The strip reports milliseconds and seek() is given microseconds, so 1500 becomes 1500000.
    connect(m_strip, &SkipSegmentStrip::seekRequested, this, [this](qint64 ms) { run(m_session->seek(ms * 1000)); });
    col->addWidget(m_strip);
    auto* row = new QHBoxLayout;
    const QColor ink = palette().color(QPalette::ButtonText);
    m_play = new QPushButton(bar);
    m_play->setFlat(true);
    connect(m_play, &QPushButton::clicked, this, [this]() { run(m_session->togglePlay()); });
    m_stepBack = new QPushButton(kitIcon(QStringLiteral("step-back"), ink), QString(), bar);
    m_stepBack->setFlat(true);
    m_stepBack->setToolTip(QStringLiteral("Step back one frame"));
    m_stepBack->setAccessibleName(QStringLiteral("Step back one frame"));
    connect(m_stepBack, &QPushButton::clicked, this, [this]() { run(m_session->stepFrame(-1)); });
    m_stepForward = new QPushButton(kitIcon(QStringLiteral("step-forward"), ink), QString(), bar);
    m_stepForward->setFlat(true);
    m_stepForward->setToolTip(QStringLiteral("Step forward one frame"));
    m_stepForward->setAccessibleName(QStringLiteral("Step forward one frame"));
    connect(m_stepForward, &QPushButton::clicked, this, [this]() { run(m_session->stepFrame(1)); });
    m_positionText = new QLabel(formatPlayerClock(0), bar);
    m_seek = new QSlider(Qt::Horizontal, bar);
    // A provisional range until refresh() knows the duration.
    m_seek->setRange(0, 1);
    // A drag has three stages: pressing marks the session as dragging, movement then sets the
    // position, and release hands the last slider value to endDrag(). The dragging test in the
    // middle handler keeps range or value changes outside a drag from being taken as user input.
    connect(m_seek, &QSlider::sliderPressed, this, [this]() { m_session->setDragging(true); });
    connect(m_seek, &QSlider::valueChanged, this, [this](int v) {
        if (m_session->dragging())
            m_session->setPosition(v);
    });
    connect(m_seek, &QSlider::sliderReleased, this, [this]() { run(m_session->endDrag(m_seek->value())); });
    m_durationText = new QLabel(formatPlayerClock(0), bar);
    row->addWidget(m_play);
    row->addWidget(m_stepBack);
    row->addWidget(m_stepForward);
    row->addWidget(m_positionText);
    row->addWidget(m_seek, 1);
    row->addWidget(m_durationText);
    col->addLayout(row);
    return bar;
}

QWidget* PelPlayerSurface::buildComparePanel(int i)
{
    const PlayerSource& s = m_session->source(i);
    auto* panel = new QWidget(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* side = new QLabel(i == 0 ? QStringLiteral("A: ") : QStringLiteral("B: "), panel);
    QFont bold = side->font();
    bold.setBold(true);
    side->setFont(bold);
    head->addWidget(side);
    // A missing label and an empty one both fall back to the path.
    const QString label = s.label && !s.label->isEmpty() ? *s.label : s.path;
    auto* name = new QLabel(panel);
    QFont small = name->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    name->setFont(small);
    name->setToolTip(s.path);
    // The smaller font must be set first, since the text is cut to 360 pixels using the label's
    // current font metrics. The tooltip keeps the full path.
    name->setText(name->fontMetrics().elidedText(label, Qt::ElideRight, 360));
    // Ignoring the width hint lets the panel shrink below the length of the name, so a long name
    // cannot upset the even split between panels.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(name, 1);
    col->addLayout(head);
    if (s.sizeText && !s.sizeText->isEmpty()) {
        auto* size = new QLabel(QStringLiteral("Size: ") + *s.sizeText, panel);
        size->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().mutedTextColor()).name()));
        col->addWidget(size);
    }
    auto* position = new QLabel(panel);
    m_comparePositions << position;
    col->addWidget(position);
    col->addWidget(buildVideoArea(i, false), 1);
    col->addWidget(buildVolumeRow(i));
    return panel;
}

void PelPlayerSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Works in each area's own coordinates, so its rect can be used directly as child geometry.
// Stacking order matters: the overlay goes above the video, and the subtitle box is raised last so
// that it stays reachable above the overlay.
void PelPlayerSurface::placeOverlays()
{
    for (int i = 0; i < m_videoAreas.size(); ++i) {
        const QRect r = m_videoAreas[i]->rect();
        m_views[i]->setGeometry(r);
        m_overlays[i]->setGeometry(r);
        m_overlays[i]->raise();
    }
    if (m_subtitleBox) {
        // The size must be settled before the move, because the left edge is computed from it. In
        // an area 640 wide, a box 150 wide lands at x = 640 - 150 - 8 = 482.
        m_subtitleBox->adjustSize();
        m_subtitleBox->move(m_videoAreas[0]->width() - m_subtitleBox->width() - 8, 8);
        m_subtitleBox->raise();
    }
}

// Redraws the widgets from the session state and may be called at any time; before the first show
// it does nothing.
void PelPlayerSurface::refresh()
{
    if (!m_built)
        return;
    const QColor ink = palette().color(QPalette::ButtonText);
    const bool playing = m_session->playing();
    if (m_play) {
        m_play->setIcon(kitIcon(playing ? QStringLiteral("pause") : QStringLiteral("play"), ink));
        m_play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        m_play->setAccessibleName(m_play->toolTip());
    }
    for (int i = 0; i < m_muteButtons.size(); ++i) {
        const bool muted = m_session->muted(i);
        m_muteButtons[i]->setIcon(kitIcon(muted ? QStringLiteral("speaker-muted") : QStringLiteral("speaker"), ink));
        m_muteButtons[i]->setToolTip(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
        const int v = qRound(m_session->volume(i));
        if (m_volumeSliders[i]->value() != v)
            m_volumeSliders[i]->setValue(v);
        m_volumeTexts[i]->setText(QString::number(v));
    }
    for (PlayerLoadOverlay* o : std::as_const(m_overlays))
        o->setPlaying(playing);
    if (m_seek) {
        // QSlider works in int, so a longer duration is capped at 2147483647 ms, roughly 24.8
        // days. An unknown or zero duration gives the range 0 to 1, which avoids an empty slider.
        const int duration = int(std::min<double>(m_session->durationMs(), std::numeric_limits<int>::max()));
        m_seek->setRange(0, duration > 0 ? duration : 1);
        m_durationText->setText(formatPlayerClock(m_session->durationMs()));
    }
    if (m_subtitles) {
        const auto& candidates = m_session->subtitleCandidates(0);
        // The picker appears from two candidates up; with one or none it is hidden and its list is
        // left as it was.
        const bool show = candidates.size() > 1;
        m_subtitleBox->setVisible(show);
        if (show) {
            // Marks the rebuild, so the activated handler ignores anything that arrives while
            // entries are being replaced.
            m_refreshingPicker = true;
            m_subtitles->clear();
            int selected = -1;
            for (const auto& c : candidates) {
                m_subtitles->addItem(subtitleCandidateLabel(c), c.path);
                if (m_session->selectedSubtitle(0) == c.path)
                    selected = m_subtitles->count() - 1;
            }
            m_subtitles->addItem(QStringLiteral("Off"));
            // "Off" is the last entry and doubles as the fallback. With three candidates and no
            // match, the list has four entries and index 3 is selected.
            m_subtitles->setCurrentIndex(selected >= 0 ? selected : m_subtitles->count() - 1);
            m_refreshingPicker = false;
        }
    }
    for (int i = 0; i < m_comparePositions.size(); ++i) {
        // Session positions and durations are in microseconds; integer division drops the
        // fraction, so 1999 becomes 1 ms.
        const qint64 pos = (i == 0 ? m_session->positionA() : m_session->positionB()) / 1000;
        const qint64 dur = (i == 0 ? m_session->durationA() : m_session->durationB()) / 1000;
        m_comparePositions[i]->setText(QStringLiteral("Position: ") + formatComparePosition(pos) +
                                       QStringLiteral(" / ") + formatComparePosition(dur));
    }
    // Must follow the range update, because onPosition() clamps the position to the slider's
    // current range.
    onPosition(m_session->shownPosition());
    // Rebuilding the picker can change its width, so it is placed again afterwards.
    placeOverlays();
}

// The argument is used for a single source. A comparison has two positions, so both are read from
// the session and ms is ignored.
void PelPlayerSurface::onPosition(double ms)
{
    if (m_session->isCompare()) {
        for (int i = 0; i < m_comparePositions.size(); ++i) {
            const qint64 pos = (i == 0 ? m_session->positionA() : m_session->positionB()) / 1000;
            const qint64 dur = (i == 0 ? m_session->durationA() : m_session->durationB()) / 1000;
            m_comparePositions[i]->setText(QStringLiteral("Position: ") + formatComparePosition(pos) +
                                           QStringLiteral(" / ") + formatComparePosition(dur));
        }
        return;
    }
    if (!m_seek)
        return;
    m_positionText->setText(formatPlayerClock(ms));
    // During a drag the handle belongs to the user, so playback does not move it, though the clock
    // text still follows.
    if (!m_session->dragging()) {
        // Blocks valueChanged, so a playback update is not mistaken for a user's move. A position
        // of 60012 with a maximum of 60000 is shown at 60000.
        const QSignalBlocker block(m_seek);
        m_seek->setValue(int(std::clamp<double>(ms, m_seek->minimum(), m_seek->maximum())));
    }
    refreshStrip();
}

// Runs on position updates and when the feed changes. Without a feed the strip gets an empty list
// but still receives the duration and position.
void PelPlayerSurface::refreshStrip()
{
    if (!m_strip)
        return;
    m_strip->setState(m_feed ? m_feed->segments() : QList<Segment>(), roundHalfAway(m_session->durationMs()),
                      roundHalfAway(m_session->shownPosition()));
}

// The signal carries no severity, so each notice is shown as an error.
void PelPlayerSurface::onNotice(const QString& title, const QString& text)
{
    auto* bar = new NoticeBar(NoticeSeverity::Error, title, text);
    bar->closeButton()->setToolTip(QStringLiteral("Dismiss"));
    ScreenNotices(this).show(bar);
}

// The pause starts first, while the session still exists, and runs up to its first suspension;
// dispose() then follows without waiting for it to finish. Failures are swallowed because nothing
// awaits the result during shutdown. An unbound controller skips the pause.
void pauseAndDispose(PelPlayerController* controller, PelPlayerSurface* surface)
{
    if (controller->isBound())
        [](PelPlayerController* c) -> QCoro::Task<> {
            try {
                co_await c->pause();
            } catch (...) {
            }
        }(controller);
    surface->dispose();
}

// Returns the dialog's main column so the caller can add its own rows before addPreviewPlayer()
// puts the player and the Close button beneath them.
QVBoxLayout* startPreviewDialog(QDialog* dialog)
{
    ensurePlayerIcons();
    dialog->setWindowTitle(QStringLiteral("Pelorin"));
    dialog->setModal(true);
    dialog->setMinimumWidth(560);
    dialog->setMaximumWidth(860);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(16, 12, 16, 12);
    return col;
}

// The surface opens its session when first shown, so autoplay begins with the dialog, not with
// this call. The returned pointers are children of the dialog and die with it.
PreviewPlayer addPreviewPlayer(QVBoxLayout* column, QDialog* dialog, PlayerEnvironment environment,
                               PelPlayerController* controller, PlayerSource source, SurfaceOptions surface,
                               bool autoSubtitles)
{
    PlayerSessionOptions options;
    options.sources << std::move(source);
    options.controller = controller;
    options.autoplay = true;
    options.autoSubtitles = autoSubtitles;
    // Overrides the caller's setting, while the other surface options, such as segments, pass
    // through unchanged.
    surface.showControls = true;
    PreviewPlayer made;
    made.surface = new PelPlayerSurface(std::move(environment), options, surface, dialog);
    made.surface->setMinimumHeight(300);
    column->addWidget(made.surface, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    made.close = new QPushButton(QStringLiteral("Close"), dialog);
    // Closing through reject() takes the same path as pressing Escape in a QDialog, so one handler
    // for rejection covers both.
    QObject::connect(made.close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(made.close);
    column->addLayout(actions);
    return made;
}

}  // namespace pel::player
