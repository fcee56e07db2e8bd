// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/control/AppController.h"

#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"

namespace pel::app {

AppController::AppController(std::shared_ptr<db::AppDatabase> database, MetadataProxyClient* client, QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_client(client)
{}

void AppController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void AppController::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    emit readyChanged();
}

QCoro::Task<bool> AppController::useOnlineMode()
{
    std::shared_ptr<PreferencesAccess> preferences = m_preferences;
    if (!preferences)
        co_return true;
    const bool on = co_await readOnlineMode(*preferences);
    co_return on;
}

}  // namespace pel::app
