// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/GpuLoadPoller.h"
#include "tests/media/transcode/TranscodeTestSupport.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;
using namespace std::chrono_literals;

namespace {

// An FFmpeg that lists the given encoders and decoders and whose test encodes
// succeed only for `working` (or hang for `hanging`).
QByteArray fakeFfmpeg(const QByteArray& encoders, const QByteArray& decoders, const QByteArray& working = "none",
                      const QByteArray& hanging = "none", const QString& countFile = {})
{
    // The second argument tells a listing from a test encode. In a test encode the eleventh
    // argument is the encoder's name, and ${11} needs its braces because the shell reads $11 as $1
    // followed by a 1. The name is written to the count file before the outcome is chosen, so
    // failed and hanging encodes count too. exec puts sleep in the shell's place, so killing the
    // process leaves no sleeping child. An encoder that is neither working nor hanging ends with
    // 187.
    return "case \"$2\" in\n"
           "  -encoders) printf '" +
           encoders +
           "\\n'; exit 0;;\n"
           "  -decoders) printf '" +
           decoders +
           "\\n'; exit 0;;\n"
           "esac\n"
           "enc=\"${11}\"\n" +
           (countFile.isEmpty() ? QByteArray() : "echo \"$enc\" >> '" + countFile.toUtf8() + "'\n") + "[ \"$enc\" = '" +
           hanging +
           "' ] && exec sleep 30\n"
           "[ \"$enc\" = '" +
           working +
           "' ] && exit 0\n"
           "echo 'Cannot load driver' >&2; exit 187\n";
}

// Counts newlines, which fits the files written by echo, where each entry ends in one.
int lineCount(const QString& path)
{
    QFile f(path);
    // A file that was never written means that the program never ran, so it counts as 0.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

// The program's query, counting the queries asked and answered so a test
// can wait until none is under way.
struct GpuLoadQueries {
    // Raised before the query and its counterpart after it, so the two are equal exactly when no
    // query is under way.
    int asked = 0;
    int answered = 0;
};
// The counters are reached by pointer after the query resumes, so they must outlive each query
// started with them.
QCoro::Task<std::optional<QString>> countedGpuLoadQuery(GpuLoadQueries* queries)
{
    ++queries->asked;
    std::optional<QString> text = co_await queryGpuLoad();
    ++queries->answered;
    co_return text;
}

}  // namespace

// Uses the real FFmpeg and the real hardware query, so its expectations hold only on a computer
// without a usable graphics card.
TEST(GpuDetection, ThisComputerWithTheRealFfmpeg)
{
    ToolsFolder tools;
    MemoryPreferences preferences;
    LogCapture log;
    GpuCapabilityService service(&preferences);
    const GpuCapabilities caps = test::await(service.get());
    for (const char* sw : {"libx264", "libx265", "libsvtav1", "libaom-av1", "libvpx-vp9"})
        EXPECT_TRUE(caps.softwareEncoders.contains(QLatin1String(sw))) << sw;
    EXPECT_TRUE(caps.svtAv1);
    // No card here: whatever FFmpeg lists fails its test encode.
    EXPECT_TRUE(caps.verified.isEmpty());
    EXPECT_FALSE(caps.hevcEnc);
    EXPECT_FALSE(caps.av1Enc);
    // The empty braces are the verified set as logged: encoders were tested and none passed.
    EXPECT_TRUE(log.contains(QStringLiteral("verified (fresh probe): {}")));
    // A detection that verifies nothing is still saved, both as the report and as the cache of
    // test results.
    EXPECT_TRUE(GpuCapabilityService::kReportKey.stored(preferences).has_value());
    EXPECT_TRUE(GpuCapabilityService::kCacheKey.stored(preferences).has_value());
    EXPECT_EQ(caps.supportFor(QStringLiteral("hevc")), HwCodecSupport::cpuOnly);
    EXPECT_EQ(gpuStatusText(caps).title, QStringLiteral("No GPU detected — CPU encoding only"));
}

// Feeds fixed texts to the parsing functions, so no program is run and no hardware matters.
TEST(GpuDetection, ParsingVendorsAndSignature)
{
    // The libx265 line is a software encoder and must be left out. The other four come back in the
    // order listed.
    const QString encoders = QStringLiteral(
        " V....D libx265              libx265 H.265 / HEVC (codec hevc)\n"
        " V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)\n"
        " V....D hevc_nvenc           NVIDIA NVENC hevc encoder (codec hevc)\n"
        " V..... hevc_qsv             HEVC (Intel Quick Sync Video acceleration) (codec hevc)\n"
        " V....D hevc_vaapi           H.265/HEVC (VAAPI) (codec hevc)\n");
    QStringList names;
    for (const HwCodecEntry& e : parseHwEncoders(encoders))
        names << e.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("h264_nvenc"), QStringLiteral("hevc_nvenc"),
                                  QStringLiteral("hevc_qsv"), QStringLiteral("hevc_vaapi")}));
    EXPECT_EQ(parseHwDecoders(QStringLiteral(" V..... hevc_cuvid   Nvidia CUVID HEVC decoder (codec hevc)")).size(), 1);

    // The listed encoders decide before the card's name does. In the first row NVENC wins although
    // it stands last and the name says AMD, in the second VAAPI counts as Intel and outranks AMF,
    // and in the third AMF alone beats the name "Intel". The name is used only in the rows without
    // encoders, and an unknown one such as Matrox gives no vendor.
    const struct {
        QStringList encoders;
        const char* gpu;  // nullptr: no name
        GpuVendor want;
    } vendors[] = {
        {{QStringLiteral("hevc_amf"), QStringLiteral("h264_qsv"), QStringLiteral("av1_nvenc")},
         "AMD",
         GpuVendor::nvidia},
        {{QStringLiteral("hevc_amf"), QStringLiteral("hevc_vaapi")}, nullptr, GpuVendor::intel},
        {{QStringLiteral("hevc_amf")}, "Intel", GpuVendor::amd},
        {{}, "01:00.0 VGA compatible controller: NVIDIA Corporation TU116 [GeForce GTX 1660]", GpuVendor::nvidia},
        {{}, "Iris Xe Graphics", GpuVendor::intel},
        {{}, "Advanced Micro Devices [AMD/ATI] Navi 21", GpuVendor::amd},
        {{}, "Vega 8", GpuVendor::amd},
        {{}, "Matrox G200", GpuVendor::none},
        {{}, nullptr, GpuVendor::none},
    };
    for (const auto& v : vendors) {
        QList<HwCodecEntry> entries;
        for (const QString& n : v.encoders)
            entries << knownEncoder(n);
        // Keeps "no name known" apart from an empty name.
        const std::optional<QString> gpu = v.gpu ? std::optional<QString>(QString::fromLatin1(v.gpu)) : std::nullopt;
        EXPECT_EQ(primaryVendorFor(entries, gpu), v.want) << (v.gpu ? v.gpu : "-");
    }

    // The host bridge line is passed over although it names Intel. From the display line, the text
    // after the first colon is kept, so "00:02.0 VGA ..." becomes "02.0 VGA ..." and the later
    // colon stays in the name.
    EXPECT_EQ(gpuNameFromLspci(QStringLiteral("00:00.0 Host bridge: Intel\n00:02.0 VGA compatible controller: Intel "
                                              "Corporation UHD Graphics 630\n")),
              QStringLiteral("02.0 VGA compatible controller: Intel Corporation UHD Graphics 630"));
    // Without a colon there is nothing to cut, and the whole line is the name.
    EXPECT_EQ(gpuNameFromLspci(QStringLiteral("3D controller NVIDIA")), QStringLiteral("3D controller NVIDIA"));
    EXPECT_FALSE(gpuNameFromLspci(QStringLiteral("00:1f.3 Audio device: Intel")));
    // The encoder names are sorted, so hevc before h264 on input gives h264 first in the result.
    // The order in which FFmpeg lists them therefore cannot make the same hardware look new.
    EXPECT_EQ(hardwareSignature(std::nullopt, {knownEncoder(QStringLiteral("hevc_nvenc")),
                                               knownEncoder(QStringLiteral("h264_nvenc"))}),
              QStringLiteral("none|h264_nvenc,hevc_nvenc"));
    // With no encoders, the separator still follows the name.
    EXPECT_EQ(hardwareSignature(QStringLiteral("GPU"), {}), QStringLiteral("GPU|"));
}

