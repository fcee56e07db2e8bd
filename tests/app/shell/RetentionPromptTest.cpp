// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/control/AppController.h"
#include "app/shell/BannerActions.h"
#include "app/shell/ui/BannerDialogs.h"
#include "app/shell/ui/RetentionPrompt.h"
#include "core/settings/PreferenceKey.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/settings/PreferencesAccess.h"
#include "media/transcode/PreservedRetention.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace pel::app {
namespace retention_prompt_test {

using namespace std::chrono_literals;

// Follows one source from untouched preferences through a period to "for ever", then checks the
// exact set of keys left behind. An unknown source counts as answered, so it is never asked about.
TEST(RetentionSettings, DaysAreReadAndStoredPerSource)
{
    MemoryPreferences prefs;
    const QString transcoder = QStringLiteral("transcoder");
    EXPECT_EQ(media::preservedOriginalsRetentionFor(prefs, transcoder), std::nullopt);
    EXPECT_FALSE(media::isRetentionPromptAnswered(prefs, transcoder));
    EXPECT_TRUE(media::isRetentionPromptAnswered(prefs, QStringLiteral("elsewhere"))) << "nothing to ask";

    // 36 hours is one and a half days, stored as 1 and read back as 24 hours. Saving also marks
    // the source as answered, with no separate call.
    test::await(media::savePreservedOriginalsRetention(prefs, transcoder, 36h));
    EXPECT_EQ(NumberPreference("preserved_originals_retention_days_transcoder").stored(prefs), 1.0)
        << "whole days, the rest dropped";
    EXPECT_EQ(media::preservedOriginalsRetentionFor(prefs, transcoder), media::RetentionPeriod(24h));
    EXPECT_TRUE(media::isRetentionPromptAnswered(prefs, transcoder));

    // No period is stored as an explicit 0 instead of removing the key. Both a missing key and 0
    // read back as no period, so the answered flag is what tells "never asked" from "keep for
    // ever".
    test::await(media::savePreservedOriginalsRetention(prefs, transcoder, std::nullopt));
    EXPECT_EQ(NumberPreference("preserved_originals_retention_days_transcoder").stored(prefs), 0.0);
    EXPECT_EQ(media::preservedOriginalsRetentionFor(prefs, transcoder), std::nullopt) << "0 keeps for ever";

    // Saving for an unknown source writes nothing, and marking a source answered writes only its
    // flag. That leaves three keys: two flags and one day count.
    test::await(media::savePreservedOriginalsRetention(prefs, QStringLiteral("elsewhere"), 48h));
    test::await(media::markRetentionPromptAnswered(prefs, QStringLiteral("manual_rename")));
    EXPECT_EQ(prefs.keys(), (QStringList{"preserved_originals_prompt_answered_manual_rename",
                                         "preserved_originals_prompt_answered_transcoder",
                                         "preserved_originals_retention_days_transcoder"}));
}

TEST(RetentionSettings, TheCheckNamesTheFirstUnansweredSourceWithKeptOriginalsUntilMarkedStale)
{
    dbtest::StartupDatabase db;
    MemoryPreferences prefs;
    media::RetentionPromptCheck check(prefs, *db);
    EXPECT_EQ(test::await(check.sourceNeedingRetentionPrompt()), std::nullopt) << "no rows, no prompt";

    // Adds a row for a kept original straight into the table. The values are put into the SQL text
    // as they are, so they must not contain a single quote.
    auto keep = [&](const QString& source, const QString& path) {
        test::await(db->runStatement(
            QStringLiteral("INSERT INTO preserved_originals (source_feature, original_path, preserved_path, "
                           "created_at) VALUES ('%1', '/m/a.mkv', '%2', 0)")
                .arg(source, path)));
    };
    keep(QStringLiteral("manual_rename"), QStringLiteral("/m/_originals/a.mkv"));
    // The row exists by now, but the earlier "nothing" is still given out. Whoever changes the
    // table or the answers has to call `markStale()` before a new result can appear.
    EXPECT_EQ(test::await(check.sourceNeedingRetentionPrompt()), std::nullopt) << "computed once until stale";
    check.markStale();
    EXPECT_EQ(test::await(check.sourceNeedingRetentionPrompt()), QStringLiteral("manual_rename"));

    // This row is inserted second but its source is named first, so the result follows a set order
    // of sources and not the order of the rows.
    keep(QStringLiteral("transcoder"), QStringLiteral("/m/_originals/b.mkv"));
    check.markStale();
    EXPECT_EQ(test::await(check.sourceNeedingRetentionPrompt()), QStringLiteral("transcoder")) << "fixed order";
    // Both sources still have kept originals; the answered flags alone silence the prompt. The
    // check must be marked stale here too, since the last result was computed before the flags
    // were set.
    BoolPreference("preserved_originals_prompt_answered_transcoder").storeLater(prefs, true);
    BoolPreference("preserved_originals_prompt_answered_manual_rename").storeLater(prefs, true);
    check.markStale();
    EXPECT_EQ(test::await(check.sourceNeedingRetentionPrompt()), std::nullopt);
}

// Answers the dialog once it is open: clicks the tile (when given), then the button.
void answerDialog(std::optional<RetentionChoice> tile, bool save)
{
    // Must be called before the dialog is opened. The zero timer fires only once an event loop
    // runs, which is the one that waits for the dialog, so by then it is the active modal widget.
    // The arguments are captured by value because this function has returned by that time.
    QTimer::singleShot(0, [tile, save] {
        auto* dialog = qobject_cast<RetentionPromptDialog*>(QApplication::activeModalWidget());
        // A failed assertion here leaves only the lambda, not the test that armed the timer.
        ASSERT_NE(dialog, nullptr);
        if (tile)
            QTest::mouseClick(dialog->tile(*tile), Qt::LeftButton);
        (save ? dialog->primaryButton() : dialog->closeButton())->click();
    });
}

TEST(RetentionPromptDialog, TextsAndTheForeverStart)
{
    // Pairs each stored source name with the word shown to the user. They differ by more than
    // underscores: `manual_rename` is shown as "rename" and `pipeline` as "operation".
    const std::pair<const char*, const char*> words[] = {{"transcoder", "transcode"},
                                                         {"audio_normalization", "audio normalization"},
                                                         {"manual_rename", "rename"},
                                                         {"pipeline", "operation"}};
    for (const auto& [kind, word] : words) {
        RetentionPromptDialog dialog(QString::fromLatin1(kind));
        EXPECT_EQ(dialog.title(), QStringLiteral("Keep original files how long?"));
        auto* text = dialog.findChild<QLabel*>(QStringLiteral("retentionText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().startsWith(QStringLiteral("PEL just preserved the original file from your ") +
                                            QString::fromLatin1(word) + QStringLiteral(" so you can roll back")))
            << kind;
        EXPECT_EQ(dialog.selected(), RetentionChoice::keepForever);
        EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Decide later"));
        EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Save"));
    }
    QWidget parent;
    parent.show();
    // Saving without touching a tile returns the preselected choice, so "keep for ever" comes back
    // as a real answer and not as nothing.
    answerDialog(std::nullopt, true);
    EXPECT_EQ(test::await(showRetentionPrompt(&parent, QStringLiteral("transcoder"))), RetentionChoice::keepForever);
    // A tile is picked and then "Decide later" is pressed: the result is empty, so the selection
    // is dropped unless it is saved.
    answerDialog(RetentionChoice::thirtyDays, false);
    EXPECT_EQ(test::await(showRetentionPrompt(&parent, QStringLiteral("transcoder"))), std::nullopt);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(test::await(showRetentionPrompt(&parent, QStringLiteral("transcoder"))), std::nullopt)
        << "dismissed is like Decide later";
}

// Each case starts from a stored period of 5 days, so an untouched setting shows as 5 and cannot
// be mistaken for a missing one or for 0. The source ends up marked as answered in every case,
// even when the user decides later or the PIN is refused.
TEST(RetentionPromptDialog, EveryAnswerMarksTheSourceAnsweredAndOnlyAnAllowedPeriodIsStored)
{
    struct Case {
        const char* name;
        std::optional<RetentionChoice> tile;
        bool save;
        std::optional<bool> pinAnswer;  // nothing: no lock service
        bool stored;
        std::optional<double> days;
        int asked;
    };
    // Only a limited period needs permission, as it leads to deletion. Keeping for ever stores 0
    // without asking, although a lock service is present. Seven days is stored as 7 when allowed
    // and leaves 5 when refused. With no lock service, 90 days is stored without a question.
    const Case cases[] = {
        {"decide later", std::nullopt, false, true, false, 5.0, 0},
        {"forever asks no PIN", std::nullopt, true, true, true, 0.0, 0},
        {"a week allowed", RetentionChoice::sevenDays, true, true, true, 7.0, 1},
        {"a week refused", RetentionChoice::sevenDays, true, false, false, 5.0, 1},
        {"90 days, no lock", RetentionChoice::ninetyDays, true, std::nullopt, true, 90.0, 0},
    };
    for (const Case& c : cases) {
        MemoryPreferences prefs;
        // Written as an integer and read back below as a number, so the untouched value compares
        // equal to 5.0.
        IntPreference("preserved_originals_retention_days_transcoder").storeLater(prefs, qint64(5));
        QWidget window;
        window.show();
        QStringList asked;
        // Left empty when the case has no lock service, and that emptiness is what
        // `askRetentionForSource` is given to go by.
        AuthorizeDeletion authorize;
        // `answer` is copied into the closure and `asked` is referenced. A coroutine lambda reads
        // its captures from the closure object, so `authorize` has to stay alive until the await
        // below has finished, which it does as a local of this pass.
        if (c.pinAnswer)
            authorize = [&asked, answer = *c.pinAnswer](QWidget*, QString message, QString title,
                                                        QString) -> QCoro::Task<bool> {
                asked << message << title;
                co_return answer;
            };
        answerDialog(c.tile, c.save);
        const bool stored = test::await(askRetentionForSource(&window, QStringLiteral("transcoder"), prefs, authorize));
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(NumberPreference("preserved_originals_retention_days_transcoder").stored(prefs), c.days) << c.name;
        EXPECT_EQ(BoolPreference("preserved_originals_prompt_answered_transcoder").stored(prefs), true) << c.name;
        // Each question adds two strings, the message and then the title, so one question gives a
        // size of 2.
        EXPECT_EQ(asked.size(), 2 * c.asked) << c.name;
        // Guards the indexing below, since `asked` is empty in the cases without a question.
        if (c.asked) {
            EXPECT_EQ(asked[0],
                      QStringLiteral("Deleting originals automatically after 7 days needs your PIN or password."));
            EXPECT_EQ(asked[1], QStringLiteral("Originals will be kept"));
        }
    }
}

// Dismisses the welcome in three states: without preferences, with preferences but not ready, and
// ready. The first two calls must finish quietly and leave no mark; only the third stores the
// flag.
TEST(BannerActions, TheSortbayWelcomeIsRememberedOnlyOnceTheControllerIsReady)
{
    AppController controller(nullptr, nullptr);
    auto prefs = std::make_shared<MemoryPreferences>();
    test::await(dismissSortbayWelcome(controller));
    controller.setPreferences(prefs);
    test::await(dismissSortbayWelcome(controller));
    EXPECT_FALSE(TextPreference("sortbay_welcome_dismissed").isSet(*prefs)) << "not ready: shows again next time";
    controller.markReady();
    test::await(dismissSortbayWelcome(controller));
    EXPECT_EQ(BoolPreference("sortbay_welcome_dismissed").stored(*prefs), true);
}

// Presses a button of the open dialog: 1 the primary, 0 the close button, -1 closes it.
void press(int which)
{
    // Has to be armed before the call that opens the dialog, because that call does not return
    // until the dialog is answered. The timer runs inside that wait and finds the dialog as the
    // active modal widget.
    QTimer::singleShot(0, [which] {
        auto* dialog = qobject_cast<ContentDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (which < 0)
            dialog->close();
        else
            (which ? dialog->primaryButton() : dialog->closeButton())->click();
    });
}

// Checks the wording for one file and for several, then tries all three ways out of the dialog.
// Pressing the close button (0) and closing the window (-1) both return false and leave the
// callback uncalled; only the primary button (1) runs it, exactly once.
TEST(BannerActions, AnEmptyFolderIsAcceptedOnlyOnItsOwnAnswer)
{
    EXPECT_EQ(meantEmptyText(QStringLiteral("/mnt/films"), 1),
              QStringLiteral("/mnt/films is empty, but the library still lists 1 file there. If you moved or deleted "
                             "them yourself, say so and PEL will look for where they went the next time it checks for "
                             "moved files. Anything it can't find is marked missing.\n\nIf the folder is on a drive "
                             "that is not mounted, mount it instead and choose Check again."));
    EXPECT_TRUE(meantEmptyText(QStringLiteral("/x"), 3).contains(QStringLiteral(" lists 3 files there.")));
    QWidget view;
    view.show();
    for (const int answer : {0, -1, 1}) {
        // Declared inside the loop so each answer starts its count from zero.
        int acknowledged = 0;
        const std::function<void()> acknowledge = [&acknowledged] { ++acknowledged; };
        press(answer);
        const bool done = test::await(confirmFolderMeantEmpty(&view, QStringLiteral("/mnt/films"), 3, acknowledge));
        EXPECT_EQ(done, answer == 1) << answer;
        EXPECT_EQ(acknowledged, answer == 1 ? 1 : 0) << answer;
    }
}

// The jobs are stored one after another in list order, and only after the primary button is
// pressed. There is no rollback: jobs stored before a failure stay cancelled.
TEST(BannerActions, PausedSubtitleJobsAreCancelledInOrderAndAFailureStopsThere)
{
    EXPECT_TRUE(cancelPausedJobsText(1).startsWith(QStringLiteral("This marks 1 active subtitle generation job as")));
    EXPECT_TRUE(cancelPausedJobsText(2).startsWith(QStringLiteral("This marks 2 active subtitle generation jobs as")));
    QWidget view;
    view.show();
    QStringList calls;
    const SetSubtitleJobStatus store = [&calls](qint64 id, QString status) -> QCoro::Task<> {
        // Throws before recording, so `calls` holds just the ids whose status was stored.
        if (id == 13)
            throw std::runtime_error("store failed");
        calls << QStringLiteral("%1:%2").arg(id).arg(status);
        co_return;
    };
    const QList<qint64> two{4, 7};
    // The failing id stands in the middle, so the list shows both what was done before it and that
    // nothing follows.
    const QList<qint64> three{9, 13, 21};
    press(0);
    EXPECT_FALSE(test::await(cancelPausedSubtitleJobs(&view, two, store)));
    EXPECT_TRUE(calls.isEmpty()) << "Keep changes nothing";
    press(1);
    EXPECT_TRUE(test::await(cancelPausedSubtitleJobs(&view, two, store)));
    EXPECT_EQ(calls, (QStringList{"4:cancelled", "7:cancelled"}));
    // Removes the entries of the successful run, so the next comparison sees the failing run
    // alone.
    calls.clear();
    press(1);
    // Job 9 is stored, 13 throws and 21 is never tried. The error is not swallowed but passes
    // through the awaited task to the caller.
    EXPECT_THROW(test::await(cancelPausedSubtitleJobs(&view, three, store)), std::runtime_error);
    EXPECT_EQ(calls, QStringList{QStringLiteral("9:cancelled")});
}

}  // namespace retention_prompt_test
}  // namespace pel::app
