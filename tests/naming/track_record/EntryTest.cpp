// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;

// Writes an entry as JSON, reads it back and writes it again; both JSON values must match for each
// change type in the list. A type that is added later has to be put in the list by hand, as the
// count of 26 checks the list alone.
TEST(TrackRecordEntryJson, EveryChangeTypeRoundTrips)
{
    const QStringList types = {change_type::rename,
                               change_type::move,
                               change_type::watchfolderMove,
                               change_type::pipelineMove,
                               change_type::pipelineRename,
                               change_type::trash,
                               change_type::trashRestore,
                               change_type::deleted,
                               change_type::libraryRemove,
                               change_type::titleOverride,
                               change_type::showMerge,
                               change_type::serverMatch,
                               change_type::subtitleOffset,
                               change_type::subtitleReplace,
                               change_type::subtitleRescue,
                               change_type::photoShrink,
                               change_type::photoConvert,
                               change_type::transcodeReplace,
                               change_type::transcodeCreate,
                               change_type::transcodeArchiveOriginal,
                               change_type::transcodeDeleteOriginal,
                               change_type::transcodeExtractSubtitle,
                               change_type::folderRename,
                               change_type::workflowHoldSwept,
                               change_type::moveDetected,
                               change_type::workflowCascadeRename};
    ASSERT_EQ(types.size(), 26);
    int n = 0;
    for (const QString& type : types) {
        // The space, comma and quotes in the source path must survive JSON escaping. Optional
        // fields vary with n: 0 has a batch and a revert time, 1 has neither, 2 has just the batch
        // and 3 just the revert time.
        TrackRecordEntry e =
            makeTrackRecordEntry(QStringLiteral("/lib/a b/Old, \"name\".mkv"), QStringLiteral("/lib/c/New.mkv"), type,
                                 QStringLiteral("Sortbay"), QStringLiteral("{\"schemaVersion\":1,\"itemId\":4}"),
                                 n % 2 ? std::optional<QString>() : QStringLiteral("batch-1"));
        e.id = 40 + n;
        e.changedAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89));
        if (n % 3 == 0)
            e.revertedAt = QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3));
        const Json json = trackRecordEntryToJson(e);
        std::vector<std::string> keys;
        for (auto it = json.begin(); it != json.end(); ++it)
            keys.push_back(it.key());
        // The keys are compared in order, so their order is part of the format. Unset fields keep
        // their key: for n = 1 revertedAt and batchId are still listed.
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "sourcePath", "targetPath", "originalFileName", "newFileName",
                                                  "sourceDirectory", "changedAt", "source", "changeType", "revertedAt",
                                                  "details", "batchId"}));
        // Local times are written without a zone, and milliseconds are padded to three digits, so
        // 89 becomes .089.
        EXPECT_EQ(json["changedAt"], "2025-03-04T05:06:07.089");
        std::optional<TrackRecordEntry> back = trackRecordEntryFromJson(json);
        ASSERT_TRUE(back) << type.toStdString();
        EXPECT_EQ(back->id, 0);  // a new id when saved
        // Reading drops the id, so it is set again here; otherwise the two JSON values would
        // differ in "id".
        back->id = e.id;
        EXPECT_EQ(trackRecordEntryToJson(*back), json) << type.toStdString();
        ++n;
    }
}

