// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts that notifications carry: a detail value's text form, the ntfy
// message, the mail and the time stamp.

#include "core/json/Json.h"
#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"

#include <QString>

#include <chrono>

namespace pel::security {

// A text as it is, null as "null", true/false, numbers in decimal, a map as
// "{key: value, ...}" and a list as "[a, b]".
QString detailValueText(const Json& value);

// "Event: <wire name>" and one "key: value" line per detail, each value cut
// to 200 characters and an ellipsis.
QString ntfyMessageText(NotificationEvent event, const Json& details);

// UTC, ISO 8601 with three fraction digits, six when the microseconds are not zero.
QString notificationTimestamp(std::chrono::system_clock::time_point at);

// RFC 5322 date, English names and UTC: "Sat, 01 Mar 2025 18:04:05 +0000".
QString mailDate(std::chrono::system_clock::time_point at);

// The body in 7-bit form: as it is when it is ASCII in lines of at most 998
// bytes, else quoted-printable. The transport cannot announce an 8-bit body
// (BODY=8BITMIME), so none is ever sent.
struct MailBody {
    QByteArray encoding;  // "7bit" or "quoted-printable"
    QByteArray text;      // CR LF lines
};
MailBody sevenBitMailBody(const QString& text);

// An RFC 5322 mailbox for From: "Name <address>". The name stays bare when it
// is words of plain atom characters, is quoted (with \\ before " and \\) when it
// holds any other printable ASCII, and is an RFC 2047 encoded word when it holds
// anything else; line breaks and control characters are dropped, and a name
// left empty is kSmtpDefaultSenderName.
QString mailboxHeader(const QString& displayName, const QString& address);

// The whole mail as sent after DATA: headers, a blank line and the body,
// every line ending in CR LF (the transport adds the dot-stuffing).
// `messageId` is the part inside the angle brackets.
// `from` is the whole From value (mailboxHeader).
QByteArray smtpMessage(const QString& from, const QString& to, NotificationEvent event,
                       std::chrono::system_clock::time_point at, const Json& details, const QString& messageId);

}  // namespace pel::security
