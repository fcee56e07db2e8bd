// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/AppShell.h"

#include "app/shell/StartGateDecision.h"
#include "app/work/StartedWork.h"
#include "app/shell/ui/AppRootView.h"
#include "app/shell/ui/DatabaseRecoveryScreen.h"
#include "app/shell/ui/MainWindow.h"
#include "app/startup/DatabaseFailure.h"
#include "app/startup/PendingFactoryReset.h"
#include "app/startup/StartupHooks.h"
#include "app/startup/WindowGeometry.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitTheme.h"
#include "database/access/SchemaHistory.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace pel::app {

namespace app_shell {

LifecycleState lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
        case Qt::ApplicationActive: return LifecycleState::resumed;
        case Qt::ApplicationInactive: return LifecycleState::inactive;
        case Qt::ApplicationHidden: return LifecycleState::hidden;
        case Qt::ApplicationSuspended: break;
    }
    return LifecycleState::paused;
}

}  // namespace app_shell

AppShell::AppShell(CompositionRoot& root, GateScreensFor screensFor, Options options, QObject* parent)
    : QObject(parent),
      m_root(root),
      m_screensFor(std::move(screensFor)),
      m_options(std::move(options)),
      m_migrationNote([&root] { return db::DatabaseFiles(root.locations()).readBundleMigrationMarker(); })
{
    if (!m_options.exitProcess)
        m_options.exitProcess = [](int code) {
            flushLog();
            ::_exit(code);
        };
    m_kitTheme = std::make_unique<KitTheme>();
    m_kitTheme->install();
    m_kitTheme->follow(&m_root.theme());
}

AppShell::~AppShell()
{
    delete m_recoveryWindow.data();
    delete m_mainWindow.data();
}

QCoro::Task<> AppShell::start()
{
    QPointer<AppShell> self(this);
    const QString appData = m_root.appDataFolder();
    security::FactoryResetService& reset = m_root.resetService();
    // Made before the call so that no lambda lives in this coroutine's frame.
    const std::function<QCoro::Task<>(QString, ResetKind)> sweep = [&reset](QString folder, ResetKind kind) {
        return reset.sweep(std::move(folder), kind);
    };
    co_await finishPendingFactoryReset(appData, sweep, m_root.settings());
    if (!self)
        co_return;

    CompositionRoot* root = &m_root;
    auto exitProcess = m_options.exitProcess;
    m_root.setEraseHook([root, exitProcess]() -> QCoro::Task<> {
        try {
            root->releaseProviders();
            co_await root->closeDatabase();
        } catch (...) {
            logLine(QStringLiteral("erase"), QStringLiteral("database close failed (%1); the sweep retries")
                                                 .arg(errorText(std::current_exception())));
        }
        co_await root->resetService().reset(ResetKind::wrongAttempts);
        exitProcess(0);
    });
    m_root.setPostIndexHook([root](int newFiles, std::optional<QString> rootPath) {
        return root->startup().runPostIndexJobs(newFiles, std::move(rootPath));
    });

    std::exception_ptr failure;
    try {
        co_await m_root.preflightDatabase();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        logTagged(QStringLiteral("startup"), QStringLiteral("=== DB pre-flight failed — showing recovery surface ==="));
        logTagged(QStringLiteral("startup"), databaseFailureText(failure) + QStringLiteral("\n(no stack)"));
        showRecovery(failure);
        co_return;
    }
    co_await runMainApp();
}

void AppShell::showRecovery(std::exception_ptr failure)
{
    CompositionRoot* root = &m_root;
    QPointer<AppShell> self(this);
    RecoveryActions actions;
    actions.preflight = [root] { return root->preflightDatabase(); };
    actions.sideline = [root] { return root->sidelineDatabase(); };
    actions.runMainApp = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->runMainApp();
    };
    m_recoveryWindow = new DatabaseRecoveryScreen(std::move(failure), std::move(actions));
    m_recoveryWindow->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DatabaseRecoveryScreen> window = m_recoveryWindow;
    setUpWindow(window, recoveryWindowOptions(), [window] {
        if (!window)
            return;
        if (window->isMinimized())
            window->showNormal();
        window->show();
    });
    emit recoveryShown();
}

