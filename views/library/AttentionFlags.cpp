// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/AttentionFlags.h"

#include <QHashFunctions>

namespace pel {

// Adds two sets of counts field by field into a new value, and prints and hashes the same four
// fields, so equal values hash alike for one seed.
AttentionFlags AttentionFlags::plus(const AttentionFlags& o) const
{
    return {noSubtitles + o.noSubtitles, unreadable + o.unreadable, audio + o.audio, compress + o.compress};
}

bool AttentionFlags::isUnreadableIntegrityStatus(const QString& s)
{
    // The match is exact and case-sensitive; any other text, an empty one included, does not
    // count.
    return s == QLatin1String("StructuralError") || s == QLatin1String("HashMismatch") ||
           s == QLatin1String("FileNotFound");
}

QString AttentionFlags::toString() const
{
    return QStringLiteral("AttentionFlags(noSubtitles: %1, unreadable: %2, audio: %3, compress: %4)")
        .arg(noSubtitles)
        .arg(unreadable)
        .arg(audio)
        .arg(compress);
}

size_t qHash(const AttentionFlags& v, size_t seed)
{
    return qHashMulti(seed, v.noSubtitles, v.unreadable, v.audio, v.compress);
}

}  // namespace pel
