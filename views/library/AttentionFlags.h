// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace pel {

// How many items of a list need each kind of attention.
struct AttentionFlags {
    qint64 noSubtitles = 0;
    qint64 unreadable = 0;
    qint64 audio = 0;
    qint64 compress = 0;

    AttentionFlags plus(const AttentionFlags& o) const;
    bool any() const { return noSubtitles || unreadable || audio || compress; }
    // The stored integrity texts that count as unreadable.
    static bool isUnreadableIntegrityStatus(const QString& status);
    QString toString() const;
    friend bool operator==(const AttentionFlags&, const AttentionFlags&) = default;
};
size_t qHash(const AttentionFlags& v, size_t seed = 0);

}  // namespace pel
