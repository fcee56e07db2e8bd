// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/DiagnosticsBundle.h"

#include "core/diag/DiagnosticsService.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>
#include <zip.h>

using namespace pel;
using namespace pel::test;

namespace {

// Checks the diagnostics zip that a user can save for support: which entries it holds, how failing
// sources are handled, what is scrubbed, and how saving behaves. DiagnosticsSources is a set of
// replaceable functions, so a test starts from plainSources, swaps the ones it cares about, builds
// the bundle for this home folder and unpacks the bytes again with unzip. Entries are then checked
// by position, which is why the tests compare the names first. Later tests call the helpers for
// bundle info, latency, the stall log and the file name directly.
const QString kHome = QStringLiteral("/home/ann");

// Every entry of a zip, in archive order.
QList<std::pair<QString, QByteArray>> unzip(const QByteArray& bytes)
{
    QList<std::pair<QString, QByteArray>> out;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, so the bytes must outlive the archive opened on
    // them.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    // ZIP_CHECKCONS adds consistency checks to the opening, so a damaged archive fails here. Once
    // opened, the archive owns the source.
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // When opening fails, the source still belongs to the caller and has to be freed here.
        if (src)
            zip_source_free(src);
        // Records the failure without ending the test; the caller gets an empty list, which then
        // fails its comparison of names.
        ADD_FAILURE() << "not a zip";
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // An empty entry is normal, for example a log without lines, and there is nothing to read
        // for it.
        if (st.size > 0)
            zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.append({QString::fromUtf8(st.name), data});
    }
    // Closes the archive without writing anything back, which also releases the source.
    zip_discard(archive);
    return out;
}

// Makes a source that yields the same value on every call. The value lives in the lambda, so the
// function object must outlive its task.
template <class T>
std::function<QCoro::Task<T>()> fixed(T value)
{
    return [value]() -> QCoro::Task<T> { co_return value; };
}

template <class T>
std::function<QCoro::Task<T>()> failing()
{
    return []() -> QCoro::Task<T> {
        throw std::runtime_error("broken source");
        // Not reached, but it makes the lambda a coroutine, so the exception appears when the
        // source is awaited, as with a real asynchronous source.
        co_return T{};
    };
}

// The smallest working set, with empty lists and a fixed local clock. No save path picker is set,
// so the tests that save must supply one.
DiagnosticsSources plainSources()
{
    DiagnosticsSources s;
    s.bundleInfo = fixed<Json>(Json{{"app_version", "1.2.0"}});
    s.recentErrors = fixed<QList<Json>>({});
    s.apiLatency = fixed<Json>(Json::object());
    s.auditEntries = fixed<QList<Json>>({});
    s.stallLog = fixed<QList<Json>>({});
    s.clock = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime); };
    return s;
}

QStringList names(const QList<std::pair<QString, QByteArray>>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.first;
    return out;
}

// The order counts as well as the names, since the tests below address entries by index.
const QStringList kEntryNames{"bundle_info.json", "recent_errors.json", "api_latency.json", "audit_log.jsonl",
                              "ui_stalls.jsonl"};

TEST(DiagnosticsBundle, HoldsTheFiveEntriesInOrderAndCompact)
{
    DiagnosticsSources s = plainSources();
    // The ids run 2, 1 on purpose: entries must keep the order of the source and not be sorted.
    s.auditEntries = fixed<QList<Json>>({Json{{"id", 2}, {"operation", "b"}}, Json{{"id", 1}, {"operation", "a"}}});
    s.stallLog = fixed<QList<Json>>({Json{{"blocked_ms", 900}}});
    DiagnosticsBundle bundle(s, kHome);
    const auto entries = unzip(await(bundle.build()));
    ASSERT_EQ(names(entries), kEntryNames);
    EXPECT_EQ(entries[0].second, R"({"app_version":"1.2.0"})");
    EXPECT_EQ(entries[1].second, "[]");
    EXPECT_EQ(entries[2].second, "{}");
    // The .jsonl entries hold one compact object per line, with a newline between lines but none
    // after the last.
    EXPECT_EQ(entries[3].second, "{\"id\":2,\"operation\":\"b\"}\n{\"id\":1,\"operation\":\"a\"}");
    EXPECT_EQ(entries[4].second, R"({"blocked_ms":900})");
}

