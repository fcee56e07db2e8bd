// SPDX-License-Identifier: GPL-3.0-or-later
// The Subtitle Manager's banners and cards: which banner a missing tool,
// model or crashed speech backend brings, the FFmpeg download's outcomes,
// and the rescan's notices.

#include "subtitles/manager/SubtitleManagerTexts.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "subtitles/manager/ui/EpisodeVerifyTab.h"
#include "subtitles/manager/ui/AudioSyncTab.h"

#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>

#include <functional>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks what the Subtitle Manager tells the user about missing tools, a missing model and crashed
// speech backends, and what its buttons do about them. The first tests call the text functions
// with fixed values; the later ones run the real screen, many of them over a BannerScript whose
// fields the test changes between steps. A changed field reaches the page only when the page asks
// again, through an action, a recheck or the install callback. Banners describe a lasting state
// and go when it is fixed, while notices report the outcome of one action. The last tests use a
// real database for tab counts, list layout and readiness.
TEST(SubtitleManagerTexts, BannersFollowTheCheck)
{
    // The readiness values are tools found, model installed and online mode, in that order.
    // Generating needs the tools plus either a model or online mode to fetch one, so {true, false,
    // true} can generate and {false, true, true} cannot. The model banner belongs to the case with
    // neither a model nor online mode.
    struct Case {
        std::optional<GenerationReadiness> check;
        bool ffmpeg, model, canGenerate;
    } cases[] = {
        {std::nullopt, false, false, false},
        {GenerationReadiness{true, false, false}, false, true, false},
        {GenerationReadiness{true, false, true}, false, false, true},
        {GenerationReadiness{false, true, true}, true, false, false},
        {GenerationReadiness{true, true, false}, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ffmpegBannerShown(c.check), c.ffmpeg);
        EXPECT_EQ(modelBannerShown(c.check), c.model);
        // Before the first answer there is nothing to ask, so the canGenerate column of the
        // nullopt row is not read.
        if (c.check) {
            EXPECT_EQ(c.check->canGenerate(), c.canGenerate);
        }
    }
    EXPECT_TRUE(generateCardText(GenerationReadiness{true, false, false}).startsWith("FFmpeg is required"));
    // No answer yet is worded as a check in progress, not as something missing.
    EXPECT_EQ(generateCardText(std::nullopt), QStringLiteral("Checking prerequisites (FFmpeg)…"));
    // What the card promises is what a job needs: a speech model, and where to get one.
    EXPECT_EQ(generateCardText(GenerationReadiness{true, true, true}),
              QStringLiteral("Generate subtitles offline using on-device AI (Tessaly). It needs a speech model: "
                             "download one from Settings → AI Models, or add a model file you have."));
    // The installer's own status text is appended to the fixed beginning.
    EXPECT_EQ(ffmpegBannerText(FfmpegInstallView{true, QStringLiteral("downloading and verifying…"), {}}),
              QStringLiteral("Installing FFmpeg… downloading and verifying…"));
}

TEST(SubtitleManagerTexts, SpeechBackendNotices)
{
    GuardState state;
    // A fresh guard, with no crash and nothing blocked, brings no notice.
    EXPECT_FALSE(speechBackendNotice(state));
    state.crashCount = 1;
    state.blocked = {WhisperBackend::cuda, WhisperBackend::vulkan};
    const std::optional<SpeechBackendNotice> off = speechBackendNotice(state);
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(off);
    EXPECT_EQ(off->title, QStringLiteral("Hardware acceleration is switched off"));
    // The blocked backends are listed by display name, in the order they have in the state.
    EXPECT_TRUE(off->body.contains(QStringLiteral("on CUDA (NVIDIA GPU), Vulkan (cross-vendor GPU), so")));
    EXPECT_FALSE(off->isError);
    // Only the count changes here, the blocked list stays. The second crash alone turns the mild
    // notice into an error that pauses generation and offers a retry.
    state.crashCount = 2;
    const std::optional<SpeechBackendNotice> paused = speechBackendNotice(state);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->title, QStringLiteral("Subtitle generation is paused"));
    EXPECT_TRUE(paused->body.contains(QStringLiteral("closed the app 2 times")));
    EXPECT_TRUE(paused->isError && paused->offersRetry);
}

