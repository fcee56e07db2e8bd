// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/TableDescriptor.h"

#include <QString>
#include <QStringList>

namespace pel::db {

enum class InsertMode { Plain, OrReplace, OrIgnore };

QString quoteIdentifier(const QString& name);
// INSERT [OR ...] INTO "t" ("a", "b") VALUES (?, ?); DEFAULT VALUES without columns.
QString insertSql(const QString& table, const QStringList& columns, InsertMode mode);
// ... followed by ON CONFLICT (keys) DO UPDATE SET "c" = excluded."c" for each of `updates`.
QString upsertSql(const QString& table, const QStringList& columns, const QStringList& conflictKeys,
                  const QStringList& updates);
// UPDATE "t" SET "a" = ?, "b" = ? WHERE "id" = ?
QString updateByIdSql(const QString& table, const QStringList& columns);
// "?, ?, ?"
QString placeholders(qsizetype count);

}  // namespace pel::db
