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
    std::optional<PreferenceValue> value(const QString& key) const override
    {
        return PreferencesByName::value(memory, key);
    }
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

    EXPECT_EQ(BoolPreference("flag").stored(p), true);
    EXPECT_EQ(IntPreference("int").stored(p), qint64(1) << 40);
    EXPECT_EQ(NumberPreference("real").stored(p), 2.5);
    EXPECT_EQ(TextPreference("text").stored(p), QStringLiteral("12"));
    EXPECT_EQ(TextListPreference("list").stored(p), QStringList{QStringLiteral("a")});
    for (const char* key : {"flag", "real", "text", "list", "missing"})
        EXPECT_EQ(IntPreference(key).stored(p), std::nullopt) << key;
    EXPECT_EQ(BoolPreference("int").stored(p), std::nullopt);
    EXPECT_EQ(TextPreference("list").stored(p), std::nullopt);

    // A number is either kind of number, never a flag or a text.
    EXPECT_EQ(NumberPreference("int").stored(p), double(qint64(1) << 40));
    EXPECT_EQ(NumberPreference("real").stored(p), 2.5);
    for (const char* key : {"flag", "text", "missing"})
        EXPECT_EQ(NumberPreference(key).stored(p), std::nullopt) << key;

    EXPECT_TRUE(TextListPreference("list").isSet(p));
    EXPECT_TRUE(BoolPreference("list").isSet(p)) << "set under its name, whatever its kind";
    EXPECT_FALSE(TextListPreference("missing").isSet(p));
    EXPECT_EQ(p.keys(), (QStringList{"flag", "int", "list", "real", "text"}));
}

TEST(Preferences, WritesWithoutWaitingChangeMemoryAtOnceAndCount)
{
    MemoryPreferences p;
    constexpr IntPreference pending{"probe_drain_pending"};
    pending.storeLater(p, 7);
    EXPECT_EQ(pending.stored(p), 7);
    pending.removeLater(p);
    EXPECT_FALSE(pending.isSet(p));
    test::await(TextPreference("t").store(p, QStringLiteral("x")));
    EXPECT_EQ(TextPreference("t").stored(p), QStringLiteral("x"));
    EXPECT_EQ(BoolPreference("t").stored(p), std::nullopt);
    EXPECT_EQ(p.writes, 3);
}

TEST(Preferences, AFailedWriteWithoutWaitingIsLoggedAndTheValueKept)
{
    UnwritablePreferences p;
    LogCapture log;
    constexpr NumberPreference windowX{"window_x"};
    windowX.storeLater(p, 12.0);
    EXPECT_EQ(windowX.stored(p), 12.0);
    EXPECT_TRUE(log.contains(QStringLiteral("PreferencesStore: could not save window_x — disk full")));
    windowX.removeLater(p);
    EXPECT_FALSE(windowX.isSet(p));
    EXPECT_TRUE(log.contains(QStringLiteral("PreferencesStore: could not remove window_x — disk full")));
    // Waiting callers see the failure.
    EXPECT_THROW(test::await(BoolPreference("b").store(p, true)), PelError);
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
    EXPECT_EQ(p.values.value(QStringLiteral("flag")), PreferenceValue(false));
    EXPECT_EQ(p.values.value(QStringLiteral("count")), PreferenceValue(qint64(9)));
    EXPECT_EQ(p.values.value(QStringLiteral("server")), PreferenceValue(QStringLiteral("jellyfin")));
    EXPECT_EQ(p.values.value(QStringLiteral("list")), PreferenceValue(QStringList{QStringLiteral("en")}));
    test::await(server.remove(p));
    EXPECT_FALSE(server.isSet(p));
    EXPECT_EQ(p.writes, 5);

    // A number key keeps a whole number whole, the form such keys were always written in.
    test::await(limit.store(p, qint64(60)));
    EXPECT_EQ(p.values.value(QStringLiteral("limit")), PreferenceValue(qint64(60)));
    limit.storeLater(p, 0.5);
    EXPECT_EQ(p.values.value(QStringLiteral("limit")), PreferenceValue(0.5));
}

// A family names each of its keys "<prefix><what><tail>", with the family's
// kind and default.
TEST(Preferences, AFamilyNamesItsKeysWithItsKindAndDefault)
{
    static constexpr BoolPreferences enabled{"job_", "_enabled", true};
    static constexpr IntPreferences counters{"count_"};
    MemoryPreferences p;
    p.values.insert(QStringLiteral("job_scan_enabled"), false);
    p.values.insert(QStringLiteral("count_tv"), qint64(4));

    EXPECT_EQ(enabled.at(QStringLiteral("scan")).name(), QStringLiteral("job_scan_enabled"));
    EXPECT_FALSE(enabled.at(QStringLiteral("scan")).read(p));
    EXPECT_TRUE(enabled.at(QStringLiteral("sweep")).read(p)) << "the family's default";
    EXPECT_EQ(counters.at(QStringLiteral("tv")).read(p), 4);
    EXPECT_EQ(counters.at(QStringLiteral("movie")).stored(p), std::nullopt);

    test::await(counters.at(QStringLiteral("movie")).store(p, 2));
    enabled.at(QStringLiteral("sweep")).storeLater(p, false);
    EXPECT_EQ(p.values.value(QStringLiteral("count_movie")), PreferenceValue(qint64(2)));
    EXPECT_EQ(p.values.value(QStringLiteral("job_sweep_enabled")), PreferenceValue(false));
    test::await(enabled.at(QStringLiteral("scan")).remove(p));
    EXPECT_FALSE(p.values.contains(QStringLiteral("job_scan_enabled")));
}

// The members that take a stored name are out of reach: only the typed keys
// and the by-name passes over the whole store get to them.
template <typename P>
concept ReadsByName = requires(const P& p, const QString& key)
{
    p.getBool(key);
};
template <typename P>
concept ValuesByName = requires(const P& p, const QString& key)
{
    p.value(key);
};
template <typename P>
concept WritesByName = requires(P& p, QString key)
{
    p.set(key, PreferenceValue(true));
};
template <typename P>
concept RemovesByName = requires(P& p, QString key)
{
    p.remove(key);
};
static_assert(!ReadsByName<PreferencesAccess> && !ReadsByName<MemoryPreferences>);
static_assert(!ValuesByName<PreferencesAccess> && !ValuesByName<MemoryPreferences>);
static_assert(!WritesByName<PreferencesAccess> && !WritesByName<MemoryPreferences>);
static_assert(!RemovesByName<PreferencesAccess> && !RemovesByName<MemoryPreferences>);

TEST(Preferences, ThePassesOverEveryKeyReadAndWriteByName)
{
    MemoryPreferences p;
    test::await(PreferencesByName::set(p, QStringLiteral("a"), qint64(3)));
    PreferencesByName::setLater(p, QStringLiteral("b"), QStringLiteral("x"));
    EXPECT_EQ(PreferencesByName::value(p, QStringLiteral("a")), PreferenceValue(qint64(3)));
    EXPECT_EQ(p.keys(), (QStringList{"a", "b"}));
    test::await(PreferencesByName::remove(p, QStringLiteral("a")));
    PreferencesByName::removeLater(p, QStringLiteral("b"));
    EXPECT_EQ(PreferencesByName::value(p, QStringLiteral("a")), std::nullopt);
    EXPECT_TRUE(p.keys().isEmpty());
    EXPECT_EQ(p.writes, 4);
}

}  // namespace
}  // namespace pel
