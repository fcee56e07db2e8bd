// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ContentDialog.h"

#include "core/ui/DialogPlacement.h"
#include "core/ui/KitControls.h"
#include "core/ui/UiScaleScope.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

ContentDialog::ContentDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    // The heading shows the title; the window's own title names the program,
    // so that a decorated dialog does not say it twice.
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setAccessibleName(title);
    setModal(true);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_primary = new KitButton(QString(), KitButton::Kind::Accent, this);
    m_secondary = new KitButton(QString(), KitButton::Kind::Standard, this);
    m_close = new KitButton(tr("Close"), KitButton::Kind::Standard, this);
    m_primary->hide();
    m_secondary->hide();

    auto* outer = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_secondary);
    buttons->addWidget(m_close);
    outer->addWidget(m_title);
    outer->addLayout(m_body, 1);
    outer->addLayout(buttons);

    connect(m_primary, &QPushButton::clicked, this, [this] {
        emit primaryClicked();
        finishWith(Result::Primary);
    });
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        emit secondaryClicked();
        finishWith(Result::Secondary);
    });
    connect(m_close, &QPushButton::clicked, this, [this] { finishWith(Result::None); });

    watchUiScale(this, [this, outer, buttons](const UiScale& s) {
        const int pad = qRound(s.space(24));
        outer->setContentsMargins(pad, pad, pad, pad);
        outer->setSpacing(qRound(s.space(16)));
        buttons->setSpacing(qRound(s.space(8)));
        QFont f = m_title->font();
        f.setPointSizeF(s.fontSize(14));
        f.setBold(true);
        setScaledFont(m_title, f);
        m_scale = s;
        updateMinimumWidth();
    });
}

QString ContentDialog::title() const
{
    return m_title->text();
}

void ContentDialog::updateMinimumWidth()
{
    // A text reads in lines of a comfortable length instead of the narrow
    // column a word-wrapped label asks for (the font does not shrink with the
    // window, so neither does the line); short texts keep the base width.
    int width = qRound(m_scale.dimension(kMinimumWidth));
    if (auto* label = qobject_cast<QLabel*>(m_content.data()); label && label->wordWrap()) {
        const QFontMetrics metrics = label->fontMetrics();
        const int line = qMin(metrics.horizontalAdvance(label->text()), metrics.averageCharWidth() * kLineLength);
        width = qMax(width, line + 2 * qRound(m_scale.space(24)));
        if (const QWidget* owner = parentWidget())
            width = qMin(width, owner->window()->width() - 2 * qRound(m_scale.space(24)));
    }
    setMinimumWidth(width);
}

void ContentDialog::setFooter(QWidget* footer)
{
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout()); outer && footer) {
        footer->setParent(this);
        outer->addWidget(footer);
    }
}

void ContentDialog::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_body->addWidget(content);
    updateMinimumWidth();
}

void ContentDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const bool placed = DialogPlacement::placedByKit(this);
    const QSize before = size();
    fitHeightToWidth();
    // A height grown to the wrapped texts is centred again.
    if (placed && size() != before)
        DialogPlacement::place(this);
}

bool ContentDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // Content that changes once the dialog is open (rows that arrive, fonts
    // of the interface scale) asks for a new layout; a window's minimum size
    // ignores the height its wrapped texts need, so it is fitted here too.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitHeightToWidth();
    return handled;
}

void ContentDialog::fitHeightToWidth()
{
    // Qt sizes a window's height for its preferred width, before a maximum
    // width narrows it; wrapped texts then need more lines than that height
    // holds, so the height follows the width the dialog really got.
    if (QLayout* l = layout(); l && l->hasHeightForWidth()) {
        const int needed = l->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}

void ContentDialog::setContentText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setContent(label);
}

void ContentDialog::setPrimaryButtonText(const QString& text)
{
    m_primary->setText(text);
    m_primary->setVisible(!text.isEmpty());
}

void ContentDialog::setSecondaryButtonText(const QString& text)
{
    m_secondary->setText(text);
    m_secondary->setVisible(!text.isEmpty());
}

void ContentDialog::setCloseButtonText(const QString& text)
{
    m_close->setText(text);
    m_close->setVisible(!text.isEmpty());
}

void ContentDialog::setPrimaryEnabled(bool enabled)
{
    m_primary->setEnabled(enabled);
}

void ContentDialog::finishWith(Result r)
{
    m_result = r;
    done(r == Result::None ? QDialog::Rejected : QDialog::Accepted);
}

}  // namespace pel
