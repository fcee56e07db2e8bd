// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing conversions of videos and pictures through the store's undo, on
// real files (with /dev/shm as a second file system).
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/PhotoUndo.h"
#include "naming/track_record/TranscodeUndo.h"
#include "naming/track_record/TrashCalls.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QTemporaryDir>

namespace {

using namespace pel;
using pel::trtest::content;
using pel::trtest::StoreFixture;

// Adds to StoreFixture an undo service, a store that uses it and one library root row of type
// "tv". The tests write the files and entries a finished conversion would have left, call the
// store's undo, then check the files on disk, the library rows and the revertedAt of the entries.
struct ConversionFixture : StoreFixture {
    explicit ConversionFixture(QStringList extra = {}) : StoreFixture(std::move(extra))
    {
        // The undo service gets its reach, a pointer to the fixture's guard and the journal,
        // before the store is built on it. The pointers are borrowed, so the fixture has to
        // outlive any undo that runs.
        undo = makeUndo();
        UndoReach reach;
        reach.guard = &guard;
        reach.journal = journal.get();
        undo->setReach(std::move(reach));
        store = makeStore(undo);
        db::LibraryRoot root;
        root.path = library;
        root.type = QStringLiteral("tv");
        syncWait(database->upsertLibraryRoot(root));
    }

    // Saves an entry dated secondsAgo in the past and returns the id that save gives. The ages set
    // the order of the entries: an archive entry at 20 is older than its replace entry at 10.
    // Leaving details out stores no details, while Json::object() stores an empty object, which is
    // a different case for the undo.
    qint64 entryOf(const QString& type, const QString& from, const QString& to, int secondsAgo,
                   std::optional<Json> details = std::nullopt, const QString& source = QStringLiteral("Transcode"))
    {
        TrackRecordEntry e = makeTrackRecordEntry(
            from, to, type, source,
            details ? std::optional<QString>(QString::fromUtf8(dumpJson(*details, -1))) : std::nullopt);
        // The back-dated time must be set before save, because the saved entry is what the undo
        // compares with its neighbours.
        e.changedAt = QDateTime::currentDateTime().addSecs(-secondsAgo);
        return save(e);
    }

