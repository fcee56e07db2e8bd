// SPDX-License-Identifier: GPL-3.0-or-later
// The undos that put back a name, a subtitle, a server's match and the
// library row of a trashed file, through the store's undo.
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrashCalls.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>

namespace {

using namespace pel;
using pel::trtest::content;
using pel::trtest::StoreFixture;

// Runs undos against a temporary library and checks both halves of the outcome: what the undo
// reports, and what is left on disk, in the database and in the entry. A test writes entries with
// recordOf, hands their ids to the store's undo, then compares the undone count, the failure
// sentences and each entry's revertedAt. The fixture builds the undo first, gives it its reach,
// and then builds the store on it. Servers and audits collect what the undo did outside the
// database. The server-details, trashed-row and trash-folder tests call their functions directly,
// without an entry.
struct UndoFixture : StoreFixture {
    UndoFixture()
    {
        undo = makeUndo();
        UndoReach reach;
        reach.guard = &guard;
        reach.servers = servers;
        // Each audit becomes one line of operation, target and compact JSON, separated by spaces,
        // so a test can check its start and its details with plain string calls. The parameters
        // are taken by value because a coroutine's frame must own what it uses. The lambda holds
        // `this`, so the undo must not call it once the fixture is gone.
        reach.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            audits.push_back(operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1)));
            co_return;
        };
        undo->setReach(std::move(reach));
        // The store is given the same undo object that tests reach as f.undo, with its reach
        // already set, so both routes see the same guard, servers and audits.
        store = makeStore(undo);
    }

    // Records each fix and answers as told.
    struct Servers : ServerMatchClients {
        QStringList calls;
        QHash<QString, bool> answers;  // by type; a missing type is not connected
        // Checked before `answers`, so a test can make a server throw whatever answer is set for
        // its type.
        bool fail = false;
        QCoro::Task<std::optional<bool>> fixMatch(QString type, QString item, QString media, QString title,
                                                  std::optional<qint64> tmdb, std::optional<qint64> tvdb) override
        {
            // One call becomes one string, with a dash for an absent id: type jellyfin, item i1,
            // tmdb 55 and no tvdb give "jellyfin|i1|TV|Old Show|55|-". It is recorded before the
            // throw and before the answer is looked up, so refused, failed and unconnected calls
            // appear in the list too.
            calls.push_back(QStringList{type, item, media, title, tmdb ? QString::number(*tmdb) : QStringLiteral("-"),
                                        tvdb ? QString::number(*tvdb) : QStringLiteral("-")}
                                .join(u'|'));
            if (fail)
                throw PelError(QStringLiteral("connection reset"));
            // There are three outcomes to tell apart: no value for a server that is not connected,
            // false for one that refused, true for one that took the match. The undo words the
            // first two differently.
            if (!answers.contains(type))
                co_return std::nullopt;
            co_return answers.value(type);
        }
    };

    // Saves one entry as if the change had happened `minutesAgo` minutes ago, and returns its id.
    // It writes the entry alone: the file, the chosen name or the server state the change would
    // have left must be set up by the test itself.
    qint64 recordOf(const QString& type, const QString& from, const QString& to, const QString& orig,
                    const QString& fresh, const Json& details, int minutesAgo = 1)
    {
        TrackRecordEntry e =
            makeTrackRecordEntry(from, to, type, QStringLiteral("Vestibra"), QString::fromUtf8(dumpJson(details, -1)));
        // The new file name matters beyond the entry: the store puts it in front of most failure
        // sentences, as in "Mine: The name was changed again after this."
        e.originalFileName = orig;
        e.newFileName = fresh;
        // Several ids in one undo are worked through newest first by this time, so tests that
        // compare a list of failures give each entry a different number of minutes.
        e.changedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        return save(e);
    }

    // Shared with the undo's reach, so a test can still change the answers or read the calls after
    // the undo has been given its clients.
    std::shared_ptr<Servers> servers = std::make_shared<Servers>();
    std::shared_ptr<DatabaseUndoServices> undo;
    std::unique_ptr<TrackRecord> store;
    QStringList audits;
};

// Details of one server match change: `prior` is what the undo has to send back, `applied` is what
// the change had set. The item id is a Json value rather than a string so that a test can pass a
// number, which the undo does not accept as an id.
Json serverMatch(Json itemId, Json prior)
{
    return Json{{"serverType", "jellyfin"}, {"serverName", "Den"},       {"itemId", itemId},
                {"mediaType", "TV"},        {"prior", std::move(prior)}, {"applied", {{"tmdbId", 2}}}};
}

