// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ThemeCatalog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/ui/PlexTvdbNoticeCard.h"
#include "servers/ui/ServerEditDialog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// Drives the server edit dialog, the edit flow behind it and the Plex notice card through real
// widgets, while small coroutines or a fake media server answer the connection tests. The dialog
// tests start from one sample row; the flow fixture stores an altered copy of it and swaps the
// dialog for a scripted opener that returns a form. Coroutines are awaited to their end before a
// result is checked, and layout is checked only after the widgets are shown. The last cases also
// compose pictures, but write them only when a folder is configured.
db::ServerConnectionRow sampleRow()
{
    db::ServerConnectionRow row;
    row.id = 4;
    row.serverType = QStringLiteral("jellyfin");
    row.name = QStringLiteral("Living room");
    row.url = QStringLiteral("http://192.168.1.10:8096");
    row.tokenKey = QStringLiteral("vtb_server_1");
    row.allowSelfSignedCert = true;
    row.mediaPathPrefix = QStringLiteral("/media");
    return row;
}

// One server with two findings, because the card makes one entry per finding, not per server. The
// show counts of three and one cover both the plural and the singular wording of the entry
// headers.
QList<PlexTvdbServerNotice> sampleNotices()
{
    return {{QStringLiteral("Plex at home"),
             {{QStringLiteral("TV Shows"), PlexTvdbReason::legacyAgent, {"Andor", "Babylon 5", "Chuck"}},
              {QStringLiteral("Anime"), PlexTvdbReason::showOverrides, {"Cowboy Bebop"}}}}};
}

// However short the window, the hint stands under "Save changes", outside the
// form that scrolls.
TEST(ServerEditDialogTest, TheSaveHintShowsUnderTheButtonInAShortWindow)
{
    QWidget window;
    window.resize(800, 500);
    window.show();
    // The dialog is a stack object with a parent, so it must be declared after window: it is then
    // destroyed first, and the parent does not try to delete it as a child.
    ServerEditDialog dialog(
        sampleRow(),
        [](ServerConnectionForm) -> QCoro::Task<std::optional<ServerFailureDiagnosis>> { co_return std::nullopt; },
        std::nullopt, &window);
    dialog.resize(dialog.width(), 420);
    dialog.show();
    // Lets pending show and layout events run, since the positions read below are only meaningful
    // once the layout has settled.
    QApplication::processEvents();
    QLabel* hint = dialog.saveHint();
    ASSERT_TRUE(hint->isVisible());
    // Walks every ancestor up to the top window, so a scroll area at any depth is noticed, not
    // just a direct parent.
    for (QWidget* w = hint->parentWidget(); w; w = w->parentWidget())
        EXPECT_EQ(qobject_cast<QScrollArea*>(w), nullptr) << "the hint scrolls with the form";
    // A widget's own geometry is relative to its direct parent. Mapping both the hint and the
    // button into the dialog puts the two rectangles in one coordinate system, so they can be
    // compared.
    const QRect inDialog(hint->mapTo(&dialog, QPoint(0, 0)), hint->size());
    // isVisible() stays true for a widget that is laid out beyond the dialog's edge, so
    // containment is checked separately.
    EXPECT_TRUE(dialog.rect().contains(inDialog));
    const QRect save(dialog.primaryButton()->mapTo(&dialog, QPoint(0, 0)), dialog.primaryButton()->size());
    // QRect::bottom() is the last pixel row inside the rectangle: a button at y 300 with height 30
    // ends at 329, and a hint directly under it starts at 330.
    EXPECT_GE(inDialog.top(), save.bottom()) << "under the button";
    dialog.close();
}

TEST(RenderShots, ServerEditDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // The unique_ptr frees the window at the end of each frame. The dialog is declared later,
        // so it is gone before its parent.
        std::unique_ptr<QWidget> window(test::showInShotWindow(new QWidget, frame.size));
        ServerEditDialog dialog(
            sampleRow(),
            [](ServerConnectionForm) -> QCoro::Task<std::optional<ServerFailureDiagnosis>> { co_return std::nullopt; },
            std::nullopt, window.get());
        dialog.show();
        EXPECT_TRUE(test::saveShot(&dialog, QStringLiteral("server_edit_dialog"), frame));
    });
}

