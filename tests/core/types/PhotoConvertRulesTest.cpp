// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PhotoConvertSpec.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the rules of photo conversion: the built-in presets, their summary texts, the messages
// for invalid settings and the computed output size. Tests fetch a preset by id and derive
// variants through the with... methods, each of which yields a spec to check without touching the
// preset. An unknown id records a failure and yields a default spec, so the test goes on.
PhotoConvertSpec preset(const char* id)
{
    for (const PhotoConvertSpec& s : photoConvertPresets())
        if (s.id == QLatin1String(id))
            return s;
    ADD_FAILURE() << id;
    return {};
}

TEST(PhotoConvertRules, PresetsAndSummaries)
{
    QStringList ids;
    for (const PhotoConvertSpec& s : photoConvertPresets()) {
        ids << s.id;
        // validate gives a message only when something is wrong, so an empty result means that the
        // preset can be used as it is.
        EXPECT_FALSE(s.validate().has_value()) << s.id.toStdString();
    }
    EXPECT_EQ(ids, (QStringList{"shrink", "web", "web_webp", "thumbnail", "under_1mb", "icon", "icon_set", "custom"}));
    EXPECT_EQ(preset("shrink").summary(), "JPEG, same size, quality 85, all details kept, replaces the original");
    EXPECT_EQ(preset("under_1mb").summary(), "JPEG, same size, quality 85, at most 1 MB, location removed");
    EXPECT_EQ(preset("web_webp").summary(), "WebP, 1920 px long edge, quality 80, location removed");
    // The format overrules the metadata setting: the custom preset keeps all details, but the AVIF
    // summary says that none are kept.
    EXPECT_EQ(preset("custom").withFormat(PhotoFormat::avif).summary(),
              "AVIF, same size, quality 85, no details (AVIF cannot hold them)");
    EXPECT_EQ(preset("custom").withFormat(PhotoFormat::png).withMaxBytes(10240).summary(),
              "PNG, same size, at most 10 KB, all details kept");
    EXPECT_EQ(preset("custom").withSizeRule(PhotoSizeRule::exact).withWidth(800).sizeText(),
              QString::fromUtf8("fitted inside 800 × ? px"));
    // Whole megabytes have no decimals and others have one: 1100000/1048576 is about 1.05 and
    // gives 1.0 MB. 1048575 is one byte short of a megabyte, so it stays in KB and rounds to 1024.
    const std::pair<qint64, const char*> limits[] = {
        {10240, "10 KB"}, {1048575, "1024 KB"}, {1048576, "1 MB"}, {1572864, "1.5 MB"}, {1100000, "1.0 MB"}};
    for (const auto& [bytes, text] : limits)
        EXPECT_EQ(formatByteLimit(bytes), QLatin1String(text)) << bytes;
}

TEST(PhotoConvertRules, Validation)
{
    const PhotoConvertSpec custom = preset("custom");
    const PhotoConvertSpec ico = preset("icon");
    const auto longEdge = custom.withSizeRule(PhotoSizeRule::longEdge);
    const auto exact = custom.withSizeRule(PhotoSizeRule::exact);
    // The pairs sit on both sides of each limit. Where two rules are broken the order shows: an
    // icon that replaces the original and has a byte limit gets the message about copies. The last
    // case passes without width and height, because icons have set sizes.
    const std::pair<PhotoConvertSpec, const char*> cases[] = {
        {ico.withQuality(0), "Quality has to be between 1 and 100."},
        {custom.withQuality(101), "Quality has to be between 1 and 100."},
        {ico.withReplaceOriginal(true).withMaxBytes(20000), "Icons are always made as copies."},
        {ico.withMaxBytes(20000), "Icons have set sizes, so they take no file size limit."},
        {custom.withMaxBytes(10239), "The file size limit has to be at least 10 KB."},
        {custom.withMaxBytes(10240), nullptr},
        {custom.withMaxBytes(1073741824), nullptr},
        {custom.withMaxBytes(1073741825), "The file size limit can be at most 1 GB."},
        {longEdge, "Enter the long edge in pixels."},
        {longEdge.withLongEdge(65535), nullptr},
        {longEdge.withLongEdge(65536), "The long edge can be at most 65,535 pixels."},
        {exact.withWidth(10), "Enter the width and the height in pixels."},
        {exact.withWidth(65535).withHeight(65536), "A side can be at most 65,535 pixels."},
        {ico.withSizeRule(PhotoSizeRule::exact), nullptr},
    };
    for (const auto& [spec, message] : cases)
        EXPECT_EQ(spec.validate(), message ? std::optional<QString>(QString::fromLatin1(message)) : std::nullopt)
            << spec.toString().toStdString();
}

TEST(PhotoConvertRules, TargetSize)
{
    using Size = std::optional<std::pair<qint64, qint64>>;
    const PhotoConvertSpec custom = preset("custom");
    const auto longEdge = custom.withSizeRule(PhotoSizeRule::longEdge).withLongEdge(1920);
    const auto fit = custom.withSizeRule(PhotoSizeRule::exact).withWidth(800).withHeight(800);
    EXPECT_EQ(custom.targetSize(1, 4000, 3000), Size({4000, 3000}));
    // With 6 as the first argument the sides are swapped before any scaling.
    EXPECT_EQ(custom.targetSize(6, 4000, 3000), Size({3000, 4000}));
    // Without both source sides there is nothing to compute from, so no size is given.
    EXPECT_EQ(custom.targetSize(1, std::nullopt, 3000), Size());
    // Swapped to 3000 x 4000, then scaled by 1920/4000 = 0.48, which gives 1440 x 1920.
    EXPECT_EQ(longEdge.targetSize(6, 4000, 3000), Size({1440, 1920}));
    EXPECT_EQ(longEdge.targetSize(1, 1000, 500), Size({1000, 500}));  // never enlarged
    // The short side would be 0.0192 px and is held at 1.
    EXPECT_EQ(longEdge.targetSize(1, 100000, 1), Size({1920, 1}));
    EXPECT_EQ(fit.targetSize(1, 400, 200), Size({800, 400}));  // fitting may enlarge
    // Cropping fills the whole box, so the result does not depend on the source size.
    EXPECT_EQ(fit.withCropToFill(true).targetSize(1, std::nullopt, std::nullopt), Size({800, 800}));
}

}  // namespace
