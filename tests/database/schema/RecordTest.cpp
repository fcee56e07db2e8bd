// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaTestDb.h"
#include "database/schema/RecordFactories.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

using namespace pel::db;
using pel::Json;
using pel::db::testing::SchemaTestDb;

namespace {

// Checks how records travel between C++ structs, database rows and JSON: which writes are refused
// and with what text, how an absent column differs from a null one, and how values change on the
// way. Many tests run a list of cases through one loop; others follow a single record from one
// form to the next. Tests that need storage make their own SchemaTestDb and call createAll before
// the first insert. The helper utc builds instants from milliseconds, so expected values do not
// depend on the machine's time zone, while dates read from rows come back in local time.
QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Read back in local time: not marked as UTC, with the local offset of that instant.
bool inLocalZone(const QDateTime& dt)
{
    return dt.timeSpec() != Qt::UTC && dt.offsetFromUtc() == dt.toLocalTime().offsetFromUtc();
}

// Sets exactly the columns an insert must have, so it passes validation as it stands. It is
// returned by value, so a test can clear a column without touching other cases.
TrackRecordEntriesCompanion fullTrackRecordInsert()
{
    return TrackRecordEntriesCompanion{.sourcePath = "/tv/a.mkv",
                                       .targetPath = "/tv/b.mkv",
                                       .originalFileName = "a.mkv",
                                       .newFileName = "b.mkv",
                                       .sourceDirectory = "/tv",
                                       .changedAt = utc(1'700'000'000'000),
                                       .source = "Sortbay",
                                       .changeType = "rename"};
}

// Keeps the order of the failures, so comparing the lines checks the column order as well as the
// wording.
QStringList failureLines(const QList<FieldFailure>& failures)
{
    QStringList lines;
    for (const FieldFailure& f : failures)
        lines << f.field + QStringLiteral(": ") + f.message;
    return lines;
}

// Taken from the shared message constants, so cases using these follow a change of wording. The
// test of invalidDataMessage spells its text out and has to be edited by hand.
const QString kRequired = QString::fromUtf8(messages::kRequired);
const QString kNotNullable = QString::fromUtf8(messages::kNotNullable);

// ---------------------------------------------------------------- validation

TEST(WriteValidation, RefusesWithTheExactMessagesInColumnOrder)
{
    auto noSource = fullTrackRecordInsert();
    // Empty braces make the slot absent. The nullptr given to status below makes that slot present
    // and null, which validation treats differently.
    noSource.sourcePath = {};
    auto nullStatus = MediaItemsCompanion{.originalPath = "/in/a.mkv", .fileName = "a.mkv", .extension = ".mkv"};
    nullStatus.status = nullptr;
    // This character takes two UTF-16 units in a QString, and lengths are counted in units: four
    // of them make 8, which just fits a limit of 8, and five make 10.
    const QString emoji = QStringLiteral("\U0001F600");

    struct Case {
        const char* what;
        // A function and not a stored record, because the cases use different companion types and
        // choose between insert (true) and update (false).
        std::function<QList<FieldFailure>()> validate;
        QStringList expected;
    };
    // An absent column fails only on an insert, and only if it is required; on an update it means
    // "leave as it is". A present null fails in both modes where the column needs a value. A
    // default does not help there, since it applies only to a column that is left out.
    const Case cases[] = {
        {"complete insert", [] { return fullTrackRecordInsert().validateWrite(true); }, {}},
        {"required column absent on insert",
         [&] { return noSource.validateWrite(true); },
         {QStringLiteral("sourcePath: ") + kRequired}},
        {"required column absent on update", [&] { return noSource.validateWrite(false); }, {}},
        {"nothing present on insert",
         [] { return LibraryRootsCompanion{}.validateWrite(true); },
         {QStringLiteral("path: ") + kRequired, QStringLiteral("type: ") + kRequired}},
        {"root without type",
         [] { return LibraryRootsCompanion{.path = "/media/tv"}.validateWrite(true); },
         {QStringLiteral("type: ") + kRequired}},
        {"present null although a default exists",
         [&] { return nullStatus.validateWrite(true); },
         {QStringLiteral("status: ") + kNotNullable}},
        {"absent column with a default",
         [] {
             // Status is left out here, where nullStatus sets it to null, so its default can apply
             // and nothing is reported.
             return MediaItemsCompanion{.originalPath = "/in/a.mkv", .fileName = "a.mkv", .extension = ".mkv"}
                 .validateWrite(true);
         },
         {}},
        {"update to null in a column that needs a value",
         [] { return LibraryEpisodesCompanion{.isMissing = nullptr, .removalDueAt = nullptr}.validateWrite(false); },
         {QStringLiteral("isMissing: ") + kNotNullable}},
        {"null where null is allowed",
         [] { return LibraryEpisodesCompanion{.displayPath = nullptr}.validateWrite(false); },
         {}},
        {"empty rule name",
         [] { return WorkflowRulesCompanion{.name = ""}.validateWrite(false); },
         {QStringLiteral("name: Must at least be 1 characters long.")}},
        {"rule name of 201 characters",
         [] { return WorkflowRulesCompanion{.name = QString(201, QLatin1Char('x'))}.validateWrite(false); },
         {QStringLiteral("name: Must at most be 200 characters long.")}},
        {"rule name of 200 characters",
         [] { return WorkflowRulesCompanion{.name = QString(200, QLatin1Char('x'))}.validateWrite(false); },
         {}},
        {"language of 9 characters",
         [] { return ProxySeasonCachesCompanion{.language = "abcdefghi"}.validateWrite(false); },
         {QStringLiteral("language: Must at most be 8 characters long.")}},
        {"four characters outside the BMP count as eight",
         [&] { return ProxySeasonCachesCompanion{.language = emoji.repeated(4)}.validateWrite(false); },
         {}},
        {"five characters outside the BMP count as ten",
         [&] { return ProxySeasonCachesCompanion{.language = emoji.repeated(5)}.validateWrite(false); },
         {QStringLiteral("language: Must at most be 8 characters long.")}},
        {"several failures, one per column",
         [] { return WorkflowRulesCompanion{.name = "", .enabled = nullptr}.validateWrite(true); },
         {QStringLiteral("name: Must at least be 1 characters long."), QStringLiteral("trigger: ") + kRequired,
          QStringLiteral("conditionsJson: ") + kRequired, QStringLiteral("actionsJson: ") + kRequired,
          QStringLiteral("scopeJson: ") + kRequired, QStringLiteral("enabled: ") + kNotNullable,
          QStringLiteral("createdAt: ") + kRequired, QStringLiteral("updatedAt: ") + kRequired}},
        {"an invalid date-time is a null",
         [] { return AuditLogEntriesCompanion{.timestamp = QDateTime(), .operation = "delete"}.validateWrite(true); },
         {QStringLiteral("timestamp: ") + kNotNullable}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureLines(c.validate()), c.expected) << c.what;
}

TEST(WriteValidation, RequiredColumnsAreTheOnesWithoutNullOrDefault)
{
    struct Case {
        const TableDescriptor& table;
        QStringList required;
    };
    // The id is not listed where the database can assign it. Adding a column without null or
    // default to one of these tables changes its list here, and also makes each insert that omits
    // the column fail validation.
    const Case cases[] = {
        {TrackRecordEntry::table(),
         {"source_path", "target_path", "original_file_name", "new_file_name", "source_directory", "changed_at",
          "source", "change_type"}},
        {AuditLogEntry::table(), {"timestamp", "operation"}},
        {OfflineReport::table(), {"report_type", "title", "created_at"}},
        {IndexedSeriesRow::table(), {"tmdb_id", "name", "folder_path", "year"}},
        {LibraryEpisode::table(), {"file_path", "file_name", "extension"}},
        {LibraryMovie::table(), {"file_path", "file_name", "extension"}},
        {LibrarySnapshotEntry::table(), {"batch_id", "captured_at", "file_path", "item_kind"}},
        {DuplicateScanSnapshot::table(), {"payload_json", "scanned_at"}},
        {HomeMoveSnapshotRow::table(), {"file_path", "source", "row_json", "moved_at"}},
    };
    for (const Case& c : cases) {
        // Collected in the order of the descriptor, so a column that moves within its table fails
        // the comparison as well as one that is added or dropped.
        QStringList required;
        for (const ColumnDescriptor& col : c.table.columns) {
            if (col.isRequired())
                required << QString::fromLatin1(col.name);
        }
        EXPECT_EQ(required, c.required) << c.table.name;
    }
}

TEST(WriteValidation, InvalidDataMessageNamesTheRecordAndEachFailure)
{
    // Three of the four slots are absent, but type alone is required, so the message ends with a
    // single failure line.
    auto companion = LibraryRootsCompanion{.path = "/media/tv"};
    // The text form and the failures are passed separately, so both must come from the same
    // companion for the message to make sense. It shows all slots, failing or not.
    const QString text = invalidDataMessage(companion.toString(), companion.validateWrite(true));
    EXPECT_EQ(text, QStringLiteral("Invalid data: LibraryRootsCompanion(id: Value.absent(), path: Value(/media/tv), "
                                   "type: Value.absent(), lastScan: Value.absent()) cannot be written because:\n"
                                   "type: This value was required, but isn't present"));
}

// ------------------------------------------------------- insert/update records

TEST(Companions, AbsentAndPresentNullAreDifferentWrites)
{
    // The two look alike but act differently on an update: absent keeps what the row has, null
    // overwrites it.
    const auto absent = LibraryEpisodesCompanion{.subtitlePath = {}};
    const auto presentNull = LibraryEpisodesCompanion{.subtitlePath = nullptr};
    EXPECT_NE(absent, presentNull);
    // An absent slot adds no column to the write. The present null below counts as one column,
    // whose value happens to be null.
    EXPECT_EQ(absent.columnValues().presentCount(), 0);
    EXPECT_TRUE(absent.columnValues().isEmpty());
    ASSERT_EQ(presentNull.columnValues().presentColumns(), QStringList{QStringLiteral("subtitle_path")});
    EXPECT_TRUE(presentNull.columnValues().presentValues().front().isNull());
    EXPECT_TRUE(presentNull.toString().contains(QStringLiteral("subtitlePath: Value(null)")));
    EXPECT_TRUE(absent.toString().contains(QStringLiteral("subtitlePath: Value.absent()")));
    // A literal and a QString have to give the same slot; if the source type mattered, equal
    // writes could compare as different.
    EXPECT_EQ(LibraryEpisodesCompanion{.subtitlePath = "/a.srt"},
              LibraryEpisodesCompanion{.subtitlePath = QStringLiteral("/a.srt")});
    // Equal companions must hash alike, or a QHash or QSet would not find one by an equal copy.
    EXPECT_EQ(qHash(LibraryEpisodesCompanion{.subtitlePath = "/a.srt"}),
              qHash(LibraryEpisodesCompanion{.subtitlePath = "/a.srt"}));
    // std::optional gives a present slot either way.
    EXPECT_TRUE(ColumnSlot<QString>(std::optional<QString>()).isNull());
    EXPECT_TRUE(ColumnSlot<QString>(std::optional<QString>(QStringLiteral("x"))).hasValue());
}

TEST(Companions, WritesTouchOnlyPresentSlots)
{
    SchemaTestDb db;
    db.createAll();
    const qint64 id = db.insert(LibraryEpisodesCompanion{.filePath = "/tv/a.mkv",
                                                         .fileName = "a.mkv",
                                                         .extension = ".mkv",
                                                         .showName = "Show",
                                                         .subtitlePath = "/tv/a.srt"}
                                    .columnValues());
    // One slot is null, one has a value and the rest are absent. The checks below cover all three:
    // the subtitle path is cleared, the status set, and the show name and file path kept.
    db.update(LibraryEpisodesCompanion{.subtitlePath = nullptr, .matchStatus = "Matched"}.columnValues(), id);
    const LibraryEpisode ep = LibraryEpisode::readRow(db.rowById("library_episodes", id));
    EXPECT_EQ(ep.matchStatus, QStringLiteral("Matched"));
    EXPECT_FALSE(ep.subtitlePath.has_value());
    EXPECT_EQ(ep.showName, std::optional<QString>(QStringLiteral("Show")));
    EXPECT_EQ(ep.filePath, QStringLiteral("/tv/a.mkv"));
}

TEST(Companions, TextFormWritesEverySlot)
{
    // Absent slots are written as well, so the text always has the same fields in the same order
    // and a missing value can be seen.
    EXPECT_EQ(FileTagsCompanion{}.toString(),
              QStringLiteral("FileTagsCompanion(id: Value.absent(), name: Value.absent(), category: Value.absent(), "
                             "color: Value.absent())"));
    // The value "a, b)" goes in without quotes or escapes, so the text is for reading and cannot
    // be split back into slots. The extra parentheses around the record keep the preprocessor from
    // splitting the macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        (FileTagsCompanion{.id = 3, .name = "a, b)", .color = qint64(4284513675)}.toString()),
        QStringLiteral(
            "FileTagsCompanion(id: Value(3), name: Value(a, b)), category: Value.absent(), color: Value(4284513675))"));
    EXPECT_EQ((StorageTiersCompanion{.isDefault = true}.toString()),
              QStringLiteral("StorageTiersCompanion(id: Value.absent(), name: Value.absent(), mountPath: "
                             "Value.absent(), tierType: Value.absent(), "
                             "capacityBytes: Value.absent(), sortOrder: Value.absent(), isDefault: Value(true), "
                             "colorHex: Value.absent())"));
}

TEST(Companions, HomeMoveSnapshotsCarryRowidOutsideTheColumnMap)
{
    // A whole second, so storing it loses nothing and the row read back can be compared for
    // equality.
    const QDateTime moved = utc(1'704'067'200'000);
    const auto c = HomeMoveSnapshotsCompanion::insert(QStringLiteral("/home/a.jpg"), QStringLiteral("episode"),
                                                      QStringLiteral("{}"), moved);
    EXPECT_TRUE(c.rowid.isAbsent());
    EXPECT_EQ(c.columnValues().presentColumns(), (QStringList{QStringLiteral("file_path"), QStringLiteral("source"),
                                                              QStringLiteral("row_json"), QStringLiteral("moved_at")}));
    EXPECT_TRUE(c.toString().startsWith(QStringLiteral("HomeMoveSnapshotsCompanion(filePath: Value(/home/a.jpg), ")));
    EXPECT_TRUE(c.toString().endsWith(QStringLiteral(", rowid: Value.absent())")));
    EXPECT_TRUE(c.validateWrite(true).isEmpty());
    auto withRowid = c;
    withRowid.rowid = 7;
    // A slot can be looked up only for a column of the map. As rowid has none, the 7 set above
    // does not travel with a write made from columnValues.
    EXPECT_FALSE(withRowid.columnValues().slot(u"rowid"));
    EXPECT_EQ(withRowid, c);  // equality goes by column map

    SchemaTestDb db;
    db.createAll();
    db.insert(c.columnValues());
    // The record carries no id to look it up by, so the only row is fetched with a plain SELECT.
    const auto rows = db.query(QStringLiteral("SELECT * FROM home_move_snapshots"));
    ASSERT_EQ(rows.size(), 1u);
    const HomeMoveSnapshotRow row = HomeMoveSnapshotRow::readRow(rows[0]);
    EXPECT_EQ(row.filePath, QStringLiteral("/home/a.jpg"));
    EXPECT_EQ(row.movedAt, moved);
    // Times appear in local time, with milliseconds and no zone. The expected text is therefore
    // built with toLocalTime, so it holds in any time zone.
    EXPECT_EQ(row.toString(),
              QStringLiteral("HomeMoveSnapshotRow(filePath: /home/a.jpg, source: episode, rowJson: {}, movedAt: ") +
                  moved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(')'));
}

// -------------------------------------------------------------- row records

TEST(RowRecords, ToCompanionLeavesOnlyAnUnsavedIdAbsent)
{
    // Ids below 1 mean "not stored yet". Leaving them absent lets the database number the row;
    // writing them would ask for a row with id 0 or -1.
    for (const qint64 id : {qint64(0), qint64(-1), qint64(1)}) {
        LibraryMovie movie;
        movie.id = id;
        movie.filePath = QStringLiteral("/m/a.mkv");
        const LibraryMoviesCompanion c = movie.toCompanion();
        EXPECT_EQ(c.id.isPresent(), id >= 1) << id;
        const ColumnMap map = c.columnValues();
        // All other columns are present, even those that are null. The count is therefore one
        // below the table's size for ids 0 and -1, and equal to it for id 1.
        EXPECT_EQ(map.presentCount(), int(LibraryMovie::table().columns.size()) - (id >= 1 ? 0 : 1));
        // An empty optional becomes a present null and not an absent slot, so saving the record
        // clears the column. A plain bool has a value in any case.
        EXPECT_TRUE(c.subtitlePath.isNull());
        EXPECT_TRUE(c.hasSubtitle.hasValue());
    }
    SubtitleReviewItem review;
    review.id = 4;
    review.segmentConfidenceJson = QStringLiteral("[0.9]");
    const auto rc = review.toCompanion();
    EXPECT_TRUE(rc.id.hasValue());
    // Left absent although the record has a value, so an update made from this companion keeps
    // what the column holds. To write it, the slot has to be set on the companion. The empty
    // timeshiftOffset follows the usual way and becomes a present null.
    EXPECT_TRUE(rc.segmentConfidenceJson.isAbsent());
    EXPECT_TRUE(rc.timeshiftOffset.isNull());
}

TEST(RowRecords, SavingAWholeRecordRewritesEveryColumn)
{
    SchemaTestDb db;
    db.createAll();
    LibraryMovie movie;
    movie.filePath = QStringLiteral("/m/Film (1999).mkv");
    movie.fileName = QStringLiteral("Film (1999).mkv");
    movie.extension = QStringLiteral(".mkv");
    movie.subtitlePath = QStringLiteral("/m/Film (1999).en.srt");
    movie.frameRate = 23.976;
    movie.addedAt = utc(1'700'000'000'999);
    // The record takes over the id given by the database; the lookups and the update below depend
    // on it.
    movie.id = db.insert(movie.toCompanion().columnValues());
    ASSERT_GT(movie.id, 0);

    LibraryMovie stored = LibraryMovie::readRow(db.rowById("library_movies", movie.id));
    EXPECT_EQ(stored.addedAt, std::optional<QDateTime>(utc(1'700'000'000'000)));  // sub-second part lost
    EXPECT_TRUE(inLocalZone(*stored.addedAt));
    // This has to reach the database as NULL. It does because toCompanion turns the empty optional
    // into a present null; an absent slot would leave the old path in the row.
    stored.subtitlePath.reset();
    db.update(stored.toCompanion().columnValues(), stored.id);
    const LibraryMovie again = LibraryMovie::readRow(db.rowById("library_movies", movie.id));
    EXPECT_FALSE(again.subtitlePath.has_value());
    // Comparing the whole JSON shows that the update changed nothing else. It compares with stored
    // and not with movie, whose date still has its 999 milliseconds.
    EXPECT_EQ(again.toJson(), stored.toJson());
}

TEST(RowRecords, ReadingConvertsStoredValuesByKind)
{
    struct Case {
        const char* what;
        const char* column;
        Value stored;
        std::function<void(const LibraryEpisode&)> check;
    };
    // The kind of the field decides how a value is read, whatever kind was stored. A boolean is
    // true for any number other than 0, so 0.5 must be tested before it is cut to an integer. Text
    // is parsed as a number, which makes "0" false and "42" an episode number, and a real loses
    // its fraction, 3.9 giving 3.
    const Case cases[] = {
        {"boolean 2 reads as true", "is_hdr", Value(2), [](const LibraryEpisode& e) { EXPECT_TRUE(e.isHdr); }},
        {"boolean 0 reads as false", "is_hdr", Value(0), [](const LibraryEpisode& e) { EXPECT_FALSE(e.isHdr); }},
        {"boolean 0.5 reads as true", "is_hdr", Value(0.5), [](const LibraryEpisode& e) { EXPECT_TRUE(e.isHdr); }},
        {"boolean text 0 reads as false", "is_hdr", Value("0"), [](const LibraryEpisode& e) { EXPECT_FALSE(e.isHdr); }},
        {"real in an integer column is truncated", "season", Value(3.9),
         [](const LibraryEpisode& e) { EXPECT_EQ(e.season, 3); }},
        {"text in an integer column is parsed", "episode", Value("42"),
         [](const LibraryEpisode& e) { EXPECT_EQ(e.episode, 42); }},
        {"integer in a real column", "frame_rate", Value(25),
         [](const LibraryEpisode& e) { EXPECT_EQ(e.frameRate, 25.0); }},
        {"number in a text column gives its text", "show_name", Value(7),
         [](const LibraryEpisode& e) { EXPECT_EQ(e.showName, QStringLiteral("7")); }},
        {"date-time is seconds read as local time", "added_at", Value(-2),
         [](const LibraryEpisode& e) {
             // Negative seconds are ordinary dates before the epoch, -2 giving -2000 ms; they do
             // not stand for "no date".
             EXPECT_EQ(e.addedAt->toMSecsSinceEpoch(), -2000);
             EXPECT_TRUE(inLocalZone(*e.addedAt));
         }},
        {"largest date-time", "added_at", Value(kMaxStoredSeconds),
         [](const LibraryEpisode& e) { EXPECT_TRUE(e.addedAt.has_value()); }},
    };
    // Valid as it is, so a result or an exception below comes from the one value that a case
    // replaces.
    LibraryEpisode base;
    base.filePath = QStringLiteral("/a.mkv");
    base.fileName = QStringLiteral("a.mkv");
    base.extension = QStringLiteral(".mkv");
    for (const Case& c : cases) {
        std::vector<Value> values = base.toValues();
        // Values are held by position in column order, so the column's name is turned into its
        // index first.
        values[size_t(LibraryEpisode::table().columnIndex(QString::fromLatin1(c.column)))] = c.stored;
        // Reads the values directly, without a database in between. A column might convert the
        // value while storing it, and the case would no longer test the kind it set.
        c.check(LibraryEpisode::fromValues(values));
    }

    struct Bad {
        const char* what;
        const char* column;
        Value stored;
    };
    // The limit itself is accepted above; one second more is refused here, and so is the mirror
    // image below zero. Text is converted only if it is a number, so "x" raises an error instead
    // of giving 0.
    const Bad bad[] = {
        {"NULL in a column that needs a value", "file_name", Value()},
        {"text that is not a number", "season", Value("x")},
        {"date-time past the range", "added_at", Value(kMaxStoredSeconds + 1)},
        {"date-time before the range", "added_at", Value(-kMaxStoredSeconds - 1)},
    };
    for (const Bad& c : bad) {
        std::vector<Value> values = base.toValues();
        values[size_t(LibraryEpisode::table().columnIndex(QString::fromLatin1(c.column)))] = c.stored;
        EXPECT_THROW(LibraryEpisode::fromValues(values), RecordError) << c.what;
    }
    // A list without values is refused as well, and not read as a record full of nulls.
    EXPECT_THROW(LibraryEpisode::fromValues({}), RecordError);
}

TEST(RowRecords, StoredDateTimesAreWholeSecondsTruncatedTowardZero)
{
    struct Case {
        qint64 ms;
        qint64 stored;
    };
    // Works like integer division by 1000: -1900 gives -1, where rounding down would give -2. As
    // -500 gives 0, an instant up to a second before the epoch comes back as the epoch itself.
    const Case cases[] = {{1900, 1}, {-1900, -1}, {1999, 1}, {-500, 0}, {0, 0}, {1'704'067'200'123, 1'704'067'200}};
    for (const Case& c : cases) {
        EXPECT_EQ(dateTimeToStoredSeconds(utc(c.ms)), c.stored) << c.ms;
        AuditLogEntry e;
        e.timestamp = utc(c.ms);
        // Position 1 is the timestamp, right after the id. The record has to convert it the same
        // way as the function checked above.
        EXPECT_EQ(e.toValues()[1], Value(c.stored)) << c.ms;
    }
    LibraryRoot root;
    root.path = QStringLiteral("/r");
    root.type = QStringLiteral("TV");
    root.lastScan = QDateTime();  // an invalid date-time stores NULL
    // Position 3 is last_scan and, further down, position 6 is isDefault. A column inserted before
    // them shifts both numbers.
    EXPECT_TRUE(root.toValues()[3].isNull());
    StorageTier tier;
    tier.isDefault = true;
    EXPECT_EQ(tier.toValues()[6], Value(1));
}

TEST(RowRecords, ReadRowTakesPrefixedLabels)
{
    ResultRow row;
    // Looks like the result of a join, with another table's id beside the wanted one. Given the
    // prefix, only the "t." labels may count: the id must be 9, and a match on the plain label
    // would give 1.
    row.labels = {"id", "t.id", "t.path", "t.type", "t.last_scan"};
    row.values = {Value(1), Value(9), Value("/media/tv"), Value("TV"), Value()};
    const LibraryRoot root = LibraryRoot::readRow(row, u"t");
    EXPECT_EQ(root.id, 9);
    EXPECT_EQ(root.path, QStringLiteral("/media/tv"));
    EXPECT_FALSE(root.lastScan.has_value());
    EXPECT_THROW(LibraryRoot::readRow(row), RecordError);  // no plain "path" label
}

// ------------------------------------------------------------- value records

TEST(ValueRecords, TextFormEqualityAndHash)
{
    OfflineReport report;
    report.id = 1;
    report.reportType = QStringLiteral("bug");
    report.title = QStringLiteral("Crash");
    report.status = QStringLiteral("pending");
    report.createdAt = utc(0);
    const QString text = report.toString();
    // An empty text leaves nothing between "body: " and the comma, while an empty optional is
    // written as null, so the two can be told apart. Only the beginning and the end are compared;
    // createdAt is in neither part.
    EXPECT_TRUE(text.startsWith(QStringLiteral("OfflineReport(id: 1, reportType: bug, title: Crash, body: , ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(", syncedAt: null, syncAttempts: 0, lastSyncError: null)")));

    OfflineReport copy = report;
    EXPECT_EQ(copy, report);
    EXPECT_EQ(qHash(copy), qHash(report));
    copy.errorType = QStringLiteral("");
    EXPECT_NE(copy, report);  // an empty text is not null

    MediaItemSegment segment;
    segment.confidence = std::numeric_limits<double>::quiet_NaN();
    const MediaItemSegment segmentCopy = segment;
    // NaN is not equal to itself, so a field-by-field comparison finds even an exact copy
    // different. An object still equals itself, which means the same address has to be settled
    // before the fields are looked at. Code that looks for changes by comparing copies will see a
    // record with NaN as changed every time.
    EXPECT_EQ(segment, segment);
    EXPECT_NE(segmentCopy, segment);
    SubtitleGenChunk chunk;
    chunk.confidence = std::nan("");
    const SubtitleGenChunk chunkCopy = chunk;
    EXPECT_NE(chunkCopy, chunk);
}

TEST(ValueRecords, ColumnMapLeavesNullFieldsOut)
{
    PipelineRun run;
    run.templateNameSnapshot = QStringLiteral("Tidy");
    run.sourcePath = QStringLiteral("/in/a.mkv");
    run.currentPath = QStringLiteral("/in/a.mkv");
    run.status = QStringLiteral("running");
    run.stepStatusesJson = QStringLiteral("[]");
    run.startedAt = utc(1000);
    // Unlike toCompanion, this map leaves null fields out and keeps the id even at 0. An update
    // made from it therefore cannot clear a column: templateId, for one, has no entry at all.
    EXPECT_EQ(run.columnValues().presentColumns(),
              (QStringList{"id", "template_name_snapshot", "source_path", "current_path", "status",
                           "step_statuses_json", "started_at"}));
    run.finishedAt = utc(2000);
    // The result has two levels: the outer one tells whether the map has such a column, the inner
    // one whether it is present.
    EXPECT_TRUE(run.columnValues().slot(u"finished_at")->has_value());

    SchemaTestDb db;
    db.createAll();
    // The id is entry 0 and present with the value 0; sent like that, the row would be stored
    // under id 0.
    auto map = run.columnValues();
    map.entries[0].reset();  // let the database number the row
    const qint64 id = db.insert(map);
    const PipelineRun stored = PipelineRun::readRow(db.rowById("pipeline_runs", id));
    EXPECT_EQ(stored.finishedAt, std::optional<QDateTime>(utc(2000)));
    EXPECT_FALSE(stored.templateId.has_value());
}

// --------------------------------------------------------------------- JSON

TEST(RecordJson, ValueRecordsWriteTheirKeysInColumnOrder)
{
    DuplicateScanSnapshot snapshot;
    snapshot.id = 5;
    snapshot.payloadJson = QStringLiteral("[]");
    snapshot.scannedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Comparing the text fixes the order of the keys as well as the values. Dates are milliseconds
    // in JSON but seconds in the database, so this midnight is 1704067200000 here and 1704067200
    // in a row.
    EXPECT_EQ(snapshot.toJson().dump(), R"({"id":5,"payloadJson":"[]","groupCount":0,"scannedAt":1704067200000})");

    PipelineRun run;
    const Json j = run.toJson();
    // Null fields are written as null and not left out. Their presence is checked first because
    // the JSON is const, and reading a missing key from it is not allowed.
    ASSERT_TRUE(j.contains("finishedAt"));
    EXPECT_TRUE(j["finishedAt"].is_null());
    // Collected in a vector because the order is part of the check; a set of names would not show
    // two keys that changed places.
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "templateId", "templateNameSnapshot", "sourcePath", "currentPath",
                                        "status", "stepStatusesJson", "failedStepIndex", "errorMessage", "startedAt",
                                        "finishedAt", "cancelReason", "partialSuccessPendingCount", "startedBy"}));

    // This record has no id field, so its JSON starts with the file path.
    HomeMoveSnapshotRow home;
    EXPECT_FALSE(home.toJson().contains("id"));
    EXPECT_EQ(home.toJson().begin().key(), "filePath");

    IdentifyAttempt attempt;
    attempt.attemptedAt = utc(1'704'067'200'123);
    // The JSON form keeps the 123 ms as long as the record stays in memory. After a trip through
    // the database, which holds whole seconds, the same field ends in 000.
    EXPECT_EQ(attempt.toJson()["attemptedAt"].get<std::int64_t>() % 1000, 123);
    SchemaTestDb db;
    db.createAll();
    attempt.kind = QStringLiteral("movie");
    attempt.itemKey = QStringLiteral("/m/a.mkv");
    auto map = attempt.columnValues();
    // Leaves the id of 0 out of the insert, so the database assigns one and returns it for the
    // lookup.
    map.entries[0].reset();
    const IdentifyAttempt stored = IdentifyAttempt::readRow(db.rowById("identify_attempts", db.insert(map)));
    EXPECT_EQ(stored.toJson()["attemptedAt"].get<std::int64_t>() % 1000, 0);
}

// One field of each value kind goes through the companion, the database and
// the JSON form and comes back unchanged.
TEST(RecordJson, EveryValueKindRoundTrips)
{
    struct Case {
        const char* what;
        std::function<void(LibraryEpisode&)> set;
    };
    const Case cases[] = {
        {"boolean true", [](LibraryEpisode& e) { e.isHdr = true; }},
        {"boolean false beside a true one",
         [](LibraryEpisode& e) {
             // One flag is true and the other false, so a mix-up between two boolean columns
             // cannot go unnoticed.
             e.isMissing = true;
             e.hasSubtitle = false;
         }},
        {"date-time after the epoch", [](LibraryEpisode& e) { e.addedAt = utc(1'704'067'200'000); }},
        {"date-time before the epoch", [](LibraryEpisode& e) { e.fileCreatedAt = utc(-86'400'000); }},
        {"date-time null", [](LibraryEpisode& e) { e.removalDueAt.reset(); }},
        {"JSON text column",
         [](LibraryEpisode& e) {
             e.tracksJson = QStringLiteral(R"({"schema":"pel-track-inventory","version":1,"tracks":[]})");
         }},
        {"enum stored as text",
         [](LibraryEpisode& e) {
             e.matchStatus = QStringLiteral("Suspect");
             e.qualityVerdict = QStringLiteral("overCompressed");
         }},
        {"enum text with non-ASCII",
         [](LibraryEpisode& e) { e.integrityDetail = QStringLiteral("Damaged – “quoted” ✓"); }},
        {"real",
         [](LibraryEpisode& e) {
             // Neither number has an exact binary form, so the comparison holds only if the same
             // double comes back, with no rounding or short text form on the way.
             e.frameRate = 23.976;
             e.qualityScore = 30.8;
         }},
        {"large integer", [](LibraryEpisode& e) { e.fileSize = qint64(1) << 40; }},
        {"empty text is not null", [](LibraryEpisode& e) { e.showName = QString(""); }},
    };
    SchemaTestDb db;
    db.createAll();
    for (const Case& c : cases) {
        LibraryEpisode e;
        // The case name goes into the path, so the cases can share one table without repeating a
        // file path.
        e.filePath = QStringLiteral("/tv/%1.mkv").arg(QString::fromUtf8(c.what));
        e.fileName = QStringLiteral("x.mkv");
        e.extension = QStringLiteral(".mkv");
        c.set(e);

        // Both the JSON and the values to be stored are compared. An error that fromJson and
        // toJson make in opposite ways cancels out in the first comparison but still shows in the
        // second.
        const LibraryEpisode fromJson = LibraryEpisode::fromJson(e.toJson());
        EXPECT_EQ(fromJson.toJson(), e.toJson()) << c.what;
        EXPECT_EQ(fromJson.toValues(), e.toValues()) << c.what;

        // The id is still 0, so the companion leaves it absent; fromCompanion has to fill in 0
        // again for the values to match.
        const LibraryEpisode fromCompanion = LibraryEpisode::fromCompanion(e.toCompanion());
        EXPECT_EQ(fromCompanion.toValues(), e.toValues()) << c.what;

        // The record takes the assigned id, or its JSON would differ from that of the stored row.
        // The dates in the cases are whole seconds for the same reason, as storing would cut off
        // anything finer.
        e.id = db.insert(e.toCompanion().columnValues());
        const LibraryEpisode stored = LibraryEpisode::readRow(db.rowById("library_episodes", e.id));
        EXPECT_EQ(stored.toJson(), e.toJson()) << c.what;
    }
}

TEST(RecordJson, ReadingRefusesBadDocuments)
{
    LibraryRoot root;
    root.path = QStringLiteral("/r");
    root.type = QStringLiteral("TV");
    const Json good = root.toJson();
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    // Reading JSON is stricter than reading a row. A stored text or a real is converted to an
    // integer, but "1" and 1.5 are refused here.
    const Case cases[] = {
        {"not an object", [](Json& j) { j = Json::array(); }},
        {"missing value of a required field", [](Json& j) { j.erase("path"); }},
        {"null in a required field", [](Json& j) { j["type"] = nullptr; }},
        {"text where an integer belongs", [](Json& j) { j["id"] = "1"; }},
        {"real where an integer belongs", [](Json& j) { j["id"] = 1.5; }},
        {"number where a text belongs", [](Json& j) { j["path"] = 3; }},
        {"text where a date-time belongs", [](Json& j) { j["lastScan"] = "2024-01-01"; }},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so one bad field does not carry over and hide what the
        // next case does.
        Json j = good;
        c.spoil(j);
        EXPECT_THROW(LibraryRoot::fromJson(j), RecordError) << c.what;
    }
    // This field may be null, so a missing key reads as null. The missing path above is refused
    // because that field needs a value.
    Json noScan = good;
    noScan.erase("lastScan");
    EXPECT_FALSE(LibraryRoot::fromJson(noScan).lastScan.has_value());

    Json boolText = StorageTier().toJson();
    // A boolean is stored as 1 in the database, but JSON has its own true and false, so the number
    // is not accepted.
    boolText["isDefault"] = 1;
    EXPECT_THROW(StorageTier::fromJson(boolText), RecordError);
}

TEST(RecordJson, AuditEntriesUseIsoTimesAndComeBackUnsaved)
{
    AuditLogEntry entry;
    entry.id = 42;
    // Made in local time because the text form has no offset. Writing and reading then agree on
    // the wall-clock time in any zone.
    entry.timestamp = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::LocalTime);
    entry.operation = QStringLiteral("delete");
    entry.details = QStringLiteral(R"({"count":2})");
    const Json j = entry.toJson();
    // Audit entries write their time as ISO text, where the snapshot and attempt records above use
    // milliseconds. The details are a text that happens to hold JSON, so the quotes are escaped
    // and the object is not nested.
    EXPECT_EQ(
        j.dump(),
        R"({"id":42,"timestamp":"2024-03-05T14:07:09.250","operation":"delete","targetPath":null,"details":"{\"count\":2}","sessionId":null})");

    const AuditLogEntry back = AuditLogEntry::fromJson(j);
    // The id 42 is in the JSON but is not taken over: what is read counts as a new entry, which
    // the database numbers when it is inserted.
    EXPECT_EQ(back.id, 0);
    EXPECT_EQ(back.timestamp, entry.timestamp);
    EXPECT_EQ(back.details, entry.details);

    struct Good {
        const char* timestamp;
        qint64 utcMs;  // -1: local 2024-01-02 03:04:05
    };
    // All four stand for 03:04:05, the second with half a second more. A space may replace the T,
    // and an offset is taken off, so 05:04:05+02:00 gives 03:04:05 UTC. The last has no zone and
    // means local time, so its milliseconds depend on the machine and cannot be written down here.
    const Good good[] = {
        {"2024-01-02T03:04:05Z", 1'704'164'645'000},
        {"2024-01-02 03:04:05.5Z", 1'704'164'645'500},
        {"2024-01-02T05:04:05+02:00", 1'704'164'645'000},
        {"2024-01-02T03:04:05", -1},
    };
    for (const Good& g : good) {
        const AuditLogEntry e = AuditLogEntry::fromJson(Json{{"timestamp", g.timestamp}, {"operation", "rename"}});
        // The real values are all positive, which leaves -1 free as the mark for "work it out in
        // the local zone".
        const qint64 expected =
            g.utcMs >= 0 ? g.utcMs : QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toMSecsSinceEpoch();
        EXPECT_EQ(e.timestamp.toMSecsSinceEpoch(), expected) << g.timestamp;
        EXPECT_FALSE(e.targetPath.has_value());
        EXPECT_FALSE(e.sessionId.has_value());
    }

    // The time must be a text and a real date: the millisecond number used by other records is
    // refused, and so is month 13. Timestamp and operation must both be there. The target path may
    // be missing, but if it is given it has to be a text.
    const Json bad[] = {
        Json{{"operation", "rename"}},
        Json{{"timestamp", 1704164645000}, {"operation", "rename"}},
        Json{{"timestamp", "yesterday"}, {"operation", "rename"}},
        Json{{"timestamp", "2024-13-02T03:04:05"}, {"operation", "rename"}},
        Json{{"timestamp", "2024-01-02T03:04:05"}},
        Json{{"timestamp", "2024-01-02T03:04:05"}, {"operation", 5}},
        Json{{"timestamp", "2024-01-02T03:04:05"}, {"operation", "rename"}, {"targetPath", 3}},
    };
    for (const Json& b : bad)
        EXPECT_THROW(AuditLogEntry::fromJson(b), RecordError) << b.dump();
}

}  // namespace

