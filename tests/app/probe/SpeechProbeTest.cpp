// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/probe/SpeechProbe.h"

#include "tests/support/TestSupport.h"
#include "tests/support/fakewhisper/FakeWhisper.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <dlfcn.h>

namespace pel {
namespace {

namespace fw = fakewhisper;

// The speech probe is tested at three levels: reading its command line switch, running it in this
// process against fake speech libraries, and running it as a child process. The fake variants each
// misbehave in one way, and the tests compare exit code, standard output and standard error. In
// this process the output goes to temporary files that are read back, and counters inside the fake
// library show which calls were made.
TEST(CommandLineOptionTest, FirstArgumentWithNameAndEqualsSignCounts)
{
    const QString name = QStringLiteral("--pel-probe-whisper");
    // An option without an equals sign is absent, but one with nothing after it is present with an
    // empty value. The value starts after the first equals sign, so "=a=b" gives "a=b", and of two
    // matching arguments the first wins, here "cpu". A longer name with the same beginning does
    // not match.
    const struct {
        QStringList args;
        std::optional<QString> expected;
    } cases[] = {
        {{QStringLiteral("app"), QStringLiteral("--pel-probe-whisper=vulkan")}, QStringLiteral("vulkan")},
        {{QStringLiteral("app"), QStringLiteral("--pel-probe-whisper")}, std::nullopt},
        {{QStringLiteral("--pel-probe-whisper=")}, QString()},
        {{QStringLiteral("--pel-probe-whisper=cpu"), QStringLiteral("--pel-probe-whisper=cuda")},
         QStringLiteral("cpu")},
        {{QStringLiteral("--pel-probe-whisper-x=cpu")}, std::nullopt},
        {{QStringLiteral("--pel-probe-whisper=a=b")}, QStringLiteral("a=b")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readCommandLineOption(c.args, name), c.expected) << c.args.join(' ').toStdString();
    // The bare switch is reported as no probe request, not as a failed probe, so the caller can go
    // on with a normal start.
    EXPECT_EQ(runSpeechProbe(QStringList{QStringLiteral("app"), QStringLiteral("--pel-probe-whisper")}), kNotProbeMode);
}

// Writing left the position at the end of the file, so it is rewound before reading. The bytes are
// gathered first and decoded once, because a multi-byte character such as the dash in the messages
// could be split between two blocks.
QString readBack(std::FILE* f)
{
    std::rewind(f);
    QByteArray bytes;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f))
        bytes.append(buffer, qsizetype(n));
    return QString::fromUtf8(bytes);
}

// Reads a counter from the copy of the library that the probe has loaded. RTLD_NOLOAD gives a
// handle only if that library is already in the process, so the lookup never loads it itself. The
// result -100 means not loaded or no such function, and is kept apart from the -1 that one test
// expects as a real value.
int64_t fakeStat(const std::string& variant, const std::string& backend, const char* name)
{
    void* handle = ::dlopen(fw::libraryPath(variant, backend).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -100;
    auto stat = reinterpret_cast<int64_t (*)(const char*)>(::dlsym(handle, "fakewhisper_stat"));
    // Not closed: the program never unloads a speech library, and neither do its tests.
    return stat ? stat(name) : -100;
}

// One row of the table: which fake library, which backend argument, whether the model file exists,
// and the expected result. The expected output is written without its line end, which the test
// adds.
struct ProbeCase {
    const char* variant;
    const char* argument;
    bool withModel;
    int code;
    const char* out;  // whole standard output, or nullptr for none
    const char* err;  // beginning of standard error, or nullptr for none
};

// GoogleTest finds this by its name and signature and uses it to describe a failing row, instead
// of dumping the bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.variant << '/' << c.argument << (c.withModel ? " with model" : " without model");
}

class SpeechProbeTest : public ::testing::TestWithParam<ProbeCase> {
protected:
    test::TempDir dir;
};

TEST_P(SpeechProbeTest, PrintsItsLineAndGivesItsCode)
{
    const ProbeCase& c = GetParam();
    const QString model = dir.write(QStringLiteral("ggml-tiny.bin"), "model");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    SpeechProbeOptions options{QString::fromStdString(fw::variantDir(c.variant)), out, err};
    // Without a model a path is still passed, but to a file that does not exist, so the probe must
    // notice that the file is missing.
    const std::optional<QString> modelPath = c.withModel
                                                 ? std::optional<QString>(model)
                                                 : std::optional<QString>(dir.filePath(QStringLiteral("absent.bin")));
    EXPECT_EQ(runBackendProbe(QString::fromUtf8(c.argument), modelPath, options), c.code);
    const QString printed = readBack(out);
    const QString complained = readBack(err);
    // Standard output is compared whole, so an extra line fails the test as well as a wrong one.
    EXPECT_EQ(printed, c.out ? QString::fromUtf8(c.out) + u'\n' : QString());
    if (c.err) {
        // Only the beginning is compared, as some rows stop before the detailed reason. The next
        // check makes sure that the complaint is still exactly one line.
        EXPECT_TRUE(complained.startsWith(QString::fromUtf8(c.err))) << complained.toStdString();
        EXPECT_TRUE(complained.endsWith(u'\n') && complained.count(u'\n') == 1) << complained.toStdString();
    } else {
        EXPECT_EQ(complained, QString());
    }
    std::fclose(out);
    std::fclose(err);
}

// Code 0 is success, 3 a failure, and 4 a library that loaded while the device stayed untried. A
// missing model gives 4 for cuda but 0 for cpu. Names are accepted in any of the cases used here
// and printed in lower case, as "CUDA" becomes "cuda", while an unknown name is quoted back.
INSTANTIATE_TEST_SUITE_P(
    Backends, SpeechProbeTest,
    ::testing::Values(
        ProbeCase{fw::kOk, "cpu", false, 0, "probe: cpu loaded (cpu)", nullptr},
        ProbeCase{
            fw::kOk, "CUDA", false, 4,
            "probe: cuda loaded (cuda) but no model was available, so the device was NOT exercised — inconclusive",
            nullptr},
        ProbeCase{fw::kOk, "Vulkan", true, 0, "probe: vulkan initialised the device (vulkan)", nullptr},
        ProbeCase{fw::kOk, "cpu", true, 0, "probe: cpu initialised the device (cpu)", nullptr},
        ProbeCase{fw::kOk, "metal", true, 3, nullptr, "probe: unknown backend \"metal\"\n"},
        ProbeCase{fw::kOk, "", true, 3, nullptr, "probe: unknown backend \"\"\n"},
        ProbeCase{fw::kOk, "directml", false, 3, nullptr, "probe: directml failed — "},
        ProbeCase{fw::kOldApi, "cuda", true, 3, nullptr, "probe: shim v1 is older than the minimum v2\n"},
        ProbeCase{fw::kInitFails, "cuda", true, 3, nullptr, "probe: cuda could not load the model\n"},
        ProbeCase{fw::kNoGpuInit, "vulkan", true, 0, "probe: vulkan initialised the device (vulkan)", nullptr},
        ProbeCase{fw::kPlainNames, "cpu", true, 0, "probe: cpu initialised the device (cpu)", nullptr},
        ProbeCase{fw::kLoadFails, "cpu", false, 3, nullptr, "probe: cpu failed — "}));

TEST(SpeechProbeCallsTest, TheGpuFlagFollowsTheBackendAndTheContextIsFreed)
{
    test::TempDir dir;
    const QString model = dir.write(QStringLiteral("m.bin"), "m");
    std::FILE* sink = std::tmpfile();
    // Both streams share one file because this test looks at codes and counters, not at the text.
    const auto probe = [&](const char* variant, const char* backend) {
        return runBackendProbe(QString::fromLatin1(backend), model,
                               {QString::fromStdString(fw::variantDir(variant)), sink, sink});
    };
    ASSERT_EQ(probe(fw::kOk, "cuda"), 0);
    EXPECT_EQ(fakeStat(fw::kOk, "cuda", "last_use_gpu"), 1);
    // No context is left after a successful probe, so it was freed and not just abandoned at exit.
    EXPECT_EQ(fakeStat(fw::kOk, "cuda", "live_contexts"), 0);
    ASSERT_EQ(probe(fw::kOk, "cpu"), 0);
    EXPECT_EQ(fakeStat(fw::kOk, "cpu", "last_use_gpu"), 0);
    ASSERT_EQ(probe(fw::kNoGpuInit, "cuda"), 0);
    EXPECT_EQ(fakeStat(fw::kNoGpuInit, "cuda", "last_use_gpu"), -1);  // through pel_whisper_init_default
    // An old interface is refused before any model load.
    ASSERT_EQ(probe(fw::kOldApi, "vulkan"), 3);
    // Zero also proves that the library was loaded, since an absent one would give -100; it was
    // opened, its version was read, and no model load followed.
    EXPECT_EQ(fakeStat(fw::kOldApi, "vulkan", "init_calls"), 0);
    std::fclose(sink);
}

// The probe as its own process, the way the speech prober starts it: the
// loader finds the library on its path, there is no display, and nothing may
// appear in the user's folders.
class ProbeChildTest : public ::testing::Test {
protected:
    struct Outcome {
        QProcess::ExitStatus status;
        int code;
        QString out, err;
    };
    // The environment starts empty and gets only these variables, so no display setting or user
    // folder leaks in from the test machine. The library path picks the fake variant, and the home
    // and XDG folders all lie in one temporary folder, where stray files can be found.
    Outcome run(const std::string& variant, const QStringList& args)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdString(fw::variantDir(variant)));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(home.path());
        child.start(QStringLiteral(PEL_PROBE_CHILD), args);
        // A timeout is recorded without leaving the function, so the caller still gets an outcome
        // to compare.
        EXPECT_TRUE(child.waitForFinished(20000));
        return {child.exitStatus(), child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()),
                QString::fromUtf8(child.readAllStandardError())};
    }
    test::TempDir home;
    // Kept apart from the home folder, as the model file would otherwise spoil the final check
    // that home is empty.
    test::TempDir models;
};

