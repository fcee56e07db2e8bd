// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/queries/SharedServices.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <memory>

namespace pel {
class MetadataProxyClient;
class PreferencesAccess;
}  // namespace pel

namespace pel::db {
class AppDatabase;
}  // namespace pel::db

namespace pel::app {

// The application controller in the state the composition root creates it in:
// the busy flag, the database object, the metadata client, the tally of
// dropped paths and empty per-item bookkeeping. Its start-up work hands it the
// preferences later.
class AppController : public QObject {
    Q_OBJECT
public:
    AppController(std::shared_ptr<db::AppDatabase> database, MetadataProxyClient* client, QObject* parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    db::AppDatabase& database() const { return *m_database; }
    MetadataProxyClient* metadataClient() const { return m_client; }

    void setPreferences(std::shared_ptr<PreferencesAccess> preferences) { m_preferences = std::move(preferences); }
    // The preferences once the start-up work has handed them over; null before.
    const std::shared_ptr<PreferencesAccess>& preferences() const { return m_preferences; }
    // Set once the start-up work has the preferences; screens that read the
    // controller's settings show nothing before.
    bool isReady() const { return m_ready; }
    void markReady();
    // The online-mode switch: the stored `use_online_mode`, true while unset
    // (also before the start-up work has handed over the preferences).
    QCoro::Task<bool> useOnlineMode();

    db::PathIntakeCounts& intakeCounts() { return m_intake; }
    QSet<qint64>& itemIds() { return m_itemIds; }
    QHash<qint64, QVariant>& itemsById() { return m_itemsById; }

signals:
    void busyChanged(bool busy);
    void readyChanged();

private:
    std::shared_ptr<db::AppDatabase> m_database;
    MetadataProxyClient* m_client;
    std::shared_ptr<PreferencesAccess> m_preferences;
    bool m_busy = false;
    bool m_ready = false;
    db::PathIntakeCounts m_intake;
    QSet<qint64> m_itemIds;
    QHash<qint64, QVariant> m_itemsById;
};

}  // namespace pel::app
