// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/ApiLatencyStat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace pel {
namespace latency_stat_detail {

// Keeps a running latency record per host, stores it as JSON and judges a service's health from
// it. Each call's duration and status are folded into the previous record, giving a new one;
// toJson and fromJson carry it through storage, with times as ISO text. serviceHealthOf then reads
// the last call's time, the run of failures and the last status. Times are counted in microseconds
// since the Unix epoch.
constexpr qint64 kMicrosPerMs = 1000;
constexpr UtcMicros kSixHours = 6LL * 3600 * 1000 * 1000;

// Rounds down where C++ division rounds toward zero, so the remainder is never negative for a
// positive divisor. For -1 and 1000 the quotient 0 is lowered to -1, which leaves 999 microseconds
// over.
qint64 floorDivMicros(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A missing, non-string or unreadable time becomes an empty value, so one bad time does not cost
// the whole record.
std::optional<UtcMicros> readLatencyTime(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return parseUtcIso(QString::fromStdString(it->get<std::string>()));
}

}  // namespace latency_stat_detail
using namespace latency_stat_detail;

QString utcIsoText(UtcMicros t)
{
    const qint64 ms = floorDivMicros(t, kMicrosPerMs);
    const qint64 micros = t - ms * kMicrosPerMs;
    QString s = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // QDateTime holds only milliseconds, so the other three digits are appended, zero-padded: 1500
    // microseconds end in ".001500Z", while 2000 end in ".002Z".
    if (micros != 0)
        s += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return s + QLatin1Char('Z');
}

std::optional<UtcMicros> parseUtcIso(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Groups that did not match convert to 0, so a date alone means midnight. The validity check
    // then refuses values the pattern lets through, such as month 13.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Padding and cutting give exactly six digits: "5" becomes 500000 microseconds, and digits
    // past the sixth are dropped.
    const QString fraction = (m.captured(7) + QLatin1String("000000")).left(6);
    const qint64 micros = fraction.toLongLong();

    const QString zone = m.captured(8);
    QDateTime dt;
    // Text without a zone is read as local time, so its result depends on the machine's time zone.
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (zone == QLatin1String("Z") || zone == QLatin1String("z")) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // "+05:30" gives the digits "0530" and 19800 seconds; "-08" has no minutes and gives
        // -28800.
        const int offset = sign * (digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60);
        dt = QDateTime(date, time, QTimeZone(offset));
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt.toMSecsSinceEpoch() * kMicrosPerMs + micros;
}

ApiLatencyStat ApiLatencyStat::folded(const std::optional<ApiLatencyStat>& previous, qint64 d, qint64 status,
                                      UtcMicros now)
{
    const bool failed = isFailure(status);
    const bool successful = isSuccess(status);
    ApiLatencyStat s;
    if (!previous) {
        s.count = 1;
        s.sumMs = s.minMs = s.maxMs = d;
        s.consecFail = failed ? 1 : 0;
        if (!failed)
            s.lastContactAt = now;
        if (successful)
            s.lastSuccessAt = now;
    } else {
        const ApiLatencyStat& p = *previous;
        s.count = p.count + 1;
        s.sumMs = p.sumMs + d;
        s.minMs = std::min(p.minMs, d);
        s.maxMs = std::max(p.maxMs, d);
        // One call that did not fail ends the run of failures. Contact and success are tracked
        // apart: a status that is neither a failure nor a success renews the contact time but
        // keeps the old success time.
        s.consecFail = failed ? p.consecFail + 1 : 0;
        s.lastContactAt = failed ? p.lastContactAt : std::optional<UtcMicros>(now);
        s.lastSuccessAt = successful ? std::optional<UtcMicros>(now) : p.lastSuccessAt;
    }
    s.lastStatus = status;
    s.lastAt = now;
    return s;
}

Json ApiLatencyStat::toJson() const
{
    Json j = Json::object();
    j["count"] = count;
    j["sum_ms"] = sumMs;
    j["min_ms"] = minMs;
    j["max_ms"] = maxMs;
    if (lastStatus)
        j["last_status"] = *lastStatus;
    if (lastAt)
        j["last_at"] = utcIsoText(*lastAt).toStdString();
    // A zero run is left out; fromJson reads the missing key back as 0.
    if (consecFail > 0)
        j["consec_fail"] = consecFail;
    if (lastContactAt)
        j["last_contact_at"] = utcIsoText(*lastContactAt).toStdString();
    if (lastSuccessAt)
        j["last_success_at"] = utcIsoText(*lastSuccessAt).toStdString();
    return j;
}

std::optional<ApiLatencyStat> ApiLatencyStat::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<qint64>();
    };
    const auto count = integer("count"), sum = integer("sum_ms"), min = integer("min_ms"), max = integer("max_ms");
    // These four figures are required, and a number stored as a float, such as 12.0, counts as
    // missing. The fields below are optional.
    if (!count || !sum || !min || !max)
        return std::nullopt;
    ApiLatencyStat s;
    s.count = *count;
    s.sumMs = *sum;
    s.minMs = *min;
    s.maxMs = *max;
    s.lastStatus = integer("last_status");
    s.lastAt = readLatencyTime(j, "last_at");
    // The older key is consulted only when the newer one is absent; a newer key with an unreadable
    // time gives no contact time.
    s.lastContactAt =
        j.contains("last_contact_at") ? readLatencyTime(j, "last_contact_at") : readLatencyTime(j, "last_ok_at");
    s.lastSuccessAt = readLatencyTime(j, "last_success_at");
    const auto consec = integer("consec_fail");
    s.consecFail = consec && *consec >= 1 ? *consec : 0;
    return s;
}

ServiceHealth serviceHealthOf(const std::optional<ApiLatencyStat>& stat, UtcMicros now)
{
    // Age is judged first, so old failures do not count. A call exactly six hours old is still
    // recent.
    if (!stat || !stat->lastAt || now - *stat->lastAt > kSixHours)
        return ServiceHealth::noRecentData;
    if (stat->consecFail < 3)
        return ServiceHealth::ok;
    // From the third failure in a row the last status decides: 503 means degraded, while no status
    // or one below 500 means unreachable.
    if (!stat->lastStatus || *stat->lastStatus < 500)
        return ServiceHealth::unreachable;
    return ServiceHealth::degraded;
}

}  // namespace pel
