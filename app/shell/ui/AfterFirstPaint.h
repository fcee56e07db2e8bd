// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

namespace pel::app {

// Runs `work` in an event-loop turn of its own once `page` has drawn its first
// frame, so that what follows a page's making (its text, the dialogs over it,
// freeing the page it replaced) never lengthens the turn that first shows it.
// A page that is not on screen, or draws nothing within `wait` (a covered
// window, a platform without a display), or that goes first, does not hold
// the work back. The work is dropped when `context` (required) goes first.
void runAfterFirstPaint(QWidget* page, QObject* context, std::function<void()> work,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(100));

}  // namespace pel::app
