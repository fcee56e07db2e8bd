// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/PathRange.h"

#include <QList>

namespace pel {

namespace {
const char32_t kLastCodePoint = 0x10FFFF;
}

QString prefixRangeUpperBound(const QString& prefix)
{
    // The prefix with its last code point raised by one: byte-wise UTF-8 order
    // is code-point order, so whatever follows the prefix stays below it.
    // U+FFFF would not do: the lead bytes F0-F4 of astral characters sort above it.
    if (prefix.isEmpty())
        return QString::fromUcs4(&kLastCodePoint, 1);
    QList<uint> codePoints = prefix.toUcs4();
    uint& last = codePoints.last();
    if (last >= kLastCodePoint)
        return prefix + QString::fromUcs4(&kLastCodePoint, 1);
    ++last;
    if (last >= 0xD800 && last <= 0xDFFF)
        last = 0xE000;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

}  // namespace pel
