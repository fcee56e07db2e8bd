// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelFailures.h"

namespace pel {

// Builds the messages of the failures a model download can end with, and keeps the parts of each
// as fields for callers that branch on them. Every constructor with parameters composes its text
// in the base initialiser, which runs before the fields take the same strings by move.
ModelChecksumMismatch::ModelChecksumMismatch(QString id, QString expected, QString actual)
    : PelError(QLatin1String("Model ") + id + QLatin1String(": expected sha256=") + expected + QLatin1String(", got ") +
               actual),
      profileId(std::move(id)),
      expectedSha256(std::move(expected)),
      actualSha256(std::move(actual))
{}

QString ModelTermsRequired::termsName(const QString& termsId)
{
    // An identifier without a known name comes back unchanged, so the message still says which
    // terms are meant.
    return termsId == QLatin1String("gemma-terms") ? QStringLiteral("Gemma Terms of Use") : termsId;
}

ModelTermsRequired::ModelTermsRequired(QString name, QString terms)
    : PelError(name + QLatin1String(" needs the ") + termsName(terms) +
               QString::fromUtf8(" accepted first. Open Settings → AI Models and download it there.")),
      profileName(std::move(name)),
      termsId(std::move(terms))
{}

ModelDownloadCancelled::ModelDownloadCancelled() : Cancelled(QStringLiteral("download cancelled")) {}

DiskSpaceException::DiskSpaceException(QString vol, FreeSpaceCheck c)
    : PelError(QLatin1String("Not enough disk space. ") + c.describe(vol)), volume(std::move(vol)), check(c)
{}

}  // namespace pel
