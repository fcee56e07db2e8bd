// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>

namespace pel::security_test {

// Turns the event loop until `done` or five seconds pass.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The modal dialog now open, after waiting for it.
inline ContentDialog* openDialog()
{
    ContentDialog* found = nullptr;
    spinUntil([&] {
        found = qobject_cast<ContentDialog*>(QApplication::activeModalWidget());
        return found != nullptr;
    });
    return found;
}

// Types into the dialog's first line field and presses a button.
enum class Press { primary, close };
inline QString answerDialog(const QString& typed, Press press)
{
    ContentDialog* d = openDialog();
    if (!d)
        return QStringLiteral("<no dialog>");
    const QString title = d->title();
    if (auto* field = d->findChild<QLineEdit*>())
        field->setText(typed);
    (press == Press::primary ? d->primaryButton() : d->closeButton())->click();
    spinUntil([d] { return QApplication::activeModalWidget() != d; });
    return title;
}

}  // namespace pel::security_test
