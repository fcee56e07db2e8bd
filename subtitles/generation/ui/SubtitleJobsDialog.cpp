// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ui/SubtitleJobsDialog.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace pel {

// Shows the generation queue as a scrolling list of painted cards and sends cancel and clear
// requests back to it. Control runs in a loop: a button or a card's cross calls the queue, the
// queue signals a change, and showState hands the new entries to the model and adjusts the
// buttons, the list height and the timer. The delegate reads everything it draws through the
// model's roles, so a plain repaint is enough to refresh times and colours. cancelRect is shared
// by painting, tooltips and clicks, which keeps the drawn cross and the area that reacts in the
// same place.
QString subtitleJobTitle(const SubtitleGenQueueEntry& e)
{
    return e.request.label + QStringLiteral("  →  ") + e.request.languageLabel;
}

// An entry whose cancel was requested may still be unfinished, but it loses its cross at once, so
// the same job can't be cancelled twice from here. The model's CancellableRole and the visibility
// of "Cancel all" both rest on this test.
bool subtitleJobCancellable(const SubtitleGenQueueEntry& e)
{
    return !e.terminal() && !e.cancelRequested;
}

void SubtitleJobsModel::setEntries(SubtitleGenQueueState entries)
{
    // The entries may change only between the two reset calls: views drop their indexes at the
    // first and read the row count again at the second. Swapping the list outside them would leave
    // the view with rows that no longer exist.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int SubtitleJobsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat. A valid parent is a row, and rows have no children, so Qt's model rules
    // ask for 0 here.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SubtitleJobsModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end gives an empty value instead of reaching at(), which
    // asserts on a bad position.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SubtitleGenQueueEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return subtitleJobTitle(e);
        case EntryKeyRole: return e.key;
        // Read when the row is drawn, so the times in it are current.
        case StatusTextRole: return jobStatusText(e, QDateTime::currentDateTime());
        case FractionRole:
            // An invalid value, unlike 0.0, tells paint to draw no bar at all; a job at 0.0 still
            // gets its empty track.
            if (e.terminal())
                return {};
            // The download's own fraction counts only once the expected size is known. With
            // bytesExpected at 0 a downloading job falls through to the chunk fraction.
            if (e.status == SubtitleGenRunStatus::downloading && e.bytesExpected > 0)
                return e.downloadFraction;
            return chunkFraction(e);
        case CancellableRole: return subtitleJobCancellable(e);
        case FailedRole: return e.status == SubtitleGenRunStatus::failed;
        case ChipLabelRole: return jobStateChip(e).label;
        // The tone travels as a plain int because a QVariant holds that without registering the
        // enum; paint casts it back to JobChipTone.
        case ChipToneRole: return int(jobStateChip(e).tone);
        // A message that is absent and one that is empty both become an invalid value, so callers
        // need to test only for an empty string.
        case ErrorRole: return e.message && !e.message->isEmpty() ? QVariant(*e.message) : QVariant();
        default: return {};
    }
}

QRect SubtitleJobDelegate::cancelRect(const QRect& row)
{
    // The row includes the gap below the card, which has to come off first. For a row at (0, 0) of
    // 680 x 82 the card is 72 high and its right() is 679, so the square starts at x = 679 - 12 -
    // 28 = 639, y = 4 and is 28 on a side.
    const QRect card = row.adjusted(0, 0, 0, -kSpacing);
    return QRect(card.right() - 12 - 28, card.top() + 4, 28, 28);
}

QSize SubtitleJobDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list gives every row its viewport's width, less the vertical bar.
    return QSize(0, kRowHeight + kSpacing);
}

