// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PreferencesStore.h"

#include "core/json/Json.h"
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

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    QString file() const { return dir.filePath(QStringLiteral("data/preferences.json")); }
};

TEST_F(PreferencesStoreTest, EveryKindComesBackAsItsOwnKindAfterReload)
{
    {
        auto store = PreferencesStore::load(file());
        syncWait(store->setBool(QStringLiteral("b"), false));
        syncWait(store->set(QStringLiteral("i"), qint64(1) << 40));
        syncWait(store->setDouble(QStringLiteral("d"), 2.0));
        syncWait(store->setString(QStringLiteral("s"), QStringLiteral("Zoë · 東京")));
        syncWait(store->setStringList(QStringLiteral("l"), {QStringLiteral("1"), QStringLiteral("x y")}));
        syncWait(store->setStringList(QStringLiteral("empty"), {}));
    }
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(store->getBool(QStringLiteral("b")), false);
    EXPECT_EQ(store->getInt(QStringLiteral("i")), qint64(1) << 40);
    EXPECT_EQ(store->getDouble(QStringLiteral("d")), 2.0);
    EXPECT_EQ(store->getString(QStringLiteral("s")), QStringLiteral("Zoë · 東京"));
    EXPECT_EQ(store->getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("1"), QStringLiteral("x y")}));
    EXPECT_EQ(store->getStringList(QStringLiteral("empty")), QStringList());

    // A read of another kind finds nothing: a double is not an int, a text not a bool.
    EXPECT_FALSE(store->getInt(QStringLiteral("d")).has_value());
    EXPECT_FALSE(store->getDouble(QStringLiteral("i")).has_value());
    EXPECT_FALSE(store->getBool(QStringLiteral("s")).has_value());
    EXPECT_FALSE(store->getString(QStringLiteral("l")).has_value());
    EXPECT_FALSE(store->getString(QStringLiteral("missing")).has_value());
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("empty"),
                                          QStringLiteral("i"), QStringLiteral("l"), QStringLiteral("s")}));
}

