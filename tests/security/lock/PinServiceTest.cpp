// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/AppLockPolicy.h"
#include "security/lock/LockKeys.h"
#include "security/lock/PinHashing.h"
#include "security/lock/PinService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QPasswordDigestor>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <memory>

using namespace pel;
using namespace pel::security;
using pel::test::await;

namespace pin_test {

// Checks the app lock from the bottom up: hashing, the lockout table, the service that stores
// secrets and counts wrong entries, the session window, and the policy for returning to the app.
// The parameterised tests run once on an in-memory store and once on the system keychain, with
// clocks moved by hand so that no lockout is waited out. Hashes, salts and counters live in the
// store, while on/off flags and timeouts live in the preferences; tests read and write both behind
// the service's back. Five wrong entries start a lockout, and a right entry outside a lockout
// clears the counters.
QString key(const char* k)
{
    return QString::fromLatin1(k);
}

// A wall clock and a steady clock the test moves by hand.
struct ManualClocks {
    // The 30 seconds matter: the session window test measures its 15 minutes from 10:00:30.
    QDateTime wall = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 30));
    // Has no relation to the wall time, so code that mixes up the two clocks gives wrong results
    // at once.
    qint64 steady = 1'000'000;
    // The lambdas hold this object's address, so it must outlive the service and stay where it is.
    PinService::Clocks clocks()
    {
        return {[this] { return wall; }, [this] { return steady; }};
    }
    // Moves both clocks together, as passing time does. A test that wants the wall clock to jump
    // by itself sets wall directly.
    void advance(qint64 ms)
    {
        wall = wall.addMSecs(ms);
        steady += ms;
    }
};

enum class StoreKind { memory, keyring };

std::unique_ptr<SecureStore> makeStore(StoreKind kind)
{
    if (kind == StoreKind::memory)
        return std::make_unique<test::InMemorySecureStore>();
    // The process id and the counter give each keychain store a name of its own, such as
    // pelorin-test-lock-4711-2 for the second one in process 4711. Tests running side by side then
    // do not see each other's entries.
    static int n = 0;
    return std::make_unique<KeychainSecureStore>(
        QStringLiteral("pelorin-test-lock-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n));
}

class PinServiceTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        store = makeStore(GetParam());
        // The service takes a reference to the store, so the store has to be made first.
        pins = std::make_unique<PinService>(*store, prefs, time.clocks());
    }
    void TearDown() override
    {
        // A keychain keeps its entries after the process ends, so they are removed by name. A key
        // that the service starts to write must be added here too, or it stays behind on the
        // machine that ran the tests.
        for (const char* k :
             {"app_pin_hash", "app_pin_salt", "app_password_hash", "app_password_salt", "pin_lock_failures",
              "pin_lock_cooldown_batches", "pin_lock_cooldown_end_ms", "pin_total_failures", "pin_lockout_base_seconds",
              "pin_erase_after", "require_pin_for_delete", "require_pin_for_admin"})
            await(store->remove(QString::fromLatin1(k)));
    }
    // Records wrong entries without checking a secret, and returns what the last one gave: the
    // length in seconds of the lockout it started, or 0 if it started none.
    int wrong(int times)
    {
        int last = 0;
        for (int i = 0; i < times; ++i)
            last = await(pins->recordFailure());
        return last;
    }

    // Members are destroyed in reverse order, so the service goes before the store, preferences
    // and clocks it uses. Keep pins last.
    ManualClocks time;
    MemoryPreferences prefs;
    std::unique_ptr<SecureStore> store;
    std::unique_ptr<PinService> pins;
};

}  // namespace pin_test

using namespace pin_test;