TEST(ServerMatchUndo, PutsThePriorMatchBackOrSaysWhyNot)
{
    UndoFixture f;
    // Plex is left out on purpose, which makes it the server that is not connected. Emby is
    // connected but refuses.
    f.servers->answers = {{QStringLiteral("jellyfin"), true}, {QStringLiteral("emby"), false}};
    // The prior match is untidy in three ways, and the expected calls show how each is read: the
    // title loses its outer spaces, the text "55" becomes the number 55, and the tvdb id 0 counts
    // as no id and is sent as a dash.
    const Json prior = {{"title", " Old Show "}, {"tmdbId", "55"}, {"tvdbId", 0}};
    struct Case {
        Json details;
        QString failure;  // empty: put back
    };
    Json embyDetails = serverMatch("i3", prior);
    embyDetails["serverType"] = "emby";
    Json plexNoName = serverMatch("i4", prior);
    plexNoName["serverType"] = "plex";
    // Without a recorded server name the sentence has to fall back to the type, hence "plex is no
    // longer connected" below, where the emby case says "Den".
    plexNoName.erase("serverName");
    // In order: a match put back, a prior with a title but no id, an item id that is not text, a
    // server that refuses, and a server that is not connected. The second and third must fail
    // before any server is called.
    const QList<Case> cases = {
        {serverMatch("i1", prior), {}},
        {serverMatch("i2", {{"title", "none"}}),
         QStringLiteral("The server had no match before this, and PEL cannot un-match an item")},
        {serverMatch(42, prior),
         QStringLiteral("This entry did not record what the server had before, so it cannot be put back")},
        {embyDetails, QStringLiteral("Den refused the change")},
        {plexNoName, QStringLiteral("plex is no longer connected, so the match cannot be put back")},
    };
    QList<qint64> ids;
    // The ids already stored set the age, so the five entries are 100, 99, 98, 97 and 96 minutes
    // old and the last case is the newest. That is why the expected failures are built with
    // push_front.
    for (const Case& c : cases)
        ids.push_back(f.recordOf(change_type::serverMatch, QStringLiteral("/tv/a.mkv"), QStringLiteral("/tv/a.mkv"),
                                 QStringLiteral("Old Show"), QStringLiteral("New Show"), c.details,
                                 int(100 - ids.size())));
    // A QSet has no order of its own, so the order of failures and calls checked below can come
    // only from the entries, not from how the ids were passed.
    const TrackRecordUndoResult r = test::await(f.store->undo(QSet<qint64>(ids.begin(), ids.end())));
    EXPECT_EQ(r.undone, 1);
    QStringList expected;
    for (const Case& c : cases)
        if (!c.failure.isEmpty())
            expected.push_front(QStringLiteral("New Show: ") + c.failure);  // newest first
    EXPECT_EQ(r.failures, expected);
    // Only readable entries with a prior id reach a server, with the prior match.
    EXPECT_EQ(f.servers->calls,
              (QStringList{QStringLiteral("plex|i4|TV|Old Show|55|-"), QStringLiteral("emby|i3|TV|Old Show|55|-"),
                           QStringLiteral("jellyfin|i1|TV|Old Show|55|-")}));
    // The entry must agree with the report: it is marked as reverted exactly where no failure was
    // expected, so a refused match can still be undone later.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(bool(f.entry(ids[i]).revertedAt), cases[i].failure.isEmpty()) << i;

    // A transport error names the server and leaves the entry active.
    f.servers->fail = true;
    const qint64 failing =
        f.recordOf(change_type::serverMatch, QStringLiteral("/tv/b.mkv"), QStringLiteral("/tv/b.mkv"),
                   QStringLiteral("b"), QStringLiteral("B"), serverMatch("i5", prior));
    const TrackRecordUndoResult failed = test::await(f.store->undo({failing}));
    // Three parts: the entry's new name, the recorded server name, and the text of the exception.
    // The exception ends up as a failure in the result and does not leave the store's undo.
    EXPECT_EQ(failed.failures, QStringList{QStringLiteral("B: Den: connection reset")});
    EXPECT_FALSE(f.entry(failing).revertedAt);
}

