// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the settings window and its own pages to PNG for a person to look
// at (PEL_SHOTS_DIR); compares nothing.
#include "app/startup/ShellServices.h"
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/CoachTips.h"
#include "app/settings/ui/AboutSettingsPage.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "app/settings/ui/FeatureTipsPanel.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/LibraryViewPanels.h"
#include "app/settings/ui/MetadataTemplatesPanel.h"
#include "app/settings/ui/NamingSettingsPage.h"
#include "app/settings/ui/OssLicensesPage.h"
#include "app/settings/ui/SecurityPrivacyPage.h"
#include "app/settings/ui/SettingsScreen.h"
#include "app/settings/ui/WhatsNewDialog.h"
#include "core/diag/TelemetryService.h"
#include "core/theme/ThemeState.h"
#include "core/theme/UiScale.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"
#include "security/ui/AlertEndpointsPage.h"
#include "tests/support/RenderShots.h"
#include "views/settings/ui/LibraryRootsPage.h"
#include "views/settings/ui/RetainedSubtitleLanguagesPanel.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Puts widgets into the state worth a picture, then grabs them once per frame. The settings window
// runs from a table of shots and a page factory over small local services, of which this handler
// is one: the settings need it, but there are no names to regenerate here. The dialog and the
// coach tip are windows of their own, so their pictures are painted onto the picture of the window
// beneath. Loading and layout must have finished before a grab, which is why the tests wait and
// settle first.
struct NoRegeneration : NamingChangeHandler {
    QCoro::Task<> regenerateNames() override { co_return; }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
};

// An update that waits to be installed, so the page shows all its controls.
struct ReadyUpdate final : app::UpdateService {
    Status status() const override { return Status::readyToInstall; }
    QString version() const override { return QStringLiteral("1.3.0"); }
    QCoro::Task<> checkForUpdates() override { co_return; }
    QCoro::Task<> installUpdate() override { co_return; }
};

}  // namespace

