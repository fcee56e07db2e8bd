// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ui/ManualAlignDialog.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/MonospaceBadge.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "media/player/PelPlayerController.h"
#include "subtitles/alignment/ui/AlignmentTimelinePainter.h"

#include <QAbstractListModel>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Runs the modal dialog in which a subtitle is shifted against its video by hand, from the check
// that both files exist to the result handed back to the caller. User actions go to the
// controller, its change signal leads to a rebuild of the widgets, and a short timer then passes
// the new offset to the player as a preview. Applying, segment correction, analysis and closing
// are coroutines that share the busy and closing flags and look at them again after a wait. The
// dialog must be opened before it is started, and it ends through one finishing step that releases
// the controller and the player surface.
constexpr BoolPreference kHelpSeen{"pel_manual_align_help_seen"};

QFont alignMono(double pointSize, bool bold = false)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

// The eight-digit form keeps the alpha channel, which the plain colour name would drop from
// translucent palette colours.
QString alignCss(const ColorF& c)
{
    return toQColor(c).name(QColor::HexArgb);
}

QColor alignAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The palette is read at each call, so a rebuild after a theme change picks up the new colour. The
// flag and muted inks below work the same way.
QColor alignOk()
{
    return toQColor(KitTheme::current().palette().successBackground());
}

QColor alignFlag()
{
    return alignmentAmber(KitTheme::current().isDark());
}

QColor alignMuted()
{
    return toQColor(KitTheme::current().palette().mutedTextColor());
}

QLabel* alignMutedLabel(const QString& text, QWidget* parent, double pointSize = 9)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(pointSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(alignMuted().name()));
    return label;
}

// Accepts both kinds of separator on any platform: in C:\subs\a.srt the last backslash decides and
// the result is a.srt. Without a separator both searches give -1, so the cut starts at 0 and the
// whole string is returned.
QString alignFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// The style sheet selects by object name, so the border and background apply to the card and are
// not inherited by the widgets inside it. The name therefore has to be a valid style sheet
// identifier.
QWidget* alignCard(QWidget* parent, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground, true);
    const AppPalette& p = KitTheme::current().palette();
    w->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                         .arg(name, alignCss(p.borderColor()), alignCss(p.cardBackgroundColor())));
    return w;
}

QWidget* alignHelpBody(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    // The text is taken as rich text, so callers must escape whatever is not meant as markup, as
    // the loop over the leads does.
    const auto paragraph = [body, lines](const QString& html) {
        auto* label = new QLabel(html, body);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        lines->addWidget(label);
    };
    paragraph(
        QStringLiteral("Use this to fix subtitles that show up too early or too late. Play the video, watch "
                       "where the words are spoken, and nudge the subtitle until it matches."));
    const std::pair<QString, QString> leads[] = {
        {QStringLiteral("Speech vs Cues."),
         QStringLiteral("On the timeline, \"speech\" marks where dialogue is HEARD in the video; \"cues\" mark where "
                        "lines appear in the SUBTITLE file. When the two line up, the subtitle matches the audio.")},
        {QStringLiteral("Offset slider."),
         QStringLiteral("Shifts the whole subtitle earlier (\u2212) or later (+). Dragging pauses the video so the "
                        "frame holds; letting go applies the shift and resumes playback. Use the nudge buttons for "
                        "fine 0.1 s / 1 s steps.")},
        {QStringLiteral("Seek row."),
         QStringLiteral("Jump straight to the previous / next subtitle line, or skip \u00b15 s, so you can land on a "
                        "line and check if it matches.")},
        {QStringLiteral("Apply."),
         QStringLiteral("Writes the shifted subtitle to disk. The original is kept as a .bak (find it under Subtitle "
                        "Manager \u2192 Track Record), so you can always revert.")},
    };
    for (const auto& [lead, text] : leads)
        paragraph(QStringLiteral("<b>") + lead.toHtmlEscaped() + QStringLiteral("</b>&nbsp;&nbsp;") +
                  text.toHtmlEscaped());
    scroll->setWidget(body);
    return scroll;
}

}  // namespace

// The recogniser's segments as the confidence panel lists them.
class AlignmentSegmentsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Segments and threshold are replaced together inside one model reset, so the view cannot
    // paint new rows against an old threshold.
    void setSegments(QList<TranscriptSegment> segments, double threshold)
    {
        beginResetModel();
        m_segments = std::move(segments);
        m_threshold = threshold;
        endResetModel();
    }
    // The list is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_segments.size(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_segments.size())
            return {};
        const TranscriptSegment& s = m_segments[index.row()];
        // Only the text is offered through the model's roles. The delegate fetches the whole
        // segment through at(), since it also needs times and confidence.
        if (role == Qt::DisplayRole)
            return s.text;
        return {};
    }
    // There is no range check here, so the row must come from a current index of this model.
    const TranscriptSegment& at(int row) const { return m_segments[row]; }
    double threshold() const { return m_threshold; }

private:
    QList<TranscriptSegment> m_segments;
    double m_threshold = 0.6;
};

namespace {

// Paints one segment as a confidence chip, its time range and its text, laid out from left to
// right with each part starting where the previous one ends. The model is borrowed, not owned, and
// must live as long as the delegate is used.
class SegmentDelegate : public QStyledItemDelegate {
public:
    SegmentDelegate(AlignmentSegmentsModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height depends on the font alone, which is what lets the list treat all rows as
        // equally tall. The width is left at zero because the row is painted to the rectangle the
        // view gives it.
        return {0, option.fontMetrics.height() + 12};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TranscriptSegment& s = m_model->at(index.row());
        const AppPalette& palette = KitTheme::current().palette();
        const QRectF r = QRectF(option.rect).adjusted(1, 1, -1, -1);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor ink = alignMuted();
        // A segment without a confidence value gets no box and keeps the muted ink, so it reads as
        // unrated rather than as good or flagged.
        if (s.confidence) {
            // The comparison is strict, in step with the legend: at a threshold of 0.6 a
            // confidence of 0.6 is ok and 0.59 is flagged.
            const bool low = *s.confidence < m_model->threshold();
            ink = low ? alignFlag() : alignOk();
            QPainterPath box;
            box.addRoundedRect(r, 4, 4);
            p->fillPath(box, alignAlpha(ink, low ? 0.4 : 0.15));
            p->setPen(low ? ink : toQColor(palette.borderColor()));
            p->drawPath(box);
        }
        // The row's own ground already carries the colour; the chip adds only its face.
        const MonospaceBadgeLook look = monospaceBadgeLook(uiScaleOf(option.widget));
        const QString chip = percentText(s.confidence);
        const QSize chipSize = monospaceBadgeSize(chip, look);
        paintMonospaceBadge(p, QPoint(int(r.left()) + 6, int(r.center().y()) - chipSize.height() / 2), chip, ink,
                            Qt::transparent, look);
        // The chip column is at least 44 pixels wide, so the times line up from row to row. A chip
        // of 30 pixels gives max(44, 34) = 44, while one of 50 widens the column to 54.
        const QRectF chipRect(r.left() + 6, r.top(), std::max(44, chipSize.width() + 4), r.height());
        p->setFont(alignMono(8.5));
        p->setPen(alignMuted());
        const QString times = formatCueClock(double(s.startMs) / 1000) + QStringLiteral(" \u2192 ") +
                              formatCueClock(double(s.endMs) / 1000);
        // Measured while the monospace font is still set on the painter; after the switch to the
        // row's font below, the width would no longer fit the times.
        const double timesWidth = p->fontMetrics().horizontalAdvance(times) + 12;
        p->drawText(QRectF(chipRect.right(), r.top(), timesWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft, times);
        p->setFont(option.font);
        p->setPen(toQColor(palette.primaryTextColor()));
        const QRectF textRect(chipRect.right() + timesWidth, r.top(), r.right() - chipRect.right() - timesWidth - 6,
                              r.height());
        // In a very narrow row the space left for the text can be negative, so the elision width
        // is held at zero.
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(s.text, Qt::ElideRight, int(std::max(0.0, textRect.width()))));
        p->restore();
    }

private:
    AlignmentSegmentsModel* m_model;
};

}  // namespace

