// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/DbFailures.h"

#include <QString>

#include <exception>
#include <stdexcept>

namespace pel::db {

// A failing statement. The message is SQLite's own text and never the SQL
// that failed: statements may carry the database key.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {}
    int code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// A statement sent to a database object that has been closed.
class DbClosedError : public DbError {
public:
    DbClosedError() : DbError(21 /* SQLITE_MISUSE */, QStringLiteral("The database connection is closed")) {}
};

// DbKeyUnavailableException and DbPreflightFailure: core/types/DbFailures.h.

// The text form of any failure, for logs and details lines.
QString errorText(const std::exception_ptr& error);
QString errorText(const std::exception& error);

// A failure because the disk (or the database's room on it) is full: SQLite's
// "database or disk is full", or a file system's "No space left on device".
bool isDiskFull(const std::exception& error);

}  // namespace pel::db
