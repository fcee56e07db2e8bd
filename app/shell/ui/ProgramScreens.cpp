// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/ProgramScreens.h"

#include "app/shell/HomeCardLayout.h"
#include "app/shell/ui/HomeView.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "app/shell/ui/TermsAgreementScreen.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "app/settings/ui/SettingsScreen.h"
#include "app/settings/ui/WhatsNewDialog.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "media/transcode/PreservedRetention.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace pel::app {

void logNotOpened(const QString& what)
{
    logLine(QStringLiteral("openScreen"),
            what + QStringLiteral(" could not be opened: no page stack holds its opener"));
}

namespace program_screens {

QCoro::Task<> nothingToCheck()
{
    co_return;
}

// Its own coroutine, with every capture copied in, so the home going away
// while the dialog is open leaves nothing dangling.
QCoro::Task<> askOverHome(QWidget* view, QString source, PreferencesAccess* prefs, AuthorizeDeletion authorize,
                          std::shared_ptr<media::RetentionPromptCheck> check)
{
    QPointer<QWidget> alive(view);
    const std::function<void()> openSettings = [alive] {
        if (alive)
            openSettingsScreen(alive, SettingsCategory::storageBackups);
    };
    co_await askRetentionForSource(view, source, *prefs, authorize, openSettings);
    if (alive)
        check->markStale();
}

}  // namespace program_screens

bool openScreen(QWidget* from, const ScreenBuilder& builder)
{
    if (!from || !builder || !PageStack::of(from))
        return false;
    QWidget* screen = builder();
    return screen && PageStack::pushFrom(from, screen);
}

GateScreens programGateScreens(AppSettings& appSettings, ProgramScreenLinks links, LockScreenBuilder lockScreen)
{
    GateScreens screens;
    screens.lockScreen = std::move(lockScreen);
    screens.exitProcess = [](int code) { QCoreApplication::exit(code); };
    PreferencesAccess* preferences = links.preferences;
    screens.whatsNew = [preferences](QWidget* gate) {
        return preferences ? checkWhatsNew(gate, preferences) : program_screens::nothingToCheck();
    };
    AppSettings* settings = &appSettings;
    screens.launchCoachTips = [settings](QWidget* gate) { return offerLaunchCoachTips(gate, &settings->coachTips()); };
    // The update feed of this release never names a skipped version.
    screens.skippedUpdate = [](QWidget*) { return program_screens::nothingToCheck(); };
    screens.termsView = [](std::function<void()> accept, std::function<void()> decline) {
        return new TermsAgreementScreen(std::move(accept), std::move(decline));
    };
    screens.onboarding = [settings, links] {
        OnboardingScreen::Links l;
        l.firstRun = links.firstRun;
        l.preferences = links.preferences;
        l.openPrivacySettings = [](QWidget* from) { openSettingsScreen(from, SettingsCategory::privacyTelemetry); };
        return new OnboardingScreen(*settings, std::move(l),
                                    OnboardingScreen::Peers{links.addServer, links.setChannel});
    };
    // One per window: at most one preserved-originals prompt pending, whichever home asks.
    const auto originalsPromptShowing = std::make_shared<bool>(false);
    screens.home = [settings, links, originalsPromptShowing]() -> QWidget* {
        HomeView::Links l;
        l.controller = links.controller;
        l.settings = settings;
        l.theme = links.theme;
        HomeCardLayout* layout = nullptr;
        if (links.preferences) {
            layout = new HomeCardLayout(*links.preferences);
            layout->load();
        }
        l.layout = layout;
        l.unseenSupportReplies = links.unseenSupportReplies;
        if (!l.unseenSupportReplies)
            l.unseenSupportReplies = [] { return 0; };
        l.lookupStateBanner = links.lookupStateBanner;
        l.unreachableFoldersBanner = links.unreachableFoldersBanner;
        // Asked once per source that kept an original, over the home.
        if (links.preferences && links.firstRun.database) {
            auto check = std::make_shared<media::RetentionPromptCheck>(*links.preferences, *links.firstRun.database);
            l.pendingOriginalsPrompt = [check] { return check->sourceNeedingRetentionPrompt(); };
            l.showOriginalsPrompt = [check, prefs = links.preferences, authorize = links.authorizeDeletion](
                                        QWidget* view, QString source) {
                return program_screens::askOverHome(view, std::move(source), prefs, authorize, check);
            };
            l.originalsPromptShowing = originalsPromptShowing;
        }
        auto* view = new HomeView(std::move(l));
        if (layout)
            layout->setParent(view);
        QPointer<HomeView> self(view);
        const QHash<QString, ScreenBuilder> built = links.screens;
        // Opens the screen registered under `id`.
        auto open = [self, built](const QString& id, const QString& what) {
            if (!self)
                return;
            if (!openScreen(self, built.value(id))) {
                logNotOpened(what);
                return;
            }
            // The support screen may have marked replies seen.
            if (PageStack* pages = PageStack::of(self))
                if (QWidget* top = pages->topPage())
                    QObject::connect(top, &QObject::destroyed, self, [self] {
                        if (self)
                            self->refreshSupportCount();
                    });
        };
        if (links.workStatusIndicator)
            if (auto* slot = view->findChild<QWidget*>(QStringLiteral("workStatusSlot")))
                if (QWidget* indicator = links.workStatusIndicator()) {
                    auto* row = new QHBoxLayout(slot);
                    row->setContentsMargins(0, 0, 0, 0);
                    row->addWidget(indicator);
                }
        HomeView::Links& late = view->links();
        late.openTool = [open](const QString& id) {
            const std::optional<HomeTool> tool = homeToolById(id);
            open(id, tool ? tool->title : id);
        };
        late.openSupport = [open] { open(QStringLiteral("support"), QStringLiteral("Support")); };
        late.openSettings = [self] {
            if (self)
                openSettingsScreen(self);
        };
        late.showWhatsNew = [self] {
            if (self)
                showWhatsNewDialog(self);
        };
        late.showKeyboardShortcuts = [self](std::optional<QString> section) {
            if (self)
                pel::showKeyboardShortcuts(self.data(), std::move(section));
        };
        return view;
    };
    return screens;
}

}  // namespace pel::app