TEST(PinHashingTest, CurrentFormMatchesAnIndependentPbkdf2AndDependsOnTheSalt)
{
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // The umlauts show that the text is hashed as UTF-8, since the expected value is derived from
    // the UTF-8 bytes.
    const QString hash = hashSecretV2(QStringLiteral("pässwörd"), salt);
    const QByteArray expected = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, QStringLiteral("pässwörd").toUtf8(), salt, 100000, 32);
    EXPECT_EQ(hash, QStringLiteral("v2:") + QString::fromLatin1(expected.toHex()));
    // Three characters of "v2:" and two hex digits for each of 32 bytes: 3 + 64 = 67.
    EXPECT_EQ(hash.size(), 67);
    EXPECT_EQ(hashSecretV2(QStringLiteral("pässwörd"), salt), hash);
    EXPECT_NE(hashSecretV2(QStringLiteral("pässwörd"), secureRandomBytes(16)), hash);
    // The older form is a single SHA-256 over the salt followed by the PIN. It has 64 hex digits
    // and no prefix, which is how the two forms differ in the store.
    EXPECT_EQ(hashSecretLegacy(QStringLiteral("1234"), salt),
              QString::fromLatin1(QCryptographicHash::hash(salt + "1234", QCryptographicHash::Sha256).toHex()));
}

TEST(PinHashingTest, ComparisonNeedsEqualLengthAndEveryCharacter)
{
    const QString a = QStringLiteral("v2:abcdef");
    EXPECT_TRUE(constantTimeEquals(a, a));
    // These differ in the last character alone, so a comparison that stops early would miss it.
    // The next two are one character shorter and one longer: a matching beginning is not enough.
    EXPECT_FALSE(constantTimeEquals(a, QStringLiteral("v2:abcdeg")));
    EXPECT_FALSE(constantTimeEquals(a, QStringLiteral("v2:abcde")));
    EXPECT_FALSE(constantTimeEquals(a, a + QLatin1Char('0')));
}

TEST(LockoutTableTest, GrowsFromTheBaseUpToTheCap)
{
    struct Row {
        int base;
        int expected[7];
    };
    // Each batch doubles the one before, up to 900 seconds: from 30, the sixth would be 960 and
    // becomes 900. A base above the cap, such as 3600, is neither cut nor doubled.
    const Row rows[] = {{30, {30, 60, 120, 240, 480, 900, 900}},
                        {60, {60, 120, 240, 480, 900, 900, 900}},
                        {300, {300, 600, 900, 900, 900, 900, 900}},
                        {900, {900, 900, 900, 900, 900, 900, 900}},
                        {3600, {3600, 3600, 3600, 3600, 3600, 3600, 3600}}};
    for (const Row& r : rows)
        for (int b = 1; b <= 7; ++b)
            EXPECT_EQ(lockoutSecondsFor(b, r.base), r.expected[b - 1]) << "base " << r.base << " batch " << b;
    // Plain doubling would reach 30 times 2 to the power 39 here, far beyond a 32-bit int. The
    // result has to stay at the cap and not overflow.
    EXPECT_EQ(lockoutSecondsFor(40, 30), 900);
}

TEST(LockoutTableTest, EraseWarningFromHalfTheLimit)
{
    struct Row {
        int limit;
        int left;
        const char* text;
    };
    // The warning starts when the attempts left are at most half the limit, rounded down: for 7
    // that is 3, so 4 gives no text. One attempt left has its own singular wording, and 0 takes
    // the plural.
    const Row rows[] = {{5, 3, nullptr},
                        {5, 2, "2 more wrong attempts erase PEL's data on this computer."},
                        {5, 1, "One more wrong attempt erases PEL's data on this computer."},
                        {7, 4, nullptr},
                        {7, 3, "3 more wrong attempts erase PEL's data on this computer."},
                        {10, 5, "5 more wrong attempts erase PEL's data on this computer."},
                        {10, 6, nullptr},
                        {5, 0, "0 more wrong attempts erase PEL's data on this computer."}};
    for (const Row& r : rows) {
        const auto text = eraseWarningText(r.limit, r.left);
        if (r.text) {
            EXPECT_EQ(text, QString::fromUtf8(r.text)) << r.limit << "/" << r.left;
        } else
            EXPECT_FALSE(text) << r.limit << "/" << r.left;
    }
    // With no erase limit there is nothing to warn about.
    EXPECT_FALSE(eraseWarningText(std::nullopt, std::nullopt));
}

