// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start's second half and the start-up scan of kept originals, as the
// composition root hands them to the shell.

#include "app/startup/ShellServices.h"
#include "app/shell/StartupInterfaces.h"
#include "database/services/LibraryBackupService.h"

#include <QStringList>

#include <functional>

namespace pel {
class PreservedOriginals;
}

namespace pel::app {

// What the second half of the start hands on: the telemetry start, the speech
// models, the packaged tools' launch check and the post-index pass.
class ProgramStartupServices final : public StartupServices {
public:
    ProgramStartupServices(std::function<QCoro::Task<>()> telemetryInit,
                           std::function<QCoro::Task<>(int, std::optional<QString>)> postIndexJobs,
                           std::function<QCoro::Task<>()> toolUpdates = {})
        : m_telemetryInit(std::move(telemetryInit)),
          m_postIndexJobs(std::move(postIndexJobs)),
          m_toolUpdates(std::move(toolUpdates))
    {}
    QCoro::Task<> initTelemetry() override { return m_telemetryInit(); }
    QCoro::Task<> ensureSpeechModelsLoaded() override;
    // Starts the packaged tools' launch check without waiting for it.
    void applyStagedToolUpdates() override;
    QCoro::Task<> runPostIndexJobs(int newFiles, std::optional<QString> root) override
    {
        return m_postIndexJobs(newFiles, std::move(root));
    }

private:
    std::function<QCoro::Task<>()> m_telemetryInit;
    std::function<QCoro::Task<>(int, std::optional<QString>)> m_postIndexJobs;
    std::function<QCoro::Task<>()> m_toolUpdates;
};

// The start-up scan of `_originals` folders through the kept-originals registry.
class PreservedOriginalsScanner final : public OriginalsScanner {
public:
    PreservedOriginals* registry = nullptr;
    QCoro::Task<int> scanOriginalsFolders() override;
};

}  // namespace pel::app
