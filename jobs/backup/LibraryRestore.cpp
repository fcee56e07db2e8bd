// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/LibraryRestore.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/text/TextSanitizer.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/RestoreQueries.h"
#include "database/schema/RecordSupport.h"
#include "naming/engine/NameSanitizer.h"
#include "pipelines/model/PipelineTemplate.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace pel::backup {

namespace {

using db::Value;
using db::Values;

// How a record's value becomes a column's value.
enum class Read {
    // The modes down to timeOrNow are strict: a present value of another type throws through
    // wrongType and fails the restore. The modes after them turn such a value into a default or
    // null, so a bad value there costs one column and not the whole backup.
    text,         // a text, or the default; another type fails the restore
    integer,      // an integer, or the default (none without one)
    boolean,      // true or false, or the default
    time,         // a text read as ISO 8601; a text that does not parse is none
    timeOrNow,    // a text (default empty) read as ISO 8601; the current time when it does not parse
    lenientText,  // a text, else the default (none without one)
    lenientInteger,
    lenientReal,
    lenientTime,
    exactlyTrue,
    unlessFalse,
    cleanText,     // display-cleaned and cut to `limit`; another type gives the default
    boundedPath,   // 1 to 4096 characters, else none
    lenientNumber  // lenient number, kept as a real or an integer as given
};

// One entry serves twice: columnsOf derives the column name from `key`, and readField fetches and
// converts the value by `read`. The pointers are not owned, so a fallback has to point at a
// literal or at storage that outlives the list. The time modes, lenientInteger, lenientReal,
// boundedPath and the two flag modes ignore `fallback`; `limit` matters to cleanText alone.
struct Field {
    const char* key;
    Read read;
    const char* fallback = nullptr;  // text, or an integer's digits; nullptr: none
    int limit = 0;
};

using Conflict = db::RestoreConflict;

// The restore's own failure: a record or section of the wrong shape.
class RestoreShapeError : public PelError {
public:
    using PelError::PelError;
};

// Puts an underscore before each ASCII capital and lowers it: "seriesTmdbId" becomes
// "series_tmdb_id". A run of capitals is split letter by letter, "posterURL" giving
// "poster_u_r_l", so a JSON key needs one capital per word to meet its column.
QString snakeCase(const char* camel)
{
    QString out;
    for (const char* p = camel; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            out += QLatin1Char('_') + QChar(QLatin1Char(*p)).toLower();
        else
            out += QLatin1Char(*p);
    }
    return out;
}

// Times from strict, lenient and hand-built sections all pass through this one conversion, so they
// are stored in the same form.
qint64 storedTime(const QDateTime& at)
{
    return db::dateTimeToStoredSeconds(at);
}

// Gives none for a value that is not a text, for a text that does not parse and for one that
// parses to an invalid date. Callers decide what none means: readField stores null or the current
// time, while the history sections fail the restore when the time is a required one.
std::optional<QDateTime> parsedTime(const Json& v)
{
    if (!v.is_string())
        return std::nullopt;
    std::optional<QDateTime> at = db::detail::parseIsoDateTime(fromJson(v));
    if (at && !at->isValid())
        return std::nullopt;
    return at;
}

// Does not return, so readField can end a case with it and no break. `index` counts from 0 and the
// message from 1: index 0 is reported as record 1. The exception passes up through restoreAll and
// out of the work function given to the transaction.
[[noreturn]] void wrongType(const char* section, qsizetype index, const char* key, const char* wanted)
{
    throw RestoreShapeError(
        QStringLiteral("The backup could not be restored: %1 record %2 has a \"%3\" that is not %4.")
            .arg(QLatin1String(section))
            .arg(index + 1)
            .arg(QLatin1String(key), QLatin1String(wanted)));
}

// One record's value for `field`, as the column stores it.
Value readField(const Json& record, const Field& field, const char* section, qsizetype index, const QDateTime& now)
{
    const auto it = record.find(field.key);
    // A missing key and an explicit null count as the same, so {"season": null} reads like a
    // record without "season".
    const bool absent = it == record.end() || it->is_null();
    const Json& v = absent ? record : *it;  // `record` is never read when absent
    const auto textDefault = [&]() -> Value {
        return field.fallback ? Value(QString::fromUtf8(field.fallback)) : Value();
    };
    // Fallbacks are kept as digits and parsed to 64 bits, so the file tags' color default
    // 4284513675, which does not fit a signed 32-bit int, arrives whole. Boolean fields use this
    // too, with "0" or "1".
    const auto intDefault = [&]() -> Value {
        return field.fallback ? Value(QByteArray(field.fallback).toLongLong()) : Value();
    };
    switch (field.read) {
        case Read::text:
            if (absent)
                return textDefault();
            if (!v.is_string())
                wrongType(section, index, field.key, "a text");
            return Value(fromJson(v));
        case Read::integer:
            if (absent)
                return intDefault();
            // A number written with a fraction, such as 2.0, is a float to nlohmann and is refused
            // here, along with integers that jsonInteger cannot return. wrongType ends the case,
            // so control does not run on into the boolean one.
            if (const std::optional<qint64> n = v.is_number_integer() ? jsonInteger(v) : std::nullopt)
                return Value(*n);
            wrongType(section, index, field.key, "a whole number");
        case Read::boolean:
            if (absent)
                return intDefault();
            if (!v.is_boolean())
                wrongType(section, index, field.key, "true or false");
            return Value(qint64(v.get<bool>() ? 1 : 0));
        case Read::time:
            if (absent)
                return Value();
            if (!v.is_string())
                wrongType(section, index, field.key, "a time");
            // A text that is no valid time becomes null and not an error: "soon" gives null, while
            // the number 5 has already failed the restore above.
            if (const std::optional<QDateTime> at = parsedTime(v))
                return Value(storedTime(*at));
            return Value();
        case Read::timeOrNow:
            if (!absent && !v.is_string())
                wrongType(section, index, field.key, "a time");
            // A missing time and an unreadable text both end as `now`. That moment is fixed once
            // per restore, so rows defaulted this way share it.
            if (const std::optional<QDateTime> at = absent ? std::nullopt : parsedTime(v))
                return Value(storedTime(*at));
            return Value(storedTime(now));
        case Read::lenientText: return !absent && v.is_string() ? Value(fromJson(v)) : textDefault();
        case Read::lenientInteger:
            // A float is cut toward zero, so 23.9 is stored as 23. An integer that jsonInteger
            // cannot return becomes 0, while a value that is no number becomes null.
            if (!absent && v.is_number())
                return v.is_number_float() ? Value(qint64(v.get<double>())) : Value(jsonInteger(v).value_or(0));
            return Value();
        case Read::lenientReal: return !absent && v.is_number() ? Value(v.get<double>()) : Value();
        case Read::lenientNumber:
            if (!absent && v.is_number())
                return v.is_number_float() ? Value(v.get<double>()) : Value(jsonInteger(v).value_or(0));
            return Value();
        case Read::lenientTime:
            if (const std::optional<QDateTime> at = absent ? std::nullopt : parsedTime(v))
                return Value(storedTime(*at));
            return Value();
        // Only a JSON true gives 1; a missing key, null, the number 1 or the text "true" give 0.
        // The next case is the mirror image: only a JSON false gives 0, so a missing flag there
        // counts as on.
        case Read::exactlyTrue: return Value(qint64(!absent && v.is_boolean() && v.get<bool>() ? 1 : 0));
        case Read::unlessFalse: return Value(qint64(!absent && v.is_boolean() && !v.get<bool>() ? 0 : 1));
        case Read::cleanText:
            // The default stands in for a missing value or one of another type, but not for a text
            // that cleaning leaves empty. A caller that needs a non-empty text has to test for it,
            // as restoreConversionProfiles does with the name.
            if (!absent && v.is_string())
                return Value(sanitizeDisplayText(fromJson(v), qsizetype(field.limit)));
            return textDefault();
        case Read::boundedPath:
            if (!absent && v.is_string()) {
                const QString path = fromJson(v);
                // The size is in UTF-16 units, as QString counts them. A path of 4096 is kept; an
                // empty one or one of 4097 becomes null instead of being cut, since a shortened
                // path would name something else.
                if (!path.isEmpty() && path.size() <= 4096)
                    return Value(path);
            }
            return Value();
    }
    return Value();
}

// A section read as a plain list: missing or null is empty, anything else
// but a list of objects fails the restore.
QList<const Json*> strictRecords(const Json& envelope, const char* section)
{
    // The list points into `envelope` and copies nothing, so the envelope has to stay alive and
    // unchanged while the list is in use. restoreLibrary holds it as a shared const document for
    // as long as the work runs.
    QList<const Json*> out;
    const auto it = envelope.find(section);
    if (it == envelope.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw RestoreShapeError(
            QStringLiteral("The backup could not be restored: %1 is not a list.").arg(QLatin1String(section)));
    // The whole list is checked before a caller inserts its first row. The callers rely on each
    // entry being an object, because nlohmann's value() throws on other types.
    for (const Json& record : *it) {
        if (!record.is_object())
            throw RestoreShapeError(QStringLiteral("The backup could not be restored: %1 holds an entry that is not "
                                                   "a record.")
                                        .arg(QLatin1String(section)));
        out << &record;
    }
    return out;
}

// The lenient counterpart of strictRecords: a section that is not a list counts as empty, and
// entries that are not objects are dropped without a message. The records are copied, so the
// result does not depend on the envelope's lifetime.
QList<Json> objectRecords(const Json& envelope, const char* section)
{
    const auto it = envelope.find(section);
    if (it == envelope.end() || !it->is_array())
        return {};
    QList<Json> out;
    for (const Json& record : *it)
        if (record.is_object())
            out << record;
    return out;
}

// Serves the sections whose rows may keep their ids: pipelines, file tags and conversion profiles.
// The order of the result matters, because keptId gives a contested id to the first record that
// asks for it.
QList<Json> objectRecordsKeptIdsFirst(const Json& envelope, const char* section)
{
    const auto it = envelope.find(section);
    return it == envelope.end() ? QList<Json>() : orderEntriesForRestore(*it);
}

using TableWriter = db::RestoreTable;

// The `extra` columns come last, in the order given. Values meet columns by position, so a caller
// pushes the values of its fields first and then those of the extras in the same order.
QStringList columnsOf(std::initializer_list<Field> fields, QStringList extra = {})
{
    QStringList out;
    for (const Field& f : fields)
        out << snakeCase(f.key);
    return out + extra;
}

// A plain section: every record through its field list.
void restoreSimple(db::RestoreWrites& c, const Json& envelope, const char* section, db::Table table, Conflict conflict,
                   std::initializer_list<Field> fields, const QDateTime& now)
{
    // Columns and values come from one field list in one order, so a new field takes a single
    // entry and no second edit. A section that is missing from the backup gives no records and
    // therefore writes no rows.
    TableWriter writer(c, table, conflict, columnsOf(fields));
    const QList<const Json*> records = strictRecords(envelope, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Values row;
        row.reserve(fields.size());
        for (const Field& f : fields)
            row.push_back(readField(*records[i], f, section, i, now));
        writer.insert(row);
    }
}

// The record's "id" when it may be kept: an integer of at least 1 that no
// earlier record claimed (and no remaining row holds).
std::optional<qint64> keptId(const Json& record, QSet<qint64>& claimed)
{
    const auto it = record.find("id");
    if (it == record.end() || !it->is_number_integer())
        return std::nullopt;
    const std::optional<qint64> id = jsonInteger(*it);
    // Zero and negative ids are refused, and so is a repeat: when two records both carry 7, the
    // first keeps it and the second gets none, which tells the caller to insert that one without
    // an id.
    if (!id || *id < 1 || claimed.contains(*id))
        return std::nullopt;
    // The id is claimed at once, so a caller should ask only for a record it is about to insert. A
    // record dropped after this point would block the id for those that follow.
    claimed.insert(*id);
    return id;
}

// --- the record shapes of the sections ---------------------------------------

#define PEL_FILE_DATA_FIELDS                                                                                    \
    {"fileIdentity", Read::lenientText}, {"tracksJson", Read::lenientText}, {"matchSource", Read::lenientText}, \
        {"integrityDetail", Read::lenientText}, {"qualityVerdict", Read::lenientText, "unknown"},               \
        {"linkCount", Read::lenientInteger}, {"matchConfidence", Read::lenientInteger},                         \
        {"frameRate", Read::lenientReal}, {"qualityScore", Read::lenientReal},                                  \
        {"fileDataCheckedAt", Read::lenientTime}, {"fileCreatedAt", Read::lenientTime},                         \
        {"fileModifiedAt", Read::lenientTime}, {"removalDueAt", Read::lenientTime},                             \
    {                                                                                                           \
        "isMissing", Read::exactlyTrue                                                                          \
    }

// Holds what libraryEpisodes and libraryMovies have in common. It expands to a bare run of braced
// entries without a trailing comma, so it fits only inside an initializer list, and the place of
// use adds the comma. The text, integer, boolean and time entries can fail the restore;
// displayPath and the entries of PEL_FILE_DATA_FIELDS fall back to a default or null.
#define PEL_VIDEO_FILE_FIELDS                                                                                   \
    {"filePath", Read::text, ""}, {"fileName", Read::text, ""}, {"extension", Read::text, ""},                  \
        {"matchStatus", Read::text, "Unknown"}, {"integrityStatus", Read::text, "Unknown"},                     \
        {"hasSubtitle", Read::boolean, "0"}, {"isHdr", Read::boolean, "0"}, {"displayPath", Read::boundedPath}, \
        {"fileSize", Read::integer}, {"audioChannels", Read::integer}, {"bitrateKbps", Read::integer},          \
        {"resolution", Read::text}, {"fileHash", Read::text}, {"subtitleLanguage", Read::text},                 \
        {"subtitlePath", Read::text}, {"suggestedName", Read::text}, {"matchNotes", Read::text},                \
        {"integrityHash", Read::text}, {"videoCodec", Read::text}, {"audioCodec", Read::text},                  \
        {"hdrFormat", Read::text}, {"serverSource", Read::text}, {"integrityCheckedAt", Read::time},            \
        {"addedAt", Read::time}, PEL_FILE_DATA_FIELDS

// A root without a type is taken as "TV", but a type that is present and not a text fails the
// restore.
void restoreRoots(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    restoreSimple(c, e, "libraryRoots", db::tables::libraryRoots, Conflict::plain,
                  {{"path", Read::text, ""}, {"type", Read::text, "TV"}, {"lastScan", Read::time}}, now);
}

// posterUrl and backdropUrl are cleaned and cut to 2048, and a value of another type becomes null
// there. A wrong type in one of the other fields fails the restore.
void restoreSeries(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    restoreSimple(c, e, "indexedSeries", db::tables::indexedSeries, Conflict::replace,
                  {{"tmdbId", Read::integer, "0"},
                   {"name", Read::text, ""},
                   {"folderPath", Read::text, ""},
                   {"year", Read::text, ""},
                   {"tvdbId", Read::integer},
                   {"episodeCount", Read::integer, "0"},
                   {"seasonCount", Read::integer, "0"},
                   {"serverSource", Read::text},
                   {"posterUrl", Read::cleanText, nullptr, 2048},
                   {"backdropUrl", Read::cleanText, nullptr, 2048}},
                  now);
}

// The ids, season and episode have no fallback, so a missing number is stored as null and stays
// distinct from a 0 that the backup really holds.
void restoreEpisodes(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    restoreSimple(c, e, "libraryEpisodes", db::tables::libraryEpisodes, Conflict::ignore,
                  {PEL_VIDEO_FILE_FIELDS,
                   {"seriesTmdbId", Read::integer},
                   {"seriesTvdbId", Read::integer},
                   {"season", Read::integer},
                   {"episode", Read::integer},
                   {"showName", Read::text},
                   {"episodeTitle", Read::text}},
                  now);
}

// overview, genresJson and runtimeMinutes are read leniently, so a bad value becomes null. The
// ids, title, year and artwork fields before them fail the restore on a wrong type.
void restoreMovies(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    restoreSimple(c, e, "libraryMovies", db::tables::libraryMovies, Conflict::ignore,
                  {PEL_VIDEO_FILE_FIELDS,
                   {"tmdbId", Read::integer},
                   {"tvdbId", Read::integer},
                   {"title", Read::text},
                   {"year", Read::text},
                   {"posterUrl", Read::text},
                   {"backdropUrl", Read::text},
                   {"overview", Read::lenientText},
                   {"genresJson", Read::lenientText},
                   {"runtimeMinutes", Read::lenientInteger}},
                  now);
}

// What a restored connection may take over from the row that stood there before: the token key for
// backups of every version, and the certificate flag and pin for those before version 4.
struct PreviousConnection {
    Value tokenKey;
    bool allowSelfSigned = false;
    Value pin;
};

// Has to run before emptyTables, which removes the rows it reads. The key joins the first two
// columns with a newline and has to equal the type-and-url key that restoreConnections builds, or
// no connection would find its earlier token key.
QHash<QString, PreviousConnection> readPreviousConnections(db::RestoreWrites& c)
{
    QHash<QString, PreviousConnection> byKey;
    const db::QueryResult rows = c.serverConnections();
    for (const Values& r : rows.rows) {
        const QString key = r[0].text() + QLatin1Char('\n') + r[1].text();
        const auto it = byKey.constFind(key);
        // A connection that can sign in without asking again is the one to keep.
        if (it != byKey.constEnd() && !it->tokenKey.isNull())
            continue;
        // Reached when the key is new or the entry held so far has no token key. If three rows
        // share a key and hold null, "a" and "b", then "a" replaces the null and "b" is skipped,
        // so "a" stays. A flag column that is not an integer counts as false.
        byKey.insert(key, {r[2], r[3].isInteger() && r[3].integer() != 0, r[4]});
    }
    return byKey;
}

// Joins the backup's fields with the token key of the matching earlier row, and takes the
// certificate settings from one or the other by version. The token key comes from the database and
// not from the backup, so a server without a matching row is restored with a null one and has
// nothing to sign in with.
void restoreConnections(db::RestoreWrites& c, const Json& e, int version,
                        const QHash<QString, PreviousConnection>& previous, const QDateTime& now)
{
    static const QRegularExpression pinForm(QStringLiteral("^[0-9a-f]{64}$"));
    const char* section = "serverConnections";
    const std::initializer_list<Field> fields = {
        {"serverType", Read::text, ""},  {"name", Read::text, ""},
        {"url", Read::text, ""},         {"useServerMetadata", Read::boolean, "1"},
        {"isLocal", Read::boolean, "0"}, {"mediaPathPrefix", Read::text}};
    TableWriter writer(c, db::tables::serverConnections, Conflict::plain,
                       columnsOf(fields, {QStringLiteral("token_key"), QStringLiteral("allow_self_signed_cert"),
                                          QStringLiteral("pinned_cert_sha256")}));
    QSet<QString> seen;
    const QList<const Json*> records = strictRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Json& record = *records[i];
        Values row;
        for (const Field& f : fields)
            row.push_back(readField(record, f, section, i, now));
        // Places 0 and 2 are serverType and url, so their order in `fields` is fixed. Both have a
        // text fallback, so a missing value takes part in the key as an empty text.
        const QString key = row[0].text() + QLatin1Char('\n') + row[2].text();
        // The first record for a type and url wins. The fields of a duplicate have been read by
        // then, so a wrong type in it still fails the restore.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto match = previous.constFind(key);
        row.push_back(match != previous.constEnd() ? match->tokenKey : Value());
        bool allow = false;
        Value pin;
        // From version 4 on, the record alone decides both certificate settings. For an older
        // backup they are carried over from the matching earlier row, and without such a row they
        // end as 0 and null.
        if (version >= 4) {
            // The type is tested first because value() with a bool default throws when the stored
            // value is not a boolean. A text such as "yes" therefore reads as false and does not
            // end the restore.
            allow =
                record.value("allowSelfSignedCert", Json()).is_boolean() && record.value("allowSelfSignedCert", false);
            const auto p = record.find("pinnedCertSha256");
            if (p != record.end() && !p->is_null()) {
                // Uppercase hex digits do not match the form either. Such a pin is left null, and
                // the flag read just above is taken back with it.
                if (p->is_string() && pinForm.match(fromJson(*p)).hasMatch())
                    pin = Value(fromJson(*p));
                else
                    allow = false;  // a pin that is not a fingerprint trusts nothing
            }
        } else if (match != previous.constEnd()) {
            allow = match->allowSelfSigned;
            pin = match->pin;
        }
        // The flag and the pin follow the token key in the order in which columnsOf was given the
        // three extra columns.
        row.push_back(Value(qint64(allow ? 1 : 0)));
        row.push_back(pin);
        writer.insert(row);
    }
}

// The strict readers of the two history sections: a record they refuse
// fails the restore.
void restoreTrackRecord(db::RestoreWrites& c, const Json& e)
{
    const char* section = "trackRecordEntries";
    // The names are the JSON keys and, through snakeCase, the columns, so the loop below has to
    // push one value per name in this order. The three columns added after them are optional.
    static const char* required[] = {"sourcePath",      "targetPath", "originalFileName", "newFileName",
                                     "sourceDirectory", "changedAt",  "source",           "changeType"};
    QStringList columns;
    for (const char* key : required)
        columns << snakeCase(key);
    columns << QStringLiteral("reverted_at") << QStringLiteral("details") << QStringLiteral("batch_id");
    TableWriter writer(c, db::tables::trackRecordEntries, Conflict::plain, columns);
    const QList<const Json*> records = strictRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Json& record = *records[i];
        Values row;
        for (const char* key : required) {
            const auto it = record.find(key);
            // A missing key counts as wrong here, unlike with Read::text, which would use a
            // default: a single entry without a targetPath fails the restore.
            if (it == record.end() || !it->is_string())
                wrongType(section, i, key, "a text");
            if (QLatin1String(key) == QLatin1String("changedAt")) {
                // changedAt is the one required name that is stored as a time. An unreadable text
                // fails the restore, where Read::time would store null.
                const std::optional<QDateTime> at = parsedTime(*it);
                if (!at)
                    wrongType(section, i, key, "a time");
                row.push_back(Value(storedTime(*at)));
            } else {
                row.push_back(Value(fromJson(*it)));
            }
        }
        // value() supplies null for a missing key and parsedTime gives none for null, so an entry
        // without a usable revertedAt is stored with a null time.
        const std::optional<QDateTime> reverted = parsedTime(record.value("revertedAt", Json()));
        row.push_back(reverted ? Value(storedTime(*reverted)) : Value());
        for (const char* key : {"details", "batchId"}) {
            const Json v = record.value(key, Json());
            row.push_back(v.is_string() ? Value(fromJson(v)) : Value());
        }
        writer.insert(row);
    }
}

