// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/model/BuiltInPipelines.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/model/StepAdapters.h"
#include "pipelines/model/StepRules.h"
#include "pipelines/triggers/NewFileSelection.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerRunnerServices.h"

#include "core/settings/PreferencesAccess.h"
#include "database/queries/PipelineQueries.h"
#include "database/schema/Records.h"
#include "naming/engine/NamingSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <future>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

const QDateTime kMade = QDateTime::fromSecsSinceEpoch(1'772'000'000);

PipelineTrigger schedule(qint64 templateId, int minutes = 180)
{
    PipelineTrigger t;
    t.templateId = templateId;
    t.dailyAtMinutes = minutes;
    t.createdAt = kMade;
    return t;
}

// Lets the reads already queued on the database worker answer, and the
// builds they belong to (two reads at most) run to their end.
void settleStores(PipelineDb& db)
{
    for (int round = 0; round < 3; ++round) {
        db.sql(QStringLiteral("SELECT 1"));
        test::drainPendingWork();
    }
}

// Makes every saved template look older than a save made now, whose
// updated_at is kept to the second.
void ageSavedTemplates(PipelineDb& db)
{
    db.sql(QStringLiteral("UPDATE pipeline_templates SET updated_at = updated_at - 10"));
}

// Runs the event loop until `done` holds, for at most 30 s on a loaded machine.
template <typename F>
bool settleUntilStores(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QStringList stepKinds(const PipelineTemplate& t, bool onlyEnabled = false)
{
    QStringList out;
    for (const PipelineStep& s : t.steps())
        if (!onlyEnabled || s.enabled)
            out << s.kind;
    return out;
}

}  // namespace

TEST(TriggerStore, SaveCapRecordAndRead)
{
    PipelineDb db;
    PipelineTriggerStore store(db.database);
    QList<qint64> ids;
    for (int i = 0; i < 8; ++i)
        ids << db.wait(store.save(schedule(5, i)));
    try {
        db.wait(store.save(schedule(5)));
        FAIL() << "a ninth trigger was stored";
    } catch (const TriggerLimitError& e) {
        EXPECT_EQ(e.toString(), "A pipeline can have at most 8 triggers.");
    }
    EXPECT_EQ(db.wait(store.triggersOf(5)).size(), 8);
    EXPECT_GT(db.wait(store.save(schedule(6))), 0);

    // An update of a full pipeline's trigger is fine and leaves the run fields alone.
    db.wait(store.recordRun(ids[0], kMade.addSecs(60), "Ran 2 files."));
    PipelineTrigger changed = db.wait(store.triggersOf(5)).first();
    changed.enabled = false;
    changed.folder = "/srv/in";
    changed.lastResult = "ignored";
    EXPECT_EQ(db.wait(store.save(changed)), ids[0]);
    const PipelineTrigger back = db.wait(store.triggersOf(5)).first();
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.folder, "/srv/in");
    EXPECT_EQ(back.lastResult, QStringLiteral("Ran 2 files."));
    EXPECT_EQ(back.lastFiredAt, kMade.addSecs(60));
    EXPECT_EQ(back.createdAt, kMade);

    // Unreadable rows are left out; a config that is not an object reads as empty.
    db.sql(
        "INSERT INTO pipeline_triggers (template_id, kind, enabled, config_json, created_at) VALUES "
        "(7, 'new_files', 1, '[]', 1), (7, 'schedule', 1, 'not json', 1), (7, 'teleport', 1, '{}', 1)");
    const QList<PipelineTrigger> seven = db.wait(store.triggersOf(7));
    ASSERT_EQ(seven.size(), 1);
    EXPECT_EQ(seven[0].kind, PipelineTriggerKind::newFiles);
    EXPECT_EQ(db.wait(store.allTriggers()).size(), 10);
}