    // Files under the library's trash folder, by name.
    QStringList trashed()
    {
        QStringList names;
        // The search goes into subfolders because trashed files lie in folders such as 2026-01-01.
        // The .meta.json files beside them are listed too, and a trash folder that does not exist
        // gives an empty list.
        QDirIterator it(library + QStringLiteral("/.pel-trash"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.push_back(QFileInfo(it.next()).fileName());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them with a list.
        names.sort();
        return names;
    }

    // Saves a matched movie row and returns its id. Codec, integrity and verdict are filled in on
    // purpose, so a test can tell whether an undo cleared them.
    qint64 movieRow(const QString& path)
    {
        db::LibraryMovie m;
        m.filePath = path;
        m.fileName = QFileInfo(path).fileName();
        m.displayPath = path;
        // suffix() leaves out the dot, so it is put back: "Film.mkv" gives ".mkv".
        m.extension = u'.' + QFileInfo(path).suffix();
        m.title = QStringLiteral("Film");
        m.videoCodec = QStringLiteral("hevc");
        m.matchStatus = QStringLiteral("Matched");
        m.integrityStatus = QStringLiteral("Ok");
        m.qualityVerdict = QStringLiteral("good");
        return syncWait(database->upsertLibraryMovie(m));
    }

    // Members are destroyed in reverse order, so the store goes before this pointer, and both go
    // before the members of StoreFixture.
    std::shared_ptr<DatabaseUndoServices> undo;
    std::unique_ptr<TrackRecord> store;
};

// Builds the details of a transcodeReplace entry. keptIn says what became of the original
// ("archive", "trash" or "deleted" in these tests). Without a kept path the key is left out
// instead of being written as null.
Json replaceDetails(const char* keptIn, std::optional<QString> kept)
{
    Json d = {{"schemaVersion", 1}, {"keptIn", keptIn}};
    if (kept)
        d["kept"] = toJsonString(*kept);
    return d;
}

// The conversion kept the file name, so the converted file sits exactly where the original must
// return. The undo has to move it to the trash first, then bring the original back from
// _originals.
TEST(ConversionUndo, OriginalTakesItsPlaceBackAndBothEntriesGo)
{
    ConversionFixture f;
    const QString original = f.file(QStringLiteral("Film/Film.mkv"), "converted");
    const QString kept = f.file(QStringLiteral("Film/_originals/Film.mkv"), "original bytes");
    const qint64 movie = f.movieRow(original);
    const qint64 archive = f.entryOf(change_type::transcodeArchiveOriginal, original, kept, 20);
    const qint64 replace =
        f.entryOf(change_type::transcodeReplace, original, original, 10, replaceDetails("archive", kept));
    // The preserved-original row points at the archive entry by id. It has to disappear with the
    // undo, since the file it describes is no longer kept apart.
    db::PreservedOriginal preserved;
    preserved.sourceFeature = QStringLiteral("transcode");
    preserved.trackRecordEntryId = archive;
    preserved.originalPath = original;
    preserved.preservedPath = kept;
    preserved.createdAt = QDateTime::currentDateTime();
    syncWait(f.database->upsertPreservedOriginal(preserved));

    // Both asked at once: the first undoes the conversion, the other is skipped quietly.
    const TrackRecordUndoResult r = test::await(f.store->undo({archive, replace}));
    EXPECT_EQ(r.failures, QStringList()) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(original), "original bytes");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(kept).path()));  // the empty _originals folder went
    // The converted file is trashed, not deleted, and a .meta.json file is written beside it.
    EXPECT_EQ(f.trashed(), (QStringList{QStringLiteral("Film.mkv"), QStringLiteral("Film.mkv.meta.json")}));
    EXPECT_TRUE(f.entry(archive).revertedAt);
    EXPECT_TRUE(f.entry(replace).revertedAt);
    // Equal times show that the two entries were marked as one undo, not one after the other.
    EXPECT_EQ(f.entry(archive).revertedAt, f.entry(replace).revertedAt);
    EXPECT_TRUE(test::await(f.database->selectRecords<db::PreservedOriginal>()).isEmpty());
    // Looking the row up by its old id shows that it was updated in place and not replaced by a
    // new one.
    const auto row =
        test::await(f.database->selectSingle<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), {db::Value(movie)}));
    ASSERT_TRUE(row);
    // "original bytes" is 14 bytes long, so the size now comes from the restored file. Codec and
    // integrity described the converted file and are reset, while the title belongs to the film
    // and stays.
    EXPECT_EQ(row->fileSize, 14);
    EXPECT_FALSE(row->videoCodec);
    EXPECT_EQ(row->integrityStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(row->title, QStringLiteral("Film"));
}

// Asking for the archive entry alone must also revert the replace entry that belongs to it. The
// replace details carry no kept path here, so the place of the original is known from the archive
// entry's target.
TEST(ConversionUndo, ArchiveEntryAloneUndoesTheWholeConversionWithANewExtension)
{
    ConversionFixture f;
    // Just a path: the file is not created, because the conversion moved the .avi away and wrote
    // an .mkv.
    const QString original = f.library + QStringLiteral("/Film.avi");
    const QString converted = f.file(QStringLiteral("Film.mkv"), "converted");
    const QString kept = f.file(QStringLiteral("_originals/Film.avi"), "avi");
    f.movieRow(converted);
    const qint64 archive = f.entryOf(change_type::transcodeArchiveOriginal, original, kept, 20);
    const qint64 replace =
        f.entryOf(change_type::transcodeReplace, original, converted, 10, replaceDetails("archive", std::nullopt));
    const TrackRecordUndoResult r = test::await(f.store->undo({archive}));
    // Two entries are marked as reverted, but the undo counts as one.
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(original), "avi");
    EXPECT_FALSE(QFile::exists(converted));
    EXPECT_TRUE(f.entry(replace).revertedAt);
    // The movie row follows the file back to the .avi path, extension included, and no second row
    // appears.
    const QList<db::LibraryMovie> movies = syncWait(f.database->allLibraryMovies());
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].filePath, original);
    EXPECT_EQ(movies[0].extension, QStringLiteral(".avi"));
}