// Does not go through restoreSimple because timestamp and operation have to be present and valid,
// while the other three columns take a value of whatever JSON type.
void restoreAudit(db::RestoreWrites& c, const Json& e)
{
    const char* section = "auditLogEntries";
    TableWriter writer(c, db::tables::auditLogEntries, Conflict::plain,
                       {QStringLiteral("timestamp"), QStringLiteral("operation"), QStringLiteral("target_path"),
                        QStringLiteral("details"), QStringLiteral("session_id")});
    const QList<const Json*> records = strictRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Json& record = *records[i];
        const std::optional<QDateTime> at = parsedTime(record.value("timestamp", Json()));
        if (!at)
            wrongType(section, i, "timestamp", "a time");
        const Json operation = record.value("operation", Json());
        if (!operation.is_string())
            wrongType(section, i, "operation", "a text");
        Values row{Value(storedTime(*at)), Value(fromJson(operation))};
        for (const char* key : {"targetPath", "details", "sessionId"}) {
            const Json v = record.value(key, Json());
            // A text is stored as it is, and null or a missing key as null. Another type is kept
            // as its JSON text, so details holding the number 5 become the text "5" and do not
            // fail the restore.
            if (v.is_string())
                row.push_back(Value(fromJson(v)));
            else if (v.is_null())
                row.push_back(Value());
            else
                row.push_back(Value(QString::fromUtf8(dumpJson(v, -1))));
        }
        writer.insert(row);
    }
}