TEST(TriggerStore, UnseenPathsBySlices)
{
    PipelineDb db;
    PipelineTriggerStore store(db.database);
    db.sql(
        "INSERT INTO pipeline_runs (template_id, template_name_snapshot, source_path, current_path, started_at) "
        "VALUES (3, 'Mine', '/in/A.mkv', '/lib/Film (2020)/Film.mkv', 1), "
        "(NULL, 'Default Movie', '/in/b.mkv', '/in/b.mkv', 1), (4, 'Other', '/in/c.mkv', '/in/c.mkv', 1)");
    PipelineTemplate mine;
    mine.id = 3;
    mine.name = "Mine";
    QStringList paths{"/in/a.mkv", "/lib/Film (2020)/Film.mkv", "/in/b.mkv", "/in/c.mkv", "/in/./d.mkv"};
    EXPECT_EQ(db.wait(store.unseenPaths(mine, paths)), (QStringList{"/in/b.mkv", "/in/c.mkv", "/in/./d.mkv"}));
    PipelineTemplate builtIn;
    builtIn.id = -1;
    builtIn.name = "Default Movie";
    EXPECT_EQ(db.wait(store.unseenPaths(builtIn, paths)),
              (QStringList{"/in/a.mkv", "/lib/Film (2020)/Film.mkv", "/in/c.mkv", "/in/./d.mkv"}));
    EXPECT_TRUE(db.wait(store.unseenPaths(mine, {})).isEmpty());
    EXPECT_EQ(store.lastSliceCount(), 1);

    QStringList many;
    for (int i = 0; i < 450; ++i)
        many << QStringLiteral("/in/many/%1.mkv").arg(i);
    many << "/IN/a.mkv";
    EXPECT_EQ(db.wait(store.unseenPaths(mine, many)).size(), 450);
    EXPECT_EQ(store.lastSliceCount(), 3);
}

TEST(TemplateStore, LookupsOverridesAndSaving)
{
    PipelineDb db;
    MemoryPreferences prefs;
    PipelineTemplateStore store(db.database, prefs);
    db.sql("INSERT INTO rename_profiles (id, name, description) VALUES (7, 'Tidy', ''), (8, 'Scene', 'Strips tags.')");

    const std::optional<PipelineTemplate> movie = db.wait(store.byId(-1));
    ASSERT_TRUE(movie);
    EXPECT_EQ(stepKinds(*movie, true),
              (QStringList{"lookup", "rename", "subtitle_generate", "move_to_library", "notify_servers"}));
    // An override switching transcode off again does not reach the -3 lookup.
    prefs.values.insert(builtInOverrideKey(-1).name(),
                        QStringLiteral(R"({"2":{"kind":"transcode","settings":{"profileId":4},"enabled":false},
                                          "0":{"kind":"lookup","enabled":false}})"));
    const std::optional<PipelineTemplate> three = db.wait(store.byId(-3));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->id, -1);
    EXPECT_EQ(three->name, "Default Movie");
    EXPECT_EQ(stepKinds(*three, true),
              (QStringList{"rename", "transcode", "subtitle_generate", "move_to_library", "notify_servers"}));
    EXPECT_EQ(three->steps()[2].settings, Json::parse(R"({"profileId":4})"));
    EXPECT_EQ(db.wait(store.byId(-4))->id, -101);

    const std::optional<PipelineTemplate> action = db.wait(store.byId(-1007));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->name, "Tidy");
    EXPECT_EQ(action->description,
              "Your regex profile as a one-step action. Change its rules in the Regex tab, or "
              "duplicate it to build on it.");
    EXPECT_EQ(action->stepsJson, R"([{"kind":"regex_rename","settings":{"renameProfileId":7}}])");
    EXPECT_EQ(db.wait(store.byId(-1008))->description,
              "Strips tags.\n\nYour regex profile as a one-step action. Change its rules in the Regex tab, or "
              "duplicate it to build on it.");
    EXPECT_FALSE(db.wait(store.byId(-1009)));
    EXPECT_FALSE(db.wait(store.byId(-6)));
    EXPECT_FALSE(db.wait(store.byId(12)));

    PipelineTemplate mine;
    mine.name = "Mine";
    mine.setSteps(decodePipelineSteps(R"([{"kind":"lookup"}])"));
    mine.createdAt = kMade;
    const PipelineTemplate saved = db.wait(store.save(mine));
    EXPECT_GT(saved.id, 0);
    EXPECT_EQ(saved.createdAt, kMade);
    EXPECT_EQ(db.wait(store.byId(saved.id))->name, "Mine");
    PipelineTemplate negative = mine;
    negative.id = -1;
    EXPECT_THROW(db.wait(store.save(negative)), PelError);
    EXPECT_FALSE(db.wait(store.remove(-1)));
    EXPECT_TRUE(db.wait(store.remove(saved.id)));
    EXPECT_FALSE(db.wait(store.remove(saved.id)));

    // The editor's override round-trips through the lookup.
    QList<PipelineStep> steps = db.wait(store.byId(-102))->steps();
    steps[0].settings = Json{{"profileId", 9}};
    db.wait(store.saveBuiltInOverrides(*db.wait(store.byId(-102)), steps));
    EXPECT_EQ(db.wait(store.byId(-102))->steps()[0].settings, Json::parse(R"({"profileId":9})"));
}

