// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PreferencesStore.h"

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace pel {
namespace {

// Checks PreferencesStore through the typed preference keys and against the file on disk. A value
// stored through a key is visible in memory at once, while the file follows in a task that
// syncWait finishes; loading the same path a second time shows what really reached the file. The
// tests cover kinds, file layout, quick and unfinished writes, and loads of damaged, unreadable or
// partly unknown files. The small reader here gives an empty array when a file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The fixture does not make the data folder, so a test that starts without a file also needs
    // the store to create it.
    QString file() const { return dir.filePath(QStringLiteral("data/preferences.json")); }
};

TEST_F(PreferencesStoreTest, EveryKindComesBackAsItsOwnKindAfterReload)
{
    {
        // The block ends the first store before the reload, so the values below come from the
        // file.
        auto store = PreferencesStore::load(file());
        syncWait(BoolPreference("b").store(*store, false));
        // 2 to the power of 40 is 1099511627776, too large for 32 bits, so a narrowing on the way
        // would show.
        syncWait(IntPreference("i").store(*store, qint64(1) << 40));
        // 2.0 is a whole number, yet it must come back as a double and not as the integer 2.
        syncWait(NumberPreference("d").store(*store, 2.0));
        syncWait(TextPreference("s").store(*store, QStringLiteral("Zoë · 東京")));
        syncWait(TextListPreference("l").store(*store, {QStringLiteral("1"), QStringLiteral("x y")}));
        syncWait(TextListPreference("empty").store(*store, {}));
    }
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(BoolPreference("b").stored(*store), false);
    EXPECT_EQ(IntPreference("i").stored(*store), qint64(1) << 40);
    EXPECT_EQ(NumberPreference("d").stored(*store), 2.0);
    EXPECT_EQ(TextPreference("s").stored(*store), QStringLiteral("Zoë · 東京"));
    EXPECT_EQ(TextListPreference("l").stored(*store), (QStringList{QStringLiteral("1"), QStringLiteral("x y")}));
    // An empty optional does not equal a list, so this passes only if the empty list itself was
    // stored.
    EXPECT_EQ(TextListPreference("empty").stored(*store), QStringList());

    // A read of another kind finds nothing: a double is not an int, a text not a bool.
    EXPECT_FALSE(IntPreference("d").stored(*store).has_value());
    EXPECT_EQ(PreferencesByName::value(*store, QStringLiteral("i")), PreferenceValue(qint64(1) << 40))
        << "an integer stays an integer";
    EXPECT_FALSE(BoolPreference("s").stored(*store).has_value());
    EXPECT_FALSE(TextPreference("l").stored(*store).has_value());
    EXPECT_FALSE(TextPreference("missing").stored(*store).has_value());
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("empty"),
                                          QStringLiteral("i"), QStringLiteral("l"), QStringLiteral("s")}));
}

