// SPDX-License-Identifier: GPL-3.0-or-later
// Chosen names set and cleared over a real library database: the row, the
// Track Record entry with its details, the audit entry, the refusals, and the
// Track Record's undo of a change.
#include "views/library/actions/TitleOverrideService.h"

#include "naming/track_record/LibraryUndo.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Sets, clears and drops chosen names through TitleOverrideService and dropStaleTitleOverrides,
// then compares the stored rows, Track Record entries and audit lines with the expected text. The
// fixture writes library rows and overrides directly to the database, so entries and audits come
// from the calls a test makes. Each service() call builds a new service over the same database and
// audits list, which is why a name set through one can be cleared through the next. A change adds
// one entry and one audit line, while a refusal or a repeated choice adds neither.
struct NamesWorld : StoreFixture {
    // A show exists in the library through its episode rows, so one matched episode is enough to
    // make its name and id count as taken.
    void show(const QString& path, const QString& name, std::optional<qint64> tvdb)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = name;
        e.seriesTvdbId = tvdb;
        e.matchStatus = QStringLiteral("Matched");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        syncWait(database->upsertLibraryEpisode(e));
    }
    // Goes around the service, so the row appears without an entry or an audit line and tests can
    // count what the service adds. The service name stays NULL, which shows as an empty last cell
    // until the service rewrites the row.
    void storedOverride(const QString& kind, std::optional<qint64> tvdb, std::optional<qint64> tmdb,
                        const QString& name, const QString& origin = QStringLiteral("typed"))
    {
        syncWait(database->execute(
            QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, tmdb_id, name, origin, service_name, "
                           "updated_at) VALUES (?, ?, ?, ?, ?, NULL, 0)"),
            {db::Value(kind), tvdb ? db::Value(*tvdb) : db::Value(nullptr),
             tmdb ? db::Value(*tmdb) : db::Value(nullptr), db::Value(name), db::Value(origin)}));
    }
    // "kind|tvdb|tmdb|name|origin|service" per row, by id.
    QStringList overrides()
    {
        // NULL ids and service names become empty text, so a film with TMDB id 5 alone reads
        // "movie||5|Old Film|typed|". Ordering by id keeps the rows in the order they were
        // inserted.
        const db::QueryResult r = syncWait(database->select(QStringLiteral(
            "SELECT kind, ifnull(tvdb_id, ''), ifnull(tmdb_id, ''), name, origin, ifnull(service_name, '') "
            "FROM title_overrides ORDER BY id")));
        QStringList out;
        for (const db::Values& row : r.rows) {
            QStringList cells;
            // Ids arrive as integers while names and blanked NULLs arrive as text, so the type is
            // checked for each value and not for each column.
            for (const db::Value& v : row)
                cells << (v.isInteger() ? QString::number(v.integer()) : v.text());
            out << cells.join(u'|');
        }
        return out;
    }
    QList<TrackRecordEntry> entries() { return syncWait(database->selectRecords<TrackRecordEntry>()); }
    // The service gets a raw pointer to the fixture's database and a callback that captures the
    // fixture, so it must not be used after the fixture is gone.
    TitleOverrideService service()
    {
        TitleOverrideServices s;
        s.database = database.database.get();
        s.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            audits << operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        return TitleOverrideService(s);
    }
    // Turns a refusal into its text. Other exceptions pass through and fail the test, and a call
    // that is wrongly accepted yields "(no failure)", which matches none of the expected texts.
    QString failureOf(NameTarget target, const QString& name, const QString& origin = QStringLiteral("typed"))
    {
        try {
            test::await(service().setName(target, name, origin));
        } catch (const NameOverrideFailure& f) {
            return f.toString();
        }
        return QStringLiteral("(no failure)");
    }
    QStringList audits;
};

// A matched show with TheTVDB id 70 and no TMDB id. It describes the show without adding a library
// row, so a test that needs the show in the library calls show() as well.
NameTarget showTarget(std::optional<qint64> tvdb = 70, const QString& name = QStringLiteral("Service Show"))
{
    return NameTarget{QStringLiteral("show"), name, tvdb, std::nullopt, QStringLiteral("/tv/Service Show"), {}};
}

