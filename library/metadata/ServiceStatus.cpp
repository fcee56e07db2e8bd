// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/ServiceStatus.h"

#include "core/types/Enum.h"

#include <QSet>
#include <QTimeZone>

namespace pel {

namespace {

// Turns the service-status JSON into a bounded, cleaned snapshot and answers questions from it.
// `parseServiceStatus` checks the schema and version, then sends ids, times and texts through the
// cleaning functions; a bad component or window is left out while the rest is kept. On the
// snapshot, `activeMaintenanceFor` picks a window from the merged lists, and `serviceNoticeFor`
// combines that with the component's state into one sentence, using `formatUntil` for the end
// time. No clock is read here: callers pass the current time in.
constexpr int kMaxComponents = 20;
constexpr int kMaxWindows = 20;
constexpr int kMaxWindowComponents = 10;

// Several ranges lie above 0xFFFF, so the caller must join surrogate pairs first; a single UTF-16
// unit could never match them.
bool isEmojiOrInvisible(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F);
}

std::optional<MaintenanceWindow> readWindow(const Json& w)
{
    if (!w.is_object())
        return std::nullopt;
    MaintenanceWindow out;
    const auto id = cleanStatusId(w.contains("id") ? w["id"] : Json());
    const auto starts = parseStatusTime(w.contains("starts_at") ? w["starts_at"] : Json());
    const auto ends = parseStatusTime(w.contains("ends_at") ? w["ends_at"] : Json());
    // An id, both times and an end strictly after the start are required, so a window of zero
    // length is rejected. Title and message are optional and end up empty when absent.
    if (!id || !starts || !ends || !(*ends > *starts))
        return std::nullopt;
    out.id = *id;
    out.startsAt = *starts;
    out.endsAt = *ends;
    out.title = cleanStatusText(w.contains("title") ? w["title"] : Json(), 120);
    out.message = cleanStatusText(w.contains("message") ? w["message"] : Json(), 300);
    if (const auto it = w.find("components"); it != w.end() && it->is_array())
        for (const Json& c : *it) {
            if (out.components.size() >= kMaxWindowComponents)
                break;
            // Ids that clean down to nothing are skipped, and so are repeats. Neither uses up a
            // place under the limit.
            if (const auto cid = cleanStatusId(c); cid && !out.components.contains(*cid))
                out.components << *cid;
        }
    return out;
}

QList<MaintenanceWindow> readWindows(const Json& maintenance, const char* key)
{
    QList<MaintenanceWindow> out;
    if (!maintenance.is_object())
        return out;
    const auto it = maintenance.find(key);
    if (it == maintenance.end() || !it->is_array())
        return out;
    for (const Json& w : *it) {
        // The limit counts accepted windows, not entries read: of 25 entries with 5 unreadable
        // ones, all 20 good ones are kept.
        if (out.size() >= kMaxWindows)
            break;
        if (auto window = readWindow(w))
            out.append(std::move(*window));
    }
    return out;
}

}  // namespace

// Characters outside the allowed set are removed, not replaced, so "api proxy!" becomes
// "apiproxy". The first cut bounds the work and the second, after filtering, bounds the result to
// 64. Code that looks up a component must use the cleaned form of its id.
std::optional<QString> cleanStatusId(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = fromJson(value).left(256);
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
            u == '-')
            out.append(c);
    }
    out.truncate(64);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QDateTime> parseStatusTime(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = fromJson(value);
    if (text.isEmpty() || text.size() > 40)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    // Stored times are in UTC whatever offset the text had: 12:00 with +02:00 becomes 10:00. This
    // lets windows be compared with the `nowUtc` arguments.
    return t.toUTC();
}

