// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/Enum.h"

#include <QLatin1StringView>

namespace pel::enum_detail {

// Scans a table from the top and returns the row index, which is also the enumeration value, so
// row order must match declaration order.
int find(const EnumEntry* entries, int count, QStringView text, bool byKey)
{
    for (int i = 0; i < count; ++i) {
        // A row without a key matches by name even under byKey.
        const char* s = (byKey && entries[i].key) ? entries[i].key : entries[i].name;
        if (text == QLatin1StringView(s))
            return i;
    }
    return -1;
}

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString textForm(const char* typeName, const char* name)
{
    return QLatin1StringView(typeName) + QLatin1Char('.') + QLatin1StringView(name);
}

}  // namespace pel::enum_detail