TEST_F(PreferencesStoreTest, FileIsVersionedJsonWithSortedKeysAndNoTemporaryLeft)
{
    auto store = PreferencesStore::load(file());
    syncWait(store->setString(QStringLiteral("zeta"), QStringLiteral("z")));
    syncWait(store->setDouble(QStringLiteral("alpha"), 1.5));
    const auto doc = parseJson(readAll(file()));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["schema"], "pel-preferences");
    EXPECT_EQ((*doc)["version"], 1);
    EXPECT_EQ((*doc)["values"].begin().key(), "alpha");
    EXPECT_EQ(QFileInfo(file()).dir().entryList({QStringLiteral("*.tmp*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// A write killed before its rename leaves its temporary; the next start's
// load removes it and only it.
TEST_F(PreferencesStoreTest, LoadRemovesTheTemporariesOfKilledWrites)
{
    {
        auto store = PreferencesStore::load(file());
        syncWait(store->setString(QStringLiteral("kept"), QStringLiteral("yes")));
    }
    const QDir data = QFileInfo(file()).dir();
    for (const char* name : {"preferences.json.tmp-0a1b2c3d", "preferences.json.tmp-zz99yy88"}) {
        QFile f(data.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"schema\":");
    }
    QFile theirs(data.filePath(QStringLiteral("preferences.json.tmp-notours")));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(store->getString(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("yes")));
    EXPECT_EQ(data.entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("preferences.json.tmp-notours")});
}

TEST_F(PreferencesStoreTest, WritesShowInMemoryAtOnceAndTheLastOfQuickWritesWins)
{
    auto store = PreferencesStore::load(file());
    int signals_ = 0;
    QObject::connect(store.get(), &PreferencesStore::changed, [&](const QString&) { ++signals_; });
    auto first = store->set(QStringLiteral("n"), qint64(1));
    EXPECT_EQ(store->getInt(QStringLiteral("n")), 1);  // before any file write finished
    auto second = store->set(QStringLiteral("n"), qint64(2));
    auto third = store->set(QStringLiteral("n"), qint64(3));
    EXPECT_EQ(store->getInt(QStringLiteral("n")), 3);
    syncWait(std::move(first));
    syncWait(std::move(second));
    syncWait(std::move(third));
    EXPECT_EQ(signals_, 3);
    EXPECT_EQ(PreferencesStore::load(file())->getInt(QStringLiteral("n")), 3);
}

TEST_F(PreferencesStoreTest, RemoveAndClearReachTheFile)
{
    auto store = PreferencesStore::load(file());
    syncWait(store->setBool(QStringLiteral("a"), true));
    syncWait(store->setBool(QStringLiteral("b"), true));
    syncWait(store->remove(QStringLiteral("a")));
    syncWait(store->remove(QStringLiteral("never-set")));
    EXPECT_EQ(PreferencesStore::load(file())->keys(), QStringList{QStringLiteral("b")});
    syncWait(store->clear());
    EXPECT_TRUE(PreferencesStore::load(file())->keys().isEmpty());
}

TEST_F(PreferencesStoreTest, PendingWritesAreFinishedWhenTheStoreGoes)
{
    {
        auto store = PreferencesStore::load(file());
        auto a = store->setString(QStringLiteral("a"), QStringLiteral("1"));
        auto b = store->setString(QStringLiteral("b"), QStringLiteral("2"));
    }
    auto reloaded = PreferencesStore::load(file());
    EXPECT_EQ(reloaded->getString(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(reloaded->getString(QStringLiteral("b")), QStringLiteral("2"));
}

// A store that goes while its write finishes on the pool must leave nothing
// behind that the pool thread still touches.
TEST_F(PreferencesStoreTest, AStoreGoneJustAsItsWriteEndsIsLeftAlone)
{
    for (int round = 0; round < 300; ++round) {
        {
            auto store = PreferencesStore::load(file());
            auto write = store->set(QStringLiteral("round"), qint64(round));
            // Lets the write end on the pool at about the moment the store goes.
            if (round % 2)
                QThread::usleep(round % 7 * 50);  // pacing: the moment the store goes
        }
        test::drainPendingWork();
    }
    EXPECT_EQ(PreferencesStore::load(file())->getInt(QStringLiteral("round")), 299);
}

TEST_F(PreferencesStoreTest, FailedWriteReachesTheCallerAndMemoryKeepsTheValue)
{
    // The data "folder" is a file, so the preferences file cannot be created.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    auto store = PreferencesStore::load(blocker + QStringLiteral("/preferences.json"));
    EXPECT_THROW(syncWait(store->setBool(QStringLiteral("k"), true)), PelError);
    EXPECT_EQ(store->getBool(QStringLiteral("k")), true);
}

TEST_F(PreferencesStoreTest, NonFiniteDoublesAreRefusedAndChangeNothing)
{
    auto store = PreferencesStore::load(file());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(syncWait(store->setDouble(QStringLiteral("x"), bad)), PelError);
        EXPECT_FALSE(store->contains(QStringLiteral("x")));
    }
}

TEST_F(PreferencesStoreTest, DamagedFileIsSetAsideNotOverwritten)
{
    const QByteArray damaged = "{\"schema\": \"pel-preferences\", \"values\": {\"a\": tru";
    dir.write(QStringLiteral("data/preferences.json"), damaged);
    auto store = PreferencesStore::load(file());
    EXPECT_TRUE(store->keys().isEmpty());
    syncWait(store->setBool(QStringLiteral("fresh"), true));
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
    EXPECT_EQ(store->keys(), QStringList{QStringLiteral("ok")});
}

TEST_F(PreferencesStoreTest, UnreadableFileFailsTheLoad)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = dir.write(QStringLiteral("data/preferences.json"), "{}");
    QFile::setPermissions(path, QFileDevice::Permissions());
    EXPECT_THROW(PreferencesStore::load(path), PelError);
}

TEST_F(PreferencesStoreTest, TheNarrowInterfacesReadTheSameValues)
{
    {
        auto store = PreferencesStore::load(file());
        syncWait(store->writeText(QStringLiteral("format"), QStringLiteral("Scene")));
        syncWait(store->setBool(QStringLiteral("movies_include_year"), false));
    }
    auto store = PreferencesStore::load(file());
    EXPECT_EQ(syncWait(store->readText(QStringLiteral("format"))), QStringLiteral("Scene"));
    EXPECT_EQ(syncWait(store->readBool(QStringLiteral("movies_include_year"))), false);
    EXPECT_EQ(store->getString(QStringLiteral("format")), QStringLiteral("Scene"));
    EXPECT_EQ(NamingSettingsReader(*store).moviesIncludeYear(), false);
}

}  // namespace
}  // namespace pel
