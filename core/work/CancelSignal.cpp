// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/CancelSignal.h"

namespace pel {

// Raises the flag before emitting, so a listener checking isCancelled() sees true.
void CancelSignal::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

}  // namespace pel
