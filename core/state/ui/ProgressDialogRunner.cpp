// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/ui/ProgressDialogRunner.h"

#include "core/ui/ProgressRing.h"
#include "core/work/PreciseDeadline.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pel {

ProgressDialog::ProgressDialog(const QString& message, QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    auto* row = new QHBoxLayout(this);
    auto* ring = new ProgressRing(this);
    ring->setValue(std::nullopt);
    m_label = new QLabel(message, this);
    m_label->setWordWrap(true);
    row->addWidget(ring);
    row->addWidget(m_label, 1);
}

QString ProgressDialog::message() const
{
    return m_label->text();
}

void ProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_shownOver = parentWidget() ? parentWidget()->window() : nullptr;
    emit firstShown();
}

namespace progress_detail {

ProgressDialog* openProgressDialog(const QString& message, QWidget* context)
{
    auto* dialog = new ProgressDialog(message, context ? context->window() : nullptr);
    dialog->open();
    return dialog;
}

QCoro::Task<> closeProgressDialog(QPointer<ProgressDialog> dialog, QPointer<QWidget> context,
                                  std::chrono::milliseconds limit)
{
    if (dialog && !dialog->wasShown())
        co_await signalWithin(dialog.data(), &ProgressDialog::firstShown, limit);
    if (!dialog)
        co_return;
    if (dialog->wasShown() && context) {
        dialog->done(QDialog::Accepted);
        dialog->deleteLater();
        co_return;
    }
    // Never shown: drop it so that it cannot appear later over a finished task.
    dialog->deleteLater();
}

}  // namespace progress_detail

}  // namespace pel