void restoreRenameProfiles(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    const char* section = "renameProfiles";
    // Static, so that the text outlives the field list, which holds only the c_str() pointer; a
    // temporary string would be gone before readField uses it. The value is the JSON list ["*"],
    // used for a profile without extensionFilters.
    static const std::string anyExtension = Json::array({"*"}).dump();
    const std::initializer_list<Field> fields = {{"name", Read::text, ""},
                                                 {"description", Read::text, ""},
                                                 {"extensionFilters", Read::text, anyExtension.c_str()},
                                                 {"rulesJson", Read::text, "[]"},
                                                 {"autoApply", Read::boolean, "0"},
                                                 {"createdAt", Read::time},
                                                 {"updatedAt", Read::time}};
    TableWriter writer(c, db::tables::renameProfiles, Conflict::plain,
                       columnsOf(fields, {QStringLiteral("is_built_in")}));
    const QList<const Json*> records = strictRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Json& record = *records[i];
        const Json builtIn = record.value("isBuiltIn", Json());
        // Only a JSON true marks a record as built in. Such a record is skipped before its fields
        // are read, so a bad field in it cannot fail the restore, and the rows that are written
        // get is_built_in 0.
        if (builtIn.is_boolean() && builtIn.get<bool>())
            continue;
        Values row;
        for (const Field& f : fields)
            row.push_back(readField(record, f, section, i, now));
        row.push_back(Value(qint64(0)));
        writer.insert(row);
    }
}