TEST(SubtitleManagerTexts, RescanNotices)
{
    // The counts are items scanned, then items marked. With 1 and 1 both words must be singular.
    ManagerNotice n = rescanNotice(SubtitleRescanCounts{1, 1});
    EXPECT_EQ(n.title, QStringLiteral("Found 1 subtitle"));
    EXPECT_EQ(n.text, QStringLiteral("Marked 1 item as having a subtitle (scanned 1)."));
    n = rescanNotice(SubtitleRescanCounts{40, 3});
    EXPECT_EQ(n.title, QStringLiteral("Found 3 subtitles"));
    EXPECT_EQ(n.severity, NoticeSeverity::Success);
    // Finding nothing is information, not an error, and the text says how many items were looked
    // at.
    n = rescanNotice(SubtitleRescanCounts{1, 0});
    EXPECT_EQ(n.severity, NoticeSeverity::Info);
    EXPECT_EQ(n.text, QStringLiteral("Checked 1 item with no recorded subtitle; none had a sidecar file on disk."));
    // No counts plus a message stands for a rescan that threw.
    n = rescanNotice(std::nullopt, QStringLiteral("database is locked"));
    EXPECT_EQ(n.severity, NoticeSeverity::Error);
    EXPECT_EQ(n.title, QStringLiteral("Rescan failed"));
    EXPECT_TRUE(n.text.startsWith(QStringLiteral("Could not rescan subtitles")));
}

// Titles of the passing notices, as opposed to bannerTitles(), which lists the lasting banners.
// Without an overlay the result is empty.
QStringList noticeTitlesSubtitleManagerBanners(const SubtitleManagerScreen& screen)
{
    QStringList out;
    if (NoticeOverlay* overlay = screen.notices().overlay())
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
    return out;
}

// A scripted check, installer and guard behind the screen.
struct BannerScript {
    // The answer the next check will give. It starts with everything missing, so a test switches
    // on only what it needs.
    GenerationReadiness check{false, false, false};
    // Counts the checks the screen has asked for, which lets a test prove that a new one took
    // place.
    int checks = 0;
    FfmpegInstallView install;
    // Zero makes the scripted install fail; any other value makes it succeed.
    int installResult = 1;
    // What the screen learns when it asks whether it may go online. This is separate from
    // check.onlineMode, which is part of the readiness answer.
    bool online = true;
    GuardState guard;
    // Holds the callback the screen registers. Calling it plays the part of an install that
    // changed state elsewhere.
    std::function<void()> installChanged;
    // Clearing this makes the next rescan throw.
    std::optional<SubtitleRescanCounts> rescan = SubtitleRescanCounts{12, 2};

    // The callbacks capture this script by pointer and read its fields at the time of the call, so
    // a test can change the answers while the screen is open. The script must therefore outlive
    // the screen and stay at its address; the tests declare it first. No database and no generate
    // callback are set here, so a test adds them to its own copy.
    SubtitleManagerLinks links()
    {
        SubtitleManagerLinks l;
        l.prerequisites.check = [this]() -> QCoro::Task<GenerationReadiness> {
            ++checks;
            co_return check;
        };
        l.prerequisites.installState = [this] { return install; };
        l.prerequisites.installFfmpeg = [this]() -> QCoro::Task<int> {
            // A failure leaves an error in the install state and the tools missing. Success sets
            // toolsFound, so the check that follows gives a different answer.
            if (installResult == 0)
                install.error = QStringLiteral("checksum mismatch");
            else
                check.toolsFound = true;
            co_return installResult;
        };
        // The context object is ignored and only the latest callback is kept, which is enough for
        // one screen per script.
        l.prerequisites.followInstall = [this](QObject*, std::function<void()> changed) { installChanged = changed; };
        l.prerequisites.onlineMode = [this] { return online; };
        // Changes the readiness answer only; the online field keeps its value.
        l.prerequisites.enableOnlineMode = [this]() -> QCoro::Task<> {
            check.onlineMode = true;
            co_return;
        };
        l.readSpeechGuard = [this]() -> QCoro::Task<GuardState> { co_return guard; };
        // Replaces the guard with a fresh one, so the next read reports neither crashes nor
        // blocked backends.
        l.resetSpeechGuard = [this]() -> QCoro::Task<> {
            guard = GuardState{};
            co_return;
        };
        l.rescan = [this]() -> QCoro::Task<SubtitleRescanCounts> {
            if (!rescan)
                throw PelError(QStringLiteral("disk gone"));
            co_return *rescan;
        };
        return l;
    }
};

