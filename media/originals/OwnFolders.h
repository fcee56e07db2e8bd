// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders the program keeps inside a library for what it takes out of
// the way: a `.pel-trash` per library root with a folder per day, and an
// `_originals` folder beside a converted file. Other passes recognise paths
// in them so the program's own kept copies never count as library content.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pel {

// "YYYY-MM-DD" of the given time's date; the year has at least four digits.
QString trashDayFolderName(const QDateTime& time);
// The `.pel-trash` folder of the innermost root holding the path (the first
// listed of equal ones), or beside the file when no root holds it. Lexical
// only; nothing is created.
QString trashFolderFor(const QString& path, const QStringList& roots);
// Renames the file into `_originals` beside it under the given name, numbered
// when taken; the folder is made when missing. File-system errors are thrown
// as PelError, and the file then stays where it was.
QCoro::Task<QString> moveToOriginalsFolder(QString path, QString fileName);
// Matches a path inside an `_originals`, `.pel-trash` or `.pel_trash` folder
// (any letter case), not the folder itself.
const QRegularExpression& ownFoldersPattern();

}  // namespace pel
