// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/ScreenState.h"
#include "app/shell/FirstRunSetup.h"
#include "core/types/AppEnums.h"
#include "views/setup/SetupSteps.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pel {
class PreferencesAccess;
namespace servers {
class ServerConnectForm;
}
}  // namespace pel

namespace pel::app {

class OnboardingPage;

// The first-run setup: a wizard of pages, from the welcome through the
// choices that finishing turns into settings to where things are; step dots
// and a counter above, Back (Skip on the welcome) and Next ("Get started" on
// the last page) below, and a slot at its top for a notice of the lock's erase.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    struct Links {
        FirstRunLinks firstRun;
        PreferencesAccess* preferences = nullptr;
        // The notice shown above the choices (an erase after too many wrong
        // attempts); none when nothing is to be said.
        std::function<QWidget*()> eraseNotice;
        // Opens the settings window on its privacy page over the wizard; none: the link does nothing.
        std::function<void(QWidget* from)> openPrivacySettings;
    };

    // The services the setup hands its server and channel choices to; failures reach the caller.
    struct Peers {
        // Adds a media server (kind, name, URL, token).
        std::function<QCoro::Task<>(QString kind, QString name, QString url, QString token)> addServer;
        // Hands a picked channel to the updater.
        std::function<QCoro::Task<>(UpdateChannel)> setChannel;
    };

    // Finishing stores the choices through `settings`.
    OnboardingScreen(AppSettings& settings, Links links, Peers peers, QWidget* parent = nullptr);

    // The choices as the page shows them (the start values until the user
    // changes them).
    FirstRunChoices choices() const;
    UpdateChannel updateChannel() const { return m_channel; }
    bool isBusy() const { return m_busy; }

    SetupStep currentStep() const { return m_step; }
    QString counterText() const;
    // Next, "Skip" and "Get started" (on the last page, finishing).
    void goNext();
    void goBack();
    QPushButton* nextButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }

    // "Finish": applies the choices once, however often it is pressed.
    QCoro::Task<> finish();
    // The update page's channel switch: nothing when the channel is already shown.
    QCoro::Task<> switchUpdateChannel(UpdateChannel channel);
    // The stored channel, shown once it is read.
    QCoro::Task<> loadUpdateChannel();
    // The server page's "connect": true when the server was added; a notice
    // over the screen says how it went.
    QCoro::Task<bool> connectServer(QString kind, QString name, QString url, QString token);
    servers::ServerConnectForm* serverForm() const;
    // Hides the erase notice and forgets its marker.
    QCoro::Task<> dismissEraseNotice();

signals:
    void busyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBusy(bool busy);
    void showChoices(const FirstRunChoices& choices);
    void showStep(SetupStep step);
    void refreshFrame();
    void setOnlineMode(bool online);
    void setInstallPlace(const QString& place);
    // A new, empty page for `step`.
    OnboardingPage* newPage(SetupStep step);
    // The page of `step` once whole, else none.
    template <class Page>
    Page* wholePage(SetupStep step) const
    {
        return static_cast<Page*>(m_whole[std::size_t(step)]);
    }
    // Builds the page of `step` in its place unless it is there already.
    void ensurePage(SetupStep step);
    // Pages are made ahead, one part per turn of the event loop: the page on
    // screen while it is not made yet, else the one "Next" leads to.
    void makeAhead();
    void makeNextPart();
    // Makes part `part` of the page of `step` (a new one on part 0); true once the page is whole.
    bool makePart(SetupStep step, int part);
    // The page of `step` is whole: it takes the shown choices.
    void pageWhole(SetupStep step, OnboardingPage* page);
    void placePage(SetupStep step, QWidget* page);
    void fillPage(SetupStep step);

    AppSettings& m_settings;
    Links m_links;
    Peers m_peers;
    UpdateChannel m_channel = UpdateChannel::stable;
    bool m_channelTouched = false;
    bool m_busy = false;
    QWidget* m_eraseNotice = nullptr;
    SetupStep m_step = SetupStep::welcome;
    bool m_onlineMode = true;
    QString m_installPlace;
    QWidget* m_column = nullptr;
    QWidget* m_dots = nullptr;
    QLabel* m_counter = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QWidget* m_ring = nullptr;
    FirstRunChoices m_hidden;  // the start values, for the choices the page does not show or has not built
    std::array<OnboardingPage*, kSetupStepCount> m_whole{};  // made and showing the choices
    std::array<bool, kSetupStepCount> m_placed{};            // in the stack, where "Next" shows it
    // The page being made ahead, its parts so far and its widget (placed once whole).
    std::optional<SetupStep> m_making;
    int m_madeParts = 0;
    OnboardingPage* m_madePage = nullptr;
    bool m_madeWhole = false;
    bool m_partQueued = false;
};

}  // namespace pel::app