TEST(RenderShots, SettingsWindow)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir temp;
    // The store, the theme, the handler and the keyring are declared before settings, which uses
    // them through references and pointers and must go before they do.
    auto store = PreferencesStore::load(temp.filePath(QStringLiteral("preferences.json")));
    ThemeState theme;
    NoRegeneration naming;
    test::InMemorySecureStore secure;
    AppSettings settings(*store, naming, {&theme, nullptr, &secure});
    // Awaited so that the value is in place before the first page is built.
    syncWait(settings.setUseOnlineMode(true));
    UiScaleController scale;
    TelemetryService telemetry([](bool) -> QCoro::Task<> { co_return; }, [](bool) {});
    ReadyUpdate update;

    // Makes the page for a category out of the objects above, which it captures by reference, so
    // it may not outlive this test. A kind without a case gives null, and what appears then is up
    // to SettingsScreen.
    const SettingsPageFactory pages = [&](SettingsCategory category, SettingsScreen&) -> QWidget* {
        switch (settingsPageFor(category)) {
            case SettingsPageKind::general: {
                GeneralSettingsPage::Deps deps;
                deps.settings = &settings;
                deps.uiScale = &scale;
                return new GeneralSettingsPage(std::move(deps));
            }
            case SettingsPageKind::naming: return new NamingSettingsPage(&settings);
            case SettingsPageKind::library: {
                LibraryRootsPageLinks links;
                links.viewSections = [&settings] { return libraryViewSections(&settings); };
                auto* page =
                    new LibraryRootsPage(std::move(links), [](QWidget* parent) { return new QDialog(parent); });
                page->setRoots({});
                return page;
            }
            case SettingsPageKind::securityPrivacy:
                return new SecurityPrivacyPage(
                    {&telemetry, store.get(), [] { return QStringLiteral("plex"); }, [] { return new QLabel; }});
            case SettingsPageKind::reportsNotifications:
                return new security::AlertEndpointsPage({store.get(), &secure, nullptr});
            case SettingsPageKind::about: {
                AboutSettingsPage::Deps deps;
                deps.updates = &update;
                deps.databasePath = QStringLiteral("/home/user/.local/share/Pelorin/pelorin.sqlite");
                // Gives two encoder names at once without asking the hardware, so the
                // aboutGpuEncoders shot has something to show.
                deps.verifiedEncoders = []() -> QCoro::Task<QStringList> {
                    co_return QStringList{QStringLiteral("hevc_vaapi"), QStringLiteral("h264_vaapi")};
                };
                return new AboutSettingsPage(std::move(deps));
            }
            default: return nullptr;
        }
    };
    // One picture: the category to open and what to do before it is taken. The loop applies
    // search, showVariables, showChild and scrollDown in this order, so scrollDown would undo
    // showChild if both were set; no entry below sets both.
    struct Shot {
        SettingsCategory category;
        QString search;
        QString name;
        bool scrollDown = false;
        QString showChild = {};  // scrolled into view
        bool showVariables = false;
    };
    // The values follow the field order of Shot, so a lone true after the name means scrollDown,
    // and the entries with a child name must write false first.
    const QList<Shot> shots = {
        {SettingsCategory::general, {}, QStringLiteral("settings_general")},
        {SettingsCategory::general, {}, QStringLiteral("settings_general_end"), true},
        {SettingsCategory::naming, {}, QStringLiteral("settings_naming")},
        {SettingsCategory::naming, {}, QStringLiteral("settings_naming_end"), true},
        {SettingsCategory::naming,
         {},
         QStringLiteral("settings_naming_drop_characters"),
         false,
         QStringLiteral("dropCharactersPanel")},
        {SettingsCategory::naming,
         {},
         QStringLiteral("settings_naming_variables"),
         false,
         QStringLiteral("metadataVariablesHelp"),
         true},
        {SettingsCategory::general,
         {},
         QStringLiteral("settings_general_feature_tips"),
         false,
         QStringLiteral("featureTipsPanel")},
        {SettingsCategory::library, {}, QStringLiteral("settings_library")},
        {SettingsCategory::library, {}, QStringLiteral("settings_library_end"), true},
        {SettingsCategory::privacyTelemetry, {}, QStringLiteral("settings_security_privacy")},
        {SettingsCategory::privacyTelemetry, {}, QStringLiteral("settings_security_privacy_end"), true},
        {SettingsCategory::audioQuality, {}, QStringLiteral("settings_coming_soon")},
        {SettingsCategory::reportsNotifications, {}, QStringLiteral("settings_reports_notifications")},
        {SettingsCategory::about, {}, QStringLiteral("settings_about")},
        {SettingsCategory::about, {}, QStringLiteral("settings_about_end"), true},
        {SettingsCategory::about,
         {},
         QStringLiteral("settings_about_diagnostics"),
         false,
         QStringLiteral("aboutGpuEncoders")},
        {SettingsCategory::about, QStringLiteral("bal"), QStringLiteral("settings_search_bal")},
        {SettingsCategory::about, QStringLiteral("no such setting"), QStringLiteral("settings_search_none")},
    };
    // Every shot gets its own window, so scrolling, searching and opened help in one do not show
    // in the next.
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const Shot& shot : shots) {
            SettingsScreen screen(shot.category, pages);
            screen.resize(frame.size);
            screen.show();
            if (!shot.search.isEmpty())
                screen.setSearchText(shot.search);
            test::settleForShot(&screen);
            if (shot.showVariables)
                if (auto* panel = screen.currentPage()->findChild<MetadataTemplatesPanel*>())
                    panel->variablesButton()->click();
            // Opening the variables help can change the page's height, so the layout settles again
            // before scrolling is worked out.
            test::settleForShot(&screen);
            // The child is looked up by object name, so the names in the table must match those
            // set on the pages; a name that is not found leaves the page unscrolled.
            if (!shot.showChild.isEmpty())
                if (QWidget* child = screen.currentPage()->findChild<QWidget*>(shot.showChild))
                    for (QScrollArea* area : screen.currentPage()->findChildren<QScrollArea*>())
                        area->ensureWidgetVisible(child, 0, 0);
            // The maximum is known only after layout, which is why this comes last.
            if (shot.scrollDown)
                for (QScrollArea* area : screen.currentPage()->findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            EXPECT_TRUE(test::saveShot(&screen, shot.name, frame));
        }
    });
}

