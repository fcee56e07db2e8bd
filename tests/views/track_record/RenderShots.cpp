// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitTheme.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"
#include "tests/support/RenderShots.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::track_record_view;

namespace {

// Saves fourteen made-up entries with long names, mixed types, one batch and one undone entry, so
// a single shot shows many kinds of row. Without entries the store stays empty for the second
// picture.
void fill(trtest::StoreFixture& f, bool withEntries)
{
    if (!withEntries)
        return;
    const QStringList shows{"Example Show", "A Rather Long Series Name That Needs Room", "Short"};
    for (int i = 0; i < 14; ++i) {
        const QString dir =
            QStringLiteral("/media/TV/%1/Season %2").arg(shows[i % 3]).arg(i % 4 + 1, 2, 10, QChar('0'));
        // The order of the tests matters for 0, which divides by both: entries 0, 5 and 10 become
        // moves, 7 is the one trash entry, and the rest are renames.
        const QString type = i % 5 == 0 ? QStringLiteral("move") : i % 7 == 0 ? QStringLiteral("trash") : "rename";
        const QString from = dir + QStringLiteral("/episode.%1.720p.WEB-DL.x264-GROUP.mkv").arg(i);
        QString to = dir + QStringLiteral("/%1 - S%2E%3 - Title.mkv").arg(shows[i % 3]).arg(i % 4 + 1).arg(i);
        if (type == QLatin1String("move"))
            to = QStringLiteral("/media/Library/%1/Season 01/episode.%2.720p.WEB-DL.x264-GROUP.mkv")
                     .arg(shows[i % 3])
                     .arg(i);
        std::optional<QString> batch;
        // Entries 3 to 6 share a batch, which the test opens as a group.
        if (i >= 3 && i < 7)
            batch = QStringLiteral("batch-one");
        TrackRecordEntry e = makeTrackRecordEntry(from, to, type, i % 2 ? "Sortbay" : "Vestibra", std::nullopt, batch);
        // Fixed times, one hour apart and falling with i, keep the rows in the same order in every
        // run.
        e.changedAt = QDateTime(QDate(2026, 8, 4), QTime(18, 30)).addSecs(-3600 * i);
        if (i == 1)
            e.revertedAt = QDateTime(QDate(2026, 8, 5), QTime(9, 0));
        f.save(e);
    }
}

}  // namespace

TEST(RenderShots, TrackRecordScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    for (const bool withEntries : {true, false}) {
        test::forEachShotFrame([&](const test::ShotFrame& frame) {
            // A new store for each frame, so preferences and entries do not carry over. It is
            // declared before the screen, which holds pointers into it.
            trtest::StoreFixture f;
            fill(f, withEntries);
            auto store = f.makeStore({}, std::chrono::milliseconds(0));
            // The entries have to be loaded before the screen is built and clicked.
            test::await(store->reload());
            TrackRecordScreenLinks links;
            links.store = store.get();
            links.preferences = &f.preferences;
            TrackRecordScreen screen(links);
            screen.resize(frame.size);
            screen.show();
            if (withEntries) {
                screen.toggleGroup(QStringLiteral("batch-one"));
                // A plain click sets the start and the Shift click extends it to a range of rows.
                screen.clickRow(1, Qt::NoModifier);
                screen.clickRow(3, Qt::ShiftModifier);
                TrackRecordListFilter filter = screen.filter();
                // Widens the view to include the undone entry, then selects again, as the rows may
                // have moved.
                filter.view = kAll;
                screen.setFilter(filter);
                screen.clickRow(0, Qt::NoModifier);
                screen.clickRow(4, Qt::ShiftModifier);
            }
            test::saveShot(&screen, withEntries ? QStringLiteral("track_record") : QStringLiteral("track_record_empty"),
                           frame);
        });
    }
}