TEST(SubtitleManagerBanners, MissingToolsAndModelAndTheirFixes)
{
    BannerScript script;
    script.guard.crashCount = 1;
    script.guard.blocked = {WhisperBackend::vulkan};
    SubtitleManagerScreen screen(script.links());
    // The first check runs asynchronously, and the banners below depend on its answer.
    QTRY_VERIFY(screen.prerequisites().has_value());
    // Compared as a whole list, so the order from top to bottom is part of the expectation.
    EXPECT_EQ(screen.bannerTitles(),
              (QStringList{"FFmpeg required", "Hardware acceleration is switched off", "AI model not downloaded"}));
    EXPECT_FALSE(screen.generateButton()->isEnabled());

    script.online = false;
    test::await(screen.downloadFfmpeg());
    EXPECT_TRUE(noticeTitlesSubtitleManagerBanners(screen).contains(QStringLiteral("Offline mode is on")));
    // The scripted install would have set this flag, since installResult is still 1. That it is
    // still false shows the installer was not started while offline.
    EXPECT_EQ(script.check.toolsFound, false);

    script.online = true;
    // Back online but with a failing install: the notice reports the failure, and the banner has
    // to stay so the user can try again.
    script.installResult = 0;
    test::await(screen.downloadFfmpeg());
    EXPECT_TRUE(noticeTitlesSubtitleManagerBanners(screen).contains(QStringLiteral("FFmpeg download failed")));
    EXPECT_TRUE(screen.bannerTitles().contains(QStringLiteral("FFmpeg required")));

    script.installResult = 1;
    test::await(screen.downloadFfmpeg());
    EXPECT_TRUE(noticeTitlesSubtitleManagerBanners(screen).contains(QStringLiteral("FFmpeg installed")));
    // The banner goes only after a new check has seen the tools, hence the wait instead of a
    // direct test.
    QTRY_VERIFY(!screen.bannerTitles().contains(QStringLiteral("FFmpeg required")));

    // The tools are now found, and online mode means a model can be fetched, so the model banner
    // goes although no model is installed.
    test::await(screen.enableOnlineMode());
    QTRY_VERIFY(!screen.bannerTitles().contains(QStringLiteral("AI model not downloaded")));
    // The script gives no generate callback, so a hidden button is accepted here as well as an
    // enabled one.
    EXPECT_TRUE(screen.generateButton()->isEnabled() || !screen.generateButton()->isVisibleTo(&screen));
    // The first 19 characters are both words and the space after them, enough to tell this text
    // from the one asking for FFmpeg.
    EXPECT_EQ(screen.generateText()->text().left(19), QStringLiteral("Generate subtitles "));

    // The retry clears the guard, which removes the last of the three banners.
    test::await(screen.retrySpeechBackend());
    QTRY_VERIFY(screen.bannerTitles().isEmpty());
}

