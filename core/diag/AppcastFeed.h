// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the release feed (an appcast: items with enclosures whose names
// carry the "sparkle:" prefix) and judging the package signature check.

#include "core/types/AppEnums.h"
#include "core/types/PelError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pel {

// A feed that is not XML.
class AppcastFormatError : public PelError {
public:
    using PelError::PelError;
};

// The Linux release the self-updater acts on.
struct AppcastRelease {
    QString url;
    std::optional<QString> version;
    std::optional<QString> signature;  // Base64 Ed25519 signature of the package
};

// Every enclosure, of every system, for the list of versions to go back to.
struct AppcastEnclosure {
    QString url;
    QString os;  // trimmed, lower case
    std::optional<QString> version;
    std::optional<QString> signature;
};

// The first qualifying Linux enclosure; none without one. Throws
// AppcastFormatError "appcast is not valid XML: ..." when the text is not XML.
std::optional<AppcastRelease> parseAppcast(const QString& xml);
// Never throws; not XML gives the empty list.
QList<AppcastEnclosure> parseAppcastEnclosures(const QString& xml);

// The 64 bytes of an Ed25519 signature written in Base64 (surrounding blanks
// allowed); none for any other text, which no package can satisfy, so the
// package need not be fetched to refuse it.
std::optional<QByteArray> decodeUpdateSignature(const QString& signature);

using SignatureVerdict = std::pair<std::optional<QString>, SignatureCheckResult>;

QString signatureCheckResultName(SignatureCheckResult result);
// What the verifier program's outcome means.
SignatureVerdict classifyOpensslResult(int exitCode, const QString& output, const QString& error);
// The sentence the user reads about a failed check.
QString signatureFailureText(SignatureCheckResult result, const std::optional<QString>& detail);

}  // namespace pel
