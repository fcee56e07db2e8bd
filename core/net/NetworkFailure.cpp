// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/NetworkFailure.h"

#include "core/net/HttpTransportError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace pel::net {

namespace {
// Turns a caught failure, held as an exception_ptr, into a coarse kind or a short text by
// rethrowing it and sorting it by its catch clauses. Both functions accept a null pointer and let
// none of the rethrown exceptions out. Failures other than transport errors are named by their
// demangled type without its namespaces, so pel::net::HttpAddressRefused reads as
// "HttpAddressRefused".
QString shortTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}
}  // namespace

NetworkFailureKind classifyNetworkFailure(const std::exception_ptr& error)
{
    if (!error)
        return NetworkFailureKind::unexpected;
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& e) {
        using Type = HttpTransportError::Type;
        switch (e.type()) {
            case Type::connectionTimeout:
            case Type::sendTimeout:
            case Type::receiveTimeout:
            case Type::connectionError: return NetworkFailureKind::connection;
            case Type::badCertificate: return NetworkFailureKind::insecure;
            case Type::badResponse:
                // Without a response the status counts as 0. So 503 is serverError, while 404 or a
                // missing status is unexpected.
                return e.status().value_or(0) >= 500 ? NetworkFailureKind::serverError : NetworkFailureKind::unexpected;
            case Type::cancelled:
            case Type::unknown: return NetworkFailureKind::unexpected;
        }
    } catch (...) {
    }
    // Exceptions of other types, HttpAddressRefused among them, end up here.
    return NetworkFailureKind::unexpected;
}

QString describeNetworkFailure(const std::exception_ptr& error)
{
    QString text;
    if (!error)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& e) {
        text = QStringLiteral("request ") + HttpTransportError::typeName(e.type());
        if (e.status())
            text += QStringLiteral(", HTTP ") + QString::number(*e.status());
        if (!e.underlying().isEmpty())
            text += QStringLiteral(", ") + e.underlying();
    } catch (const std::exception& e) {
        // typeid on the reference gives the thrown type, not std::exception. The exception's own
        // message is left out because it has not been through the redaction.
        text = shortTypeName(typeid(e));
    } catch (...) {
        text = QStringLiteral("unknown");
    }
    // The mark comes on top of the 240 characters, so a shortened text has 241.
    if (text.size() > 240)
        text = text.left(240) + QStringLiteral("…");
    return text;
}

}  // namespace pel::net