// One broken source must not cost the user the whole bundle: its entry holds a fixed text and the
// others are filled as usual.
TEST(DiagnosticsBundle, FailingSectionsBecomeUnavailableAndTheRestIsCollected)
{
    DiagnosticsSources s = plainSources();
    s.recentErrors = failing<QList<Json>>();
    s.stallLog = failing<QList<Json>>();
    s.auditEntries = nullptr;  // no database anywhere
    DiagnosticsBundle bundle(s, kHome);
    const auto entries = unzip(await(bundle.build()));
    ASSERT_EQ(names(entries), kEntryNames);
    EXPECT_EQ(entries[1].second, DiagnosticsBundle::kUnavailableSection.toUtf8());
    EXPECT_EQ(entries[4].second, DiagnosticsBundle::kUnavailableSection.toUtf8());
    // A source that does not exist gives an empty entry, which differs from one that was tried and
    // failed.
    EXPECT_EQ(entries[3].second, "");
    EXPECT_EQ(entries[0].second, R"({"app_version":"1.2.0"})");
}

// Plants known secrets in many notations and places, then searches the unpacked entries for them.
TEST(DiagnosticsBundle, PlantedSecretsAndTheHomeFolderNeverReachTheZip)
{
    const QString token = QStringLiteral("tok_9f8e7d6c5b4a");
    const QString password = QStringLiteral("hunter2secret");
    const QString apiKey = QStringLiteral("AKIAXYZ123456789");
    // Used in a message where the password follows after a space in quotes, without an equals
    // sign.
    const QString quoted = QStringLiteral("quotedPw77");
    DiagnosticsSources s = plainSources();
    s.bundleInfo = fixed<Json>(Json{{"app_version", "1.2.0"}, {"api_key", apiKey}, {"online_mode", true}});
    // The messages cover a URL query, a key=value pair, a quoted value, a bearer header,
    // credentials inside an sftp address, and the home folder both within a text and as a complete
    // value.
    s.recentErrors = fixed<QList<Json>>({
        Json{{"message", ("GET https://h.example/x?token=" + token + " failed").toStdString()}},
        Json{{"message", ("login with password=" + password + " refused").toStdString()}},
        Json{{"message",
              ("support status: token=" + token + " password \"" + quoted + "\" at /home/ann/x").toStdString()}},
        Json{{"message", ("Authorization: Bearer " + token).toStdString()}},
        Json{{"message", ("sftp://ann:" + password + "@nas.local/share").toStdString()}},
        Json{{"message", "open /home/ann/Movies/x.mkv failed"}, {"where", "/home/ann"}},
    });
    // Secrets also sit deeper here: under a key inside a nested object, and as JSON text within a
    // string. The folder /home/anna merely begins like the home folder and must survive.
    s.auditEntries =
        fixed<QList<Json>>({Json{{"targetPath", "/home/ann/Movies"},
                                 {"details", Json{{"password", password.toStdString()},
                                                  {"note", ("{\"token\":\"" + token + "\"}").toStdString()},
                                                  {"other", "/home/anna/keep"}}}}});
    s.stallLog = fixed<QList<Json>>({Json{{"running", Json::array({"X-Api-Key: " + apiKey.toStdString()})}}});
    DiagnosticsBundle bundle(s, kHome);
    // The search runs on unpacked contents, because compressed bytes would hide a leaked secret
    // from a plain text search.
    QByteArray all;
    for (const auto& e : unzip(await(bundle.build())))
        all += e.second + '\n';
    // The home folder is searched for with a trailing slash and as a complete quoted value. A bare
    // /home/ann would also match /home/anna/keep, which is meant to stay.
    for (const QString& planted :
         {token, password, apiKey, quoted, QStringLiteral("/home/ann/"), QStringLiteral("\"/home/ann\"")})
        EXPECT_FALSE(all.contains(planted.toUtf8())) << planted.toStdString() << "\n" << all.toStdString();
    // What helps a support person stays: the shape of paths, other users' folders, plain facts.
    EXPECT_TRUE(all.contains("~/Movies/x.mkv"));
    EXPECT_TRUE(all.contains("/home/anna/keep"));
    EXPECT_TRUE(all.contains("\"online_mode\":true"));
    EXPECT_TRUE(all.contains("<redacted>"));
}