TEST(TrackRecordEntryJson, OptionalKeysAndRefusals)
{
    // id, details and batchId are absent and revertedAt is null, and the entry is still accepted.
    Json minimal = {{"sourcePath", "/a"},  {"targetPath", "/b"},     {"originalFileName", "a"},
                    {"newFileName", "b"},  {"sourceDirectory", "/"}, {"changedAt", "2024-01-02T03:04:05"},
                    {"source", "Sortbay"}, {"changeType", "rename"}, {"revertedAt", nullptr}};
    std::optional<TrackRecordEntry> e = trackRecordEntryFromJson(minimal);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->revertedAt);
    EXPECT_FALSE(e->details);
    EXPECT_FALSE(e->batchId);

    struct Case {
        const char* key;
        Json value;
    };
    // Each case spoils one key of a valid entry. A null revertedAt means not reverted, but text
    // that is no date refuses the whole entry instead of being read as not reverted.
    const Case broken[] = {
        {"sourcePath", nullptr}, {"changeType", 3}, {"changedAt", "yesterday"}, {"revertedAt", "soon"}};
    for (const Case& c : broken) {
        Json bad = minimal;
        bad[c.key] = c.value;
        QString why;
        EXPECT_FALSE(trackRecordEntryFromJson(bad, &why)) << c.key;
        EXPECT_FALSE(why.isEmpty());
    }
    Json missing = minimal;
    missing.erase("sourcePath");
    // A missing required key is refused like a null one, and the reason argument may be left out.
    EXPECT_FALSE(trackRecordEntryFromJson(missing));
}

// The names are picked to need special care in CSV: one starts with "=", the other contains a
// comma.
TEST(TrackRecordExport, CsvAndJson)
{
    TrackRecordEntry e = makeTrackRecordEntry(QStringLiteral("/lib/=cmd.mkv"), QStringLiteral("/lib/a,b.mkv"),
                                              change_type::rename, QStringLiteral("Sortbay"));
    e.id = 7;
    e.changedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6));
    // A UTC time is exported with a trailing Z, the local changedAt without one.
    e.revertedAt = QDateTime(QDate(2025, 1, 3), QTime(0, 0), Qt::UTC);
    const QByteArray csv = trackRecordExportBytes({e}, QStringLiteral("csv"));
    // The byte order mark lets spreadsheet programs recognise UTF-8. A cell that starts with "="
    // gets an apostrophe so that it is not run as a formula; /lib/=cmd.mkv starts with a slash and
    // stays as it is. Cells with a comma are quoted, and rows end in CRLF. Details and batch id
    // are not exported to CSV.
    const QString expected =
        QString(QChar(0xFEFF)) + QStringLiteral(
                                     "id,sourceDirectory,originalFileName,newFileName,changeType,source,changedAt,"
                                     "revertedAt,sourcePath,targetPath\r\n"
                                     "7,/lib,'=cmd.mkv,\"a,b.mkv\",rename,Sortbay,2025-01-02T03:04:05.006,"
                                     "2025-01-03T00:00:00.000Z,/lib/=cmd.mkv,\"/lib/a,b.mkv\"\r\n");
    EXPECT_EQ(csv, expected.toUtf8());
    const std::optional<Json> json = parseJson(trackRecordExportBytes({e}, QStringLiteral("json")));
    ASSERT_TRUE(json && json->is_array() && json->size() == 1);
    EXPECT_EQ((*json)[0]["id"], 7);
    // The JSON export is indented by two spaces, so people can read it.
    EXPECT_TRUE(trackRecordExportBytes({e}, QStringLiteral("json")).contains("\n  {"));

    test::TempDir dir;
    // The target folder is not created for the caller: a missing one raises PelError.
    EXPECT_THROW(writeTrackRecordExport({e}, dir.filePath(QStringLiteral("missing/x.csv")), QStringLiteral("csv")),
                 PelError);
    writeTrackRecordExport({e}, dir.filePath(QStringLiteral("x.csv")), QStringLiteral("csv"));
    QFile written(dir.filePath(QStringLiteral("x.csv")));
    // Opened without text mode, so line endings are compared exactly as they were written.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), csv);
}

// Just 1 takes the singular, and 0 is plural. Commas group digits by three from the right, so 999
// has none and 1500 becomes 1,500.
TEST(CountTexts, ThousandsAndFiles)
{
    const std::pair<qint64, const char*> cases[] = {{0, "0 files"},        {1, "1 file"},
                                                    {2, "2 files"},        {999, "999 files"},
                                                    {1500, "1,500 files"}, {1234567, "1,234,567 files"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(formatFileCount(count), QString::fromLatin1(text));
    EXPECT_EQ(formatThousands(1000000), QStringLiteral("1,000,000"));
    EXPECT_EQ(formatThousands(100), QStringLiteral("100"));
}

}  // namespace