TEST(BuiltIns, ShippedWordForWord)
{
    const QList<PipelineTemplate> all = builtInPipelines();
    ASSERT_EQ(all.size(), 7);
    QList<qint64> ids;
    for (const PipelineTemplate& t : all) {
        ids << t.id;
        EXPECT_TRUE(t.isBuiltIn);
        EXPECT_TRUE(t.triggers.isEmpty());
        EXPECT_FALSE(t.createdAt);
    }
    EXPECT_EQ(ids, (QList<qint64>{-1, -2, -5, -101, -102, -103, -104}));
    EXPECT_EQ(
        all[0].stepsJson,
        R"([{"kind":"lookup","settings":{}},{"kind":"rename","settings":{}},{"kind":"transcode","settings":{"profileId":-1},"enabled":false},{"kind":"subtitle_generate","settings":{}},{"kind":"move_to_library","settings":{}},{"kind":"notify_servers","settings":{}}])");
    EXPECT_EQ(all[1].steps()[5].settings, Json::parse(R"({"debounceSeconds":60})"));
    EXPECT_EQ(all[2].name, QString::fromUtf8("Regex clean + smart rename (auto-accept \u22650.85)"));
    EXPECT_EQ(
        all[2].steps()[2].toJson().dump(),
        R"({"kind":"rename","settings":{"autoAccept":{"minConfidence":0.85,"onSingleCandidate":"accept","onAmbiguous":"review","onNoMatch":"manual"}}})");
    EXPECT_EQ(all[4].description,
              "Re-encode the file with a transcode profile (Streaming Optimized until you pick "
              "another with the pencil on the step).");
    EXPECT_EQ(all[6].description,
              "Move the file into the library you pick: an episode into its show and season "
              "folder, a film into a Title (Year) folder. Pick the library with the pencil on the "
              "step.");
    EXPECT_EQ(builtInOverrideKey(-1007).name(), "pipeline_builtin_overrides_1007");
    EXPECT_EQ(regexProfileAction(7, "p", "").id, -1007);
}

TEST(BuiltIns, OverridesByKindAndOccurrence)
{
    const QList<PipelineTemplate> shipped = builtInPipelines();
    struct Case {
        const char* what;
        int index;  // into the shipped list
        const char* override;
        QList<bool> enabled;
        int settingsStep;      // -1: none checked
        const char* settings;  // of that step
    };
    const Case cases[] = {
        {"legacy layout: member 2 is subtitles",
         0,
         R"({"2":{"enabled":false},"4":{"settings":{"d":1}}})",
         {true, true, false, false, true, true},
         5,
         R"({"d":1})"},
        {"member named 1 of kind transcode",
         1,
         R"({"1":{"kind":"transcode","enabled":true,"settings":{"p":2}}})",
         {true, true, true, true, true, true},
         2,
         R"({"p":2})"},
        {"enabled as text keeps the switch",
         1,
         R"({"0":{"kind":"lookup","enabled":"no"}})",
         {true, true, false, true, true, true},
         0,
         "{}"},
        {"more occurrences than steps",
         3,
         R"({"0":{"kind":"regex_rename"},"1":{"kind":"regex_rename","enabled":false}})",
         {true},
         0,
         "{}"},
        {"kind the template lacks", 3, R"({"0":{"kind":"transcode","enabled":false}})", {true}, -1, ""},
        {"not an object", 3, R"([1])", {true}, -1, ""},
        {"not json", 3, R"(nope)", {true}, -1, ""},
        {"negative and non-numeric names", 3, R"({"-1":{"enabled":false},"x":{"enabled":false}})", {true}, -1, ""},
    };
    for (const Case& c : cases) {
        MemoryPreferences prefs;
        const PipelineTemplate& t = shipped[c.index];
        prefs.values.insert(builtInOverrideKey(t.id).name(), QString::fromUtf8(c.override));
        const PipelineTemplate out = applyBuiltInOverride(t, prefs);
        QList<bool> enabled;
        for (const PipelineStep& s : out.steps())
            enabled << s.enabled;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        if (c.settingsStep >= 0) {
            EXPECT_EQ(out.steps()[c.settingsStep].settings, Json::parse(c.settings)) << c.what;
        }
    }

    // Settings are replaced as a whole; runWhen and inputs never change.
    MemoryPreferences prefs;
    prefs.values.insert(
        builtInOverrideKey(-5).name(),
        QStringLiteral(
            R"({"2":{"kind":"rename","settings":{"x":1},"runWhen":"failed","inputs":[0],"continueOnFailure":true}})"));
    const PipelineStep renamed = applyBuiltInOverride(shipped[2], prefs).steps()[2];
    EXPECT_EQ(renamed.settings, Json::parse(R"({"x":1})"));
    EXPECT_EQ(renamed.runWhen, "succeeded");
    EXPECT_TRUE(renamed.inputs.isEmpty());
    EXPECT_TRUE(renamed.continueOnFailure);
    // Saved templates are never overridden.
    PipelineTemplate own = shipped[2];
    own.isBuiltIn = false;
    EXPECT_EQ(applyBuiltInOverride(own, prefs), own);
}

