// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/AppLockPolicy.h"

#include "core/settings/PreferencesAccess.h"
#include "security/lock/LockKeys.h"
#include "security/lock/PinService.h"

namespace pel::security {

AppLockPolicy::AppLockPolicy(PinService& pins, PreferencesAccess& preferences)
    : m_pins(pins), m_preferences(preferences)
{}

QCoro::Task<bool> AppLockPolicy::isLockSet()
{
    co_return co_await m_pins.isLockEnabled();
}

QCoro::Task<bool> AppLockPolicy::lockOnResume(qint64 awaySeconds)
{
    const bool fromChooser = m_openChoosers > 0 || m_chooserSinceReturn;
    m_chooserSinceReturn = false;
    if (fromChooser)
        co_return false;
    const bool lockOnMinimize = keys::lockOnMinimize.stored(m_preferences).value_or(true);
    const qint64 delay = keys::lockOnMinimizeDelaySeconds.stored(m_preferences).value_or(0);
    if (!lockOnMinimize || awaySeconds < delay)
        co_return false;
    m_pins.clearUnlock();
    co_return co_await m_pins.isLockEnabled();
}

void AppLockPolicy::ownChooserOpened()
{
    ++m_openChoosers;
    m_chooserSinceReturn = true;
}

void AppLockPolicy::ownChooserClosed()
{
    if (m_openChoosers > 0)
        --m_openChoosers;
}

}  // namespace pel::security