// One dialog goes through the whole sequence, and later steps rely on earlier ones: the token
// typed before the first test is still expected in the values read at the end.
TEST(ServerEditDialogTest, ShowsTheSavedValuesAndRunsTheTest)
{
    QList<ServerConnectionForm> tested;
    // Captured by reference in the test function below, so assigning to it between runs scripts
    // the next result. It has to outlive the dialog.
    std::optional<ServerFailureDiagnosis> answer =
        ServerFailureDiagnosis{ServerFailureKind::portRefused, QStringLiteral("Couldn't connect on port 8096")};
    ServerEditDialog dialog(sampleRow(),
                            [&](ServerConnectionForm f) -> QCoro::Task<std::optional<ServerFailureDiagnosis>> {
                                tested << f;
                                co_return answer;
                            });
    EXPECT_EQ(dialog.title(), "Edit Living room");
    EXPECT_EQ(dialog.nameField()->text(), "Living room");
    EXPECT_EQ(dialog.typeBox()->currentData().toString(), "jellyfin");
    EXPECT_EQ(dialog.typeBox()->count(), 2) << "Plex and Jellyfin";
    EXPECT_TRUE(dialog.selfSignedBox()->isChecked());
    // The row carries only the key of the stored token, so there is nothing to prefill, and a
    // blank field means that the stored token is kept.
    EXPECT_TRUE(dialog.tokenField()->text().isEmpty());
    EXPECT_EQ(dialog.tokenField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.tokenField()->placeholderText(), "Leave blank to keep the current token");
    EXPECT_EQ(dialog.tokenHelp()->text(), "Only enter a value to replace the saved Jellyfin token / API key.");
    EXPECT_EQ(dialog.primaryButton()->text(), "Save changes");
    // Saving starts locked even though nothing has been edited yet; a passed test is what unlocks
    // it.
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    EXPECT_EQ(dialog.saveHint()->text(), "Test the connection to save.");
    EXPECT_EQ(dialog.problemBlock(), nullptr);

    // A failure that is not a refused sign-in is a warning.
    QTest::keyClicks(dialog.tokenField(), QStringLiteral(" new-token "));
    test::await(dialog.runTest());
    // Stops the test here on a wrong count, because indexing an empty list below would abort the
    // whole run.
    ASSERT_EQ(tested.size(), 1);
    // The spaces typed around the token are already gone when the test function receives the form,
    // so the tested token is the one values() returns later.
    EXPECT_EQ(tested[0].typedToken, "new-token");
    ASSERT_TRUE(dialog.testResult());
    EXPECT_EQ(dialog.testResult()->title(), "Connection failed");
    EXPECT_EQ(dialog.testResult()->severity(), NoticeSeverity::Warning);
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    answer = ServerFailureDiagnosis::authRejected();
    test::await(dialog.runTest());
    EXPECT_EQ(dialog.testResult()->severity(), NoticeSeverity::Error);

    // A pass enables saving; renaming or the switches outside the test keep it.
    answer.reset();
    test::await(dialog.runTest());
    EXPECT_EQ(dialog.testResult()->title(), "Connection OK");
    EXPECT_EQ(dialog.testResult()->severity(), NoticeSeverity::Success);
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    dialog.localBox()->click();
    dialog.metadataBox()->click();
    QTest::keyClicks(dialog.nameField(), QStringLiteral(" 2"));
    // The media path prefix is not part of the test either. Cleared, it becomes std::nullopt in
    // the values below, not an empty string.
    dialog.prefixField()->clear();
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    // One character more in the address: untested again.
    QTest::keyClicks(dialog.urlField(), QStringLiteral("/"));
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    EXPECT_EQ(dialog.testState(), ServerEditDialog::TestState::untested);
    // The earlier "Connection OK" described the old address, so the notice goes away together with
    // the permission to save.
    EXPECT_EQ(dialog.testResult(), nullptr);
    EXPECT_EQ(dialog.saveHint()->text(), "Test the connection to save.");
    // A fresh pass is needed first: the address edit has already locked saving, and without it the
    // check after the click would hold whatever the checkbox did.
    test::await(dialog.runTest());
    dialog.selfSignedBox()->click();
    EXPECT_FALSE(dialog.primaryButton()->isEnabled()) << "the certificate choice is part of the test";

    // The values: the name cleaned (or the type's), a trimmed token, no prefix.
    dialog.nameField()->clear();
    const ServerConnectionForm v = dialog.values();
    EXPECT_EQ(v.name, "JELLYFIN Server");
    EXPECT_EQ(v.typedToken, "new-token");
    EXPECT_EQ(v.mediaPathPrefix, std::nullopt);
    EXPECT_FALSE(v.allowSelfSignedCert);
}

