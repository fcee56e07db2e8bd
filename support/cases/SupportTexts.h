// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words the support screen shows for tickets and for the desk's answers.

#include "core/types/NoticeSeverity.h"
#include "support/cases/SupportCase.h"

#include <QDateTime>
#include <QString>

namespace pel {

inline const QString kSupportEmail = QStringLiteral("support@pelorin.app");

QString formatRetryAfter(qint64 seconds);
QString relativeAgeText(const QDateTime& at, const QDateTime& now);

struct SupportResultNotice {
    NoticeSeverity severity = NoticeSeverity::Success;
    QString title;
    QString text;
    std::optional<QString> details;
};
SupportResultNotice supportResultNotice(const SupportIntakeResult& result, const QString& successText);

QString supportTicketStatusLabel(const QString& status);
QString supportIssueStatusLabel(const QString& status);
QString supportCategoryLabel(const QString& category);
QString supportAuthorLabel(const QString& author);

bool isOpenSupportCase(const SupportCase& c);
bool isWaitingOnUser(const SupportCase& c);
// The line above the list, and whether it is the amber "waiting on you" form.
QString supportSummaryLine(const QList<SupportCase>& cases, bool* waiting = nullptr);
// "Bug · updated 5m ago · 2 tracked issues".
QString supportCaseSubline(const SupportCase& c, const QDateTime& now);

}  // namespace pel
