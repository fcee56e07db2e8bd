// SPDX-License-Identifier: GPL-3.0-or-later
// The other files of a folder that a show picked by hand is offered to:
// grouped by the show their names give, the item's own group first.
#include "naming/sortbay/RelatedFiles.h"
#include "tests/naming/run/RunWorld.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using pel::test::await;

namespace {

std::string labelsOf(const RelatedShowGroups& g)
{
    QStringList out;
    for (const RelatedFilesGroup& group : g.groups)
        out << group.label + u'=' + group.fileNames.join(u',');
    return out.join(u'|').toStdString();
}

}  // namespace

TEST(RelatedFiles, GroupsByShowWithTheItemsOwnFirst)
{
    runtest::World w;
    const qint64 item = w.addItem("dl/Example Show - E01.mkv", std::nullopt, "TV", "Review");
    w.addItem("dl/Another Thing S01E01.mkv", std::nullopt, "TV", "Review");
    w.addItem("dl/Example Show - E03.mkv", std::nullopt, "TV", "Review");
    // Another folder, and a film, are never offered.
    w.addItem("elsewhere/Example Show - E04.mkv", std::nullopt, "TV", "Review");
    w.addItem("dl/Example Show - E05.mkv", std::nullopt, "Movie", "Review");
    // A file that already carries the show is left out; one that carries another is not.
    const qint64 done = w.addItem("dl/Example Show - E06.mkv", QStringLiteral("x.mkv"), "TV", "Ready");
    const qint64 other = w.addItem("dl/Example Show - E07.mkv", QStringLiteral("y.mkv"), "TV", "Ready");
    for (const auto& [id, name] : {std::pair{done, "Example Show"}, std::pair{other, "Different Programme"}}) {
        db::MediaItem m = *w.item(id);
        m.tvdbId = 7;
        m.candidatesJson = QStringLiteral(R"([{"id": 7, "name": "%1"}])").arg(QLatin1String(name));
        await(w.database->putMediaItem(m));
    }

    const RelatedShowGroups groups = await(relatedShowGroups(*w.database, item, QStringLiteral("Example Show")));
    EXPECT_EQ(groups.currentShow, QStringLiteral("Example Show"));
    EXPECT_EQ(labelsOf(groups),
              "Example Show=Example Show - E03.mkv,Example Show - E07.mkv|Another Thing=Another Thing S01E01.mkv");
    EXPECT_EQ(groups.fileCount(), 3);

    // Names of one TheTVDB series are one group, under the first key.
    const SeriesIdLookup oneSeries = [](QString) -> QCoro::Task<std::optional<qint64>> { co_return 99; };
    const RelatedShowGroups joined =
        await(relatedShowGroups(*w.database, item, QStringLiteral("Example Show"), oneSeries));
    ASSERT_EQ(joined.groups.size(), 1);
    // Joined under the first key, which is no longer the item's own.
    EXPECT_EQ(joined.groups[0].label, QStringLiteral("Another Thing"));
    EXPECT_EQ(joined.groups[0].candidates.size(), 3);

    // A gone item has nothing related.
    EXPECT_EQ(await(relatedShowGroups(*w.database, 9999, QStringLiteral("Example Show"))).fileCount(), 0);
}
