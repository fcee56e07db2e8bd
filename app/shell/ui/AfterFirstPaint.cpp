// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pel::app {

namespace after_first_paint {

// Watches one page for its first frame; the work is posted from the paint, so
// it runs in the pass after the one that drew the frame. Owned by the context:
// a page that goes before it has drawn lets the work run.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* page, QObject* context, std::function<void()> work, std::chrono::milliseconds wait)
        : QObject(context), m_work(std::move(work))
    {
        page->installEventFilter(this);
        connect(page, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { fire(); }); });
        QTimer::singleShot(wait, this, [this] { fire(); });
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        std::function<void()> work = std::move(m_work);
        deleteLater();
        if (work)
            work();
    }

    std::function<void()> m_work;
    bool m_fired = false;
};

}  // namespace after_first_paint

void runAfterFirstPaint(QWidget* page, QObject* context, std::function<void()> work, std::chrono::milliseconds wait)
{
    if (!page || !page->isVisible()) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    new after_first_paint::PaintWatch(page, context, std::move(work), wait);
}

}  // namespace pel::app
