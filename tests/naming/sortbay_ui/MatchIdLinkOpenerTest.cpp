// SPDX-License-Identifier: GPL-3.0-or-later
// A match id page opens only online and only on an allowed host; otherwise
// the screen says why.
#include "core/log/Log.h"
#include "core/ui/NoticeBar.h"
#include "naming/sortbay/ui/MatchIdLinkOpener.h"
#include "tests/support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace pel;

// Runs openMatchIdLink through a table of cases with a stubbed online check and a stubbed
// launcher, then looks at three effects of each call: how often the launcher ran, whether the log
// names the refused host, and which notice the page shows. Page, services and log capture are
// built anew for each case, so no outcome carries over into the next.
TEST(MatchIdLinkOpener, OpensOnlyOnlineOnAnAllowedHostAndSaysWhyNot)
{
    struct Case {
        const char* name;
        bool online;
        const char* address;
        bool launcherAnswer;
        bool launcherThrows;
        // Counts attempts, not successes: a launcher that answers no or throws still gives 1,
        // while 0 means the call ended before reaching it.
        int launches;
        const char* title;  // the notice; empty: none
        bool blocked;       // the log names the refused host
    } cases[] = {
        {"opened", true, "https://thetvdb.com/series/x", true, false, 1, "", false},
        {"offline, even an allowed host", false, "https://thetvdb.com/series/x", true, false, 0, "Online mode is off",
         false},
        {"a host not on the list", true, "https://thetvdb.com.evil.example/x", true, false, 0, "Could not open TheTVDB",
         true},
        {"the launcher said no", true, "https://thetvdb.com/series/x", false, false, 1, "Could not open TheTVDB",
         false},
        {"the launcher failed", true, "https://thetvdb.com/series/x", false, true, 1, "Could not open TheTVDB", false},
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
        LogCapture log;
        test::await(openMatchIdLink(&page, link, services));
        EXPECT_EQ(launches, c.launches);
        // The same text is looked for in every case, so the rows with blocked false also prove
        // that it is absent. The refused host starts with the allowed name, so a mere prefix
        // comparison would let it through.
        EXPECT_EQ(log.contains(QStringLiteral("openMatchIdLink: blocked host \"thetvdb.com.evil.example\"")),
                  c.blocked);
        const QList<NoticeBar*> bars = NoticeOverlay::of(&page)->bars();
        if (QByteArray(c.title).isEmpty()) {
            EXPECT_TRUE(bars.isEmpty());
        } else {
            // Must stop the test on a wrong count, because bars[0] below needs an entry.
            ASSERT_EQ(bars.size(), 1);
            EXPECT_EQ(bars[0]->title(), QString::fromLatin1(c.title));
        }
    }
}
