// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

#include "core/log/Log.h"
#include "naming/engine/ChosenNames.h"
#include "naming/engine/ChosenNamesFeed.h"

using namespace pel;

namespace {

ChosenNameRow row(qint64 id, const char* kind, std::optional<qint64> tvdb, std::optional<qint64> tmdb, const char* name)
{
    return {id, QString::fromLatin1(kind), tvdb, tmdb, QString::fromUtf8(name)};
}

}  // namespace

TEST(ChosenNames, Lookup)
{
    const ChosenNames names(
        {row(1, "show", 100, std::nullopt, "Doctor Who (2005)"), row(2, "show", std::nullopt, 57243, "Second"),
         row(3, "movie", 0, -5, "Zero"), row(4, "other", 7, 7, "Ignored"), row(5, "show", 999, 60000, "Tied")},
        {});
    EXPECT_EQ(names.lookup(QStringLiteral("show"), std::nullopt, 100)->id, 1);
    EXPECT_EQ(names.lookup(QStringLiteral("show"), 57243, 999)->id, 5);           // the TVDB id is looked up first
    EXPECT_EQ(names.lookup(QStringLiteral("show"), 57243, 12345)->id, 2);         // hit has no TVDB id
    EXPECT_EQ(names.lookup(QStringLiteral("show"), 60000, 12345), std::nullopt);  // ids disagree
    EXPECT_EQ(names.lookup(QStringLiteral("movie"), -5, 0), std::nullopt);
    EXPECT_EQ(names.lookup(QStringLiteral("movie"), std::nullopt, 100), std::nullopt);
    EXPECT_EQ(names.rows().size(), 4);
    EXPECT_EQ(names.showName(100, std::nullopt), QStringLiteral("Doctor Who (2005)"));
}

TEST(ChosenNames, Clashes)
{
    LibraryNameIndex index;
    index.shows.append({QStringLiteral("Office"), std::nullopt, 2, {QStringLiteral("/tv/Office")}});
    index.shows.append({QStringLiteral("The Office"), std::nullopt, 1, {QStringLiteral("/tv/TheOffice")}});
    const QList<ChosenNameRow> rows{row(10, "show", 1, std::nullopt, "The Office")};
    ChosenNames names = buildChosenNames(index, rows);
    EXPECT_EQ(names.clashes().value(10), QStringLiteral("Office"));
    EXPECT_FALSE(names.showName(1, std::nullopt));
    EXPECT_TRUE(names.lookup(QStringLiteral("show"), std::nullopt, 1));

    // The same show seen without ids in one of the chosen show's folders is no clash.
    index.shows[0] = {QStringLiteral("Office"), std::nullopt, std::nullopt, {QStringLiteral("/tv/TheOffice")}};
    EXPECT_TRUE(buildChosenNames(index, rows).clashes().isEmpty());

    // A cached series name clashes too, unless it is the row's own series.
    LibraryNameIndex series;
    series.seriesNames = {{5, QStringLiteral("Office")}, {1, QStringLiteral("The Office")}};
    EXPECT_EQ(findNameClash(series, QStringLiteral("show"), QStringLiteral("office"), rows, std::nullopt, 1),
              QStringLiteral("Office"));

    LibraryNameIndex films;
    films.films.append({QStringLiteral("Heat"), 1, std::nullopt, QStringLiteral("1995")});
    films.films.append({QStringLiteral("Heat"), 2, std::nullopt, QStringLiteral("1986")});
    const QList<ChosenNameRow> heat{row(1, "movie", std::nullopt, 1, "Heat"), row(2, "movie", std::nullopt, 2, "Heat")};
    EXPECT_TRUE(buildChosenNames(films, heat).clashes().isEmpty());
    films.films[1].year = QStringLiteral("1995");
    const ChosenNames same = buildChosenNames(films, heat);
    EXPECT_EQ(same.clashes().size(), 2);
    EXPECT_FALSE(same.movieTitle(std::nullopt, 1));

    EXPECT_TRUE(buildChosenNames(films, {}).rows().isEmpty());
    EXPECT_EQ(libraryFilmYear(films, std::nullopt, 2), QStringLiteral("1995"));
    EXPECT_EQ(libraryFilmYear(films, 3, 3), QString());
}

