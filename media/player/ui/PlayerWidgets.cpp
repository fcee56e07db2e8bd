// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/PlayerWidgets.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "media/tracks/TrackKeepRules.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QToolTip>

// Draws a player's frames, the load message over them, the bar of skippable ranges with its jump
// button, and the rows that describe a file's tracks. Data comes in from outside: a backend
// signals a new frame and the view pulls it while painting, a load state signals a change and the
// overlay rebuilds its contents, and the owner pushes segments, length and position into the
// strip. Clicks and jumps go back out as signals, so nothing here starts, pauses or seeks the
// player itself. The track panel awaits its loader once and then swaps its notice for the list.
static void initPlayerIcons()
{
    // The macro declares the resource's init function in the scope where it stands, so it has to
    // be used outside any namespace; that is why this wrapper sits above pel::player.
    Q_INIT_RESOURCE(pel_media_player_icons);
}

namespace pel::player {

void ensurePlayerIcons()
{
    // The comma expression turns a void call into a value that can initialise a static, so the
    // resource is registered on the first call and later calls cost next to nothing.
    static const bool done = (initPlayerIcons(), true);
    Q_UNUSED(done);
}

// --- video view -------------------------------------------------------------------

VideoView::VideoView(PlayerBackend* player, QWidget* parent) : QWidget(parent), m_player(player)
{
    // Qt no longer clears the background before a paint, so paintEvent must cover the whole
    // rectangle itself, also when there is no player or no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 36);
    if (player)
        connect(player, &PlayerBackend::frameReady, this, qOverload<>(&QWidget::update));
}

// update() only schedules a paint, so several frames that arrive before the next one lead to a
// single paint, which fetches whatever frame the player holds by then.
void VideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage frame = m_player->frame();
    if (frame.isNull())
        return;
    // A 1920x1080 frame in an 800x600 view is fitted to 800x450 and placed at (0, 75), which
    // leaves a black band of 75 pixels above and below.
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, frame);
}

// The player is told the size in device pixels, not in Qt's logical ones: a 640x360 view at a
// ratio of 1.5 is reported as 960x540.
void VideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_player)
        m_player->setViewSize(size() * devicePixelRatioF());
}

void VideoView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, even if the pointer has left it since,
    // so the position check lets the user cancel a click by dragging out of the view.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// --- load overlay ----------------------------------------------------------------------

PlayerLoadOverlay::PlayerLoadOverlay(PlayerLoadState* state, bool mayShowBuffering, QWidget* parent)
    : QWidget(parent), m_state(state), m_mayShowBuffering(mayShowBuffering)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignCenter);
    if (state)
        connect(state, &PlayerLoadState::changed, this, &PlayerLoadOverlay::rebuild);
    rebuild();
}

// Only the buffering badge depends on this flag. An unchanged value returns early because each
// rebuild makes new widgets, including any progress ring on show.
void PlayerLoadOverlay::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    rebuild();
}

QString PlayerLoadOverlay::titleText() const
{
    return m_title ? m_title->text() : QString();
}

// These are the phases that end in the default branch of rebuild(). The two must agree: a phase
// drawn as a card but not listed here would let clicks fall through, and its report could not be
// selected.
bool PlayerLoadOverlay::showsCard() const
{
    if (!m_state)
        return false;
    const auto phase = m_state->phase();
    return phase == PelPlayerLoadPhase::notFound || phase == PelPlayerLoadPhase::failed ||
           phase == PelPlayerLoadPhase::slow;
}