namespace {

TEST(RowRecords, NewQueueJobTakesItsDefaults)
{
    // Taken before the call, so the check on queuedAt shows that the job got the current time
    // without having to know the exact millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const TranscodeQueueItem item =
        newTranscodeQueueItem(QStringLiteral("/m/a.mkv"), QStringLiteral("/m/a_transcoding.mkv"), -3,
                              QStringLiteral("HEVC"), QStringLiteral("queued"), QStringLiteral("replaceOriginal"));
    EXPECT_EQ(item.id, 0);
    EXPECT_EQ(item.kind, QStringLiteral("transcode"));
    EXPECT_EQ(item.progress, 0.0);
    EXPECT_FALSE(item.hdrLost);
    EXPECT_FALSE(item.audioPreset.has_value());
    EXPECT_GE(item.queuedAt.toMSecsSinceEpoch(), before);
    const auto c = item.toCompanion();
    // A new job has id 0, so the id is left for the database to assign. Together with the passed
    // validation this means that the job can be inserted as it is.
    EXPECT_TRUE(c.id.isAbsent());
    EXPECT_TRUE(c.validateWrite(true).isEmpty());
}

TEST(RowRecords, ReadRowTakesLabelsInAnyOrder)
{
    // The reverse of the column order. Values are matched by label, so the order of a query's
    // columns is free as long as labels and values run in step.
    const QStringList labels{"last_scan", "type", "path", "id"};
    const std::vector<Value> values{Value(), Value("Movie"), Value("/films"), Value(3)};
    const LibraryRoot root = LibraryRoot::readRow(labels, values);
    EXPECT_EQ(root.id, 3);
    EXPECT_EQ(root.type, QStringLiteral("Movie"));
    EXPECT_EQ(root.path, QStringLiteral("/films"));
}

}  // namespace
