// SPDX-License-Identifier: GPL-3.0-or-later
// The colour previews and small shared pieces: status colours by exact text,
// the server kind icons, the logo's word mark, the licence capitaliser, the
// option and choice cards and the copied details of an unreachable folder.
#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/StatusPreviews.h"

#include <QClipboard>
#include <QGuiApplication>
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
        {"Ready", toQColor(p.successTextColor())},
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

TEST(StatusPreviews, FolderDetailsCarryTheSystemMessageOnlyWhenThereIsOne)
{
    FolderIssue issue{QStringLiteral("Movies"), QStringLiteral("/mnt/nas/movies"), QStringLiteral("Not mounted"),
                      QStringLiteral("The share is not mounted right now."), std::nullopt};
    const QString three = folderIssueDetails(issue);
    EXPECT_EQ(three, QStringLiteral("Movies\n/mnt/nas/movies\nNot mounted. The share is not mounted right now."));
    issue.systemMessage = QString();
    EXPECT_EQ(folderIssueDetails(issue), three);
    issue.systemMessage = QStringLiteral("No such file or directory");
    EXPECT_EQ(folderIssueDetails(issue), three + QStringLiteral("\nSystem message: No such file or directory"));

    QWidget screen;
    auto* overlay = NoticeOverlay::install(&screen);
    screen.resize(400, 300);
    screen.show();
    copyFolderIssueDetails(&screen, issue);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), folderIssueDetails(issue));
    ASSERT_FALSE(overlay->bars().isEmpty());
    EXPECT_EQ(overlay->bars().back()->title(), QStringLiteral("Copied details"));
}

TEST(StatusPreviews, AnOptionCardRunsItsTapAndShowsItsSelection)
{
    int taps = 0;
    OptionCard card(QStringLiteral("folder"), QStringLiteral("On this machine"), QStringLiteral("Fastest scans"), false,
                    [&taps] { ++taps; });
    card.resize(360, card.heightForWidth(360));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.title(), QStringLiteral("On this machine"));
    EXPECT_DOUBLE_EQ(card.selectedLook(), 0.0);
    // A press on a label inside the card is the card's.
    QLabel* description = card.findChildren<QLabel*>().at(2);
    QTest::mouseClick(&card, Qt::LeftButton, {}, description->geometry().center());
    EXPECT_EQ(taps, 1);
    card.setSelected(true);
    EXPECT_TRUE(card.isSelected());
    QTRY_VERIFY(card.selectedLook() == 1.0);
    card.setSelected(false);
    QTRY_VERIFY(card.selectedLook() == 0.0);

    // A long description wraps: the card grows taller as it narrows.
    OptionCard wordy(QStringLiteral("info"), QStringLiteral("Title"),
                     QStringLiteral("A description long enough to need several lines once the card is narrow."), true,
                     {});
    EXPECT_GT(wordy.heightForWidth(220), wordy.heightForWidth(800));
    EXPECT_DOUBLE_EQ(wordy.selectedLook(), 1.0);
}

TEST(StatusPreviews, AChoiceCardListsItsPointsUnderTheirHeadings)
{
    int presses = 0;
    ChoiceCard card({QStringLiteral("rename"),
                     QStringLiteral("Smart renaming"),
                     QStringLiteral("PEL names it."),
                     {QStringLiteral("Messy names"), QStringLiteral("Tom & Jerry <b>")},
                     {QStringLiteral("Looks each file up")},
                     QStringLiteral("Choose a folder"),
                     QStringLiteral("or drag files in")},
                    [&presses] { ++presses; });
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_LT(all.indexOf(QLatin1String("USE THIS WHEN")), all.indexOf(QLatin1String("Messy names")));
    EXPECT_LT(all.indexOf(QLatin1String("Messy names")), all.indexOf(QLatin1String("WHAT IT DOES")));
    EXPECT_LT(all.indexOf(QLatin1String("WHAT IT DOES")), all.indexOf(QLatin1String("Looks each file up")));
    // A point is shown as typed, never read as markup.
    EXPECT_TRUE(all.contains(QLatin1String("Tom &amp; Jerry &lt;b&gt;")));
    EXPECT_TRUE(all.contains(QLatin1String("or drag files in")));
    EXPECT_EQ(card.button()->text(), QStringLiteral("Choose a folder"));
    card.button()->click();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace pel
