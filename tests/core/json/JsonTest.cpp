// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json/Json.h"
#include "core/fs/JsonStoreFile.h"
#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

using pel::Json;
using pel::JsonStoreFile;
using pel::JsonStoreFormat;

// Makes every write past `bytes` fail with EFBIG (SIGXFSZ ignored, so the
// process lives on), restoring the limit and the signal's handling after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Json, KeepsKeyOrderRealsAndText)
{
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = 1.0;
    j["name"] = QStringLiteral("Amélie 😀");
    j["list"] = QStringList{QStringLiteral("a"), QStringLiteral("ö")};
    EXPECT_EQ(pel::dumpJson(j, -1),
              QByteArray("{\"zeta\":1,\"alpha\":1.0,\"name\":\"Amélie 😀\",\"list\":[\"a\",\"ö\"]}"));
    EXPECT_EQ(pel::dumpJson(Json{{"a", 1}}), QByteArray("{\n  \"a\": 1\n}"));

    const auto back = pel::parseJson(pel::dumpJson(j));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE((*back)["alpha"].is_number_float());
    EXPECT_TRUE((*back)["zeta"].is_number_integer());
    EXPECT_EQ(back->begin().key(), "zeta");
    EXPECT_EQ((*back)["name"].get<QString>(), QStringLiteral("Amélie 😀"));
    EXPECT_EQ((*back)["list"].get<QStringList>(), (QStringList{QStringLiteral("a"), QStringLiteral("ö")}));
    EXPECT_EQ(pel::fromJson((*back)["name"]), QStringLiteral("Amélie 😀"));
    EXPECT_TRUE(pel::fromJson((*back)["zeta"]).isNull());
    EXPECT_EQ(pel::jsonText(*back, "missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(pel::jsonText(*back, "zeta", QStringLiteral("dflt")), QStringLiteral("dflt"));

    // Stored texts come as QString: the same parse, in UTF-8.
    const auto fromText = pel::parseJson(QString::fromUtf8(pel::dumpJson(j)));
    ASSERT_TRUE(fromText.has_value());
    EXPECT_EQ(*fromText, *back);

    for (const QString& broken : {QStringLiteral("{\"a\":"), QString(), QStringLiteral("[1,]")}) {
        QString error;
        EXPECT_FALSE(pel::parseJson(broken, &error).has_value()) << broken.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(pel::parseJson(broken.toUtf8()).has_value());
    }
}

// One object of many distinct keys, the shape an outside answer can hold.
QByteArray manyKeys(int count)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + "}";
}

TEST(Json, ManyKeysAreReadInLinearTimeAndInTheirOrder)
{
    // Read key by key against all earlier ones, 50,000 keys take tens of
    // seconds; read in linear time, a small part of one.
    const int count = 50'000;
    QElapsedTimer clock;
    clock.start();
    const auto parsed = pel::parseJson(manyKeys(count));
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), size_t(count));
    int expected = 0;
    for (const auto& [key, value] : parsed->items()) {
        ASSERT_EQ(key, "k" + std::to_string(expected));
        ASSERT_EQ(value, expected);
        ++expected;
    }

    // A repeated key keeps its first place and takes the last value, in small
    // objects and in large ones, as nlohmann's own parser reads them.
    QByteArray repeated = "{\"b\":1,\"a\":2,\"b\":3,\"big\":";
    repeated += manyKeys(40).chopped(1) + ",\"k3\":\"again\",\"k39\":[{\"x\":1,\"x\":2}]},\"a\":null}";
    const auto mine = pel::parseJson(repeated);
    ASSERT_TRUE(mine.has_value());
    const Json theirs = Json::parse(repeated.constData());
    EXPECT_EQ(*mine, theirs);
    EXPECT_EQ(pel::dumpJson(*mine, -1), pel::dumpJson(theirs, -1));
    EXPECT_EQ((*mine)["big"]["k3"], "again");
}

// Keys of 16 bytes that all share one value of libstdc++'s string hash
// (MurmurHash64A under a fixed seed). Its block step is invertible, so the
// second block of each key is solved for from the first, and kept when every
// byte of it can be written in a JSON string.
std::vector<std::string> keysOfOneStdHash(int count)
{
    constexpr std::uint64_t mul = 0xc6a4a7935bd1e995ULL;
    std::uint64_t inverse = mul;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - mul * inverse;
    const auto shiftMix = [](std::uint64_t v) { return v ^ (v >> 47); };
    const auto block = [&](std::uint64_t k) { return shiftMix(k * mul) * mul; };
    const auto unblock = [&](std::uint64_t y) { return shiftMix(y * inverse) * inverse; };
    const std::uint64_t start = 0xc70f6907ULL ^ (16 * mul);
    const auto firstHalf = [](std::uint32_t n) {
        // The eight hexadecimal digits of n, the first in the lowest byte.
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t("0123456789abcdef"[(n >> (28 - 4 * i)) & 15]) << (8 * i);
        return v;
    };
    const auto afterFirst = [&](std::uint64_t a) { return (start ^ block(a)) * mul; };
    // Any target works; this one is where the key "00000000" + "00000000" goes.
    const std::uint64_t target = afterFirst(firstHalf(0)) ^ block(firstHalf(0));
    std::vector<std::string> keys;
    for (std::uint32_t n = 1; int(keys.size()) < count; ++n) {
        const std::uint64_t a = firstHalf(n);
        const std::uint64_t b = unblock(target ^ afterFirst(a));
        unsigned char bytes[16];
        std::memcpy(bytes, &a, 8);
        std::memcpy(bytes + 8, &b, 8);
        if (std::all_of(bytes + 8, bytes + 16, [](unsigned char c) { return c > 0 && c < 0x80; }))
            keys.emplace_back(reinterpret_cast<const char*>(bytes), 16);
    }
    return keys;
}