// The controller, player and timer are created before the layout, which connects to them and hands
// them on. The change signals are connected after it, because their handlers rebuild and so touch
// widgets that the layout creates.
SubtitleManualAlignDialog::SubtitleManualAlignDialog(ManualAlignArguments arguments, ManualAlignServices services,
                                                     QWidget* parent)
    : QDialog(parent),
      m_args(std::move(arguments)),
      m_services(std::move(services)),
      m_notices(this, ScreenNotices::Host::Own)
{
    setWindowTitle(QStringLiteral("Manual subtitle alignment"));
    setModal(true);
    m_controller = new SubtitleManualAlignController(m_args.applyOffset, m_args.segments, m_args.subtitlePath,
                                                     m_args.videoPath, m_args.initialOffset, m_services.onsets, this);
    m_player = new player::PelPlayerController(this);
    m_previewTimer = new QTimer(this);
    // A single-shot timer that is restarted by each new offset, so a quick run of changes reaches
    // the player as one call, 120 ms after the last of them.
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(120);
    // Reads the stored offset when the timer fires, not when it was started, so the latest value
    // is the one sent.
    connect(m_previewTimer, &QTimer::timeout, this, [this] { pushPreview(m_lastPushed); });
    buildLayout();
    connect(m_controller, &SubtitleManualAlignController::changed, this, [this] { onControllerChanged(); });
    connect(m_player, &player::PelPlayerController::changed, this, [this] {
        // Player signals that arrive while the dialog is hidden are ignored, as there is nothing
        // on screen to update.
        if (!isVisible())
            return;
        // The player counts in microseconds. A duration of zero means none is known yet, and the
        // last known value is kept so the timeline does not collapse.
        if (m_player->duration() > 0)
            m_duration = double(m_player->duration()) / 1e6;
        rebuild();
    });
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { rebuild(); });
    rebuild();
}

SubtitleManualAlignDialog::~SubtitleManualAlignDialog()
{
    *m_alive = false;
    // The surface uses the dialog's player, and child objects are destroyed only after this body
    // has run, so deleting it here makes sure it goes first. If the dialog was finished normally
    // the pointer is already null and the delete does nothing.
    delete m_surface.data();
}

// Converts the player's microseconds to the seconds used by the cues and the timeline: 1500000
// becomes 1.5.
double SubtitleManualAlignDialog::positionSeconds() const
{
    return double(m_player->position()) / 1e6;
}

// Creates the widgets once and connects them; their texts, colours and enabled states are left to
// the rebuild. The title row and the closing buttons sit outside the scroll area, so they stay
// reachable in a small window.
void SubtitleManualAlignDialog::buildLayout()
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("refresh"), toQColor(KitTheme::current().palette().primaryTextColor()),
                                  18, devicePixelRatioF()));
    head->addWidget(icon);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setMinimumWidth(80);
    // Ignoring the size hint lets a long file name shrink with the window instead of forcing it
    // wide. The rebuild shortens the text to fit, and the tooltip holds the full path.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setToolTip(m_args.subtitlePath);
    head->addWidget(m_title, 1);
    auto* help = new IconButton(QStringLiteral("info"), QStringLiteral("How this works"), this);
    connect(help, &QToolButton::clicked, this, [this] { showHelp(); });
    head->addWidget(help);
    m_closeIcon = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), this);
    connect(m_closeIcon, &QToolButton::clicked, this, [this] { closeFlow(); });
    head->addWidget(m_closeIcon);
    col->addLayout(head);

    // Below the title, everything scrolls together in a small window rather
    // than being squeezed; the player takes what height is left.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    // The outer column is set aside while the same variable is pointed at the scrolled page. It is
    // put back before the buttons are added, or they would scroll away with the rest.
    auto* outer = col;
    col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // The surface factory is optional. Without one, or if it yields nothing, the dialog still
    // works and a stretch takes the place of the video.
    if (m_services.makeSurface) {
        player::PlayerSessionOptions options;
        player::PlayerSource source;
        source.path = m_args.videoPath;
        source.label = alignFileName(m_args.videoPath);
        source.subtitlePath = m_args.subtitlePath;
        options.sources << source;
        // The session is given the dialog's own controller, so that seeks, pauses and preview
        // offsets sent to it act on the video shown here.
        options.controller = m_player;
        m_surface = m_services.makeSurface(options, this);
    }
    if (m_surface) {
        m_surface->setMinimumHeight(160);
        col->addWidget(m_surface, 1);
    } else {
        col->addStretch(1);
    }

    // A tapped band starts the segment correction, which asks before it changes anything.
    m_timeline = makeAlignmentTimeline(
        m_controller, [this](const DriftSegment& band) { correctSegment(band); }, this);
    col->addWidget(m_timeline);
    m_bandHint =
        alignMutedLabel(QStringLiteral("Tap a highlighted drift band to shift only that part of the track."), this);
    col->addWidget(m_bandHint);

    auto* cueRow = new QHBoxLayout;
    cueRow->addWidget(new QLabel(QStringLiteral("Current cue:"), this), 0, Qt::AlignTop);
    m_cueText = new QLabel(this);
    m_cueText->setWordWrap(true);
    // A long cue wraps inside the width that is there and cannot push the dialog wider.
    m_cueText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cueRow->addWidget(m_cueText, 1);
    m_cueTimes = new QLabel(this);
    m_cueTimes->setFont(alignMono(8.5));
    cueRow->addWidget(m_cueTimes, 0, Qt::AlignTop);
    col->addLayout(cueRow);

    m_confidencePanel = buildConfidencePanel();
    col->addWidget(m_confidencePanel);
    col->addWidget(buildSeekPanel());
    col->addWidget(buildAnalysisPanel());
    col = outer;

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeFlow(); });
    buttons->addWidget(m_cancel);
    m_apply = new KitButton(QStringLiteral("Apply"), KitButton::Kind::Standard, this);
    // The ring is a child of the button and belongs to no layout, so the rebuild has to centre it
    // by hand when it is shown.
    m_applyRing = new ProgressRing(14, 2, m_apply);
    m_applyRing->hide();
    // Both buttons run the same apply step; the flag only decides whether a successful one also
    // closes the dialog.
    connect(m_apply, &QPushButton::clicked, this, [this] { applyAndMaybeClose(false); });
    buttons->addWidget(m_apply);
    m_save = new KitButton(QStringLiteral("Save and close"), KitButton::Kind::Accent, this);
    connect(m_save, &QPushButton::clicked, this, [this] { applyAndMaybeClose(true); });
    buttons->addWidget(m_save);
    col->addLayout(buttons);
}

