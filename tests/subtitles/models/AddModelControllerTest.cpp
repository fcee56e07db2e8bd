// SPDX-License-Identifier: GPL-3.0-or-later
// The follower of the "Add a model" downloads: its entries from its own starts
// and from every download event, with cancellation winning over failure.

#include "core/settings/PreferencesAccess.h"
#include "subtitles/models/AddModelController.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pel {
namespace {

// These tests feed a controller along two routes: its own start(), and download events emitted by
// hand on the service it listens to. Both routes end in the entries of state(), keyed by profile
// id, and that is where the checks look. The helper builds a profile with its download fields
// filled in, so a test picks a failure by changing one field. The fixture is rebuilt for each
// test, so entries and the refresh count start from nothing.
ModelProfile downloadable(const char* id)
{
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QStringLiteral("Model ") + p.profileId;
    p.modelFamily = QStringLiteral("whisper");
    p.hfRepo = QStringLiteral("org/repo");
    p.hfCommit = QStringLiteral("abc");
    p.hfFile = QStringLiteral("model.bin");
    p.downloadUrl = QStringLiteral("https://127.0.0.1:1/model.bin");
    p.sha256 = QString(64, QLatin1Char('a'));
    return p;
}

class AddModelControllerTest : public ::testing::Test {
protected:
    // Members are built from top to bottom, and the order matters: the service needs the folder
    // and the preferences, and the controller needs the service. Destruction runs in reverse, so
    // the controller goes before the service it refers to.
    QTemporaryDir appData;
    MemoryPreferences prefs;
    ModelDownloadService downloads{appData.path(), &prefs};
    int refreshes = 0;
    AddModelController controller{downloads, [this] { ++refreshes; }};
};

TEST_F(AddModelControllerTest, AFailedStartIsJudgedFromItsError)
{
    ModelProfile terms = downloadable("gemma");
    terms.license = QStringLiteral("gemma-terms");
    test::await(controller.start(terms));
    // This has to stop the test on failure, because value() on an absent key gives a default entry
    // and the checks below dereference its failure.
    ASSERT_TRUE(controller.state().contains(QStringLiteral("gemma")));
    const AddModelEntry entry = controller.state().value(QStringLiteral("gemma"));
    EXPECT_EQ(entry.phase, AddModelPhase::failed);
    EXPECT_EQ(entry.failure->kind, ModelDownloadFailureKind::terms);
    // A start that fails still asks for a refresh.
    EXPECT_EQ(refreshes, 1);

    ModelProfile unpublished = downloadable("later");
    // Without a digest the start is refused, and the error's own text is kept as the detail.
    unpublished.sha256.reset();
    test::await(controller.start(unpublished));
    const AddModelEntry later = controller.state().value(QStringLiteral("later"));
    EXPECT_EQ(later.failure->kind, ModelDownloadFailureKind::other);
    EXPECT_TRUE(later.failure->detail.startsWith(QStringLiteral("Profile later is not ready to ship")));
}

TEST_F(AddModelControllerTest, FollowsEveryDownloadEvent)
{
    using S = ModelDownloadStatus;
    QList<AddModelState> published;
    QObject::connect(&controller, &AddModelController::stateChanged,
                     [&](const AddModelState&, const AddModelState& next) { published << next; });
    const QString id = QStringLiteral("m");
    emit downloads.event(ModelDownloadEvent{id, 5, 10, S::downloading, {}});
    EXPECT_EQ(controller.state().value(id).phase, AddModelPhase::downloading);
    EXPECT_EQ(controller.state().value(id).progress->received, 5);
    emit downloads.event(ModelDownloadEvent{id, 10, 10, S::done, {}});
    EXPECT_EQ(controller.state().value(id).phase, AddModelPhase::done);
    // The two events together cause one refresh, not one each.
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.first().value(id).phase, AddModelPhase::downloading);

    // An errored event with no text gets a stock sentence; the next one shows that given text is
    // sorted into a kind.
    emit downloads.event(ModelDownloadEvent{QStringLiteral("x"), 0, 0, S::errored, {}});
    EXPECT_EQ(controller.state().value(QStringLiteral("x")).failure->detail, QStringLiteral("The download stopped."));
    emit downloads.event(ModelDownloadEvent{QStringLiteral("y"), 0, 0, S::errored, QStringLiteral("sha256 mismatch")});
    EXPECT_EQ(controller.state().value(QStringLiteral("y")).failure->kind, ModelDownloadFailureKind::checksum);

    // No entry exists for this id yet, and cancel() still makes one. The errored event that
    // follows must not turn it into a failure.
    controller.cancel(QStringLiteral("z"));
    EXPECT_EQ(controller.state().value(QStringLiteral("z")).phase, AddModelPhase::cancelled);
    emit downloads.event(
        ModelDownloadEvent{QStringLiteral("z"), 0, 0, S::errored, QStringLiteral("download cancelled")});
    EXPECT_EQ(controller.state().value(QStringLiteral("z")).phase, AddModelPhase::cancelled);

    // After dispose() the service still emits, but the controller no longer records anything.
    controller.dispose();
    emit downloads.event(ModelDownloadEvent{QStringLiteral("w"), 1, 2, S::downloading, {}});
    EXPECT_FALSE(controller.state().contains(QStringLiteral("w")));
}

}  // namespace
}  // namespace pel
