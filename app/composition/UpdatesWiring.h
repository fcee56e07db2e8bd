// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The self-updater as the shell and the settings see it.

#include "app/composition/ShellServices.h"
#include "core/diag/UpdateServiceLinux.h"

#include <memory>

namespace pel::app {

class LinuxUpdates final : public UpdateService {
public:
    LinuxUpdates(PreferencesAccess& preferences, UpdateServiceConfig config, QObject* parent = nullptr);
    Status status() const override;
    QString version() const override;
    QCoro::Task<> checkForUpdates() override { return m_service.checkForUpdates(); }
    QCoro::Task<> installUpdate() override { return m_service.installUpdate(); }
    UpdateServiceLinux& service() { return m_service; }

private:
    UpdateServiceLinux m_service;
};

}  // namespace pel::app
