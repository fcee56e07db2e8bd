// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The self-updater as the shell and the settings see it.

#include "app/startup/ShellServices.h"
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
    UpdateState state() const override { return m_service.state(); }
    QCoro::Task<> switchChannel(UpdateChannel channel) override { return m_service.onChannelChanged(channel); }
    QCoro::Task<> downloadAndVerify(QString url, std::optional<QString> signature, QString version) override
    {
        return m_service.downloadAndVerify(std::move(url), std::move(signature), std::move(version));
    }
    UpdateServiceLinux& service() { return m_service; }

private:
    UpdateServiceLinux m_service;
};

}  // namespace pel::app
