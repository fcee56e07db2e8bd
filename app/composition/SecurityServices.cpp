// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/SecurityServices.h"

namespace pel::app {

namespace security_services {

security::ResetKind securityKind(ResetKind kind)
{
    return kind == ResetKind::wrongAttempts ? security::ResetKind::wrongAttempts : security::ResetKind::factory;
}

}  // namespace security_services

QCoro::Task<bool> SecurityAppLock::isLockSet()
{
    co_return co_await m_policy.isLockSet();
}

QCoro::Task<bool> SecurityAppLock::lockOnResume(qint64 awaySeconds)
{
    co_return co_await m_policy.lockOnResume(awaySeconds);
}

QCoro::Task<> SecurityFactoryReset::sweep(QString appDataFolder, ResetKind kind)
{
    co_await m_service.sweep(appDataFolder, security_services::securityKind(kind));
}

QCoro::Task<bool> SecurityFactoryReset::reset(ResetKind kind)
{
    co_return co_await m_service.reset(security_services::securityKind(kind));
}

}  // namespace pel::app
