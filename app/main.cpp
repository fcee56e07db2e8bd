// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "app/probe/SpeechProbe.h"
#include "app/process/OrphanFfmpegReaper.h"
#include "app/composition/ui/ProgramShell.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/work/StartedWork.h"
#include "app/composition/ui/AppShell.h"
#include "app/startup/ErrorReports.h"
#include "app/startup/InstanceLock.h"
#include "app/startup/StartupOptions.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/process/ChildProcessRecords.h"
#include "core/process/ChildProcesses.h"
#include "core/types/PelError.h"
#include "core/work/MemoryPolicy.h"
#include "core/work/PoolRun.h"
#include "database/access/DatabaseFiles.h"
#include "jobs/ui/CleanupNotices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <clocale>
#include <exception>

namespace {

// Errors that escape an event handler are reported and the program goes on.
class PelApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            pel::app::reportUncaughtError(pel::errorText(std::current_exception()));
            return true;
        }
    }
};

// Stops FFmpeg processes an earlier run left behind; runs beside the start.
void reapLeftovers(pel::ChildProcesses& children)
{
    try {
        const QString records =
            QDir(pel::db::appDataDirectory()).filePath(QString::fromLatin1(pel::ChildProcessRecords::kFileName));
        const QString ffmpeg = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg/ffmpeg"));
        pel::startLeftoverReaper(records, QFileInfo::exists(ffmpeg) ? std::optional<QString>(ffmpeg) : std::nullopt,
                                 children);
    } catch (const std::exception& e) {
        pel::logLine(QStringLiteral("OrphanFfmpegReaper"), QString::fromUtf8(e.what()));
    }
}

// The refusal is in the log on the terminal already; a desktop start shows it too.
void showAlreadyRunning(const QString& text)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::information(nullptr, QStringLiteral("Pelorin"), text);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace pel::app;
    using namespace pel;
    fixLargeBlockBounds();
    AppImageEnvironment::restoreHostLibraryPath();
    // The probe child: before any application object, display or data folder.
    if (const int probe = pel::runSpeechProbe(argc, argv); probe != pel::kNotProbeMode)
        return probe;

    PelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // libmpv refuses to start under any other numeric locale, and the
    // application object has just set the user's.
    std::setlocale(LC_NUMERIC, "C");

    // One copy per data folder, before anything of an earlier run is touched.
    InstanceLock instanceLock;
    if (!instanceLock.claimPlatformDataFolder()) {
        showAlreadyRunning(instanceLock.refusalText());
        return InstanceLock::kAlreadyRunningExitCode;
    }

    // The first web request (the update check) then finds Qt's network
    // plug-ins loaded instead of searching for them on the interface thread.
    pel::net::prepareNetworking();

    CompositionRoot::Options options;
    options.addresses = OutsideAddresses::fromEnvironment();
    CompositionRoot root(std::move(options));
    root.childProcesses().installSignalWatchers();
    reapLeftovers(root.childProcesses());
    installToolkitErrorHandler();

    SecurityScreens security(root);
    int code = 0;
    {
        // The clean-up notices are linked through the program itself.
        AppShell shell(root, programGateScreensFor(security, ProgramScreenKit{showCleanupNotice}),
                       programShellOptions(root, security));
        startWork([&shell] { return shell.start(); }, [](const QString& error) { reportUncaughtError(error); });
        code = app.exec();
    }
    // The shell is gone; the root closes what it made. syncWait, not
    // QCoro::waitFor: a failure must reach the log, and waitFor never returns
    // when the awaited task throws.
    try {
        pel::syncWait(root.shutdown());
    } catch (const std::exception& e) {
        pel::logLine(QStringLiteral("CompositionRoot"), QString::fromUtf8(e.what()));
    }
    return code;
}
