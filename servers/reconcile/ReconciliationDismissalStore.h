// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reconciliation rows the user ignored, by their dismissal key, in
// "reconciliation_dismissals.json" of the data folder. Each Servers page has
// its own store over the shared file: read once and kept, written whole
// over the file on every change; a failed write is only logged. Use on the
// interface thread; the file is read and written on a pool thread, and a
// store that goes while a read or write runs is left alone.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel::servers {

class ReconciliationDismissalStore {
public:
    explicit ReconciliationDismissalStore(QString appDataFolder);

    QString file() const;
    QCoro::Task<QSet<QString>> load();
    // The cache becomes `keys`, then the file is written; never fails.
    QCoro::Task<> save(QSet<QString> keys);
    // Adds the keys that are not blank (as given) and saves.
    QCoro::Task<> add(QStringList keys);
    QCoro::Task<> clear();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pel::servers
