// SPDX-License-Identifier: GPL-3.0-or-later
// Long paths cut for display, and the path row that copies the whole path.
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel {
namespace {

QString ofLength(const QString& head, qsizetype length, QChar fill = QLatin1Char('x'))
{
    return head + QString(length - head.size(), fill);
}

TEST(ShortenPathForDisplay, CutsOnlyLongPathsAndKeepsTheirEnds)
{
    const QString ellipsis = QStringLiteral("\u2026");
    // Below 222 characters: whole.
    const QString short221 = ofLength(QStringLiteral("/a/b/"), 221);
    EXPECT_EQ(shortenPathForDisplay(short221), short221);
    // 222 characters in three segments: 72 first, "…", 73 last.
    const QString three = ofLength(QStringLiteral("/media/tv/"), 222);
    EXPECT_EQ(shortenPathForDisplay(three), three.left(72) + ellipsis + three.right(73));

    // Many segments: first, "…", then trailing segments while they fit in 110.
    QStringList parts{QStringLiteral("mnt")};
    for (int i = 0; i < 12; ++i)
        parts << QString(20, QChar(u'a' + i));
    const QString many = QStringLiteral("/") + parts.join(QLatin1Char('/'));
    ASSERT_GE(many.size(), 222);
    // 3 + 2, then four segments of 21 make 89; a fifth would make 110 (kept), a sixth 131.
    EXPECT_EQ(shortenPathForDisplay(many), QStringLiteral("mnt/") + ellipsis + QStringLiteral("/") +
                                               parts.mid(parts.size() - 5).join(QLatin1Char('/')));

    // The last segment stays even when it alone is over the limit.
    QStringList longLast = parts.mid(0, 6);
    longLast << QString(150, QLatin1Char('z'));
    const QString tail = QStringLiteral("/") + longLast.join(QLatin1Char('/'));
    EXPECT_EQ(shortenPathForDisplay(tail),
              QStringLiteral("mnt/") + ellipsis + QStringLiteral("/") + QString(150, QLatin1Char('z')));

    // Backslashes make a backslash result, and runs of separators count as one.
    QString windows = many;
    windows.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
    windows.remove(0, 2);
    EXPECT_TRUE(shortenPathForDisplay(windows).startsWith(QStringLiteral("mnt\\") + ellipsis + QStringLiteral("\\")));
    EXPECT_FALSE(shortenPathForDisplay(windows).contains(QLatin1Char('/')));
}

TEST(PathRow, ShowsTheShortPathWithItsDetailAndCopiesTheWholeOne)
{
    const QString path = ofLength(QStringLiteral("/srv/media/movies/"), 240);
    QWidget screen;
    auto* overlay = NoticeOverlay::install(&screen);
    auto* row = new PathRow(path, QStringLiteral("2 files"), &screen);
    screen.resize(500, 200);
    row->resize(480, 40);
    screen.show();
    EXPECT_EQ(row->shownText(), shortenPathForDisplay(path) + QStringLiteral(" \u00b7 2 files"));
    EXPECT_EQ(row->copyButton()->toolTip(), QStringLiteral("Copy path"));
    row->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    ASSERT_FALSE(overlay->bars().isEmpty());
    EXPECT_EQ(overlay->bars().back()->title(), QStringLiteral("Copied path"));

    const PathRow bare(QStringLiteral("/tmp/a"));
    EXPECT_EQ(bare.shownText(), QStringLiteral("/tmp/a"));
}

}  // namespace
}  // namespace pel
