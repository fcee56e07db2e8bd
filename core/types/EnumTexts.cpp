// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/EnumTexts.h"

namespace pel {

// Maps values of four enumerations to fixed texts, file extensions and pixel widths. Each function
// is a stateless switch without a default label, so a compiler that checks enumeration switches
// can report an enumerator that has no case. In each switch one enumerator breaks out instead of
// returning; it shares the final return with numbers cast to the enumeration that match no
// enumerator.
QString serviceHealthStatusLine(ServiceHealth health)
{
    switch (health) {
        // Having no requests to judge by gets its own text, so missing data is not presented as
        // good health.
        case ServiceHealth::noRecentData:
            return QStringLiteral(
                "No recent online activity to judge. Run the connectivity self-test above for a live check.");
        case ServiceHealth::ok: return QStringLiteral("Recent requests are going through normally.");
        case ServiceHealth::unreachable:
            return QString::fromUtf8(
                "Recent requests couldn't get through. Check your internet connection — if your "
                "connection is fine, see the Service status link below.");
        case ServiceHealth::degraded: break;
    }
    return QStringLiteral(
        "Online services may be having trouble right now. See the Service status link below for updates.");
}

// The extension can differ from the value name: enumName gives "jpeg" where this gives "jpg", so
// the two are not interchangeable. An empty result means no single extension applies, and callers
// need to handle it before building a file name.
QString photoFormatExtension(PhotoFormat format)
{
    switch (format) {
        case PhotoFormat::jpeg: return QStringLiteral("jpg");
        case PhotoFormat::png: return QStringLiteral("png");
        case PhotoFormat::webp: return QStringLiteral("webp");
        case PhotoFormat::avif: return QStringLiteral("avif");
        case PhotoFormat::ico: return QStringLiteral("ico");
        case PhotoFormat::pngIconSet: break;
    }
    return QString();
}

// Shares its kinds with supportErrorMessage, so a new kind needs a case in both; otherwise one of
// them shows its general text beside a specific one.
QString supportErrorTitle(SupportErrorKind kind)
{
    switch (kind) {
        case SupportErrorKind::none: return QString();
        case SupportErrorKind::offline: return QStringLiteral("Online mode is off");
        case SupportErrorKind::rateLimited: return QStringLiteral("Limit reached");
        case SupportErrorKind::quotaExceeded: return QStringLiteral("Open ticket limit reached");
        case SupportErrorKind::invalidRequest: return QStringLiteral("Not accepted");
        case SupportErrorKind::network: return QStringLiteral("Could not reach support");
        case SupportErrorKind::serverError: return QStringLiteral("Support is having trouble");
        case SupportErrorKind::notFound: return QStringLiteral("Ticket not found");
        case SupportErrorKind::unexpected: break;
    }
    return QStringLiteral("Something went wrong");
}

// The address appears only in the final text, so the other kinds ignore the argument.
QString supportErrorMessage(SupportErrorKind kind, const QString& supportAddress)
{
    switch (kind) {
        case SupportErrorKind::none: return QString();
        case SupportErrorKind::offline:
            return QString::fromUtf8("Support tickets need online mode — enable it in Settings to submit.");
        case SupportErrorKind::rateLimited:
            return QString::fromUtf8("Too many requests for now — please try again later.");
        case SupportErrorKind::quotaExceeded:
            return QString::fromUtf8("You have too many open tickets — add a reply to an existing one instead.");
        case SupportErrorKind::invalidRequest:
            return QStringLiteral("The server rejected the report. Shorten the title or details and try again.");
        case SupportErrorKind::network: return QStringLiteral("Check your connection and try again in a bit.");
        case SupportErrorKind::serverError:
            return QStringLiteral("Support is having trouble right now. Try again later.");
        case SupportErrorKind::notFound:
            return QStringLiteral(
                "That ticket could not be found. It may have been closed; open a new ticket instead.");
        case SupportErrorKind::unexpected: break;
    }
    return QLatin1String("Something went wrong sending this. Try again; if it keeps happening, email ") +
           supportAddress + QLatin1String(" with the details below.");
}

// The -1 for fill is a marker, not a length, so it has to be tested for before any scaling: at a
// factor of 1.5 compact becomes 180, but -1 would become -1.5 and no longer be recognised.
int pelComboWidth(PelComboWidth width)
{
    switch (width) {
        case PelComboWidth::compact: return 120;
        case PelComboWidth::standard: return 200;
        case PelComboWidth::wide: return 300;
        case PelComboWidth::fill: return -1;
        case PelComboWidth::header: break;
    }
    return 240;
}

}  // namespace pel
