// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Update now" on the offer of newer packaged tools: installs them, clears
// the offer whatever happened, and says whether the update went through.

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

class QWidget;

namespace pel::sortbay {

// What the packaged-components updater offers the notice.
struct ComponentUpdater {
    // The names of the components it installed; empty when none was.
    std::function<QCoro::Task<QStringList>()> installComponentUpdates;
    std::function<void()> clearOfferedComponentUpdates;
};

// `setInstalling` shows the notice's progress state while the install runs;
// nothing more happens once the notice is gone.
QCoro::Task<> installOfferedComponentUpdates(QWidget* notice, ComponentUpdater updater,
                                             std::function<void(bool installing)> setInstalling);

}  // namespace pel::sortbay