// Each case pairs an entry with the exact message its undo must give. The entries are undone in a
// single call, so one refusal must not stop the others from being reported.
TEST(ConversionUndo, RefusalsChangeNothing)
{
    ConversionFixture f;
    struct Case {
        qint64 id;
        QString failure;
    };
    // A different file has taken the name a.avi since the conversion. The kept original exists,
    // but putting it back would overwrite this file.
    const QString taken = f.file(QStringLiteral("a.avi"), "new file");
    const QString aMkv = f.file(QStringLiteral("a.mkv"), "a converted");
    const QString aKept = f.file(QStringLiteral("_originals/a.avi"), "a original");
    const QString bMkv = f.file(QStringLiteral("b.mkv"), "b converted");
    const QString cMkv = f.file(QStringLiteral("c.mkv"), "c converted");
    const QString dMkv = f.file(QStringLiteral("d.mkv"), "d converted");
    const QString dKept = f.file(QStringLiteral("_originals/d.avi"), "d original");
    const QString eMkv = f.file(QStringLiteral("e.mkv"), "e");
    const QString lib = f.library;
    QList<Case> cases;
    cases.push_back({f.entryOf(change_type::transcodeReplace, taken, aMkv, 100, replaceDetails("archive", aKept)),
                     QStringLiteral("a.avi: Another file is now called \"a.avi\", so nothing was changed.")});
    // The two b entries reach the same message by different ways: this one by its change type, the
    // next by keptIn "deleted".
    cases.push_back({f.entryOf(change_type::transcodeDeleteOriginal, lib + QStringLiteral("/b.avi"),
                               lib + QStringLiteral("/b.avi"), 99),
                     QStringLiteral("b.avi: The original was deleted when this file was converted, so there is "
                                    "nothing to put back.")});
    cases.push_back({f.entryOf(change_type::transcodeReplace, lib + QStringLiteral("/b.avi"), bMkv, 98,
                               replaceDetails("deleted", std::nullopt)),
                     QStringLiteral("b.avi: The original was deleted when this file was converted, so there is "
                                    "nothing to put back.")});
    // The details name a file in the trash that the test does not create, as if the trash had been
    // emptied.
    cases.push_back({f.entryOf(change_type::transcodeReplace, lib + QStringLiteral("/c.avi"), cMkv, 97,
                               replaceDetails("trash", lib + QStringLiteral("/.pel-trash/c.avi"))),
                     QStringLiteral("c.avi: The original is no longer in the trash. The trash keeps files for 30 "
                                    "days, so nothing was changed.")});
    // d was converted again afterwards: that conversion goes first.
    cases.push_back({f.entryOf(change_type::transcodeReplace, lib + QStringLiteral("/d.avi"), dMkv, 96,
                               replaceDetails("archive", dKept)),
                     QStringLiteral("d.avi: This file was converted again afterwards. Undo that conversion first; "
                                    "nothing was changed.")});
    // This entry's source is d.mkv, the target of the older d entry, and that links the two
    // conversions. It is not added to the cases, so it stays in force and blocks the older undo.
    f.entryOf(change_type::transcodeReplace, dMkv, lib + QStringLiteral("/d.mp4"), 50,
              replaceDetails("deleted", std::nullopt));
    // /etc is not among the fixture's folders, so the original is left where it is and the message
    // tells the user how to move it by hand.
    cases.push_back({f.entryOf(change_type::transcodeReplace, lib + QStringLiteral("/e.avi"), eMkv, 95,
                               replaceDetails("archive", QStringLiteral("/etc/e.avi"))),
                     QStringLiteral("e.avi: The original is kept at \"/etc/e.avi\", outside the folders PEL may "
                                    "change, so nothing was changed. To undo this by hand, move it back to \"") +
                         lib + QStringLiteral("\" in place of the converted file.")});
    // An older entry without keptIn finds its original's entry only within 120 seconds.
    const QString fMkv = f.file(QStringLiteral("f.mkv"), "f");
    f.file(QStringLiteral("_originals/f.avi"), "f original");
    // The archive entry is 300 seconds old and the replace entry 94, which puts them 206 seconds
    // apart, beyond the 120-second limit. The file in _originals exists, but it is not matched by
    // name alone.
    f.entryOf(change_type::transcodeArchiveOriginal, lib + QStringLiteral("/f.avi"),
              lib + QStringLiteral("/_originals/f.avi"), 300);
    cases.push_back(
        {f.entryOf(change_type::transcodeReplace, lib + QStringLiteral("/f.avi"), fMkv, 94, Json::object()),
         QStringLiteral("f.avi: This entry does not say where the original went, so nothing was changed.")});
    // g.mkv is not on disk, so there is no created copy to move to the trash.
    cases.push_back(
        {f.entryOf(change_type::transcodeCreate, lib + QStringLiteral("/g.avi"), lib + QStringLiteral("/g.mkv"), 93),
         QStringLiteral("g.avi: The converted copy is no longer at \"") + lib +
             QStringLiteral("/g.mkv\", so nothing was changed.")});
    QSet<qint64> ids;
    for (const Case& c : cases)
        ids.insert(c.id);
    const TrackRecordUndoResult r = test::await(f.store->undo(ids));
    QStringList expected;
    for (const Case& c : cases)
        expected.push_back(c.failure);
    // The cases were added from the oldest (100 seconds) to the newest (93), and the undo works
    // from the newest back, so the expected messages are reversed. The id set itself has no order.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(r.failures, expected);
    EXPECT_EQ(r.undone, 0);
    EXPECT_EQ(content(taken), "new file");
    EXPECT_EQ(content(aMkv), "a converted");
    EXPECT_EQ(content(dMkv), "d converted");
    // An empty trash shows that no converted file was moved before its undo was refused.
    EXPECT_TRUE(f.trashed().isEmpty());
    // Entries without a revert time can still be undone later, once the obstacle is gone.
    for (const Case& c : cases)
        EXPECT_FALSE(f.entry(c.id).revertedAt);
}