TEST(RenderShots, RetainedSubtitleLanguages)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* panel =
            new RetainedSubtitleLanguagesPanel({QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("eu")}, {});
        // The window comes back as a plain pointer that the caller has to delete, hence the
        // unique_ptr.
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("settings_retained_languages"), frame));
    });
}

TEST(RenderShots, OssLicensesPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        OssLicensesPage page;
        // The page is at most 700 by 600 but shrinks with the frame: a frame of 900 by 500 gives
        // 700 by 500.
        page.resize(std::min(frame.size.width(), 700), std::min(frame.size.height(), 600));
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 2000);
        if (auto* row = page.findChild<QToolButton*>())
            row->click();
        EXPECT_TRUE(test::saveShot(&page, QStringLiteral("settings_oss_licenses"), frame));
    });
}

TEST(RenderShots, WhatsNewDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Over the dimmed window it belongs to, as the user sees it.
        std::unique_ptr<QWidget> window(test::showInShotWindow(new QWidget, frame.size));
        // The window is the dialog's parent and would delete it as a child. The dialog is on the
        // stack, so it must be declared after the window and go first.
        WhatsNewDialog dialog({}, window.get());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isLoading(), 2000);
        test::settleForShot(&dialog);
        // A grab of the parent does not include the dialog, so the two are grabbed apart and put
        // together below.
        QImage picture = window->grab().toImage();
        const QImage top = dialog.grab().toImage();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
        // Centres the dialog: a picture 1200 wide and a dialog 600 wide give a left edge of (1200
        // - 600) / 2 = 300.
        painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
        // The painter must let go of the picture before it is saved.
        painter.end();
        // QImage picks the format from the file name's ending, so the frame's suffix has to supply
        // it.
        EXPECT_TRUE(picture.save(dir + QStringLiteral("/settings_whats_new_") + frame.suffix()));
    });
}

// An anchored tip beside the control it talks about: the card floats in its
// own window above the screen, so it is painted onto the window's picture
// where it stands.
TEST(RenderShots, AnchoredCoachTip)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        test::TempDir data;
        // New preferences for each frame, so nothing recorded about a tip in one frame carries
        // over to the next.
        auto store = PreferencesStore::load(data.filePath(QStringLiteral("preferences.json")));
        CoachTipStateHolder holder(*store);
        auto* screen = new QWidget;
        auto* col = new QVBoxLayout(screen);
        auto* tools = new QHBoxLayout;
        tools->addWidget(new KitButton(QStringLiteral("Select all")));
        auto* undo = new KitButton(QStringLiteral("Undo"));
        tools->addWidget(undo);
        tools->addWidget(new KitButton(QStringLiteral("Remove")));
        tools->addStretch(1);
        col->addLayout(tools);
        col->addStretch(1);
        // The anchor ties this id to the Undo button and has to be in place before the tips are
        // offered, as the tip finds its control by it.
        CoachTipAnchor::attach(undo, QStringLiteral("track-record.revert"));
        std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
        offerCoachTips(screen, &holder, CoachTipTrigger::trackRecordOpened);
        CoachTipCard* card = nullptr;
        // The card appears only after events have run. Waiting for the width of 320 keeps it from
        // being grabbed before it has its full size.
        QTRY_VERIFY((card = window->findChild<CoachTipCard*>()) && card->isVisible() && card->width() == 320);
        test::settleForShot(window.get());
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        // The card's corner goes to screen coordinates and back into the window's: with the window
        // at (100, 50) and the card at (340, 130), it is painted at (240, 80).
        painter.drawPixmap(window->mapFromGlobal(card->mapToGlobal(QPoint(0, 0))), card->grab());
        painter.end();
        picture.save(QDir(dir).filePath(QStringLiteral("coach_tip_anchored_") + frame.suffix()));
        // Writes still under way finish before the folder goes.
        test::await(holder.replace(holder.state(), false));
        test::drainPendingWork();
    });
}