TEST(TitleOverrideService, AFirstNameIsStoredWithItsEntryAndAuditAndTheTrackRecordTakesItBack)
{
    NamesWorld w;
    auto undo = w.makeUndo();
    auto store = w.makeStore(undo);
    // The padding is trimmed before the name is stored, while the origin is kept as given because
    // "english" is a known one.
    const NameOverrideOutcome set =
        test::await(w.service().setName(showTarget(), QStringLiteral("  My Show "), QStringLiteral("english")));
    EXPECT_TRUE(set.changed);
    EXPECT_EQ(set.to, QStringLiteral("My Show"));
    // With no earlier choice, the change starts from the service's name; once a name has been
    // chosen, it starts from that name.
    EXPECT_EQ(set.from, QStringLiteral("Service Show"));
    EXPECT_EQ(w.overrides(), QStringList{QStringLiteral("show|70||My Show|english|Service Show")});
    ASSERT_TRUE(set.entryId);
    const TrackRecordEntry entry = w.entry(*set.entryId);
    EXPECT_EQ(entry.changeType, change_type::titleOverride);
    EXPECT_EQ(entry.source, QStringLiteral("Vestibra"));
    EXPECT_EQ(entry.sourcePath, QStringLiteral("/tv/Service Show"));
    // For a show both paths are the show's folder. A film's path is a file, so there the directory
    // is the file's parent.
    EXPECT_EQ(entry.sourceDirectory, QStringLiteral("/tv/Service Show"));
    EXPECT_EQ(entry.originalFileName, QStringLiteral("Service Show"));
    EXPECT_EQ(entry.newFileName, QStringLiteral("My Show"));
    // The text is compared whole, so a change in key order, in schemaVersion or in how a missing
    // id is written fails here. A null before marks a first choice, and the undo below depends on
    // it.
    EXPECT_EQ(entry.details.value_or(QString()),
              QStringLiteral("{\"schemaVersion\":1,\"kind\":\"show\",\"tvdbId\":70,\"tmdbId\":null,\"serviceName\":"
                             "\"Service Show\",\"before\":null,\"after\":{\"name\":\"My Show\",\"origin\":"
                             "\"english\"},\"reason\":\"user\"}"));
    EXPECT_EQ(w.audits,
              QStringList{QStringLiteral("title_override_set /tv/Service Show {\"kind\":\"show\",\"tvdbId\":"
                                         "70,\"tmdbId\":null,\"from\":\"Service Show\",\"to\":\"My Show\"}")});

    // There was no name before this change, so undoing it deletes the override row; it does not
    // store the service name as a choice.
    const TrackRecordUndoResult undone = test::await(store->undo({*set.entryId}));
    EXPECT_EQ(undone.undone, 1) << undone.failures.join(u'\n').toStdString();
    EXPECT_TRUE(w.overrides().isEmpty());
}

