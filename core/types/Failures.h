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

// --- media servers ---

class MediaServerError : public PelError {
public:
    // How a read failed; decides the plain reason.
    enum class Cause {
        certificateRejected,
        errorAnswer,
        cancelled,
        connectionFailed,
        otherHttpFailure,
        timedOut,
        notHttp
    };

    MediaServerError(QString serverKind, QString what, QString reason, std::optional<int> httpStatus = std::nullopt);
    // Reason from the failure; `httpStatus` counts only for an error answer.
    static MediaServerError fromCause(const QString& serverKind, const QString& what, Cause cause,
                                      std::optional<int> httpStatus = std::nullopt);
    static QString reasonFor(Cause cause, std::optional<int> httpStatus);
    // "Plex", "Jellyfin", "Emby", "Tautulli", or the kind text itself.
    static QString serverName(const QString& serverKind);

    const QString& serverKind() const { return m_serverKind; }
    const QString& whatRead() const { return m_what; }  // what was being read
    const QString& reason() const { return m_reason; }
    const std::optional<int>& httpStatus() const { return m_httpStatus; }

private:
    QString m_serverKind, m_what, m_reason;
    std::optional<int> m_httpStatus;
};

class ServerAuthRejectedError : public PelError {
public:
    explicit ServerAuthRejectedError(QString message);
    const QString& message() const { return m_message; }
    // Tautulli's message names the API key (any letter case).
    static bool mentionsApiKey(const QString& serverMessage);

private:
    QString m_message;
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

class ModelDownloadCancelled : public PelError {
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

class TrashMoveException : public PelError {
public:
    // `reason`: the OS message of a file-system failure when it has one, else the
    // failure's own message, or the text form of any other failure.
    TrashMoveException(QString path, QString reason);
    QString path, reason;
};

class PictureRenderCancelled : public PelError {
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

class LaneWaitCancelled : public PelError {
public:
    explicit LaneWaitCancelled(QString stepKind);
    QString stepKind;
};

}  // namespace pel
