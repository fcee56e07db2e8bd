// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/GpuCapabilities.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace pel::transcodetest {

// A tools folder holding "ffmpeg/ffmpeg" and "ffmpeg/ffprobe" as the program
// ships them (links to the system's), made current for the test's life.
class ToolsFolder {
public:
    explicit ToolsFolder(bool withFfmpeg = true)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("ffmpeg")));
        if (withFfmpeg)
            QFile::link(test::ffmpegPath(), dir.filePath(QStringLiteral("ffmpeg/ffmpeg")));
        QFile::link(test::ffprobePath(), dir.filePath(QStringLiteral("ffmpeg/ffprobe")));
        setToolsFolderForTesting(dir.path());
    }
    ~ToolsFolder() { setToolsFolderForTesting({}); }
    QString ffmpeg() const { return dir.filePath(QStringLiteral("ffmpeg/ffmpeg")); }
    // Replaces the FFmpeg with a script.
    void fakeFfmpeg(const QByteArray& script) const { writeScript(ffmpeg(), script); }

    static void writeScript(const QString& path, const QByteArray& body)
    {
        QFile::remove(path);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    test::TempDir dir;
};

// Programs found first on PATH for the test's life (fake df, lspci, nvidia-smi).
class FakePrograms {
public:
    FakePrograms() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", dir.path().toUtf8() + ':' + m_oldPath); }
    ~FakePrograms() { qputenv("PATH", m_oldPath); }
    void add(const QString& name, const QByteArray& body) const { ToolsFolder::writeScript(dir.filePath(name), body); }
    test::TempDir dir;

private:
    QByteArray m_oldPath;
};

// ffprobe's streams and format of a file.
inline Json probeStreams(const QString& path)
{
    QProcess p;
    p.start(test::ffprobePath(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
             QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
    p.waitForFinished(30000);
    return parseJson(p.readAllStandardOutput()).value_or(Json::object());
}

inline QStringList streamCodecs(const Json& probe, const char* type)
{
    QStringList out;
    if (!probe.contains("streams"))
        return out;
    for (const Json& s : probe.at("streams"))
        if (s.value("codec_type", std::string()) == type)
            out << QString::fromStdString(s.value("codec_name", std::string()));
    return out;
}

// Capabilities of a computer with the given software encoders and no card.
inline GpuCapabilities softwareOnly(QStringList software)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = software;
    caps.svtAv1 = software.contains(QStringLiteral("libsvtav1"));
    return caps;
}

inline HwCodecEntry knownEncoder(const QString& name)
{
    for (const HwCodecEntry& e : knownHardwareEncoders())
        if (e.name == name)
            return e;
    ADD_FAILURE() << "unknown encoder " << name.toStdString();
    return {};
}

}  // namespace pel::transcodetest