TEST_F(PreferencesStoreTest, FileIsVersionedJsonWithSortedKeysAndNoTemporaryLeft)
{
    auto store = PreferencesStore::load(file());
    // zeta is stored first, so alpha coming first below cannot stem from the order of writing.
    syncWait(TextPreference("zeta").store(*store, QStringLiteral("z")));
    syncWait(NumberPreference("alpha").store(*store, 1.5));
    const auto doc = parseJson(readAll(file()));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["schema"], "pel-preferences");
    EXPECT_EQ((*doc)["version"], 1);
    EXPECT_EQ((*doc)["values"].begin().key(), "alpha");
    // QDir leaves dot files out of a listing unless Hidden is given.
    EXPECT_EQ(QFileInfo(file()).dir().entryList({QStringLiteral("*.tmp*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// A write killed before its rename leaves its temporary; the next start's
// load removes it and only it.
TEST_F(PreferencesStoreTest, LoadRemovesTheTemporariesOfKilledWrites)
{
    {
        auto store = PreferencesStore::load(file());
        syncWait(TextPreference("kept").store(*store, QStringLiteral("yes")));
    }
    const QDir data = QFileInfo(file()).dir();
    // Both endings have eight characters, while the notours file below has seven and must survive
    // the load.
    for (const char* name : {"preferences.json.tmp-0a1b2c3d", "preferences.json.tmp-zz99yy88"}) {
        QFile f(data.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"schema\":");
    }
    QFile theirs(data.filePath(QStringLiteral("preferences.json.tmp-notours")));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(TextPreference("kept").stored(*store), std::optional<QString>(QStringLiteral("yes")));
    EXPECT_EQ(data.entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("preferences.json.tmp-notours")});
}

TEST_F(PreferencesStoreTest, WritesShowInMemoryAtOnceAndTheLastOfQuickWritesWins)
{
    auto store = PreferencesStore::load(file());
    int signals_ = 0;
    QObject::connect(store.get(), &PreferencesStore::changed, [&](const QString&) { ++signals_; });
    // The task is kept without being awaited, so the check that follows sees only what the call
    // did at once.
    auto first = IntPreference("n").store(*store, qint64(1));
    EXPECT_EQ(IntPreference("n").stored(*store), 1);  // before any file write finished
    auto second = IntPreference("n").store(*store, qint64(2));
    auto third = IntPreference("n").store(*store, qint64(3));
    EXPECT_EQ(IntPreference("n").stored(*store), 3);
    syncWait(std::move(first));
    syncWait(std::move(second));
    syncWait(std::move(third));
    // One signal for each call, although all three go to the same key.
    EXPECT_EQ(signals_, 3);
    EXPECT_EQ(IntPreference("n").stored(*PreferencesStore::load(file())), 3);
}

TEST_F(PreferencesStoreTest, RemoveAndClearReachTheFile)
{
    auto store = PreferencesStore::load(file());
    syncWait(BoolPreference("a").store(*store, true));
    syncWait(BoolPreference("b").store(*store, true));
    // a holds a bool and is removed through a text key, so removal goes by name and not by kind.
    syncWait(TextPreference("a").remove(*store));
    syncWait(TextPreference("never-set").remove(*store));
    EXPECT_EQ(PreferencesStore::load(file())->keys(), QStringList{QStringLiteral("b")});
    syncWait(store->clear());
    EXPECT_TRUE(PreferencesStore::load(file())->keys().isEmpty());
}

TEST_F(PreferencesStoreTest, PendingWritesAreFinishedWhenTheStoreGoes)
{
    {
        auto store = PreferencesStore::load(file());
        // Neither task is awaited. At the closing brace b and a go first and the store last, so
        // its destruction has to see both writes through to the file.
        auto a = TextPreference("a").store(*store, QStringLiteral("1"));
        auto b = TextPreference("b").store(*store, QStringLiteral("2"));
    }
    auto reloaded = PreferencesStore::load(file());
    EXPECT_EQ(TextPreference("a").stored(*reloaded), QStringLiteral("1"));
    EXPECT_EQ(TextPreference("b").stored(*reloaded), QStringLiteral("2"));
}

// A store that goes while its write finishes on the pool must leave nothing
// behind that the pool thread still touches.
TEST_F(PreferencesStoreTest, AStoreGoneJustAsItsWriteEndsIsLeftAlone)
{
    // The outcome depends on timing, so it is tried 300 times. Odd rounds wait between 0 and 300
    // microseconds, for example 250 in round 5 and none in round 7; even rounds drop the store at
    // once.
    for (int round = 0; round < 300; ++round) {
        {
            auto store = PreferencesStore::load(file());
            auto write = IntPreference("round").store(*store, qint64(round));
            // Lets the write end on the pool at about the moment the store goes.
            if (round % 2)
                QThread::usleep(round % 7 * 50);  // pacing: the moment the store goes
        }
        // Work left over from a round runs here, before the next store opens the same file.
        test::drainPendingWork();
    }
    EXPECT_EQ(IntPreference("round").stored(*PreferencesStore::load(file())), 299);
}

TEST_F(PreferencesStoreTest, FailedWriteReachesTheCallerAndMemoryKeepsTheValue)
{
    // The data "folder" is a file, so the preferences file cannot be created.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    // Loading such a path does not throw; the failure shows only on writing.
    auto store = PreferencesStore::load(blocker + QStringLiteral("/preferences.json"));
    EXPECT_THROW(syncWait(BoolPreference("k").store(*store, true)), PelError);
    EXPECT_EQ(BoolPreference("k").stored(*store), true);
}

TEST_F(PreferencesStoreTest, NonFiniteDoublesAreRefusedAndChangeNothing)
{
    auto store = PreferencesStore::load(file());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(syncWait(NumberPreference("x").store(*store, bad)), PelError);
        // A refused value is not kept in memory, whereas a value whose file write failed is.
        EXPECT_FALSE(TextPreference("x").isSet(*store));
    }
}

TEST_F(PreferencesStoreTest, DamagedFileIsSetAsideNotOverwritten)
{
    // The text breaks off inside the word true, so it cannot be parsed.
    const QByteArray damaged = "{\"schema\": \"pel-preferences\", \"values\": {\"a\": tru";
    dir.write(QStringLiteral("data/preferences.json"), damaged);
    auto store = PreferencesStore::load(file());
    EXPECT_TRUE(store->keys().isEmpty());
    // This write creates a new preferences file, which is the moment when the damaged one could be
    // lost.
    syncWait(BoolPreference("fresh").store(*store, true));
    const QStringList aside = QDir(dir.filePath(QStringLiteral("data")))
                                  .entryList({QStringLiteral("preferences.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("data/") + aside.first())), damaged);
}

TEST_F(PreferencesStoreTest, ValuesOfUnknownKindsAreDroppedOthersKept)
{
    dir.write(
        QStringLiteral("data/preferences.json"),
        R"({"schema":"pel-preferences","version":1,"values":{"obj":{"a":1},"mixed":["a",1],"null":null,"ok":7}})");
    auto store = PreferencesStore::load(file());
    // obj, null and the list mixing a text with a number are dropped; the whole number 7 is a
    // known kind and stays.
    EXPECT_EQ(store->keys(), QStringList{QStringLiteral("ok")});
}

TEST_F(PreferencesStoreTest, UnreadableFileFailsTheLoad)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = dir.write(QStringLiteral("data/preferences.json"), "{}");
    // No permission is left, not even the owner's. Unlike damaged content, which gives an empty
    // store, this makes load throw.
    QFile::setPermissions(path, QFileDevice::Permissions());
    EXPECT_THROW(PreferencesStore::load(path), PelError);
}

TEST_F(PreferencesStoreTest, TheNarrowInterfacesReadTheSameValues)
{
    {
        auto store = PreferencesStore::load(file());
        syncWait(TextPreference("format").store(*store, QStringLiteral("Scene")));
        syncWait(BoolPreference("movies_include_year").store(*store, false));
    }
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(TextPreference("format").stored(*store), QStringLiteral("Scene"));
    EXPECT_EQ(BoolPreference("movies_include_year").stored(*store), false);
    EXPECT_EQ(TextPreference("format").stored(*store), QStringLiteral("Scene"));
    // The reader finds the value under the same name that the typed key wrote.
    EXPECT_EQ(NamingSettingsReader(*store).moviesIncludeYear(), false);
}

}  // namespace
}  // namespace pel