// Builds the rows for seeking, the offset slider and the nudges. The handlers change the
// controller or the player and leave the labels alone, since these follow from the rebuild.
QWidget* SubtitleManualAlignDialog::buildSeekPanel()
{
    auto* panel = new QWidget(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto* seek = new QHBoxLayout;
    seek->addWidget(new QLabel(QStringLiteral("Seek:"), panel));
    const auto seekButton = [this, panel, seek](const QString& text, const QString& tip, std::function<void()> go) {
        auto* b = new KitButton(text, KitButton::Kind::Standard, panel);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, std::move(go));
        seek->addWidget(b);
        // The buttons are kept in a list so the rebuild can switch them all off while a file is
        // being written.
        m_seekButtons << b;
    };
    seekButton(QStringLiteral("\u2039 Cue"), QStringLiteral("Previous subtitle cue"), [this] { seekCue(false); });
    seekButton(QStringLiteral("-5 s"), QStringLiteral("Back 5 seconds"), [this] { skip(-5); });
    seekButton(QStringLiteral("+5 s"), QStringLiteral("Forward 5 seconds"), [this] { skip(5); });
    seekButton(QStringLiteral("Cue \u203a"), QStringLiteral("Next subtitle cue"), [this] { seekCue(true); });
    seek->addStretch(1);
    seek->addWidget(alignMutedLabel(QStringLiteral("Dragging pauses; resumes on release"), panel));
    rows->addLayout(seek);

    auto* offset = new QHBoxLayout;
    offset->addWidget(new QLabel(QStringLiteral("Offset:"), panel));
    m_slider = new QSlider(Qt::Horizontal, panel);
    m_slider->setRange(-600, 600);  // 0.05 s steps over -30..+30
    m_slider->setSingleStep(1);
    // A page step of 20 slider units is one second.
    m_slider->setPageStep(20);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // Compares in slider terms before writing: the value 25 stands for 1.25 s. An offset
        // beyond the slider's range counts as the end it is clamped to, so a handle resting at 600
        // does not pull an offset of 40 s back to 30.
        if (double(v) / 20 != snappedOffset(std::clamp(m_controller->offsetSeconds(), -30.0, 30.0)))
            m_controller->setOffset(snappedOffset(double(v) / 20));
    });
    // Remembers whether the video was playing, so that letting go resumes only what the drag
    // itself paused. A video that was already paused stays paused.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (!m_player->isBound())
            return;
        m_resumeAfterDrag = m_player->playing();
        if (m_resumeAfterDrag)
            [](QPointer<player::PelPlayerController> c) -> QCoro::Task<> {
                try {
                    if (c)
                        co_await c->pause();
                } catch (const std::exception&) {
                }
            }(m_player);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        [](QPointer<SubtitleManualAlignDialog> self) -> QCoro::Task<> {
            if (!self || !self->m_player->isBound())
                co_return;
            // The waiting preview is dropped because the final offset is sent directly below;
            // otherwise the timer would send the same value a second time.
            self->m_previewTimer->stop();
            const double value = self->m_controller->offsetSeconds();
            // Recorded before the wait, so a controller change in the meantime does not schedule a
            // preview for an offset already on its way.
            self->m_lastPushed = value;
            try {
                co_await self->m_player->setSubtitleOffset(value);
            } catch (const std::exception& e) {
                logTagged(QStringLiteral("manual-align"), QStringLiteral("final offset apply failed: ") + errorText(e));
            }
            // The dialog may have been destroyed during the wait, so it is checked again before
            // any member is read. A failed offset call does not stop the video from resuming.
            if (!self || !self->m_resumeAfterDrag)
                co_return;
            // Cleared before playing, so one drag leads to at most one resume.
            self->m_resumeAfterDrag = false;
            if (self->m_player->isBound()) {
                try {
                    co_await self->m_player->play();
                } catch (const std::exception&) {
                }
            }
        }(this);
    });
    offset->addWidget(m_slider, 1);
    m_offsetText = new QLabel(panel);
    m_offsetText->setFont(alignMono(10, true));
    m_offsetText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider from changing length as the number gains or loses digits.
    m_offsetText->setFixedWidth(80);
    offset->addWidget(m_offsetText);
    rows->addLayout(offset);

    auto* nudge = new QHBoxLayout;
    const auto nudgeButton = [this, panel, nudge](const QString& text, double step) {
        auto* b = new KitButton(text, KitButton::Kind::Standard, panel);
        // The step is captured by value because the button outlives this helper call. The offset
        // is read at the click, so repeated clicks add up.
        connect(b, &QPushButton::clicked, this,
                [this, step] { m_controller->setOffset(nudgedOffset(m_controller->offsetSeconds(), step)); });
        nudge->addWidget(b);
        m_nudges << b;
    };
    nudgeButton(QStringLiteral("-1 s"), -1);
    nudgeButton(QStringLiteral("-0.1 s"), -0.1);
    m_reset = new KitButton(QStringLiteral("Reset"), KitButton::Kind::Standard, panel);
    connect(m_reset, &QPushButton::clicked, this, [this] { m_controller->setOffset(0); });
    nudge->addWidget(m_reset);
    nudgeButton(QStringLiteral("+0.1 s"), 0.1);
    nudgeButton(QStringLiteral("+1 s"), 1);
    nudge->addStretch(1);
    m_ready = new QLabel(panel);
    nudge->addWidget(m_ready);
    rows->addLayout(nudge);
    return panel;
}

