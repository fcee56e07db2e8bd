// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/PathRange.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

QString ucs4(const char32_t* s)
{
    return QString::fromUcs4(s);
}

TEST(PathRange, UpperBoundRaisesTheLastCodePoint)
{
    const struct {
        QString prefix;
        QString bound;
    } cases[] = {
        {QStringLiteral("/media/tv/"), QStringLiteral("/media/tv0")},
        {QString(), ucs4(U"\U0010FFFF")},
        {ucs4(U"/a\uD7FF"), ucs4(U"/a\uE000")},        // the surrogate range is skipped
        {ucs4(U"/a\uFFFF"), ucs4(U"/a\U00010000")},    // into the astral planes
        {ucs4(U"/\U0001F3AC"), ucs4(U"/\U0001F3AD")},  // an astral last character
        {ucs4(U"/\U0010FFFF"), ucs4(U"/\U0010FFFF\U0010FFFF")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prefixRangeUpperBound(c.prefix), c.bound) << c.prefix.toStdString();
        EXPECT_LT(c.prefix.toUtf8(), prefixRangeUpperBound(c.prefix).toUtf8());
    }
}

// Whatever follows the prefix, the UTF-8 text stays below the bound's UTF-8.
TEST(PathRange, EveryContinuationSortsBelowTheBound)
{
    const QString prefix = QStringLiteral("/m/tv/");
    const QByteArray bound = prefixRangeUpperBound(prefix).toUtf8();
    for (const char32_t next : {U'a', U'\uFFFF', U'\U00010000', U'\U0001F600', U'\U00020000', U'\U0010FFFD'}) {
        const QByteArray path = (prefix + QString::fromUcs4(&next, 1) + QStringLiteral(".mkv")).toUtf8();
        EXPECT_LT(path, bound) << std::hex << uint(next);
    }
    EXPECT_GE(QByteArray("/m/tv0"), bound);
}

}  // namespace
}  // namespace pel
