// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ShellStreams.h"

namespace pel::app {

ColorF warningColor(bool darkSet)
{
    return darkSet ? ColorF::fromRgb8(0xFC, 0xD3, 0x4D) : ColorF::fromRgb8(0x92, 0x40, 0x0E);
}

ClockTicker::ClockTicker(std::chrono::milliseconds every, QObject* parent) : QObject(parent)
{
    m_timer.setInterval(every);
    // A fresh reading at each tick.
    connect(&m_timer, &QTimer::timeout, this, [this] { emit tick(QDateTime::currentDateTime()); });
    m_timer.start();
}

QMetaObject::Connection ClockTicker::subscribe(QObject* context, std::function<void(const QDateTime&)> listener)
{
    listener(QDateTime::currentDateTime());
    return connect(this, &ClockTicker::tick, context, listener);
}

}  // namespace pel::app
