// SPDX-License-Identifier: GPL-3.0-or-later
// The notice after a removal and its Undo, over a real database and the
// Track Record's own undo.
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/ui/RemovalNotice.h"
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Follows a removal notice from its wording to what its Undo button does. The table case calls
// announceLibraryRemoval directly with a stub undo and a fixed clock, while the other cases go
// through World, which joins removeOrDelete to the notice. There the removal hands its time and
// entry ids to setLastRemoval, the announcing callback reads them back, and a click on Undo passes
// the ids to store->undo. The time and ids must be stored before the notice is announced. The
// small helpers read back what the screen's overlay shows and return an empty list when it has
// none.
QStringList titles(QWidget* screen)
{
    QStringList out;
    if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
    return out;
}

// The text under each notice's title, as the screen shows it.
QStringList noticeTexts(QWidget* screen)
{
    QStringList out;
    // Content that is not a QLabel casts to null and is skipped, so this list can be shorter than
    // the one from titles().
    if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
        for (NoticeBar* bar : overlay->bars())
            if (const auto* text = qobject_cast<const QLabel*>(bar->content()))
                out << text->text();
    return out;
}

TEST(RemovalNotice, TitlesAndTextsFollowTheNounCountAndIgnore)
{
    struct Case {
        bool keepOut;
        // False stands for a removal that did not take place; the notice then says that nothing
        // was removed, whatever the noun.
        bool ran;
        const char* noun;
        int count;
        int secondsSince;  // since the removal, when the notice shows
        // One item keeps the noun as given, "Photo removed"; more than one gives the count and a
        // lower-case plural, so "Film" with 2 becomes "2 films".
        const char* title;
        const char* text;
        // Whether the Undo button is expected. It depends on the removal having run and on its
        // age, present at 0 seconds and gone at 61, and not on keepOut.
        bool undo;
    } cases[] = {
        {false, true, "Photo", 1, 0, "Photo removed from the library",
         "Its file stays on disk. The next scan adds it again as a new item; Undo puts it back as it was.", true},
        {false, true, "Film", 2, 0, "2 films removed from the library",
         "Their files stay on disk. The next scan adds them again as new items; Undo puts them back as they were.",
         true},
        {true, true, "Film", 1, 0, "Film removed and kept out of scans",
         "Its file stays on disk. Scans skip it while it is on Scan exclusions in Vestibra settings.", true},
        {true, true, "Video", 3, 0, "3 videos removed and kept out of scans",
         "Their files stay on disk. Scans skip them while they are on Scan exclusions in Vestibra Settings.", true},
        {false, true, "Photo", 1, 61, "Photo removed from the library",
         "Its file stays on disk. The next scan adds it again as a new item; Undo puts it back as it was.", false},
        {false, false, "Film", 1, 0, "Nothing was removed", "That PIN or password is not right.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new screen for each case, so that titles() sees one notice and not those of earlier
        // rows.
        QWidget screen;
        const QDateTime removedAt = QDateTime::currentDateTime();
        RemovalNoticeServices services;
        services.undo = [](QSet<qint64>) -> QCoro::Task<TrackRecordUndoResult> { co_return TrackRecordUndoResult{}; };
        // A fixed clock: the removal time plus the row's offset. The 61 second case therefore
        // needs no waiting.
        services.now = [removedAt, c] { return removedAt.addSecs(c.secondsSince); };
        NoticeBar* bar = announceLibraryRemoval(services, &screen, c.keepOut, c.ran, QString::fromLatin1(c.noun),
                                                c.count, {1}, removedAt);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(titles(&screen), QStringList{QString::fromLatin1(c.title)});
        const auto* text = qobject_cast<const QLabel*>(bar->content());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar->findChild<QPushButton*>(QStringLiteral("removal-notice-undo")) != nullptr, c.undo);
    }
}

