// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small clips made with the real ffmpeg from its lavfi sources.

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStringList>

namespace pel::test {

// A clip of one flat colour (and a tone when `audio`), or empty on failure.
inline QString makeColourClip(const QString& path, const QString& colour,
                              const QString& size = QStringLiteral("320x240"),
                              const QString& codec = QStringLiteral("libx264"), double seconds = 2.0, bool audio = true)
{
    QStringList args;
    args << QStringLiteral("-hide_banner") << QStringLiteral("-loglevel") << QStringLiteral("error")
         << QStringLiteral("-y") << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("color=c=%1:size=%2:rate=25:duration=%3").arg(colour, size).arg(seconds);
    if (audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds) << QStringLiteral("-c:a")
             << QStringLiteral("aac");
    args << QStringLiteral("-c:v") << codec << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << path;
    QProcess p;
    p.start(ffmpegPath(), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return path;
}

}  // namespace pel::test