// Nothing is updated in place: each change of state or of the playing flag drops the old body and
// builds one for the current phase.
void PlayerLoadOverlay::rebuild()
{
    if (m_body) {
        // Deletion waits for the event loop, so the old body outlives this call for a moment. The
        // title label is its child, so both pointers are cleared now and titleText() cannot read a
        // label that is about to go.
        m_body->deleteLater();
        m_body = nullptr;
        m_title = nullptr;
    }
    if (!m_state)
        return;
    const PelPlayerLoadPhase phase = m_state->phase();
    // Clicks pass to the video unless a card with a copyable report sits here.
    setAttribute(Qt::WA_TransparentForMouseEvents, !showsCard());
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setAlignment(Qt::AlignCenter);
    const QString white = QStringLiteral("color: white;");
    // Records the label so that titleText() can report it. It is only parented to the body here;
    // each caller still has to put it into a layout.
    auto title = [&](const QString& text) {
        m_title = new QLabel(text, body);
        m_title->setWordWrap(true);
        m_title->setAlignment(Qt::AlignCenter);
        return m_title;
    };
    switch (phase) {
        case PelPlayerLoadPhase::loading: {
            auto* ring = new ProgressRing(body);
            ring->setFixedSize(28, 28);
            col->addWidget(ring, 0, Qt::AlignHCenter);
            col->addWidget(title(m_state->title()));
            m_title->setStyleSheet(white);
            break;
        }
        case PelPlayerLoadPhase::showing:
            // The badge needs all three: an overlay that may show it, a player that is playing and
            // a state that reports buffering. A paused player therefore shows the bare picture
            // even while it buffers.
            if (m_mayShowBuffering && m_playing && m_state->bufferingShown()) {
                auto* badge = new QWidget(body);
                badge->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.7); border-radius: 14px;"));
                auto* row = new QHBoxLayout(badge);
                auto* ring = new ProgressRing(badge);
                ring->setFixedSize(16, 16);
                row->addWidget(ring);
                auto* label = title(QStringLiteral("Buffering"));
                label->setStyleSheet(white + QStringLiteral(" background: transparent;"));
                row->addWidget(label);
                col->addWidget(badge, 0, Qt::AlignCenter);
            } else {
                body->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            break;
        case PelPlayerLoadPhase::soundOnly: {
            auto* icon = new QLabel(body);
            icon->setPixmap(kitIcon(QStringLiteral("audio"), Qt::white, 40).pixmap(40, 40));
            col->addWidget(icon, 0, Qt::AlignHCenter);
            col->addWidget(title(m_state->title()));
            m_title->setStyleSheet(white);
            break;
        }
        // Every phase without a branch of its own gets the card, with a ring while merely slow and
        // an error icon otherwise.
        default: {
            const bool dark = KitTheme::current().isDark();
            auto* card = new QWidget(body);
            card->setObjectName(QStringLiteral("loadCard"));
            card->setMaximumWidth(460);
            card->setAttribute(Qt::WA_StyledBackground);
            // The selector limits the background to the card itself; a rule without one would also
            // be inherited by the labels inside it.
            card->setStyleSheet(QStringLiteral("#loadCard { background: %1; border-radius: 8px; }")
                                    .arg(dark ? QStringLiteral("#2B2B2B") : QStringLiteral("#FFFFFF")));
            auto* c = new QVBoxLayout(card);
            c->setContentsMargins(16, 14, 16, 14);
            if (phase == PelPlayerLoadPhase::slow) {
                auto* ring = new ProgressRing(card);
                ring->setFixedSize(20, 20);
                c->addWidget(ring, 0, Qt::AlignHCenter);
            } else {
                auto* icon = new QLabel(card);
                icon->setPixmap(
                    kitIcon(QStringLiteral("error"), QColor(dark ? 0xFCA5A5 : 0x991B1B), 28).pixmap(28, 28));
                c->addWidget(icon, 0, Qt::AlignHCenter);
            }
            auto* t = title(m_state->title());
            QFont f = t->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.15);
            t->setFont(f);
            t->setParent(card);
            c->addWidget(t);
            if (const auto detail = m_state->detail()) {
                auto* d = new QLabel(*detail, card);
                d->setWordWrap(true);
                d->setAlignment(Qt::AlignCenter);
                c->addWidget(d);
            }
            auto* report = new QLabel(m_state->report(), card);
            report->setObjectName(QStringLiteral("loadReport"));
            report->setWordWrap(true);
            report->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // f already carries the title's factor of 1.15, so the report comes out at about 0.8
            // of the normal size: 10 pt gives a title of 11.5 and a report of 8.05. From 8 pt the
            // product would be 6.44, and the floor lifts it to 7.
            mono.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.7));
            report->setFont(mono);
            report->setStyleSheet(QStringLiteral("background: %1; padding: 6px; border-radius: 4px;")
                                      .arg(dark ? QStringLiteral("#1E1E1E") : QStringLiteral("#F2F2F2")));
            c->addWidget(report);
            col->addWidget(card, 0, Qt::AlignCenter);
            break;
        }
    }
    m_body = body;
    m_layout->addWidget(body);
}

// --- skip segments --------------------------------------------------------------------------

class SkipSegmentStrip::Bar : public QWidget {
public:
    explicit Bar(SkipSegmentStrip* strip) : QWidget(strip), m_strip(strip)
    {
        setFixedHeight(4);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette& pal = KitTheme::current().palette();
        QColor border = toQColor(pal.borderColor());
        border.setAlphaF(0.4);
        p.fillRect(rect(), border);
        // A block that reaches past either end of the bar is cut off there.
        p.setClipRect(rect());
        // Blocks are painted in list order, so where two overlap the later one lies on top;
        // toolTipAt() relies on the same order.
        for (const Segment& s : m_strip->m_segments) {
            const SegmentBlock b = segmentBlock(s, m_strip->m_durationMs, width());
            QColor c = segmentColor(s.kind, pal.isDark(), toQColor(pal.accentColor()));
            c.setAlphaF(b.opacity);
            QPainterPath path;
            path.addRoundedRect(QRectF(b.left, 0, b.width, height()), 2, 2);
            p.fillPath(path, c);
        }
    }
    // The text depends on where the pointer is, so it is looked up for each tooltip request
    // instead of being set once. Returning true also when there is no text keeps the request from
    // going on to the parent widget.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString tip = m_strip->toolTipAt(help->pos().x());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(e);
    }

