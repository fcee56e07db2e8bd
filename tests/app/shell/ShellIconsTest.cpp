// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/ShellIcons.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// The mark drawn straight onto a pixmap on this thread, as each paint once did.
QImage markDrawnHere(int size, qreal dpr)
{
    productMarkPixmap(1);  // makes the icons' resources known
    QFile file(QStringLiteral(":/pel/shell-icons/logo.svg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(dpr);
    QSvgRenderer renderer(file.readAll());
    QPainter painter(&pm);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return pm.toImage();
}

struct MarkSize {
    int size;
    qreal dpr;
    bool ahead;  // asked for before the first paint
};

// Drawn ahead on the pool or on demand at the first paint, a mark has the
// pixels of one drawn in place, for its own size and ratio, and is kept.
TEST(ProductMarkPixmaps, DrawnAheadOrOnDemandMatchADrawingInPlace)
{
    const QList<MarkSize> marks{{25, 1.0, true}, {42, 1.0, true},  {42, 2.0, true}, {128, 1.0, true},
                                {30, 1.5, true}, {26, 1.0, false}, {43, 2.0, false}};
    for (const MarkSize& m : marks)
        if (m.ahead)
            prepareProductMarks({m.size}, m.dpr);
    test::drainPendingWork();
    for (const MarkSize& m : marks) {
        SCOPED_TRACE(testing::Message() << m.size << "@" << m.dpr);
        EXPECT_EQ(productMarkDrawn(m.size, m.dpr), m.ahead);
        const QPixmap mark = productMarkPixmap(m.size, m.dpr);
        EXPECT_EQ(mark.size(), QSize(m.size, m.size) * m.dpr);
        EXPECT_EQ(mark.devicePixelRatio(), m.dpr);
        const QImage expected = markDrawnHere(m.size, m.dpr);
        EXPECT_EQ(mark.toImage().convertToFormat(expected.format()), expected);
        EXPECT_TRUE(productMarkDrawn(m.size, m.dpr));
        EXPECT_EQ(productMarkPixmap(m.size, m.dpr).cacheKey(), mark.cacheKey());
    }
}

}  // namespace
}  // namespace pel::app
