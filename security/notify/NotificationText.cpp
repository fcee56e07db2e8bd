// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/NotificationText.h"

#include <QDateTime>
#include <QStringList>

namespace pel::security {

QString detailValueText(const Json& value)
{
    if (value.is_string())
        return fromJsonString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number())
        return QString::fromStdString(value.dump());
    QStringList parts;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + detailValueText(it.value());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    for (const Json& item : value)
        parts << detailValueText(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString ntfyMessageText(NotificationEvent event, const Json& details)
{
    QStringList lines{QStringLiteral("Event: ") + enumName(event)};
    if (details.is_object()) {
        for (auto it = details.begin(); it != details.end(); ++it) {
            QString text = detailValueText(it.value());
            if (text.size() > 200)
                text = text.left(200) + QChar(0x2026);
            lines << QString::fromStdString(it.key()) + QStringLiteral(": ") + text;
        }
    }
    return lines.join(u'\n').trimmed();
}

QString notificationTimestamp(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    const qint64 micros = duration_cast<microseconds>(at.time_since_epoch()).count();
    qint64 seconds = micros / 1000000;
    qint64 fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const QString base =
        QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const QString digits = fraction % 1000 == 0 ? QStringLiteral("%1").arg(fraction / 1000, 3, 10, QChar(u'0'))
                                                : QStringLiteral("%1").arg(fraction, 6, 10, QChar(u'0'));
    return base + u'.' + digits + u'Z';
}

QByteArray smtpMessage(const QString& from, const QString& to, NotificationEvent event, const QString& timestamp,
                       const Json& details)
{
    const QString subject = QStringLiteral("PEL Notification: ") + enumName(event);
    const QString body = QStringLiteral("Event: ") + enumName(event) + QStringLiteral("\nTime: ") + timestamp +
                         QStringLiteral("\n\nDetails:\n") + QString::fromUtf8(dumpJson(details, 2));
    QString text = QStringLiteral("Subject: ") + subject + QStringLiteral("\r\nFrom: ") + from +
                   QStringLiteral("\r\nTo: ") + to +
                   QStringLiteral("\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n");
    QString lines = body;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    text += lines + QStringLiteral("\r\n");
    return text.toUtf8();
}

}  // namespace pel::security
