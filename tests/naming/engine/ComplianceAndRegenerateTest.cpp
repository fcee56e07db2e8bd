// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "naming/engine/ComplianceReport.h"
#include "naming/engine/RegenerateNames.h"
#include "core/work/PoolRun.h"

using namespace pel;

TEST(ComplianceReport, JsonForm)
{
    ComplianceReport r;
    r.totalFiles = 2;
    r.compliantFiles = 1;
    r.deviatingFiles = 1;
    r.deviations = {{QStringLiteral("/tv/a.mkv"), QStringLiteral("a.mkv"), QStringLiteral("A - S01E01.mkv"), false,
                     QStringLiteral("episode"), 7}};
    EXPECT_EQ(r.toJson().dump(),
              R"({"totalFiles":2,"compliantFiles":1,"deviatingFiles":1,"deviations":[{"filePath":"/tv/a.mkv",)"
              R"("currentFileName":"a.mkv","expectedFileName":"A - S01E01.mkv","isCompliant":false,)"
              R"("mediaType":"episode","id":7}],"checkedAtMs":null})");
    r.checkedAt = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    EXPECT_EQ(r.toJson()["checkedAtMs"], -1);
    EXPECT_EQ(ComplianceReport::fromJson(r.toJson()), r);
    EXPECT_FALSE(ComplianceReport::fromJson(Json::array()));
}

TEST(ComplianceReport, BackgroundRunUsesTheSnapshot)
{
    NamingSettings settings;
    settings.platform = QStringLiteral("Jellyfin");
    const ComplianceReport report = syncWait(runComplianceInBackground(
        [](const ExpectedNameBuilder& expected) {
            MediaNameFacts facts;
            facts.title = QStringLiteral("Show");
            facts.season = 1;
            facts.episode = 1;
            facts.episodeEnd = 2;
            facts.part = 1;
            facts.extension = QStringLiteral(".mkv");
            ComplianceReport r;
            r.deviations.append({QString(), QString(), expected(facts), true, QString(), 0});
            return r;
        },
        settings));
    EXPECT_EQ(report.deviations.first().expectedFileName, QStringLiteral("Show - S01E01-E02 - Part 1.mkv"));
}

