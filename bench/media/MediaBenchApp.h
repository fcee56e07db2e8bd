// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one application object of the media benchmarks, with widgets, since the
// player's are measured beside the pictures'. Never destroyed: at exit Qt's
// own objects are gone before static ones end.

#include <QApplication>

namespace pel::bench {

inline QApplication& mediaApplication()
{
    static int argc = 1;
    static char name[] = "pel_bench_media";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace pel::bench
