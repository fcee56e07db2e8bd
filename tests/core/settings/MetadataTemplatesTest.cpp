// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/MetadataTemplates.h"
#include "core/settings/PreferencesAccess.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

namespace pel {
namespace {

TEST(MetadataTemplatesTest, DefaultsSaveAndReset)
{
    MemoryPreferences prefs;
    MetadataTemplates t = QCoro::waitFor(MetadataTemplates::load(prefs));
    EXPECT_EQ(t, MetadataTemplates{});
    EXPECT_EQ(t.movieDescription, "{description|\"No description available.\"}");
    EXPECT_EQ(t.episodeTitle, QString::fromUtf8("S{season:02d}E{episode:02d} — {episode_title}"));

    t.movieTitle = QString::fromUtf8(" {movie_title}\u200b\x01 ") + QString(5000, QLatin1Char('x'));
    QCoro::waitFor(t.save(prefs));
    EXPECT_EQ(prefs.writes, 5);
    const QString stored = MetadataTemplates::kMovieTitleKey.stored(prefs).value_or(QString());
    EXPECT_EQ(stored.size(), 4096);
    EXPECT_TRUE(stored.startsWith(" {movie_title} x"));  // cleaned, not trimmed

    QCoro::waitFor(MetadataTemplates::reset(prefs));
    EXPECT_EQ(QCoro::waitFor(MetadataTemplates::load(prefs)), MetadataTemplates{});
}

}  // namespace
}  // namespace pel