TEST_P(PinServiceTest, SetVerifyAndRemoveThePin)
{
    EXPECT_FALSE(await(pins->isLockEnabled()));
    await(pins->setPin(QStringLiteral("4821")));
    EXPECT_TRUE(await(pins->isPinSet()));
    EXPECT_TRUE(await(pins->isLockEnabled()));
    // Setting a PIN also turns on the lock flag and records the length of the PIN in the
    // preferences, outside the secure store. Both have to follow each later change.
    EXPECT_EQ(BoolPreference("pin_lock_enabled").stored(prefs), true);
    EXPECT_EQ(IntPreference("pin_length").stored(prefs), 4);
    const SecureResult hash = await(store->read(key(keys::pinHash)));
    ASSERT_TRUE(hash.ok());
    EXPECT_TRUE(hash.value.startsWith(QStringLiteral("v2:")));
    // The PIN is in neither the stored text nor the bytes it encodes. The hex
    // digits of a derived key hold "4821" itself about once in a thousand
    // files, so only the PIN's own encodings are looked for.
    const QByteArray derived = QByteArray::fromHex(hash.value.mid(3).toLatin1());
    EXPECT_EQ(derived.size(), 32);
    EXPECT_FALSE(derived.contains("4821"));
    // Looks for the ASCII codes of the digits written as hex, 34383231, which would show up if the
    // PIN had been encoded instead of derived.
    EXPECT_FALSE(hash.value.contains(QString::fromLatin1(QByteArray("4821").toHex())));
    EXPECT_TRUE(await(pins->verifyPin(QStringLiteral("4821"))));
    // Entries are compared as typed: a leading space is not trimmed and makes the PIN wrong.
    EXPECT_FALSE(await(pins->verifyPin(QStringLiteral(" 4821"))));
    // PIN and password are separate secrets, so a right PIN does not pass as the password.
    EXPECT_FALSE(await(pins->verifyPassword(QStringLiteral("4821"))));

    // Changing keeps the salt; removing and setting again makes a new one.
    const QString salt = await(store->read(key(keys::pinSalt))).value;
    await(pins->setPin(QStringLiteral("99887766")));
    EXPECT_EQ(await(store->read(key(keys::pinSalt))).value, salt);
    EXPECT_EQ(IntPreference("pin_length").stored(prefs), 8);
    await(pins->removePin());
    EXPECT_FALSE(await(pins->isPinSet()));
    // Removing the PIN takes the salt with it, which is why the next PIN gets a different one.
    EXPECT_EQ(await(store->read(key(keys::pinSalt))).status, SecureResult::Status::NotFound);
    await(pins->setPin(QStringLiteral("99887766")));
    EXPECT_NE(await(store->read(key(keys::pinSalt))).value, salt);
}

TEST_P(PinServiceTest, OlderFormIsAcceptedOnceAndRewritten)
{
    // setPin writes the newer form, so the older one has to be put into the store by hand: the
    // salt as base64, the hash without a prefix.
    const QByteArray salt = secureRandomBytes(16);
    await(store->write(key(keys::pinSalt), QString::fromLatin1(salt.toBase64())));
    await(store->write(key(keys::pinHash), hashSecretLegacy(QStringLiteral("2468"), salt)));
    // A wrong entry must leave the older hash as it is. Rewriting it at this point would make the
    // wrong PIN the valid one.
    EXPECT_FALSE(await(pins->verifyPin(QStringLiteral("2467"))));
    EXPECT_FALSE(await(store->read(key(keys::pinHash))).value.startsWith(QStringLiteral("v2:")));
    EXPECT_TRUE(await(pins->verifyPin(QStringLiteral("2468"))));
    // The hash is upgraded with the salt already stored, so hash and salt still belong together
    // afterwards.
    EXPECT_EQ(await(store->read(key(keys::pinHash))).value, hashSecretV2(QStringLiteral("2468"), salt));
    EXPECT_TRUE(await(pins->verifyPin(QStringLiteral("2468"))));
}