// Returns the ids that came back unchanged, which restoreWatchfolders needs to tell which
// references still hold, so this has to run first. A pipeline that cannot be read is logged and
// skipped, and the rest of the backup still comes in.
QSet<qint64> restorePipelines(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    QSet<qint64> kept;
    // A backup before version 4 does not empty this table, so ids still in it count as taken from
    // the start. A pipeline that asks for one of them is inserted under a new id instead of
    // colliding.
    QSet<qint64> claimed = c.presentIds(db::tables::pipelineTemplates);
    TableWriter withId(
        c, db::tables::pipelineTemplates, Conflict::plain,
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("steps_json"),
         QStringLiteral("is_built_in"), QStringLiteral("created_at"), QStringLiteral("updated_at")});
    TableWriter newId(c, db::tables::pipelineTemplates, Conflict::plain,
                      {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("steps_json"),
                       QStringLiteral("is_built_in"), QStringLiteral("created_at"), QStringLiteral("updated_at")});
    for (const Json& record : objectRecordsKeptIdsFirst(e, "pipelineTemplates")) {
        const Json document = record.value("template", Json());
        const std::optional<PipelineTemplate> read =
            document.is_object() ? PipelineTemplate::fromJson(document, now) : std::nullopt;
        if (!read) {
            logLine(QStringLiteral("backup"), QStringLiteral("Restore: a pipeline in the backup could not be read"));
            continue;
        }
        // The record's time comes first, then the one inside the template, then null. A record
        // with an unreadable createdAt thus takes the template's createdAt.
        const auto timeOf = [&](const char* key, const std::optional<QDateTime>& own) -> Value {
            if (const std::optional<QDateTime> at = parsedTime(record.value(key, Json())))
                return Value(storedTime(*at));
            return own ? Value(storedTime(*own)) : Value();
        };
        // The values follow the column order of newId. is_built_in is written as 0 whatever the
        // record says.
        Values row{Value(read->name),
                   Value(read->description),
                   Value(read->stepsJson),
                   Value(qint64(0)),
                   timeOf("createdAt", read->createdAt),
                   timeOf("updatedAt", read->updatedAt)};
        // Asked after the template has been read, so an unreadable record uses up no id. withId
        // has the id as its first column, hence the insert at the front; file tags and conversion
        // profiles append it instead.
        if (const std::optional<qint64> id = keptId(record, claimed)) {
            row.insert(row.begin(), Value(*id));
            withId.insert(row);
            kept.insert(*id);
        } else {
            newId.insert(row);
        }
    }
    return kept;
}

