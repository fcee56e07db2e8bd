// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the screens to PNG for a person to look at (PEL_SHOTS_DIR); compares nothing.
#include "app/shell/ui/ShellIcons.h"
#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "security/audit/AuditLog.h"
#include "security/audit/ui/AuditLogPanel.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/LockScreen.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/ui/SecuritySettingsScreen.h"
#include "tests/support/RenderShots.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/security/ui/UiSupport.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;

namespace {

// The lock screen's logo as the program gives it.
QWidget* programLogo()
{
    auto* logo = new QLabel;
    // Nothing else sizes the label or gives it a picture, so both come from this callback. The 72
    // units are scaled and rounded to whole pixels, and the mark is drawn for the label's own
    // pixel ratio so it stays sharp on dense screens.
    watchUiScale(logo, [logo](const UiScale& s) {
        const int size = qRound(s.space(72));
        logo->setFixedSize(size, size);
        logo->setPixmap(pel::app::productMarkPixmap(size, logo->devicePixelRatioF()));
    });
    return logo;
}

}  // namespace

// Each frame builds its own store, preferences and PIN service, so failures or settings from one
// size never show up in the next. A frame yields seven pictures, named by screen plus the frame's
// suffix, and the test fails if one cannot be saved.
TEST(RenderShots, LockAndSecurityScreens)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QSize size = frame.size;
        const QString suffix = frame.suffix();
        auto host = [&](QWidget* content) { return test::showInShotWindow(content, size); };
        test::InMemorySecureStore store;
        MemoryPreferences prefs;
        BiometricService bio;
        PinService pins(store, prefs);
        // Both a PIN and a password are set because one lock screen below is shown in PIN mode and
        // another is switched to password mode.
        await(pins.setPin(QStringLiteral("2580")));
        await(pins.setPassword(QStringLiteral("secret words")));
        await(pins.setEraseAfter(6));
        // Three failures are counted in advance, so the wrong PIN typed below is at least the
        // fourth and brings on the cooldown, while the count stays under the six given to
        // setEraseAfter.
        for (int i = 0; i < 3; ++i)
            await(pins.handleAttempt(false));
        const auto lockScreen = [&] {
            LockScreen::Deps deps;
            deps.pins = &pins;
            deps.biometrics = &bio;
            deps.preferences = &prefs;
            deps.logo = programLogo;
            return new LockScreen(deps);
        };
        {
            auto* lock = lockScreen();
            // The lock screen is not deleted here; it goes with its window at the end of the
            // block, before the services it points to.
            std::unique_ptr<QWidget> window(host(lock));
            spinUntil([lock] { return lock->isLoaded(); });
            lock->typeDigit(QLatin1Char('1'));
            lock->typeDigit(QLatin1Char('2'));
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/lock_pin_") + suffix));
            // With the 1 and 2 already typed this makes 12999999, which holds no 2580, so the
            // entry must fail.
            for (int i = 0; i < 6; ++i)
                lock->typeDigit(QLatin1Char('9'));
            spinUntil([lock] { return lock->failed(); });
            // The failure and the cooldown are waited for separately, since the picture has to
            // show the countdown and not just the refused entry.
            spinUntil([lock] { return lock->cooldownLeft() > 0; });
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/lock_lockout_") + suffix));
        }
        // The PIN service is shared by all the blocks of a frame; without this the next lock
        // screen would still be in its cooldown.
        await(pins.clearFailures());
        {
            auto* lock = lockScreen();
            std::unique_ptr<QWidget> window(host(lock));
            spinUntil([lock] { return lock->isLoaded(); });
            lock->toggleMode();
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/lock_password_") + suffix));
        }
        {
            dbtest::StartupDatabase database;
            // Every third entry is a PIN change: 0, 3, 6 and 9 give four of them against eight
            // renames, so the list shows a mix.
            for (int i = 0; i < 12; ++i)
                await(AuditLog(*database).record(i % 3 ? QStringLiteral("rename") : QStringLiteral("pin_change"),
                                                 QStringLiteral("/media/tv/Show %1/Season 1/episode.mkv").arg(i)));
            PinPrompts prompts(pins);
            SecuritySettingsScreen::Deps deps;
            deps.pins = &pins;
            deps.biometrics = &bio;
            deps.preferences = &prefs;
            deps.prompts = &prompts;
            db::AppDatabase* db = &*database;
            deps.database = [db] { return db; };
            auto* page = new SecuritySettingsScreen(deps);
            // Declared after the database and the prompts, so it is destroyed before them and the
            // page never outlives what its deps point to.
            std::unique_ptr<QWidget> window(host(page));
            // The audit list loads separately from the page, so both must finish or the pictures
            // could show an empty list.
            spinUntil([page] { return page->isLoaded() && page->auditPanel()->loadsFinished() > 0; });
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/security_top_") + suffix));
            auto* scroll = page->findChild<QScrollArea*>();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/security_middle_") + suffix));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QApplication::processEvents();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/security_audit_") + suffix));
            // The task runs until its dialog is open and is kept unawaited; awaiting it here would
            // block with nobody to answer the dialog.
            QCoro::Task<std::optional<QString>> asked =
                prompts.promptForPinOrPassword(page, QStringLiteral("You are about to wipe the audit log."));
            ContentDialog* d = openDialog();
            ASSERT_TRUE(d);
            QApplication::processEvents();
            EXPECT_TRUE(d->grab().save(dir + QStringLiteral("/prompt_") + suffix));
            answerDialog(QString(), Press::close);
            // The task is finished while the page and the prompts it uses still exist.
            await(std::move(asked));
        }
    });
}
