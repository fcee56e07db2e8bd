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
#include <QVBoxLayout>

#include <cmath>

namespace pel {

QString subtitleJobStatusText(const SubtitleGenQueueEntry& e)
{
    using S = SubtitleGenRunStatus;
    const QString language =
        e.request.languageLabel.isEmpty() ? QString() : e.request.languageLabel + QStringLiteral(" · ");
    if (e.cancelRequested && !e.terminal())
        return language + QStringLiteral("Cancelling…");
    switch (e.status) {
        case S::queued: return language + QStringLiteral("Waiting to start");
        case S::starting: return language + e.stageText.value_or(QStringLiteral("Starting…"));
        case S::downloading:
            return language + QStringLiteral("Downloading the speech model… %1%")
                                  .arg(int(std::lround(std::clamp(e.downloadFraction, 0.0, 1.0) * 100)));
        case S::running:
            if (e.stageText)
                return language + *e.stageText;
            if (e.currentChunk && e.totalChunks > 0)
                return language +
                       QStringLiteral("Transcribing part %1 of %2").arg(*e.currentChunk + 1).arg(e.totalChunks);
            return language + QStringLiteral("Transcribing…");
        case S::completed: return language + QStringLiteral("Subtitle saved beside the video");
        case S::failed:
            return language + QStringLiteral("Failed: ") + e.message.value_or(QStringLiteral("unknown error"));
        case S::cancelled: return language + QStringLiteral("Cancelled");
    }
    return {};
}

bool subtitleJobCancellable(const SubtitleGenQueueEntry& e)
{
    return !e.terminal() && !e.cancelRequested;
}

void SubtitleJobsModel::setEntries(SubtitleGenQueueState entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int SubtitleJobsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SubtitleJobsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SubtitleGenQueueEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.request.label;
        case EntryKeyRole: return e.key;
        case StatusTextRole: return subtitleJobStatusText(e);
        case FractionRole:
            if (e.status == SubtitleGenRunStatus::downloading)
                return e.downloadFraction;
            if (e.status == SubtitleGenRunStatus::completed)
                return 1.0;
            return e.totalChunks > 0 ? double(e.chunksDone) / double(e.totalChunks) : 0.0;
        case CancellableRole: return subtitleJobCancellable(e);
        case FailedRole: return e.status == SubtitleGenRunStatus::failed;
        default: return {};
    }
}

QRect SubtitleJobDelegate::cancelRect(const QRect& row)
{
    const QRect card = row.adjusted(0, 0, 0, -kSpacing);
    return QRect(card.right() - 12 - 28, card.center().y() - 14, 28, 28);
}

QSize SubtitleJobDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight + kSpacing);
}

void SubtitleJobDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppPalette& palette = KitTheme::current().palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kSpacing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(path, toQColor(palette.cardBackgroundColor()));
    p->setPen(toQColor(palette.borderColor()));
    p->drawPath(path);

    const bool cancellable = index.data(SubtitleJobsModel::CancellableRole).toBool();
    const int right = cancellable ? cancelRect(option.rect).left() - 8 : card.right() - 12;
    const QRect text(card.left() + 12, card.top() + 8, right - card.left() - 12, card.height() - 16);

    QFont title = option.font;
    title.setWeight(QFont::DemiBold);
    p->setFont(title);
    p->setPen(toQColor(palette.primaryTextColor()));
    const QFontMetrics tm(title);
    p->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width()));

    p->setFont(option.font);
    const QFontMetrics fm(option.font);
    const bool failed = index.data(SubtitleJobsModel::FailedRole).toBool();
    p->setPen(toQColor(failed ? palette.errorForeground() : palette.secondaryTextColor()));
    const int statusTop = text.top() + tm.height() + 2;
    p->drawText(QRect(text.left(), statusTop, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(SubtitleJobsModel::StatusTextRole).toString(), Qt::ElideRight, text.width()));

    const double fraction = std::clamp(index.data(SubtitleJobsModel::FractionRole).toDouble(), 0.0, 1.0);
    const QRectF bar(text.left(), card.bottom() - 10, text.width(), 4);
    QPainterPath track;
    track.addRoundedRect(bar, 2, 2);
    p->fillPath(track, toQColor(palette.subtleFillColor()));
    if (fraction > 0) {
        QPainterPath done;
        done.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2, 2);
        p->fillPath(done, toQColor(failed ? palette.errorForeground() : palette.accentColor()));
    }

    if (cancellable) {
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
    m_list->setItemDelegate(new SubtitleJobDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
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
        QPalette p = m_empty->palette();
        p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
        m_empty->setPalette(p);
        m_list->viewport()->update();
    });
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
    m_clear->setText(terminal == state.size() ? QStringLiteral("Clear finished") : QStringLiteral("Clear stopped"));
    m_cancelAll->setVisible(cancellable);
    // The list takes only the height it needs, and scrolls beyond the dialog's limit.
    const int rows = int(state.size());
    const int wanted = rows * (SubtitleJobDelegate::kRowHeight + SubtitleJobDelegate::kSpacing);
    m_list->setFixedHeight(std::min(wanted, kMaxHeight - 160));
    adjustSize();
}

bool SubtitleJobsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (index.isValid() && index.data(SubtitleJobsModel::CancellableRole).toBool() &&
            SubtitleJobDelegate::cancelRect(m_list->visualRect(index)).contains(mouse->position().toPoint())) {
            if (m_queue)
                m_queue->cancel(index.data(SubtitleJobsModel::EntryKeyRole).toString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pel
