// SPDX-License-Identifier: GPL-3.0-or-later
// The AI Models page over the shipped catalogue: groups, the online banner,
// installed rows with their default, download progress and its cancel.

#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "subtitles/screens/ui/AiModelsPage.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Runs the page on a temporary folder with real services for installed models and downloads, while
// the online state, its switch and the speech outlook are made up. Each test sets the members
// first, opens a page and waits for its asynchronous loading. After that it clicks buttons or
// emits download events and reads back the rows and texts. Rows are fetched again by id after a
// change instead of keeping an old pointer.
class AiModelsPageTest : public ::testing::Test {
protected:
    QTemporaryDir appData;
    MemoryPreferences prefs;
    // Optional so that SetUp can build both services from the temporary folder; open()
    // dereferences them and so needs SetUp to have run.
    std::optional<InstalledModels> installed;
    std::optional<ModelDownloadService> downloads;
    bool online = true;
    bool enabled = false;

    void SetUp() override
    {
        installed.emplace(appData.path());
        downloads.emplace(appData.path(), &prefs);
    }

    // Puts a five-byte file where the model's own would be. The content is no real model, so the
    // tests using it rely on the file's presence. Call it before open(), as the page reads what is
    // installed while loading.
    void install(const QString& id, const QString& file)
    {
        const QString folder = profileFolder(appData.path(), id);
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(file));
        // A fatal check in a helper ends the helper, not the calling test, which would go on
        // without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("model");
    }

    // Without an argument the catalogue link stays empty and the page falls back to the shipped
    // catalogue; tests of loading errors or odd entries pass their own.
    std::unique_ptr<AiModelsPage> open(std::function<QCoro::Task<QList<ModelProfile>>()> catalogue = {})
    {
        AiModelsPageLinks links;
        links.preferences = &prefs;
        links.installed = &*installed;
        links.downloads = &*downloads;
        // Copied at opening, so this page gets the same answer even after online mode is switched
        // on. The banner can therefore go only if the page acts on the switch itself rather than
        // on a new reading.
        const bool on = online;
        links.readOnline = [on]() -> QCoro::Task<bool> { co_return on; };
        // The lambda writes into the fixture through this pointer, which stays valid because the
        // page is a local of the test and goes first.
        bool* flag = &enabled;
        links.enableOnline = [flag]() -> QCoro::Task<> {
            *flag = true;
            co_return;
        };
        links.catalogue = std::move(catalogue);
        links.outlook = []() -> QCoro::Task<SpeechOutlook> { co_return SpeechOutlook{}; };
        auto page = std::make_unique<AiModelsPage>(std::move(links));
        return page;
    }

    // Three is the number of rows the shipped catalogue gives and serves as the sign that loading
    // is over. If that number changes, the waits built on it time out.
    static bool rowsShown(const AiModelsPage& page) { return page.rows().size() == 3; }
};