void restoreWatchfolders(db::RestoreWrites& c, const Json& e, const QSet<qint64>& pipelines, const QDateTime& now)
{
    const char* section = "watchfolderConfigs";
    // pipelineTemplateId has to stay the last field, because the loop below reaches it as
    // row.back(). It is lenient, so a reference of another type becomes null and the watch folder
    // is still restored.
    const std::initializer_list<Field> fields = {{"sourcePath", Read::text, ""},
                                                 {"destinationRootPath", Read::text},
                                                 {"namingPresetId", Read::text},
                                                 {"autoRenameOnMatch", Read::boolean, "0"},
                                                 {"quietPeriodSeconds", Read::integer},
                                                 {"processedCount", Read::integer},
                                                 {"enabled", Read::boolean, "1"},
                                                 {"lastTriggeredAt", Read::time},
                                                 {"pipelineTemplateId", Read::lenientInteger}};
    TableWriter writer(c, db::tables::watchfolderConfigs, Conflict::replace, columnsOf(fields));
    const QList<const Json*> records = strictRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Values row;
        for (const Field& f : fields)
            row.push_back(readField(*records[i], f, section, i, now));
        Value& pipeline = row.back();
        // Only a built-in pipeline or one restored under its own id is the one meant.
        if (pipeline.isInteger() && pipeline.integer() >= 0 && !pipelines.contains(pipeline.integer()))
            pipeline = Value();
        writer.insert(row);
    }
}

// itemCount is taken from the backup as it stands and is not recounted from itemsJson.
// serverLinksJson is the one lenient field here: a value of another type gives "[]".
void restorePlaylists(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    const char* section = "playlists";
    const std::initializer_list<Field> fields = {
        {"name", Read::text, ""},           {"description", Read::text},
        {"syncTarget", Read::text},         {"serverPlaylistId", Read::text},
        {"mediaType", Read::text, "Mixed"}, {"itemsJson", Read::text, "[]"},
        {"itemCount", Read::integer, "0"},  {"createdAt", Read::time},
        {"lastModified", Read::time},       {"serverLinksJson", Read::lenientText, "[]"}};
    restoreSimple(c, e, section, db::tables::playlists, Conflict::replace, fields, now);
}

