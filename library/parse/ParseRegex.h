// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/regex/EcmaRegex.h"

// A pattern compiled once, on first use, and shared by every later call
// (thread-safe static initialisation). Use: PEL_RE(R"(^\d+$)", "i").test(s).
#define PEL_RE(pattern, flags)                                                                  \
    ([]() -> const ::pel::EcmaRegex& {                                                          \
        static const ::pel::EcmaRegex compiled(QStringLiteral(pattern), QStringLiteral(flags)); \
        return compiled;                                                                        \
    }())
