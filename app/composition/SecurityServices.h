// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"
#include "security/lock/AppLockPolicy.h"
#include "security/reset/FactoryResetService.h"

namespace pel::app {

// The app lock as the start gate and the window lifecycle see it.
class SecurityAppLock final : public AppLockService {
public:
    explicit SecurityAppLock(security::AppLockPolicy& policy) : m_policy(policy) {}
    QCoro::Task<bool> isLockSet() override;
    QCoro::Task<bool> lockOnResume(qint64 awaySeconds) override;

private:
    security::AppLockPolicy& m_policy;
};

}  // namespace pel::app