namespace job_rows {

QColor chipColor(JobChipTone tone, const AppPalette& palette)
{
    // Amber, green and red have a light shade for dark themes and a deep one for light themes, to
    // stay readable on either card background. Muted leaves the switch and takes the palette's
    // colour below it.
    const bool dark = palette.isDark();
    switch (tone) {
        case JobChipTone::amber: return dark ? QColor(252, 211, 77) : QColor(146, 64, 14);
        case JobChipTone::accent: return toQColor(palette.accentColor());
        case JobChipTone::green: return dark ? QColor(134, 239, 172) : QColor(22, 101, 52);
        case JobChipTone::red: return dark ? QColor(252, 165, 165) : QColor(153, 27, 27);
        case JobChipTone::muted: break;
    }
    return toQColor(palette.mutedTextColor());
}

QColor withAlpha(QColor c, double alpha)
{
    // The colour is taken by value, so the caller's own stays opaque and can be used again for the
    // chip's text.
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace job_rows

void SubtitleJobDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppPalette& palette = KitTheme::current().palette();
    // The view uses one painter for all rows. Without the save here and the restore at the end,
    // this row's font, pen and antialiasing would carry over into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kSpacing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres; on whole coordinates
    // antialiasing would smear it over two pixels.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(path, toQColor(palette.cardBackgroundColor()));
    p->setPen(toQColor(palette.borderColor()));
    p->drawPath(path);

    const bool cancellable = index.data(SubtitleJobsModel::CancellableRole).toBool();
    // `right` is the edge still free in the header, and it moves left as items are placed. On a
    // 680 wide row it starts at 639 - 8 = 631 with a cross and at 679 - 12 = 667 without one. The
    // chip then takes its share, and the title gets what remains.
    int right = cancellable ? cancelRect(option.rect).left() - 8 : card.right() - 12;
    const int left = card.left() + 12;
    const int top = card.top() + 8;

    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QFontMetrics sm(small);
    QFont title = option.font;
    title.setWeight(QFont::DemiBold);
    const QFontMetrics tm(title);

    // The state chip sits at the header's right, before the cancel action.
    const QString chip = index.data(SubtitleJobsModel::ChipLabelRole).toString();
    if (!chip.isEmpty()) {
        const QColor colour =
            job_rows::chipColor(JobChipTone(index.data(SubtitleJobsModel::ChipToneRole).toInt()), palette);
        const int w = sm.horizontalAdvance(chip) + 14;
        // The chip is 4 pixels taller than its small text and is centred on the title's line
        // height, so the two stay aligned when the font size changes.
        const QRectF box(right - w, top + (tm.height() - sm.height() - 4) / 2.0, w, sm.height() + 4);
        QPainterPath pill;
        pill.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
        // Fill, outline and text share one colour at 12%, 35% and full strength, so a new tone
        // needs just one entry in chipColor.
        p->fillPath(pill, job_rows::withAlpha(colour, 0.12));
        p->setPen(job_rows::withAlpha(colour, 0.35));
        p->drawPath(pill);
        p->setFont(small);
        p->setPen(colour);
        p->drawText(box, Qt::AlignCenter, chip);
        right = int(box.left()) - 8;
    }

    p->setFont(title);
    p->setPen(toQColor(palette.primaryTextColor()));
    // A wide chip on a narrow row can leave less than nothing, so the width is held at 0 before it
    // is used for the rectangle and for eliding.
    const int textWidth = std::max(0, right - left);
    // The cut is made in the middle because the title ends with the language: both the start of
    // the label and the language stay visible.
    p->drawText(QRect(left, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textWidth));

    // The lines below the header ignore `right` and use the card's whole inner width, since the
    // chip and the cross belong to the header line.
    const int fullWidth = card.right() - 12 - left;
    int y = top + tm.height() + 4;
    const QVariant fraction = index.data(SubtitleJobsModel::FractionRole);
    if (fraction.isValid()) {
        const QRectF bar(left, y, fullWidth, 4);
        QPainterPath track;
        track.addRoundedRect(bar, 2, 2);
        p->fillPath(track, toQColor(palette.subtleFillColor()));
        // The fraction is clamped so that a value outside 0 to 1 can't draw the filled part beyond
        // its track.
        const double f = std::clamp(fraction.toDouble(), 0.0, 1.0);
        if (f > 0) {
            QPainterPath done;
            done.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * f, bar.height()), 2, 2);
            p->fillPath(done, toQColor(palette.accentColor()));
        }
    }
    // This step is taken with or without a bar, so the status line keeps its height when a job
    // finishes and its bar disappears.
    y += 8;

    p->setFont(option.font);
    const QFontMetrics fm(option.font);
    const bool failed = index.data(SubtitleJobsModel::FailedRole).toBool();
    p->setPen(toQColor(failed ? palette.errorForeground() : palette.secondaryTextColor()));
    p->drawText(QRect(left, y, fullWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(SubtitleJobsModel::StatusTextRole).toString(), Qt::ElideRight, fullWidth));
    y += fm.height() + 2;

    const QString error = index.data(SubtitleJobsModel::ErrorRole).toString();
    if (!error.isEmpty()) {
        p->setFont(small);
        p->setPen(toQColor(palette.errorForeground()));
        p->drawText(QRect(left, y, fullWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(error, Qt::ElideRight, fullWidth));
    }

    if (cancellable) {
        // The cross is inset by 9 on each side of the 28 pixel square. The area that takes the
        // click is therefore much larger than the mark drawn in it.
        const QRect x = cancelRect(option.rect).adjusted(9, 9, -9, -9);
        p->setPen(QPen(toQColor(palette.secondaryTextColor()), 1.6));
        p->drawLine(x.topLeft(), x.bottomRight());
        p->drawLine(x.topRight(), x.bottomLeft());
    }
    p->restore();
}

