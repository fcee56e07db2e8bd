// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the probe as the application's entry point does, before anything else.
#include "app/probe/SpeechProbe.h"

int main(int argc, char** argv)
{
    const int code = pel::runSpeechProbe(argc, argv);
    return code == pel::kNotProbeMode ? 64 : code;
}
