// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/BundledComponentsNotice.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace pel;
using pel::test::FakeHttpServer;

namespace {

// These tests check the notice about bundled tools, first as plain text and then as a widget on a
// page. The widget tests publish a notice through a real BinaryUpdate whose manifest address
// points to a local fake server, then press the buttons and watch both the widget and the
// updater's stored notice. The two must agree: once a notice is dismissed or its update has
// failed, it is hidden on the page and empty in the updater.
TEST(BundledComponentsNoticeText, NamesTheToolsInTheNoticesOrder)
{
    struct Case {
        ToolUpdateNotice notice;
        QString text;
    };
    // A notice holds the updated tools first, then the available updates with their versions.
    // Names appear in list order, so Tessaly comes before FFmpeg in the last case.
    const QList<Case> cases = {
        {{}, QString()},
        {{{QStringLiteral("ffmpeg"), QStringLiteral("tessaly-natives")}, {}},
         QStringLiteral("Bundled components were updated (FFmpeg, Tessaly). The update takes effect the next time "
                        "you start the app.")},
        {{{}, {{QStringLiteral("ffmpeg"), QStringLiteral("7.1.2")}}},
         QStringLiteral("A security update for bundled components is available (FFmpeg 7.1.2).")},
        {{{},
          {{QStringLiteral("tessaly-natives"), QStringLiteral("2.0")},
           {QStringLiteral("ffmpeg"), QStringLiteral("7.2")}}},
         QStringLiteral("A security update for bundled components is available (Tessaly 2.0, FFmpeg 7.2).")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundledComponentsNoticeText(c.notice), c.text);
}

class NoticeOnTheQueue : public ::testing::Test {
protected:
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    QTemporaryDir program;
    // The updater keeps a pointer to these preferences. Members are destroyed in reverse order, so
    // the page and its notice go first, then the updater, then these.
    MemoryPreferences prefs;
    std::unique_ptr<BinaryUpdate> updater;
    QWidget page;

    void SetUp() override
    {
        BinaryUpdateOptions o;
        o.programFolder = program.path();
        o.manifestUrl = server.url(QStringLiteral("/binaries-manifest.json"));
        o.publicKeySpki = QStringLiteral("placeholder");
        o.preferences = &prefs;
        // The fake server uses a test certificate, so the updater is given the authority that
        // signed it.
        o.extraCaCertificates = {test::sharedTestTls().authority};
        updater = std::make_unique<BinaryUpdate>(o);
        // The overlay is where the page shows its message bars; the failure test looks there for
        // the warning.
        NoticeOverlay::install(&page);
    }
};

TEST_F(NoticeOnTheQueue, TakesNoSpaceUntilANoticeAndHidesWhenDismissed)
{
    // The page is the parent and deletes the notice.
    auto* notice = new BundledComponentsNotice(*updater, &page);
    page.show();
    EXPECT_FALSE(notice->isVisible());

    updater->publishNotice({{QStringLiteral("ffmpeg")}, {}});
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->updateButton()->isVisible()) << "updated tools offer nothing to press";
    EXPECT_EQ(notice->dismissButton()->toolTip(), QStringLiteral("Dismiss for this session"));

    notice->dismissButton()->click();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(updater->notice().isEmpty());
}

TEST_F(NoticeOnTheQueue, UpdateNowThatCannotDownloadSaysSoAndClearsTheNotice)
{
    FakeHttpServer::Answer missing;
    missing.status = 404;
    // The delayed answer keeps the download running long enough to check the busy state after the
    // click.
    missing.delay = std::chrono::milliseconds(300);
    server.setFallback(missing);
    // Here the notice is published before the widget exists, so the widget must also pick up one
    // that is already waiting.
    updater->publishNotice({{}, {{QStringLiteral("ffmpeg"), QStringLiteral("7.1.2")}}});
    auto* notice = new BundledComponentsNotice(*updater, &page);
    page.show();
    ASSERT_TRUE(notice->updateButton()->isVisible());
    EXPECT_EQ(notice->updateButton()->text(), QStringLiteral("Update now"));

    notice->updateButton()->click();
    EXPECT_TRUE(notice->busy());
    EXPECT_FALSE(notice->updateButton()->isEnabled());
    EXPECT_FALSE(notice->dismissButton()->isEnabled());
    EXPECT_TRUE(notice->updateButton()->text().isEmpty()) << "the ring stands in place of the label";

    QTRY_VERIFY(!notice->busy());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(updater->notice().isEmpty());
    // The failure is reported in a separate bar, because the notice itself is hidden by then.
    const QList<NoticeBar*> bars = NoticeOverlay::of(notice)->bars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Update not completed"));
    EXPECT_EQ(bars[0]->severity(), NoticeSeverity::Warning);
}

}  // namespace