// The previous test counts two choices in the type box. A row of another type must still show its
// own type there, or saving would silently turn it into a different kind of server.
TEST(ServerEditDialogTest, AKnownProblemShowsAboveAndOtherTypesKeepTheirType)
{
    db::ServerConnectionRow row = sampleRow();
    row.serverType = QStringLiteral("tautulli");
    const auto pass = [](ServerConnectionForm) -> QCoro::Task<std::optional<ServerFailureDiagnosis>> {
        co_return std::nullopt;
    };
    // The third argument is a problem known before the dialog opens. It appears in the problem
    // block at once, separate from the result of a test run in the dialog.
    ServerEditDialog dialog(row, pass, ServerFailureDiagnosis::authRejected());
    EXPECT_EQ(dialog.typeBox()->currentData().toString(), "tautulli");
    EXPECT_EQ(dialog.tokenHelp()->text(), "Only enter a value to replace the saved Tautulli token / API key.");
    ASSERT_TRUE(dialog.problemBlock());
    EXPECT_EQ(dialog.problemBlock()->title(), "Connection problem");
    EXPECT_EQ(dialog.problemBlock()->severity(), NoticeSeverity::Error);
    test::await(dialog.runTest());
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    EXPECT_EQ(dialog.values().typedToken, QString()) << "no token typed: the saved one stays";
}

// Member order matters: service refers to db and store, and health refers to service, so each must
// be built after what it uses and destroyed before it. The overlay is installed on page and is not
// deleted here.
struct EditFlow : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    ServerConnectionService service{*db, store};
    MediaServerHealth health{service};
    test::FakeMediaServer fake{test::FakeMediaServer::Kind::jellyfin};
    QWidget page;
    NoticeOverlay* overlay = NoticeOverlay::install(&page);

    // Stores the token under the key that sampleRow() names and points the row at the fake server,
    // so that a connection test has something to reach. Callers use the id of the returned row to
    // read the stored one back.
    db::ServerConnectionRow saved()
    {
        test::await(store.write("vtb_server_1", "tok-1"));
        db::ServerConnectionRow row = sampleRow();
        row.id = 0;
        row.url = fake.baseUrl();
        row.allowSelfSignedCert = false;
        test::await(db->upsertServerConnection(row));
        return row;
    }

    // Returns all titles, so comparing with a one-element list also fails when an unexpected extra
    // notice appears.
    QStringList barTitles() const
    {
        QStringList out;
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
        return out;
    }
};

TEST_F(EditFlow, RenameSavesAndMarksBothNamesReachable)
{
    const db::ServerConnectionRow row = saved();
    bool opened = false;
    // Stands in for the dialog: it receives the row and the test function that the flow built,
    // runs that test as the dialog would, and returns the form to be saved.
    EditDialogOpener opener =
        [&](QWidget*, db::ServerConnectionRow r, ServerEditDialog::TestFunction test,
            std::optional<ServerFailureDiagnosis>) -> QCoro::Task<std::optional<ServerConnectionForm>> {
        opened = true;
        ServerConnectionForm asTyped;
        asTyped.serverType = QStringLiteral("jellyfin");
        asTyped.name = r.name;
        asTyped.url = r.url;
        const std::optional<ServerFailureDiagnosis> d = co_await test(asTyped);
        EXPECT_FALSE(d);
        // The fields are filled by position, so reordering the members of ServerConnectionForm
        // would change the meaning here, and swapped flags would still compile.
        co_return ServerConnectionForm{"jellyfin", "Den", r.url, "", true, false, false, std::nullopt};
    };
    test::await(editMediaServerConnection(&page, service, health, {}, row, opener));
    EXPECT_TRUE(opened);
    EXPECT_EQ(barTitles(), QStringList{"Saved changes to Den"});
    // Reachability is keyed by server name, so a rename has to mark the new name as well as the
    // one the row was opened with.
    EXPECT_TRUE(health.state().reachable.value("Den"));
    EXPECT_TRUE(health.state().reachable.value("Living room"));
    EXPECT_EQ(test::await(db->serverConnectionById(row.id))->name, "Den");
}

