// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#if __has_include("core/log/Log.h")
#include "core/log/Log.h"
#define PEL_NAMING_HAS_LOG 1
#else
#include <QDebug>
#endif

namespace pel {

// "Source: message" to the program's one log sink.
inline void namingLog(const QString& source, const QString& message)
{
#ifdef PEL_NAMING_HAS_LOG
    logLine(source, message);
#else
    qDebug().noquote() << source + QStringLiteral(": ") + message;
#endif
}

} // namespace pel
