// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellTimings.h"
#include "core/types/BackgroundJobEntry.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::app {

// One running entry of the processing list, as the close dialog tells it.
struct RunningWork {
    QString id;
    QString title;
    QString detail;
    qint64 done = 0;
    std::optional<qint64> total;
    bool percent = false;
};

struct RunningWorkDialogText {
    QString title;
    QStringList lines;
    QString paragraph;
    QString keepButton = QStringLiteral("Keep working");
    QString closeButton = QStringLiteral("Close anyway");
};

QList<RunningWork> runningWorkOf(const QList<BackgroundJobEntry>& entries);
QString runningWorkProgressText(const RunningWork& work);
RunningWorkDialogText runningWorkDialogText(const QList<RunningWork>& running);

// What the close sequence does to the world; each piece is replaceable so
// that the sequence can be followed without a window or a database.
struct CloseActions {
    std::function<QList<RunningWork>()> runningWork;
    // False when no dialog can be shown (no window to show it on).
    std::function<bool()> canAsk;
    // Shows the running-work dialog and completes when it closes; true for
    // "Close anyway". May throw.
    std::function<QCoro::Task<bool>(RunningWorkDialogText)> ask;
    std::function<void()> saveGeometry;
    std::function<void(bool)> pauseBackgroundWork;
    std::function<int()> killChildProcesses;
    std::function<void()> hideWindow;
    // Stops the live values the views watch; on the interface thread, before the close.
    std::function<void()> releaseProviders;
    // Closes the shared database once the counted work has ended; awaited.
    std::function<QCoro::Task<>()> closeDatabase;
    // Asks the toolkit to end with this code; false when it refused.
    std::function<bool(int)> requestExit;
    std::function<void()> destroyWindow;
    // Ends the process at once.
    std::function<void(int)> exitProcess;
    // Runs `fire` once after the wait even when the event loop has ended;
    // a timer of the interface thread when not given.
    std::function<void(std::chrono::milliseconds, std::function<void()> fire)> armExitTimer;
};

// The close request of the main window: a guard that warns about running
// work, then an orderly shutdown that ends the process even when the toolkit
// does not.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    CloseGuard(CloseActions actions, ShellTimings timings = {}, QObject* parent = nullptr);

    // The window's close button.
    QCoro::Task<> onWindowClose();
    bool isClosing() const { return m_closing; }
    bool quitConfirmed() const { return m_quitConfirmed; }

signals:
    void quitStarted();

private:
    QCoro::Task<> runGuard();
    QCoro::Task<> quitApplication();

    CloseActions m_actions;
    ShellTimings m_timings;
    bool m_closing = false;
    bool m_quitConfirmed = false;
};

}  // namespace pel::app