QCoro::Task<> AppShell::runMainApp()
{
    if (m_mainStarted || m_mainStarting)
        co_return;
    m_mainStarting = true;
    QPointer<AppShell> self(this);
    try {
        m_root.createDatabase();
        PreferencesAccess* preferences = &m_root.settings();
        const QString version = m_options.version;
        startWork(
            [preferences, version]() -> QCoro::Task<> { co_await db::recordSchemaHistory(*preferences, version); },
            [](const QString& error) { logLine(QStringLiteral("SchemaHistory"), error); });

        co_await m_root.startup().initTelemetry();
        if (!self)
            co_return;
        try {
            co_await m_root.startup().ensureSpeechModelsLoaded();
        } catch (...) {
            logTagged(QStringLiteral("startup"),
                      QStringLiteral("CuratedModels.ensureLoaded failed: ") + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        m_root.startup().applyStagedToolUpdates();
        UpdateService* updates = &m_root.updateService();
        QTimer::singleShot(m_root.timings().updateCheckDelay, updates, [updates] {
            startWork([updates] { return updates->checkForUpdates(); },
                      [](const QString& error) { logLine(QStringLiteral("UpdateServiceLinux"), error); });
        });
        buildMainWindow();
        if (m_options.startStallWatchdog)
            m_options.startStallWatchdog();
    } catch (...) {
        m_mainStarting = false;
        throw;
    }
    m_mainStarting = false;
    m_mainStarted = true;
    if (m_recoveryWindow) {
        DatabaseRecoveryScreen* recovery = m_recoveryWindow;
        m_recoveryWindow.clear();
        recovery->hide();
        recovery->deleteLater();
    }
}

QCoro::Task<bool> AppShell::askAboutRunningWork(QPointer<QWidget> window, RunningWorkDialogText text)
{
    ScopedDialog<ContentDialog> owned(new ContentDialog(text.title, window));
    ContentDialog& dialog = *owned.get();
    dialog.setObjectName(QStringLiteral("runningWorkDialog"));
    auto* content = new QWidget(&dialog);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString& line : text.lines) {
        auto* label = new QLabel(line, content);
        label->setObjectName(QStringLiteral("runningWorkLine"));
        layout->addWidget(label);
    }
    auto* paragraph = new QLabel(text.paragraph, content);
    paragraph->setObjectName(QStringLiteral("runningWorkParagraph"));
    paragraph->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(paragraph);
    dialog.setContent(content);
    dialog.setPrimaryButtonText(text.closeButton);
    dialog.setCloseButtonText(text.keepButton);
    const ContentDialog::Result result = co_await askAwaited(owned.get());
    co_return result == ContentDialog::Result::Primary;
}

void AppShell::buildMainWindow()
{
    CompositionRoot& root = m_root;
    m_storage = std::make_unique<StorageWatch>(root.firstFrame(), root.timings());
    m_status = std::make_unique<ServiceStatusPolling>(root.firstFrame(), root.timings());
    PreferencesAccess* preferences = &root.settings();
    m_status->setNetworkGate([preferences] { return networkMayBeUsed(*preferences); });
    m_firstFrame = std::make_unique<FirstFrameStartup>(root.firstFrame(), *m_storage, *m_status, root.timings());
    m_lifecycle = std::make_unique<WindowLifecycle>(root.appLock(), root.backgroundWork());

    // The stored interface scale, within its limits.
    root.uiScale().applyStored(UiScaleController::kPreferenceKey.stored(root.settings()));

    m_mainWindow = new MainWindow();
    auto* gate = new StartGate(root.appLock(), root.settings(), root.onboardingCompleted(), root.updateService(),
                               m_screensFor(root));
    // The marker of a carried-forward database is read (and consumed) once per process.
    m_rootView = new AppRootView(gate, root.uiScale(), *m_firstFrame, m_migrationNote.value());
    m_mainWindow->setCentralWidget(m_rootView);
    if (m_options.decorateRootView)
        m_options.decorateRootView(m_rootView);

    // Accepting the terms and finishing the setup move the gate on.
    connect(gate, &StartGate::pageChanged, m_status.get(), &ServiceStatusPolling::networkMayStart);
    QPointer<MainWindow> window = m_mainWindow;
    QPointer<StartGate> gatePtr = gate;
    m_lifecycle->setLockShowingCheck([gatePtr] { return gatePtr && gatePtr->currentPage() == GatePage::lock; });
    connect(m_lifecycle.get(), &WindowLifecycle::locked, gate, &StartGate::checkAppLock);
    connect(qApp, &QGuiApplication::applicationStateChanged, m_lifecycle.get(),
            [this](Qt::ApplicationState state) { m_lifecycle->onLifecycleChange(app_shell::lifecycleOf(state)); });

    CloseActions actions;
    actions.runningWork = [&root] { return runningWorkOf(root.processing().entries()); };
    actions.canAsk = [window] { return window && window->isVisible(); };
    actions.ask = [window](RunningWorkDialogText text) {
        const QPointer<QWidget> parent(window.data());
        return askAboutRunningWork(parent, std::move(text));
    };
    actions.saveGeometry = [window, &root] {
        if (window && window->isVisible())
            saveWindowGeometry(root.settings(), window->savedPosition(), window->savedSize());
    };
    actions.pauseBackgroundWork = [&root](bool paused) { root.backgroundWork().setPaused(paused); };
    actions.killChildProcesses = [&root] { return root.killChildProcesses(); };
    actions.hideWindow = [window] {
        if (window)
            window->hide();
    };
    actions.releaseProviders = [&root] { root.releaseProviders(); };
    actions.closeDatabase = [&root] { return root.closeDatabaseAtQuit(); };
    const bool endProcess = m_options.endProcessOnQuit;
    actions.requestExit = [endProcess](int code) {
        if (endProcess)
            QCoreApplication::exit(code);
        return true;
    };
    actions.destroyWindow = [window] { delete window.data(); };
    actions.exitProcess = m_options.exitProcess;
    if (endProcess) {
        // A thread of its own, so that a hang after the event loop has ended
        // (a destructor waiting on a worker) still ends the process.
        actions.armExitTimer = [](std::chrono::milliseconds wait, std::function<void()> fire) {
            std::thread([wait, fire] {
                std::this_thread::sleep_for(wait);
                fire();
            }).detach();
        };
    }
    m_closeGuard = std::make_unique<CloseGuard>(std::move(actions), root.timings());

    CloseGuard* guard = m_closeGuard.get();
    m_mainWindow->onCloseRequest = [guard] { startWork([guard] { return guard->onWindowClose(); }); };
    m_mainWindow->onGeometryChanged = [&root, theme = m_kitTheme.get()](QPointF topLeft, QSizeF size) {
        saveWindowGeometry(root.settings(), topLeft, size);
        // The dark theme's focus glow shows only on windows of some size.
        KitTheme& kit = *theme;
        const double glow = std::min(size.width(), size.height()) >= 720 ? 2.0 : 0.0;
        if (kit.isDark() && kit.focusGlowFactor() != glow)
            kit.apply(kit.palette(), kit.accentSwatch(), glow);
    };
    WindowLifecycle* lifecycle = m_lifecycle.get();
    m_mainWindow->onMinimise = [lifecycle] { lifecycle->onMinimise(); };
    m_mainWindow->onRestore = [lifecycle] { lifecycle->onRestore(); };
    StorageWatch* storage = m_storage.get();
    m_mainWindow->onFocus = [storage] { storage->refreshOnFocus(); };

    const WindowOptions options = mainWindowOptions(readSavedGeometry(root.settings()));
    setUpWindow(m_mainWindow, options, [window, options] {
        if (!window)
            return;
        if (options.position)
            window->move(options.position->toPoint());
        window->setMinimumSize(options.minimumSize.toSize());
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    });
    emit mainWindowShown();
}

}  // namespace pel::app