private:
    SkipSegmentStrip* m_strip;
};

SkipSegmentStrip::SkipSegmentStrip(QWidget* parent) : QWidget(parent)
{
    // Has to come before the first kitIcon() call, which refresh() makes for the skip button.
    ensurePlayerIcons();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_skip = new QPushButton(this);
    QFont f = m_skip->font();
    f.setPointSize(12);
    m_skip->setFont(f);
    // m_active is read at the moment of the click, so the jump goes to the end of the range that
    // the last refresh found, not to one fixed when the button was made.
    connect(m_skip, &QPushButton::clicked, this, [this]() {
        if (m_active)
            emit seekRequested(m_active->endMs);
    });
    col->addWidget(m_skip, 0, Qt::AlignRight);
    m_bar = new Bar(this);
    col->addWidget(m_bar);
    // With no segments yet this hides the strip, which stays hidden until setState() brings both
    // segments and a length.
    refresh();
}

// Segments, length and position are replaced together before the refresh, so the active range is
// not worked out from a new list and an old position.
void SkipSegmentStrip::setState(QList<Segment> segments, qint64 durationMs, qint64 positionMs)
{
    m_segments = std::move(segments);
    m_durationMs = durationMs;
    m_positionMs = positionMs;
    refresh();
}

void SkipSegmentStrip::refresh()
{
    // Segments alone are not enough: with a length of 0 the strip stays hidden and m_active is
    // cleared, so the button has nothing to jump to.
    const bool shown = !m_segments.isEmpty() && m_durationMs >= 1;
    setVisible(shown);
    m_active = shown ? activeSegment(m_segments, m_positionMs) : std::nullopt;
    m_skip->setVisible(m_active.has_value());
    if (m_active) {
        m_skip->setText(skipButtonLabel(m_active->kind));
        m_skip->setIcon(kitIcon(QStringLiteral("skip"), palette().color(QPalette::ButtonText)));
    }
    m_bar->update();
}

// The loop runs on after a match so that the last block wins, as it does in painting. Both edges
// count as inside: with blocks at 0 to 10 and 10 to 20, x = 10 gives the second one's text. Blocks
// without width are passed over.
QString SkipSegmentStrip::toolTipAt(int x) const
{
    QString tip;
    for (const Segment& s : m_segments) {
        const SegmentBlock b = segmentBlock(s, m_durationMs, m_bar->width());
        if (x >= b.left && x <= b.left + b.width && b.width > 0)
            tip = segmentTooltip(s);
    }
    return tip;
}

bool SkipSegmentStrip::event(QEvent* event)
{
    return QWidget::event(event);
}

// --- tracks ------------------------------------------------------------------------------------

QString trackLabel(const MediaTrack& track, int ordinal)
{
    // For example, the second audio track with codec "ac3", six channels, no language, the title "
    // Commentary " and the default flag gives "A2 · AC3 5.1 · untagged · Commentary · default".
    QStringList parts;
    const bool audio = track.kind == QLatin1String("audio");
    parts << QString(audio ? u'A' : u'S') + QString::number(ordinal);
    // Upper case comes first because the names compared below are in upper case; a codec without a
    // short form is shown as it is.
    QString codec = track.codec.toUpper();
    if (codec == QLatin1String("HDMV_PGS_SUBTITLE"))
        codec = QStringLiteral("PGS");
    else if (codec == QLatin1String("SUBRIP"))
        codec = QStringLiteral("SRT");
    // Without a channel count the codec stands alone. Counts without a usual layout name are
    // spelled out, so 4 becomes "4ch".
    if (track.channels) {
        const int ch = *track.channels;
        const QString layout = ch == 1   ? QStringLiteral("mono")
                               : ch == 2 ? QStringLiteral("2.0")
                               : ch == 6 ? QStringLiteral("5.1")
                               : ch == 8 ? QStringLiteral("7.1")
                                         : QString::number(ch) + QStringLiteral("ch");
        codec += u' ' + layout;
    }
    parts << codec;
    parts << (track.language ? languageNameForCode(*track.language) : QStringLiteral("untagged"));
    if (track.title && !track.title->trimmed().isEmpty())
        parts << track.title->trimmed();
    if (track.isDefault)
        parts << QStringLiteral("default");
    if (track.isForced)
        parts << QStringLiteral("forced");
    return parts.join(QStringLiteral(" · "));
}

TrackKeepDropList::TrackKeepDropList(const TrackInventory& inventory, QWidget* parent)
    : TrackKeepDropList(inventory, std::nullopt, parent)
{}

