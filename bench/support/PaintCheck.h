// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Paint benchmarks time a paint that happened. repaint() on a window the
// platform has not exposed yet paints nothing and returns at once, so a
// benchmark built on it alone can time an empty call without a word.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace pel::bench {

// Counts the paint events one widget receives while it lives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int count() const { return m_count; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    int m_count = 0;
};

// Shows the widget's window and lets events through until the platform has
// exposed it, for at most five seconds; false when it never was.
inline bool showExposed(QWidget* widget)
{
    QWidget* top = widget->window();
    top->show();
    QElapsedTimer clock;
    clock.start();
    const auto isExposed = [top] { return top->windowHandle() && top->windowHandle()->isExposed(); };
    while (!isExposed() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return isExposed();
}

// Paints the widget now; false when no paint reached it.
inline bool repaintNow(QWidget* widget)
{
    PaintCounter counter(widget);
    widget->repaint();
    return counter.count() > 0;
}

}  // namespace pel::bench