SubtitleJobsDialog::SubtitleJobsDialog(SubtitleGenQueue* queue, QWidget* parent)
    : QDialog(parent), m_queue(queue), m_model(new SubtitleJobsModel(this))
{
    setWindowTitle(QStringLiteral("Generating subtitles"));
    setModal(true);
    setMaximumSize(kMaxWidth, kMaxHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    m_title = new QLabel(QStringLiteral("Generating subtitles"), this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_empty = new QLabel(QStringLiteral("No subtitle generation jobs are running."), this);
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    m_empty->setPalette(muted);
    layout->addWidget(m_empty);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    // The delegate is a child of the list because setItemDelegate doesn't take ownership.
    m_list->setItemDelegate(new SubtitleJobDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // Without its own background the viewport lets the dialog's colour show in the gaps between
    // the cards.
    m_list->viewport()->setAutoFillBackground(false);
    // Mouse and tooltip events of a scroll area arrive at its viewport, not at the list, so the
    // filter has to sit there.
    m_list->viewport()->installEventFilter(this);
    // The 40 is the layout's left and right margin, 20 each. With the present constants both sides
    // come to 680.
    m_list->setMinimumWidth(std::min(kContentWidth, kMaxWidth - 40));
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_clear = new KitButton(QStringLiteral("Clear finished"), KitButton::Kind::Standard, this);
    m_cancelAll = new KitButton(QStringLiteral("Cancel all"), KitButton::Kind::Standard, this);
    m_close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Accent, this);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_cancelAll);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The queue is held by a QPointer, which turns null if the queue is destroyed first, so
        // the handlers test it at the time of the click.
        if (m_queue)
            m_queue->clearFinished();
    });
    connect(m_cancelAll, &QPushButton::clicked, this, [this] {
        if (m_queue)
            m_queue->cancelAll();
    });
    if (queue)
        connect(queue, &SubtitleGenQueue::stateChanged, this, [this] {
            if (m_queue)
                showState(m_queue->state());
        });
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] {
        // The label holds a copy of the colour in its own palette, so a theme change has to write
        // it again. The cards read the theme while painting and need just a repaint.
        QPalette p = m_empty->palette();
        p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
        m_empty->setPalette(p);
        m_list->viewport()->update();
    });
    // The elapsed times of unfinished rows grow while the dialog is open.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    // A tick repaints the viewport without touching the model. Painting asks for StatusTextRole,
    // which takes the current time, and so the texts move on.
    connect(m_clock, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    // This has to come last: showState uses the labels, the list, the buttons and the timer
    // created above. Without a queue it shows the empty state.
    showState(queue ? queue->state() : SubtitleGenQueueState());
}

void SubtitleJobsDialog::showState(const SubtitleGenQueueState& state)
{
    m_model->setEntries(state);
    int terminal = 0;
    bool cancellable = false;
    for (const SubtitleGenQueueEntry& e : state) {
        terminal += e.terminal() ? 1 : 0;
        cancellable = cancellable || subtitleJobCancellable(e);
    }
    const bool empty = state.isEmpty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_clear->setVisible(terminal > 0);
    // Terminal entries alone make it "Clear finished"; with unfinished ones beside them, "Clear
    // stopped". Of three entries with two terminal, 2 differs from 3 and the second text is used.
    m_clear->setText(terminal == state.size() ? QStringLiteral("Clear finished") : QStringLiteral("Clear stopped"));
    m_cancelAll->setVisible(cancellable);
    // The timer runs only while some entry is unfinished. For an empty queue 0 < 0 is false, so it
    // stops.
    if (terminal < state.size())
        m_clock->start();
    else
        m_clock->stop();
    // The list takes only the height it needs, and scrolls beyond the dialog's limit.
    const int rows = int(state.size());
    const int wanted = rows * (SubtitleJobDelegate::kRowHeight + SubtitleJobDelegate::kSpacing);
    // The 160 is kept for the title, buttons and margins, leaving the list at most 480. Five rows
    // need 5 x 82 = 410 and fit; six need 492, so the list stays at 480 and scrolls.
    m_list->setFixedHeight(std::min(wanted, kMaxHeight - 160));
    adjustSize();
}

bool SubtitleJobsDialog::ticking() const
{
    return m_clock->isActive();
}

QString SubtitleJobsDialog::toolTipAt(const QPoint& viewportPos) const
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    if (!index.isValid())
        return {};
    // visualRect and the event positions are both in viewport coordinates, so this holds for a
    // scrolled list too.
    if (index.data(SubtitleJobsModel::CancellableRole).toBool() &&
        SubtitleJobDelegate::cancelRect(m_list->visualRect(index)).contains(viewportPos))
        return QStringLiteral("Cancel this job");
    return index.data(SubtitleJobsModel::ErrorRole).toString();
}

bool SubtitleJobsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_list->viewport());
        // The event is consumed even when there is no tip, so the view's own tooltip handling
        // doesn't run after this.
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (index.isValid() && index.data(SubtitleJobsModel::CancellableRole).toBool() &&
            SubtitleJobDelegate::cancelRect(m_list->visualRect(index)).contains(mouse->position().toPoint())) {
            if (m_queue)
                m_queue->cancel(index.data(SubtitleJobsModel::EntryKeyRole).toString());
            // Only a release on the cross is swallowed; one elsewhere goes on to the list as
            // usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pel
