// SPDX-License-Identifier: GPL-3.0-or-later
// The id chips: their texts and keys, copying in every mode, and opening
// only the sites' pages and only online.

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "servers/matchcheck/ui/MatchIdChips.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

struct ChipsPage {
    explicit ChipsPage(bool online)
    {
        page.resize(500, 300);
        overlay = NoticeOverlay::install(&page);
        auto* layout = new QVBoxLayout(&page);
        chips = new MatchIdChips(MatchIdOpening{[this] { return onlineNow; },
                                                [this](const QString& url) {
                                                    opened << url;
                                                    return true;
                                                }},
                                 &page);
        onlineNow = online;
        layout->addWidget(chips);
        page.show();
    }
    QStringList titles() const
    {
        QStringList out;
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
        return out;
    }
    QWidget page;
    NoticeOverlay* overlay = nullptr;
    MatchIdChips* chips = nullptr;
    bool onlineNow = true;
    QStringList opened;
};

ServerMatchIssue tvIssue()
{
    ServerMatchIssue issue;
    issue.localSeason = 2;
    issue.localTvdbId = 81189;
    issue.localTmdbId = 1396;
    return issue;
}

TEST(MatchIdChips, ALibraryShowChipOpensAndCopies)
{
    ChipsPage p(true);
    p.chips->setLinks(matchIdLinksFor(tvIssue(), MatchIdSide::library));
    auto* open = p.chips->findChild<QPushButton*>(QStringLiteral("match-id-open-TVDB-81189"));
    auto* copy = p.chips->findChild<IconButton*>(QStringLiteral("match-id-copy-TVDB-81189"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("TVDB 81189"));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Open this show on TheTVDB"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy the TVDB id"));
    open->click();
    EXPECT_EQ(p.opened, QStringList{QStringLiteral("https://thetvdb.com/dereferrer/series/81189")});
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("81189"));
    EXPECT_EQ(p.titles(), QStringList{QStringLiteral("Copied TVDB id")});

    p.chips->setLinks({});
    EXPECT_FALSE(p.chips->isVisible());
    EXPECT_EQ(p.chips->findChild<QPushButton*>(QStringLiteral("match-id-open-TVDB-81189")), nullptr);
}

TEST(MatchIdChips, OfflineOpensNothingButStillCopies)
{
    ChipsPage p(false);
    p.chips->setLinks(matchIdLinksFor(tvIssue(), MatchIdSide::library));
    p.chips->findChild<QPushButton*>(QStringLiteral("match-id-open-TMDB-1396"))->click();
    EXPECT_TRUE(p.opened.isEmpty());
    EXPECT_EQ(p.titles(), QStringList{QStringLiteral("Online mode is off")});
    p.chips->findChild<IconButton*>(QStringLiteral("match-id-copy-TMDB-1396"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1396"));
}

TEST(MatchIdChips, AnAddressOffTheSitesIsNotOpened)
{
    ChipsPage p(true);
    QWidget* context = p.chips;
    openMatchIdLink(
        context, IssueIdLink{MatchIdSite::tmdb, 5, MatchIdKind::movie, QStringLiteral("https://evil.example/movie/5")},
        MatchIdOpening{{}, [&p](const QString& url) {
                           p.opened << url;
                           return true;
                       }});
    EXPECT_TRUE(p.opened.isEmpty());
    EXPECT_EQ(p.titles(), QStringList{QStringLiteral("Could not open TMDB")});
}

}  // namespace
}  // namespace pel::matchcheck
