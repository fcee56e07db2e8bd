// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/ErrorJournal.h"

#include "core/json/Json.h"
#include "core/net/HttpTransportError.h"
#include "core/text/TextSanitizer.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"

#include <QRegularExpression>

namespace pel {

// Keeps a capped list of recent errors in one preference and prepares what goes into it.
// recordActionError() builds the message, kind and source location from an exception and hands
// them to append(), which cleans the text, adds the entry at the end and stores the whole list
// again. Nothing is cached: append() and read() both parse the stored text each time.
ErrorJournal::ErrorJournal(std::shared_ptr<PreferencesAccess> preferences, std::function<QDateTime()> nowUtc)
    : m_preferences(std::move(preferences)),
      m_now(nowUtc ? std::move(nowUtc) : [] { return QDateTime::currentDateTimeUtc(); })
{}

void ErrorJournal::append(const QString& message, const QString& source, const QString& code, const QString& incident,
                          const QString& where)
{
    if (!m_preferences)
        return;
    try {
        Json list = Json::array();
        // Text that is missing or not a JSON array gives an empty list, and elements that are not
        // objects are left out, so the store below replaces damaged content with a clean list.
        if (const auto stored = kSettingKey.stored(*m_preferences))
            if (auto parsed = parseJson(*stored); parsed && parsed->is_array())
                for (Json& element : *parsed)
                    if (element.is_object())
                        list.push_back(std::move(element));
        Json entry = Json::object();
        entry["ts"] = m_now().toUTC().toString(Qt::ISODateWithMs);
        entry["source"] = source;
        if (!code.isEmpty())
            entry["code"] = code;
        if (!incident.isEmpty())
            entry["incident"] = incident;
        entry["message"] = journalMessageScrub(message);
        // Only addresses are redacted here. journalMessageScrub() would also replace file paths,
        // and the source location is one.
        if (!where.isEmpty())
            entry["where"] = net::redactUrlsInText(where);
        list.push_back(std::move(entry));
        // New entries go to the end, so the oldest are at the front: with 50 stored, the 51st
        // pushes out the first.
        while (list.size() > size_t(kMaxEntries))
            list.erase(list.begin());
        kSettingKey.storeLater(*m_preferences, QString::fromUtf8(dumpJson(list, -1)));
    } catch (...) {
    }
}

QList<Json> ErrorJournal::read(const PreferencesAccess* preferences)
{
    QList<Json> out;
    if (!preferences)
        return out;
    try {
        const auto stored = kSettingKey.stored(*preferences);
        if (!stored || stored->isEmpty())
            return out;
        if (auto parsed = parseJson(*stored); parsed && parsed->is_array())
            for (Json& element : *parsed)
                if (element.is_object())
                    out.append(std::move(element));
    } catch (...) {
        // A failure halfway gives no entries rather than part of the list.
        out.clear();
    }
    return out;
}

QString journalMessageScrub(const QString& message)
{
    // Addresses come first, while they are still whole; the shortening in the second step could
    // cut one in the middle.
    return logSafeText(net::redactUrlsInText(message));
}

std::optional<QString> formatStackWhere(const std::optional<QString>& trace)
{
    if (!trace)
        return std::nullopt;
    // A frame of the program's own sources: a path through one of its top folders, with a line.
    static const QRegularExpression frame(QStringLiteral(
        "(?:^|[\\s(/])((?:app|core|database|library|naming|servers|views|media|subtitles|pipelines|jobs|security|"
        "support)/[^\\s:()]+\\.(?:cpp|h)):(\\d+)"));
    QStringList found;
    // Matches keep the order of the trace, and the search stops at three. A frame
    // "/src/jobs/backup/X.cpp:12" gives "jobs/backup/X.cpp:12": the folder must follow a slash,
    // blank, bracket or the start of the text, and a line number is required.
    for (auto it = frame.globalMatch(*trace); it.hasNext() && found.size() < 3;) {
        const QRegularExpressionMatch m = it.next();
        found << m.captured(1) + QLatin1Char(':') + m.captured(2);
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.join(QStringLiteral(" < "));
}

QString errorKindName(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the type behind the pointer is found. A null pointer skips it and ends
        // as "unexpected", like any exception that is not a transport error.
        if (error)
            std::rethrow_exception(error);
    } catch (const net::HttpTransportError& e) {
        using Type = net::HttpTransportError::Type;
        if (e.type() == Type::badCertificate)
            return QStringLiteral("insecure");
        // A 503 is "serverError"; a 404 or a response without a status falls through to
        // "unexpected".
        if (e.type() == Type::badResponse && e.status().value_or(0) >= 500)
            return QStringLiteral("serverError");
        if (e.type() == Type::badResponse || e.type() == Type::cancelled || e.type() == Type::unknown)
            return QStringLiteral("unexpected");
        // Every transport type not named above lands here, so a new one counts as "connection"
        // until it gets its own case.
        return QStringLiteral("connection");
    } catch (...) {
    }
    return QStringLiteral("unexpected");
}

void recordActionError(ErrorJournal* journal, const QString& what, const std::exception_ptr& error,
                       const std::optional<QString>& trace)
{
    if (!journal)
        return;
    // When the trace names no source of the program the location is empty, and append() leaves
    // "where" out.
    journal->append(what + QStringLiteral(": ") + errorText(error), QStringLiteral("action"), errorKindName(error), {},
                    formatStackWhere(trace).value_or(QString()));
}

}  // namespace pel
