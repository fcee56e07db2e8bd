// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/CompositionRoot.h"
#include "app/shell/ActiveSubtitleJobs.h"
#include "app/shell/CloseGuard.h"
#include "app/shell/FirstFrameStartup.h"
#include "app/shell/WindowLifecycle.h"
#include "app/shell/ui/AppRootView.h"
#include "app/shell/ui/DatabaseRecoveryScreen.h"
#include "app/shell/ui/MainWindow.h"
#include "app/shell/ui/StartGate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace pel {
class KitTheme;
}

namespace pel::app {

// Makes the gate's screens from the root once its services exist.
using GateScreensFor = std::function<GateScreens(CompositionRoot&)>;

// The windowed half of the start: the pre-flight, then either the recovery
// window or the main window with the application root.
class AppShell : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The application's version for the schema history.
        QString version;
        // Closing ends the process for real (off in tests).
        bool endProcessOnQuit = true;
        // Ends the process at once; _exit(0) when not given.
        std::function<void(int)> exitProcess;
        // Starts the interface stall watchdog once the main window is set up.
        std::function<void()> startStallWatchdog;
        // Adds what lies over the whole application (the in-app notices) to the root view once it exists.
        std::function<void(QWidget* rootView)> decorateRootView;
    };

    AppShell(CompositionRoot& root, GateScreensFor screensFor, Options options, QObject* parent = nullptr);
    ~AppShell() override;

    // Factory reset, hooks, pre-flight, then the recovery window or runMainApp.
    QCoro::Task<> start();
    // The second half of the start; runs at most once with success.
    QCoro::Task<> runMainApp();

    DatabaseRecoveryScreen* recoveryWindow() const { return m_recoveryWindow; }
    MainWindow* mainWindow() const { return m_mainWindow; }
    AppRootView* rootView() const { return m_rootView; }
    CloseGuard* closeGuard() const { return m_closeGuard.get(); }
    FirstFrameStartup* firstFrame() const { return m_firstFrame.get(); }
    WindowLifecycle* lifecycle() const { return m_lifecycle.get(); }
    bool mainAppStarted() const { return m_mainStarted; }

signals:
    void recoveryShown();
    void mainWindowShown();

private:
    void showRecovery(std::exception_ptr failure);
    void buildMainWindow();
    // Completes when the dialog closes; true for "Close anyway".
    static QCoro::Task<bool> askAboutRunningWork(QPointer<QWidget> window, RunningWorkDialogText text);

    CompositionRoot& m_root;
    GateScreensFor m_screensFor;
    Options m_options;
    // The windows' look; made here, with the windows, and installed on the application.
    std::unique_ptr<KitTheme> m_kitTheme;
    QPointer<DatabaseRecoveryScreen> m_recoveryWindow;
    QPointer<MainWindow> m_mainWindow;
    QPointer<AppRootView> m_rootView;
    std::unique_ptr<StorageWatch> m_storage;
    std::unique_ptr<ServiceStatusPolling> m_status;
    std::unique_ptr<FirstFrameStartup> m_firstFrame;
    std::unique_ptr<CloseGuard> m_closeGuard;
    std::unique_ptr<WindowLifecycle> m_lifecycle;
    BundleMigrationNote m_migrationNote;
    bool m_mainStarting = false;
    bool m_mainStarted = false;
};

}  // namespace pel::app
