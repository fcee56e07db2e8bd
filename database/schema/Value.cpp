// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Value.h"

#include <QHashFunctions>
#include <QTimeZone>

#include <array>
#include <chrono>
#include <ctime>
#include <optional>

namespace pel::db {

const char* sqlTypeName(ColumnKind kind)
{
    switch (kind) {
        case ColumnKind::Text: return "TEXT";
        case ColumnKind::Real: return "REAL";
        case ColumnKind::Integer:
        case ColumnKind::Boolean:
        case ColumnKind::DateTime: return "INTEGER";
    }
    return "INTEGER";
}

QString Value::debugText() const
{
    if (isNull())
        return QStringLiteral("NULL");
    if (isInteger())
        return QString::number(integer());
    if (isReal())
        return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    if (isText())
        return QLatin1Char('\'') + text() + QLatin1Char('\'');
    return QStringLiteral("X'") + QString::fromLatin1(blob().toHex()) + QLatin1Char('\'');
}

size_t qHash(const Value& value, size_t seed)
{
    const auto& s = value.storage();
    switch (s.index()) {
        case 0: return ::qHash(0, seed);
        case 1: return ::qHash(std::get<qint64>(s), seed);
        case 2: return ::qHash(std::get<double>(s), seed);
        case 3: return ::qHash(std::get<QString>(s), seed);
        default: return ::qHash(std::get<QByteArray>(s), seed ^ 0x5bd1e995u);
    }
}

namespace {

struct LocalOffset {
    qint64 offsetMs;
    bool daylight;
};

// The C library's rules for the local zone at one instant. localtime_r() does
// not reload the zone (see reloadZoneRulesNowAndThen()).
LocalOffset localOffsetAt(qint64 utcMs)
{
    const time_t seconds = time_t(utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000));
    tm parts{};
    if (!localtime_r(&seconds, &parts))
        return {0, false};
    return {qint64(parts.tm_gmtoff) * 1000, parts.tm_isdst > 0};
}

// Reloads the zone rules now and then, so that a changed system zone is seen
// within seconds even when nothing else reloads them (Qt's own local-time
// conversions do); true when it did.
bool reloadZoneRulesNowAndThen()
{
    thread_local std::chrono::steady_clock::time_point lastReload{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReload < std::chrono::seconds(5))
        return false;
    tzset();
    lastReload = now;
    return true;
}

// What tzset() last loaded, as far as the C library shows it: a change means
// other zone rules, and answers remembered under the old ones are void.
struct LoadedZone {
    const char* standardName = nullptr;
    const char* daylightName = nullptr;
    long secondsWest = 0;
    bool operator==(const LoadedZone&) const = default;
};

LoadedZone loadedZone()
{
    return {tzname[0], tzname[1], timezone};
}

// The instant of a local wall-clock time, as mktime() finds it, when the
// answer is unambiguous: the wall time must exist, its daylight flag must
// match, and the offset must be the same a day either side (no transition
// near, so no second instant with the same wall time). Nothing otherwise.
std::optional<qint64> unambiguousLocalInstant(qint64 wallMs, bool daylight)
{
    // 1970 to 2037, where Qt itself hands local times to mktime().
    constexpr qint64 kFirst = 2LL * 86'400'000;
    constexpr qint64 kLast = 2'145'000'000'000LL;
    constexpr qint64 kMargin = 26LL * 3'600'000;
    if (wallMs < kFirst || wallMs > kLast)
        return std::nullopt;
    thread_local qint64 lastOffsetMs = 0;
    qint64 utc = wallMs - lastOffsetMs;
    LocalOffset at = localOffsetAt(utc);
    if (utc + at.offsetMs != wallMs) {
        utc = wallMs - at.offsetMs;
        at = localOffsetAt(utc);
        if (utc + at.offsetMs != wallMs)
            return std::nullopt;
    }
    if (at.daylight != daylight || localOffsetAt(utc - kMargin).offsetMs != at.offsetMs ||
        localOffsetAt(utc + kMargin).offsetMs != at.offsetMs)
        return std::nullopt;
    lastOffsetMs = at.offsetMs;
    return utc;
}

}  // namespace

qint64 epochMSecs(const QDateTime& dt)
{
    // A local time keeps only its wall-clock reading; Qt turns that into an
    // instant with mktime(), which stats the zone file on every call when TZ
    // is unset. Saves of scanned rows do this for every date-time column.
    if (dt.timeSpec() == Qt::LocalTime && dt.isValid()) {
        const qint64 wallMs = (dt.date().toJulianDay() - 2'440'588) * 86'400'000 + dt.time().msecsSinceStartOfDay();
        const bool daylight = dt.isDaylightTime();
        // Rows of one save often share a time (a scan's stamp, several columns
        // set to one instant): recent answers are remembered.
        struct Recent {
            qint64 wallMs = 0;
            qint64 utcMs = 0;
            bool daylight = false;
            bool known = false;
        };
        thread_local std::array<Recent, 64> recent;
        thread_local LoadedZone rulesOfRecent;
        const bool reloaded = reloadZoneRulesNowAndThen();
        if (const LoadedZone zone = loadedZone(); reloaded || !(zone == rulesOfRecent)) {
            recent.fill(Recent{});
            rulesOfRecent = zone;
        }
        Recent& slot = recent[size_t((quint64(wallMs) * 0x9E3779B97F4A7C15ULL) >> 58)];
        if (slot.known && slot.wallMs == wallMs && slot.daylight == daylight)
            return slot.utcMs;
        if (const auto utc = unambiguousLocalInstant(wallMs, daylight)) {
            slot = {wallMs, *utc, daylight, true};
            return *utc;
        }
    }
    return dt.toMSecsSinceEpoch();
}

qint64 dateTimeToStoredSeconds(const QDateTime& dt)
{
    // Integer division truncates toward zero, as the stored form requires:
    // 1.9 s after the epoch is 1, 1.9 s before it is -1.
    return epochMSecs(dt) / 1000;
}

QDateTime dateTimeFromStoredSeconds(qint64 seconds)
{
    if (seconds > kMaxStoredSeconds || seconds < -kMaxStoredSeconds)
        throw RecordError(QStringLiteral("Stored date-time %1 is out of range").arg(seconds));
    return localDateTimeFromMSecs(seconds * 1000);
}

QDateTime localDateTimeFromMSecs(qint64 msecsSinceEpoch)
{
    // Rows repeat their times (a scan stamps many rows alike, several columns
    // of a row often hold one instant): recent values are shared, not rebuilt.
    struct Recent {
        qint64 msecs = 0;
        QDateTime value;
    };
    thread_local std::array<Recent, 256> recent;
    Recent& slot = recent[size_t((quint64(msecsSinceEpoch) * 0x9E3779B97F4A7C15ULL) >> 56)];
    if (slot.value.isValid() && slot.msecs == msecsSinceEpoch)
        return slot.value;
    // Setting the instant of a copy skips the zone set-up that building one
    // from nothing repeats; the result is the same value.
    thread_local const QDateTime zoned = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::systemTimeZone());
    QDateTime dt = zoned;
    dt.setMSecsSinceEpoch(msecsSinceEpoch);
    slot.msecs = msecsSinceEpoch;
    slot.value = dt;
    return dt;
}

}  // namespace pel::db
