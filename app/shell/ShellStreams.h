// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/ColorF.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pel::app {

// The warning colour of the dark or the light colour set.
ColorF warningColor(bool darkSet);

// Local time once a minute for views that depend on the time of day; a new
// listener gets the current time at once.
class ClockTicker : public QObject {
    Q_OBJECT
public:
    explicit ClockTicker(std::chrono::milliseconds every = std::chrono::minutes(1), QObject* parent = nullptr);
    // Calls `listener` now and on every tick while `context` lives.
    QMetaObject::Connection subscribe(QObject* context, std::function<void(const QDateTime&)> listener);

signals:
    void tick(const QDateTime& now);

private:
    QTimer m_timer;
};

}  // namespace pel::app