QByteArray objectOfKeys(const std::vector<std::string>& keys)
{
    QByteArray text = "{";
    for (size_t i = 0; i < keys.size(); ++i) {
        text += i ? ",\"" : "\"";
        for (const char c : keys[i]) {
            if (c == '"' || c == '\\')
                text += '\\';
            if (static_cast<unsigned char>(c) < 0x20)
                text += "\\u00" + QByteArray::number(int(c), 16).rightJustified(2, '0');
            else
                text += c;
        }
        text += "\":" + QByteArray::number(qulonglong(i));
    }
    return text + "}";
}

TEST(Json, KeysChosenToCollideAreReadInLinearTime)
{
    const std::vector<std::string> keys = keysOfOneStdHash(20'000);
    const size_t shared = std::hash<std::string>()(keys.front());
    ASSERT_TRUE(std::all_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return std::hash<std::string>()(k) == shared;
    })) << "the keys are made for libstdc++'s string hash";
    const QByteArray text = objectOfKeys(keys);
    // Behind a fixed hash all 20,000 keys share one slot chain: seconds.
    QElapsedTimer clock;
    clock.start();
    const auto parsed = pel::parseJson(text);
    EXPECT_LT(clock.elapsed(), 1500 * pel::test::kTimeLimitFactor) << "the key index was aimed at";
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), keys.size());
    size_t expected = 0;
    for (const auto& [key, value] : parsed->items()) {
        ASSERT_EQ(key, keys[expected]);
        ASSERT_EQ(value, expected);
        ++expected;
    }
}

JsonStoreFormat dismissals()
{
    JsonStoreFormat f;
    f.schema = QStringLiteral("pel-review-dismissals");
    f.version = 1;
    f.timeKey = QStringLiteral("exportedAt");
    f.payloadKey = QStringLiteral("entries");
    return f;
}

TEST(JsonStoreFile, RoundTripWithFixedKeyOrder)
{
    pel::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("review_dismissals.json"));
    const JsonStoreFile store(path, dismissals(), QStringLiteral("ReviewDismissalStore"));

    EXPECT_FALSE(store.read().present);  // missing: empty, nothing logged

    const Json entries = Json::array({Json{{"filePath", "/media/a.mkv"}, {"outcome", "accepted"}}});
    const QDateTime at = QDateTime(QDate(2024, 5, 1), QTime(12, 30, 5, 250), Qt::UTC);
    ASSERT_TRUE(store.write(entries, Json{{"note", 2.0}}, at));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_EQ(fileBytes(path), QByteArray("{\n  \"schema\": \"pel-review-dismissals\",\n  \"version\": 1,\n"
                                          "  \"exportedAt\": \"2024-05-01T12:30:05.250Z\",\n  \"entries\": [\n    {\n"
                                          "      \"filePath\": \"/media/a.mkv\",\n      \"outcome\": \"accepted\"\n"
                                          "    }\n  ],\n  \"note\": 2.0\n}"));

    const auto read = store.read();
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.writtenAt, at);
    EXPECT_EQ(read.payload, entries);
    EXPECT_TRUE(read.document["note"].is_number_float());
}

TEST(JsonStoreFile, CompactInPlaceWithoutSchema)
{
    pel::test::TempDir dir;
    JsonStoreFormat f;
    f.timeKey.clear();
    f.payloadKey = QStringLiteral("paths");
    f.atomic = false;
    f.indent = -1;
    const JsonStoreFile store(dir.filePath(QStringLiteral("compliance_cache.json")), f, QStringLiteral("Cache"));
    ASSERT_TRUE(store.write(Json::array({"/a", "/b"})));
    EXPECT_EQ(fileBytes(store.path()), QByteArray("{\"paths\":[\"/a\",\"/b\"]}"));
    EXPECT_EQ(store.read().payload, Json::array({"/a", "/b"}));
}

struct BadFile {
    const char* content;
    const char* logged;  // part of the reason in the log line
};

