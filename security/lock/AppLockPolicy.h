// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>

namespace pel {
class PreferencesAccess;
}

namespace pel::security {

class PinService;

// When the lock engages: at launch while a PIN or password is set, and on a
// return after being away for at least the configured delay.
class AppLockPolicy {
public:
    AppLockPolicy(PinService& pins, PreferencesAccess& preferences);

    QCoro::Task<bool> isLockSet();
    // The return after `awaySeconds`: ends the session window and answers
    // whether the lock engages. A return from the program's own file chooser
    // is not being away (the desktop makes the program inactive while it shows).
    QCoro::Task<bool> lockOnResume(qint64 awaySeconds);

    // The program's own chooser opened or closed; any return while one was
    // open since the last return does not count as away.
    void ownChooserOpened();
    void ownChooserClosed();

    PinService& pins() { return m_pins; }

private:
    PinService& m_pins;
    PreferencesAccess& m_preferences;
    int m_openChoosers = 0;
    bool m_chooserSinceReturn = false;
};

}  // namespace pel::security