// The log entries are written straight from the shared lists; each line
// must read exactly as the scrubbed value would when written on its own.
TEST(DiagnosticsBundle, LogLinesReadAsEachScrubbedValueWrittenCompact)
{
    // The bytes ff and fe never occur in UTF-8, and c3 starts a two-byte character that is cut
    // off. The text serves below as a value and as a key.
    const std::string bad = std::string("bad \xff\xfe utf8 token=") + "\xc3";
    // The values probe where a direct writer could differ from the normal one: the largest
    // unsigned 64-bit number, negative zero, control characters, empty containers, secrets that
    // are not strings, and lines that are not objects. The character 212a is the Kelvin sign,
    // which matches k when case is ignored.
    const QList<Json> lines{
        Json{{"at", "2026-03-01T09:00:00.000Z"}, {"message", "token=abc1 at /home/ann/x"}, {"ms", 12}},
        Json{{"at", "2026-03-01T09:00:00.000Z"}, {"message", "token=abc2 at /home/ann/x"}, {"ms", -3}},
        Json{{"ratio", 0.1}, {"big", 18446744073709551615ULL}, {"tiny", 1e-300}, {"neg", -0.0}},
        Json{{"password", nullptr}, {"token", true}, {"api_key", 42}, {"secret", Json::array({"a"})}},
        Json{{"empty", Json::object()}, {"none", Json::array()}, {"nested", Json{{"cookie", "c=1"}}}},
        Json{{"quote\"key\n", "tab\there \"q\" \\ \u0001"}, {"unicode", "caf\u00e9 \u212aey=v Bearer abcdefgh"}},
        Json{{"bad", bad}, {bad, "value"}},
        Json{{"list", Json::array({"/home/ann", "/home/anna", 1, nullptr, false, "sftp://u:p@h/"})}},
        Json("a bare text with password=pw"),
        Json(7),
    };
    DiagnosticsSources s = plainSources();
    // The same lines go to an entry written as an array and to one written line by line, so both
    // forms are checked.
    s.recentErrors = fixed<QList<Json>>(lines);
    s.stallLog = fixed<QList<Json>>(lines);
    DiagnosticsBundle bundle(s, kHome);
    const auto entries = unzip(await(bundle.build()));
    ASSERT_EQ(names(entries), kEntryNames);
    QByteArray array = "[";
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // scrub changes its argument in place, so it works on a copy and leaves the input list as
        // it was.
        Json copy = lines[i];
        DiagnosticsBundle::scrub(copy, kHome);
        const QByteArray line = dumpJson(copy, -1);
        // Builds the expected bytes by hand: commas between the elements for the array, newlines
        // for the log, and neither before the first.
        array += (i > 0 ? "," : "") + line;
        joined += (i > 0 ? "\n" : "") + line;
    }
    array += "]";
    EXPECT_EQ(entries[1].second, array);
    EXPECT_EQ(entries[4].second, joined);
    // The expected text comes from the same scrub function, so the comparisons above would also
    // agree if it removed nothing. These two checks rule that out.
    EXPECT_FALSE(entries[1].second.contains("abc1"));
    EXPECT_FALSE(entries[4].second.contains("/home/ann/"));
}

// A reader that throws costs just its own fields; the rest of the info is still filled in.
TEST(DiagnosticsBundle, BundleInfoBlanksOnlyWhatCannotBeRead)
{
    BundleInfoReaders r;
    // One reader supplies both the version and the build number, so its failure makes both
    // unavailable.
    r.packageInfo = []() -> std::pair<QString, QString> { throw std::runtime_error("no package info"); };
    r.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12"); };
    r.supportId = fixed<QString>(QStringLiteral("5b1c-uuid"));
    // The online mode is a yes or no value, so when it cannot be read it becomes null instead of
    // the word unavailable.
    r.onlineMode = []() -> bool { throw std::runtime_error("store gone"); };
    r.nowUtc = [] { return QDateTime(QDate(2026, 5, 6), QTime(23, 59, 1), Qt::UTC); };
    const Json info = await(DiagnosticsBundle::bundleInfo(r));
    // Comparing the written text pins the order of the keys as well as their values.
    EXPECT_EQ(QString::fromUtf8(dumpJson(info, -1)),
              QStringLiteral(R"({"app_version":"unavailable","build_number":"unavailable","platform":"Linux",)"
                             R"("os_version":"Debian GNU/Linux 12","support_uuid":"5b1c-uuid","online_mode":null,)"
                             R"("generated_at":"2026-05-06T23:59:01Z"})"));

    // Here osVersion is not set at all, and an unset reader gives unavailable just like one that
    // throws.
    BundleInfoReaders good;
    good.packageInfo = [] { return std::pair<QString, QString>{QStringLiteral("1.4.0"), QStringLiteral("812")}; };
    good.supportId = failing<QString>();
    good.onlineMode = [] { return false; };
    const Json filled = await(DiagnosticsBundle::bundleInfo(good));
    EXPECT_EQ(filled["app_version"], "1.4.0");
    EXPECT_EQ(filled["build_number"], "812");
    EXPECT_EQ(filled["support_uuid"], "unavailable");
    EXPECT_EQ(filled["os_version"], "unavailable");
    // A plain false must remain distinct from the null that marks an unreadable mode.
    EXPECT_EQ(filled["online_mode"], false);
}

