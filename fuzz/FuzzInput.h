// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Splits one fuzzer input into texts: parts are separated by a NUL byte, so a
// seed file is readable and the fuzzer can still vary each part.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace pel::fuzz {

inline QList<QString> inputParts(const uint8_t* data, size_t size, int parts)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QString> out;
    qsizetype start = 0;
    for (int i = 0; i < parts - 1; ++i) {
        const qsizetype nul = bytes.indexOf('\0', start);
        if (nul < 0)
            break;
        out.append(QString::fromUtf8(bytes.mid(start, nul - start)));
        start = nul + 1;
    }
    out.append(QString::fromUtf8(bytes.mid(start)));
    while (out.size() < parts)
        out.append(QString());
    return out;
}

}  // namespace pel::fuzz
