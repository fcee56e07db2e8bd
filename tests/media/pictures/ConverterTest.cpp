// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcesses.h"
#include "core/work/BackgroundJobGate.h"
#include "library/pictures/PictureHeader.h"
#include "media/pictures/PictureConverter.h"
#include "media/pictures/PictureEncoderArgs.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace pel;

namespace {

QString script(const test::TempDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(PictureConverter, OutcomesOfFakeRuns)
{
    const test::TempDir dir;
    BackgroundJobGate gate;
    ChildProcesses children;
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    struct Case {
        QByteArray body;
        QStringList outputs;
        std::optional<QString> error;
        QString log;
    } cases[] = {
        {"printf x > '" + out.toUtf8() + "'; echo ' fine warning ' >&2", {out}, std::nullopt, "fine warning"},
        {"echo 'No space left on device' >&2; exit 1", {out}, "The disk is full.", "No space left on device"},
        {"echo 'Permission denied' >&2; exit 1",
         {out},
         "PEL was not allowed to write in that folder.",
         "Permission denied"},
        {"echo 'Invalid data found when processing input' >&2; exit 1",
         {out},
         "This file could not be read as a picture. It may be damaged, or not a picture at all.",
         "Invalid data found when processing input"},
        {"exit 3", {out}, "The picture could not be converted.", ""},
        // Exit 0 with one expected file empty or missing still fails.
        {": > '" + empty.toUtf8() + "'", {out, empty}, "The picture could not be converted.", ""},
        {"exit 0", {out, dir.filePath(QStringLiteral("never.png"))}, "The picture could not be converted.", ""},
    };
    for (const Case& c : cases) {
        int ticks = 0;
        PictureConverterContext context{script(dir, QStringLiteral("ffmpeg"), c.body), [&ticks] { ++ticks; }, &gate,
                                        &children};
        const auto outcome = test::await(runPictureConverter(context, {}, c.outputs));
        EXPECT_EQ(outcome.error, c.error) << c.body.constData();
        EXPECT_EQ(outcome.log, c.log);
        EXPECT_EQ(ticks, 1) << "a short run ends at its first poll";
        EXPECT_EQ(gate.running(), 0);
    }

    PictureConverterContext missing{dir.filePath(QStringLiteral("no-ffmpeg")), {}, &gate, &children};
    const auto notStarted = test::await(runPictureConverter(missing, {}, {out}));
    EXPECT_EQ(notStarted.error, QStringLiteral("The picture converter could not be started."));
    EXPECT_EQ(notStarted.log, QStringLiteral("execvp: No such file or directory"));

    int ticks = 0;
    PictureConverterContext slow{script(dir, QStringLiteral("slow"), "exec sleep 30"), [&ticks] { ++ticks; }, &gate,
                                 &children, std::chrono::milliseconds(500)};
    const auto stopped = test::await(runPictureConverter(slow, {}, {out}));
    EXPECT_EQ(stopped.error, QStringLiteral("This picture took too long to convert and was stopped."));
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(children.trackedCount(), 0);
}

TEST(PictureConverter, RealFfmpegWritesTheArgumentsResult)
{
    const test::TempDir dir;
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(200, 20, 20, 100));
    const QString source = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(image.save(source));
    BackgroundJobGate gate;
    ChildProcesses children;
    PictureConverterContext context{QStringLiteral("ffmpeg"), {}, &gate, &children};
    PhotoConvertSpec spec;
    spec.sizeRule = PhotoSizeRule::longEdge;
    spec.longEdge = 32;
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    const QStringList args = buildPictureConvertArgs(false, true, source, 6, out, spec, 48, 64);
    const auto outcome = test::await(runPictureConverter(context, args, {out}));
    ASSERT_FALSE(outcome.error.has_value()) << outcome.log.toStdString();
    const PictureHeaderInfo header = sniffImageFormat(out);
    EXPECT_EQ(header.format, QStringLiteral("jpeg"));
    EXPECT_EQ(header.width, 24);  // turned a quarter, long edge 32
    EXPECT_EQ(header.height, 32);
    const QImage written(out);
    const QColor centre = written.pixelColor(12, 16);
    EXPECT_GT(centre.green(), 100) << "laid over white, not black";
}

}  // namespace
