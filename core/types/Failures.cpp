// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/Failures.h"

namespace pel {

// Turns caught exceptions into text and builds the texts that the failure classes hand to
// PelError. A PelError answers with its own text form, any other standard exception with what()
// read as UTF-8.
QString errorText(const std::exception& e)
{
    if (auto* p = dynamic_cast<const PelError*>(&e))
        return p->toString();
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr& e)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null ends here as an empty text.
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        // Catching by reference keeps the dynamic type, so the other overload can still recognise
        // a PelError.
        return errorText(x);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The base is initialised before the members, so the full text is joined while the parameters
// still hold their values; only then are they moved.
DbPreflightFailure::DbPreflightFailure(QString code, QString message, QString causeText, std::exception_ptr cause)
    : PelError(QLatin1String("DbPreflightFailure(") + code + QLatin1String("): ") + message + QString::fromUtf8(" — ") +
               causeText),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_causeText(std::move(causeText)),
      m_cause(std::move(cause))
{}

const QString DbKeyUnavailableException::kRefuseNewKeyMessage = QStringLiteral(
    "Database encryption key could not be read from secure storage, but an encrypted database file already exists. "
    "Refusing to generate a new key (it would orphan the database).");

// The prefix goes into the base text only; message() returns the text without it.
DbKeyUnavailableException::DbKeyUnavailableException(QString message)
    : PelError(QLatin1String("DbKeyUnavailableException: ") + message), m_message(std::move(message))
{}

NameChoicesUnavailable::NameChoicesUnavailable()
    : PelError(QStringLiteral("PEL could not read the names you chose for shows and films, so this file was not "
                              "renamed: it would have used the service's names instead. Run it again; if it keeps "
                              "happening, restart PEL."))
{}

}  // namespace pel