TEST(ServerMatchUndo, DetailsAsRead)
{
    // Refused as a whole: no details, blank text, JSON that is not an object, and a server type
    // that is blank once trimmed, even though that last one has an item id.
    EXPECT_FALSE(ServerMatchDetails::parse(std::nullopt));
    EXPECT_FALSE(ServerMatchDetails::parse(QStringLiteral("  ")));
    EXPECT_FALSE(ServerMatchDetails::parse(QStringLiteral("[1]")));
    EXPECT_FALSE(ServerMatchDetails::parse(QStringLiteral(R"({"serverType":" ","itemId":"x"})")));
    // Lesser faults cost just their own field. The missing server name takes the type, the missing
    // media type becomes Movie, " 9 " is trimmed, "12" is read as a number, "x" gives no tvdb id,
    // and an `applied` that is an array gives no ids.
    const auto d = ServerMatchDetails::parse(
        QStringLiteral(R"({"serverType":"plex","itemId":" 9 ","prior":{"tmdbId":"12","tvdbId":"x"},"applied":[1]})"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->serverName, QStringLiteral("plex"));
    EXPECT_EQ(d->mediaType, QStringLiteral("Movie"));
    EXPECT_EQ(d->itemId, QStringLiteral("9"));
    EXPECT_EQ(d->prior.tmdbId, 12);
    EXPECT_FALSE(d->prior.tvdbId);
    EXPECT_FALSE(d->applied.tmdbId);
}

// The digest as lower-case hex, the form in which the details record a backup's SHA-256.
QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(SubtitleUndo, BackupsComeBackOnlyWhenUnchanged)
{
    UndoFixture f;
    // a.srt was rewritten twice, and each backup holds the text from before its rewrite: bak1
    // "original", bak2 "shifted once". b.srt has a change of its own, to show that an undo stays
    // with one subtitle.
    const QString sub = f.file(QStringLiteral("a.srt"), "shifted twice");
    const QString other = f.file(QStringLiteral("b.srt"), "other shifted");
    const QString first = f.file(QStringLiteral("a.srt.bak1"), "original");
    const QString second = f.file(QStringLiteral("a.srt.bak2"), "shifted once");
    const QString otherBackup = f.file(QStringLiteral("b.srt.bak"), "other original");
    // Records a rewrite as going from the backup to the subtitle, with the backup's path in the
    // details. `extra` is merged on top and must be an object, because Json's update throws on
    // other values; hence Json::object() where there is nothing to add.
    const auto rewrite = [&](const QString& type, const QString& backup, const QString& target, Json extra) {
        Json d = {{"schemaVersion", 1}, {"backupPath", toJsonString(backup)}};
        d.update(extra);
        return f.recordOf(type, backup, target, QStringLiteral("a.srt"), QStringLiteral("a.srt"), d);
    };
    // The size and digest match the backup: "original" has 8 bytes. The other two entries record
    // neither, so their details say nothing about what the backup held.
    const qint64 older = rewrite(change_type::subtitleOffset, first, sub,
                                 {{"backupSize", 8}, {"backupSha256", toJsonString(sha("original"))}});
    const qint64 newer = rewrite(change_type::subtitleReplace, second, sub, Json::object());
    const qint64 otherFile = rewrite(change_type::subtitleOffset, otherBackup, other, Json::object());

    // The older change's backup puts back what predates both changes.
    TrackRecordUndoResult r = test::await(f.store->undo({older}));
    // Two entries end up reverted but the count is 1: it covers the entry asked for, while the
    // newer one is marked because the text it produced is gone too.
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(sub), "original");
    EXPECT_TRUE(f.entry(newer).revertedAt);
    EXPECT_FALSE(f.entry(otherFile).revertedAt);
    EXPECT_EQ(content(other), "other shifted");
    EXPECT_EQ(content(first), "original");  // the backup is kept

    // Done once; a second undo is not attempted.
    EXPECT_FALSE(test::await(f.undo->undoSubtitleChange(older)));

    // A backup edited since is never written back.
    const QString edited = f.file(QStringLiteral("c.srt.bak"), "edited by hand");
    const QString third = f.file(QStringLiteral("c.srt"), "current");
    // The recorded size is 3 but the file holds the 14 bytes of "edited by hand", so the size
    // alone, with no digest recorded, is enough to refuse the backup.
    const qint64 changed =
        f.recordOf(change_type::subtitleOffset, edited, third, QStringLiteral("c.srt"), QStringLiteral("c.srt"),
                   {{"backupPath", toJsonString(edited)}, {"backupSize", 3}});
    // A subtitle outside the library is refused before anything is read.
    const qint64 outside =
        f.recordOf(change_type::subtitleReplace, edited, QStringLiteral("/etc/d.srt"), QStringLiteral("d.srt"),
                   QStringLiteral("d.srt"), {{"backupPath", toJsonString(edited)}}, 2);
    // Its backup gone: the fixed sentence.
    const qint64 gone =
        f.recordOf(change_type::subtitleReplace, f.library + QStringLiteral("/x.bak"), third, QStringLiteral("e.srt"),
                   QStringLiteral("e.srt"), {{"backupPath", toJsonString(f.library + QStringLiteral("/x.bak"))}}, 3);
    // The entries are 1, 2 and 3 minutes old, so the failures come in the order changed, outside,
    // gone. One refusal does not stop the ones after it.
    r = test::await(f.store->undo({changed, outside, gone}));
    EXPECT_EQ(r.undone, 0);
    EXPECT_EQ(r.failures,
              (QStringList{QStringLiteral("c.srt: its backup, c.srt.bak, has changed since PEL made it, so it was "
                                          "not restored. The subtitle is as it is now."),
                           QStringLiteral("Path outside sandbox: d.srt"),
                           QStringLiteral("e.srt: subtitle undo failed (backup missing or already reverted)")}));
    EXPECT_EQ(content(third), "current");
}