TrackKeepDropList::TrackKeepDropList(const TrackInventory& inventory, const std::optional<TrackPlan>& plan,
                                     QWidget* parent)
    : QWidget(parent)
{
    ensurePlayerIcons();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const AppPalette& pal = KitTheme::current().palette();
    const QColor muted = toQColor(pal.mutedTextColor());
    // The notice is the only row here, and labels() and marks() stay empty, even if a plan was
    // passed.
    if (inventory.isEmpty()) {
        auto* l = new QLabel(QStringLiteral("No audio or subtitle tracks recorded yet."), this);
        QFont small = l->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        l->setFont(small);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        col->addWidget(l);
        return;
    }
    // The plan's tracks are matched to the inventory by index. Only the dropped ones are
    // collected, so any track the plan does not list as dropped is marked "keep".
    QSet<int> dropped;
    if (plan)
        for (const MediaTrack& t : plan->dropped)
            dropped.insert(t.index);
    int audio = 0, subtitle = 0;
    for (const MediaTrack& t : inventory.tracks) {
        const bool isAudio = t.kind == QLatin1String("audio");
        const bool drop = dropped.contains(t.index);
        // Each kind has its own counter and only the chosen one advances: audio, subtitle, audio
        // is numbered A1, S1, A2.
        const QString label = trackLabel(t, isAudio ? ++audio : ++subtitle);
        m_labels << label;
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(this);
        QColor iconColor = toQColor(pal.secondaryTextColor());
        if (drop)
            iconColor.setAlphaF(0.45);
        icon->setPixmap(
            kitIcon(isAudio ? QStringLiteral("audio") : QStringLiteral("subtitle"), iconColor).pixmap(16, 16));
        row->addWidget(icon);
        auto* text = new QLabel(this);
        // Only the visible text is cut, at 520 pixels; the tooltip and labels() keep the full
        // line.
        text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, 520));
        text->setToolTip(label);
        if (drop) {
            QFont struck = text->font();
            struck.setStrikeOut(true);
            text->setFont(struck);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        }
        row->addWidget(text, 1);
        if (plan) {
            const QString mark = drop ? QStringLiteral("drop") : QStringLiteral("keep");
            m_marks << mark;
            auto* word = new QLabel(mark, this);
            QFont f = word->font();
            f.setPointSizeF(f.pointSizeF() * 0.9);
            f.setWeight(QFont::DemiBold);
            word->setFont(f);
            const QColor ink = toQColor(drop ? pal.errorForeground() : pal.successTextColor());
            word->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
            row->addWidget(word);
        } else {
            // An empty mark is still added so that labels() and marks() have equal length and the
            // same position means the same track.
            m_marks << QString();
        }
        col->addLayout(row);
    }
}

PlayerTrackPanel::PlayerTrackPanel(Loader loader, QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Must come before load(), which runs at once up to its first suspension; a loader that
    // finishes without waiting would otherwise have its result followed by this text.
    showNotice(QStringLiteral("Reading tracks…"));
    load(std::move(loader));
}

QString PlayerTrackPanel::noticeText() const
{
    return m_notice ? m_notice->text() : QString();
}

// The label is made on first use and then reused, so a later notice replaces the text instead of
// adding a line.
void PlayerTrackPanel::showNotice(const QString& text)
{
    if (!m_notice) {
        m_notice = new QLabel(this);
        QFont f = m_notice->font();
        f.setPointSize(12);
        m_notice->setFont(f);
        m_notice->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().mutedTextColor()).name()));
        m_layout->addWidget(m_notice);
    }
    m_notice->setText(text);
}

// The loader is taken by value so that it, and whatever it captured, lives in the coroutine's
// frame until the wait is over.
QCoro::Task<> PlayerTrackPanel::load(Loader loader)
{
    // The panel may be destroyed while the loader is pending. This guard lives in the coroutine,
    // not in the panel, so it can be checked afterwards before any member is touched.
    QPointer<PlayerTrackPanel> alive(this);
    std::optional<TrackInventory> inventory;
    try {
        inventory = co_await loader();
    } catch (...) {
        // A loader that throws is treated like one that found nothing, and the exception goes no
        // further.
        inventory.reset();
    }
    if (!alive)
        co_return;
    // An empty inventory is caught here, so the list's own wording for that case does not appear
    // in the panel.
    if (!inventory || inventory->isEmpty()) {
        showNotice(QStringLiteral("No audio or subtitle tracks found."));
        co_return;
    }
    // Removing the label makes room for the list, and clearing the pointer makes noticeText()
    // return an empty string once the tracks are shown.
    delete m_notice;
    m_notice = nullptr;
    m_list = new TrackKeepDropList(*inventory, this);
    m_layout->addWidget(m_list);
}

}  // namespace pel::player