TEST(DiagnosticsBundle, LatencyReportMapsEveryHostToItsStoredForm)
{
    DiagnosticsService diagnostics;
    // Two calls to one host are added up: 120 + 80 gives a sum of 200 over a count of 2, and the
    // later status, 500, is the one kept.
    await(diagnostics.record(120, QStringLiteral("api.example"), 200));
    await(diagnostics.record(80, QStringLiteral("api.example"), 500));
    await(diagnostics.record(10, QStringLiteral("b.example"), 200));
    const Json report = await(DiagnosticsBundle::apiLatencyReport(&diagnostics));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report["api.example"]["count"], 2);
    EXPECT_EQ(report["api.example"]["sum_ms"], 200);
    EXPECT_EQ(report["api.example"]["last_status"], 500);
    // Without a service the report is an empty object, not an error.
    EXPECT_TRUE(await(DiagnosticsBundle::apiLatencyReport(nullptr)).empty());
}

TEST(DiagnosticsBundle, SavingWritesThePickedPathAndACancelCollectsNothing)
{
    TempDir dir;
    int auditReads = 0;
    QString suggested;
    DiagnosticsSources s = plainSources();
    // Counts how often the data is collected, which shows whether a cancelled save did any work.
    s.auditEntries = [&auditReads]() -> QCoro::Task<QList<Json>> {
        ++auditReads;
        co_return QList<Json>{};
    };
    // The name is taken by value, so it lives in the coroutine's frame while the task runs.
    // Returning nullopt means the user cancelled.
    s.pickSavePath = [&suggested](QString name) -> QCoro::Task<std::optional<QString>> {
        suggested = name;
        co_return std::nullopt;
    };
    DiagnosticsBundle cancelled(s, kHome);
    EXPECT_EQ(await(saveDiagnosticsZip(&cancelled)), std::nullopt);
    // Zero reads shows that the path is asked for before anything is collected.
    EXPECT_EQ(auditReads, 0);
    EXPECT_EQ(suggested, QStringLiteral("pel-diagnostics-20260102-030405.zip"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The target already exists, so the save has to replace the old bytes; leftovers would break
    // the zip read back below.
    const QString target = dir.write(QStringLiteral("out.zip"), "old bytes");
    s.pickSavePath = [target](QString) -> QCoro::Task<std::optional<QString>> { co_return target; };
    DiagnosticsBundle saved(s, kHome);
    EXPECT_EQ(await(saveDiagnosticsZip(&saved)), target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(names(unzip(file.readAll())), kEntryNames);
    // Still counts from the cancelled attempt, so 1 means the successful save collected the data
    // exactly once.
    EXPECT_EQ(auditReads, 1);

    // Folders cannot be created under /proc, not even by root, so the write fails wherever the
    // test runs. The error must reach the caller instead of looking like a cancel.
    s.pickSavePath = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("/proc/no-such-folder/out.zip");
    };
    DiagnosticsBundle unwritable(s, kHome);
    EXPECT_THROW(await(saveDiagnosticsZip(&unwritable)), std::exception);
}

TEST(DiagnosticsBundle, StallLogKeepsObjectLinesInFileOrder)
{
    TempDir dir;
    // The folder has no log yet, which reads as an empty list.
    EXPECT_TRUE(readUiStallLog(dir.path()).isEmpty());
    // Mixes line ends of \n, \r\n and a lone \r. Blank lines, plain text, the array, the number 7
    // and the broken object are skipped, and the last object counts although no line end follows,
    // which leaves a, b and c.
    dir.write(QStringLiteral("ui_stalls.log"),
              "\n  \nnot json\n[1,2]\n7\r\n{\"at\":\"a\",\"blocked_ms\":700}\r"
              "{\"at\":\"b\"}\r\n{broken\n{\"at\":\"c\"}");
    const QList<Json> lines = readUiStallLog(dir.path());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]["at"], "a");
    EXPECT_EQ(lines[1]["at"], "b");
    EXPECT_EQ(lines[2]["at"], "c");
}

TEST(DiagnosticsBundle, SuggestedNameUsesTheLocalClockZeroPadded)
{
    // Single digits show the padding: July 8 at 9:00:03 becomes 20270708-090003, so names also
    // sort by time.
    EXPECT_EQ(DiagnosticsBundle::suggestedFileName(QDateTime(QDate(2027, 7, 8), QTime(9, 0, 3), Qt::LocalTime)),
              QStringLiteral("pel-diagnostics-20270708-090003.zip"));
}

}  // namespace
