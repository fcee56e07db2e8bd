// SPDX-License-Identifier: GPL-3.0-or-later
// The converted copy cannot take the original's name: what the job tells the
// user about the original must be what the disk and Track Record show.
#include "core/fs/MoveJournal.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "media/transcode/TranscodeReplace.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel::exchange_move_back_test {

// Runs an exchange of an original for its converted copy and spoils it halfway, then compares the
// message with the files, the database records and the journal. The plan is made first, and the
// run calls the test's callback once the original has been set aside but before the copy takes its
// name. The callback removes the copy, occupies the name or takes the archived original away.
// Archived originals are expected to leave a record, those under a reserved name a journal note.
// Members are initialised in the order declared, so the media folder must stand before the journal
// and files made in it.
struct Fixture {
    dbtest::StartupDatabase db;
    test::TempDir media;
    // A second folder, outside the media one, to which a test can move the archived original.
    test::TempDir elsewhere;
    MoveJournal journal{media.filePath(QStringLiteral("journal"))};
    QString original = media.write(QStringLiteral("lib/Film.mkv"), "original bytes");
    QString temp = media.write(QStringLiteral("lib/Film_transcoding.mkv"), "converted bytes");

    TranscodeExchange plan(OriginalRetention retention)
    {
        OriginalsPolicy policy;
        policy.retention = retention;
        // The original's path is passed twice, as the file to replace and as the final name, so
        // the copy can only go in once the original has left that name.
        TranscodeExchange e = planExchange(original, temp, original, policy, std::nullopt);
        e.profileName = QStringLiteral("Small");
        return e;
    }
    // The job's message, or empty when the exchange went through.
    QString run(const TranscodeExchange& e, const std::function<void()>& atAside)
    {
        // The exchange announces its steps by name. Acting on "aside" alone puts the interference
        // at the one moment when neither file holds the final name.
        const ExchangeStepHook hook = [atAside](const QString& step) {
            if (step == QLatin1String("aside"))
                atAside();
        };
        try {
            // A failed exchange throws out of the awaited call, and the text made from that
            // exception is what the tests compare.
            test::await(exchangeOriginal(*db, &journal, e, hook));
        } catch (const std::exception& error) {
            return errorText(error);
        }
        return {};
    }
    QList<TrackRecordEntry> entries() { return test::await(db->selectRecords<TrackRecordEntry>()); }
    QList<db::PreservedOriginal> preserved() { return test::await(db->selectRecords<db::PreservedOriginal>()); }
    // Each file in the journal's folder is a note of a move not yet settled, so an empty list
    // means that nothing is left for the next start.
    QStringList notes() const { return QDir(journal.folder()).entryList(QDir::Files); }
};

// Expected word for word when the original went back to its own name. It promises that nothing was
// replaced, so the test also checks the disk and the records.
const QString kLeft = QStringLiteral(
    "The converted copy could not be put in place of the original, so the original was left where it was. Nothing "
    "was replaced. The converted copy is kept so you can look at it.");

