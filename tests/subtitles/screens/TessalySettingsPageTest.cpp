// SPDX-License-Identifier: GPL-3.0-or-later
// The Tessaly page: the hardware line, the default model's entries, and each
// control writing its preference at once.

#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/screens/ui/TessalySettingsPage.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace {

using B = WhisperBackend;

// The Tessaly settings page and the free functions that word its hardware line and guard notice
// are checked here. The functions are called directly with made-up facts. The page is built from a
// links object whose callbacks return what the test has set up, and it loads asynchronously, so
// tests wait for loading to end before they look at its controls. Preferences live in memory and
// are shared between test and page, which lets a test store a value, open the page, and read back
// what a choice wrote.
TEST(DescribeSpeechHardware, TellsWhereTranscriptionRuns)
{
    struct Case {
        // Whether there is a graphics card, then its video memory if known. 8192 is shown as 8.0
        // GB, so the figure is divided by 1024; without it the memory part is left out of the
        // sentence.
        SpeechHardwareFacts facts;
        // Unset means that no check has run yet, which gets its own sentence when a card is
        // present. A list holding only the processor backend means the check ran and the card was
        // of no use.
        std::optional<QList<B>> working;
        // Blocked backends are taken out of the working ones. In the last case CUDA works but is
        // blocked, so nothing is left on the card and the processor sentence appears.
        QSet<B> blocked;
        const char* line;
    };
    const Case cases[] = {
        {{false, {}},
         std::nullopt,
         {},
         "No graphics card found. Transcription runs on the processor and is slower, so the smaller models are "
         "recommended."},
        {{true, {}},
         std::nullopt,
         {},
         "Graphics card found. The first subtitle generation checks whether the speech engine can use it."},
        {{true, 8192},
         QList<B>{B::cuda},
         {},
         "Runs on the graphics card (CUDA) with 8.0 GB of video memory, so the larger models are practical."},
        {{true, {}},
         QList<B>{B::vulkan},
         {},
         "Runs on the graphics card (Vulkan), so the larger models are practical."},
        {{true, {}},
         QList<B>{B::cuda, B::vulkan},
         {},
         "Runs on the graphics card (CUDA, Vulkan), so the larger models are practical."},
        {{true, {}},
         QList<B>{B::cpu},
         {},
         "Runs on the processor: this graphics card cannot run the speech engine, so transcription is slower and the "
         "smaller models are recommended."},
        {{true, {}},
         QList<B>{B::cuda},
         {B::cuda},
         "Runs on the processor: this graphics card cannot run the speech engine, so transcription is slower and the "
         "smaller models are recommended."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeSpeechHardware(c.blocked, c.facts, c.working), QString::fromUtf8(c.line));
}

// Only the id and the name are filled in, which is enough for the model box. A test that asks
// about readiness has to set the role and the family itself.
ModelProfile profileTessalySettingsPage(const char* id, const char* name)
{
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QString::fromUtf8(name);
    return p;
}

// Set the fields first and then call open(), which passes their current values to a new page. A
// change to installed or enginePresent does not reach a page that is already open.
class TessalyPageTest : public ::testing::Test {
protected:
    // Pages hold a pointer to this object, so it has to outlive them. It also carries stored
    // values from one open() to the next within a test.
    MemoryPreferences prefs;
    QSet<QString> installed;
    bool enginePresent = true;
    std::unique_ptr<TessalySettingsPage> open()
    {
        TessalyPageLinks links;
        links.preferences = &prefs;
        links.profiles = [] {
            return QList<ModelProfile>{profileTessalySettingsPage("small", "Small"),
                                       profileTessalySettingsPage("large", "Large")};
        };
        // The callbacks capture copies, not the fixture, so each page keeps the state it was
        // opened with.
        const QSet<QString> ids = installed;
        links.installedIds = [ids]() -> QCoro::Task<QSet<QString>> { co_return ids; };
        const bool present = enginePresent;
        links.engineLibraryPresent = [present] { return present; };
        auto page = std::make_unique<TessalySettingsPage>(links);
        QSignalSpy loaded(page.get(), &TessalySettingsPage::loaded);
        // A page that is already loaded will not emit the signal again, so the wait is made only
        // while it is still loading.
        if (page->isLoading()) {
            EXPECT_TRUE(loaded.wait(5000));
        }
        return page;
    }
    QStringList modelLabels(TessalySettingsPage& page)
    {
        QStringList out;
        for (const ChoiceItem& item : page.modelBox()->items())
            out << item.label;
        return out;
    }
};

// Without the engine the page says what the generation would say, and no
// longer promises placeholder text.
TEST_F(TessalyPageTest, AMissingEngineIsNamedAsTheJobWouldName)
{
    enginePresent = false;
    const auto page = open();
    QStringList notices;
    for (const NoticeBar* bar : page->findChildren<NoticeBar*>())
        for (const QLabel* label : bar->findChildren<QLabel*>())
            notices << label->text();
    EXPECT_TRUE(notices.contains(QStringLiteral("Speech engine not installed"))) << notices.join(u'|').toStdString();
    EXPECT_TRUE(notices.contains(kSpeechEngineMissingText)) << notices.join(u'|').toStdString();
    // The readiness check is given a speech model and a library folder that does not exist. It has
    // to return the same constant the page shows, so the two texts cannot drift apart.
    ModelProfile whisper = profileTessalySettingsPage("small", "Small");
    whisper.role = ModelRole::asr;
    whisper.modelFamily = QStringLiteral("whisper");
    EXPECT_EQ(speechModelReadinessProblem(whisper, QStringLiteral("/nonexistent/speech-libraries")),
              kSpeechEngineMissingText);
}

TEST_F(TessalyPageTest, TheDefaultModelOffersInstalledModelsAndTheStoredOne)
{
    {
        const auto page = open();
        // With nothing installed and nothing stored, only the automatic entry remains, and the
        // page adds its text about having no model.
        EXPECT_EQ(modelLabels(*page), QStringList{"First available"});
        ASSERT_TRUE(page->noModelText());
    }
    prefs.values.insert(tessalykeys::defaultModel.name(), QStringLiteral("large"));
    installed = {QStringLiteral("small")};
    {
        const auto page = open();
        // The stored model stays on offer although it is not installed, marked as such and still
        // selected. Installed models get their plain name.
        EXPECT_EQ(modelLabels(*page), (QStringList{"First available", "Small", "Large (not downloaded)"}));
        EXPECT_EQ(page->modelBox()->selectedValue().toString(), QStringLiteral("large"));
        EXPECT_FALSE(page->noModelText());
    }
    prefs.values.insert(tessalykeys::defaultModel.name(), QStringLiteral("gone"));
    {
        const auto page = open();
        // An id that matches no profile selects the entry with the empty value. Opening the page
        // must not overwrite the stored id, which the next line checks.
        EXPECT_EQ(page->modelBox()->selectedValue().toString(), QString());
        EXPECT_EQ(tessalykeys::defaultModel.stored(prefs), QStringLiteral("gone"));
    }
}

TEST_F(TessalyPageTest, ChoosingWritesAtOnce)
{
    installed = {QStringLiteral("small")};
    const auto page = open();
    // Entry 0 is the automatic one, so index 1 is the single installed model, Small.
    page->modelBox()->choose(1);
    test::drainPendingWork();
    EXPECT_EQ(tessalykeys::defaultModel.stored(prefs), QStringLiteral("small"));
    EXPECT_EQ(page->settings().defaultModelProfileId, QStringLiteral("small"));
    page->modelBox()->choose(0);
    test::drainPendingWork();
    // Going back to the automatic entry removes the key instead of storing an empty id, so isSet()
    // tells a real choice from none.
    EXPECT_FALSE(tessalykeys::defaultModel.isSet(prefs));
    EXPECT_FALSE(page->settings().defaultModelProfileId);
}

TEST(BackendGuardNotice, PausedAfterTwoCrashesElseTheBlockedBackends)
{
    EXPECT_FALSE(backendGuardNotice(GuardState{}));
    GuardState once;
    once.crashCount = 1;
    // One crash with no blocked backend is not worth a notice; it takes a blocked backend or a
    // second crash.
    EXPECT_FALSE(backendGuardNotice(once));
    once.blocked = {B::cuda};
    const std::optional<BackendNotice> blocked = backendGuardNotice(once);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->title, QStringLiteral("Hardware acceleration is switched off"));
    EXPECT_TRUE(blocked->body.startsWith(
        QStringLiteral("The app closed unexpectedly while loading a speech model on CUDA (NVIDIA GPU), so")));
    EXPECT_FALSE(blocked->isError);
    once.crashCount = 2;
    // CUDA is still blocked here, so this also shows that the crash count takes precedence over
    // the blocked list and turns the notice into an error.
    EXPECT_EQ(backendGuardNotice(once)->title, QStringLiteral("Subtitle generation is paused"));
    EXPECT_TRUE(backendGuardNotice(once)->isError);
}

TEST_F(TessalyPageTest, TryingTheGpuAgainClearsTheGuardNotice)
{
    TessalyPageLinks links;
    links.preferences = &prefs;
    // Both callbacks share this one state, so what the reset clears is what the page reads the
    // next time it asks. The other callbacks stay unset, and the page must still finish loading.
    auto state = std::make_shared<GuardState>();
    state->blocked = {B::vulkan};
    state->crashCount = 1;
    links.guardState = [state] { return *state; };
    links.resetGuard = [state] { *state = GuardState{}; };
    TessalySettingsPage page(links);
    // The notice appears only after the asynchronous load, so the condition is polled while events
    // run.
    QTRY_VERIFY(!page.isLoading() && page.guardNotice());
    EXPECT_EQ(page.guardNotice()->title(), QStringLiteral("Hardware acceleration is switched off"));
    page.tryGpuAgain();
    QTRY_VERIFY(!page.guardNotice());
}

}  // namespace
}  // namespace pel
