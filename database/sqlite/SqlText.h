// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace pel::db {

// True when the bytes start with the 16-byte header of a plain SQLite 3 file.
bool hasPlainSqliteHeader(const QByteArray& bytes);

// The text with every single quote doubled, for an SQL string literal.
QString escapeSqlQuotes(const QString& text);

// The key bytes as 64 lowercase hex digits (two per byte).
QString keyHex(const QByteArray& key);

// SQLCipher's raw-key literal: "x'<hex>'" including the double quotes.
QString rawKeyLiteral(const QString& hex);

// "PRAGMA key = "x'<hex>'";" — never logged, never put into an error.
QString keyPragma(const QString& hex);

}  // namespace pel::db