// A rename cannot cross file systems, so the original has to be copied back and the kept file
// removed afterwards.
TEST(ConversionUndo, OriginalOnAnotherDriveComesBackByCopy)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/pel-undo-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    // The second folder is handed to the fixture as an extra one, so the undo may change files
    // there. It is declared before the fixture and therefore outlives it.
    ConversionFixture f({shm.path()});
    const QString original = f.library + QStringLiteral("/h.avi");
    const QString converted = f.file(QStringLiteral("h.mkv"), "converted");
    const QString kept = shm.filePath(QStringLiteral("h.avi"));
    {
        // The inner scope closes the file, so its bytes are written out before the undo reads
        // them.
        QFile out(kept);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("original on shm");
    }
    // There is no archive entry here: the kept path in the details is enough to find the original.
    const qint64 replace =
        f.entryOf(change_type::transcodeReplace, original, converted, 10, replaceDetails("archive", kept));
    const TrackRecordUndoResult r = test::await(f.store->undo({replace}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(original), "original on shm");
    EXPECT_FALSE(QFile::exists(kept));
}

// transcodeCreate leaves the source in place, so undoing it removes the copy and the copy's row,
// and leaves the source and its row alone.
TEST(ConversionUndo, CreatedCopyGoesToTheTrashWithItsRow)
{
    ConversionFixture f;
    const QString source = f.file(QStringLiteral("i.avi"), "source");
    const QString copy = f.file(QStringLiteral("i.mkv"), "copy");
    f.movieRow(source);
    f.movieRow(copy);
    const qint64 id = f.entryOf(change_type::transcodeCreate, source, copy, 10);
    EXPECT_EQ(test::await(f.store->undo({id})).undone, 1);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(content(source), "source");
    const QList<db::LibraryMovie> movies = syncWait(f.database->allLibraryMovies());
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].filePath, source);
}

