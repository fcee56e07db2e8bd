// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable QString values in test failure messages.
#include "tests/support/GTestWaits.h"

#include <optional>
