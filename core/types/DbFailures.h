// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The failures of the database pre-flight, apart from the other failures so
// that the database layer can include them alone.

#include "core/types/PelError.h"

#include <exception>

namespace pel {

class DbPreflightFailure : public PelError {
public:
    static inline const QString kOpenFailed = QStringLiteral("open-failed");
    static inline const QString kMigrationFailed = QStringLiteral("migration-failed");

    // `cause`: the failure behind it, when there was one.
    DbPreflightFailure(QString code, QString message, QString causeText, std::exception_ptr cause = {});
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QString& causeText() const { return m_causeText; }
    const std::exception_ptr& cause() const { return m_cause; }
    // The same failure raised again under another code (in-place encryption).
    DbPreflightFailure withCode(const QString& code) const { return {code, m_message, m_causeText, m_cause}; }

private:
    QString m_code, m_message, m_causeText;
    std::exception_ptr m_cause;
};

class DbKeyUnavailableException : public PelError {
public:
    static const QString kRefuseNewKeyMessage;
    explicit DbKeyUnavailableException(QString message = kRefuseNewKeyMessage);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace pel
