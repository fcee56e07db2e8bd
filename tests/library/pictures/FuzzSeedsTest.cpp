// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the picture fuzzers' seeds and a sweep of cut and flipped variants
// through the same bodies, so the GCC build runs what clang fuzzes.
#include "fuzz/PictureFuzzBodies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QList<QByteArray> seeds(const char* name)
{
    const QDir dir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../../fuzz/corpus/") +
                   QString::fromLatin1(name));
    QList<QByteArray> out;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            out << file.readAll();
    }
    return out;
}

void replay(const QList<QByteArray>& inputs, void (*body)(const uint8_t*, size_t))
{
    for (const QByteArray& seed : inputs) {
        const auto run = [&](const QByteArray& b) {
            body(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
        };
        run(seed);
        for (qsizetype cut = 0; cut < seed.size(); ++cut)
            run(seed.left(cut));
        for (qsizetype i = 0; i < seed.size(); ++i)
            for (char v : {char(0x00), char(0xFF), char(0x01)}) {
                QByteArray flipped = seed;
                flipped[i] = v;
                run(flipped);
            }
    }
}

TEST(PictureFuzzSeeds, HeadersSurviveCutsAndFlips)
{
    const QList<QByteArray> inputs = seeds("picture_header");
    ASSERT_GE(inputs.size(), 6);
    replay(inputs, &pel::fuzz::fuzzPictureHeader);
}

TEST(PictureFuzzSeeds, ExifBlocksSurviveCutsAndFlips)
{
    const QList<QByteArray> inputs = seeds("exif_block");
    ASSERT_GE(inputs.size(), 3);
    replay(inputs, &pel::fuzz::fuzzExifBlock);
}

}  // namespace
