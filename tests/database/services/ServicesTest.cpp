// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/ProviderErrors.h"
#include "core/settings/PreferencesAccess.h"
#include "database/services/LibraryBackupService.h"
#include "database/services/FetchedSeriesIds.h"
#include "database/services/SubtitleGenerationEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace services_test {

using dbtest::spinUntil;

// A subtitle manager that answers as told and notes what was shown.
class FakeHost : public SubtitleGenerationHost {
public:
    // The setting as the code under test sees it: empty means never written, which is not the same
    // as a stored false.
    std::optional<bool> stored;
    bool readFails = false;
    // What the introduction returns: true or false for a choice, empty when it is closed without
    // one.
    std::optional<bool> answer;
    int introductions = 0;
    QList<SubtitleGenerationItem> dialogs;

    QCoro::Task<std::optional<bool>> readBool(const QString& key) override
    {
        EXPECT_EQ(key, QStringLiteral("subtitle_onboarding_seen"));
        // The body is a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result.
        if (readFails)
            throw std::runtime_error("preferences unreadable");
        co_return stored;
    }
    QCoro::Task<> writeBool(const QString&, bool value) override
    {
        stored = value;
        co_return;
    }
    QCoro::Task<std::optional<bool>> showIntroduction(QPointer<QObject>) override
    {
        ++introductions;
        co_return answer;
    }
    QCoro::Task<> showGenerationDialog(QPointer<QObject>, SubtitleGenerationItem item) override
    {
        dialogs << item;
        co_return;
    }
};

// Only backUp is replaced. The inherited backUpBeforeRestore still runs and ends up here, which
// lets the test see the trigger it chose.
class RecordingBackups : public LibraryBackupService {
public:
    QList<std::pair<QString, BackupTrigger>> calls;
    bool fail = false;
    QCoro::Task<QString> backUp(QString folder, BackupTrigger trigger) override
    {
        // Noted before the failure, so a call that throws is counted as well.
        calls.push_back({folder, trigger});
        if (fail)
            throw std::runtime_error("no space left");
        co_return folder + QStringLiteral("/backup.pelbak");
    }
};

}  // namespace services_test

using namespace services_test;

TEST(MatchConfidence, FetchedSeriesAreOneSetForTheProcess)
{
    FetchedSeriesIds& ids = fetchedSeriesIds();
    EXPECT_EQ(&ids, &fetchedSeriesIds());
    // The set outlives this test, so the check needs an id that nothing earlier in the same
    // process has inserted.
    EXPECT_FALSE(ids.contains(81189));
    ids.insert(81189);
    EXPECT_TRUE(fetchedSeriesIds().contains(81189));
}

TEST(SubtitleGenerationEntry, IntroductionOnceThenTheDialog)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool readFails;
        std::optional<bool> answer;
        bool screenGone;
        int introductions;
        int dialogs;
        std::optional<bool> storedAfter;
    };
    // Any answer stores true, so "no" skips the dialog this time but also ends the introductions.
    // Closing without an answer stores nothing, and the introduction will come again. A stored
    // false and an unreadable setting both count as not seen yet. With the screen gone nothing is
    // shown and the setting stays as it was.
    const Case cases[] = {
        {"seen before", true, false, std::nullopt, false, 0, 1, true},
        {"first time, yes", std::nullopt, false, true, false, 1, 1, true},
        {"first time, no", std::nullopt, false, false, false, 1, 0, true},
        {"closed without answer", std::nullopt, false, std::nullopt, false, 1, 0, std::nullopt},
        {"stored false", false, false, true, false, 1, 1, true},
        {"unreadable setting", std::nullopt, true, true, false, 1, 1, true},
        {"screen gone", std::nullopt, false, true, true, 0, 0, std::nullopt},
        {"screen gone, seen", true, false, std::nullopt, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.stored = c.stored;
        host.readFails = c.readFails;
        host.answer = c.answer;
        auto screen = std::make_unique<QObject>();
        // The QPointer turns null when the object is deleted, so in the "screen gone" cases the
        // action starts with a null screen.
        QPointer<QObject> screenRef(screen.get());
        if (c.screenGone)
            screen.reset();
        const SubtitleGenerationItem item{42, QStringLiteral("/tv/a.mkv"), QStringLiteral("A"), true};
        auto action = generateSubtitlesMenuAction(host, screenRef, item);
        test::await(action());
        EXPECT_EQ(host.introductions, c.introductions) << c.name;
        EXPECT_EQ(host.dialogs.size(), c.dialogs) << c.name;
        EXPECT_EQ(host.stored, c.storedAfter) << c.name;
        // Cases that expect no dialog leave the list empty, and then there is no first entry to
        // read.
        if (!host.dialogs.isEmpty()) {
            EXPECT_EQ(host.dialogs[0].libraryRowId, 42) << c.name;
        }
    }
}

TEST(LibraryBackupService, BackUpBeforeRestoreUsesItsTriggerAndPassesFailuresOn)
{
    RecordingBackups backups;
    EXPECT_EQ(test::await(backups.backUpBeforeRestore(QStringLiteral("/b"))), QStringLiteral("/b/backup.pelbak"));
    // Ends the test if nothing was recorded, since the next line reads the first call.
    ASSERT_EQ(backups.calls.size(), 1);
    EXPECT_EQ(backups.calls[0].second, BackupTrigger::beforeRestore);
    backups.fail = true;
    // The same object is used again, now failing: the error from backUp has to come through
    // unchanged instead of turning into an empty path.
    EXPECT_THROW(test::await(backups.backUpBeforeRestore(QStringLiteral("/b"))), std::runtime_error);
}