TEST_P(PinServiceTest, MalformedHashesAndALostSaltNeverMatch)
{
    await(pins->setPin(QStringLiteral("1357")));
    const QString good = await(store->read(key(keys::pinHash))).value;
    // A good hash has 67 characters. The bad ones have 66 and 68, and without the prefix 63 and 65
    // digits, one on either side of the 64 of the older form.
    for (const QString& bad :
         {good.left(66), good + QLatin1Char('a'), good.mid(3, 63), good.mid(3) + QLatin1Char('0')}) {
        await(store->write(key(keys::pinHash), bad));
        EXPECT_FALSE(await(pins->verifyPin(QStringLiteral("1357")))) << bad.toStdString();
    }
    await(store->write(key(keys::pinHash), good));
    // The hash is whole again but its salt is gone. The check then derives with a fresh salt,
    // which cannot give the stored hash.
    await(store->remove(key(keys::pinSalt)));
    EXPECT_FALSE(await(pins->verifyPin(QStringLiteral("1357"))));
    EXPECT_TRUE(await(store->read(key(keys::pinSalt))).ok()) << "a fresh salt is stored";
    // The second check finds a salt in the store and still fails: the new salt does not bring the
    // old PIN back, so a new PIN has to be set.
    EXPECT_FALSE(await(pins->verifyPin(QStringLiteral("1357"))));
}