TEST(TitleOverrideService, WhatChangesAndWhatDoesNot)
{
    struct Case {
        const char* name;
        // A null pointer means no row is stored beforehand, which differs from a stored empty
        // name.
        const char* stored;  // name of a stored show override for id 70, or null
        const char* storedOrigin;
        const char* typed;
        const char* origin;
        // Name and origin both count. Choosing "Mine" again as typed leaves the row alone, so its
        // service name stays blank; choosing it as alias rewrites the row and fills in "Service
        // Show". The service's own name is no change when nothing was chosen before.
        bool changed;
        const char* after;  // the row afterwards, empty for none
    } cases[] = {
        {"the service's own name, no choice yet", nullptr, "", "Service Show", "typed", false, ""},
        {"the chosen name again", "Mine", "typed", "Mine", "typed", false, "show|70||Mine|typed|"},
        {"the chosen name with another origin", "Mine", "typed", "Mine", "alias", true,
         "show|70||Mine|alias|Service Show"},
        {"an unknown origin is stored as typed", nullptr, "", "Other", "picked", true,
         "show|70||Other|typed|Service Show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps the counts below down to what one setName call did.
        NamesWorld w;
        if (c.stored)
            w.storedOverride(QStringLiteral("show"), 70, std::nullopt, QString::fromUtf8(c.stored),
                             QString::fromUtf8(c.storedOrigin));
        const NameOverrideOutcome o =
            test::await(w.service().setName(showTarget(), QString::fromUtf8(c.typed), QString::fromUtf8(c.origin)));
        EXPECT_EQ(o.changed, c.changed);
        // Joining an empty list gives an empty string, so cases that leave no row compare equal to
        // their empty expected text.
        EXPECT_EQ(w.overrides().join(u';'), QString::fromUtf8(c.after));
        EXPECT_EQ(w.entries().size(), c.changed ? 1 : 0);
        EXPECT_EQ(w.audits.size(), c.changed ? 1 : 0);
    }
}

TEST(TitleOverrideService, RefusalsWriteNothing)
{
    const QString clashText = QStringLiteral(
        "Another show in your library already goes by \"Neighbour\". Two shows with one name would "
        "share a folder when files are organised or renamed. Choose a different name.");
    struct Case {
        const char* name;
        // An id of 0 counts as no id, just like an absent one, so the film below is refused as
        // unmatched although its TheTVDB id is set.
        NameTarget target;
        QString typed;
        // Names are compared without regard to case. "neighbour" clashes with "Neighbour" and the
        // text quotes both spellings; an exact repeat quotes the name once.
        QString failure;
    } cases[] = {
        {"an unmatched show", showTarget(std::nullopt), QStringLiteral("Mine"),
         QStringLiteral("This show is not matched yet. Use Fix match first, then choose its name.")},
        {"an unmatched film", NameTarget{QStringLiteral("movie"), QStringLiteral("F"), 0, std::nullopt, QString(), {}},
         QStringLiteral("Mine"),
         QStringLiteral("This film is not matched yet. Use Fix match first, then choose its name.")},
        {"no name", showTarget(), QStringLiteral("   "), QStringLiteral("Type a name.")},
        {"another show's name", showTarget(), QStringLiteral("neighbour"),
         QStringLiteral("Another show in your library already goes by \"neighbour\" (\"Neighbour\"). Two shows with "
                        "one name would share a folder when files are organised or renamed. Choose a different "
                        "name.")},
        {"another show's exact name", showTarget(), QStringLiteral("Neighbour"), clashText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamesWorld w;
        // Id 71 makes this a different show from the target's 70, so its name is taken. It is
        // present in every case, which shows that the other refusals do not depend on it.
        w.show(QStringLiteral("/tv/Neighbour/a.mkv"), QStringLiteral("Neighbour"), 71);
        EXPECT_EQ(w.failureOf(c.target, c.typed), c.failure);
        EXPECT_TRUE(w.overrides().isEmpty());
        EXPECT_TRUE(w.entries().isEmpty());
        EXPECT_TRUE(w.audits.isEmpty());
    }
}

TEST(TitleOverrideService, AnIdHeldByAnotherChoiceIsNeverStoredTwice)
{
    NamesWorld w;
    // Another film's choice holds TMDB id 9 under another TheTVDB id, so it is
    // not this film's choice and keeps its id.
    w.storedOverride(QStringLiteral("movie"), 7, 9, QStringLiteral("Taken"));
    // The film has ids 5 and 9, but 9 is already held by the stored choice "Taken", whose TheTVDB
    // id is 7.
    const NameTarget film{QStringLiteral("movie"),      QStringLiteral("Film"), 5, 9,
                          QStringLiteral("/m/F/f.mkv"), QStringLiteral("2001")};
    const NameOverrideOutcome o = test::await(w.service().setName(film, QStringLiteral("Film Two"), "typed"));
    ASSERT_TRUE(o.changed);
    // The existing row is untouched and the new one is stored under 5 alone, with a blank where
    // the TMDB id 9 would stand.
    EXPECT_EQ(w.overrides(),
              (QStringList{QStringLiteral("movie|7|9|Taken|typed|"), QStringLiteral("movie|5||Film Two|typed|Film")}));
    EXPECT_EQ(w.entry(*o.entryId).sourceDirectory, QStringLiteral("/m/F"));
}

TEST(TitleOverrideService, ALongNameIsCutAndClearingGoesBackToTheServiceName)
{
    NamesWorld w;
    // One character over the limit: 201 go in and 200 are stored, without a refusal.
    const QString longName(201, u'x');
    const NameOverrideOutcome set = test::await(w.service().setName(showTarget(), longName, "typed"));
    ASSERT_TRUE(set.changed);
    EXPECT_EQ(set.to.size(), 200);
    const NameOverrideOutcome cleared = test::await(w.service().clearName(showTarget()));
    EXPECT_TRUE(cleared.changed);
    // The clear starts from the name as it was stored, after the cut, and not from the 201
    // characters typed.
    EXPECT_EQ(cleared.from, set.to);
    EXPECT_EQ(cleared.to, QStringLiteral("Service Show"));
    EXPECT_TRUE(w.overrides().isEmpty());
    const TrackRecordEntry entry = w.entry(*cleared.entryId);
    // A clear is recorded as a change whose after is null, the mirror image of a first choice with
    // its null before.
    EXPECT_TRUE(entry.details->contains(QStringLiteral("\"after\":null,\"reason\":\"user\"")));
    EXPECT_TRUE(entry.details->contains(QStringLiteral("\"serviceName\":\"Service Show\"")));
    ASSERT_EQ(w.audits.size(), 2);
    EXPECT_TRUE(w.audits[1].startsWith(QStringLiteral("title_override_clear ")));
    // With no row left there is nothing to clear, so this call reports no change and the entries
    // stay at two, one for the set and one for the first clear.
    const NameOverrideOutcome again = test::await(w.service().clearName(showTarget()));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(w.entries().size(), 2);
}

TEST(TitleOverrideService, TextsOfChangesAndDroppedNames)
{
    // Nothing dropped gives an empty string, so a caller can append the notice without a check of
    // its own.
    EXPECT_EQ(chosenNameDroppedNotice({}), QString());
    // The leading space lets the notice follow straight after another sentence; the fix-match
    // dialog's message is built that way.
    EXPECT_EQ(chosenNameDroppedNotice({QStringLiteral("A")}),
              QStringLiteral(" Fix match removed the chosen name \"A\", which belonged to the old match. Choose one "
                             "again with Name… if you want it."));
    // The second argument replaces "Fix match" as the subject of the sentence. More than one name
    // turns "name" into "names" and lists them with commas.
    EXPECT_EQ(chosenNameDroppedNotice({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("The merge")),
              QStringLiteral(" The merge removed the chosen names \"A\", \"B\", which belonged to the old match. "
                             "Choose one again with Name… if you want it."));
    EXPECT_EQ(nameChangedTitle(QStringLiteral("X")), QStringLiteral("Now called “X”"));
    // A film can be named when its status is Matched and it has at least one id. Here the ids are
    // present but the status is wrong; next the status is right but both ids are missing; the last
    // has a TMDB id alone, which is enough.
    EXPECT_FALSE(filmNameTarget(QStringLiteral("Unknown"), 1, 2, "F", "/f", {}));
    EXPECT_FALSE(filmNameTarget(QStringLiteral("Matched"), std::nullopt, std::nullopt, "F", "/f", {}));
    EXPECT_TRUE(filmNameTarget(QStringLiteral("Matched"), std::nullopt, 2, "F", "/f", {}));
}

TEST(TitleOverrideService, ChosenNamesOfAnOldMatchGoOnlyWhenNoRowStillCarriesTheirId)
{
    struct Case {
        const char* name;
        const char* kind;
        QSet<qint64> staleTmdb;
        QSet<qint64> staleTvdb;
        QStringList dropped;
        // Filled in where the exact rows matter. An empty list skips that comparison, and the case
        // then rests on the row count and on the dropped names being gone.
        QStringList left;
    } cases[] = {
        {"nothing stale reads nothing",
         "show",
         {},
         {},
         {},
         {"show|70||Kept Show|typed|", "show|71||Old Show|english|", "movie||5|Old Film|typed|",
          "show|||No Ids|typed|"}},
        {"a show id another show still carries stays", "show", {}, {70}, {}, {}},
        {"a show id no row carries goes", "show", {5}, {71}, {"Old Show"}, {}},
        {"a film keyed by its TMDB id alone goes, the show names stay", "movie", {5}, {71}, {"Old Film"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamesWorld w;
        // The one library row carries show id 70. That keeps the override for 70 in use, while no
        // row carries show id 71 or film id 5.
        w.show(QStringLiteral("/tv/Kept/a.mkv"), QStringLiteral("Kept Show"), 70);
        w.storedOverride(QStringLiteral("show"), 70, std::nullopt, QStringLiteral("Kept Show"));
        w.storedOverride(QStringLiteral("show"), 71, std::nullopt, QStringLiteral("Old Show"),
                         QStringLiteral("english"));
        w.storedOverride(QStringLiteral("movie"), std::nullopt, 5, QStringLiteral("Old Film"));
        // Without any id this override can never match a stale one, so it has to survive all the
        // cases.
        w.storedOverride(QStringLiteral("show"), std::nullopt, std::nullopt, QStringLiteral("No Ids"));
        const QStringList before = w.overrides();
        QStringList audits;
        const AuditInTransaction audit = [&audits](db::AppDatabase&, QString operation, QString target,
                                                   Json details) -> QCoro::Task<> {
            audits << operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        const QString kind = QString::fromLatin1(c.kind);
        const QSet<qint64> tmdb = c.staleTmdb;
        const QSet<qint64> tvdb = c.staleTvdb;
        // A coroutine lambda reads its captures from the lambda object and not from the coroutine
        // frame. The callable therefore has to live until the coroutine ends, and step stays in
        // scope until syncWait returns.
        const std::function<QCoro::Task<QStringList>(db::AppDatabase&)> step =
            [kind, tmdb, tvdb, audit](db::AppDatabase& tx) -> QCoro::Task<QStringList> {
            const QString path = QStringLiteral("/tv/Old");
            const QDateTime at = QDateTime::fromSecsSinceEpoch(1000);
            // The kind decides which overrides are looked at. With stale ids 5 and 71, "show"
            // drops "Old Show" and leaves the film, while "movie" drops "Old Film" and leaves the
            // show with 71.
            auto names = co_await dropStaleTitleOverrides(tx, kind, path, tmdb, tvdb, audit, at);
            co_return names;
        };
        const QStringList dropped = syncWait(w.database->transaction<QStringList>(step));
        EXPECT_EQ(dropped, c.dropped);
        const QStringList left = w.overrides();
        // Four rows are stored, so a case that drops one name has to leave three.
        EXPECT_EQ(left.size(), before.size() - c.dropped.size());
        // The bars around the name make it match a whole cell, so a longer name that merely
        // contains it would not count.
        for (const QString& name : c.dropped)
            for (const QString& row : left)
                EXPECT_FALSE(row.contains(u'|' + name + u'|')) << row.toStdString();
        if (!c.left.isEmpty()) {
            EXPECT_EQ(left, c.left);
        }
        const QList<TrackRecordEntry> entries = w.entries();
        ASSERT_EQ(entries.size(), c.dropped.size());
        ASSERT_EQ(audits.size(), c.dropped.size());
        // front() needs a non-empty list, and a case that drops nothing has no entry or audit line
        // to look into.
        if (c.dropped.isEmpty())
            continue;
        const TrackRecordEntry& e = entries.front();
        EXPECT_EQ(e.changeType, QStringLiteral("title_override"));
        EXPECT_EQ(e.source, QStringLiteral("Vestibra"));
        EXPECT_EQ(e.originalFileName, c.dropped.front());
        EXPECT_EQ(e.newFileName, c.dropped.front()) << "no service name was stored: the chosen name stands for it";
        const std::optional<TitleOverrideChange> change = TitleOverrideChange::parse(e.details);
        ASSERT_TRUE(change);
        // A dropped name is told apart from one the user cleared by its reason, "rematch" instead
        // of "user"; both have a before and no after.
        EXPECT_EQ(change->reason, QStringLiteral("rematch"));
        ASSERT_TRUE(change->before);
        EXPECT_EQ(change->before->name, c.dropped.front());
        EXPECT_FALSE(change->after);
        EXPECT_TRUE(audits.front().startsWith(QStringLiteral("title_override_dropped /tv/Old {\"kind\":\"") + kind));
        EXPECT_TRUE(
            audits.front().endsWith(QStringLiteral("\"why\":\"the show or film was matched to something else\"}")));
    }
}

TEST(TitleOverrideService, ProviderIdClauses)
{
    // Zero and negative numbers do not count as ids, so no clause comes back and a caller has to
    // handle the empty result.
    EXPECT_FALSE(providerIdClause(QStringLiteral("show"), 0, std::nullopt));
    EXPECT_FALSE(providerIdClause(QStringLiteral("movie"), std::nullopt, -1));
    const std::optional<ProviderIdClause> show = providerIdClause(QStringLiteral("show"), 3, 4);
    ASSERT_TRUE(show);
    // The brackets keep the OR together when the clause is joined to other conditions. The values
    // follow the order of the placeholders, TheTVDB first.
    EXPECT_EQ(show->sql, QStringLiteral("(series_tvdb_id = ? OR series_tmdb_id = ?)"));
    EXPECT_EQ(show->values, QList<qint64>({3, 4}));
    const std::optional<ProviderIdClause> film = providerIdClause(QStringLiteral("movie"), std::nullopt, 4);
    ASSERT_TRUE(film);
    // Films use their own column names without the series prefix, and an absent id adds no
    // condition.
    EXPECT_EQ(film->sql, QStringLiteral("(tmdb_id = ?)"));
    NamesWorld w;
    w.show(QStringLiteral("/tv/A/a.mkv"), QStringLiteral("A"), 70);
    EXPECT_TRUE(syncWait(isProviderIdStillUsed(*w.database.database, QStringLiteral("show"), 70, std::nullopt)));
    // The same number 70 is looked up among the films this time, and an id used by a show does not
    // count there.
    EXPECT_FALSE(syncWait(isProviderIdStillUsed(*w.database.database, QStringLiteral("movie"), 70, std::nullopt)));
    // Two zeros leave no id to look for, so the answer is no, even though a show row exists.
    EXPECT_FALSE(syncWait(isProviderIdStillUsed(*w.database.database, QStringLiteral("show"), 0, 0)));
}

}  // namespace
