// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/CleanupConfirm.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"

#include <QWidget>

namespace pel {

// Asks the user to agree to a removal and waits for the answer, either from the wired function or
// from a dialog on the screen's window.
QCoro::Task<bool> confirmCleanup(QWidget* screen, CleanupConfirm wired, QString title, QString text, QString button)
{
    if (wired) {
        const bool yes = co_await wired(screen, title, text, button);
        co_return yes;
    }
    auto* dialog = new ContentDialog(title, screen->window());
    ScopedDialog<ContentDialog> held(dialog);
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(button);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog);
    // Cancel and every other way out that is not the primary button count as no.
    co_return answer == ContentDialog::Result::Primary;
}

}  // namespace pel
