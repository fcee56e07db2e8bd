// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/StartupOptions.h"

#include "core/log/Log.h"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace pel::app {

namespace {
// Gives child processes the host's library path in place of the package's own. The flag makes this
// happen once per process, until resetForTests clears it.
std::atomic<bool> hostPathRestored{false};
}

void AppImageEnvironment::restoreHostLibraryPath()
{
    // exchange sets the flag and reads its old value in one step, so of two threads only one goes
    // on.
    if (hostPathRestored.exchange(true))
        return;
    try {
        // The live environment, not a copy: children inherit what is set here.
        const char* host = std::getenv("PEL_HOST_LD_LIBRARY_PATH");
        if (!host)
            return;
        // An empty value means the host had no path, so the variable is removed, not set to an
        // empty text.
        const int rc = *host ? ::setenv("LD_LIBRARY_PATH", host, 1) : ::unsetenv("LD_LIBRARY_PATH");
        if (rc != 0)
            logLine(QStringLiteral("AppImageEnvironment"),
                    QStringLiteral("could not restore LD_LIBRARY_PATH (rc %1); children will see the AppImage path")
                        .arg(rc));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("AppImageEnvironment"), QString::fromUtf8(e.what()));
    }
}

void AppImageEnvironment::resetForTests()
{
    hostPathRestored = false;
}

}  // namespace pel::app