// A fixture with the whole removal flow wired up, where only the dialog, the PIN prompt and the
// clock are replaced. The callbacks capture this, so they may be called only while the World is
// alive.
struct World : StoreFixture {
    World()
    {
        undo = makeUndo();
        store = makeStore(undo);
        services.database = database.database.get();
        services.preferences = &preferences;
        // Takes the place of the dialog and reads answer at the time of the call, so a test can
        // change it after construction. An empty answer means the user cancelled.
        services.ask = [this](QWidget*, RemoveOrDeleteRequest) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
            const std::optional<RemoveOrDeleteAnswer> given = answer;
            co_return given;
        };
        // Returns a filled optional, which differs from a cancelled prompt, and the check below
        // accepts it. The PIN step therefore does not block a removal here.
        services.promptPinIfLocked = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
            co_return QString();
        };
        services.checkPromptedPin = [](QString) -> QCoro::Task<bool> { co_return true; };
        // Keeps what the announcing callback further down needs; were it called later than that
        // callback, the notice would get a stale time and no ids.
        services.setLastRemoval = [this](QDateTime at, QList<qint64> ids) {
            removedAt = at;
            removed = ids;
        };
        notice.undo = [this](QSet<qint64> ids) { return store->undo(std::move(ids)); };
        // Reads the member on each call, so a test can move the clock after the notice is already
        // on screen.
        notice.now = [this] { return now; };
        services.announceLibraryRemoval = [this](QWidget* s, bool keepOut, bool ran, QString noun, int count) {
            announceLibraryRemoval(notice, s, keepOut, ran, noun, count, removed, removedAt);
        };
    }

    qint64 movie(const QString& path)
    {
        db::LibraryMovie m;
        m.filePath = path;
        m.fileName = path.section(u'/', -1);
        m.extension = QStringLiteral(".mkv");
        // The title, this id and the "Matched" status are the part a plain rescan of the path
        // could not bring back, so the undo test looks for them.
        m.title = QStringLiteral("Heat");
        m.tmdbId = 949;
        m.matchStatus = QStringLiteral("Matched");
        m.integrityStatus = QStringLiteral("Unknown");
        m.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryMovie(m));
    }

    KitButton* undoButton() { return screen.findChild<KitButton*>(QStringLiteral("removal-notice-undo")); }

    std::shared_ptr<DatabaseUndoServices> undo;
    std::unique_ptr<TrackRecord> store;
    RemoveOrDeleteServices services;
    RemovalNoticeServices notice;
    // By default the film is removed from the library and not kept out of scans.
    std::optional<RemoveOrDeleteAnswer> answer =
        RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, false, true};
    QDateTime removedAt;
    // Taken once at construction and then stands still until a test sets it.
    QDateTime now = QDateTime::currentDateTime();
    QList<qint64> removed;
    // Declared last so that it is destroyed first, together with its notices, while the store and
    // services their buttons use still exist.
    QWidget screen;
};

TEST(RemovalNotice, UndoPutsTheFilmBackWithItsMatch)
{
    World w;
    w.screen.show();
    const qint64 id = w.movie(QStringLiteral("/films/Heat (1995).mkv"));
    ASSERT_TRUE(test::await(removeOrDelete(w.services, &w.screen, QStringLiteral("Its library entry is removed."),
                                           {{id, LibraryRemovalTable::movie}}, QStringLiteral("Heat (1995).mkv"),
                                           QStringLiteral("film"))));
    EXPECT_TRUE(syncWait(w.database->allLibraryMovies()).isEmpty());
    EXPECT_EQ(titles(&w.screen), QStringList{QStringLiteral("Film removed from the library")});
    EXPECT_EQ(
        noticeTexts(&w.screen),
        QStringList{QStringLiteral("Its file stays on disk. The next scan adds it again as a new item; Undo puts it "
                                   "back as it was.")});
    ASSERT_NE(w.undoButton(), nullptr);
    QTest::mouseClick(w.undoButton(), Qt::LeftButton);
    // The click only starts the undo, which finishes through the event loop, so the test polls for
    // the second notice. It uses contains() because the first notice may still be showing.
    QTRY_VERIFY_WITH_TIMEOUT(titles(&w.screen).contains(QStringLiteral("Film back in the library")), 5000);
    const QList<db::LibraryMovie> back = syncWait(w.database->allLibraryMovies());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].tmdbId, 949);
    EXPECT_EQ(back[0].matchStatus, QStringLiteral("Matched"));
}

TEST(RemovalNotice, UndoPastItsWindowChangesNothing)
{
    World w;
    w.screen.show();
    const qint64 id = w.movie(QStringLiteral("/films/Heat (1995).mkv"));
    ASSERT_TRUE(test::await(removeOrDelete(w.services, &w.screen, QStringLiteral("Its library entry is removed."),
                                           {{id, LibraryRemovalTable::movie}}, QStringLiteral("Heat (1995).mkv"),
                                           QStringLiteral("film"))));
    ASSERT_NE(w.undoButton(), nullptr);
    // The button was created while undo was still allowed. Moving the clock to 61 seconds
    // afterwards shows that the click checks the time again and does not rely on the button being
    // there.
    w.now = w.removedAt.addSecs(61);
    QTest::mouseClick(w.undoButton(), Qt::LeftButton);
    // Lets any undo the click might have started run to its end; otherwise the empty table below
    // would prove nothing.
    test::drainPendingWork();
    EXPECT_TRUE(syncWait(w.database->allLibraryMovies()).isEmpty());
}

TEST(RemovalNotice, CancellingTheChoiceShowsNothing)
{
    World w;
    // An empty answer is a cancel: removeOrDelete returns false, no notice appears and the row
    // stays.
    w.answer.reset();
    const qint64 id = w.movie(QStringLiteral("/films/Heat (1995).mkv"));
    EXPECT_FALSE(test::await(removeOrDelete(w.services, &w.screen, QStringLiteral("Its library entry is removed."),
                                            {{id, LibraryRemovalTable::movie}}, QStringLiteral("Heat (1995).mkv"),
                                            QStringLiteral("film"))));
    EXPECT_TRUE(titles(&w.screen).isEmpty());
    EXPECT_EQ(syncWait(w.database->allLibraryMovies()).size(), 1);
}

}  // namespace