TEST_P(PinServiceTest, BatchesOfFiveStartGrowingLockouts)
{
    EXPECT_EQ(wrong(4), 0);
    EXPECT_EQ(await(pins->batchFailures()), 4);
    // The fifth wrong entry starts the lockout and returns its length. The batch count goes back
    // to 0 at the same moment, ready for the next five.
    EXPECT_EQ(wrong(1), 30);
    EXPECT_EQ(await(pins->batchFailures()), 0);
    EXPECT_EQ(await(pins->cooldownSecondsLeft()), 30);
    // 30,000 - 29,001 leaves 999 ms, which is rounded up to 1 second. A running lockout is
    // therefore not reported as 0 seconds left.
    time.advance(29'001);
    EXPECT_EQ(await(pins->cooldownSecondsLeft()), 1);
    time.advance(1'000);
    EXPECT_FALSE(await(pins->isCoolingDown()));
    // The second batch doubles the lockout to 60 seconds. The total goes on across batches to 10,
    // since it is the count that the erase limit is measured against.
    EXPECT_EQ(wrong(5), 60);
    EXPECT_EQ(await(pins->totalFailures()), 10);
}

TEST_P(PinServiceTest, EntryDuringALockoutCountsNothingAndARightOneClearsAll)
{
    await(pins->setPin(QStringLiteral("1111")));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(await(pins->verifyAndRecord(QStringLiteral("0000"))));
    EXPECT_TRUE(await(pins->verifyAndRecord(QStringLiteral("1111"))));
    EXPECT_EQ(await(pins->batchFailures()), 0);
    EXPECT_EQ(await(pins->totalFailures()), 0);
    wrong(5);
    const int total = await(pins->totalFailures());
    // Even the right PIN is refused while the lockout runs, and the unchanged total shows that the
    // entry was not counted as a wrong one either.
    EXPECT_FALSE(await(pins->verifyAndRecord(QStringLiteral("1111"))));
    EXPECT_EQ(await(pins->totalFailures()), total);
    time.advance(31'000);
    EXPECT_TRUE(await(pins->verifyAndRecord(QStringLiteral("1111"))));
    // The right entry also removes the stored number of batches. If that stayed, the next lockout
    // would be the second step, 60 seconds instead of 30.
    EXPECT_EQ(await(store->read(key(keys::cooldownBatches))).status, SecureResult::Status::NotFound);
    EXPECT_EQ(wrong(5), 30) << "the next lockout is of the base length again";
}

TEST_P(PinServiceTest, MovingTheWallClockOnDoesNotEndARunningLockout)
{
    wrong(5);
    time.wall = time.wall.addDays(1);
    // The steady clock has not moved, and the running service counts by that, so a wall clock set
    // a day ahead does not shorten the lockout.
    EXPECT_EQ(await(pins->cooldownSecondsLeft()), 30);
    // A new process has only the stored end time.
    PinService restarted(*store, prefs, time.clocks());
    // The wall clock now stands 10 seconds after the lockout began. The stored end lies 30 seconds
    // after that start, so the new service has 20 left.
    time.wall = time.wall.addDays(-1).addSecs(10);
    EXPECT_EQ(await(restarted.cooldownSecondsLeft()), 20);
}

TEST_P(PinServiceTest, EraseFiresOnTheLimitAfterTheWarnings)
{
    await(pins->setPin(QStringLiteral("5555")));
    await(pins->setEraseAfter(5));
    int fired = 0;
    pins->setEraseHook([&fired]() -> QCoro::Task<> {
        ++fired;
        co_return;
    });
    std::vector<std::optional<QString>> warnings;
    for (int i = 0; i < 5; ++i) {
        // The entries are an hour apart and still add up to the limit, so the total does not fade
        // with time.
        time.advance(3600'000);
        EXPECT_FALSE(await(pins->verifyAndRecord(QStringLiteral("0000"))));
        warnings.push_back(await(pins->eraseWarning()));
    }
    // After the entries 4, 3, 2 and 1 attempts are left. Half of 5, rounded down, is 2, so the
    // text starts with the third entry.
    EXPECT_FALSE(warnings[0]);
    EXPECT_FALSE(warnings[1]);
    EXPECT_EQ(warnings[2], QStringLiteral("2 more wrong attempts erase PEL's data on this computer."));
    EXPECT_EQ(warnings[3], QStringLiteral("One more wrong attempt erases PEL's data on this computer."));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(await(pins->eraseLimitReached()));
    EXPECT_TRUE(await(pins->isCoolingDown())) << "the fifth entry also started a lockout";
}

TEST_P(PinServiceTest, LimitReachedWithoutAHookOnlyLogs)
{
    await(pins->setEraseAfter(5));
    LogCapture log;
    // Reports wrong results straight to the counters. No PIN is set here, and without an erase
    // hook the limit shows up as a log line.
    for (int i = 0; i < 5; ++i)
        await(pins->handleAttempt(false));
    EXPECT_TRUE(log.contains(QStringLiteral("PinService: wrong attempts reached the erase limit")));
}

TEST_P(PinServiceTest, SettingsRefuseValuesOutsideTheirChoices)
{
    EXPECT_EQ(await(pins->lockoutBaseSeconds()), 30);
    await(pins->setLockoutBaseSeconds(3600));
    EXPECT_EQ(await(pins->lockoutBaseSeconds()), 3600);
    // The base has to be one of a fixed set of lengths. 3600 was taken above, while 45 is refused
    // although it lies between 30 and 3600.
    EXPECT_THROW(await(pins->setLockoutBaseSeconds(45)), LockArgumentError);
    EXPECT_THROW(await(pins->setEraseAfter(4)), LockArgumentError);
    EXPECT_THROW(await(pins->setEraseAfter(21)), LockArgumentError);
    // Values written past the setters are checked again on reading: an erase limit of 30 is
    // outside 5 to 20 and reads as no limit, and an unknown base reads as the default of 30
    // seconds.
    await(store->write(key(keys::eraseAfter), QStringLiteral("30")));
    EXPECT_FALSE(await(pins->eraseAfter()));
    await(store->write(key(keys::lockoutBaseSeconds), QStringLiteral("45")));
    EXPECT_EQ(await(pins->lockoutBaseSeconds()), 30);
    // EXPECT_THROW checks the type alone. Catching the exception here gives access to the
    // argument's name and the allowed range it reports.
    try {
        await(pins->setEraseAfter(3));
    } catch (const LockArgumentError& e) {
        EXPECT_EQ(e.argument(), QStringLiteral("attempts"));
        EXPECT_STREQ(e.what(), "not 5-20");
    }
}

TEST_P(PinServiceTest, RemovingTheLastMethodDropsTheEraseLimit)
{
    await(pins->setPin(QStringLiteral("1234")));
    await(pins->setPassword(QStringLiteral("secret words")));
    await(pins->setEraseAfter(8));
    await(pins->removePin());
    // The password still locks the app, so the erase limit stays when the PIN goes.
    EXPECT_EQ(await(pins->eraseAfter()), 8);
    // One entry point takes either secret: with the PIN removed, the password is accepted here.
    EXPECT_TRUE(await(pins->verifyAndRecord(QStringLiteral("secret words"))));
    await(pins->removePassword());
    // With no method left the limit is dropped, so a PIN set later does not start with an old
    // erase limit in force.
    EXPECT_FALSE(await(pins->eraseAfter()));
    EXPECT_EQ(BoolPreference("password_lock_enabled").stored(prefs), false);
}

// The lambda names the two runs, so the test output says memory or keyring in place of an index.
INSTANTIATE_TEST_SUITE_P(Stores, PinServiceTest, ::testing::Values(StoreKind::memory, StoreKind::keyring),
                         [](const auto& info) { return info.param == StoreKind::memory ? "memory" : "keyring"; });

TEST(PinSessionTest, WindowCountsWholeMinutes)
{
    ManualClocks time;
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    PinService pins(store, prefs, time.clocks());
    EXPECT_FALSE(pins.isSessionActive());
    pins.markUnlocked();  // 10:00:30
    // 14 minutes 59 seconds after the unlock, still inside the default window of 15 minutes. One
    // second later the window has closed, so its end is exclusive.
    time.wall = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 29));
    EXPECT_TRUE(pins.isSessionActive());
    time.wall = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30));
    EXPECT_FALSE(pins.isSessionActive());
    // A timeout of 0 means no window at all: one second after the unlock the session is already
    // over.
    prefs.values.insert(QStringLiteral("pin_session_timeout_minutes"), qint64(0));
    time.wall = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 31));
    EXPECT_FALSE(pins.isSessionActive());
    // A larger number is cut to 60 minutes when it is read; the stored 500 is left in the
    // preferences.
    prefs.values.insert(QStringLiteral("pin_session_timeout_minutes"), qint64(500));
    EXPECT_EQ(pins.sessionTimeoutMinutes(), 60);
}