void restoreFileTags(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    const char* section = "fileTags";
    const std::initializer_list<Field> fields = {
        {"name", Read::text, ""}, {"category", Read::text, "custom"}, {"color", Read::integer, "4284513675"}};
    TableWriter withId(c, db::tables::fileTags, Conflict::plain, columnsOf(fields, {QStringLiteral("id")}));
    TableWriter newId(c, db::tables::fileTags, Conflict::plain, columnsOf(fields));
    // Matters for version 1 backups, which do not empty the file tags: ids of tags that are still
    // there count as claimed.
    QSet<qint64> claimed = c.presentIds(db::tables::fileTags);
    const QList<Json> records = objectRecordsKeptIdsFirst(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Values row;
        // The three fields are read strictly, so a name that is not a text fails the restore.
        // restoreConversionProfiles, which gets its records in the same way, drops such a record
        // instead.
        for (const Field& f : fields)
            row.push_back(readField(records[i], f, section, i, now));
        if (const std::optional<qint64> id = keptId(records[i], claimed)) {
            // The id goes last because columnsOf placed it after the fields; without it the row
            // already fits newId.
            row.push_back(Value(*id));
            withId.insert(row);
        } else {
            newId.insert(row);
        }
    }
}

void restoreMediaItems(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    const char* section = "libraryMediaItems";
    // The loop below uses filePath and fileName by their places, 0 and 2, so a new field belongs
    // after them. The modes here are all lenient: a bad value costs its column or, in filePath,
    // the record, but does not fail the restore.
    const std::initializer_list<Field> fields = {{"filePath", Read::boundedPath},
                                                 {"displayPath", Read::boundedPath},
                                                 {"fileName", Read::cleanText, nullptr, 1024},
                                                 {"extension", Read::cleanText, "", 32},
                                                 {"mediaType", Read::cleanText, "Other", 32},
                                                 {"title", Read::cleanText, nullptr, 1024},
                                                 {"album", Read::cleanText, nullptr, 1024},
                                                 {"artist", Read::cleanText, nullptr, 1024},
                                                 {"description", Read::cleanText, nullptr, 8192},
                                                 {"genre", Read::cleanText, nullptr, 256},
                                                 {"resolution", Read::cleanText, nullptr, 64},
                                                 {"duration", Read::cleanText, nullptr, 64},
                                                 {"tagsJson", Read::cleanText, nullptr, 65536},
                                                 {"fileSize", Read::lenientInteger},
                                                 {"dateTaken", Read::lenientTime},
                                                 {"addedAt", Read::lenientTime},
                                                 {"isMissing", Read::exactlyTrue}};
    TableWriter writer(c, db::tables::libraryMediaItems, Conflict::replace, columnsOf(fields));
    const QList<Json> records = objectRecords(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Values row;
        for (const Field& f : fields)
            row.push_back(readField(records[i], f, section, i, now));
        // Null here means that filePath was missing, not a text, empty or longer than 4096; the
        // item is dropped without a message.
        if (row[0].isNull())
            continue;
        if (row[2].isNull()) {
            const QString path = row[0].text();
            // "/photos/a.jpg" gives "a.jpg". Without a slash lastIndexOf returns -1, so mid starts
            // at 0 and keeps the whole text.
            row[2] = Value(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
        }
        writer.insert(row);
    }
}

void restoreConversionProfiles(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    const char* section = "transcodeProfiles";
    // name has to stay first because the loop tests row[0]. When missing, useGpuAcceleration and
    // preserveHdrMetadata come out as on and toneMap as off, through their flag modes. None of the
    // modes here throws, so a bad value cannot fail the restore.
    const std::initializer_list<Field> fields = {{"name", Read::cleanText, nullptr, 256},
                                                 {"description", Read::cleanText, nullptr, 1024},
                                                 {"extraArgs", Read::cleanText, nullptr, 1024},
                                                 {"versionTag", Read::cleanText, nullptr, 256},
                                                 {"engineId", Read::cleanText, "ffmpeg_bundled", 64},
                                                 {"aspectRatioMode", Read::cleanText, "keep", 64},
                                                 {"audioHandling", Read::cleanText, "copy", 64},
                                                 {"subtitleHandling", Read::cleanText, "copy", 64},
                                                 {"outputContainer", Read::cleanText, "mkv", 64},
                                                 {"outputMode", Read::cleanText, "replaceOriginal", 64},
                                                 {"targetVideoCodec", Read::cleanText, nullptr, 64},
                                                 {"videoCodecKey", Read::cleanText, nullptr, 64},
                                                 {"presetKey", Read::cleanText, nullptr, 64},
                                                 {"targetResolution", Read::cleanText, nullptr, 64},
                                                 {"qualityValue", Read::lenientInteger},
                                                 {"videoBitrateKbps", Read::lenientInteger},
                                                 {"audioBitrateKbps", Read::lenientInteger},
                                                 {"useGpuAcceleration", Read::unlessFalse},
                                                 {"preserveHdrMetadata", Read::unlessFalse},
                                                 {"toneMap", Read::exactlyTrue},
                                                 {"createdAt", Read::lenientTime}};
    TableWriter withId(c, db::tables::transcodeProfiles, Conflict::plain,
                       columnsOf(fields, {QStringLiteral("is_built_in"), QStringLiteral("id")}));
    TableWriter newId(c, db::tables::transcodeProfiles, Conflict::plain,
                      columnsOf(fields, {QStringLiteral("is_built_in")}));
    QSet<qint64> claimed = c.presentIds(db::tables::transcodeProfiles);
    const QList<Json> records = objectRecordsKeptIdsFirst(e, section);
    for (qsizetype i = 0; i < records.size(); ++i) {
        Values row;
        for (const Field& f : fields)
            row.push_back(readField(records[i], f, section, i, now));
        // Empty is tested besides null because cleaning can leave an empty text. The test stands
        // before keptId, so a dropped profile claims no id.
        if (row[0].isNull() || row[0].text().isEmpty())
            continue;
        // is_built_in comes before id in withId's columns, so the 0 has to be pushed first.
        // newId's row ends with it.
        row.push_back(Value(qint64(0)));
        if (const std::optional<qint64> id = keptId(records[i], claimed)) {
            row.push_back(Value(*id));
            withId.insert(row);
        } else {
            newId.insert(row);
        }
    }
}

// A record is written only when its path, source, row text and time all hold up; otherwise it is
// dropped without a message and the restore goes on.
void restoreMoveSnapshots(db::RestoreWrites& c, const Json& e)
{
    TableWriter writer(c, db::tables::homeMoveSnapshots, Conflict::ignore,
                       {QStringLiteral("file_path"), QStringLiteral("source"), QStringLiteral("row_json"),
                        QStringLiteral("moved_at")});
    for (const Json& record : objectRecords(e, "homeMoveSnapshots")) {
        const Json path = record.value("filePath", Json());
        const Json source = record.value("source", Json());
        const Json rowText = record.value("rowJson", Json());
        const std::optional<QDateTime> movedAt = parsedTime(record.value("movedAt", Json()));
        if (!path.is_string() || fromJson(path).isEmpty() || fromJson(path).size() > 4096 || !movedAt)
            continue;
        if (!source.is_string() || (source != "episode" && source != "movie"))
            continue;
        // The limit counts UTF-16 units and is tested before parsing, so a longer text is not
        // parsed at all.
        if (!rowText.is_string() || fromJson(rowText).size() > 1048576)
            continue;
        // With exceptions turned off, parse returns a discarded value for broken text; that is not
        // an object, so the next test drops it. The object test also has to precede value(), which
        // throws on other types.
        const Json parsed = Json::parse(rowText.get<std::string>(), nullptr, false);
        if (!parsed.is_object() || !parsed.value("file_path", Json()).is_string())
            continue;
        // The row text is written anew from the parsed value, so what is stored is a JSON object,
        // though its spacing may differ from the text in the backup.
        writer.insert({Value(fromJson(path)), Value(fromJson(source)), Value(QString::fromUtf8(dumpJson(parsed, -1))),
                       Value(storedTime(*movedAt))});
    }
}

void restoreTitleOverrides(db::RestoreWrites& c, const Json& e, const QDateTime& now)
{
    constexpr int kMaxOverrides = 100000;
    static const QStringList origins = {QStringLiteral("english"), QStringLiteral("original"), QStringLiteral("alias"),
                                        QStringLiteral("typed")};
    TableWriter writer(
        c, db::tables::titleOverrides, Conflict::ignore,
        {QStringLiteral("kind"), QStringLiteral("tvdb_id"), QStringLiteral("tmdb_id"), QStringLiteral("name"),
         QStringLiteral("origin"), QStringLiteral("service_name"), QStringLiteral("updated_at")});
    int handed = 0;
    for (const Json& record : objectRecords(e, "titleOverrides")) {
        // Counts the records handed to the writer and not those looked at, so skipped ones do not
        // use up the limit.
        if (handed >= kMaxOverrides)
            break;
        const Json kind = record.value("kind", Json());
        if (!kind.is_string() || (kind != "show" && kind != "movie"))
            continue;
        // Gives null for an id that is missing, zero, negative or not an integer. One usable id is
        // enough: tvdbId 0 with tmdbId 42 is kept with a null tvdb_id, while a record with neither
        // is skipped.
        const auto positive = [&](const char* key) -> Value {
            const Json v = record.value(key, Json());
            const std::optional<qint64> n = v.is_number_integer() ? jsonInteger(v) : std::nullopt;
            return n && *n > 0 ? Value(*n) : Value();
        };
        const Value tvdb = positive("tvdbId");
        const Value tmdb = positive("tmdbId");
        if (tvdb.isNull() && tmdb.isNull())
            continue;
        const Json nameValue = record.value("name", Json());
        if (!nameValue.is_string())
            continue;
        // Shortened first and checked afterwards, so the check sees the name as it will be stored.
        // A null result from validateFolderName means the name is accepted.
        const QString name = clampNameLength(fromJson(nameValue), 200);
        if (!validateFolderName(name).isNull())
            continue;
        const QString origin = jsonText(record, "origin");
        const Json service = record.value("serviceName", Json());
        const std::optional<QDateTime> updated = parsedTime(record.value("updatedAt", Json()));
        // An origin outside the four listed above is stored as "typed", and a missing or
        // unreadable updatedAt as the time of the restore.
        writer.insert({Value(fromJson(kind)), tvdb, tmdb, Value(name),
                       Value(origins.contains(origin) ? origin : QStringLiteral("typed")),
                       service.is_string() ? Value(sanitizeDisplayText(fromJson(service), 200)) : Value(),
                       Value(storedTime(updated.value_or(now)))});
        ++handed;
    }
}

// The tables a restore of `version` empties, in the order they are emptied.
QList<db::Table> tablesEmptiedFor(int version)
{
    // The list grows with the version, so an older backup leaves the later tables as they are:
    // version 1 empties 7 tables, 2 and 3 empty 17, 4 empties 21 and 5 empties 22. Records for a
    // table that was not emptied are inserted beside the rows still in it.
    QList<db::Table> tables = {db::tables::libraryEpisodes,  db::tables::libraryMovies, db::tables::statsSnapshots,
                               db::tables::libraryRoots,     db::tables::indexedSeries, db::tables::ignoredFiles,
                               db::tables::serverConnections};
    if (version >= 2)
        tables << db::tables::watchEvents << db::tables::trackRecordEntries << db::tables::renameProfiles
               << db::tables::watchfolderConfigs << db::tables::playlists << db::tables::indexedFiles
               << db::tables::fileTags << db::tables::auditLogEntries << db::tables::storageTiers
               << db::tables::fileTierAssignments;
    if (version >= 4)
        tables << db::tables::libraryMediaItems << db::tables::pipelineTemplates << db::tables::transcodeProfiles
               << db::tables::homeMoveSnapshots;
    if (version >= 5)
        tables << db::tables::titleOverrides;
    return tables;
}

// Every table a restore may write, for the change notices.
const QList<db::Table>& tablesWritten()
{
    // Built for version 5 whatever the backup's version, because restoreAll looks at each section
    // in every case. When a higher version adds a table, this number has to rise too, or no change
    // notice is sent for it.
    static const QList<db::Table> all = tablesEmptiedFor(5);
    return all;
}

// The order of steps matters: the earlier connections are read before the tables are emptied, and
// the pipelines are restored before the watch folders that refer to them. A strict section of the
// wrong shape throws out of here, which ends the remaining steps.
void restoreAll(db::RestoreWrites& c, const Json& e, int version, const QDateTime& now,
                const std::function<void(const char*)>& reach)
{
    reach("empty");
    const QHash<QString, PreviousConnection> previous = readPreviousConnections(c);
    c.emptyTables(tablesEmptiedFor(version));
    reach("fill");
    restoreRoots(c, e, now);
    restoreSeries(c, e, now);
    restoreEpisodes(c, e, now);
    restoreMovies(c, e, now);
    restoreConnections(c, e, version, previous, now);
    restoreSimple(c, e, "ignoredFiles", db::tables::ignoredFiles, Conflict::replace,
                  {{"filePath", Read::text, ""}, {"reason", Read::text}, {"ignoredAt", Read::time}}, now);
    // The snapshot's date is read as timeOrNow, like watchedAt in watchEvents below, so a row with
    // an unreadable time is kept under the time of the restore instead of a null.
    restoreSimple(c, e, "statsSnapshots", db::tables::statsSnapshots, Conflict::plain,
                  {{"date", Read::timeOrNow},
                   {"tvFileCount", Read::integer, "0"},
                   {"movieFileCount", Read::integer, "0"},
                   {"tvTotalSizeBytes", Read::integer, "0"},
                   {"movieTotalSizeBytes", Read::integer, "0"}},
                  now);
    restoreSimple(c, e, "watchEvents", db::tables::watchEvents, Conflict::replace,
                  {{"mediaType", Read::text, "episode"},
                   {"showName", Read::text},
                   {"title", Read::text},
                   {"genre", Read::text},
                   {"externalId", Read::text},
                   {"season", Read::integer},
                   {"episode", Read::integer},
                   {"playDurationSeconds", Read::integer},
                   {"totalDurationSeconds", Read::integer},
                   {"watchedAt", Read::timeOrNow},
                   {"completed", Read::boolean, "0"},
                   {"serverSource", Read::text, "manual"}},
                  now);
    restoreTrackRecord(c, e);
    restoreRenameProfiles(c, e, now);
    const QSet<qint64> pipelines = restorePipelines(c, e, now);
    restoreWatchfolders(c, e, pipelines, now);
    restorePlaylists(c, e, now);
    restoreSimple(c, e, "indexedFiles", db::tables::indexedFiles, Conflict::plain,
                  {{"filePath", Read::text, ""},
                   {"fileName", Read::text, ""},
                   {"extension", Read::text, ""},
                   {"fileSize", Read::integer},
                   {"rating", Read::integer},
                   {"profileId", Read::integer},
                   {"fileHash", Read::text},
                   {"notes", Read::text},
                   {"metadataJson", Read::text},
                   {"category", Read::text, "other"},
                   {"tagsJson", Read::text, "[]"},
                   {"indexedAt", Read::time},
                   {"modifiedAt", Read::time}},
                  now);
    restoreFileTags(c, e, now);
    restoreAudit(c, e);
    // A tier without a type counts as "hdd". A missing capacityBytes stays null, while sortOrder
    // and isDefault become 0.
    restoreSimple(c, e, "storageTiers", db::tables::storageTiers, Conflict::plain,
                  {{"name", Read::text, ""},
                   {"mountPath", Read::text, ""},
                   {"tierType", Read::text, "hdd"},
                   {"capacityBytes", Read::integer},
                   {"sortOrder", Read::integer, "0"},
                   {"isDefault", Read::boolean, "0"},
                   {"colorHex", Read::text}},
                  now);
    restoreSimple(c, e, "fileTierAssignments", db::tables::fileTierAssignments, Conflict::replace,
                  {{"filePath", Read::text, ""},
                   {"tierId", Read::integer},
                   {"assignedAt", Read::time},
                   {"movePending", Read::boolean, "0"},
                   {"pendingTargetPath", Read::text}},
                  now);
    restoreMediaItems(c, e, now);
    restoreConversionProfiles(c, e, now);
    restoreMoveSnapshots(c, e);
    restoreTitleOverrides(c, e, now);
    // Announced after the last row has been handed over and before control returns to the
    // transaction, so a hook that throws here still leaves through the work function.
    reach("commit");
}

}  // namespace

