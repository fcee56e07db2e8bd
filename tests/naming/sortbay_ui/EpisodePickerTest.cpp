// SPDX-License-Identifier: GPL-3.0-or-later
// The episode picker over the metadata client and its fake service: a season
// at a time, choosing a row, cancelling, and an item without a series.
#include "core/theme/ThemeState.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "library/identify/ManualSearch.h"
#include "naming/sortbay/ui/EpisodePickerDialog.h"
#include "tests/support/RenderShots.h"
#include "tests/library/metadata/MetadataHarness.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

// Sets up a manual search over the harness's client and fake service, plus a window for the
// dialogs. The search holds pointers to the cache and the message, so both are declared before it:
// members are destroyed in reverse order, and the search goes first.
struct PickerWorld : metatest::Harness {
    TvdbLookupCache cache{[this] { return clock; }};
    ManualSearchMessage message;
    std::unique_ptr<ManualSearch> search;
    QWidget window;

    PickerWorld()
    {
        preferences->values.insert("use_tvdb", true);
        ManualSearch::Setup s;
        s.client = client.get();
        s.preferences = preferences;
        s.cache = &cache;
        s.message = &message;
        search = std::make_unique<ManualSearch>(std::move(s));
        // Three episodes in season 2 and one in season 3, so a change of season shows in the
        // number of rows.
        service.setSeason(600, 2, metatest::episodes({1, 2, 3}));
        service.setSeason(600, 3, metatest::episodes({1}));
        window.resize(900, 600);
        window.show();
    }
};

// Builds an item in memory without storing it. Passing no series id gives the item that the picker
// cannot list episodes for, and the season is what the season box starts on.
db::MediaItem pickerItem(std::optional<qint64> tvdb, std::optional<qint64> season)
{
    db::MediaItem m;
    m.id = 7;
    m.fileName = QStringLiteral("Show.S02E0x.mkv");
    m.originalPath = QStringLiteral("/media/") + m.fileName;
    m.type = QStringLiteral("TV");
    m.tvdbId = tvdb;
    m.season = season;
    return m;
}

// Lets the event loop run until the dialog has finished loading. The wait can end without success,
// so the state is checked again; a failure here returns from this helper only, and the calling
// test goes on.
void waitLoaded(const EpisodePickerDialog& d)
{
    settleUntil([&] { return !d.state().loading(); });
    ASSERT_FALSE(d.state().loading());
}

// Looks for the dialog among the application's top-level windows while the event loop runs,
// because the code that opens it does not hand it out. Hidden pickers are skipped, so one closed
// in an earlier round is not taken for the new one. Returns null when none appears in time.
EpisodePickerDialog* openPicker()
{
    EpisodePickerDialog* found = nullptr;
    settleUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<EpisodePickerDialog*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

}  // namespace

// The primary button follows the choice: disabled after loading, enabled once a row is current,
// and disabled again when another season replaces the list.
TEST(EpisodePicker, ListsTheItemsSeasonAndFollowsTheSeasonBox)
{
    PickerWorld w;
    EpisodePickerDialog d(pickerItem(600, 2), *w.search, &w.window);
    EXPECT_EQ(d.seasonBox()->value(), 2);
    waitLoaded(d);
    ASSERT_EQ(d.list()->count(), 3);
    EXPECT_TRUE(d.list()->item(1)->text().contains(QStringLiteral("Ep 2")));
    EXPECT_FALSE(d.primaryButton()->isEnabled());
    d.list()->setCurrentRow(1);
    EXPECT_TRUE(d.primaryButton()->isEnabled());
    ASSERT_TRUE(d.picked());
    EXPECT_EQ(d.picked()->season, 2);
    EXPECT_EQ(d.picked()->episode, 2);
    EXPECT_EQ(d.picked()->title, QStringLiteral("Ep 2"));

    // The new season drops the earlier choice, so episode 2 of season 2 cannot be answered while
    // season 3 is listed.
    d.seasonBox()->setValue(3);
    waitLoaded(d);
    EXPECT_EQ(d.list()->count(), 1);
    EXPECT_FALSE(d.picked());
    EXPECT_FALSE(d.primaryButton()->isEnabled());

    // An item without a series says so instead of listing anything.
    EpisodePickerDialog none(pickerItem(std::nullopt, 1), *w.search, &w.window);
    waitLoaded(none);
    EXPECT_EQ(none.list()->count(), 0);
    EXPECT_FALSE(none.errorLabel()->text().isEmpty());
}

