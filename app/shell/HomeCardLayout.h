// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace pel {
class PreferencesAccess;
}

namespace pel::app {

// One card of the home view: which tool, whether shown, where and how big.
struct HomeCardEntry {
    QString id;
    bool visible = true;
    int order = 0;
    QString size = QStringLiteral("standard");  // "compact", "standard" or "large"
    bool operator==(const HomeCardEntry&) const = default;
};

QList<HomeCardEntry> defaultHomeCardLayout();
// The stored form (`dashboard_layout`): a JSON array of the entries.
QString encodeHomeCardLayout(const QList<HomeCardEntry>& entries);
// Forgiving: unknown tools go, missing ones are appended, anything that
// cannot be read gives the default layout. Sorted by order (stable).
QList<HomeCardEntry> decodeHomeCardLayout(const std::optional<QString>& stored);

// The layout the home view shows: the default at first, replaced by the
// stored one once it is read.
class HomeCardLayout : public QObject {
    Q_OBJECT
public:
    static constexpr TextPreference kKey{"dashboard_layout"};

    explicit HomeCardLayout(PreferencesAccess& preferences, QObject* parent = nullptr);

    const QList<HomeCardEntry>& entries() const { return m_entries; }
    // Reads the stored layout into the holder.
    void load();
    // The new list at once; then written. A failed write keeps the list for this run.
    QCoro::Task<> save(QList<HomeCardEntry> entries);

signals:
    void changed();

private:
    PreferencesAccess& m_preferences;
    QList<HomeCardEntry> m_entries;
};

}  // namespace pel::app
