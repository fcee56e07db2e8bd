// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace pel {

// The question a clean-up screen asks before it removes anything. Tests wire
// an answer; production leaves it unset and gets a dialog.
using CleanupConfirm = std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)>;

// Asks through `wired` when it is set, otherwise with a dialog over the
// screen's window offering `button` and Cancel; true when the user agreed.
QCoro::Task<bool> confirmCleanup(QWidget* screen, CleanupConfirm wired, QString title, QString text, QString button);

}  // namespace pel
