// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/ProgramScreens.h"

#include "app/shell/HomeCardLayout.h"
#include "app/shell/ui/HomeView.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "app/shell/ui/TermsAgreementScreen.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"

namespace pel::app {

void noteNotInThisBuild(QWidget* view, const QString& what)
{
    if (!view)
        return;
    auto* bar = new NoticeBar(NoticeSeverity::Info, what + QStringLiteral(" is not available in this build"),
                              QStringLiteral("It comes with a later part of Pelorin."));
    bar->setClosable(true);
    NoticeOverlay::install(view->window())->showBar(bar, 6000);
}

GateScreens programGateScreens(ProgramScreenLinks links)
{
    GateScreens screens = unbuiltGateScreens();
    screens.termsView = [](std::function<void()> accept, std::function<void()> decline) {
        return new TermsAgreementScreen(std::move(accept), std::move(decline));
    };
    screens.onboarding = [links] {
        OnboardingScreen::Links l;
        l.firstRun = links.firstRun;
        l.preferences = links.preferences;
        return new OnboardingScreen(std::move(l));
    };
    screens.home = [links]() -> QWidget* {
        HomeView::Links l;
        l.controller = links.controller;
        l.settings = links.settings;
        l.theme = links.theme;
        HomeCardLayout* layout = nullptr;
        if (links.preferences) {
            layout = new HomeCardLayout(*links.preferences);
            layout->load();
        }
        l.layout = layout;
        l.unseenSupportReplies = [] { return 0; };
        auto* view = new HomeView(std::move(l));
        if (layout)
            layout->setParent(view);
        QPointer<HomeView> self(view);
        auto note = [self](const QString& what) {
            if (self)
                noteNotInThisBuild(self, what);
        };
        HomeView::Links& late = view->links();
        late.openTool = [note](const QString& id) {
            const std::optional<HomeTool> tool = homeToolById(id);
            note(tool ? tool->title : id);
        };
        late.openSupport = [note] { note(QStringLiteral("Support")); };
        late.openSettings = [note] { note(QStringLiteral("The settings screen")); };
        late.showWhatsNew = [note] { note(QStringLiteral("What's new")); };
        late.showKeyboardShortcuts = [note](std::optional<QString>) {
            note(QStringLiteral("The keyboard shortcuts list"));
        };
        return view;
    };
    return screens;
}

}  // namespace pel::app