TEST(PinSessionTest, WhichActionsAsk)
{
    struct Row {
        bool lock;
        // An empty optional means that nothing is written for the flag, which is not the same as
        // "false": an absent admin flag still asks, as the fifth row shows.
        std::optional<const char*> forDelete;
        std::optional<const char*> forAdmin;
        bool inSession;
        bool isDelete;
        bool asks;
    };
    const Row rows[] = {
        {false, "true", "true", false, true, false},  // no lock: never
        {true, "true", {}, true, true, true},         // deletions always when required
        {true, "false", {}, true, true, false},       // inside the window
        {true, "false", {}, false, true, true},       // outside it
        {true, {}, {}, false, false, true},           // admin, flag absent, lock set
        {true, {}, "false", false, false, false},     // admin switched off
        {true, {}, {}, true, false, false},           // admin inside the window
        {true, {}, "garbage", false, false, false},   // only "true" counts
    };
    for (const Row& r : rows) {
        ManualClocks time;
        MemoryPreferences prefs;
        test::InMemorySecureStore store;
        PinService pins(store, prefs, time.clocks());
        // A stored hash is enough for the lock to count as set. It is not compared with anything
        // in this test, so it need not be a well-formed one.
        if (r.lock)
            await(store.write(QStringLiteral("app_pin_hash"), QStringLiteral("v2:00")));
        if (r.forDelete)
            await(store.write(QStringLiteral("require_pin_for_delete"), QString::fromLatin1(*r.forDelete)));
        if (r.forAdmin)
            await(store.write(QStringLiteral("require_pin_for_admin"), QString::fromLatin1(*r.forAdmin)));
        if (r.inSession) {
            // One minute after the unlock lies well within the default window of 15.
            pins.markUnlocked();
            time.advance(60'000);
        }
        EXPECT_EQ(await(pins.isPinRequiredFor(r.isDelete)), r.asks)
            << r.lock << " " << r.inSession << " " << r.isDelete;
    }
}

TEST(PinSessionTest, EmptyEntryForAnActionCountsNothing)
{
    ManualClocks time;
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    PinService pins(store, prefs, time.clocks());
    // Without a PIN or password there is nothing to ask for, so even an empty entry lets the
    // action through.
    EXPECT_TRUE(await(pins.checkEntryForAction(QString(), false)));
    await(pins.setPin(QStringLiteral("1234")));
    // An empty entry is refused but not counted, so confirming an empty field does not bring a
    // lockout or an erase nearer.
    EXPECT_FALSE(await(pins.checkEntryForAction(QString(), false)));
    EXPECT_EQ(await(pins.totalFailures()), 0);
    EXPECT_TRUE(await(pins.checkEntryForAction(QStringLiteral("1234"), false)));
    // A right entry for an action opens the session window too, which is why the empty entry below
    // passes.
    EXPECT_TRUE(pins.isSessionActive());
    EXPECT_TRUE(await(pins.checkEntryForAction(QString(), false)));
}

TEST(PinSessionTest, StoreFailureFallsBackToTheFlags)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    PinService pins(store, prefs);
    // An error is not the same as an absent entry: the store cannot say whether a PIN exists. The
    // preference flag decides then, so an unreadable store does not by itself switch off a lock
    // that was set.
    store.failWith(QStringLiteral("app_pin_hash"), SecureResult::Status::Error);
    EXPECT_FALSE(await(pins.isPinSet()));
    prefs.values.insert(QStringLiteral("pin_lock_enabled"), true);
    EXPECT_TRUE(await(pins.isPinSet()));
}

