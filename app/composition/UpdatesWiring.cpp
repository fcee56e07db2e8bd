// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/UpdatesWiring.h"

namespace pel::app {

LinuxUpdates::LinuxUpdates(PreferencesAccess& preferences, UpdateServiceConfig config, QObject* parent)
    : UpdateService(parent), m_service(preferences, std::move(config))
{
    connect(&m_service, &UpdateServiceLinux::stateChanged, this, &UpdateService::statusChanged);
}

UpdateService::Status LinuxUpdates::status() const
{
    switch (m_service.state().status) {
        case UpdateStatus::unknown: return Status::idle;
        case UpdateStatus::checking: return Status::checking;
        case UpdateStatus::upToDate: return Status::upToDate;
        case UpdateStatus::downloading: return Status::downloading;
        case UpdateStatus::readyToInstall: return Status::readyToInstall;
        case UpdateStatus::error: break;
    }
    return Status::error;
}

QString LinuxUpdates::version() const
{
    return m_service.state().version.value_or(QString());
}

}  // namespace pel::app
