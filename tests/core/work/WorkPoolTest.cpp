// SPDX-License-Identifier: GPL-3.0-or-later
// The program's blocking work and the painter's threads: a paint never waits
// for a file pass or a walk that keeps every work thread busy.

#include "core/work/PoolRun.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSemaphore>

#include <functional>
#include <thread>
#include <vector>

using namespace pel;

TEST(WorkPool, APaintIsNotHeldBehindWorkThatFillsEveryWorkThread)
{
    QSemaphore letGo;
    QSemaphore started;
    const int threads = workPool()->maxThreadCount();
    std::vector<QCoro::Task<>> held;
    const std::function<void()> hold = [&] {
        started.release();
        letGo.acquire();
    };
    for (int i = 0; i < threads; ++i)
        held.push_back(runInPool(hold));
    ASSERT_TRUE(started.tryAcquire(threads, 30000));
    // Should a paint wait for the work after all, the work ends by itself and
    // the time shows it.
    QSemaphore painted;
    std::thread safety([&] {
        if (!painted.tryAcquire(1, 5000))
            letGo.release(threads);
    });
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // A large translucent gradient: the raster painter splits such fills
    // across Qt's global pool and waits for them.
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QElapsedTimer clock;
    clock.start();
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(20, 40, 200, 120));
        gradient.setColorAt(1, QColor(200, 40, 20, 200));
        painter.fillRect(image.rect(), gradient);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, image.copy());
    }
    const qint64 took = clock.elapsed();
    painted.release();
    safety.join();
    letGo.release(threads);
    for (QCoro::Task<>& task : held)
        syncWait(std::move(task));
    EXPECT_LT(took, 2500) << "the paint waited for the work pool's jobs";
    EXPECT_NE(image.pixelColor(960, 540), QColor(Qt::white));
}
