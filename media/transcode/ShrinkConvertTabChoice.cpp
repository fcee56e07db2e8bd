// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ShrinkConvertTabChoice.h"

namespace pel {

int& shrinkConvertTab()
{
    static int tab = 0;
    return tab;
}

}  // namespace pel