TEST(SubtitleUndo, RescuedSubtitleIsDeletedOnce)
{
    UndoFixture f;
    // A rescue created this file, so undoing it means deleting the file; there is no backup to
    // bring back. The copy.mkv named as its source is not written by this test.
    const QString rescued = f.file(QStringLiteral("m.en.srt"), "cues");
    const qint64 id = f.recordOf(change_type::subtitleRescue, f.library + QStringLiteral("/copy.mkv"), rescued,
                                 QStringLiteral("copy.mkv"), QStringLiteral("m.en.srt"), {{"schemaVersion", 1}});
    EXPECT_EQ(test::await(f.store->undo({id})).undone, 1);
    EXPECT_FALSE(QFile::exists(rescued));
    EXPECT_TRUE(f.entry(id).revertedAt);

    // Deleted by hand before the undo: refused, and the entry stays active.
    const qint64 byHand = f.recordOf(change_type::subtitleRescue, f.library + QStringLiteral("/copy.mkv"), rescued,
                                     QStringLiteral("copy.mkv"), QStringLiteral("m.en.srt"), {{"schemaVersion", 1}});
    const TrackRecordUndoResult r = test::await(f.store->undo({byHand}));
    EXPECT_EQ(
        r.failures,
        QStringList{QStringLiteral("m.en.srt: the saved subtitle is already gone or this row was undone before")});
    EXPECT_FALSE(f.entry(byHand).revertedAt);
}

// A name change as its entry records it. A null `before` means there was no chosen name, so the
// undo deletes the row; a null `after` means the name was cleared, so the undo writes it again.
// The tvdb id 500 must match the one in the two SQL helpers below.
Json nameChange(const QString& kind, Json before, Json after, const char* reason = "user")
{
    return Json{{"schemaVersion", 1},
                {"kind", toJsonString(kind)},
                {"tvdbId", 500},
                {"tmdbId", nullptr},
                {"serviceName", "The Show"},
                {"before", std::move(before)},
                {"after", std::move(after)},
                {"reason", reason}};
}

Json named(const char* name)
{
    return Json{{"name", name}, {"origin", "user"}};
}

struct ChosenRow {
    QString name;
    QString origin;
};

// Reads the chosen name of show 500 straight from its table. No value means there is no row, which
// lets a test tell a deleted name from one that was changed.
std::optional<ChosenRow> chosenShowChangeUndo(UndoFixture& f)
{
    const db::QueryResult r =
        syncWait(f.database->select(QStringLiteral("SELECT name, origin FROM title_overrides WHERE kind = 'show' AND "
                                                   "tvdb_id = 500")));
    if (r.rows.empty())
        return std::nullopt;
    return ChosenRow{r.rows[0][0].text(), r.rows[0][1].text()};
}

// Empties the whole table before inserting, so show 500 has one row at most and nothing from an
// earlier step remains.
void setChosenShow(UndoFixture& f, const QString& name)
{
    syncWait(f.database->execute(QStringLiteral("DELETE FROM title_overrides")));
    syncWait(f.database->execute(
        QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, name, origin, updated_at) VALUES "
                       "('show', 500, ?, 'user', 0)"),
        {db::Value(name)}));
}