// A shrink keeps the picture's path and moves the big file to the trash. The undo finds it through
// trashPath in the details.
TEST(PictureUndo, ShrinkBringsTheOriginalBackFromTheTrash)
{
    ConversionFixture f;
    const QString picture = f.file(QStringLiteral("p/IMG.jpg"), "small");
    const QString trashOriginal = f.file(QStringLiteral(".pel-trash/2026-01-01/IMG.jpg"), "the big original");
    f.file(QStringLiteral(".pel-trash/2026-01-01/IMG.jpg.meta.json"), "{}");
    db::LibraryMediaItem item;
    item.filePath = picture;
    item.fileName = QStringLiteral("IMG.jpg");
    item.extension = QStringLiteral(".jpg");
    item.mediaType = QStringLiteral("Image");
    item.fileSize = 5;
    const qint64 itemId = syncWait(f.database->upsertLibraryMediaItem(item));
    const Json details = {{"schemaVersion", 1}, {"trashPath", toJsonString(trashOriginal)}, {"itemId", itemId}};
    const qint64 id =
        f.entryOf(change_type::photoShrink, picture, picture, 10, details, QStringLiteral("Shrink & Convert"));
    const TrackRecordUndoResult r = test::await(f.store->undo({id}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(picture), "the big original");
    // The .meta.json file describes a trashed file, so it goes when that file leaves the trash.
    EXPECT_FALSE(QFile::exists(trashOriginal + QStringLiteral(".meta.json")));
    const auto row = syncWait(f.database->libraryMediaItemByPath(picture));
    ASSERT_TRUE(row);
    // The row was saved with 5 bytes for "small"; "the big original" has 16.
    EXPECT_EQ(row->fileSize, 16);

    // Emptied from the trash since: the retention is named and nothing changes.
    const qint64 again =
        f.entryOf(change_type::photoShrink, picture, picture, 5, details, QStringLiteral("Shrink & Convert"));
    // The first undo took the file out of the trash, so the same trashPath now leads nowhere.
    const TrackRecordUndoResult gone = test::await(f.store->undo({again}));
    EXPECT_EQ(gone.failures,
              QStringList{QStringLiteral(
                  "IMG.jpg: The original is no longer in the trash. The trash keeps files for 30 days.")});
    EXPECT_EQ(content(picture), "the big original");
}

// One photoConvert entry can list several copies in its details, and they are undone together or
// not at all.
TEST(PictureUndo, ConvertedCopiesGoToTheTrashOnlyInsideTheLibrary)
{
    ConversionFixture f;
    const QString a = f.file(QStringLiteral("out/a.webp"), "a");
    const QString b = f.file(QStringLiteral("out/b.webp"), "b");
    // The 7 is not a path. It is passed over and does not make the undo fail.
    const Json details = {{"files", {toJsonString(a), toJsonString(b), 7}}};
    const qint64 id = f.entryOf(change_type::photoConvert, f.library + QStringLiteral("/a.jpg"),
                                f.library + QStringLiteral("/out"), 10, details, QStringLiteral("Shrink & Convert"));
    const Json outside = {{"files", {toJsonString(a), "/etc/hosts"}}};
    const qint64 refused =
        f.entryOf(change_type::photoConvert, f.library + QStringLiteral("/c.jpg"), f.library + QStringLiteral("/out"),
                  5, outside, QStringLiteral("Shrink & Convert"));
    TrackRecordUndoResult r = test::await(f.store->undo({refused}));
    EXPECT_EQ(r.failures, QStringList{QStringLiteral("Path outside sandbox: c.jpg")});
    // a.webp comes before /etc/hosts in the list and is still there, so the refusal came before
    // the first file was moved. The message names the entry's picture, not the outside path.
    EXPECT_TRUE(QFile::exists(a));
    r = test::await(f.store->undo({id}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(f.library + QStringLiteral("/out")));  // emptied, so removed
    // Two copies and a .meta.json file for each make four.
    EXPECT_EQ(f.trashed().size(), 4);
    // All copies deleted by hand since.
    const qint64 byHand =
        f.entryOf(change_type::photoConvert, f.library + QStringLiteral("/d.jpg"),
                  f.library + QStringLiteral("/d.webp"), 1, std::nullopt, QStringLiteral("Shrink & Convert"));
    // Without details, the entry's target path is what names the copy, and no such file exists.
    EXPECT_EQ(test::await(f.store->undo({byHand})).failures,
              QStringList{QStringLiteral("d.jpg: The converted copy is no longer there.")});
}

}  // namespace
