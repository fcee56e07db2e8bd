// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ui/FileDrillControls.h"

#include "core/theme/UiScale.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QColor>
#include <QCoro/QCoroSignal>
#include <QEnterEvent>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

namespace pel::views {

// Provides a card that rises under the pointer and a dialog for choosing which files to send. In
// the card, enter and leave events run one animation, whose value m_lift drives the shadow, the
// margins and the painted outline together. In the dialog, m_chosen holds the choice: the buttons
// and row ticks change it, and refresh then writes it to the rows, the title and the send button.
// askFilesToSend opens that dialog, waits for it to end and returns the choice.
LiftCard::LiftCard(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      m_content(content),
      m_onTap(std::move(onTap)),
      m_shadow(new QGraphicsDropShadowEffect(this)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("lift-card"));
    auto* layout = new QVBoxLayout(this);
    // Room for the lift, so the content never leaves the card's box.
    layout->setContentsMargins(0, 1, 0, 0);
    // Content may be null, which leaves an empty card; otherwise the card becomes its parent and
    // deletes it with itself.
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_shadow->setColor(QColor(0, 0, 0, 0));
    m_shadow->setOffset(0, 2);
    m_shadow->setBlurRadius(8);
    setGraphicsEffect(m_shadow);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_lift = v.toDouble();
        m_shadow->setColor(QColor(0, 0, 0, int(std::lround(255 * 0.15 * m_lift))));
        // At both ends the margins add up to 1, so the content moves up a pixel and keeps its
        // height. The constructor's local layout hides the method of that name, hence the explicit
        // this.
        this->layout()->setContentsMargins(0, int(std::lround(1 - m_lift)), 0, int(std::lround(m_lift)));
        update();
    });
}

// Starts from the present lift, so a pointer that leaves halfway through the rise turns the card
// back without a jump. The way back still takes the full duration.
void LiftCard::animateTo(double target)
{
    m_animation->stop();
    m_animation->setStartValue(m_lift);
    m_animation->setEndValue(target);
    m_animation->start();
}

void LiftCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Hovering is recorded even without a tap action; only the lift depends on one.
    m_hovered = true;
    if (m_onTap)
        animateTo(1.0);
}

void LiftCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    if (m_onTap)
        animateTo(0.0);
}

void LiftCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Anything but a left release inside a card with a tap action goes on to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LiftCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = KitTheme::current().palette();
    QPainterPath card;
    // The half pixel puts the 1 px border on whole pixels. Top and bottom shift by the same
    // amount, so the height stays: in a 60 px widget the outline runs from 1.5 to 59.5 at rest and
    // from 0.5 to 58.5 when lifted.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5 + (1 - m_lift), -0.5, -0.5 - m_lift), 8, 8);
    p.fillPath(card, toQColor(palette.cardBackgroundColor()));
    p.setPen(QPen(toQColor(palette.borderColor()), 1));
    p.drawPath(card);
}

// Opens with every path chosen. Rows are added in the order of m_paths, so row i of the model is
// path i, which setChosen and refresh both rely on.
SendFilesDialog::SendFilesDialog(QStringList paths, QWidget* parent)
    : QDialog(parent), m_paths(std::move(paths)), m_model(new QStandardItemModel(this))
{
    // A path listed twice is one file to send: both rows tick together.
    for (const QString& p : std::as_const(m_paths))
        if (!m_chosen.contains(p))
            m_chosen.append(p);
    setObjectName(QStringLiteral("send-files"));
    setMaximumSize(int(uiScaleOf(parent).dimension(600)), 500);
    auto* outer = new QVBoxLayout(this);
    auto* bulk = new QHBoxLayout;
    auto* all = new KitButton(QStringLiteral("Select all"), KitButton::Kind::Standard, this);
    connect(all, &QPushButton::clicked, this, &SendFilesDialog::selectAll);
    auto* none = new KitButton(QStringLiteral("Deselect all"), KitButton::Kind::Standard, this);
    connect(none, &QPushButton::clicked, this, &SendFilesDialog::deselectAll);
    bulk->addWidget(all);
    bulk->addWidget(none);
    bulk->addStretch(1);
    outer->addLayout(bulk);
    const UiScale scale = uiScaleOf(parent);
    QFont rowFont = font();
    rowFont.setPointSizeF(scale.fontSize(12));
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    for (const QString& path : std::as_const(m_paths)) {
        // The last piece, empty for a path that ends in a separator.
        auto* item = new QStandardItem(QString(path).replace(u'\\', u'/').section(u'/', -1));
        item->setToolTip(path);
        item->setFont(rowFont);
        item->setForeground(ink);
        item->setCheckable(true);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("send-files-list"));
    m_list->setModel(m_model);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(int(std::lround(scale.space(2))));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_list, 1);
    // The ticks that refresh writes arrive here as well; the flag lets only the others through.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (!m_filling)
            setChosen(item->row(), item->checkState() == Qt::Checked);
    });
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    m_send = new KitButton(QString(), KitButton::Kind::Accent, this);
    m_send->setObjectName(QStringLiteral("send-files-send"));
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(m_send);
    outer->addLayout(actions);
    // Grows with the rows up to 500: ten rows of 20 px give 340. With no paths the row hint is
    // multiplied by zero.
    resize(maximumWidth(), std::min(500, 140 + int(m_paths.size()) * m_list->sizeHintForRow(0)));
    // Gives the send button its first text, so it has to come after m_send is made.
    refresh();
}

// Only missing paths are appended, so those already chosen keep their place in the result.
void SendFilesDialog::selectAll()
{
    for (const QString& p : std::as_const(m_paths))
        if (!m_chosen.contains(p))
            m_chosen.append(p);
    refresh();
}

void SendFilesDialog::deselectAll()
{
    m_chosen.clear();
    refresh();
}

// Rows out of range are ignored. Removing before adding keeps a path in the list once at most and
// moves a newly ticked one to the end. With the paths a, b, a, unticking row 0 also clears row 2.
void SendFilesDialog::setChosen(int row, bool on)
{
    if (row < 0 || row >= m_paths.size())
        return;
    const QString& path = m_paths[row];
    m_chosen.removeAll(path);
    if (on)
        m_chosen.append(path);
    refresh();
}

void SendFilesDialog::refresh()
{
    // Without the flag, a tick changed below would come back through itemChanged into setChosen,
    // which would reorder m_chosen and call refresh again in the middle of the loop.
    m_filling = true;
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_model->item(i)->setCheckState(m_chosen.contains(m_paths[i]) ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    const qsizetype n = m_chosen.size();
    setWindowTitle(QStringLiteral("Select files to send (%1/%2)").arg(n).arg(m_paths.size()));
    // One path reads "Send 1 file" and three read "Send 3 files"; at zero the button is turned
    // off.
    m_send->setText(QStringLiteral("Send %1 file%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    m_send->setEnabled(n > 0);
}

QCoro::Task<std::optional<QStringList>> askFilesToSend(QWidget* parent, QStringList paths)
{
    ScopedDialog<SendFilesDialog> dialog(new SendFilesDialog(std::move(paths), parent));
    const auto watch = std::make_unique<DialogEndWatch>(dialog.get());
    dialog->open();
    // Suspends only this coroutine; the event loop keeps running while the dialog is open.
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // The dialog may be gone when the coroutine resumes, so the pointer is tested before the
    // result is read.
    if (!dialog.get() || dialog->result() != QDialog::Accepted)
        co_return std::nullopt;
    // chosen() returns a reference into the dialog, so the list is copied while the dialog still
    // exists.
    const QStringList chosen = dialog->chosen();
    co_return chosen;
}

}  // namespace pel::views
