// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the notification screens to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.
#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "security/ui/AlertEndpointsPage.h"
#include "security/ui/EndpointEditorDialog.h"
#include "security/ui/InAppNoticeOverlay.h"
#include "tests/support/RenderShots.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;
using E = NotificationEvent;

namespace {

// Draws the endpoints page, the editor and the corner notices for each frame the shot helper
// supplies, saving one picture per state. Every frame gets its own preferences, store and service
// and then passes three blocks: the empty page, the filled page with two editors, and the notices.
// The blocks share these objects, so their order matters: the second switches in-app notices off
// and the third undoes that before posting. Each picture is taken after settle(), and the checks
// ask just whether the file was saved.
void settle()
{
    test::settleForShot();
}

}  // namespace

TEST(RenderShots, NotificationScreens)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QSize size = frame.size;
        // Ends every file name, so it has to differ between frames and carry the image extension,
        // from which save() picks the format.
        const QString suffix = frame.suffix();
        auto host = [&](QWidget* content) { return test::showInShotWindow(content, size); };
        // These live outside the blocks, so they outlast each window and the page in it that
        // points to them.
        MemoryPreferences prefs;
        test::InMemorySecureStore store;
        TimerBoard timers;
        InAppNoticeCenter center(prefs, timers.make());
        NotificationService service(prefs, store, &center);
        {
            // The page without endpoints.
            auto* page = new AlertEndpointsPage({&prefs, &store, &service});
            std::unique_ptr<QWidget> window(host(page));
            settle();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/endpoints_empty_") + suffix));
        }
        {
            NotificationEndpoint hook;
            hook.id = QStringLiteral("1");
            hook.type = QStringLiteral("webhook");
            // With three events, signing and bearer auth, this entry has every part a summary line
            // can show.
            hook.url = QStringLiteral("https://hooks.example.com/pel/7f3a9c2e-long-path-of-the-hook-endpoint");
            hook.enabledEvents = {E::renameError, E::libraryScanComplete, E::integrityFlagged};
            hook.hmacEnabled = true;
            hook.authMode = QStringLiteral("bearer");
            NotificationEndpoint ntfy;
            ntfy.id = QStringLiteral("2");
            ntfy.type = QStringLiteral("ntfy");
            ntfy.url = QStringLiteral("https://ntfy.sh/pel-alerts");
            ntfy.enabledEvents = {E::storageUnreachable};
            NotificationEndpoint mail;
            mail.id = QStringLiteral("3");
            mail.type = QStringLiteral("smtp");
            mail.url = QStringLiteral("mail.example.com:587");
            mail.enabledEvents = enumValues<E>();
            // Has to come before the page is built, since the page loads the list from the
            // preferences.
            await(saveNotificationEndpoints(prefs, {hook, ntfy, mail}));
            // A relay stored with a login name and no sender: its row asks for an edit.
            await(store.write(QStringLiteral("smtp_user_3"), QStringLiteral("apikey")));
            // Stays off until the last block removes the key.
            prefs.values.insert(QStringLiteral("in_app_notices_enabled"), false);
            auto* page = new AlertEndpointsPage({&prefs, &store, &service});
            std::unique_ptr<QWidget> window(host(page));
            settle();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/endpoints_list_") + suffix));

            // The editor over the page: a webhook with signing and basic auth, then an SMTP relay being edited.
            auto* editor = new EndpointEditorDialog(std::nullopt, window.get());
            // At most 560 wide and 40 less than the frame: a frame 1000 wide gives 560, one 390
            // wide gives 350.
            editor->resize(std::min(560, size.width() - 40), size.height() - 40);
            editor->show();
            editor->field(QStringLiteral("url"))->setText(hook.url);
            editor->hmacSwitch()->setChecked(true);
            editor->authChoice()->choose(2);
            // No colon, so basic auth validation refuses it. submit() then leaves the editor open,
            // and the picture shows a form that was turned down.
            editor->field(QStringLiteral("credential"))->setText(QStringLiteral("me"));
            editor->eventBox(E::renameError)->setChecked(true);
            editor->submit();
            settle();
            EXPECT_TRUE(editor->grab().save(dir + QStringLiteral("/editor_webhook_") + suffix));
            // Both editors are children of the window, so the first is deleted here rather than
            // left open behind the second.
            delete editor;
            EndpointSettings stored;
            stored.endpoint = mail;
            stored.smtpHost = QStringLiteral("mail.example.com");
            stored.smtpPort = 587;
            // An email address as username, so this form needs no separate sender.
            stored.smtpUser = QStringLiteral("alerts@example.com");
            stored.smtpRecipient = QStringLiteral("me@example.com");
            // Passing stored settings opens the editor for a change; nullopt above opened it for a
            // new endpoint.
            editor = new EndpointEditorDialog(stored, window.get());
            editor->resize(std::min(560, size.width() - 40), size.height() - 40);
            editor->show();
            settle();
            EXPECT_TRUE(editor->grab().save(dir + QStringLiteral("/editor_smtp_") + suffix));
            delete editor;
        }
        {
            // Notices in the corner of a window.
            auto* plain = new QWidget;
            auto* l = new QVBoxLayout(plain);
            auto* label = new QLabel(QStringLiteral("Main window content"), plain);
            l->addWidget(label, 0, Qt::AlignCenter);
            std::unique_ptr<QWidget> window(host(plain));
            InAppNoticeOverlay::install(window.get(), center);
            // Removing the key brings back the default, which is on; it must happen before the
            // first post.
            prefs.values.remove(QStringLiteral("in_app_notices_enabled"));
            await(center.post(E::storageUnreachable, QStringLiteral("Can't reach /mnt/media"),
                              QStringLiteral("Drive not connected."), true));
            await(center.post(E::libraryScanComplete, QStringLiteral("Library scan finished"),
                              QStringLiteral("12 new items in Movies"), false));
            // The third notice fills the overlay's limit of three, and its long text shows how a
            // card copes with width. Nothing fires the timers, so all three are still there when
            // the picture is taken.
            await(center.post(E::transcodeComplete, QStringLiteral("Transcode finished"),
                              QStringLiteral("A Very Long Film Title (2010) - Director's Cut - 2160p HDR.mkv"), false));
            settle();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/notices_") + suffix));
        }
    });
}
