// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Library Explorer with bars, a pie and its empty state to PNG for
// a person to look at (PEL_SHOTS_DIR); compares nothing.

#include "views/explorer/ui/LibraryExplorerPanel.h"

#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/settings/ui/BarChartCard.h"

#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

QList<db::LibraryEpisode> sampleEpisodes()
{
    const QStringList shows = {"Lost", "Severance", "The Expanse", "Dark", "Fargo", "Chernobyl"};
    const QStringList resolutions = {"1080p", "720p", "4K", "1080p", "480p", "1080p"};
    QList<db::LibraryEpisode> out;
    for (int s = 0; s < shows.size(); ++s)
        for (int e = 0; e < 12 - s; ++e) {
            db::LibraryEpisode r;
            r.showName = shows[s];
            r.fileName = QStringLiteral("%1.S01E%2.mkv").arg(shows[s]).arg(e + 1);
            r.filePath = QStringLiteral("/tv/") + r.fileName;
            r.extension = QStringLiteral("mkv");
            r.resolution = resolutions[s];
            r.videoCodec = s % 2 ? QStringLiteral("hevc") : QStringLiteral("h264");
            r.fileSize = qint64(700 + s * 150) * 1048576;
            r.integrityStatus = QStringLiteral("ok");
            r.qualityVerdict = QStringLiteral("good");
            out << r;
        }
    return out;
}

TEST(RenderShots, LibraryExplorer)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        test::TempDir data;
        LibraryExplorerLinks links;
        links.appDataDirectory = data.path();
        LibraryExplorerPanel panel(links);
        panel.setAutoFillBackground(true);
        panel.resize(frame.size);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.viewsRead(); }, 5000));
        panel.setRows(sampleEpisodes(), {});
        // The bars grow in when they change; the picture shows them grown.
        if (auto* growing = panel.barChart()->findChild<QVariantAnimation*>()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return growing->state() == QAbstractAnimation::Stopped; }, 2000));
        }
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_bars"), frame));
        panel.setGroupBy(QStringLiteral("showName"));
        panel.setChartType(QStringLiteral("pie"));
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_pie"), frame));
        panel.setSearchQuery(QStringLiteral("nothing"));
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_empty"), frame));
    });
}

}  // namespace
}  // namespace pel::views
