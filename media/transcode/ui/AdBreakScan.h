// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Detect ad breaks / intros" on a film or episode: what the scan says while
// it runs and when it ends, wherever it was started from.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace pel {

// Finds and stores the ad breaks of one file; gives how many were stored.
using AdBreakDetect = std::function<QCoro::Task<int>(QString path)>;

// "Detected 1 segment", "Detected 3 segments"; "No ad breaks detected" for 0.
QString adBreakResultTitle(int found);

// A notice says what runs; the scan starts when that notice goes (after its
// `introMs`, or when the user closes it). The result shows only while
// `screen` is still open; the scan itself goes on regardless.
QCoro::Task<> scanForAdBreaks(QWidget* screen, AdBreakDetect detect, QString path, int introMs = 5000);

}  // namespace pel