TEST(SubtitleManagerBanners, AnInstallFinishedElsewhereChecksAgainAndABusyInstallOffersNoButton)
{
    BannerScript script;
    // The install is already running when the screen opens, as if another page had started it.
    script.install.installing = true;
    script.install.status = QStringLiteral("downloading and verifying…");
    SubtitleManagerScreen screen(script.links());
    QTRY_VERIFY(screen.prerequisites().has_value());
    ASSERT_EQ(screen.bannerTitles().front(), QStringLiteral("FFmpeg required"));
    // Takes the first notice bar found under the screen; the line above has made sure that the
    // FFmpeg banner leads the list.
    const auto* bar = screen.findChild<NoticeBar*>();
    ASSERT_TRUE(bar);
    // While an install is running the banner must not offer to start a second one.
    EXPECT_EQ(bar->action(), nullptr);
    // Remembered so that the last line can tell a new check from the one made on opening.
    const int before = script.checks;
    script.install = FfmpegInstallView{false, QStringLiteral("installed"), {}};
    script.check.toolsFound = true;
    // Calling an empty std::function throws, so the test stops here if the screen has not
    // registered.
    ASSERT_TRUE(script.installChanged);
    script.installChanged();
    // Both halves matter: the callback must lead to another check, and its answer must remove the
    // banner.
    QTRY_VERIFY(script.checks > before && !screen.bannerTitles().contains(QStringLiteral("FFmpeg required")));
}

TEST(SubtitleManagerBanners, RescanTellsWhatItFoundOrWhyItFailed)
{
    BannerScript script;
    SubtitleManagerScreen screen(script.links());
    // The script starts with 12 scanned and 2 marked, and the title uses the second number.
    test::await(screen.rescanSubtitles());
    EXPECT_TRUE(noticeTitlesSubtitleManagerBanners(screen).contains(QStringLiteral("Found 2 subtitles")));
    // The button must be usable again after a rescan, and below the same is asked after one that
    // threw.
    EXPECT_TRUE(screen.rescanButton()->isEnabled());
    script.rescan.reset();
    test::await(screen.rescanSubtitles());
    EXPECT_TRUE(noticeTitlesSubtitleManagerBanners(screen).contains(QStringLiteral("Rescan failed")));
    EXPECT_TRUE(screen.rescanButton()->isEnabled());
}

TEST(SubtitleManagerBanners, TheGenerateCardsButtonStartsGenerationOverThisPage)
{
    BannerScript script;
    script.check = GenerationReadiness{true, true, true};
    // A copy to which only this test adds a way to generate. The script itself stays without one,
    // which the second screen below relies on.
    SubtitleManagerLinks links = script.links();
    QList<QWidget*> asked;
    links.generate = [&asked](QPointer<QWidget> screen) -> QCoro::Task<> {
        asked << screen.data();
        co_return;
    };
    SubtitleManagerScreen screen(links);
    QTRY_VERIFY(screen.generateButton()->isEnabled());
    EXPECT_EQ(screen.generateButton()->text(), QStringLiteral("Generate with AI"));
    screen.generateButton()->click();
    QTRY_COMPARE(asked.size(), 1);
    // The callback must be given the page itself, not its button or a tab.
    EXPECT_EQ(asked.front(), &screen);

    // Without a way to generate the card offers no button.
    SubtitleManagerScreen without(script.links());
    // This screen was not shown, so visibility is asked relative to it: the question is whether
    // the button was hidden on purpose.
    EXPECT_FALSE(without.generateButton()->isVisibleTo(&without));
}

