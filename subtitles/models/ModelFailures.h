// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Failures of getting a speech model that its callers branch on. Each prints
// exactly its text form.

#include "core/types/FreeSpaceCheck.h"
#include "core/types/PelError.h"

namespace pel {

class ModelChecksumMismatch : public PelError {
public:
    static inline const QString kStatusText = QStringLiteral("sha256 mismatch — file deleted, please retry");
    ModelChecksumMismatch(QString profileId, QString expectedSha256, QString actualSha256);
    QString profileId, expectedSha256, actualSha256;
};

class ModelTermsRequired : public PelError {
public:
    ModelTermsRequired(QString profileName, QString termsId);
    static QString termsName(const QString& termsId);
    QString profileName, termsId;
};

class ModelDownloadCancelled : public Cancelled {
public:
    ModelDownloadCancelled();
};

class DiskSpaceException : public PelError {
public:
    DiskSpaceException(QString volume, FreeSpaceCheck check);
    QString volume;
    FreeSpaceCheck check;
};

}  // namespace pel