// Takes one service through a fresh detection, a cached one, a promotion and a change of card. The
// count of test encodes shows which of them really tested the encoders.
TEST(GpuDetection, InjectedOutputsTestEncodesAndCache)
{
    ToolsFolder tools;
    FakePrograms fake;
    fake.add(QStringLiteral("lspci"),
             "echo '01:00.0 VGA compatible controller: NVIDIA Corporation [GeForce RTX 4070]'");
    const QString encodes = tools.dir.filePath(QStringLiteral("encodes"));
    // Three hardware encoders are listed, one for each outcome: hevc_nvenc works, av1_nvenc hangs
    // and h264_nvenc fails.
    tools.fakeFfmpeg(
        fakeFfmpeg(" V....D h264_nvenc x\\n V....D hevc_nvenc x\\n V....D av1_nvenc x\\n V....D libx264 "
                   "x\\n V....D libsvtav1 x",
                   " V....D av1_cuvid x", "hevc_nvenc", "av1_nvenc", encodes));
    MemoryPreferences preferences;
    LogCapture log;
    // The second limit, 700 ms, is the one for test encodes. The listings may take up to 5 s.
    GpuCapabilityService service(&preferences, resolveBundledFfmpegPath, GpuDetectionLimits{5000ms, 700ms});
    QElapsedTimer clock;
    clock.start();
    const GpuCapabilities caps = test::await(service.get());
    EXPECT_LT(clock.elapsed(), 4000) << "a hanging test encode is killed after its limit";
    EXPECT_EQ(caps.primaryVendor, GpuVendor::nvidia);
    EXPECT_EQ(caps.gpuName, QStringLiteral("00.0 VGA compatible controller: NVIDIA Corporation [GeForce RTX 4070]"));
    EXPECT_EQ(caps.verified, QStringList{QStringLiteral("hevc_nvenc")});
    EXPECT_TRUE(caps.hevcEnc);
    EXPECT_FALSE(caps.av1Enc);
    EXPECT_TRUE(caps.av1Dec);
    // Only av1_cuvid is listed as a decoder, so HEVC decoding stays off even though HEVC encoding
    // passed.
    EXPECT_FALSE(caps.hevcDec);
    EXPECT_EQ(caps.softwareEncoders, (QStringList{QStringLiteral("libx264"), QStringLiteral("libsvtav1")}));
    // The card decodes AV1 but its AV1 encoder failed the test, and this mix is what leads to the
    // driver hint instead of plain CPU only.
    EXPECT_EQ(caps.supportFor(QStringLiteral("av1")), HwCodecSupport::driverUpdateMayEnable);
    // One for each hardware encoder. The two software encoders are taken from the listing without
    // a test.
    EXPECT_EQ(lineCount(encodes), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("GpuCapabilityService: h264_nvenc FAILED validation (exit 187)")));
    // A killed run is reported with exit 1, unlike the 187 that the script itself returns for
    // h264_nvenc.
    EXPECT_TRUE(log.contains(QStringLiteral("GpuCapabilityService: av1_nvenc FAILED validation (exit 1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("GpuCapabilityService: 3 listed, 1 verified (fresh probe): {hevc_nvenc}")));

    // The same hardware again: the verified set comes from the cache, no test encode runs.
    GpuCapabilityService again(&preferences, resolveBundledFfmpegPath, GpuDetectionLimits{5000ms, 700ms});
    // The forced call runs a new detection and still skips the test encodes, because the card's
    // name and the encoder list give the same signature as before.
    EXPECT_EQ(test::await(again.get(true)).verified, QStringList{QStringLiteral("hevc_nvenc")});
    EXPECT_EQ(lineCount(encodes), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("3 listed, 1 verified (cached — hardware unchanged)")));

    // Promotion counts an encoder as verified until the next detection.
    again.promote(QStringLiteral("av1_nvenc"));
    // A successful live run overrules the failed test encode.
    EXPECT_TRUE(again.cached()->av1Enc);
    // The saved report has to change as well, or the next start would forget the promotion.
    EXPECT_TRUE(GpuCapabilities::fromJson(*parseJson(*GpuCapabilityService::kReportKey.stored(preferences)))->av1Enc);
    EXPECT_TRUE(log.contains(QStringLiteral("GpuCapabilityService: promoted av1_nvenc via successful live run")));
    const QString before = *GpuCapabilityService::kReportKey.stored(preferences);
    again.promote(QStringLiteral("av1_nvenc"));
    // Promoting an encoder that already counts as verified leaves the saved report as it was.
    EXPECT_EQ(*GpuCapabilityService::kReportKey.stored(preferences), before);
    GpuCapabilityService fresh(&preferences);
    fresh.promote(QStringLiteral("hevc_nvenc"));
    // This service has not detected anything yet, so there are no capabilities to promote in, and
    // none may be made up.
    EXPECT_FALSE(fresh.cached());

    // Another card: a new signature, so the encoders are tested again.
    fake.add(QStringLiteral("lspci"), "echo '01:00.0 VGA compatible controller: NVIDIA [GeForce RTX 4080]'");
    test::await(again.get(true));
    // The three from the first detection and three more. The encoder list is unchanged, so the
    // card's name alone was enough to discard the cache.
    EXPECT_EQ(lineCount(encodes), 6);
}

TEST(GpuDetection, TheBannerNamesOnlyWhatPassedItsTestEncode)
{
    // FFmpeg lists NVENC and VAAPI encoders whatever the computer holds; the
    // banner follows the test encodes and the card the system reports.
    const struct {
        // The first two rows must read alike: a missing lspci and one that fails both mean that no
        // card is known.
        const char* lspci;  // body of a fake lspci; none: the program is missing
        const char* working;
        NoticeSeverity severity;
        const char* title;
        const char* text;
    } cases[] = {
        {nullptr, "none", NoticeSeverity::Warning, "No GPU detected — CPU encoding only", "H.264 encoding available"},
        {"exit 1", "none", NoticeSeverity::Warning, "No GPU detected — CPU encoding only", "H.264 encoding available"},
        {nullptr, "hevc_vaapi", NoticeSeverity::Success, "GPU: INTEL", "HEVC / H.264 encoding available"},
        {"echo '00:02.0 VGA compatible controller: Intel Corporation UHD Graphics 620'", "none",
         NoticeSeverity::Warning,
         "GPU: 02.0 VGA compatible controller: Intel Corporation UHD Graphics 620 — no verified "
         "encoders",
         "FFmpeg lists hardware encoders but validation failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ToolsFolder tools;
        FakePrograms fake;
        if (c.lspci)
            fake.add(QStringLiteral("lspci"), c.lspci);
        // The listing is the same in every case, so differences in the banner can come only from
        // the test encodes and from lspci.
        tools.fakeFfmpeg(
            fakeFfmpeg(" V....D h264_nvenc x\\n V....D hevc_nvenc x\\n V....D h264_vaapi x\\n V....D "
                       "hevc_vaapi x\\n V....D libx264 x",
                       "", c.working));
        MemoryPreferences preferences;
        // Points to a name that does not exist instead of leaving the fake out, which could let
        // the computer's own lspci answer.
        const QString lspci = c.lspci ? QStringLiteral("lspci") : fake.dir.filePath(QStringLiteral("no-lspci"));
        GpuCapabilityService service(&preferences, resolveBundledFfmpegPath, GpuDetectionLimits{5000ms, 5000ms}, lspci);
        const GpuCapabilities caps = test::await(service.get());
        // The vendor follows the listed NVENC encoders even where only VAAPI works, so the banner
        // cannot be built from this field alone.
        EXPECT_EQ(caps.primaryVendor, GpuVendor::nvidia);
        const GpuStatusText t = gpuStatusText(caps);
        EXPECT_EQ(t.severity, c.severity);
        EXPECT_EQ(t.title, QString::fromUtf8(c.title));
        // Only the start is compared, because the text may go on after it.
        EXPECT_TRUE(t.text.startsWith(QString::fromUtf8(c.text))) << t.text.toStdString();
        EXPECT_FALSE(t.title.contains(QLatin1String("NVIDIA")));
    }
}

// Lets every program of a detection hang, then takes FFmpeg away altogether. Both must end in an
// answer with empty fields and not in an exception.
TEST(GpuDetection, ListRunsThatFailOrHangGiveEmptyCapabilities)
{
    ToolsFolder tools;
    FakePrograms fake;
    fake.add(QStringLiteral("lspci"), "exec sleep 30");
    MemoryPreferences preferences;
    LogCapture log;
    tools.fakeFfmpeg("exec sleep 30");
    // Both limits are 600 ms against programs that sleep for 30 s, so the detection can only end
    // by killing them.
    GpuCapabilityService service(&preferences, resolveBundledFfmpegPath, GpuDetectionLimits{600ms, 600ms});
    QElapsedTimer clock;
    clock.start();
    const GpuCapabilities caps = test::await(service.get());
    EXPECT_LT(clock.elapsed(), 5000) << "the three runs go side by side and are killed";
    EXPECT_TRUE(caps.softwareEncoders.isEmpty());
    // lspci was killed as well, so there is no card name either.
    EXPECT_FALSE(caps.gpuName);
    EXPECT_TRUE(log.contains(QStringLiteral("GpuCapabilityService: scan failed: ")));

    // No own FFmpeg: empty capabilities, nothing logged, still saved.
    ToolsFolder without(false);
    LogCapture quiet;
    GpuCapabilityService none(&preferences);
    // Forced, so that a saved report cannot answer in place of a detection.
    const GpuCapabilities empty = test::await(none.get(true));
    EXPECT_EQ(empty.primaryVendor, GpuVendor::none);
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST(GpuDetection, SavedReportAnswersAtOnceAndDetectionsAreShared)
{
    ToolsFolder tools;
    FakePrograms fake;
    fake.add(QStringLiteral("lspci"), "exit 1");
    const QString runs = tools.dir.filePath(QStringLiteral("runs"));
    // Each run leaves a line and then waits 0.3 s, which keeps the first detection going while the
    // other calls are made. It prints the same text for both listings and names no hardware
    // encoder, so no test encode adds to the count.
    tools.fakeFfmpeg("echo run >> '" + runs.toUtf8() + "'\nsleep 0.3\nprintf ' V....D libx264 x\\n'");
    MemoryPreferences preferences;
    {
        GpuCapabilityService service(&preferences);
        // Two unforced calls during one detection share it; a forced one starts another.
        auto first = service.get();
        // QCoro tasks begin running when they are called, so all three are under way before the
        // first is awaited.
        auto second = service.get();
        auto forced = service.get(true);
        const GpuCapabilities a = test::await(std::move(first));
        const GpuCapabilities b = test::await(std::move(second));
        test::await(std::move(forced));
        EXPECT_EQ(a, b);
        // Two detections with an encoder and a decoder listing each make 4. Without sharing, three
        // calls would make 6.
        EXPECT_EQ(lineCount(runs), 4) << "two list runs per detection";
        EXPECT_EQ(a.softwareEncoders, QStringList{QStringLiteral("libx264")});
    }
    // Next start: the saved report comes back at once while a fresh detection
    // runs behind it; here the FFmpeg is gone, so the empty answer replaces it.
    QFile::remove(tools.ffmpeg());
    // A new service on the same preferences, as after a restart: it knows only what was saved.
    GpuCapabilityService next(&preferences);
    const GpuCapabilities saved = test::await(next.get());
    EXPECT_EQ(saved.softwareEncoders, QStringList{QStringLiteral("libx264")});
    // The saved report holds one software encoder, so any other size means that the detection in
    // the background has replaced it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.cached()->softwareEncoders.size() != 1; }, 10000));
    EXPECT_TRUE(next.cached()->softwareEncoders.isEmpty());
    // The stored report is replaced too, so the old answer does not come back at another start.
    EXPECT_TRUE(GpuCapabilities::fromJson(*parseJson(*GpuCapabilityService::kReportKey.stored(preferences)))
                    ->softwareEncoders.isEmpty());
}

TEST(GpuLoad, ParsingAndPolling)
{
    // The busiest card is reported as a whole line. The 3 of the first card is not mixed into the
    // 40, 0 of the second.
    EXPECT_EQ(parseGpuLoad(QStringLiteral("12, 3\n40, 0\n")), (GpuLoadSample{40, 0}));
    // On a tie the first card stays, even though the second has the higher decoder load.
    EXPECT_EQ(parseGpuLoad(QStringLiteral("40, 0\n40, 7\n")), (GpuLoadSample{40, 0}));
    // A line with one field and a line with a word in it are skipped, and of three numbers the
    // first two are used.
    EXPECT_EQ(parseGpuLoad(QStringLiteral("5\nx, 3\n7, 8, 9\n")), (GpuLoadSample{7, 8}));
    // With no readable line there is no sample at all, which differs from a load of 0.
    EXPECT_FALSE(parseGpuLoad(QStringLiteral("5\nN/A, N/A\n")));
    EXPECT_FALSE(parseGpuLoad(std::nullopt));

    FakePrograms fake;
    {
        // No nvidia-smi that answers: the first tick turns the poller off for good.
        fake.add(QStringLiteral("nvidia-smi"), "exit 9");
        GpuLoadPoller poller(50ms);
        int samples = 0;
        poller.start([&](const GpuLoadSample&) { ++samples; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return poller.isDisabled(); }, 10000));
        EXPECT_TRUE(poller.isDisabled());
        EXPECT_FALSE(poller.isPolling());
        // Being disabled outlasts a new start, so a computer without the tool is not asked again
        // and again.
        poller.start([&](const GpuLoadSample&) { ++samples; });
        EXPECT_FALSE(poller.isPolling());
        EXPECT_EQ(samples, 0);
    }
    {
        // Answers only to exactly these two arguments. With others the script fails, and the
        // poller would turn itself off instead of giving samples.
        fake.add(QStringLiteral("nvidia-smi"),
                 "[ \"$1\" = '--query-gpu=utilization.encoder,utilization.decoder' ] && "
                 "[ \"$2\" = '--format=csv,noheader,nounits' ] && printf '33, 4\\n'");
        // Declared before the poller, whose query keeps a reference to it.
        GpuLoadQueries queries;
        GpuLoadPoller poller(50ms, [&queries] { return countedGpuLoadQuery(&queries); });
        QList<GpuLoadSample> samples;
        poller.start([&](const GpuLoadSample& s) { samples << s; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return samples.size() >= 3; }, 10000));
        // Stopped before the list is read, so that it no longer grows during the checks.
        poller.stop();
        ASSERT_GE(samples.size(), 3);
        EXPECT_EQ(samples.first(), (GpuLoadSample{33, 4}));
        EXPECT_FALSE(poller.isDisabled());
        // A reading that arrives after stop is dropped.
        const int before = samples.size();
        poller.start([&](const GpuLoadSample& s) { samples << s; });
        // Follows the start directly, with no turn of the event loop between them, so no reading
        // can be delivered before the stop.
        poller.stop();
        // Waits until each query asked has been answered. Checking the list earlier would prove
        // nothing about a reading still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(queries.answered == queries.asked, 10000);
        EXPECT_EQ(samples.size(), before);
    }
    {
        fake.add(QStringLiteral("nvidia-smi"), "exec sleep 10");
        // The query gives up after 300 ms while the program sleeps for 10 s. The long interval of
        // 4 s keeps ticks from piling up behind it.
        GpuLoadPoller poller(4s, [] { return queryGpuLoad(300ms); });
        poller.start([](const GpuLoadSample&) {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return poller.isDisabled(); }, 10000));
        EXPECT_TRUE(poller.isDisabled()) << "a reading past its limit counts as failed";
    }
}