// Another page's request is taken after the tips, once per showing, and only
// "generate" starts anything; the automatic first tab no longer moves it.
TEST(SubtitleManagerBanners, ARequestLeftByAnotherPageStartsGenerationOnAudioSyncOnce)
{
    dbtest::StartupDatabase database;
    // One waiting item, which on its own would open the page on the review queue. Only a request
    // can then explain why Audio sync is in front.
    db::SubtitleReviewItem pending;
    pending.videoPath = QStringLiteral("/videos/Film.mkv");
    pending.videoFileName = QStringLiteral("Film.mkv");
    pending.subtitleContent = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    pending.format = QStringLiteral("srt");
    pending.language = QStringLiteral("en");
    pending.status = QStringLiteral("Pending");
    test::await(database->saveRecord(pending, db::InsertMode::Plain));

    struct Case {
        std::optional<QString> request;
        int generations;
    };
    const QList<Case> cases{{QStringLiteral("generate"), 1}, {QStringLiteral("other"), 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.value_or(QStringLiteral("(none)")).toStdString());
        // A fresh copy for each case, because taking the request empties it.
        std::optional<QString> request = c.request;
        // One shared log for tips, take and generate, so their order can be checked as well as
        // their number.
        QStringList steps;
        SubtitleManagerLinks links;
        links.database = database.database.get();
        links.generate = [&steps](QPointer<QWidget>) -> QCoro::Task<> {
            steps << QStringLiteral("generate");
            co_return;
        };
        links.offerCoachTips = [&steps](QWidget*) { steps << QStringLiteral("tips"); };
        // Hands out the request and clears it in the same step, so a second look finds nothing
        // unless the test leaves a new one.
        links.takePendingAction = [&steps, &request] {
            steps << QStringLiteral("take");
            const std::optional<QString> taken = request;
            request.reset();
            return taken;
        };
        SubtitleManagerScreen screen(links);
        screen.resize(900, 600);
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(steps.contains(QStringLiteral("take")), 15000);
        // The tips must come first, so a started generation does not get ahead of them.
        EXPECT_EQ(steps.first(), QStringLiteral("tips"));
        EXPECT_EQ(int(steps.count(QStringLiteral("generate"))), c.generations);
        EXPECT_FALSE(request.has_value());
        // The review list loading afterwards does not take the page off the requested tab.
        QTRY_COMPARE_WITH_TIMEOUT(screen.tabButtons()[0]->text(), QStringLiteral("Review queue (1)"), 15000);
        // With "generate" the page stays on Audio sync even after the queue has loaded its item.
        // In the other two cases that tab is not in front.
        EXPECT_EQ(screen.tabButtons()[1]->isChecked(), c.generations == 1);

        // Shown again: the request is looked at again, the tips are not offered again.
        screen.hide();
        // Left while the page is hidden, so the next showing is the first chance to take it.
        request = QStringLiteral("generate");
        screen.show();
        QTRY_COMPARE_WITH_TIMEOUT(int(steps.count(QStringLiteral("take"))), 2, 15000);
        EXPECT_EQ(int(steps.count(QStringLiteral("tips"))), 1);
        // The second showing adds one generation whatever the first request was: 1 becomes 2, and
        // 0 becomes 1.
        EXPECT_EQ(int(steps.count(QStringLiteral("generate"))), c.generations + 1);
    }
}

TEST(SubtitleManagerBanners, AudioSyncTabCountsTheRowsWithALinkedSubtitle)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    for (int i = 1; i <= 3; ++i) {
        db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(QStringLiteral("Show S01E0%1.mkv").arg(i), "v"));
        e.showName = QStringLiteral("Show");
        e.season = 1;
        e.episode = i;
        // Episodes 1 and 2 get a subtitle and the third does not, so the tab must count 2 and not
        // 3.
        e.hasSubtitle = i != 3;
        if (i != 3)
            e.subtitlePath = dir.write(QStringLiteral("Show S01E0%1.en.srt").arg(i), "1\n");
        test::await(database->upsertLibraryEpisode(e));
    }
    SubtitleManagerLinks links;
    links.database = database.database.get();
    SubtitleManagerScreen screen(links);
    QTRY_COMPARE_WITH_TIMEOUT(screen.tabButtons()[1]->text(), QStringLiteral("Audio sync (2)"), 15000);
}

