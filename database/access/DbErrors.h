// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// No key can be had for the database: start-up stops and shows the recovery window.
class DbKeyUnavailableException : public std::runtime_error {
public:
    explicit DbKeyUnavailableException(const QString& message)
        : std::runtime_error(("DbKeyUnavailableException: " + message).toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }
    QString toString() const { return QStringLiteral("DbKeyUnavailableException: ") + m_message; }

private:
    QString m_message;
};

// The typed failure of the pre-flight: code "open-failed" or "migration-failed".
class DbPreflightFailure : public std::runtime_error {
public:
    DbPreflightFailure(QString code, QString message, QString causeText, std::exception_ptr cause = {})
        : std::runtime_error(textForm(code, message, causeText).toStdString()),
          m_code(std::move(code)),
          m_message(std::move(message)),
          m_causeText(std::move(causeText)),
          m_cause(std::move(cause))
    {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QString& causeText() const { return m_causeText; }
    std::exception_ptr cause() const { return m_cause; }
    QString toString() const { return textForm(m_code, m_message, m_causeText); }

    static QString textForm(const QString& code, const QString& message, const QString& cause)
    {
        return QStringLiteral("DbPreflightFailure(") + code + QStringLiteral("): ") + message + QStringLiteral(" — ") +
               cause;
    }

private:
    QString m_code, m_message, m_causeText;
    std::exception_ptr m_cause;
};

// The text form of any failure, for logs and details lines.
QString errorText(const std::exception_ptr& error);
QString errorText(const std::exception& error);

}  // namespace pel::db