// A version that is missing, null or not an integer reads as 1, which empties the shortest list of
// tables. validateLibraryExport lets a missing or null version through, so this case can reach the
// restore.
int restoreVersionOf(const nlohmann::ordered_json& envelope)
{
    const auto it = envelope.find("version");
    if (it != envelope.end() && it->is_number_integer())
        return int(jsonInteger(*it).value_or(1));
    return 1;
}

// The parameters taken by value live in the coroutine's frame, but `database` is a reference and
// has to outlive the task. If the transaction throws, the exception leaves at the co_await, and
// neither the change notices nor the log line are reached.
QCoro::Task<> restoreLibrary(db::AppDatabase& database, LibraryExportDocument document, RestoreOptions options)
{
    // Has to be read before document.object is moved from below.
    const int version = restoreVersionOf(document.object);
    // The clock is asked once, so the defaulted times of all sections agree.
    const QDateTime now = options.clock ? options.clock() : QDateTime::currentDateTime();
    const std::function<void(const char*)> reach = [hook = options.beforeStep](const char* step) {
        if (hook)
            hook(step);
    };
    // std::function may copy its callable, and a captured document would be copied with it. The
    // shared pointer keeps such copies cheap, and it keeps the document alive for the pointers
    // that strictRecords hands out while the work runs.
    auto envelope = std::make_shared<const Json>(std::move(document.object));
    std::function<void(db::RestoreWrites&)> work = [envelope, version, now, reach](db::RestoreWrites& c) {
        restoreAll(c, *envelope, version, now, reach);
    };
    co_await db::runRestoreTransaction(database, std::move(work));
    // Built and sent after the transaction has finished, so a listener that reads again on a
    // notice does not do so in the middle of the restore.
    QList<db::TableUpdate> updates;
    for (const db::Table table : tablesWritten())
        updates << db::TableUpdate{table, std::nullopt};
    database.notifyTableUpdates(updates);
    logLine(QStringLiteral("backup"), QStringLiteral("Restore completed (backup version %1)").arg(version));
}

}  // namespace pel::backup
