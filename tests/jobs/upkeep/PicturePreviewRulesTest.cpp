// SPDX-License-Identifier: GPL-3.0-or-later
// Which pictures get a cached copy, and the size a picture is decoded at.
// The tiles that load through these rules are tested in tests/views/explorer.
#include "jobs/upkeep/PicturePreviewRules.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

TEST(PicturePreview, QualifyingPicturesAndDecodeSizes)
{
    struct Case {
        const char* path;
        qint64 size;
        bool qualifies;
    } cases[] = {{"/p/a.jpg", 262145, true},   {"/p/a.JPG", 5 << 20, true},    {"/p/a.webp", 300000, true},
                 {"/p/a.jpg", 262144, false},  {"/p/a.jpg", 200 << 10, false}, {"/p/a.tif", 5 << 20, false},
                 {"/p/noext", 5 << 20, false}, {"/p/a.ico", 300000, true}};
    for (const Case& c : cases)
        EXPECT_EQ(qualifiesForCachedPreview(QString::fromLatin1(c.path), c.size), c.qualifies) << c.path << c.size;

    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 300), QSize(400, 300));
    EXPECT_EQ(previewDecodeSize(QSize(3000, 4000), 300), QSize(300, 400));
    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 3000), QSize(4000, 3000));
    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 0), QSize(4000, 3000));
    EXPECT_EQ(previewDecodeSize(QSize(), 300), QSize());
}

}  // namespace
