// SPDX-License-Identifier: GPL-3.0-or-later
// "Add a model": which models it offers, its offline bar, and closing with the
// first model whose download finished.

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "subtitles/screens/ui/AddModelDialog.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Tests the dialog against a real download service and controller, with made-up answers for the
// installed models and the online state. Progress is simulated by emitting the service's event
// signal, so no transfer is needed. The dialog loads asynchronously, so each test waits for
// loading to end before it looks at rows or texts.
ModelProfile downloadableAddModelDialog(const char* id)
{
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QStringLiteral("Model ") + p.profileId;
    p.modelFamily = QStringLiteral("whisper");
    p.hfRepo = QStringLiteral("org/repo");
    p.hfCommit = QStringLiteral("abc");
    p.hfFile = QStringLiteral("model.bin");
    // Points at this machine's own port 1, so a download started by mistake would not leave the
    // computer.
    p.downloadUrl = QStringLiteral("https://127.0.0.1:1/model.bin");
    // 64 characters, the length of a SHA-256 in hex. The test for offered models clears this field
    // to make a model that cannot be offered.
    p.sha256 = QString(64, QLatin1Char('a'));
    return p;
}

// Member order matters: the service uses the folder and the preferences, and the controller uses
// the service, so each is built after what it needs. Dialogs are locals of the tests and go before
// these members.
class AddModelDialogTest : public ::testing::Test {
protected:
    QTemporaryDir appData;
    MemoryPreferences prefs;
    ModelDownloadService downloads{appData.path(), &prefs};
    AddModelController controller{downloads, [] {}};
    QSet<QString> installed;
    bool online = true;

    std::unique_ptr<AddModelDialog> open(QList<ModelProfile> profiles)
    {
        AddModelDialogLinks links;
        links.controller = &controller;
        links.preferences = &prefs;
        // Installed ids and online state are copied when the dialog is opened; changing the
        // members later affects the next dialog, not this one.
        const QSet<QString> ids = installed;
        links.installedIds = [ids]() -> QCoro::Task<QSet<QString>> { co_return ids; };
        const bool on = online;
        links.readOnline = [on]() -> QCoro::Task<bool> { co_return on; };
        auto dialog = std::make_unique<AddModelDialog>(links, std::move(profiles));
        return dialog;
    }
};

// Opens three dialogs to tell apart a normal offer, an offer emptied because the models are
// installed, and one emptied because none can be downloaded.
TEST_F(AddModelDialogTest, OffersTheDownloadableModelsNotYetHere)
{
    // Of the three models, "a" is installed and "c" has no checksum, which leaves "b" as the one
    // row.
    installed = {QStringLiteral("a")};
    ModelProfile unpublished = downloadableAddModelDialog("c");
    unpublished.sha256.reset();
    const auto dialog = open({downloadableAddModelDialog("a"), downloadableAddModelDialog("b"), unpublished});
    QTRY_VERIFY(!dialog->isLoading());
    ASSERT_EQ(dialog->rows().size(), 1);
    ASSERT_TRUE(dialog->row(QStringLiteral("b")));
    EXPECT_EQ(dialog->row(QStringLiteral("b"))->actionButton()->text(), QStringLiteral("Download"));

    installed = {QStringLiteral("a"), QStringLiteral("b")};
    const auto full = open({downloadableAddModelDialog("a"), downloadableAddModelDialog("b")});
    QTRY_VERIFY(!full->isLoading());
    EXPECT_TRUE(full->bodyTexts().contains(
        QStringLiteral("Every speech-recognition model PEL offers is already on this computer.")));
    // Nothing is installed from this list, yet nothing can be offered, so the text differs from
    // the case above.
    const auto none = open({unpublished});
    QTRY_VERIFY(!none->isLoading());
    EXPECT_TRUE(none->bodyTexts().contains(
        QStringLiteral("This version of PEL has no speech-recognition model to download yet.")));
}

TEST_F(AddModelDialogTest, RowsShowTheDownloadStateAndTheDialogClosesOnTheFirstFinish)
{
    using S = ModelDownloadStatus;
    const auto dialog = open({downloadableAddModelDialog("a"), downloadableAddModelDialog("b")});
    QTRY_VERIFY(!dialog->isLoading());
    // 1536 of 3072 bytes is 50%, and 1536 / 1024 gives the 1.50 KB shown.
    emit downloads.event(ModelDownloadEvent{QStringLiteral("a"), 1536, 3072, S::downloading, {}});
    AddModelRow* a = dialog->row(QStringLiteral("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->actionButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(a->texts().contains(QStringLiteral("50% · 1.50 KB of 3.00 KB")));
    a->actionButton()->click();
    // The row is looked up again after the click, so the test does not depend on the old pointer
    // outliving a refresh. No cancelled event is emitted here: the click itself must bring the new
    // text.
    a = dialog->row(QStringLiteral("a"));
    EXPECT_TRUE(a->texts().contains(QStringLiteral(
        "Download cancelled. What already arrived is kept, so downloading again carries on from there.")));
    EXPECT_EQ(a->actionButton()->text(), QStringLiteral("Download"));

    // A finished model that this dialog does not offer must not count as the one added.
    emit downloads.event(ModelDownloadEvent{QStringLiteral("other"), 1, 1, S::done, {}});
    EXPECT_FALSE(dialog->addedId());
    emit downloads.event(ModelDownloadEvent{QStringLiteral("b"), 1, 1, S::done, {}});
    EXPECT_EQ(dialog->addedId(), QStringLiteral("b"));
    // A later finish must not replace the first id.
    emit downloads.event(ModelDownloadEvent{QStringLiteral("a"), 1, 1, S::done, {}});
    EXPECT_EQ(dialog->addedId(), QStringLiteral("b"));
}

// Calls the download directly and expects the online check to stop it before the controller
// records anything.
TEST_F(AddModelDialogTest, OfflineADownloadShowsTheBarInstead)
{
    online = false;
    const auto dialog = open({downloadableAddModelDialog("a")});
    QTRY_VERIFY(!dialog->isLoading());
    // The value is optional, and this checks that it is still empty: the dialog has not asked at
    // opening. After the attempt it must hold false, which the wait below tells apart from empty.
    EXPECT_FALSE(dialog->online());
    dialog->startDownload(downloadableAddModelDialog("a"));
    QTRY_VERIFY(dialog->online() == std::optional<bool>(false));
    EXPECT_TRUE(dialog->bodyTexts().contains(QStringLiteral("Online mode is off")));
    // Once known to be offline, the row's button is blocked as well.
    EXPECT_FALSE(dialog->row(QStringLiteral("a"))->actionButton()->isEnabled());
    EXPECT_FALSE(controller.state().contains(QStringLiteral("a")));
}

}  // namespace
}  // namespace pel
