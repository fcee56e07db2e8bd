// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The home-media browser's actions on chosen rows: putting them back among the
// TV shows and films.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class QWidget;

namespace pel {

class VtbController;

// "Put back 1 file", "Put back 3 files".
QString putBackNoticeTitle(int count);
QString putBackNoticeText();

// Puts the rows back and, while `view` is still shown, says how many.
// A failure reaches the caller without a notice.
QCoro::Task<> putBackInLibrary(QWidget* view, VtbController* controller, QList<qint64> ids);

}  // namespace pel
