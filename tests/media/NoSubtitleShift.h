// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace pel::test {

// The shifter for player tests that set no subtitle offset: the subtitle core,
// whose shifter the program hands the player, is not linked into them.
inline QByteArray unshiftedSubtitles(const QByteArray& bytes, const QString&, double)
{
    return bytes;
}

}  // namespace pel::test
