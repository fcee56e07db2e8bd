// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/NotificationText.h"

#include "security/notify/NotificationEndpoints.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace pel::security {

// Builds the texts that notifications are sent as: the ntfy message, the timestamp and the
// complete mail with its headers. ntfyMessageText() flattens each detail through the recursive
// detailValueText(), while smtpMessage() joins a ready From value with the mail date and a body
// encoded by sevenBitMailBody(). The functions share no changing state; the time is passed in, so
// the same arguments give the same text.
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
    // Details that are not an object leave the event line alone.
    if (details.is_object()) {
        for (auto it = details.begin(); it != details.end(); ++it) {
            QString text = detailValueText(it.value());
            // The limit applies to each value, not to the message: 250 characters become 200 and
            // an ellipsis.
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
    // Division rounds toward zero, so a time before 1970 leaves a negative fraction. One
    // microsecond before the epoch gives 0 and -1, corrected to second -1 and fraction 999999.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const QString base =
        QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Whole milliseconds are written with three digits, anything finer with six: 250000 gives
    // ".250" and 250001 gives ".250001".
    const QString digits = fraction % 1000 == 0 ? QStringLiteral("%1").arg(fraction / 1000, 3, 10, QChar(u'0'))
                                                : QStringLiteral("%1").arg(fraction, 6, 10, QChar(u'0'));
    return base + u'.' + digits + u'Z';
}

QString mailDate(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    // floor() rounds down before the epoch too, where a plain cast would round up toward zero.
    const QDateTime utc =
        QDateTime::fromSecsSinceEpoch(duration_cast<seconds>(floor<seconds>(at).time_since_epoch()).count(), Qt::UTC);
    // Mail dates need English day and month names, so the C locale is used whatever the user's
    // language is.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

MailBody sevenBitMailBody(const QString& text)
{
    QString normalised = text;
    // CRLF must be replaced first; otherwise its CR would become a second line break.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    const QList<QByteArray> lines = normalised.toUtf8().split('\n');
    bool plain = true;
    for (const QByteArray& line : lines) {
        // A mail line may hold 998 bytes besides its CRLF. One line that is too long, or one byte
        // outside tab and printable ASCII, switches the whole body to quoted-printable.
        if (line.size() > 998)
            plain = false;
        for (char c : line)
            if (uchar(c) > 126 || (uchar(c) < 32 && c != '\t'))
                plain = false;
    }
    if (plain)
        return {"7bit", lines.join("\r\n")};

    // RFC 2045 6.7: at most 76 characters a line, "=" ending a soft break.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray& line = lines[l];
        qsizetype column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line[i]);
            const bool last = i + 1 == line.size();
            // "=" starts an escape and so must be escaped itself. A space or tab at the end of a
            // line is encoded because mail relays may strip it there.
            const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            const qsizetype width = literal ? 1 : 3;
            // Room for the piece and, unless it ends the line, a soft break.
            if (column + width > (last ? 76 : 75)) {
                out += "=\r\n";
                column = 0;
            }
            // Appended in place, with no text of its own per byte, so that a
            // long body stays cheap to encode.
            if (literal) {
                out += char(c);
            } else {
                // The upper four bits give the first digit and the lower four the second: byte
                // 0xE9 becomes "=E9".
                out += '=';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            column += width;
        }
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return {"quoted-printable", out};
}

QString mailboxHeader(const QString& displayName, const QString& address)
{
    QString name;
    // Dropping control characters, line breaks among them, keeps the name on one header line.
    for (const QChar c : displayName)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control)
            name += c;
    // A name past 64 characters is cut there: the From line stays well under
    // the 998 bytes a mail line may hold.
    name = name.simplified();
    if (name.size() > 64) {
        // If the 64th unit is the first half of a surrogate pair, the cut moves to 63 so that the
        // pair is not split.
        name.truncate(name[63].isHighSurrogate() ? 63 : 64);
        name = name.trimmed();
    }
    if (name.isEmpty())
        name = kSmtpDefaultSenderName;
    const auto isAtom = [](QChar c) {
        static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || specials.contains(c));
    };
    // Three forms follow from these flags: a non-ASCII name is encoded, one made of atoms and
    // spaces stands bare, and any other, such as Home (PEL), is quoted.
    bool ascii = true, bare = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            ascii = false;
        else if (c != u' ' && !isAtom(c))
            bare = false;
    }
    QString phrase;
    if (!ascii) {
        // Encoded words of at most 75 characters each, cut between characters.
        QByteArray chunk;
        const auto flush = [&] {
            if (chunk.isEmpty())
                return;
            if (!phrase.isEmpty())
                phrase += u' ';
            phrase += QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
            chunk.clear();
        };
        for (qsizetype i = 0; i < name.size(); ++i) {
            // A surrogate pair is taken as one piece, so each encoded word decodes on its own.
            const qsizetype width = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const QByteArray bytes = name.mid(i, width).toUtf8();
            // 45 bytes become 60 Base64 characters; with the 12 of the frame that makes 72, below
            // the limit of 75.
            if (chunk.size() + bytes.size() > 45)
                flush();
            chunk += bytes;
            i += width - 1;
        }
        flush();
    } else if (bare) {
        phrase = name;
    } else {
        phrase = u'"';
        for (const QChar c : name) {
            // Inside quotes these two characters need a backslash, or they would end the quoted
            // name or swallow the next character.
            if (c == u'"' || c == u'\\')
                phrase += u'\\';
            phrase += c;
        }
        phrase += u'"';
    }
    return phrase + QStringLiteral(" <") + address + u'>';
}

// `from` must be a finished header value, as mailboxHeader() returns it, and `messageId` comes
// without angle brackets, which are added here.
QByteArray smtpMessage(const QString& from, const QString& to, NotificationEvent event,
                       std::chrono::system_clock::time_point at, const Json& details, const QString& messageId)
{
    const QString subject = QStringLiteral("PEL Notification: ") + enumName(event);
    const QString body = QStringLiteral("Event: ") + enumName(event) + QStringLiteral("\nTime: ") +
                         notificationTimestamp(at) + QStringLiteral("\n\nDetails:\n") +
                         QString::fromUtf8(dumpJson(details, 2));
    const MailBody encoded = sevenBitMailBody(body);
    const QString head = QStringLiteral("Date: ") + mailDate(at) + QStringLiteral("\r\nFrom: ") + from +
                         QStringLiteral("\r\nTo: ") + to + QStringLiteral("\r\nSubject: ") + subject +
                         QStringLiteral("\r\nMessage-ID: <") + messageId +
                         QStringLiteral(
                             ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8"
                             "\r\nContent-Transfer-Encoding: ") +
                         QString::fromLatin1(encoded.encoding) + QStringLiteral("\r\n\r\n");
    // The head already ends with the empty line that separates it from the body; the encoded body
    // has no final line break, so it is added here.
    return head.toUtf8() + encoded.text + "\r\n";
}

}  // namespace pel::security
