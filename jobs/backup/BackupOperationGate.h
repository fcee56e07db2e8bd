// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One backup, export or restore at a time for the whole program: a second
// one is refused at once (BackupBusy) instead of waiting. Used on the
// interface thread only, where every backup operation starts.

#include "core/types/BackupEnums.h"
#include "core/types/PelError.h"
#include "core/types/Failures.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

// Refused because a backup, export or restore is running.
class BackupBusy : public PelError {
public:
    explicit BackupBusy(BackupActivity running);
    BackupActivity activity;
};

}  // namespace pel

namespace pel::backup {

class BackupOperationGate {
public:
    std::optional<BackupActivity> running() const { return m_running; }
    bool tryStart(BackupActivity activity);
    void finish() { m_running.reset(); }
    static QString busySentence(BackupActivity activity);

    // Throws BackupBusy with the running operation when one runs.
    template <class T>
    QCoro::Task<T> run(BackupActivity activity, std::function<QCoro::Task<T>()> task)
    {
        if (!tryStart(activity))
            throw BackupBusy(*m_running);
        struct Release {
            BackupOperationGate* gate;
            ~Release() { gate->finish(); }
        } release{this};
        co_return co_await task();
    }

private:
    std::optional<BackupActivity> m_running;
};

// The program's one gate, shared by every screen that backs up, exports or restores.
BackupOperationGate& programBackupGate();

}  // namespace pel::backup