TEST(EpisodePicker, ChoosingARowAnswersItAndCancelAnswersNothing)
{
    PickerWorld w;
    for (bool choose : {true, false}) {
        // The outer optional tells whether the picker has answered at all, the inner one whether
        // an episode was chosen. Cancelling has to set the outer and leave the inner empty.
        std::optional<std::optional<EpisodePick>> answer;
        // The lambda has a name because its captures live in the lambda object, which must outlast
        // the coroutine started from it.
        const auto run = [&]() -> QCoro::Task<> {
            answer = co_await pickEpisodeFromService(*w.search, &w.window, pickerItem(600, 2));
        };
        // The call runs up to the point where the picker waits for the user. The test then works
        // the dialog by mouse and awaits the task only after the click that closes it.
        QCoro::Task<> task = run();
        EpisodePickerDialog* d = openPicker();
        ASSERT_TRUE(d);
        waitLoaded(*d);
        if (choose) {
            // Rows count from 0, so row 2 is episode 3.
            d->list()->setCurrentRow(2);
            QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        }
        await(std::move(task));
        ASSERT_TRUE(answer.has_value());
        if (choose) {
            ASSERT_TRUE(answer->has_value());
            EXPECT_EQ((*answer)->episode, 3);
            EXPECT_EQ((*answer)->season, 2);
        } else {
            EXPECT_FALSE(answer->has_value());
        }
    }
}

TEST(EpisodePicker, TheCurrentGuessEmptySeasonsAndReload)
{
    PickerWorld w;
    w.service.setSeason(600, 4, metatest::episodes({1, 2}));
    db::MediaItem item = pickerItem(600, 4);
    // Together with season 4 this makes episode 2 the item's current guess, which the second row
    // has to mark and the first must not.
    item.episode = 2;
    EpisodePickerDialog d(item, *w.search, &w.window);
    EXPECT_EQ(d.title(), QStringLiteral("Pick an episode"));
    EXPECT_EQ(d.primaryButton()->text(), QStringLiteral("Pick episode"));
    waitLoaded(d);
    ASSERT_EQ(d.list()->count(), 2);
    EXPECT_TRUE(d.list()->item(1)->text().startsWith(QStringLiteral("E02")));
    EXPECT_TRUE(d.list()->item(1)->text().contains(QStringLiteral("current guess")));
    EXPECT_FALSE(d.list()->item(0)->text().contains(QStringLiteral("current guess")));

    // Reload lists the season again and keeps the choice.
    d.list()->setCurrentRow(1);
    auto* reload = d.findChild<KitButton*>(QStringLiteral("episodePickerReload"));
    ASSERT_NE(reload, nullptr);
    reload->click();
    waitLoaded(d);
    ASSERT_TRUE(d.picked());
    EXPECT_EQ(d.picked()->episode, 2);
    EXPECT_EQ(d.picked()->season, 4);

    // A season the service has no episodes for.
    d.seasonBox()->setValue(9);
    waitLoaded(d);
    EXPECT_EQ(d.list()->count(), 0);
    EXPECT_FALSE(d.primaryButton()->isEnabled());
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("episodePickerCredit")));
}

// Saves one picture for each theme and window size, four in all, with names such as
// episode_picker_dark_800x500.png. Without the folder variable the test is skipped, so ordinary
// runs write no files.
TEST(RenderShots, EpisodePicker)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the picker";
    QDir().mkpath(dir);
    PickerWorld w;
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        // The theme is applied before the dialog is built, so the dialog is created with the
        // colours it is drawn in.
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            w.window.resize(size);
            EpisodePickerDialog d(pickerItem(600, 2), *w.search, &w.window);
            d.show();
            waitLoaded(d);
            d.list()->setCurrentRow(1);
            test::settleForShot(&d);
            EXPECT_TRUE(d.grab().save(
                dir + QStringLiteral("/episode_picker_%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height())));
        }
    }
}