TEST(NameChangeUndo, NewestFirstThenOlder)
{
    UndoFixture f;
    // "The Show" -> "Mine" (a first name) -> "Better".
    const qint64 first = f.recordOf(change_type::titleOverride, QStringLiteral("/tv/The Show"),
                                    QStringLiteral("/tv/The Show"), QStringLiteral("The Show"), QStringLiteral("Mine"),
                                    nameChange(QStringLiteral("show"), nullptr, named("Mine")), 10);
    const qint64 second = f.recordOf(change_type::titleOverride, QStringLiteral("/tv/The Show"),
                                     QStringLiteral("/tv/The Show"), QStringLiteral("Mine"), QStringLiteral("Better"),
                                     nameChange(QStringLiteral("show"), named("Mine"), named("Better")), 5);
    // recordOf does not touch the chosen names, so the table has to be brought to the state after
    // both changes by hand. The undo compares it with what the entry says it left.
    setChosenShow(f, QStringLiteral("Better"));

    TrackRecordUndoResult r = test::await(f.store->undo({first}));
    // Unlike a subtitle, an older name change does not take the later one with it: its `after` is
    // "Mine" while the table says "Better", so it is refused until the second change is undone.
    EXPECT_EQ(r.failures,
              QStringList{QStringLiteral("Mine: The name was changed again after this. Undo the later change first.")});
    EXPECT_EQ(chosenShowChangeUndo(f)->name, QStringLiteral("Better"));

    r = test::await(f.store->undo({second}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(chosenShowChangeUndo(f)->name, QStringLiteral("Mine"));
    EXPECT_EQ(f.relabels, 1);
    // One relabel and one audit after two attempts: the refused undo left neither.
    ASSERT_EQ(f.audits.size(), 1);
    EXPECT_TRUE(f.audits[0].startsWith(QStringLiteral("title_override_undo /tv/The Show ")));
    // This matches a piece of the raw JSON text, so it depends on the two keys standing side by
    // side in this order and on the compact form without spaces.
    EXPECT_TRUE(f.audits[0].contains(QStringLiteral(R"("restored":"Mine","replaced":"Better")")));

    // The first name goes again: its row is deleted.
    r = test::await(f.store->undo({first}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_FALSE(chosenShowChangeUndo(f));

    // A cleared name comes back as it was.
    const qint64 cleared =
        f.recordOf(change_type::titleOverride, QStringLiteral("/tv/The Show"), QStringLiteral("/tv/The Show"),
                   QStringLiteral("Old"), QStringLiteral("The Show"),
                   nameChange(QStringLiteral("show"), Json{{"name", "Old"}, {"origin", "import"}}, nullptr));
    EXPECT_EQ(test::await(f.store->undo({cleared})).undone, 1);
    // The recorded origin comes back with the name; an undo does not turn an imported name into
    // one the user chose.
    EXPECT_EQ(chosenShowChangeUndo(f)->origin, QStringLiteral("import"));
}

TEST(NameChangeUndo, RefusalsChangeNothing)
{
    UndoFixture f;
    db::LibraryEpisode other;
    other.filePath = QStringLiteral("/tv/Other/a.mkv");
    other.fileName = QStringLiteral("a.mkv");
    other.extension = QStringLiteral(".mkv");
    // A different show, id 900, whose name differs from "Doctors Hour" by just the apostrophe. The
    // undo must treat the two as the same name and refuse.
    other.showName = QStringLiteral("Doctor's Hour");
    other.seriesTvdbId = 900;
    other.matchStatus = QStringLiteral("Matched");
    other.integrityStatus = QStringLiteral("Unknown");
    other.qualityVerdict = QStringLiteral("unknown");
    syncWait(f.database->upsertLibraryEpisode(other));
    // The table holds "Mine", which is what the first and third cases say they left, so they
    // cannot be refused for a later change and reach the refusal under test.
    setChosenShow(f, QStringLiteral("Mine"));
    struct Case {
        Json details;
        QString failure;
    };
    // Apart from its version this is an ordinary change from "A" to "Mine", so the refusal comes
    // from the version number.
    Json v2 = nameChange(QStringLiteral("show"), named("A"), named("Mine"));
    v2["schemaVersion"] = 2;
    const QList<Case> cases = {
        {nameChange(QStringLiteral("show"), named("Doctors Hour"), named("Mine")),
         QStringLiteral("Another show in your library already goes by \"Doctors Hour\" (\"Doctor's Hour\"). Two "
                        "shows with one name would share a folder when files are organised or renamed. Choose a "
                        "different name.")},
        {nameChange(QStringLiteral("show"), named("A"), nullptr, "rematch"),
         QStringLiteral("Fix match removed this name because the show or film was matched to something else. "
                        "Choose a name again with Name… if you want one.")},
        {v2, QStringLiteral("PEL cannot read what this name change was, so it cannot put it back.")},
    };
    QSet<qint64> ids;
    for (const Case& c : cases)
        ids.insert(f.recordOf(change_type::titleOverride, QString(), QString(), QStringLiteral("x"),
                              QStringLiteral("Mine"), c.details, int(10 - ids.size())));
    const TrackRecordUndoResult r = test::await(f.store->undo(ids));
    QStringList expected;
    for (const Case& c : cases)
        expected.push_front(QStringLiteral("Mine: ") + c.failure);  // newest first
    EXPECT_EQ(r.failures, expected);
    EXPECT_EQ(chosenShowChangeUndo(f)->name, QStringLiteral("Mine"));
    EXPECT_TRUE(f.audits.isEmpty());
}

TEST(TrashedRow, ComesBackAtTheRestoredPath)
{
    UndoFixture f;
    const QString restored = f.file(QStringLiteral("Film (2001)/Film (2001).mkv"), "film");
    // The saved row uses column names as keys and still has the old path, in both file_path and
    // display_path.
    const Json row = {{"id", 7},
                      {"file_path", "/old/Film (2001).mkv"},
                      {"file_name", "Film (2001).mkv"},
                      {"display_path", "/old/Film (2001).mkv"},
                      {"extension", ".mkv"},
                      {"title", "Film"},
                      {"match_status", "Matched"},
                      {"integrity_status", "Unknown"},
                      {"quality_verdict", "unknown"}};
    const QString details = QString::fromUtf8(dumpJson(Json{{"libraryRow", {{"table", "movie"}, {"row", row}}}}, -1));
    EXPECT_TRUE(test::await(restoreTrashedLibraryRow(*f.database, details, restored)));
    const QList<db::LibraryMovie> movies = syncWait(f.database->allLibraryMovies());
    ASSERT_EQ(movies.size(), 1);
    // The row keeps its id of 7, while both paths are replaced by the place the file was restored
    // to.
    EXPECT_EQ(movies[0].id, 7);
    EXPECT_EQ(movies[0].filePath, restored);
    EXPECT_EQ(movies[0].displayPath, restored);
    EXPECT_EQ(movies[0].title, QStringLiteral("Film"));
    // Nothing usable: false, nothing written.
    EXPECT_FALSE(test::await(restoreTrashedLibraryRow(*f.database, QStringLiteral("{}"), restored)));
    EXPECT_FALSE(test::await(restoreTrashedLibraryRow(
        *f.database, QStringLiteral(R"({"libraryRow":{"table":"song","row":{}}})"), restored)));
}

TEST(TrashFolder, MovesIntoTheRootsDayFolderWithoutReplacing)
{
    UndoFixture f;
    const QString a = f.file(QStringLiteral("shows/a.mkv"), "one");
    // The first root does not contain the file, so the trash folder must be made under the second,
    // the library. The file lands directly in the day's folder, without its "shows" subfolder.
    const auto first = moveIntoTrashFolder(a, {f.files.filePath(QStringLiteral("x")), f.library}, 4);
    ASSERT_TRUE(first);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(*first, f.library + QStringLiteral("/.pel-trash/") + day + QStringLiteral("/a.mkv"));
    EXPECT_EQ(content(*first), "one");
    // The sidecar next to the trashed file records where it came from and the item id passed to
    // the move, 4 here.
    const std::optional<Json> meta = parseJson(content(*first + QStringLiteral(".meta.json")));
    ASSERT_TRUE(meta);
    EXPECT_EQ(jsonText(*meta, "originalPath"), a);
    EXPECT_EQ((*meta)["itemId"], 4);
    // The same name again gets a prefix; the first stays as it was.
    f.file(QStringLiteral("shows/a.mkv"), "two");
    const auto second = moveIntoTrashFolder(a, {f.library});
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(content(*second), "two");
    EXPECT_EQ(content(*first), "one");
    // The second move took the file away and it was not written again, so there is nothing to move
    // and the result is empty.
    EXPECT_FALSE(moveIntoTrashFolder(a, {f.library}));
}

}  // namespace
