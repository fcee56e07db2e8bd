// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/sortbay/ShowMappingPanel.h"

#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>

using namespace pel;

namespace {

// Checks what ShowMappingPanel sends to its search function, when it counts as searching and what
// becomes of an answer that comes late. HeldSearch supplies that function and keeps its promise
// open until the test calls answer, so the state between question and answer can be examined. This
// coroutine turns the promise's future into the task the function returns.
QCoro::Task<JsonList> answerOf(QFuture<JsonList> future)
{
    const JsonList found = co_await future;
    co_return found;
}

// A search that answers when the test says so, noting what it was asked.
struct HeldSearch {
    // Both members are shared pointers because the returned function captures copies of them. What
    // that function appends must show up in the test's own object, and answer must finish the same
    // promise.
    std::shared_ptr<QPromise<JsonList>> promise = std::make_shared<QPromise<JsonList>>();
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    ShowMappingPanel::Search function() const
    {
        return [promise = promise, asked = asked](QString text, QString kind) {
            asked->append(text + QLatin1Char('|') + kind);
            promise->start();
            return answerOf(promise->future());
        };
    }
    void answer(JsonList shows) const
    {
        promise->addResult(std::move(shows));
        promise->finish();
    }
};

JsonList twoShows()
{
    Json a = Json::object();
    a["name"] = "Example Show";
    Json b = Json::object();
    b["name"] = "Example Show (US)";
    return {a, b};
}

}  // namespace

TEST(ShowMappingSearch, BlanksSearchNothingAndATrimmedTextSearchesTvOnce)
{
    HeldSearch search;
    ShowMappingPanel panel(search.function());
    panel.setSearchText(QStringLiteral("   "));
    panel.searchShows();
    EXPECT_TRUE(search.asked->isEmpty());
    EXPECT_FALSE(panel.searching());

    panel.setSearchText(QStringLiteral("  Example Show "));
    panel.searchShows();
    EXPECT_TRUE(panel.searching());
    // The two blanks in front and the one behind are gone, and the kind asked for is TV.
    EXPECT_EQ(*search.asked, QStringList{QStringLiteral("Example Show|TV")});
    search.answer(twoShows());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.searching(), 10000);
    ASSERT_EQ(panel.results().size(), 2);
    EXPECT_EQ(panel.results()[1]["name"].get<std::string>(), "Example Show (US)");

    // Blanks later leave the earlier results in place.
    panel.setSearchText(QStringLiteral(" "));
    // The blank text is dropped before the search function is called, so the count of questions
    // stays at one.
    panel.searchShows();
    EXPECT_EQ(panel.results().size(), 2);
    EXPECT_EQ(search.asked->size(), 1);
}

TEST(ShowMappingSearch, APanelClosedDuringTheSearchTakesNoAnswer)
{
    HeldSearch search;
    int changes = 0;
    {
        // The inner block destroys the panel while its search is still unanswered. The one change
        // counted inside it comes from the start of the search.
        ShowMappingPanel panel(search.function());
        panel.setSearchText(QStringLiteral("Example"));
        QObject::connect(&panel, &ShowMappingPanel::changed, [&changes] { ++changes; });
        panel.searchShows();
        EXPECT_EQ(changes, 1);
    }
    search.answer(twoShows());
    // The answer resumes its coroutine through pending events, so they are drained before the
    // count can prove that nothing more was signalled.
    test::drainPendingWork();
    EXPECT_EQ(changes, 1);
}
