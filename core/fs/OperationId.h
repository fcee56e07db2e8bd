// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel {

// A batch id that groups the changes of one run or one user action: the
// current time in microseconds since the epoch in base 36, "-", and a random
// number below 2^20 in base 36.
QString newOperationId();

}  // namespace pel