TEST(JsonStoreFile, UnreadableFileIsLoggedAndEmpty)
{
    const BadFile cases[] = {
        {"{\"schema\": \"pel-review-dismissals\", \"version\": 1, \"entries\": [", "parse"},
        {"[1, 2]", "not a JSON object"},
        {"{\"schema\": \"pel-other\", \"version\": 1, \"entries\": []}", "schema is not pel-review-dismissals"},
        {"{\"schema\": \"pel-review-dismissals\", \"version\": 2, \"entries\": []}", "version 2 is newer"},
        {"{\"schema\": \"pel-review-dismissals\", \"version\": \"1\", \"entries\": []}", "version is not an integer"},
        {"{\"schema\": \"pel-review-dismissals\", \"version\": 18446744073709551615, \"entries\": []}",
         "version 18446744073709551615 is newer"},
        {"{\"schema\": \"pel-review-dismissals\", \"version\": 1, \"entries\": {}}", "\"entries\" is not a list"},
        {"\xff\xfe garbage", "parse"},
    };
    for (const BadFile& c : cases) {
        pel::test::TempDir dir;
        const QString path = dir.write(QStringLiteral("review_dismissals.json"), QByteArray(c.content));
        const JsonStoreFile store(path, dismissals(), QStringLiteral("ReviewDismissalStore"));
        pel::LogCapture log;
        const auto contents = store.read();
        EXPECT_FALSE(contents.present) << c.content;
        EXPECT_TRUE(contents.payload.is_array() && contents.payload.empty());
        ASSERT_EQ(log.lines().size(), 1) << c.content;
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("ReviewDismissalStore: unreadable — ")));
        EXPECT_TRUE(log.lines().first().contains(QString::fromUtf8(c.logged))) << log.lines().first().toStdString();
        // The unreadable file is left as it was for the next write to replace.
        EXPECT_EQ(fileBytes(path), QByteArray(c.content));
    }
}

QByteArray nested(int levels, const QByteArray& before = {}, const QByteArray& after = {})
{
    return before + QByteArray(levels, '[') + QByteArray(levels, ']') + after;
}

TEST(Json, NestingBeyondTheLimitIsRefusedNotACrash)
{
    const int limit = pel::kMaxJsonNesting;
    struct Case {
        QByteArray text;
        bool parses;
    };
    const Case cases[] = {
        {nested(limit), true},
        {nested(limit - 1, "{\"a\":", ",\"b\":1}"), true},
        {nested(limit + 1), false},
        {nested(limit, "{\"a\":", "}"), false},
        // A deep member followed by another: the object's growth copies it.
        {nested(100'000, "{\"a\":", ",\"b\":1}"), false},
        {nested(100'000, "{\"rules\":[{\"pattern\":", "}]}"), false},
        // Brackets inside texts are not nesting.
        {"[\"" + QByteArray(100'000, '[') + "\\\"{\"]", true},
    };
    for (const Case& c : cases) {
        QString error;
        const auto parsed = pel::parseJson(c.text, &error);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.text.left(40).constData();
        if (!c.parses) {
            EXPECT_TRUE(error.contains(QStringLiteral("nested deeper than 256"))) << error.toStdString();
        } else
            EXPECT_FALSE(pel::dumpJson(*parsed, -1).isEmpty());
    }
}

TEST(JsonStoreFile, DeeplyNestedFileIsUnreadableNotACrash)
{
    pel::test::TempDir dir;
    const QByteArray content =
        nested(100'000, "{\"schema\": \"pel-review-dismissals\", \"version\": 1, \"entries\": [", "], \"more\": 1}");
    const QString path = dir.write(QStringLiteral("review_dismissals.json"), content);
    pel::LogCapture log;
    const auto contents = JsonStoreFile(path, dismissals(), QStringLiteral("ReviewDismissalStore")).read();
    EXPECT_FALSE(contents.present);
    EXPECT_TRUE(log.contains(
        QStringLiteral("ReviewDismissalStore: unreadable — lists and objects nested deeper than 256 levels")));
}

TEST(JsonStoreFile, FileThatCannotBeOpenedIsLoggedAndEmpty)
{
    pel::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    pel::LogCapture log;
    EXPECT_FALSE(JsonStoreFile(path, dismissals(), QStringLiteral("Owner")).read().present);
    EXPECT_TRUE(log.contains(QStringLiteral("Owner: unreadable — ")));
}

TEST(JsonStoreFile, FailedWriteIsLoggedAndKeepsTheOldFile)
{
    pel::test::TempDir dir;
    const JsonStoreFile missingFolder(dir.filePath(QStringLiteral("gone/x.json")), dismissals(),
                                      QStringLiteral("Owner"));
    pel::LogCapture log;
    EXPECT_FALSE(missingFolder.write(Json::array()));
    EXPECT_TRUE(log.contains(QStringLiteral("Owner: write failed — ")));

    const JsonStoreFile store(dir.filePath(QStringLiteral("s.json")), dismissals(), QStringLiteral("Owner"));
    ASSERT_TRUE(store.write(Json::array({1})));
    const QByteArray before = fileBytes(store.path());
    {
        const FileSizeLimit oneByte(1);
        EXPECT_FALSE(store.write(Json::array({2})));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Owner: write failed — ")));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("s.json.tmp*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    EXPECT_EQ(fileBytes(store.path()), before);
    EXPECT_EQ(store.read().payload, Json::array({1}));
}

}  // namespace
