// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

namespace pel::db {

// Whether heavy background work runs (a job holds a slot of the background
// job gate, or a library root is being scanned): row providers then reload
// less often. The scanning and job code above this layer supply the check
// and announce the end of scans; until then nothing counts as busy.
class BackgroundActivity : public QObject {
    Q_OBJECT
public:
    using BusyCheck = std::function<bool()>;

    explicit BackgroundActivity(QObject* parent = nullptr) : QObject(parent) {}

    void setBusyCheck(BusyCheck check) { m_check = std::move(check); }
    bool isBusy() const { return m_check && m_check(); }
    // The set of roots being scanned became empty.
    void announceScansEnded() { emit scansEnded(); }

signals:
    void scansEnded();

private:
    BusyCheck m_check;
};

}  // namespace pel::db
