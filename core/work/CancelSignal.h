// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace pel {

// A job's stop request: fires at most once, so a listener never hears two.
class CancelSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

}  // namespace pel