// Checks group titles and model remarks with the default-built outlook that open() supplies.
TEST_F(AiModelsPageTest, ListsTheGroupsAndJudgesEachModelOnThisComputer)
{
    const auto page = open();
    QTRY_VERIFY(rowsShown(*page));
    const QStringList texts = page->sectionTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Speech recognition (ASR)")));
    // The titles hold a long dash, so they are kept as UTF-8 bytes and converted for the
    // comparison.
    for (const char* title : {"Essentials — fast, low memory", "Recommended — balanced accuracy",
                              "Power User — high accuracy, more resources"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;

    ModelRow* small = page->row(QStringLiteral("whisper-small"));
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->texts().contains(QStringLiteral("recommended for this computer")));
    EXPECT_TRUE(small->texts().contains(QStringLiteral("Licence: MIT")));
    ASSERT_TRUE(small->button(QStringLiteral("Download")));
    EXPECT_TRUE(small->button(QStringLiteral("Download"))->isEnabled());
    ModelRow* turbo = page->row(QStringLiteral("whisper-large-v3-turbo"));
    ASSERT_TRUE(turbo);
    EXPECT_TRUE(turbo->texts().contains(
        QStringLiteral("Slower than real time on the processor, but fine for occasional use.")));
    EXPECT_FALSE(page->onlineBanner());
}

// Follows one page from offline to online, so the same row is seen blocked and then usable.
TEST_F(AiModelsPageTest, OfflineShowsTheBannerAndBlocksDownloads)
{
    online = false;
    const auto page = open();
    QTRY_VERIFY(rowsShown(*page));
    ASSERT_TRUE(page->onlineBanner());
    KitButton* download = page->row(QStringLiteral("whisper-small"))->button(QStringLiteral("Download"));
    ASSERT_TRUE(download);
    EXPECT_FALSE(download->isEnabled());
    EXPECT_EQ(download->toolTip(), QStringLiteral("Enable online mode in Settings → General to download models."));

    page->enableOnlineMode();
    QTRY_VERIFY(!page->onlineBanner());
    EXPECT_TRUE(enabled);
    // The row is looked up on each try and tested for null first, since the page may be refreshing
    // its rows while the wait polls.
    QTRY_VERIFY(page->row(QStringLiteral("whisper-small")) &&
                page->row(QStringLiteral("whisper-small"))->button(QStringLiteral("Download"))->isEnabled());
}

TEST_F(AiModelsPageTest, AnInstalledModelCanBecomeTheDefault)
{
    install(QStringLiteral("whisper-small"), QStringLiteral("ggml-small.bin"));
    const auto page = open();
    // The row count is tested first, so the lookup after it does not run on a page still without
    // rows. The installed mark is waited for too, as it may come later than the rows.
    QTRY_VERIFY(rowsShown(*page) && page->row(QStringLiteral("whisper-small"))->inputs().installed);
    ModelRow* small = page->row(QStringLiteral("whisper-small"));
    EXPECT_TRUE(small->texts().contains(QStringLiteral("Installed")));
    ASSERT_TRUE(small->button(QStringLiteral("Remove")));
    ASSERT_TRUE(small->button(QStringLiteral("Set default")));
    // A model that is not installed must not offer to become the default.
    EXPECT_FALSE(page->row(QStringLiteral("whisper-large-v3-turbo"))->button(QStringLiteral("Set default")));

    small->button(QStringLiteral("Set default"))->click();
    QTRY_VERIFY(page->row(QStringLiteral("whisper-small"))->inputs().isDefault);
    // Reads the preference itself, so the choice is shown to be stored and not just displayed.
    EXPECT_EQ(DefaultAsrModel::kKey.stored(prefs), QStringLiteral("whisper-small"));
    EXPECT_FALSE(page->row(QStringLiteral("whisper-small"))->button(QStringLiteral("Set default")));
    EXPECT_TRUE(page->row(QStringLiteral("whisper-small"))->texts().contains(QStringLiteral("default")));
}

// Takes one row through downloading, cancelled and failed by emitting the service's events, with
// no transfer running.
TEST_F(AiModelsPageTest, FollowsDownloadEventsAndCancels)
{
    const auto page = open();
    QTRY_VERIFY(rowsShown(*page));
    const QString id = QStringLiteral("whisper-small");
    emit downloads->event(ModelDownloadEvent{id, 1536, 3072, ModelDownloadStatus::downloading, {}});
    ModelRow* row = page->row(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->texts().contains(QStringLiteral("1.50 KB of 3.00 KB (50%)")));
    ASSERT_TRUE(row->button(QStringLiteral("Cancel")));
    EXPECT_FALSE(row->button(QStringLiteral("Download")));

    row->button(QStringLiteral("Cancel"))->click();
    // The click must drop the progress at once, before the service reports the cancellation
    // through the next event.
    EXPECT_FALSE(page->progressById().contains(id));
    // The cancelled event still carries its byte counts, and these give the "Stopped at 1.50 KB of
    // 3.00 KB" text.
    emit downloads->event(ModelDownloadEvent{id, 1536, 3072, ModelDownloadStatus::cancelled, {}});
    row = page->row(id);
    EXPECT_TRUE(
        row->texts().contains(QStringLiteral("Stopped at 1.50 KB of 3.00 KB. Download carries on from there.")));
    ASSERT_TRUE(row->button(QStringLiteral("Download")));

    // A failure shows the message it came with and offers the download again.
    emit downloads->event(ModelDownloadEvent{id, 10, 3072, ModelDownloadStatus::errored, QStringLiteral("HTTP 503")});
    row = page->row(id);
    EXPECT_TRUE(row->texts().contains(QStringLiteral("HTTP 503")));
    EXPECT_TRUE(row->button(QStringLiteral("Download")));
}

TEST_F(AiModelsPageTest, ACatalogueThatCannotLoadSaysSo)
{
    const auto page = open([]() -> QCoro::Task<QList<ModelProfile>> {
        throw PelError(QStringLiteral("asset unreadable"));
        // Not reached, but it makes the lambda a coroutine, so the exception travels inside the
        // task and comes out where the page awaits it. Without it the call itself would throw.
        co_return {};
    });
    QTRY_VERIFY(!page->catalogueLoading());
    EXPECT_TRUE(page->sectionTexts().contains(QStringLiteral("Could not load the model catalog: asset unreadable")));
    EXPECT_TRUE(page->rows().isEmpty());

    // An empty catalogue is no error and has its own text.
    const auto empty = open([]() -> QCoro::Task<QList<ModelProfile>> { co_return {}; });
    QTRY_VERIFY(!empty->catalogueLoading());
    EXPECT_TRUE(empty->sectionTexts().contains(QStringLiteral("No ASR models found in the catalog.")));
}

TEST_F(AiModelsPageTest, ModelsWithoutAVerifiedDownloadWaitUnderComingLater)
{
    const auto page = open([]() -> QCoro::Task<QList<ModelProfile>> {
        ModelProfile p;
        p.profileId = QStringLiteral("unpublished");
        p.displayName = QStringLiteral("Unpublished");
        p.modelFamily = QStringLiteral("whisper");
        // The checksum has 63 characters, one short of a SHA-256 in hex, so the model counts as
        // unverified although it has an address and a size.
        p.files.append(ModelFile{QStringLiteral("model.bin"), QStringLiteral("https://h/x"), QString(63, 'a'), 5});
        co_return QList<ModelProfile>{p};
    });
    QTRY_VERIFY(!page->catalogueLoading());
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(
        page->sectionTexts().contains(QStringLiteral("Coming later — 1 model without a verified download yet")));
    // The size of 5 bytes reads "5.00 B", and a profile with no tier set is listed under
    // Essentials.
    EXPECT_TRUE(page->sectionTexts().contains(QStringLiteral("Unpublished · 5.00 B · Essentials")));
}

}  // namespace
}  // namespace pel