// With more rows than fit, the vertical bar takes its room from the rows, never
// pushing them past the list's right edge into a sideways scroll.
TEST(SubtitleManagerBanners, LongListsKeepTheirRowsWithinTheListsWidth)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    for (int i = 1; i <= 9; ++i) {
        db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(QStringLiteral("Show S01E0%1.mkv").arg(i), "v"));
        e.showName = QStringLiteral("Show");
        e.season = 1;
        e.episode = i;
        e.hasSubtitle = true;
        e.subtitlePath = dir.write(QStringLiteral("Show S01E0%1.en.srt").arg(i), "1\n");
        test::await(database->upsertLibraryEpisode(e));
    }
    SubtitleManagerLinks links;
    links.database = database.database.get();
    SubtitleManagerScreen screen(links);
    // Kept low enough that nine rows need a scroll bar, which the check below depends on.
    screen.resize(800, 500);
    screen.show();
    struct Case {
        int tab;
        // A function instead of a pointer, so the list is looked up only once its tab has been
        // opened.
        std::function<QListView*()> list;
    };
    const Case cases[] = {
        {1, [&] { return screen.audioSyncTab()->list(); }},
        {3, [&] { return screen.episodeVerifyTab()->list(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        screen.tabButtons()[c.tab]->click();
        QListView* list = c.list();
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 9, 15000);
        // Without a visible bar the rows would have the full width and the comparison below would
        // prove nothing.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        // QRect::right() is the last pixel inside the rectangle, hence the minus one: in a
        // viewport 700 wide a row may reach 699.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            EXPECT_LE(list->visualRect(list->model()->index(row, 0)).right(), list->viewport()->width() - 1) << row;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    }
}

TEST(SubtitleManagerBanners, TheSyncTabAnalysesOnlyWhileTheCheckHoldsAndFollowsEachNewAnswer)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(QStringLiteral("Show S01E01.mkv"), "v"));
    e.showName = QStringLiteral("Show");
    e.season = 1;
    e.episode = 1;
    e.hasSubtitle = true;
    e.subtitlePath = dir.write(QStringLiteral("Show S01E01.en.srt"), "1\n");
    test::await(database->upsertLibraryEpisode(e));
    BannerScript script;
    SubtitleManagerLinks links = script.links();
    links.database = database.database.get();
    SubtitleManagerScreen screen(links);
    AudioSyncTab* tab = screen.audioSyncTab();
    // The row must be there first, so that an empty list cannot be the reason for a disabled
    // button.
    QTRY_VERIFY_WITH_TIMEOUT(tab->items().size() == 1, 15000);
    struct Case {
        GenerationReadiness check;
        bool ready;
    };
    const Case cases[] = {
        {{true, false, false}, false},  // tools, but no model and offline
        {{true, false, true}, true},    // the model can be downloaded
        {{false, true, true}, false},   // no FFmpeg
        {{true, true, false}, true},
    };
    for (const Case& c : cases) {
        // Names the three flags in a failure message, as the loop runs the same expectations for
        // each case.
        SCOPED_TRACE(testing::Message() << c.check.toolsFound << c.check.modelInstalled << c.check.onlineMode);
        script.check = c.check;
        // Changing the script does nothing by itself; the screen has to ask again and pass the
        // answer on to the tab. The cases alternate between not ready and ready, so an answer that
        // was not passed on would show up.
        test::await(screen.recheck());
        EXPECT_EQ(tab->analyzeAllButton()->isEnabled(), c.ready);
        EXPECT_EQ(tab->analyzeAllButton()->toolTip(),
                  c.ready ? QStringLiteral("Analyze timing for every subtitle in the list.")
                          : QStringLiteral("Install FFmpeg first (see the banner above) to analyze."));
    }
    // Online mode switched on from the banner makes the tab ready without reopening the page.
    script.check = GenerationReadiness{true, false, false};
    // The last case left the tab ready. Going back to a model-less offline answer gives the next
    // step something to change.
    test::await(screen.recheck());
    ASSERT_FALSE(tab->analyzeAllButton()->isEnabled());
    // Sets only the online flag in the script, making the answer {true, false, true}, the same as
    // the second case above.
    test::await(screen.enableOnlineMode());
    QTRY_VERIFY(tab->analyzeAllButton()->isEnabled());
}

}  // namespace
}  // namespace pel