TEST(PinSessionTest, NoSecretReachesTheLog)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    PinService pins(store, prefs);
    LogCapture log;
    await(pins.setPin(QStringLiteral("73915")));
    // With a limit of 5, the five wrong entries below go through the counting, the lockout and the
    // limit message, so the log lines of those paths are searched as well.
    await(pins.setEraseAfter(5));
    for (int i = 0; i < 5; ++i)
        await(pins.verifyAndRecord(QStringLiteral("86420")));
    const QString hash = store.entries().value(QStringLiteral("app_pin_hash"));
    const QString salt = store.entries().value(QStringLiteral("app_pin_salt"));
    // The first 16 hex digits after the prefix stand for the hash, so a line that shows it
    // shortened is caught too.
    for (const QString& line : log.lines())
        for (const QString& secret : {QStringLiteral("73915"), QStringLiteral("86420"), hash.mid(3, 16), salt})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST(AppLockPolicyTest, ReturnsLockAfterTheDelayUnlessFromTheOwnChooser)
{
    struct Row {
        std::optional<bool> lockOnMinimize;
        std::optional<qint64> delay;
        qint64 away;
        bool chooser;
        bool locks;
    };
    // With nothing set, returning locks at once, with a delay of 0. A delay of 60 lets 59 seconds
    // pass and locks at 60. In the last row 5 seconds away would lock, but the app's own chooser
    // was the reason for leaving.
    const Row rows[] = {{{}, {}, 0, false, true},
                        {true, 60, 59, false, false},
                        {true, 60, 60, false, true},
                        {false, {}, 3600, false, false},
                        {{}, {}, 5, true, false}};
    for (const Row& r : rows) {
        MemoryPreferences prefs;
        test::InMemorySecureStore store;
        PinService pins(store, prefs);
        await(store.write(QStringLiteral("app_pin_hash"), QStringLiteral("v2:00")));
        if (r.lockOnMinimize)
            prefs.values.insert(QStringLiteral("lock_on_minimize"), *r.lockOnMinimize);
        if (r.delay)
            prefs.values.insert(QStringLiteral("lock_on_minimize_delay_seconds"), *r.delay);
        AppLockPolicy policy(pins, prefs);
        // Opens a session, so that the last check can tell a return that ended it from one that
        // left it alone.
        pins.markUnlocked();
        if (r.chooser) {
            // The chooser is opened and closed before the return is reported, so the policy has to
            // remember it beyond the closing.
            policy.ownChooserOpened();
            policy.ownChooserClosed();
        }
        EXPECT_EQ(await(policy.lockOnResume(r.away)), r.locks) << r.away;
        EXPECT_EQ(pins.lastUnlock().has_value(), !r.locks) << "the session ends only with a lock";
    }
}
