// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable failure messages for Qt texts in the naming tests.

#include "tests/support/GTestWaits.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
