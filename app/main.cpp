// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "app/shell/StartedWork.h"
#include "app/shell/ui/AppShell.h"
#include "app/startup/ErrorReports.h"
#include "app/startup/StartupOptions.h"

#include <QApplication>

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
            pel::app::reportUncaughtError(pel::app::exceptionMessage(std::current_exception()));
            return true;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace pel::app;
    AppImageEnvironment::restoreHostLibraryPath();

    PelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // libmpv refuses to start under any other numeric locale, and the
    // application object has just set the user's.
    std::setlocale(LC_NUMERIC, "C");

    installToolkitErrorHandler();

    CompositionRoot::Options options;
    CompositionRoot root(std::move(options));
    AppShell::Options shellOptions;
    shellOptions.version = QCoreApplication::applicationVersion();
    AppShell shell(root, std::move(shellOptions));
    startWork([&shell] { return shell.start(); },
              [](const QString& error) { reportUncaughtError(error); });
    return app.exec();
}
