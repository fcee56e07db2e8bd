// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AwaitedDialog.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <memory>

namespace pel {

// Turns a dialog's closing or its deletion into one signal and suspends a coroutine on it until
// the result can be read.
DialogEndWatch::DialogEndWatch(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, &DialogEndWatch::ended);
    connect(dialog, &QObject::destroyed, this, &DialogEndWatch::ended);
}

QCoro::Task<ContentDialog::Result> askAwaited(ContentDialog* dialog)
{
    QPointer<ContentDialog> guard(dialog);
    auto watch = std::make_unique<DialogEndWatch>(dialog);
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // Deletion also ends the wait, so the result is read only while the guard still holds.
    if (!guard)
        co_return ContentDialog::Result::None;
    const ContentDialog::Result result = guard->result();
    co_return result;
}

}  // namespace pel