TEST(PipelineListLive, OrderAndStaleBuilds)
{
    PipelineDb db;
    MemoryPreferences prefs;
    PipelineTemplateStore store(db.database, prefs);
    PipelineList list(db.database, prefs);
    int published = 0;
    QObject::connect(&list, &PipelineList::changed, [&] { ++published; });
    list.addListener();
    ASSERT_TRUE(settleUntilStores([&] { return list.value().has_value(); }));
    EXPECT_EQ(list.value()->size(), 7);

    PipelineTemplate a;
    a.name = "A";
    a.setSteps(decodePipelineSteps(R"([{"kind":"lookup"}])"));
    a = db.wait(store.save(a));
    ageSavedTemplates(db);
    PipelineTemplate b = a;
    b.id = 0;
    b.name = "B";
    b = db.wait(store.save(b));
    db.sql("INSERT INTO rename_profiles (id, name) VALUES (3, 'Tidy')", {}, "rename_profiles");
    ASSERT_TRUE(settleUntilStores([&] { return list.value()->size() == 10; }));
    QStringList names;
    for (const PipelineTemplate& t : *list.value())
        names << t.name;
    EXPECT_EQ(names.mid(7), (QStringList{"B", "A", "Tidy"}));
    EXPECT_EQ(names.first(), "Default Movie");

    // Saving A again moves it to the top of the saved part.
    ageSavedTemplates(db);
    db.wait(store.save(a));
    EXPECT_TRUE(settleUntilStores([&] { return list.value()->at(7).name == "A"; }));

    // Two changes in a row: the older build finishes after the newer one started and is dropped.
    db.sql("INSERT INTO rename_profiles (id, name) VALUES (4, 'Two'), (5, 'Three')", {}, "rename_profiles");
    ASSERT_TRUE(settleUntilStores([&] { return list.value()->last().name == "Three"; }));
    settleStores(db);
    const int before = published;
    const int builds = list.buildsStarted();
    const QList<db::TableUpdate> change{{QStringLiteral("rename_profiles"), db::UpdateKind::Insert}};
    // The worker is kept busy first, so that both builds' reads wait behind
    // it and the first cannot finish before the second starts.
    auto release = std::make_shared<std::promise<void>>();
    const std::function<int(db::SqliteConnection&)> hold = [released =
                                                                release->get_future().share()](db::SqliteConnection&) {
        released.wait();
        return 0;
    };
    auto busy = db.database->onWorker<int>(hold);
    db.database->notifyTableUpdates(change);
    db.database->notifyTableUpdates(change);
    ASSERT_TRUE(settleUntilStores([&] { return list.buildsStarted() == builds + 2; }));
    release->set_value();
    ASSERT_TRUE(settleUntilStores([&] { return published > before; }));
    settleStores(db);
    EXPECT_EQ(published, before + 1);

    // A templates change followed at once by a profiles change: the newer
    // build drops the older one, so it must read the templates itself.
    db.sql("INSERT INTO pipeline_templates (name, steps_json, updated_at) VALUES ('Fresh', '[]', 9999999999)");
    const int builds2 = list.buildsStarted();
    db.database->notifyTableUpdates({{QStringLiteral("pipeline_templates"), db::UpdateKind::Insert}});
    db.database->notifyTableUpdates(change);
    ASSERT_TRUE(settleUntilStores([&] { return list.buildsStarted() == builds2 + 2; }));
    ASSERT_TRUE(settleUntilStores([&] { return list.value()->at(7).name == "Fresh"; }));

    // No listener: nothing is built.
    list.removeListener();
    db.sql("INSERT INTO rename_profiles (id, name) VALUES (6, 'Four')", {}, "rename_profiles");
    settleStores(db);
    EXPECT_EQ(list.value()->last().name, "Three");
}