// Builds the list of recognised segments with its average, legend and filter. The threshold and
// the filter state live in the controller; the widgets here only report input and are set again by
// the rebuild.
QWidget* SubtitleManualAlignDialog::buildConfidencePanel()
{
    QWidget* panel = alignCard(this, QStringLiteral("asrConfidence"));
    panel->setMaximumHeight(160);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("ASR confidence"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title);
    m_averageChip = new MonospaceBadge(QString(), alignOk(), Qt::transparent, panel);
    head->addWidget(m_averageChip);
    head->addStretch(1);
    m_legend = new QLabel(panel);
    m_legend->setTextFormat(Qt::RichText);
    head->addWidget(m_legend);
    rows->addLayout(head);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Flag below:"), panel));
    m_thresholdSlider = new QSlider(Qt::Horizontal, panel);
    // Twenty steps cover 0 to 1, so each is 0.05 and position 12 means a threshold of 0.6.
    m_thresholdSlider->setRange(0, 20);
    connect(m_thresholdSlider, &QSlider::valueChanged, this,
            [this](int v) { m_controller->setConfidenceThreshold(double(v) / 20); });
    filter->addWidget(m_thresholdSlider, 1);
    m_thresholdText = new QLabel(panel);
    m_thresholdText->setFont(alignMono(8.5));
    m_thresholdText->setFixedWidth(32);
    m_thresholdText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filter->addWidget(m_thresholdText);
    m_lowOnly = new KitButton(QStringLiteral("Low confidence only"), KitButton::Kind::Standard, panel);
    m_lowOnly->setCheckable(true);
    // A checkable button flips itself on a click, and the rebuild then sets it to the controller's
    // state. Setting it from code does not emit clicked, so the two cannot chase each other.
    connect(m_lowOnly, &QPushButton::clicked, this, [this] { m_controller->toggleLowConfidenceOnly(); });
    filter->addWidget(m_lowOnly);
    rows->addLayout(filter);

    m_segmentModel = new AlignmentSegmentsModel(this);
    m_segmentList = new QListView(panel);
    m_segmentList->setModel(m_segmentModel);
    m_segmentList->setItemDelegate(new SegmentDelegate(m_segmentModel, m_segmentList));
    // Holds because the delegate's row height does not depend on the segment.
    m_segmentList->setUniformItemSizes(true);
    m_segmentList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_segmentList->setFrameShape(QFrame::NoFrame);
    m_segmentList->setSelectionMode(QAbstractItemView::NoSelection);
    rows->addWidget(m_segmentList, 1);
    m_segmentEmpty = alignMutedLabel(QString(), panel);
    rows->addWidget(m_segmentEmpty);
    return panel;
}

