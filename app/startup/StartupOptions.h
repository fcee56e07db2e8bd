// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pel::app {

// The single-file package's launcher points LD_LIBRARY_PATH at its own
// folders; outside programs must see the host's libraries again.
class AppImageEnvironment {
public:
    // Once per process: PEL_HOST_LD_LIBRARY_PATH replaces LD_LIBRARY_PATH
    // (removes it when empty); nothing when it is unset. Never fails.
    static void restoreHostLibraryPath();
    // Lets a test run the restore again.
    static void resetForTests();
};

}  // namespace pel::app
