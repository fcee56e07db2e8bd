// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main of a benchmark program that measures pages: the widget
// application exists before any benchmark runs, so the page benchmarks run
// beside the services' ones instead of finding a plain application made.

#include "bench/support/BenchSupport.h"
#include "core/work/MemoryPolicy.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace pel::bench {

inline int runWidgetBenchmarks(int argc, char** argv)
{
    // As the program does, so that its memory is what is measured.
    fixLargeBlockBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char* appArgv[] = {argv[0], nullptr};
    // Never destroyed: an application torn down among the exit handlers
    // crashes in Qt's input devices.
    new QApplication(appArgc, appArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    endBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace pel::bench