// The locked run must come first, because both runs share the opened flag and it can only show
// that the dialog was skipped while it is still false.
TEST_F(EditFlow, RefusalsAreNoticesAndAPinRefusalOpensNothing)
{
    const db::ServerConnectionRow row = saved();
    ServerSideServices locked;
    locked.requirePinFor = [](QWidget*, QString action, QString title) -> QCoro::Task<bool> {
        EXPECT_EQ(action, "edit the media server \"Living room\"");
        EXPECT_EQ(title, "Nothing was changed");
        co_return false;
    };
    bool opened = false;
    EditDialogOpener opener =
        [&](QWidget*, db::ServerConnectionRow r, ServerEditDialog::TestFunction,
            std::optional<ServerFailureDiagnosis>) -> QCoro::Task<std::optional<ServerConnectionForm>> {
        opened = true;
        // The form is returned without running the test function, so the refusal of the address
        // comes from the saving side and not from a failed connection.
        co_return ServerConnectionForm{"jellyfin", r.name, "ftp://nas", "", true, false, false, std::nullopt};
    };
    test::await(editMediaServerConnection(&page, service, health, locked, row, opener));
    EXPECT_FALSE(opened);
    test::await(editMediaServerConnection(&page, service, health, {}, row, opener));
    EXPECT_TRUE(opened);
    // Counted after both runs: the one bar belongs to the refused address, so the flow added none
    // of its own for the refused PIN.
    ASSERT_EQ(overlay->bars().size(), 1);
    EXPECT_EQ(overlay->bars()[0]->severity(), NoticeSeverity::Error);
    EXPECT_EQ(overlay->bars()[0]->title(), "Server URL must use http:// or https://");
    EXPECT_EQ(test::await(db->serverConnectionById(row.id))->url, fake.baseUrl());
}

TEST_F(EditFlow, TrustingAChangedCertificateMovesItToThePin)
{
    db::ServerConnectionRow row = saved();
    // A SHA-256 digest is 64 characters in hex. Two different fill letters show which of the two
    // values ends up where.
    row.pinnedCertSha256 = QString(64, u'a');
    row.pendingCertSha256 = QString(64, u'b');
    // The certificates must be stored before the next call, which gets only the database and the
    // id, not this row.
    test::await(db->upsertServerConnection(row));
    test::await(trustPendingServerCertificate(&page, *db, row.id));
    EXPECT_EQ(barTitles(), QStringList{"Now trusting the server's new certificate."});
    const db::ServerConnectionRow after = *test::await(db->serverConnectionById(row.id));
    EXPECT_EQ(after.pinnedCertSha256, QString(64, u'b'));
    EXPECT_FALSE(after.pendingCertSha256);
}