QString cleanStatusText(const Json& value, int limit)
{
    if (!value.is_string())
        return {};
    QString text = fromJson(value);
    // Bounds the loop for very long input while leaving room for characters that will be dropped.
    // A limit of 120 reads at most 480 UTF-16 units.
    if (text.size() > 4 * limit)
        text.truncate(4 * limit);
    // One pass over code points: blanks folded, unwanted characters dropped,
    // and the code points kept counted so the cut needs no second pass.
    QString out;
    out.reserve(text.size());
    // A run of blanks is only remembered here and written as one space when a kept character
    // follows. Leading and trailing blanks therefore vanish: "  a \n b " becomes "a b".
    bool pendingBlank = false;
    int points = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && points <= limit; ++i) {
        char32_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        // This must come before the control-character test below, which would drop these
        // characters and join the words: "a\tb" has to become "a b", not "ab".
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            c = ' ';
        const bool drop = (c < 0x20 && c != ' ') || c == 0x7F || isEmojiOrInvisible(c);
        if (!drop) {
            if (QChar::isSpace(c)) {
                pendingBlank = !out.isEmpty();
            } else {
                if (pendingBlank) {
                    out.append(u' ');
                    ++points;
                    pendingBlank = false;
                }
                if (points >= limit) {
                    // Going past the limit records that more text was waiting, which makes the cut
                    // below run.
                    ++points;
                    break;
                }
                if (pair) {
                    out.append(text[i]);
                    out.append(text[i + 1]);
                } else {
                    out.append(QChar(char16_t(c)));
                }
                ++points;
            }
        }
        // The low half is skipped even when the pair was dropped; otherwise the next round would
        // treat it as a character of its own.
        if (pair)
            ++i;
    }
    // The separating space is added before the limit is tested, so the output can be one code
    // point too long. With limit 2, "ab c" has become "ab " here and is cut to "ab". With limit 3
    // the space survives the cut and the final trim removes it.
    if (points > limit) {
        // Cut at `limit` code points.
        qsizetype units = 0;
        // A surrogate pair is two units but one code point, so the cut never lands inside a pair.
        for (int p = 0; p < limit && units < out.size(); ++p)
            units += out[units].isHighSurrogate() && units + 1 < out.size() ? 2 : 1;
        out.truncate(units);
    }
    return out.trimmed();
}

std::optional<ServiceStatusSnapshot> parseServiceStatus(const Json& document)
{
    if (!document.is_object())
        return std::nullopt;
    const auto schema = document.find("schema");
    const auto version = document.find("version");
    // Presence and type are tested before each value is read, and the order of the conditions
    // matters for that. The version must be the integer 1; the string "1" is refused. Only these
    // checks reject the whole document.
    if (schema == document.end() || !schema->is_string() || schema->get<std::string>() != "pel-service-status" ||
        version == document.end() || !version->is_number_integer() || version->get<qint64>() != 1)
        return std::nullopt;
    ServiceStatusSnapshot out;
    out.generatedAt = parseStatusTime(document.contains("generated_at") ? document["generated_at"] : Json());
    if (const auto overall = document.find("overall"); overall != document.end() && overall->is_string()) {
        const std::string o = overall->get<std::string>();
        // A word not in this list becomes `unknown` instead of failing the document, so new states
        // can appear without breaking the parse.
        out.overall = o == "operational"   ? OverallStatus::operational
                      : o == "degraded"    ? OverallStatus::degraded
                      : o == "outage"      ? OverallStatus::outage
                      : o == "maintenance" ? OverallStatus::maintenance
                                           : OverallStatus::unknown;
    }
    if (const auto components = document.find("components"); components != document.end() && components->is_array())
        for (const Json& c : *components) {
            if (out.components.size() >= kMaxComponents)
                break;
            if (!c.is_object())
                continue;
            const auto id = cleanStatusId(c.contains("id") ? c["id"] : Json());
            if (!id)
                continue;
            // A component with a missing or unfamiliar status is still listed, as `unknown`. Only
            // one without a usable id is skipped.
            ServiceComponent component{*id, ComponentStatus::unknown};
            if (const auto st = c.find("status"); st != c.end() && st->is_string()) {
                const std::string s = st->get<std::string>();
                component.status = s == "up"            ? ComponentStatus::up
                                   : s == "slow"        ? ComponentStatus::slow
                                   : s == "down"        ? ComponentStatus::down
                                   : s == "maintenance" ? ComponentStatus::maintenance
                                                        : ComponentStatus::unknown;
            }
            out.components.append(component);
        }
    if (const auto m = document.find("maintenance"); m != document.end() && m->is_object()) {
        out.activeMaintenance = readWindows(*m, "active");
        out.upcomingMaintenance = readWindows(*m, "upcoming");
    }
    return out;
}

QList<MaintenanceWindow> maintenanceWindows(const ServiceStatusSnapshot& snapshot)
{
    QList<MaintenanceWindow> out;
    QSet<QString> ids;
    // Active windows come first, so when an id stands in both lists the active copy is the one
    // kept.
    for (const auto* list : {&snapshot.activeMaintenance, &snapshot.upcomingMaintenance})
        for (const MaintenanceWindow& w : *list)
            if (!ids.contains(w.id)) {
                ids.insert(w.id);
                out.append(w);
            }
    return out;
}