TEST(NewFiles, SelectionOnRealRows)
{
    PipelineDb db;
    const qint64 t0 = 1'772'000'000;
    const auto episode = [&](const char* path, qint64 added, bool missing = false) {
        db.sql(
            "INSERT INTO library_episodes (file_path, file_name, extension, added_at, is_missing) VALUES (?, 'x', "
            "'mkv', ?, ?)",
            {db::Value(QString::fromUtf8(path)), db::Value(added), db::Value(qint64(missing ? 1 : 0))});
    };
    episode("/srv/media/Show/a.mkv", t0);
    episode("/srv/media/Show/b.mkv", t0 + 1);
    episode("/srv/media/Show/c.mkv", t0 + 5, true);
    episode("/srv/media2/d.mkv", t0 + 3);
    db.sql(
        "INSERT INTO library_movies (file_path, display_path, file_name, extension, added_at) VALUES "
        "('/srv/media/Film/f.mkv', '/show/Film/f.mkv', 'f', 'mkv', ?)",
        {db::Value(t0 + 2)});
    const QDateTime since = QDateTime::fromSecsSinceEpoch(t0);
    struct Case {
        const char* folder;
        QStringList episodes;
    };
    const Case cases[] = {
        {"", {"/srv/media/Show/b.mkv", "/srv/media2/d.mkv"}},
        {"/srv/media", {"/srv/media/Show/b.mkv"}},
        {"/srv/media/", {"/srv/media/Show/b.mkv"}},
        {"/srv/media/Show/../Show", {"/srv/media/Show/b.mkv"}},
        {"/srv/other", {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const NewFile& f :
             db.wait(selectNewIndexRows(*db.database, db::tables::libraryEpisodes, since, c.folder, 10)))
            got << f.path;
        EXPECT_EQ(got, c.episodes) << c.folder;
    }
    EXPECT_EQ(db.wait(selectNewIndexRows(*db.database, db::tables::libraryEpisodes, since, "", 1)).size(), 1);

    // The folder range is served by the file_path index.
    const db::QueryResult plan = db.wait(
        db.database->select(QStringLiteral("EXPLAIN QUERY PLAN ") + db::newIndexRowsSql("library_episodes", true),
                            {db::Value(qint64(0)), db::Value("/a/"), db::Value("/a0"), db::Value(qint64(5))}));
    QString detail;
    for (const db::Values& row : plan.rows)
        detail += row.back().text() + u'\n';
    EXPECT_TRUE(detail.contains("USING INDEX idx_library_episodes_file_path")) << detail.toStdString();
    // Without a folder, the time range is served by the added_at index, in order.
    const db::QueryResult timePlan = db.wait(
        db.database->select(QStringLiteral("EXPLAIN QUERY PLAN ") + db::newIndexRowsSql("library_episodes", false),
                            {db::Value(qint64(0)), db::Value(qint64(5))}));
    detail.clear();
    for (const db::Values& row : timePlan.rows)
        detail += row.back().text() + u'\n';
    EXPECT_TRUE(detail.contains("USING INDEX idx_episodes_added_at")) << detail.toStdString();
    EXPECT_FALSE(detail.contains("TEMP B-TREE")) << detail.toStdString();

    // newFilesOf: both tables merged by time, display paths, runs of the template left out.
    PipelineTriggerStore store(db.database);
    PipelineTemplate t;
    t.id = 2;
    t.name = "Mine";
    db.sql(
        "INSERT INTO pipeline_runs (template_id, template_name_snapshot, source_path, current_path, started_at) "
        "VALUES (2, 'Mine', '/srv/media2/D.mkv', '/x', 1)");
    PipelineTrigger trigger;
    trigger.kind = PipelineTriggerKind::newFiles;
    trigger.createdAt = since;
    EXPECT_EQ(db.wait(newFilesOf(db.database, store, trigger, t, 21)),
              (QStringList{"/srv/media/Show/b.mkv", "/show/Film/f.mkv"}));
    trigger.lastFiredAt = since.addSecs(1);
    EXPECT_EQ(db.wait(newFilesOf(db.database, store, trigger, t, 21)), (QStringList{"/show/Film/f.mkv"}));

    // A folder outside the library is listed from the disk.
    const QString outside = db.dir.filePath("inbox");
    db.dir.write("inbox/new.mkv", "x");
    db.dir.write("inbox/sub/deeper.mkv", "x");
    trigger.folder = outside;
    trigger.lastFiredAt = QDateTime::currentDateTime().addSecs(-3600);
    QStringList listed = db.wait(newFilesOf(db.database, store, trigger, t, 21));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{outside + "/new.mkv", outside + "/sub/deeper.mkv"}));
    EXPECT_FALSE(db.wait(isLibraryFolder(*db.database, outside)));
    EXPECT_TRUE(db.wait(isLibraryFolder(*db.database, "/srv/media2")));
    db.sql("INSERT INTO library_roots (path, type) VALUES (?, 'TV')", {db::Value(db.dir.path())});
    EXPECT_TRUE(db.wait(isLibraryFolder(*db.database, outside)));
}