// Builds the analysis card: a head row with either the start button or the running ring, an error
// line, and a detail block that can be folded away to leave more height for the video.
QWidget* SubtitleManualAlignDialog::buildAnalysisPanel()
{
    QWidget* panel = alignCard(this, QStringLiteral("audioAnalysis"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Audio analysis"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title);
    m_chevron = new IconButton(QStringLiteral("chevron-down"), QString(), panel);
    connect(m_chevron, &QToolButton::clicked, this, [this] {
        // Folding changes a flag and not the widget, since the detail's visibility also depends on
        // whether there is a result.
        m_detailCollapsed = !m_detailCollapsed;
        rebuild();
    });
    head->addWidget(m_chevron);
    head->addStretch(1);
    m_analysisRing = new ProgressRing(16, 2, panel);
    head->addWidget(m_analysisRing);
    m_analysisRunningText = new QLabel(panel);
    head->addWidget(m_analysisRunningText);
    m_analyze = new KitButton(QStringLiteral("Analyze audio"), KitButton::Kind::Standard, panel);
    connect(m_analyze, &QPushButton::clicked, this, [this] { runAlignmentAnalysis(); });
    head->addWidget(m_analyze);
    rows->addLayout(head);
    m_analysisErrorText = new QLabel(panel);
    m_analysisErrorText->setWordWrap(true);
    rows->addWidget(m_analysisErrorText);

    m_detail = new QWidget(panel);
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(4);
    m_summary = new QLabel(m_detail);
    m_summary->setFont(alignMono(9));
    detail->addWidget(m_summary);
    m_note = alignMutedLabel(QString(), m_detail);
    m_note->setWordWrap(true);
    detail->addWidget(m_note);
    auto* scroll = new QScrollArea(m_detail);
    scroll->setFixedHeight(160);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_log = new QLabel(scroll);
    m_log->setFont(alignMono(8.5));
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_log->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The log is shown as it is; with automatic detection, angle brackets in it could be taken for
    // markup.
    m_log->setTextFormat(Qt::PlainText);
    scroll->setWidget(m_log);
    detail->addWidget(scroll);
    auto* actions = new QHBoxLayout;
    auto* save = new KitButton(QStringLiteral("Save debug report"), KitButton::Kind::Standard, m_detail);
    save->setToolTip(
        QStringLiteral("Save a JSON report with every speech onset, cue start, window vote and threshold "
                       "\u2014 what the sync detector actually saw."));
    connect(save, &QPushButton::clicked, this, [this] { saveAlignmentDebugReport(); });
    actions->addWidget(save);
    auto* copy = new KitButton(QStringLiteral("Copy debug log"), KitButton::Kind::Standard, m_detail);
    connect(copy, &QPushButton::clicked, this, [this] { copyAlignmentDebugLog(); });
    actions->addWidget(copy);
    QLabel* paste = alignMutedLabel(QStringLiteral("Paste this to support to diagnose a wrong offset."), m_detail);
    paste->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    actions->addWidget(paste, 1);
    detail->addLayout(actions);
    rows->addWidget(m_detail);
    return panel;
}

// Brings every changing widget in line with the controller, the player, the analysis and the busy
// flag. It runs on each change of these, playback included, so it has to be cheap and must not
// send input signals back to the controller.
void SubtitleManualAlignDialog::rebuild()
{
    const SubtitleManualAlignController& c = *m_controller;
    const bool can = c.canApply();
    const QString name = alignFileName(m_args.subtitlePath);
    const QString title = QStringLiteral("Manual subtitle alignment \u2014 ") + name;
    // Before the first layout the label's width says little, so at least 40 pixels are assumed for
    // the shortening.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    m_closeIcon->setEnabled(!m_busy);

    m_timeline->setTotal(m_duration);
    m_timeline->setBandValue(positionSeconds());
    const QList<DriftSegment> bands = m_analysis ? m_analysis->driftSegments : QList<DriftSegment>();
    m_timeline->setBands(bands);
    // The hint about tapping appears when at least one band is off by the perceptible amount, in
    // either direction, so it does not promise something on a track without such a band.
    m_bandHint->setVisible(std::any_of(bands.cbegin(), bands.cend(), [](const DriftSegment& b) {
        return std::abs(b.localOffsetSec) >= kPerceptibleOffsetSeconds;
    }));

    if (const std::optional<SubtitleCue> cue = c.cueAt(positionSeconds())) {
        QFont f = font();
        m_cueText->setFont(f);
        m_cueText->setStyleSheet(QString());
        QString text = cue->text;
        const QStringList lines = text.split(u'\n');
        // A cue of more than two lines is cut so the row keeps its height: lines a, b and c become
        // a and b with an ellipsis after b.
        if (lines.size() > 2)
            text = lines.mid(0, 2).join(u'\n') + QStringLiteral("\u2026");
        m_cueText->setText(text);
        m_cueTimes->setText(formatCueClock(cue->start) + QStringLiteral(" \u2192 ") + formatCueClock(cue->end));
        m_cueTimes->show();
    } else {
        QFont f = font();
        f.setItalic(true);
        m_cueText->setFont(f);
        m_cueText->setStyleSheet(QStringLiteral("color: %1;").arg(alignMuted().name()));
        m_cueText->setText(QStringLiteral("\u2014 no cue at this position \u2014"));
        m_cueTimes->hide();
    }

    for (KitButton* b : m_seekButtons)
        b->setEnabled(!m_busy);
    {
        // Signals are blocked because this only mirrors the controller and is not user input. The
        // handle rounds to the nearest step: an offset of 1.23 s gives 24.6 and so 25, while the
        // label below is formatted from the exact offset.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(std::clamp(c.offsetSeconds(), -30.0, 30.0) * 20)));
    }
    m_slider->setEnabled(!m_busy);
    m_slider->setToolTip(formatSignedOffset(c.offsetSeconds()));
    m_offsetText->setText(formatSignedOffset(c.offsetSeconds()));
    m_offsetText->setStyleSheet(QStringLiteral("color: %1;").arg((can ? alignOk() : alignMuted()).name()));
    m_reset->setEnabled(!m_busy);
    m_ready->setText(can ? QStringLiteral("Ready to apply") : QStringLiteral("Move past \u00b10.5 s to enable Apply"));
    m_ready->setStyleSheet(QStringLiteral("color: %1;").arg((can ? alignOk() : alignMuted()).name()));

    m_cancel->setEnabled(!m_busy);
    // Applying needs an offset the controller accepts and no other write in progress. Save and
    // close follows the same rule.
    m_apply->setEnabled(!m_busy && can);
    // The caption is emptied while busy to make room for the ring drawn in the middle of the
    // button.
    m_apply->setText(m_busy ? QString() : QStringLiteral("Apply"));
    m_applyRing->setVisible(m_busy);
    if (m_busy) {
        // Recomputed on each rebuild because the button's size can change with the window, the
        // font or its caption.
        m_applyRing->move((m_apply->width() - m_applyRing->width()) / 2,
                          (m_apply->height() - m_applyRing->height()) / 2);
        m_applyRing->setValue(std::nullopt);
    }
    m_save->setEnabled(!m_busy && can);

    // Confidence panel.
    m_confidencePanel->setVisible(c.hasConfidence());
    // Without any confidence values the panel is hidden and its contents need no update.
    if (c.hasConfidence()) {
        const double threshold = c.confidenceThreshold();
        const QString pct = percentText(threshold);
        // There may be no average to show; the chip is then hidden rather than left with an old
        // figure.
        if (const std::optional<double> average = c.averageConfidence()) {
            const QColor ink = *average >= threshold ? alignOk() : alignFlag();
            const QColor ground = alignAlpha(ink, *average >= threshold ? 0.15 : 0.4);
            m_averageChip->setText(QStringLiteral("avg ") + percentText(average));
            m_averageChip->setColors(ink, ground);
            m_averageChip->show();
        } else {
            m_averageChip->hide();
        }
        // The three values go into one arg call, which fills both uses of the third marker and
        // does not mistake a percent sign inside a value for another marker.
        m_legend->setText(QStringLiteral("<span style='color:%1'>\u25cf \u2265 %3 ok</span>&nbsp;&nbsp;"
                                         "<span style='color:%2'>\u25cf &lt; %3 flag</span>")
                              .arg(alignOk().name(), alignFlag().name(), pct));
        {
            // Blocked for the same reason as the offset slider: a threshold set elsewhere may lie
            // between two steps, and moving the handle must not write the rounded value back.
            const QSignalBlocker quiet(m_thresholdSlider);
            m_thresholdSlider->setValue(int(std::lround(threshold * 20)));
        }
        m_thresholdSlider->setToolTip(pct);
        m_thresholdText->setText(pct);
        m_lowOnly->setChecked(c.lowConfidenceOnly());
        m_lowOnly->setToolTip(c.lowConfidenceOnly()
                                  ? QStringLiteral("Showing low-confidence segments only \u2014 tap to show all")
                                  : QStringLiteral("Show only segments below the confidence threshold"));
        m_lowOnly->setStyleSheet(c.lowConfidenceOnly() ? QStringLiteral("color: %1;").arg(alignFlag().name())
                                                       : QString());
        const QList<TranscriptSegment> visible = c.visibleSegments();
        // Playback rebuilds the dialog often; the list is reset only when what it shows changed.
        const std::pair<double, bool> shown{threshold, c.lowConfidenceOnly()};
        // The row count is compared as well as the pair, so the first fill happens even if the
        // threshold and filter already equal the stored ones. A needless reset would throw the
        // user back to the top of the list during playback.
        if (shown != m_segmentsShown || m_segmentModel->rowCount() != visible.size()) {
            m_segmentsShown = shown;
            m_segmentModel->setSegments(visible, threshold);
        }
        // Either the list or the line explaining its absence is visible, not both.
        m_segmentList->setVisible(!visible.isEmpty());
        m_segmentEmpty->setVisible(visible.isEmpty());
        m_segmentEmpty->setText(c.lowConfidenceOnly() ? QStringLiteral("No segments below ") + pct +
                                                            QStringLiteral(" \u2014 all above threshold.")
                                                      : QStringLiteral("No segments available."));
    }

    // Analysis panel.
    m_chevron->setToolTip(m_detailCollapsed ? QStringLiteral("Show the analysis detail")
                                            : QStringLiteral("Hide the analysis detail and give the video the room"));
    // The ring and its text take the button's place during a run, so a second one cannot be
    // started from here.
    m_analyze->setVisible(!m_analysisRunning);
    m_analyze->setEnabled(!m_busy);
    m_analysisRing->setVisible(m_analysisRunning);
    m_analysisRunningText->setVisible(m_analysisRunning);
    if (m_analysisRunning) {
        // Progress is held within 0 to 1 for the ring. When none is known the ring gets no value
        // and the text leaves out the percentage.
        m_analysisRing->setValue(m_analysisProgress ? std::optional<double>(std::clamp(*m_analysisProgress, 0.0, 1.0))
                                                    : std::nullopt);
        m_analysisRunningText->setText(m_analysisProgress
                                           ? QStringLiteral("Analyzing audio\u2026 ") + percentText(m_analysisProgress)
                                           : QStringLiteral("Analyzing audio\u2026"));
    }
    m_analysisErrorText->setVisible(m_analysisError.has_value());
    if (m_analysisError) {
        m_analysisErrorText->setText(QStringLiteral("Analysis failed: ") + *m_analysisError);
        m_analysisErrorText->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().errorForeground()).name()));
    }
    // The detail needs a result and must not be folded. The error line above does not depend on
    // it, so after a failed second run the error and the earlier result can be seen together.
    m_detail->setVisible(m_analysis.has_value() && !m_detailCollapsed);
    if (m_analysis) {
        m_summary->setText(alignmentSummaryLine(*m_analysis));
        const QString note = m_analysis->note.value_or(QString());
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
        m_log->setText(m_analysis->debugLog);
    }
}

