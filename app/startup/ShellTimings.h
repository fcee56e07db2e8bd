// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace pel::app {

// The waits of start-up and shutdown; tests shorten them.
struct ShellTimings {
    std::chrono::milliseconds updateCheckDelay{15000};
    std::chrono::milliseconds subtitleResumeDelay{15000};
    std::chrono::milliseconds seriesRefreshDelay{30000};
    std::chrono::milliseconds storageFirstCheck{3000};
    std::chrono::milliseconds storageCheckEvery{5 * 60 * 1000};
    std::chrono::milliseconds serviceStatusEvery{30 * 60 * 1000};
    std::chrono::milliseconds storageFocusThrottle{60000};
    std::chrono::milliseconds databaseCloseLimit{3000};
    std::chrono::milliseconds exitAfterQuit{8000};
};

}  // namespace pel::app
