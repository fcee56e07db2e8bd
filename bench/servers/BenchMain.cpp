// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/WidgetBenchMain.h"

// Passes the arguments on and exits with the runner's result.
int main(int argc, char** argv)
{
    return pel::bench::runWidgetBenchmarks(argc, argv);
}
