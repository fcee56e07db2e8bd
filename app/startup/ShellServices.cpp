// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ShellServices.h"

namespace pel::app {

// Supplies what an updater gets when it overrides only the pure virtual methods: a state built
// from its status and version, and two tasks that finish without doing anything. The updater's
// idle status is shown to the shell as unknown.
UpdateState UpdateService::state() const
{
    UpdateState out;
    switch (status()) {
        case Status::idle: out.status = UpdateStatus::unknown; break;
        case Status::checking: out.status = UpdateStatus::checking; break;
        case Status::downloading: out.status = UpdateStatus::downloading; break;
        case Status::upToDate: out.status = UpdateStatus::upToDate; break;
        case Status::readyToInstall: out.status = UpdateStatus::readyToInstall; break;
        case Status::error: out.status = UpdateStatus::error; break;
    }
    // With an empty version the field keeps its default value.
    if (!version().isEmpty())
        out.version = version();
    return out;
}

QCoro::Task<> UpdateService::switchChannel(UpdateChannel)
{
    co_return;
}

QCoro::Task<> UpdateService::downloadAndVerify(QString, std::optional<QString>, QString)
{
    co_return;
}

}  // namespace pel::app