std::optional<MaintenanceWindow> activeMaintenanceFor(const ServiceStatusSnapshot& snapshot, const QDateTime& nowUtc,
                                                      const QString& componentId)
{
    std::optional<MaintenanceWindow> best;
    for (const MaintenanceWindow& w : maintenanceWindows(snapshot)) {
        // The start is included and the end is not: a window from 10:00 to 11:00 applies at 10:00
        // but no longer at 11:00. The times decide, not the list a window came from, so an
        // upcoming window takes effect once its start arrives.
        if (!(w.startsAt <= nowUtc && nowUtc < w.endsAt))
            continue;
        if (!w.components.isEmpty() && !w.components.contains(componentId))
            continue;
        // Among overlapping windows the one ending last wins, so the notice does not promise an
        // end while another window still runs.
        if (!best || w.endsAt > best->endsAt)
            best = w;
    }
    return best;
}

std::optional<ServiceComponent> componentById(const ServiceStatusSnapshot& snapshot, const QString& id)
{
    // The first match wins; the parser does not remove repeated component ids.
    for (const ServiceComponent& c : snapshot.components)
        if (c.id == id)
            return c;
    return std::nullopt;
}

bool isStatusFresh(const ServiceStatusSnapshot& snapshot, const QDateTime& nowUtc)
{
    // A snapshot without a generation time is never fresh. One generated at 12:00:00 is still
    // fresh at 14:00:00, as the limit is inclusive.
    return snapshot.generatedAt && snapshot.generatedAt->secsTo(nowUtc) <= 2 * 3600;
}

std::optional<QString> serviceNoticeFor(const std::optional<ServiceStatusSnapshot>& snapshot,
                                        const QString& componentId, const QDateTime& now)
{
    if (!snapshot)
        return std::nullopt;
    // Maintenance is checked first and without a freshness test, because a window carries its own
    // start and end. The component state below has no such bounds and is used only from a fresh
    // snapshot. `slow` and `unknown` give no notice.
    if (const auto window = activeMaintenanceFor(*snapshot, now.toUTC(), componentId))
        return QStringLiteral("Lookups are paused for maintenance ") +
               formatUntil(window->endsAt.toLocalTime(), now.toLocalTime()) + u'.';
    if (isStatusFresh(*snapshot, now.toUTC()))
        if (const auto c = componentById(*snapshot, componentId);
            c && (c->status == ComponentStatus::down || c->status == ComponentStatus::maintenance))
            return QStringLiteral("Lookups are having trouble on our side right now. PEL will try again later.");
    return std::nullopt;
}

QString clockText12h(const QDateTime& time)
{
    const int h = time.time().hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1, so 00:05 reads "12:05 AM" and 12:05 reads
    // "12:05 PM".
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return QString::number(h12) + u':' + QStringLiteral("%1").arg(time.time().minute(), 2, 10, QLatin1Char('0')) +
           (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString shortDateText(const QDateTime& time)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The time must be valid, since an invalid date has month 0 and there is no table entry for
    // it. Month names stay English in every locale.
    return QString::fromLatin1(months[time.date().month() - 1]) + u' ' + QString::number(time.date().day());
}

bool isSameDay(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date();
}

QDateTime startOfTomorrow(const QDateTime& time)
{
    return QDateTime(time.date().addDays(1), QTime(0, 0),
                     time.timeSpec() == Qt::UTC ? QTimeZone::utc() : time.timeZone());
}

// Both times must be in the same zone, as their calendar dates are compared directly. Seen from 3
// May 22:00, an end at 23:30 gives "until 11:30 PM", 4 May 01:00 gives "until 1:00 AM tomorrow",
// and 6 May 09:05 gives "until May 6, 9:05 AM".
QString formatUntil(const QDateTime& endLocal, const QDateTime& nowLocal)
{
    if (isSameDay(endLocal, nowLocal))
        return QStringLiteral("until ") + clockText12h(endLocal);
    if (isSameDay(endLocal, startOfTomorrow(nowLocal)))
        return QStringLiteral("until ") + clockText12h(endLocal) + QStringLiteral(" tomorrow");
    return QStringLiteral("until ") + shortDateText(endLocal) + QStringLiteral(", ") + clockText12h(endLocal);
}

}  // namespace pel
