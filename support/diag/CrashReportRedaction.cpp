// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/CrashReportRedaction.h"

#include <QRegularExpression>

namespace pel {

namespace {

// Removes identifying details from a crash event before it is sent. redactCrashReportEvent blanks
// the machine name and breadcrumbs and passes each exception text to scrubCrashReportPaths, which
// finds paths by pattern and has replaceEach swap them for the marker built here. The marker keeps
// a short file extension, which helps diagnosis without showing the folder or name.
QString pathMarker(const QString& match)
{
    const int dot = int(match.lastIndexOf(u'.'));
    const int slash = int(std::max(match.lastIndexOf(u'/'), match.lastIndexOf(u'\\')));
    // The dot must follow the last slash, with at most five characters after it; the difference
    // counts the dot as well. "/mnt/tv/film.mkv" gives 16 - 12 = 4 and becomes "<path.mkv>", while
    // "/mnt/a.b/film" becomes "<path>".
    if (dot < 0 || slash > dot || match.size() - dot > 6)
        return QStringLiteral("<path>");
    return QStringLiteral("<path") + match.mid(dot) + u'>';
}

// The replacement depends on the matched text, so the result is pieced together from the gaps
// between matches and a marker for each.
QString replaceEach(const QString& text, const QRegularExpression& pattern)
{
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += pathMarker(m.captured());
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

}  // namespace

std::optional<QString> scrubCrashReportPaths(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return text;
    static const QStringList starts{QStringLiteral(R"((?<![A-Za-z])[A-Za-z]:[\\/])"), QStringLiteral(R"(\\\\)"),
                                    QStringLiteral(R"(/(?:home|media|mnt|srv|Users|var|tmp)/)")};
    static const QList<QPair<QRegularExpression, QRegularExpression>> patterns = [] {
        QList<QPair<QRegularExpression, QRegularExpression>> out;
        for (const QString& s : starts)
            out.append({QRegularExpression(s + QStringLiteral(R"([^"'\n]*?\.[A-Za-z0-9]{2,5}(?=[\s"',;)\]]|$))")),
                        QRegularExpression(s + QStringLiteral(R"([^\s"']*)"))});
        return out;
    }();
    QString out = *text;
    for (const auto& [withExtension, rest] : patterns) {
        // This pattern must run first because it allows spaces: "/mnt/my film.mkv" becomes
        // "<path.mkv>". The second stops at a space and would leave "film.mkv" behind. Markers
        // contain no path start, so they are not matched again.
        out = replaceEach(out, withExtension);
        out = replaceEach(out, rest);
    }
    return out;
}

// Works on a copy and returns nothing when the event has an unexpected shape or something throws,
// so send posts no half-scrubbed event.
std::optional<Json> redactCrashReportEvent(const Json& event)
{
    try {
        if (!event.is_object())
            return std::nullopt;
        Json out = event;
        out["server_name"] = "<redacted>";
        out["breadcrumbs"] = Json::array();
        if (out.contains("exception") && out["exception"].is_object() && out["exception"].contains("values")) {
            Json& values = out["exception"]["values"];
            if (!values.is_array())
                return std::nullopt;
            for (Json& e : values) {
                // Entries without a text value are kept as they are, since there is no message to
                // scrub.
                if (!e.is_object() || !e.contains("value") || !e["value"].is_string())
                    continue;
                const std::optional<QString> scrubbed =
                    scrubCrashReportPaths(QString::fromStdString(e["value"].get<std::string>()));
                e["value"] = scrubbed->toStdString();
            }
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace pel