// Changes that leave the offset alone, such as a new threshold, refresh the widgets but do not
// bother the player.
void SubtitleManualAlignDialog::onControllerChanged()
{
    rebuild();
    const double offset = m_controller->offsetSeconds();
    if (offset != m_lastPushed)
        schedulePreview(offset);
}

// The offset is recorded at once, before it is sent, so further changes with the same value do not
// restart the timer. Offsets arriving at 0, 50 and 100 ms cause a single push, of the third one,
// at about 220 ms.
void SubtitleManualAlignDialog::schedulePreview(double offset)
{
    m_lastPushed = offset;
    m_previewTimer->start();
}

// A failed preview is logged and nothing more: the chosen offset stays in the controller and can
// still be applied to the file.
QCoro::Task<> SubtitleManualAlignDialog::pushPreview(double offset)
{
    QPointer<player::PelPlayerController> player(m_player);
    try {
        co_await player->setSubtitleOffset(offset);
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("manual-align"), QStringLiteral("preview offset failed: ") + errorText(e));
    }
}

// Begins the work that needs an open dialog, and does so once however often it is called. The
// first-open help waits for the event loop and is skipped if the dialog is not visible, so this
// has to follow the call that opens it.
void SubtitleManualAlignDialog::start()
{
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { firstOpenHelp(); });
    [](QPointer<SubtitleManualAlignDialog> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        std::function<std::optional<QString>()> look = self->m_services.ffmpeg;
        std::optional<QString> ffmpeg;
        if (look) {
            std::function<std::optional<QString>()> job = look;
            // The lookup runs in the pool because searching for a program can block, which would
            // freeze the dialog that has just opened.
            ffmpeg = co_await runInPool(std::move(job));
        }
        if (!self)
            co_return;
        if (!ffmpeg)
            logLine(QStringLiteral("SubtitleManualAlignDialog"),
                    QStringLiteral("FFmpeg unavailable \u2014 timeline will show cue ticks only."));
        QPointer<SubtitleManualAlignController> controller(self->m_controller);
        try {
            // Called with or without FFmpeg, since the cue ticks need only the subtitle. The
            // controller reports its own changes, which brings the timeline up to date.
            co_await controller->loadTimeline(ffmpeg);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("SubtitleManualAlignDialog"),
                    QStringLiteral("timeline load failed: ") + errorText(e));
        }
    }(this);
}

// Shows the help once per set of preferences. The mark is stored after the help has been closed,
// so if the dialog is destroyed while the help is open, it appears again next time. A failure here
// is logged and does not disturb the alignment.
QCoro::Task<> SubtitleManualAlignDialog::firstOpenHelp()
{
    QPointer<SubtitleManualAlignDialog> self(this);
    try {
        if (!m_services.preferences || !isVisible())
            co_return;
        if (kHelpSeen.stored(*m_services.preferences).value_or(false))
            co_return;
        co_await showHelp();
        if (!self)
            co_return;
        co_await kHelpSeen.store(*m_services.preferences, true);
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("manual-align"), QStringLiteral("first-open help check failed: ") + errorText(e));
    }
}

QCoro::Task<> SubtitleManualAlignDialog::showHelp()
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("How manual alignment works"), this));
    dialog->setMaximumWidth(560);
    dialog->setContent(alignHelpBody(dialog.get()));
    dialog->setPrimaryButtonText(QStringLiteral("Got it"));
    // An empty close text leaves the primary button as the one choice, as there is nothing to
    // decide.
    dialog->setCloseButtonText(QString());
    co_await askAwaited(dialog.get());
}

