// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker's id chips open through the Sortbay's one match-id link
// opener: the same host list, the same refusal line, the online-mode switch.

#include "app/composition/ui/MatchIdOpening.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// Runs the opener made by matchIdOpening over three cases and checks its two outcomes side by
// side: whether the launcher was given the address, and which notice appeared on the page. The
// launcher passed in only records addresses, so no browser starts. Each case has its own
// preferences, page and log capture, so nothing carries over to the next.
TEST(MatchIdOpening, AChipGoesThroughTheOneOpener)
{
    struct Case {
        const char* name;
        bool online;
        const char* address;
        const char* title;  // the notice; empty: none
        bool launched;
    } cases[] = {
        {"an allowed page", true, "https://www.themoviedb.org/movie/603", "", true},
        {"a host off the list", true, "https://evil.example/movie/603", "Could not open TMDB", false},
        {"online mode off", false, "https://www.themoviedb.org/movie/603", "Online mode is off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences settings;
        test::await(BoolPreference("use_online_mode").store(settings, c.online));
        QStringList launched;
        const matchcheck::MatchIdOpening open =
            matchIdOpening(settings, [&launched](QUrl address) -> QCoro::Task<bool> {
                launched << address.toString();
                co_return true;
            });
        QWidget page;
        NoticeOverlay* overlay = NoticeOverlay::install(&page);
        LogCapture log;
        open(&page,
             matchcheck::IssueIdLink{MatchIdSite::tmdb, 603, MatchIdKind::movie, QString::fromLatin1(c.address)});
        // The launcher is a coroutine and its end is not awaited here, so pending work is run
        // before the launches, the log and the notices are read.
        test::drainPendingWork();
        EXPECT_EQ(launched.isEmpty(), !c.launched);
        // The blocked-host line is tied to the host alone: with online mode off the allowed
        // address launches nothing either, yet must not be logged as blocked.
        EXPECT_EQ(log.contains(QStringLiteral("openMatchIdLink: blocked host \"evil.example\"")),
                  QByteArray(c.address).contains("evil"));
        QStringList titles;
        for (NoticeBar* bar : overlay->bars())
            titles << bar->title();
        EXPECT_EQ(titles, QByteArray(c.title).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(c.title)});
    }
}

}  // namespace
}  // namespace pel::app
