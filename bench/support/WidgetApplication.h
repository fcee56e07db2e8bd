// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The widget application of a benchmark program that measures pages. One
// per process: a second one made over the first corrupts its state, so
// whichever benchmark or main made it first, the others take that one.

#include <QApplication>

namespace pel::bench {

inline QApplication& widgetApplication()
{
    static QApplication* app = [] {
        if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return made;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pel_bench";
        static char* argv[] = {name, nullptr};
        // Never destroyed: an application torn down among the exit handlers
        // crashes in Qt's input devices.
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace pel::bench
