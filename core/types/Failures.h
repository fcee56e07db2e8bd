// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Failures that callers branch on. Each prints exactly its text form.

#include "core/types/BackupEnums.h"
#include "core/types/DbFailures.h"
#include "core/types/FreeSpaceCheck.h"
#include "core/types/PelError.h"

#include <optional>

namespace pel {

// --- start-up and database: core/types/DbFailures.h ---

// --- naming ---

class NameChoicesUnavailable : public PelError {
public:
    NameChoicesUnavailable();
};

// --- metadata service ---

// Details of an error answer of the metadata service.
struct ProxyErrorInfo {
    QString code;
    bool retryable = false;
    std::optional<QString> userMessage;
    std::optional<QString> incident;
    std::optional<qint64> retryAfterSec;
    std::optional<int> httpStatus;
    std::optional<QString> detail;  // technical description of a transport failure
    friend bool operator==(const ProxyErrorInfo&, const ProxyErrorInfo&) = default;
};

class ProxyException : public PelError {
public:
    static inline const QString kOffline = QStringLiteral("offline");
    static inline const QString kCircuitOpen = QStringLiteral("circuit_open");
    static inline const QString kBadResponse = QStringLiteral("bad_response");
    static inline const QString kAuthUnavailable = QStringLiteral("auth_unavailable");
    static inline const QString kUnknownError = QStringLiteral("unknown_error");
    static inline const QString kUnauthorized = QStringLiteral("unauthorized");
    static inline const QString kNotFound = QStringLiteral("not_found");
    static inline const QString kQueryHasNoLetters = QStringLiteral("query_has_no_letters");

    ProxyException(QString code, QString message, std::optional<ProxyErrorInfo> info = std::nullopt);
    static ProxyException offline();
    static ProxyException circuitOpen();
    static ProxyException authUnavailable();
    static ProxyException badResponse(int httpStatus, const QString& answerType);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<ProxyErrorInfo>& info() const { return m_info; }

private:
    QString m_code, m_message;
    std::optional<ProxyErrorInfo> m_info;
};

// --- speech models ---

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

// --- files, pictures, storage, work slots ---

class DiskSpaceException : public PelError {
public:
    DiskSpaceException(QString volume, FreeSpaceCheck check);
    QString volume;
    FreeSpaceCheck check;
};

class PictureRenderCancelled : public Cancelled {
public:
    PictureRenderCancelled();
};

class HdrNeedsGpuEncoder : public PelError {
public:
    HdrNeedsGpuEncoder();
};

class BackupBusy : public PelError {
public:
    explicit BackupBusy(BackupActivity running);
    BackupActivity activity;
};

class LaneWaitCancelled : public Cancelled {
public:
    explicit LaneWaitCancelled(QString stepKind);
    QString stepKind;
};

}  // namespace pel
