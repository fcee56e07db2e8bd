// SPDX-License-Identifier: GPL-3.0-or-later
// A match id page opens only online and only on an allowed host; otherwise
// the screen says why.
#include "core/ui/NoticeBar.h"
#include "naming/sortbay/ui/MatchIdLinkOpener.h"
#include "tests/support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace pel;

TEST(MatchIdLinkOpener, OpensOnlyOnlineOnAnAllowedHostAndSaysWhyNot)
{
    struct Case {
        const char* name;
        bool online;
        const char* address;
        bool launcherAnswer;
        bool launcherThrows;
        int launches;
        const char* title;  // the notice; empty: none
    } cases[] = {
        {"opened", true, "https://thetvdb.com/series/x", true, false, 1, ""},
        {"offline, even an allowed host", false, "https://thetvdb.com/series/x", true, false, 0, "Online mode is off"},
        {"a host not on the list", true, "https://thetvdb.com.evil.example/x", true, false, 0,
         "Could not open TheTVDB"},
        {"the launcher said no", true, "https://thetvdb.com/series/x", false, false, 1, "Could not open TheTVDB"},
        {"the launcher failed", true, "https://thetvdb.com/series/x", false, true, 1, "Could not open TheTVDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        NoticeOverlay::install(&page);
        int launches = 0;
        MatchIdLinkServices services;
        services.onlineMode = [&c] { return c.online; };
        services.launch = [&c, &launches](QUrl) -> QCoro::Task<bool> {
            ++launches;
            if (c.launcherThrows)
                throw std::runtime_error("no browser");
            co_return c.launcherAnswer;
        };
        MatchIdLink link;
        link.site = MatchIdSite::tvdb;
        link.id = 81189;
        link.address = QUrl(QString::fromLatin1(c.address));
        test::await(openMatchIdLink(&page, link, services));
        EXPECT_EQ(launches, c.launches);
        const QList<NoticeBar*> bars = NoticeOverlay::of(&page)->bars();
        if (QByteArray(c.title).isEmpty()) {
            EXPECT_TRUE(bars.isEmpty());
        } else {
            ASSERT_EQ(bars.size(), 1);
            EXPECT_EQ(bars[0]->title(), QString::fromLatin1(c.title));
        }
    }
}