// Resolves to true only for the primary button; any other way of ending the question counts as no.
// The texts are taken by value because the coroutine outlives the caller's temporaries.
QCoro::Task<bool> SubtitleManualAlignDialog::ask(QString title, QString text, QString confirm, QString keep)
{
    // When an override is set it answers in place of the dialog, and no window is shown.
    if (askOverride) {
        const bool answer = co_await askOverride(title, text);
        co_return answer;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    dialog->setMaximumSize(368, 756);
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(keep);
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

void SubtitleManualAlignDialog::notice(NoticeSeverity severity, const QString& title, const QString& text)
{
    m_notices.notice(severity, title, text);
}

// Clears the track and then selects the same path again, so that the player reads the rewritten
// file and does not go on showing the old times. A failure is logged only, since the file on disk
// is already changed.
QCoro::Task<> SubtitleManualAlignDialog::reloadPlayerTrack(QString failurePrefix)
{
    QPointer<player::PelPlayerController> player(m_player);
    const QString subtitle = m_args.subtitlePath;
    try {
        co_await player->setSubtitleTrack(std::nullopt);
        if (player)
            co_await player->setSubtitleTrack(subtitle);
    } catch (const std::exception& e) {
        logTagged(failurePrefix, QStringLiteral("player subtitle reload failed: ") + errorText(e));
    }
}

// Whole-file and segment shifts refuse a file the same way.
void SubtitleManualAlignDialog::noticeLeftUntouched(SubtitleManualAlignApplyOutcome outcome)
{
    // Callers pass just two outcomes here, so the second branch stands for a file without timed
    // lines.
    if (outcome == SubtitleManualAlignApplyOutcome::unsupportedFormat)
        notice(NoticeSeverity::Warning, QStringLiteral("This subtitle format can't be time-shifted"),
               QStringLiteral("The file was left untouched. Convert it to .srt, .ass, or .vtt to apply an offset."));
    else
        notice(NoticeSeverity::Warning, QStringLiteral("Nothing to shift"),
               QStringLiteral("No timed lines were found in this subtitle, so the file was left untouched and no sync "
                              "was used."));
}

// Writes the offset through the controller and reports the outcome. The busy flag is set before
// the first wait, so a second click returns at once. An outcome other than applied leaves the
// dialog open, even when closing was asked for, so the user can react to the notice.
QCoro::Task<> SubtitleManualAlignDialog::applyAndMaybeClose(bool close)
{
    if (m_busy)
        co_return;
    QPointer<SubtitleManualAlignDialog> self(this);
    m_busy = true;
    rebuild();
    QPointer<SubtitleManualAlignController> controller(m_controller);
    const SubtitleManualAlignApplyOutcome outcome = co_await controller->apply();
    // The dialog may be destroyed or already finishing by the time the write returns; its members
    // and widgets must not be touched then.
    if (!self || m_closing)
        co_return;
    // Released before the track reload, so the controls come back as soon as the file is written.
    m_busy = false;
    rebuild();
    switch (outcome) {
        case SubtitleManualAlignApplyOutcome::applied:
            co_await reloadPlayerTrack(QStringLiteral("manual-align"));
            if (!self || m_closing)
                co_return;
            notice(
                NoticeSeverity::Success, QStringLiteral("Offset applied"),
                QStringLiteral("The .srt was rewritten. Original is saved as a .bak; find it in the Track Record under "
                               "Subtitle Manager."));
            // The result is the number of offsets applied in this session, not a status code.
            if (close)
                finish(int(m_controller->appliedOffsets().size()));
            break;
        case SubtitleManualAlignApplyOutcome::belowThreshold:
            notice(NoticeSeverity::Info, QStringLiteral("Below the 0.5 s threshold"),
                   QStringLiteral("Move the slider further from zero to apply a perceptible offset. Use the player to "
                                  "scrub to a known dialogue cue and judge the drift."));
            break;
        case SubtitleManualAlignApplyOutcome::unsupportedFormat:
        case SubtitleManualAlignApplyOutcome::nothingToShift: noticeLeftUntouched(outcome); break;
        case SubtitleManualAlignApplyOutcome::failed:
            notice(NoticeSeverity::Error, QStringLiteral("Apply failed"),
                   m_controller->lastError().value_or(QStringLiteral("Unknown error")));
            break;
    }
}

// Shifts only the cues in one drift band, after a confirmation, and then analyses again. The band
// is copied into the coroutine because the list it came from can be replaced while the question is
// open.
QCoro::Task<> SubtitleManualAlignDialog::correctSegment(DriftSegment band)
{
    if (m_busy)
        co_return;
    QPointer<SubtitleManualAlignDialog> self(this);
    // Negative numbers bring their own sign, so only the plus has to be added: 1.5 becomes +1.50
    // and -0.75 stays -0.75.
    const QString offsetText =
        (band.localOffsetSec >= 0 ? QStringLiteral("+") : QString()) + QString::number(band.localOffsetSec, 'f', 2);
    const QString text = QStringLiteral("Shift the cues between ") + formatCueClock(band.startSec) +
                         QStringLiteral(" and ") + formatCueClock(band.endSec) + QStringLiteral(" by ") + offsetText +
                         QStringLiteral(
                             " s. Cues outside this window stay exactly where they are. The original is "
                             "saved as a .bak.");
    const bool confirmed = co_await ask(QStringLiteral("Correct this segment?"), text, QStringLiteral("Shift segment"),
                                        QStringLiteral("Cancel"));
    // The busy flag is tested a second time because another write may have begun while the
    // question was open, and two must not work on the same file at once.
    if (!confirmed || !self || m_closing || m_busy)
        co_return;
    m_busy = true;
    rebuild();
    // Starting from failed means that a missing callback is reported to the user as a failure and
    // not passed over in silence.
    SubtitleManualAlignApplyOutcome outcome = SubtitleManualAlignApplyOutcome::failed;
    // A local copy keeps the callback alive through the wait, even if the dialog that holds the
    // arguments is destroyed.
    const ManualAlignSegmentApply applySegment = m_args.applySegmentOffset;
    try {
        if (applySegment)
            outcome = co_await applySegment(band.localOffsetSec, band.startSec, band.endSec);
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("segment-align"), QStringLiteral("segment apply failed: ") + errorText(e));
        outcome = SubtitleManualAlignApplyOutcome::failed;
    }
    if (!self || m_closing)
        co_return;
    m_busy = false;
    rebuild();
    switch (outcome) {
        case SubtitleManualAlignApplyOutcome::applied:
            co_await reloadPlayerTrack(QStringLiteral("segment-align"));
            if (!self || m_closing)
                co_return;
            notice(NoticeSeverity::Success, QStringLiteral("Segment corrected"),
                   QStringLiteral("Shifted the cues in ") + formatCueClock(band.startSec) + QStringLiteral("\u2013") +
                       formatCueClock(band.endSec) + QStringLiteral(". Re-analyzing to refresh the bands."));
            // The bands on screen were measured against the old cue times, so they are worked out
            // afresh.
            runAlignmentAnalysis();
            break;
        case SubtitleManualAlignApplyOutcome::belowThreshold:
            notice(NoticeSeverity::Info, QStringLiteral("Segment offset under 0.5 s"),
                   QStringLiteral("This band's drift is too small to apply \u2014 it's already within the "
                                  "perceptible-sync threshold."));
            break;
        case SubtitleManualAlignApplyOutcome::unsupportedFormat:
        case SubtitleManualAlignApplyOutcome::nothingToShift: noticeLeftUntouched(outcome); break;
        case SubtitleManualAlignApplyOutcome::failed:
            notice(NoticeSeverity::Error, QStringLiteral("Segment correction failed"),
                   QStringLiteral("Could not rewrite the subtitle file."));
            break;
    }
}

// The one way out for the Cancel button, the close icon, Escape and the window's own close
// control. Nothing happens during a write, so the dialog cannot leave while the file is being
// changed.
QCoro::Task<> SubtitleManualAlignDialog::closeFlow()
{
    if (m_busy || m_closing)
        co_return;
    QPointer<SubtitleManualAlignDialog> self(this);
    // An offset that could be applied is what counts as an unsaved tweak. A smaller one is dropped
    // without a question.
    if (m_controller->canApply()) {
        const bool discard = co_await ask(QStringLiteral("Discard the unsaved tweak?"),
                                          QStringLiteral("You've moved the slider but haven't pressed Apply. Closing "
                                                         "now drops that change."),
                                          QStringLiteral("Discard"), QStringLiteral("Keep editing"));
        if (!discard || !self || m_closing)
            co_return;
    }
    // Offsets applied earlier still count when the user leaves this way, so the caller learns that
    // the file was changed. Otherwise the result is empty.
    finish(m_controller->hasApplied() ? std::optional<int>(int(m_controller->appliedOffsets().size())) : std::nullopt);
}

// Ends the dialog once; later calls return at the first check. The closing flag is set before
// anything is torn down, so coroutines that resume afterwards see it and stop.
void SubtitleManualAlignDialog::finish(std::optional<int> result)
{
    if (m_closing)
        return;
    m_closing = true;
    m_outcome = result;
    m_previewTimer->stop();
    // The signals are cut before the controller and the surface are taken down, or their last
    // changes would trigger a rebuild in the middle of it.
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->dispose();
    disconnect(m_player, nullptr, this, nullptr);
    // Leaving, the surface lets go of its player and its shifted copies.
    delete m_surface.data();
    // Ends the dialog directly and does not go through reject(), which would ask the closing
    // question again.
    done(result ? QDialog::Accepted : QDialog::Rejected);
}

// Does not close the dialog itself: the window stays until the question is answered and the
// finishing step ends it.
void SubtitleManualAlignDialog::reject()
{
    // Escape and the window's close control go through the same question.
    closeFlow();
}

void SubtitleManualAlignDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is accepted here so that the key press is not handled a second time further up.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeFlow();
        return;
    }
    QDialog::keyPressEvent(event);
}

