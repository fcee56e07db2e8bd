// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Support tickets as the support desk sends them and as the local cache keeps them.

#include "core/json/Json.h"
#include "core/types/NetworkEnums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct SupportCaseIssue {
    QString summary;
    QString kind = QStringLiteral("question");
    QString status = QStringLiteral("open");
    std::optional<QString> ghIssueRef;
};

struct SupportCaseResponse {
    QString body;
    QString author = QStringLiteral("user");
    QDateTime createdAt;
};

struct SupportCase {
    QString caseId;
    QString title;
    QString category = QStringLiteral("bug");
    QString status = QStringLiteral("open");
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<SupportCaseIssue> issues;
    QList<SupportCaseResponse> responses;

    // Throws PelError when a present value has the wrong type; `now` fills missing times.
    static SupportCase fromJson(const Json& object, const QDateTime& now);
    Json toJson() const;
    // The newest reply not written here; of equal times the earlier one.
    std::optional<QDateTime> latestSupportReplyAt() const;
};

struct SupportStatusResult {
    bool ok = false;
    SupportErrorKind kind = SupportErrorKind::unexpected;
    QList<SupportCase> cases;
    std::optional<QString> details;
};

struct SupportIntakeResult {
    bool ok = false;
    SupportErrorKind kind = SupportErrorKind::unexpected;
    std::optional<QString> message;
    std::optional<int> retryAfter;
    std::optional<QString> caseId;
    std::optional<QString> details;
};

}  // namespace pel