TEST_F(ProbeChildTest, ExitCodesAndLinesWithoutDisplayOrWrittenData)
{
    const QString model = models.write(QStringLiteral("ggml-base.bin"), "model");
    const QString whisper = QStringLiteral("--pel-probe-whisper=");
    const QString modelArg = QStringLiteral("--pel-probe-model=") + model;

    Outcome o = run(fw::kOk, {whisper + QStringLiteral("vulkan"), modelArg});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, QStringLiteral("probe: vulkan initialised the device (vulkan)\n"));
    EXPECT_EQ(o.err, QString());

    // The model switch comes first here, so the order of the two switches must not matter. The
    // path names no file, which leads to code 4.
    o = run(fw::kOk, {QStringLiteral("--pel-probe-model=/nowhere.bin"), whisper + QStringLiteral("cuda")});
    EXPECT_EQ(o.code, 4);
    EXPECT_TRUE(o.out.endsWith(QStringLiteral("NOT exercised — inconclusive\n")));

    o = run(fw::kOk, {whisper + QStringLiteral("cpu")});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, QStringLiteral("probe: cpu loaded (cpu)\n"));

    o = run(fw::kInitFails, {whisper + QStringLiteral("cpu"), modelArg});
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.err, QStringLiteral("probe: cpu could not load the model\n"));
    EXPECT_EQ(o.out, QString());

    // A library that crashes on load ends the child without a line.
    o = run(fw::kInitAborts, {whisper + QStringLiteral("cuda"), modelArg});
    // The exit status is checked instead of the code, because a process ended by a signal has no
    // meaningful exit code.
    EXPECT_EQ(o.status, QProcess::CrashExit);
    EXPECT_EQ(o.out + o.err, QString());

    // The bare switch is no switch.
    o = run(fw::kOk, {QStringLiteral("--pel-probe-whisper")});
    // The child program itself turns kNotProbeMode into 64, which keeps it apart from the probe's
    // codes 0, 3 and 4.
    EXPECT_EQ(o.code, 64);

    // Hidden entries are included, so a dot folder left by any of the runs above would be noticed
    // too.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace pel