TEST(NewFiles, SkippedNames)
{
    for (const char* name :
         {".hidden", "System Volume Information", "$RECYCLE.BIN", "__MACOSX", "@eaDir", "_originals"})
        EXPECT_TRUE(isSkippedFolderEntry(QString::fromUtf8(name))) << name;
    for (const char* name : {"my_originals", "film.mkv", "Volume"})
        EXPECT_FALSE(isSkippedFolderEntry(QString::fromUtf8(name))) << name;
}

TEST(StepRules, QueueRowsAndFolders)
{
    PipelineDb db;
    db.sql(
        "INSERT INTO media_items (id, original_path, file_name, extension, status) VALUES "
        "(11, '/in/a.mkv', 'a.mkv', 'mkv', 'Pending'), (12, '/in/a.mkv', 'a.mkv', 'mkv', 'Pending'), "
        "(13, '/in/a.mkv', 'a.mkv', 'mkv', 'Pending'), (14, '/in/b.mkv', 'b.mkv', 'mkv', 'Pending')");
    EXPECT_EQ(db.wait(db::removeOtherQueueRows(*db.database, "/in/a.mkv", 12)), 2);
    EXPECT_EQ(db.wait(db::removeOtherQueueRows(*db.database, "/in/a.mkv", -1)), 1);
    EXPECT_EQ(db.wait(db::removeOtherQueueRows(*db.database, "/in/a.mkv", -1)), 0);

    EXPECT_EQ(stepNamingPresetId(Json::parse(R"({"namingPresetId":""})")), "plex_standard");
    EXPECT_EQ(stepNamingPresetId(Json::parse(R"({"namingPresetId":"jelly"})")), "jelly");
    EXPECT_EQ(datedFolder(QDateTime(QDate(2024, 1, 5), QTime(9, 0))), "2024/2024-01");

    const auto item = [](const char* type, const char* name, std::optional<QString> dest = std::nullopt) {
        db::MediaItem m;
        m.type = QString::fromUtf8(type);
        m.fileName = QString::fromUtf8(name);
        m.originalPath = QStringLiteral("/in/") + m.fileName;
        m.destinationPath = dest;
        return m;
    };
    const auto root = [](const char* type) {
        db::LibraryRoot r;
        r.id = 1;
        r.path = "/lib";
        r.type = QString::fromUtf8(type);
        return r;
    };
    FolderLayouts moving;
    moving.tv = TvFolderLayout::showSeason;
    moving.movie = MovieFolderLayout::titleFolder;
    const FolderLayouts staying;
    struct Case {
        const char* what;
        db::MediaItem item;
        const FolderLayouts* layouts;
        const char* rootType;
        std::optional<QString> folder;
    };
    const Case cases[] = {
        {"proposed three parts, TV root", item("TV", "x.mkv", "TV Shows/Show/Season 01"), &moving, "TV",
         QStringLiteral("Show/Season 01")},
        {"proposed three parts, mixed root", item("TV", "x.mkv", "TV Shows/Show/Season 01"), &moving, "Media",
         QStringLiteral("TV Shows/Show/Season 01")},
        {"bare Movies ignored", item("Movie", "Heat 1995.mkv", "Movies"), &staying, "Media",
         QStringLiteral("Movies/Heat (1995)")},
        {"episode from its name", item("TV", "The Show S02E03.mkv"), nullptr, "TV",
         QStringLiteral("The Show/Season 02")},
        {"film in a film root", item("Movie", "The Matrix 1999.mkv"), nullptr, "Movie",
         QStringLiteral("The Matrix (1999)")},
        {"film elsewhere", item("Movie", "The Matrix 1999.mkv"), nullptr, "All",
         QStringLiteral("Movies/The Matrix (1999)")},
        {"nothing to go on", item("Other", "x.bin"), nullptr, "All", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryRelativeFolder(&c.item, c.layouts, root(c.rootType)), c.folder) << c.what;
    EXPECT_EQ(libraryRelativeFolder(nullptr, nullptr, root("TV")), std::nullopt);
}

TEST(StepAdapterRegistry, TranslationIsSkipped)
{
    SubtitleTranslateAdapter translation;
    PipelineStep step;
    step.kind = QStringLiteral("subtitle_translate");
    const StepContext context{"/in/a.mkv", step, nullptr};
    const PipelineStepResult skipped = syncWait(translation.run(context));
    EXPECT_EQ(skipped.status, "skipped");
    EXPECT_EQ(skipped.error, QStringLiteral("Subtitle translation is not in this release; this step was skipped."));
    EXPECT_FALSE(translation.needsLane(context));

    // A pipeline of lookup, translation and move: the move still runs past the skipped step.
    const QList<PipelineStep> steps =
        decodePipelineSteps(R"([{"kind":"lookup"},{"kind":"subtitle_translate"},{"kind":"move_to_library"}])");
    PipelineRunBook book(steps, "/in/a.mkv");
    const PipelineStepResult translate = syncWait(translation.run({"/in/a.mkv", steps[1]}));
    ASSERT_EQ(book.decide(0), PipelineRunBook::Decision::run);
    book.finish(0, PipelineStepResult::succeeded());
    ASSERT_EQ(book.decide(1), PipelineRunBook::Decision::run);
    book.finish(1, translate);
    EXPECT_EQ(book.decide(2), PipelineRunBook::Decision::run);

    MemoryPreferences prefs;
    EXPECT_EQ(defaultSubtitleLanguages(prefs), QStringList{"en"});
    prefs.values.insert("language", QStringLiteral("pt-BR"));
    EXPECT_EQ(defaultSubtitleLanguages(prefs), QStringList{"pt"});
}

TEST(TriggerStore, DriveTriggerOnlyRecordsItsSkip)
{
    PipelineDb db;
    PipelineTriggerStore store(db.database);
    PipelineTrigger drive = schedule(2);
    drive.kind = PipelineTriggerKind::driveAttached;
    drive.serial = "AB12";
    drive.id = db.wait(store.save(drive));
    const QDateTime at = kMade.addSecs(600);
    db.wait(fireDriveTrigger(store, drive, "/media/ab12", [at] { return at; }));
    const PipelineTrigger back = db.wait(store.triggersOf(2)).first();
    EXPECT_EQ(back.lastResult, QStringLiteral("Skipped: drive triggers are not available in this build."));
    EXPECT_EQ(back.lastFiredAt, at);
    EXPECT_EQ(back.serial, "AB12");
    EXPECT_TRUE(back.enabled);
    EXPECT_TRUE(emptyDriveTriggerSource().isEmpty());
}
