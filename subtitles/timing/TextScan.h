// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Character classes of the ECMAScript patterns that the subtitle scanners
// follow: \d is ASCII only, \s is white space and line terminators, and "."
// and the multi-line "$" stop at the four line terminators.

#include <QChar>

namespace pel::text_scan {

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

inline bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF: return true;
        default: return u >= 0x2000 && u <= 0x200A;
    }
}

}  // namespace pel::text_scan
