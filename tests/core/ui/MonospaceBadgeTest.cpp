// SPDX-License-Identifier: GPL-3.0-or-later
// The monospace badge: its face, padding and corner at the reference window
// and at the smallest one, and what it paints.
#include "core/theme/UiScale.h"
#include "core/ui/MonospaceBadge.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(MonospaceBadge, LookFollowsTheInterfaceScale)
{
    const MonospaceBadgeLook look = monospaceBadgeLook(UiScale{});
    EXPECT_TRUE(QFontInfo(look.font).fixedPitch()) << look.font.family().toStdString();
    EXPECT_DOUBLE_EQ(look.font.pointSizeF(), 10);
    EXPECT_EQ(look.font.weight(), QFont::DemiBold);
    EXPECT_EQ(look.padX, 5);
    EXPECT_EQ(look.padY, 1);
    EXPECT_DOUBLE_EQ(look.radius, 3);

    // The smallest window shrinks type, padding and corner alike.
    const MonospaceBadgeLook small = monospaceBadgeLook(UiScale{UiScale::kMinWidth, UiScale::kMinHeight, 1.0});
    EXPECT_LT(small.font.pointSizeF(), 10);
    EXPECT_LT(small.padX, 5);
    EXPECT_LT(small.radius, 3);
    EXPECT_EQ(small.font.weight(), QFont::DemiBold);
}

TEST(MonospaceBadge, PaintsTheTextOnARoundedGround)
{
    const QColor ink(20, 120, 40);
    const QColor ground(200, 230, 205);
    MonospaceBadge badge(QStringLiteral("87%"), ink, ground);
    const MonospaceBadgeLook& look = badge.look();
    const QFontMetrics m(look.font);
    EXPECT_EQ(badge.sizeHint(),
              QSize(m.horizontalAdvance(QStringLiteral("87%")) + 2 * look.padX, m.height() + 2 * look.padY));

    badge.resize(badge.sizeHint());
    QImage image(badge.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside the left padding, half way down: the ground.
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), ground);
    // The corner is cut by the rounding.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = look.padX; x < image.width() - look.padX && !inked; ++x)
            inked = image.pixelColor(x, y) == ink;
    EXPECT_TRUE(inked);

    // A transparent ground paints only the text.
    badge.setColors(ink, Qt::transparent);
    image.fill(Qt::transparent);
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(2, image.height() / 2).alpha(), 0);

    badge.setText(QStringLiteral("avg 100%"));
    EXPECT_EQ(badge.sizeHint().width(), m.horizontalAdvance(QStringLiteral("avg 100%")) + 2 * look.padX);
}

}  // namespace
}  // namespace pel