QCoro::Task<> SubtitleManualAlignDialog::seekTo(qint64 ms)
{
    QPointer<player::PelPlayerController> player(m_player);
    try {
        // Targets are in milliseconds and the player expects microseconds.
        co_await player->seek(ms * 1000);
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("manual-align"), QStringLiteral("seek failed: ") + errorText(e));
    }
}

void SubtitleManualAlignDialog::seekCue(bool next)
{
    if (!m_player->isBound())
        return;
    const std::optional<qint64> target =
        next ? nextCueSeekMs(m_controller->cueStarts(), m_controller->offsetSeconds(), positionSeconds())
             : previousCueSeekMs(m_controller->cueStarts(), m_controller->offsetSeconds(), positionSeconds());
    if (target)
        seekTo(*target);
}

void SubtitleManualAlignDialog::skip(double step)
{
    if (!m_player->isBound())
        return;
    // The duration goes along with the step so that the target can be worked out against the
    // length of the video.
    seekTo(skipSeekMs(positionSeconds(), m_duration, step));
}

// Compares subtitle and audio through the analysis service and keeps the outcome for the bands and
// the detail block. One run at a time is allowed, and without a service the call does nothing.
QCoro::Task<> SubtitleManualAlignDialog::runAlignmentAnalysis()
{
    if (m_analysisRunning || !m_services.analyze)
        co_return;
    QPointer<SubtitleManualAlignDialog> self(this);
    m_analysisRunning = true;
    m_analysisProgress.reset();
    m_analysisError.reset();
    rebuild();
    // The callback and both paths are copied first, so the wait does not depend on the dialog
    // staying alive.
    const auto analyze = m_services.analyze;
    const QString subtitle = m_args.subtitlePath;
    const QString video = m_args.videoPath;
    std::optional<AudioSyncResult> result;
    std::optional<QString> failure;
    try {
        result = co_await analyze(subtitle, video);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self || m_closing)
        co_return;
    // A failed run leaves the earlier result in place. The error is assigned either way, so a
    // successful run also clears an old message.
    if (result)
        m_analysis = result;
    m_analysisError = failure;
    m_analysisRunning = false;
    m_analysisProgress.reset();
    rebuild();
}

QCoro::Task<> SubtitleManualAlignDialog::saveAlignmentDebugReport()
{
    if (!m_analysis || !m_services.writeDebugReport)
        co_return;
    QPointer<SubtitleManualAlignDialog> self(this);
    // Copied because a new analysis could replace the member while the report is being written.
    const AudioSyncResult result = *m_analysis;
    const QString video = m_args.videoPath;
    const auto write = m_services.writeDebugReport;
    const std::optional<QString> path = co_await write(result, video);
    if (!self || m_closing)
        co_return;
    // No path means the file could not be saved, yet the report is still on the clipboard, so the
    // notice says both.
    if (!path) {
        notice(NoticeSeverity::Success, QStringLiteral("Debug report saved and copied"),
               QStringLiteral("The report is on your clipboard; saving the file failed."));
        co_return;
    }
    auto* open = new KitButton(QStringLiteral("Open folder"));
    auto* bar =
        new NoticeBar(NoticeSeverity::Success, QStringLiteral("Debug report saved and copied"),
                      QStringLiteral("Onsets, cues, votes and thresholds \u2014 paste it into the chat, or send "
                                     "the file:\n") +
                          *path,
                      open, true);
    const QString folder = QFileInfo(*path).absolutePath();
    // Captures only the folder, by value, so the button works for as long as the notice is shown.
    connect(open, &QPushButton::clicked, this, [folder] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            logLine(QStringLiteral("SubtitleSyncDebugReport"), QStringLiteral("reveal: could not open ") + folder);
    });
    m_notices.show(bar);
}

void SubtitleManualAlignDialog::copyAlignmentDebugLog()
{
    copyToClipboardWithNotice(this, m_analysis ? m_analysis->debugLog : QString(), QStringLiteral("debug log"));
}

// Checks the files, opens the dialog and waits for its end. The result is the number of applied
// offsets, or empty when nothing was applied, a file is missing or the owner has gone.
QCoro::Task<std::optional<int>> showManualAlignment(QWidget* context, ManualAlignArguments arguments,
                                                    ManualAlignServices services)
{
    QPointer<QWidget> owner(context);
    const QString subtitle = arguments.subtitlePath;
    const QString video = arguments.videoPath;
    // Runs on a pool thread, since a file check on a slow drive can block, and works on its own
    // copies of the paths. It gives 0 when both files exist, 1 for a missing subtitle and 2 for a
    // missing video; if both are missing, the subtitle is named.
    std::function<int()> look = [subtitle, video] {
        if (!QFileInfo::exists(subtitle))
            return 1;
        if (!QFileInfo::exists(video))
            return 2;
        return 0;
    };
    const int missing = co_await runInPool(std::move(look));
    // The widget that asked may have been closed during the check, and there is then no window to
    // open over.
    if (!owner)
        co_return std::nullopt;
    if (missing != 0) {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Cannot open manual alignment"), owner));
        dialog->setContentText(missing == 1 ? QStringLiteral("Subtitle file not found: ") + subtitle
                                            : QStringLiteral("Video file not found: ") + video);
        dialog->setCloseButtonText(QStringLiteral("Close"));
        co_await askAwaited(dialog.get());
        co_return std::nullopt;
    }
    QWidget* window = owner->window();
    auto* dialog = new SubtitleManualAlignDialog(std::move(arguments), std::move(services), window);
    // The dialog is a child of the window and can be destroyed along with it, so it is tracked
    // rather than assumed to be alive after the wait.
    QPointer<SubtitleManualAlignDialog> held(dialog);
    const QSize area = window->size();
    // Takes 85 percent of the window, but at least 600 pixels, and then keeps a margin of 32. A
    // window 1000 wide gives 850; one 500 wide gives 425, raised to 600 and capped at 468. The cap
    // itself does not fall below 320. The height follows the same pattern with its own limits.
    const int width = std::min(std::max(int(area.width() * 0.85), 600), std::max(320, area.width() - 32));
    const int height = std::min(std::max(int(area.height() * 0.85), 420), std::max(300, area.height() - 32));
    dialog->resize(width, height);
    // Set up before the dialog opens, so that an early end is not missed.
    DialogEndWatch watch(dialog);
    dialog->open();
    dialog->start();
    co_await qCoro(&watch, &DialogEndWatch::ended);
    std::optional<int> result;
    // If the dialog was destroyed with its window, there is no outcome to read and the result
    // stays empty. Otherwise it is deleted later, from the event loop, because its own signal
    // handling may still be running.
    if (held) {
        result = held->outcome();
        held->deleteLater();
    }
    co_return result;
}

}  // namespace pel
