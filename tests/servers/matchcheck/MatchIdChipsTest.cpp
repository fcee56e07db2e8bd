// SPDX-License-Identifier: GPL-3.0-or-later
// The id chips: their texts and keys, copying, and opening each chip's page
// through the one opener they are given.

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

// Hosts the chips on a real page and records what they do, so a test can click a button and then
// read the result. A click on an open button goes through the recording opener into contexts and
// opened, while a copy shows up on the clipboard and as a notice title read from the overlay. The
// page owns the chips through Qt's parent link, so the raw pointers stay valid only as long as the
// page does.
struct ChipsPage {
    ChipsPage()
    {
        page.resize(500, 300);
        overlay = NoticeOverlay::install(&page);
        auto* layout = new QVBoxLayout(&page);
        chips = new MatchIdChips(
            [this](QWidget* context, const IssueIdLink& link) {
                contexts << context;
                opened << link.address;
            },
            &page);
        layout->addWidget(chips);
        // A child of a page that was never shown reports isVisible() as false, so the later check
        // for hidden chips would pass without proving anything.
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
    QList<QWidget*> contexts;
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
    ChipsPage p;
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
    // The opener is handed the chips widget itself as context, not the button that was clicked.
    EXPECT_EQ(p.contexts, QList<QWidget*>{p.chips});
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("81189"));
    EXPECT_EQ(p.titles(), QStringList{QStringLiteral("Copied TVDB id")});

    // Empty links must hide the widget and remove the old buttons at once: no event loop runs
    // before findChild looks again. The pointers open and copy must not be used after this.
    p.chips->setLinks({});
    EXPECT_FALSE(p.chips->isVisible());
    EXPECT_EQ(p.chips->findChild<QPushButton*>(QStringLiteral("match-id-open-TVDB-81189")), nullptr);
}

TEST(MatchIdChips, WithoutAnOpenerAChipOpensNothingButStillCopies)
{
    QWidget page;
    NoticeOverlay::install(&page);
    auto* layout = new QVBoxLayout(&page);
    // With an empty opener, the click on the open button has to pass without calling anything.
    auto* chips = new MatchIdChips({}, &page);
    layout->addWidget(chips);
    chips->setLinks(matchIdLinksFor(tvIssue(), MatchIdSide::library));
    chips->findChild<QPushButton*>(QStringLiteral("match-id-open-TMDB-1396"))->click();
    chips->findChild<IconButton*>(QStringLiteral("match-id-copy-TMDB-1396"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1396"));
}

}  // namespace
}  // namespace pel::matchcheck