TEST(PlexTvdbNoticeCardTest, FoldedEntriesPerFinding)
{
    PlexTvdbNoticeCard card;
    // No answer and an empty answer are different inputs, but neither may leave a bar on screen.
    card.setNotices(std::nullopt);
    EXPECT_FALSE(card.bar());
    card.setNotices(QList<PlexTvdbServerNotice>{});
    EXPECT_FALSE(card.bar());
    card.setNotices(sampleNotices());
    ASSERT_TRUE(card.bar());
    EXPECT_EQ(card.bar()->title(), "Plex stops updating some of your shows");
    ASSERT_EQ(card.entryHeaders().size(), 2);
    EXPECT_EQ(card.entryHeaders()[0]->text(), "Plex at home: TV Shows uses the older TheTVDB agent (3 shows)");
    EXPECT_EQ(card.entryHeaders()[1]->text(), "Plex at home: Anime has shows set to TheTVDB order (1 show)");
    card.resize(800, 400);
    // isVisible() is false for every child of a hidden widget, so the folded state below can only
    // be told apart once the card is shown.
    card.show();
    EXPECT_FALSE(card.entryBodies()[0]->isVisible());
    QTest::mouseClick(card.entryHeaders()[0], Qt::LeftButton);
    EXPECT_TRUE(card.entryBodies()[0]->isVisible());
    EXPECT_EQ(card.entryBodies()[0]->text(), "Andor, Babylon 5, Chuck");
    QSignalSpy asked(&card, &PlexTvdbNoticeCard::announcementRequested);
    // Removes the connections whose receiver is the card itself, so the click does not run the
    // card's own handling of the request. The spy is a separate receiver and still counts the
    // signal.
    QObject::disconnect(&card, &PlexTvdbNoticeCard::announcementRequested, &card, nullptr);
    QTest::mouseClick(card.announcementButton(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
}

// The name ends up in both the picture's file name and the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct ShotCase {
    const char* name;
    Brightness mode;
    QSize size;
};

class ServerShots : public ::testing::TestWithParam<ShotCase> {};

// Without PEL_SHOTS_DIR this does nothing, and a folder that can't be created is passed over too.
// The size checks of the calling test run either way.
void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + u'/' + name + QStringLiteral(".png"));
}

TEST_P(ServerShots, EditDialogAndNoticeCard)
{
    const ShotCase& c = GetParam();
    ThemeChoice choice;
    choice.mode = c.mode;
    KitTheme::current().apply(buildAppPalette(choice, c.mode), effectiveAccentSwatch(choice));

    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* card = new PlexTvdbNoticeCard(&page);
    card->setNotices(sampleNotices());
    layout->addWidget(card);
    // The stretch of 1 gives the spare height to the label, so the card keeps its own height and
    // the comparison with the window below means something.
    layout->addWidget(new QLabel(QStringLiteral("Match Checker"), &page), 1);
    page.resize(c.size);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Unfolds one entry, so the card is measured and drawn with its text showing.
    QTest::mouseClick(card->entryHeaders()[0], Qt::LeftButton);
    QApplication::processEvents();
    const QImage cardShot = page.grab().toImage();
    EXPECT_LE(card->height(), c.size.height());
    saveShot(cardShot, QStringLiteral("notice-card-%1").arg(QLatin1String(c.name)));

    // Has no parent here: it is a window of its own, grabbed separately and then painted over the
    // picture of the page.
    ServerEditDialog dialog(
        sampleRow(),
        [](ServerConnectionForm) -> QCoro::Task<std::optional<ServerFailureDiagnosis>> { co_return std::nullopt; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    test::await(dialog.runTest());
    QApplication::processEvents();
    const QImage dialogShot = dialog.grab().toImage();
    EXPECT_LE(dialog.width(), c.size.width());
    // The image is sized in device pixels: at a ratio of 2, a 1280x720 case needs 2560x1440.
    // Setting the ratio on the image afterwards lets the painter work in the same logical units as
    // the widgets.
    QImage composed(c.size * cardShot.devicePixelRatio(), QImage::Format_ARGB32);
    composed.setDevicePixelRatio(cardShot.devicePixelRatio());
    QPainter painter(&composed);
    painter.drawImage(QPoint(0, 0), cardShot);
    // Black with alpha 110 of 255 darkens the page by about 43%, like a backdrop behind a modal
    // dialog.
    painter.fillRect(QRect(QPoint(0, 0), c.size), QColor(0, 0, 0, 110));
    // Centred, but never above the top edge: a 560 px high dialog in a 500 px window would give
    // -30, which becomes 0, so only its lower part is cut off.
    const QPoint at((c.size.width() - dialog.width()) / 2, std::max(0, (c.size.height() - dialog.height()) / 2));
    painter.drawImage(at, dialogShot);
    painter.end();
    saveShot(composed, QStringLiteral("edit-dialog-%1").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Themes, ServerShots,
                         ::testing::Values(ShotCase{"light_1280x720", Brightness::Light, {1280, 720}},
                                           ShotCase{"dark_1280x720", Brightness::Dark, {1280, 720}},
                                           ShotCase{"light_800x500", Brightness::Light, {800, 500}},
                                           ShotCase{"dark_800x500", Brightness::Dark, {800, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pel::servers
