// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel::app {

// One running copy of the program per data folder: a second copy writing the
// same database fails at once with "database is locked" and can make the first
// roll back its work. The lock file lives in the data folder for the life of the
// process; the lock of a copy that died (killed, crashed) does not count.
class InstanceLock {
public:
    // The exit code of a copy that found another one running.
    static constexpr int kAlreadyRunningExitCode = 4;
    static constexpr const char* kFileName = "pelorin.lock";

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the folder, or when the lock file cannot
    // be made at all (the start goes on as without a lock). False when another
    // running copy holds it: refusalText() then says so.
    bool claim(const QString& dataFolder);
    // claim() on the platform's data folder; true when the platform has none.
    bool claimPlatformDataFolder();
    QString refusalText() const { return m_refusal; }

private:
    void release();
    // The open lock file while this process holds it, else -1.
    int m_fd = -1;
    QString m_refusal;
};

}  // namespace pel::app
