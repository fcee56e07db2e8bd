// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Faults of the disk under the database: a thin SQLite file layer over the
// default one, made the default once installed, that fails writes or syncs
// of the files whose name ends as asked (the write-ahead log: "-wal"). Every
// connection opened after install goes through it; unarmed, it only passes on.

#include <QByteArray>

namespace pel::test {

namespace DiskFaults {

// Puts the layer in place; calling it again does nothing.
void install();
// From the `skip`+1-th write or sync of a matching file on, `times` of them
// fail with `code` (an SQLite result: SQLITE_IOERR_WRITE, SQLITE_FULL);
// a negative `times` fails every one until cleared.
void failWrites(QByteArray nameEnding, int code, int skip = 0, int times = 1);
// Writes and syncs that matched so far, failed or not.
int matched();
// How many of them failed.
int failed();
void clear();

}  // namespace DiskFaults

}  // namespace pel::test