// Each case blocks the copy in another way and expects another end for the original: back under
// its name, still in the archive, or in neither place.
TEST(ExchangeMoveBack, TheArchivedOriginalIsToldWhereItIsAndTrackRecordCanPutItBack)
{
    enum class Where { back, kept, gone };
    struct Case {
        const char* name;
        // What stands in the copy's way once the original is archived.
        bool fileAtFinal;
        // Moves the original out of the archive during the exchange, so that there is nothing left
        // to move back.
        bool keptTakenAway;
        Where original;
    };
    const Case cases[] = {
        // The copy vanished: the original comes back, nothing recorded.
        {"copy gone", false, false, Where::back},
        // Another file took the original's name: the original stays archived.
        {"name taken", true, false, Where::kept},
        // The archived original went too: never "safe there".
        {"kept gone", false, true, Where::gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const TranscodeExchange e = f.plan(OriginalRetention::keepLocal);
        // Fixes the archive path first, since the messages and records below are compared with it.
        ASSERT_TRUE(e.kept.endsWith(QStringLiteral("/lib/_originals/Film.mkv")));
        // Runs while the original is archived. Either a foreign file takes the final name or the
        // copy disappears, and both make the last rename fail.
        const QString message = f.run(e, [&] {
            if (c.fileAtFinal)
                f.media.write(QStringLiteral("lib/Film.mkv"), "someone else's");
            else
                QFile::remove(f.temp);
            if (c.keptTakenAway) {
                EXPECT_TRUE(QFile::rename(e.kept, f.elsewhere.filePath(QStringLiteral("Film.mkv"))));
            }
        });
        QList<TrackRecordEntry> archived;
        for (const TrackRecordEntry& entry : f.entries()) {
            // The copy never took the name in any of the cases, so a record of a finished
            // replacement would be untrue.
            EXPECT_NE(entry.changeType, change_type::transcodeReplace);
            if (entry.changeType == change_type::transcodeArchiveOriginal)
                archived << entry;
        }
        // Holds for all three cases: the original is either back or covered by a record, so no
        // note may remain to be acted on later.
        EXPECT_TRUE(f.notes().isEmpty()) << f.notes().join(u',').toStdString();
        switch (c.original) {
            case Where::back:
                EXPECT_EQ(message, kLeft);
                EXPECT_TRUE(QFile::exists(f.original));
                EXPECT_FALSE(QFile::exists(e.kept));
                // With the original back in place, a record of its archiving would offer to undo a
                // move that no longer stands.
                EXPECT_TRUE(archived.isEmpty());
                EXPECT_TRUE(f.preserved().isEmpty());
                break;
            case Where::kept:
                EXPECT_EQ(message,
                          QStringLiteral("The converted copy could not be put in place of the original, and the "
                                         "original could not be moved back from \"%1\". It is safe there, and Track "
                                         "Record can put it back. The converted copy is kept.")
                              .arg(e.kept));
                EXPECT_TRUE(QFile::exists(e.kept));
                // Stops the test before the list is indexed below.
                ASSERT_EQ(archived.size(), 1);
                // The two paths together are what a later undo needs: where the file came from and
                // where it lies now.
                EXPECT_EQ(archived[0].sourcePath, f.original);
                EXPECT_EQ(archived[0].targetPath, e.kept);
                ASSERT_EQ(f.preserved().size(), 1);
                EXPECT_EQ(f.preserved()[0].preservedPath, e.kept);
                break;
            case Where::gone:
                EXPECT_EQ(message, QStringLiteral("The converted copy could not be put in place of the original. "
                                                  "Track Record shows where the original went, and can put it back. "
                                                  "The converted copy is kept."));
                EXPECT_FALSE(message.contains(QStringLiteral("safe")));
                ASSERT_EQ(archived.size(), 1);
                // The record still names the archive path although the file has been taken from
                // there. The message therefore points to Track Record without calling the file
                // safe.
                EXPECT_EQ(archived[0].targetPath, e.kept);
                break;
        }
    }
}

// A reserved name has no record to bring the original back: the failure of
// the rename back is the job's message, and the note stays so that the next
// start puts it back.
TEST(ExchangeMoveBack, AnOriginalUnderItsReservedNameIsNeverCalledSafeAndComesBackAtTheNextStart)
{
    // Both ways of not keeping the original park it under the reserved name first, so both must
    // come through the same failure.
    for (const OriginalRetention retention : {OriginalRetention::delete_, OriginalRetention::trash}) {
        SCOPED_TRACE(enumName(retention).toStdString());
        Fixture f;
        const TranscodeExchange e = f.plan(retention);
        ASSERT_TRUE(e.kept.endsWith(QStringLiteral(".pel_replaced")));
        // Both obstacles at once: without the copy the exchange cannot finish, and with the name
        // taken the original cannot return.
        const QString message = f.run(e, [&] {
            QFile::remove(f.temp);
            f.media.write(QStringLiteral("lib/Film.mkv"), "someone else's");
        });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains(QStringLiteral("safe"))) << message.toStdString();
        // No record is written for a reserved name, so pointing the user to Track Record would
        // lead nowhere.
        EXPECT_FALSE(message.contains(QStringLiteral("Track Record"))) << message.toStdString();
        EXPECT_TRUE(QFile::exists(e.kept));
        EXPECT_TRUE(f.entries().isEmpty());
        // This one note is all that links the parked file to its old name, and the recovery below
        // depends on it.
        ASSERT_EQ(f.notes().size(), 1);

        // The name is free again at the next start.
        QFile::remove(f.original);
        // A second journal on the same folder plays the part of the next program start: it has
        // only the files on disk to go by.
        MoveJournal next(f.journal.folder());
        // Has to be installed before recover() runs, since it tells the journal how to treat the
        // notes of an exchange.
        installTranscodeReplaceRecovery(next, f.db.database.get());
        test::await(next.recover());
        QFile back(f.original);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        // Compares the content and not just the name, because a foreign file stood under the same
        // name a moment ago.
        EXPECT_EQ(back.readAll(), QByteArray("original bytes"));
        EXPECT_FALSE(QFile::exists(e.kept));
    }
}

}  // namespace pel::exchange_move_back_test
