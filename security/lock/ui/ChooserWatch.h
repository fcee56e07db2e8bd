// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace pel::security {

class AppLockPolicy;

// Tells the lock when the program's own file chooser opens and closes: the
// desktop makes the program inactive while it shows, which is not being away.
class ChooserWatch : public QObject {
    Q_OBJECT
public:
    ChooserWatch(AppLockPolicy& policy, QObject* parent = nullptr);
    // Watches every widget of the application.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppLockPolicy& m_policy;
};

}  // namespace pel::security
