// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Memory that changes at once, like the store, but whose writes never reach a file.
class UnwritablePreferences final : public PreferencesAccess {
public:
    std::optional<PreferenceValue> value(const QString& key) const override { return memory.value(key); }
    QStringList keys() const override { return memory.keys(); }
    QCoro::Task<> set(QString key, PreferenceValue value) override
    {
        memory.values.insert(key, std::move(value));
        throw PelError(QStringLiteral("disk full"));
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        memory.values.remove(key);
        throw PelError(QStringLiteral("disk full"));
        co_return;
    }
    MemoryPreferences memory;
};

TEST(Preferences, EachReadAnswersOnlyForTheKindStored)
{
    MemoryPreferences p;
    p.values.insert(QStringLiteral("flag"), true);
    p.values.insert(QStringLiteral("int"), qint64(1) << 40);
    p.values.insert(QStringLiteral("real"), 2.5);
    p.values.insert(QStringLiteral("text"), QStringLiteral("12"));
    p.values.insert(QStringLiteral("list"), QStringList{QStringLiteral("a")});

    EXPECT_EQ(p.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(p.getInt(QStringLiteral("int")), qint64(1) << 40);
    EXPECT_EQ(p.getDouble(QStringLiteral("real")), 2.5);
    EXPECT_EQ(p.getString(QStringLiteral("text")), QStringLiteral("12"));
    EXPECT_EQ(p.getStringList(QStringLiteral("list")), QStringList{QStringLiteral("a")});
    for (const char* key : {"flag", "real", "text", "list", "missing"})
        EXPECT_EQ(p.getInt(QString::fromLatin1(key)), std::nullopt) << key;
    EXPECT_EQ(p.getBool(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(p.getDouble(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(p.getString(QStringLiteral("list")), std::nullopt);

    // A number is either kind of number, never a flag or a text.
    EXPECT_EQ(p.getNumber(QStringLiteral("int")), double(qint64(1) << 40));
    EXPECT_EQ(p.getNumber(QStringLiteral("real")), 2.5);
    for (const char* key : {"flag", "text", "missing"})
        EXPECT_EQ(p.getNumber(QString::fromLatin1(key)), std::nullopt) << key;

    EXPECT_TRUE(p.contains(QStringLiteral("list")));
    EXPECT_FALSE(p.contains(QStringLiteral("missing")));
    EXPECT_EQ(p.keys(), (QStringList{"flag", "int", "list", "real", "text"}));
}

TEST(Preferences, WritesWithoutWaitingChangeMemoryAtOnceAndCount)
{
    MemoryPreferences p;
    p.setLater(QStringLiteral("probe_drain_pending"), qint64(7));
    EXPECT_EQ(p.getInt(QStringLiteral("probe_drain_pending")), 7);
    p.removeLater(QStringLiteral("probe_drain_pending"));
    EXPECT_FALSE(p.contains(QStringLiteral("probe_drain_pending")));
    test::await(p.writeText(QStringLiteral("t"), QStringLiteral("x")));
    EXPECT_EQ(test::await(p.readText(QStringLiteral("t"))), QStringLiteral("x"));
    EXPECT_EQ(test::await(p.readBool(QStringLiteral("t"))), std::nullopt);
    EXPECT_EQ(p.writes, 3);
}

TEST(Preferences, AFailedWriteWithoutWaitingIsLoggedAndTheValueKept)
{
    UnwritablePreferences p;
    LogCapture log;
    p.setLater(QStringLiteral("window_x"), 12.0);
    EXPECT_EQ(p.getDouble(QStringLiteral("window_x")), 12.0);
    EXPECT_TRUE(log.contains(QStringLiteral("PreferencesStore: could not save window_x — disk full")));
    p.removeLater(QStringLiteral("window_x"));
    EXPECT_FALSE(p.contains(QStringLiteral("window_x")));
    EXPECT_TRUE(log.contains(QStringLiteral("PreferencesStore: could not remove window_x — disk full")));
    // Waiting callers see the failure.
    EXPECT_THROW(test::await(p.setBool(QStringLiteral("b"), true)), PelError);
}

// A declared key reads what is stored under its name only when it is of the
// key's kind, else its default, and writes the kind the key names (stored files
// hold whole numbers as integers and texts as texts).
TEST(Preferences, DeclaredKeysReadTheirKindOrTheDefaultAndWriteTheirKind)
{
    static constexpr BoolPreference flag{"flag", true};
    static constexpr IntPreference count{"count", 30};
    static constexpr NumberPreference limit{"limit", 120};
    static constexpr TextPreference server{"server", "plex"};
    static constexpr TextPreference folder{"folder", ""};
    static constexpr TextListPreference list{"list"};
    MemoryPreferences p;
    EXPECT_TRUE(flag.read(p));
    EXPECT_EQ(count.read(p), 30);
    EXPECT_EQ(limit.read(p), 120.0);
    EXPECT_EQ(server.read(p), QStringLiteral("plex"));
    // An empty default reads as a missing text does.
    EXPECT_TRUE(folder.read(p).isNull());
    EXPECT_TRUE(list.read(p).isEmpty());
    EXPECT_EQ(count.stored(p), std::nullopt);

    p.values.insert(QStringLiteral("flag"), QStringLiteral("false"));
    p.values.insert(QStringLiteral("count"), 7.0);
    p.values.insert(QStringLiteral("limit"), qint64(45));
    EXPECT_TRUE(flag.read(p));
    EXPECT_TRUE(flag.isSet(p));
    EXPECT_EQ(count.read(p), 30);
    EXPECT_EQ(limit.read(p), 45.0);

    test::await(flag.store(p, false));
    count.storeLater(p, 9);
    test::await(server.store(p, QStringLiteral("jellyfin")));
    test::await(list.store(p, QStringList{QStringLiteral("en")}));
    EXPECT_EQ(p.value(QStringLiteral("flag")), PreferenceValue(false));
    EXPECT_EQ(p.value(QStringLiteral("count")), PreferenceValue(qint64(9)));
    EXPECT_EQ(p.value(QStringLiteral("server")), PreferenceValue(QStringLiteral("jellyfin")));
    EXPECT_EQ(p.value(QStringLiteral("list")), PreferenceValue(QStringList{QStringLiteral("en")}));
    test::await(server.remove(p));
    EXPECT_FALSE(server.isSet(p));
    EXPECT_EQ(p.writes, 5);
}

}  // namespace
}  // namespace pel