TEST(ChosenNames, ClashWithAnotherChoice)
{
    LibraryNameIndex index;
    index.shows.append({QStringLiteral("Alpha"), std::nullopt, 1, {}});
    index.shows.append({QStringLiteral("Beta"), std::nullopt, 2, {}});
    const QList<ChosenNameRow> rows{row(1, "show", 1, std::nullopt, "Same Name"),
                                    row(2, "show", 2, std::nullopt, "The Same Name")};
    const ChosenNames names = buildChosenNames(index, rows);
    EXPECT_EQ(names.clashes().value(1), QStringLiteral("The Same Name"));
    EXPECT_EQ(names.clashes().value(2), QStringLiteral("Same Name"));
}

TEST(ChosenNames, CacheKeepsOnlyReadsWithoutChanges)
{
    int reads = 0;
    ChosenNamesCache* self = nullptr;
    bool changeDuringRead = false;
    ChosenNamesCache cache([&]() -> QCoro::Task<ChosenNames> {
        ++reads;
        if (changeDuringRead)
            self->tableChanged();
        co_return ChosenNames({row(reads, "show", reads, std::nullopt, "N")}, {});
    });
    self = &cache;

    EXPECT_EQ(QCoro::waitFor(cache.get()).rows().first().id, 1);
    EXPECT_EQ(QCoro::waitFor(cache.get()).rows().first().id, 1);
    EXPECT_EQ(reads, 1);
    cache.tableChanged();
    changeDuringRead = true;
    EXPECT_EQ(QCoro::waitFor(cache.get()).rows().first().id, 2);
    EXPECT_FALSE(cache.hasCachedValue());
    changeDuringRead = false;
    EXPECT_EQ(QCoro::waitFor(cache.get()).rows().first().id, 3);
    EXPECT_TRUE(cache.hasCachedValue());

    ChosenNamesCache failing([]() -> QCoro::Task<ChosenNames> {
        throw std::runtime_error("database locked");
        co_return ChosenNames();
    });
    QStringList lines;
    const int listener = addLogListener([&lines](const QString& line) { lines << line; });
    EXPECT_FALSE(QCoro::waitFor(readChosenNamesOrNull(failing, QStringLiteral("Regenerate names"))));
    EXPECT_TRUE(QCoro::waitFor(readChosenNamesOrEmpty(failing, QStringLiteral("Chosen names"))).rows().isEmpty());
    removeLogListener(listener);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Regenerate names: chosen names could not be read: database locked")));
    EXPECT_TRUE(
        lines[1].endsWith(QStringLiteral("Chosen names: chosen names could not be read, using the service's names")));
}

// A screen closed during a read drops its cache; the read still ends whole.
TEST(ChosenNames, ACacheDroppedDuringAReadLeavesTheReadWhole)
{
    QPromise<void> release;
    release.start();
    const QFuture<void> gate = release.future();
    auto cache = std::make_unique<ChosenNamesCache>([gate]() -> QCoro::Task<ChosenNames> {
        co_await gate;
        co_return ChosenNames({row(7, "show", 7, std::nullopt, "N")}, {});
    });
    QCoro::Task<ChosenNames> pending = cache->get();
    cache.reset();
    release.finish();
    const ChosenNames names = QCoro::waitFor(std::move(pending));
    ASSERT_EQ(names.rows().size(), 1);
    EXPECT_EQ(names.rows().first().id, 7);
}

TEST(ChosenNamesFeed, FollowsTableChanges)
{
    int reads = 0;
    ChosenNamesCache cache([&]() -> QCoro::Task<ChosenNames> {
        ++reads;
        co_return ChosenNames({row(reads, "show", reads, std::nullopt, "N")}, {});
    });
    ChosenNamesFeed feed(
        cache, [] { return false; }, nullptr, 10, 100);
    QSignalSpy spy(&feed, &ChosenNamesFeed::changed);
    // The first read starts at once; an in-memory reader finishes before it returns.
    QTRY_COMPARE_WITH_TIMEOUT(feed.current().rows().size(), 1, 1000);
    EXPECT_EQ(feed.current().rows().first().id, 1);
    feed.tableChanged();
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(feed.current().rows().first().id, 2);
    EXPECT_EQ(reads, 2);
}