TEST(ComplianceReport, InvalidateCache)
{
    QTemporaryDir dir;
    ComplianceCacheService::invalidate(dir.path());  // nothing there: nothing happens
    QFile f(ComplianceCacheService::cacheFilePath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    ComplianceCacheService::invalidate(dir.path());
    EXPECT_FALSE(QFile::exists(ComplianceCacheService::cacheFilePath(dir.path())));
}

TEST(RegenerateNames, FactsAndLists)
{
    const auto facts = MovieNameFacts::fromJson(QStringLiteral(R"({"title":"  Heat ","year":1995,"genre":" Crime "})"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->title, QStringLiteral("Heat"));
    EXPECT_FALSE(facts->year);
    EXPECT_EQ(facts->language, QStringLiteral("en"));
    EXPECT_EQ(facts->genre, QStringLiteral("Crime"));
    EXPECT_FALSE(MovieNameFacts::fromJson(QString()));
    EXPECT_FALSE(MovieNameFacts::fromJson(QStringLiteral("[1]")));
    EXPECT_FALSE(MovieNameFacts::fromJson(QStringLiteral("{")));

    EXPECT_EQ(decodeJsonList(std::nullopt).size(), 0u);
    EXPECT_EQ(decodeJsonList(QStringLiteral("{}")).size(), 0u);
    EXPECT_EQ(decodeJsonList(QStringLiteral("nope")).size(), 0u);
    EXPECT_EQ(decodeJsonList(QStringLiteral("[1,2]")).size(), 2u);
}

namespace {

class FakeQueue : public RegenerateNamesServices {
public:
    QList<QueueNamingItem> items;
    QList<QueueNamingItem> saved;
    std::optional<ChosenNames> chosen;
    QString inTargetName;

    QCoro::Task<QList<QueueNamingItem>> loadQueueItems() override { co_return QList<QueueNamingItem>(items); }
    QCoro::Task<std::optional<ChosenNames>> readChosenNames(QString) override
    {
        co_return std::optional<ChosenNames>(chosen);
    }
    ParsedEpisodeName parseEpisodeName(const QString& fileName, const QString&) const override
    {
        ParsedEpisodeName p;
        if (fileName.contains(QStringLiteral("S01E01E02"))) {
            p.season = 1;
            p.episode = 1;
            p.episodeEnd = 2;
        } else if (fileName.contains(QStringLiteral("S01E01"))) {
            p.season = 1;
            p.episode = 1;
        }
        p.showName = QStringLiteral("parsed show");
        return p;
    }
    bool hasEpisodeMarker(const QString& title, const QString&) const override
    {
        return title.trimmed().isEmpty() || title.contains(QStringLiteral(" - E"));
    }
    QString tvDestinationFolder(const QString& show, const QString&, const QString&, std::optional<int>) const override
    {
        return QStringLiteral("TV Shows/") + show;
    }
    QString movieDestinationFolder(const QString& title, const QString&, const QString&, const std::optional<QString>&,
                                   const std::optional<QString>& year, const std::optional<QString>&) const override
    {
        return QStringLiteral("Movies/") + title + (year ? QStringLiteral(" (") + *year + QLatin1Char(')') : QString());
    }
    bool regenerateName(QueueNamingItem& item, const ChosenNames& names, const NameFormatOptions&, bool) const override
    {
        if (names.rows().isEmpty())
            return false;
        item.newName = QStringLiteral("chosen");
        return true;
    }
    bool isInTargetFolder(const QueueNamingItem& item, const QString&) const override
    {
        return item.newName && *item.newName == inTargetName;
    }
    QCoro::Task<qint64> putMediaItem(QueueNamingItem item) override
    {
        saved.append(item);
        co_return item.id;
    }
};

QueueNamingItem tvItemComplianceAndRegenerate(qint64 id, const char* file, const char* episodeTitle = nullptr)
{
    QueueNamingItem i;
    i.id = id;
    i.type = QStringLiteral("TV");
    i.fileName = QString::fromUtf8(file);
    i.extension = QStringLiteral(".mkv");
    i.status = QStringLiteral("Ready");
    if (episodeTitle)
        i.episodeTitle = QString::fromUtf8(episodeTitle);
    return i;
}

QueueNamingItem movieItem(qint64 id, const char* parts, const char* destination, bool custom = false)
{
    QueueNamingItem i;
    i.id = id;
    i.type = QStringLiteral("Movie");
    i.status = QStringLiteral("No Action");
    i.namePartsJson = QString::fromUtf8(parts);
    i.destinationPath = QString::fromUtf8(destination);
    i.customNameApplied = custom;
    return i;
}

}  // namespace

TEST(RegenerateNames, QueueItems)
{
    FakeQueue queue;
    QueueNamingItem withCandidate = tvItemComplianceAndRegenerate(1, "x.S01E01.mkv", "Pilot");
    withCandidate.candidatesJson = QStringLiteral(R"([{"name":"The Show"}])");
    QueueNamingItem range = tvItemComplianceAndRegenerate(2, "x.S01E01E02.mkv", "Pilot");
    QueueNamingItem marker = tvItemComplianceAndRegenerate(3, "x.S01E01.mkv", "Show - E01");
    queue.items = {withCandidate,
                   range,
                   marker,
                   tvItemComplianceAndRegenerate(4, "no-episode.mkv"),
                   movieItem(5, R"({"title":"Heat","year":"1995"})", "Movies/Heat (1995)"),
                   movieItem(6, R"({"title":"Heat","year":"1995"})", "Old"),
                   movieItem(7, R"({"title":"Heat"})", "Old", true)};
    NamingSettings settings;
    settings.multiEpTitleMode = QStringLiteral("none");
    settings.wordCapitalization = QStringLiteral("title_case");
    queue.inTargetName = QStringLiteral("Parsed Show - S01E01.mkv");
    QCoro::waitFor(regenerateNames(queue, settings));

    ASSERT_EQ(queue.saved.size(), 4);
    EXPECT_EQ(queue.saved[0].newName, QStringLiteral("The Show - S01E01 - Pilot.mkv"));
    EXPECT_EQ(queue.saved[0].destinationPath, QStringLiteral("TV Shows/The Show"));
    EXPECT_EQ(queue.saved[1].newName, QStringLiteral("Parsed Show - S01E01E02.mkv"));
    EXPECT_EQ(queue.saved[1].episodeTitle, QStringLiteral("Pilot"));
    EXPECT_EQ(queue.saved[1].episodeEnd, 2);
    EXPECT_FALSE(queue.saved[2].episodeTitle);
    EXPECT_EQ(queue.saved[2].status, QStringLiteral("No Action"));
    EXPECT_EQ(queue.saved[3].id, 6);
    EXPECT_EQ(queue.saved[3].destinationPath, QStringLiteral("Movies/Heat (1995)"));
    EXPECT_EQ(queue.saved[3].status, QStringLiteral("Ready"));

    // The proposal is exactly the name the compliance scan expects.
    MediaNameFacts facts;
    facts.title = QStringLiteral("parsed show");
    facts.season = 1;
    facts.episode = 1;
    facts.episodeEnd = 2;
    facts.episodeTitle = QStringLiteral("Pilot");
    facts.extension = QStringLiteral(".mkv");
    EXPECT_EQ(expectedNameBuilder(settings)(facts), queue.saved[1].newName);

    queue.saved.clear();
    queue.chosen = ChosenNames({{1, QStringLiteral("show"), 1, std::nullopt, QStringLiteral("C")}}, {});
    queue.items = {withCandidate};
    QCoro::waitFor(regenerateNames(queue, settings));
    EXPECT_EQ(queue.saved.first().newName, QStringLiteral("chosen"));
}
