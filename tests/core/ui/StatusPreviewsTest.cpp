// SPDX-License-Identifier: GPL-3.0-or-later
// The colour previews and small shared pieces: status colours by exact text,
// the server kind icons, the logo's word mark and the licence capitaliser.
#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "core/ui/StatusPreviews.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(StatusPreviews, StatusColoursFollowTheExactStatusText)
{
    const AppPalette& p = KitTheme::current().palette();
    const QColor orange(0xE6, 0x86, 0x19);
    const QColor purple(0x9B, 0x59, 0xB6);
    const struct {
        const char* status;
        QColor colour;
    } cases[] = {
        {"Ready", toQColor(p.successForeground())},
        {"Local Ready", orange},
        {"Review", orange},
        {"Ambiguous", purple},
        {"No Action", toQColor(p.infoTintColor())},
        {"Duplicate", toQColor(p.versionConflictForeground())},
        {"Version Conflict", toQColor(p.versionConflictForeground())},
        {"Error", toQColor(p.errorForeground())},
        {"Conflict", toQColor(p.errorForeground())},
        // Case counts: "ready" is some other text.
        {"ready", toQColor(p.mutedTextColor())},
        {"", toQColor(p.mutedTextColor())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renameStatusColor(p, QString::fromLatin1(c.status)), c.colour) << c.status;
}

TEST(StatusPreviews, ServerKindsShareIconsAsTheirServersDo)
{
    EXPECT_EQ(ServerKindRow::iconNameFor(QStringLiteral("emby")),
              ServerKindRow::iconNameFor(QStringLiteral("jellyfin")));
    EXPECT_NE(ServerKindRow::iconNameFor(QStringLiteral("plex")),
              ServerKindRow::iconNameFor(QStringLiteral("jellyfin")));
    EXPECT_NE(ServerKindRow::iconNameFor(QStringLiteral("tautulli")),
              ServerKindRow::iconNameFor(QStringLiteral("plex")));
    EXPECT_EQ(ServerKindRow::iconNameFor(QStringLiteral("kodi")), QStringLiteral("server"));

    int taps = 0;
    ServerKindRow row(QStringLiteral("plex"), QStringLiteral("Plex Media Server"), [&taps] { ++taps; });
    row.resize(row.sizeHint());
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(StatusPreviews, TheWordMarkStaysBetweenTwelveAndTwentyTwoPoints)
{
    EXPECT_DOUBLE_EQ(AppLogo::wordMarkPoints(20), 12.0);
    EXPECT_DOUBLE_EQ(AppLogo::wordMarkPoints(40), 0.38 * 40);
    EXPECT_DOUBLE_EQ(AppLogo::wordMarkPoints(80), 22.0);
    const AppLogo bare(QPixmap(), 48, false);
    EXPECT_EQ(bare.sizeHint(), QSize(48, 48));
    const AppLogo marked(QPixmap(), 48, true);
    EXPECT_GT(marked.sizeHint().width(), 48 + 12);
}

TEST(StatusPreviews, OnlyALeadingLowerCaseLetterIsCapitalised)
{
    const std::pair<const char*, const char*> cases[] = {
        {"apache-2.0", "Apache-2.0"}, {"MIT", "MIT"}, {"", ""}, {"1st licence", "1st licence"}, {" mit", " mit"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(capitalizeFirstLetter(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(capitalizeFirstLetter(QStringLiteral("élan")), QStringLiteral("élan"));
}

TEST(StatusPreviews, ASelectedPreviewRowIsMarked)
{
    QueuePreviewRow selected(QStringLiteral("Movie.2024.mkv"), QStringLiteral("Review"), true);
    QueuePreviewRow plain(QStringLiteral("Show.S01E01.mkv"), QStringLiteral("Ready"), false);
    EXPECT_TRUE(selected.isSelected());
    EXPECT_FALSE(plain.isSelected());
    EXPECT_TRUE(selected.styleSheet().contains(QLatin1String("2px")));
    EXPECT_TRUE(plain.styleSheet().contains(QLatin1String("1px")));
    const QList<StatusBadge*> badges = selected.findChildren<StatusBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.front()->text(), QStringLiteral("Review"));
}

}  // namespace
}  // namespace pel
