// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/sqlite/SqlText.h"
#include "database/sqlite/DbErrors.h"

#include <cerrno>
#include <cstring>

namespace pel::db {

// Text helpers for the SQLite layer: recognising an unencrypted database by its first bytes,
// building quoted text and the key statement, and turning exceptions into messages. The key
// travels from keyHex through rawKeyLiteral into keyPragma.
bool hasPlainSqliteHeader(const QByteArray& bytes)
{
    // The explicit length keeps the terminating zero byte, which is part of the 16-byte header.
    static const QByteArray header("SQLite format 3\0", 16);
    return bytes.size() >= 16 && bytes.left(16) == header;
}

QString escapeSqlQuotes(const QString& text)
{
    QString out = text;
    // Doubling keeps a quote inside an SQL literal: O'Brien becomes O''Brien.
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

QString keyHex(const QByteArray& key)
{
    return QString::fromLatin1(key.toHex());
}

QString rawKeyLiteral(const QString& hex)
{
    // Hex 0aff becomes "x'0aff'", with the double quotes included.
    return QStringLiteral("\"x'") + hex + QStringLiteral("'\"");
}

QString keyPragma(const QString& hex)
{
    return QStringLiteral("PRAGMA key = ") + rawKeyLiteral(hex) + QLatin1Char(';');
}

QString errorText(const std::exception& error)
{
    if (auto* p = dynamic_cast<const PelError*>(&error))
        return p->toString();
    if (auto* d = dynamic_cast<const DbError*>(&error))
        return d->message();
    return QString::fromUtf8(error.what());
}

bool isDiskFull(const std::exception& error)
{
    constexpr int kSqliteFull = 13;
    // The low byte of an extended result code is its primary code: 269 & 0xff gives 13.
    if (auto* d = dynamic_cast<const DbError*>(&error); d && (d->code() & 0xff) == kSqliteFull)
        return true;
    const QString text = errorText(error);
    return text.contains(QStringLiteral("database or disk is full"), Qt::CaseInsensitive) ||
           text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("no space left on device"), Qt::CaseInsensitive);
}

QString errorText(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        // Rethrowing is the only standard way to reach the exception behind the pointer.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace pel::db
