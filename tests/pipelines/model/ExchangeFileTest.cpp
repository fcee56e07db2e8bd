// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"

#include <gtest/gtest.h>

#include "pipelines/model/PipelineTemplate.h"

using namespace pel;

namespace {

// Checks how pipelines are read from and written to JSON: whole exchange files, single steps,
// stored step lists, trigger configurations, run conditions and the order of entries for a
// restore. The exchange tests build a document with file(), pass it through read() and compare the
// resulting template or its export with literal values. Several tests are tables whose loop prints
// the failing row. Creation times come from this fixed instant, so they can be compared exactly.
const QDateTime kNow = QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);

Json parse(const char* text)
{
    return Json::parse(text);
}

// Builds a minimal exchange document. Without the last argument the triggers key is absent
// altogether, which is not the same as an empty list, so a case for an early version carries no
// triggers member by accident.
Json file(int version, Json steps, std::optional<Json> triggers = std::nullopt)
{
    Json o = Json::object();
    o["schema"] = "pel-pipeline-template";
    o["version"] = version;
    o["name"] = "Mine";
    o["steps"] = std::move(steps);
    if (triggers)
        o["triggers"] = *triggers;
    return o;
}

// Reads without a folder check; the test on allowed roots calls fromJson directly because it has
// to pass one.
std::optional<PipelineTemplate> read(const Json& o)
{
    return PipelineTemplate::fromJson(o, kNow);
}

}  // namespace

TEST(ExchangeFile, AcceptsAndRefuses)
{
    const Json lookup = parse(R"([{"kind":"lookup","settings":{}}])");
    struct Case {
        const char* what;
        Json file;
        bool accepted;
    };
    Json realVersion = file(7, lookup);
    // 7.0 equals 7 in value, but the parsed type is a floating-point number, and the reader wants
    // an integer.
    realVersion["version"] = 7.0;
    Json badSchema = file(7, lookup);
    badSchema["schema"] = "pel-pipeline-templates";
    Json blankName = file(7, lookup);
    // Two spaces around a zero-width space: the name counts as blank only if invisible characters
    // are removed as well as ordinary spaces.
    blankName["name"] = " \u200b ";
    // 33 steps is one more than the reader takes. The accepted list of 32 is made from it by
    // erasing one element, so the two cases differ in length alone.
    Json steps33 = Json::array();
    for (int i = 0; i < 33; ++i)
        steps33.push_back(Json{{"kind", "rename"}});
    Json steps32 = steps33;
    steps32.erase(steps32.begin());
    Json triggers9 = Json::array();
    for (int i = 0; i < 9; ++i)
        triggers9.push_back(parse(R"({"kind":"new_files","folder":""})"));
    // The version rows show from which version a member may appear: runWhen from 5, triggers from
    // 6, drive_attached triggers and destinationDir from 7. Presence is what counts, so version 4
    // refuses runWhen even with its default value "succeeded". One bad step or trigger refuses the
    // whole file; for example, dailyAtMinutes 1440 is one past the last minute of a day.
    const Case cases[] = {
        {"plain", file(7, lookup), true},
        {"version 1", file(1, lookup), true},
        {"version 0", file(0, lookup), false},
        {"version 8", file(8, lookup), false},
        {"version as real", realVersion, false},
        {"other schema", badSchema, false},
        {"blank name", blankName, false},
        {"no steps", file(7, Json::array()), false},
        {"33 steps", file(7, steps33), false},
        {"32 steps", file(7, steps32), true},
        {"element not object", file(7, parse(R"([{"kind":"lookup"}, 3])")), false},
        {"unknown kind", file(7, parse(R"([{"kind":"dance"}])")), false},
        {"runWhen default in v4", file(4, parse(R"([{"kind":"lookup","runWhen":"succeeded"}])")), false},
        {"no runWhen in v4", file(4, parse(R"([{"kind":"lookup"}])")), true},
        {"runWhen in v5", file(5, parse(R"([{"kind":"lookup"},{"kind":"rename","runWhen":"always"}])")), true},
        {"fallback without input", file(7, parse(R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed"}])")),
         false},
        {"fallback with input",
         file(7, parse(R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","inputs":[0]}])")), true},
        {"triggers in v5", file(5, lookup, parse(R"([{"kind":"new_files","folder":""}])")), false},
        {"triggers in v6", file(6, lookup, parse(R"([{"kind":"new_files","folder":"/srv/in"}])")), true},
        {"drive trigger in v6", file(6, lookup, parse(R"([{"kind":"drive_attached","serial":"AB12"}])")), false},
        {"drive trigger in v7", file(7, lookup, parse(R"([{"kind":"drive_attached","serial":"AB12"}])")), true},
        {"9 triggers", file(7, lookup, triggers9), false},
        {"trigger not object", file(7, lookup, parse(R"([1])")), false},
        {"triggers not array", file(7, lookup, parse(R"({})")), false},
        {"bad trigger", file(7, lookup, parse(R"([{"kind":"schedule","cadence":"dailyAt","dailyAtMinutes":1440}])")),
         false},
        {"destinationDir in v6", file(6, parse(R"([{"kind":"move_to_library","settings":{"destinationDir":"/x"}}])")),
         false},
        {"destinationDir not text", file(7, parse(R"([{"kind":"move_to_library","settings":{"destinationDir":3}}])")),
         false},
        {"destinationDir in v7", file(7, parse(R"([{"kind":"move_to_library","settings":{"destinationDir":"/x"}}])")),
         true},
    };
    // Only acceptance is compared here; the content of an accepted template is checked in the
    // tests below.
    for (const Case& c : cases)
        EXPECT_EQ(read(c.file).has_value(), c.accepted) << c.what;
}

// Feeds a valid but untidy document and checks what survives. Unknown members are dropped, text is
// trimmed and a description of the wrong type becomes empty instead of refusing the file. The id
// stays 0 and the creation time is the one given to the reader.
TEST(ExchangeFile, ReadNormalisesAndTriggersArriveOff)
{
    Json o = file(7, parse(R"([{"kind":" lookup ","settings":{"a":1},"extra":true,"runMode":"batched"}])"),
                  parse(R"([{"kind":"schedule","cadence":"intervalHours","intervalHours":6,"folder":" /srv "},
                            {"kind":"drive_attached","serial":" AB 12 ","partition":2,"folder":"Media/In"}])"));
    // U+202E is the right-to-left override, an invisible character; it must vanish from inside the
    // name, while the single space after it stays.
    o["name"] = "  My\u202e pipeline  ";
    o["description"] = 5;
    const std::optional<PipelineTemplate> t = read(o);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 0);
    EXPECT_FALSE(t->isBuiltIn);
    EXPECT_EQ(t->name, QStringLiteral("My pipeline"));
    EXPECT_EQ(t->description, QString());
    EXPECT_EQ(t->createdAt, kNow);
    // runMode is gone because "batched" is already the default for lookup, and only a value that
    // differs from the kind's default is written.
    EXPECT_EQ(t->stepsJson, QStringLiteral(R"([{"kind":"lookup","settings":{"a":1}}])"));
    ASSERT_EQ(t->triggers.size(), 2);
    for (const PipelineTrigger& tr : t->triggers) {
        // The document says nothing about enabled, yet both triggers arrive off, so an import by
        // itself does not switch on a schedule or a drive trigger.
        EXPECT_FALSE(tr.enabled);
        EXPECT_EQ(tr.id, 0);
        EXPECT_EQ(tr.createdAt, kNow);
    }
    EXPECT_EQ(t->triggers[0].folder, QStringLiteral("/srv"));
    EXPECT_EQ(t->triggers[1].serial, QStringLiteral("AB 12"));
    EXPECT_EQ(t->triggers[1].partition, 2);
}

// Reads a document, exports it and reads the export again. The input is written exactly as the
// writer would write it, with default members left out, so the export can be compared as text. A
// step that spelled out a default, such as "enabled":true, would break that comparison without any
// loss of data.
TEST(ExchangeFile, RoundTrip)
{
    const Json o = file(7, parse(R"([{"kind":"lookup","settings":{"n":[1,2]}},
        {"kind":"rename","settings":{},"continueOnFailure":true,"runMode":"batched"},
        {"kind":"transcode","settings":{"profileId":-1},"enabled":false},
        {"kind":"move_to_library","settings":{},"inputs":[0],"runWhen":"failed"},
        {"kind":"notify_servers","settings":{},"outputs":[1],"runWhen":"always"}])"),
                        parse(R"([{"kind":"schedule","cadence":"dailyAt","dailyAtMinutes":0,"folder":""},
        {"kind":"new_files","folder":"/srv/in"},
        {"kind":"drive_attached","serial":"X1","label":"Stick","partition":3,"folder":"a/b"}])"));
    const std::optional<PipelineTemplate> t = read(o);
    ASSERT_TRUE(t);
    const Json out = t->toExportJson(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(out["version"], 7);
    // The time is written in UTC with milliseconds and a trailing Z, even when the milliseconds
    // are zero.
    EXPECT_EQ(out["exportedAt"], "2026-01-02T03:04:05.000Z");
    Json expected = o;
    // The input has no description, but the export writes the member even when it is empty.
    expected["description"] = "";
    // Members in the writer's order.
    Json ordered = Json::object();
    // Json keeps members in insertion order and dump() follows it, so the expected object is
    // rebuilt key by key; assigning description to a copy of the input would have put it last.
    for (const char* k : {"schema", "version", "name", "description", "steps", "triggers"})
        ordered[k] = expected[k];
    Json without = out;
    // The export time has no counterpart in the input and was checked above.
    without.erase("exportedAt");
    EXPECT_EQ(without.dump(), ordered.dump());
    // The second read gets the full export, exportedAt included, so the reader has to tolerate
    // that member.
    const std::optional<PipelineTemplate> again = read(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->stepsJson, t->stepsJson);
    EXPECT_EQ(again->triggers, t->triggers);
}

// A destination that the caller's check turns down does not refuse the file: the step is kept and
// arrives disabled, while its neighbour with an allowed folder stays enabled.
TEST(ExchangeFile, ImportedMoveOutsideAllowedRootsIsSwitchedOff)
{
    const Json o = file(7, parse(R"([{"kind":"move_to_library","settings":{"destinationDir":"/etc"}},
                                     {"kind":"move_to_library","settings":{"destinationDir":"/srv/lib"}}])"));
    // The slash at the end of the prefix matters: "/srv/lib" passes, while a sibling such as
    // "/srv2/lib" would not.
    const auto allowed = [](const QString& p) { return p.startsWith(QStringLiteral("/srv/")); };
    const std::optional<PipelineTemplate> t = PipelineTemplate::fromJson(o, kNow, allowed);
    ASSERT_TRUE(t);
    const QList<PipelineStep> steps = t->steps();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_FALSE(steps[0].enabled);
    EXPECT_TRUE(steps[1].enabled);
}

// Each row gives a step as read and the text it is written back as. Writing back shows the
// defaults at work: kind and settings are written in every row, the other members only when they
// differ from their default.
TEST(PipelineStepJson, Reading)
{
    struct Case {
        const char* json;
        const char* written;  // nullptr: refused
    };
    // Wrong types are treated in two ways. A bad enabled, runWhen or kind refuses the step,
    // because guessing would change whether it runs; bad settings, continueOnFailure or runMode
    // fall back to the default. Null counts as absent. In index lists the unusable entries are
    // dropped one by one: [0,1.0,-1,2.5,"3",4] gives [0,1,4], since 1.0 is whole while -1, 2.5 and
    // the text are not valid indices.
    const Case cases[] = {
        {R"({"kind":"lookup"})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"lookup","settings":[1]})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"lookup","enabled":"no"})", nullptr},
        {R"({"kind":"lookup","enabled":null})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"lookup","enabled":false})", R"({"kind":"lookup","settings":{},"enabled":false})"},
        {R"({"kind":"lookup","runWhen":"sometimes"})", nullptr},
        {R"({"kind":"lookup","runWhen":7})", nullptr},
        {R"({"kind":"lookup","runWhen":null})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"lookup","runWhen":" always "})", R"({"kind":"lookup","settings":{},"runWhen":"always"})"},
        {R"({"kind":"lookup","continueOnFailure":"true"})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"lookup","runMode":"batched"})", R"({"kind":"lookup","settings":{}})"},
        {R"({"kind":"rename","runMode":" batched "})", R"({"kind":"rename","settings":{},"runMode":"batched"})"},
        {R"({"kind":"rename","runMode":"sometimes"})", R"({"kind":"rename","settings":{}})"},
        {R"({"kind":"rename","inputs":[0,1.0,-1,2.5,"3",4]})", R"({"kind":"rename","settings":{},"inputs":[0,1,4]})"},
        {R"({"kind":"rename","inputs":{"a":1},"outputs":[2]})", R"({"kind":"rename","settings":{},"outputs":[2]})"},
        {R"({"kind":"Lookup"})", nullptr},
        {R"({"kind":3})", nullptr},
        {R"({"settings":{}})", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<PipelineStep> s = PipelineStep::fromJson(Json::parse(c.json));
        // A row without expected text must be refused, and there is then no step to write back.
        if (!c.written) {
            EXPECT_FALSE(s) << c.json;
            continue;
        }
        ASSERT_TRUE(s) << c.json;
        EXPECT_EQ(s->toJson().dump(), std::string(c.written)) << c.json;
    }
}

// Oversized settings are cut down, not refused. The limits seen here are 32 members per object, 32
// elements per list, 64 characters per key and 1024 per text, and they hold inside nested values
// too.
TEST(PipelineStepJson, SettingsAreCapped)
{
    Json settings = Json::object();
    for (int i = 0; i < 40; ++i)
        settings["k" + std::to_string(i)] = i;
    settings[""] = "skipped";
    Json step = Json{{"kind", "rename"}, {"settings", settings}};
    std::optional<PipelineStep> s = PipelineStep::fromJson(step);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->settings.size(), 32u);
    // Members are kept in their order of arrival, so of k0 to k39 the last one to fit is k31.
    EXPECT_TRUE(s->settings.contains("k31"));

    const std::string longKey(100, 'x');
    // 2004 characters with spaces at both ends. After the cut to 1024 the text still begins with
    // two spaces, which shows that setting values are not trimmed, unlike kind or runMode.
    const QString longText = QStringLiteral("  ") + QString(2000, QLatin1Char('y')) + QStringLiteral("  ");
    Json list = Json::array();
    for (int i = 0; i < 50; ++i)
        list.push_back(i);
    Json nested = Json{{longKey, toJsonString(longText)}, {"list", list}};
    s = PipelineStep::fromJson(Json{{"kind", "rename"}, {"settings", {{"o", nested}}}});
    ASSERT_TRUE(s);
    const Json& o = s->settings["o"];
    // The 100-character key is shortened to its first 64 characters, and its value is found under
    // the short form.
    ASSERT_TRUE(o.contains(std::string(64, 'x')));
    const QString text = fromJson(o[std::string(64, 'x')]);
    EXPECT_EQ(text.size(), 1024);
    EXPECT_TRUE(text.startsWith(QStringLiteral("  y")));
    EXPECT_EQ(o["list"].size(), 32u);

    Json twenty = Json::array();
    for (int i = 0; i < 20; ++i)
        twenty.push_back(i);
    // Lists of step indices have a smaller cap of their own: 20 go in and 16 remain.
    EXPECT_EQ(parseStepIndexList(twenty).size(), 16);
}

// Stored text is read leniently where an exchange file would be refused. An object of unknown kind
// is skipped alone, so two of three steps remain, but one element that is not an object empties
// the whole list. Text that is empty or not JSON gives no steps and no exception.
TEST(PipelineStepJson, DecodeStoredSteps)
{
    struct Case {
        const char* text;
        int count;
    };
    const Case cases[] = {
        {"", 0},
        {"{}", 0},
        {"[1]", 0},
        {"not json", 0},
        {R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"dance"}])", 2},
        {R"([{"kind":"lookup"},{"kind":"rename"},"text"])", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodePipelineSteps(QString::fromUtf8(c.text)).size(), c.count) << c.text;
}

TEST(PipelineTriggerConfig, Reading)
{
    struct Case {
        const char* kind;
        const char* config;
        bool accepted;
    };
    // A serial of 129 characters is too long. The string is a named variable because the table
    // stores only the pointer from c_str(), which must stay valid until the loop has run.
    const QString serial129(129, QLatin1Char('A'));
    const std::string tooLong = R"({"serial":")" + serial129.toStdString() + R"("})";
    // A drive's folder is relative to the drive, so a leading slash or backslash, a drive letter
    // and a ".." segment are refused, with either separator. "a/..b" passes because the segment
    // merely begins with two dots. A new_files folder, by contrast, may be absolute.
    const Case cases[] = {
        {"schedule", R"({"cadence":"intervalHours","intervalHours":1})", true},
        {"schedule", R"({"cadence":"intervalHours","intervalHours":168})", true},
        {"schedule", R"({"cadence":"intervalHours","intervalHours":0})", false},
        {"schedule", R"({"cadence":"intervalHours","intervalHours":169})", false},
        {"schedule", R"({"cadence":"intervalHours","intervalHours":6.0})", false},
        {"schedule", R"({"cadence":"dailyAt","dailyAtMinutes":1439})", true},
        {"schedule", R"({"cadence":"dailyAt","dailyAtMinutes":1440})", false},
        {"schedule", R"({"cadence":"dailyAt"})", false},
        {"schedule", R"({"cadence":"weekly","dailyAtMinutes":3})", false},
        {"schedule", R"({})", false},
        {"new_files", R"({})", true},
        {"new_files", R"({"folder":"/srv/media"})", true},
        {"new_files", R"({"folder":7})", false},
        {"newFiles", R"({})", false},
        {"drive_attached", R"({"serial":"Ab 1._:-z"})", true},
        {"drive_attached", R"({"serial":"a/b"})", false},
        {"drive_attached", R"({"serial":"  "})", false},
        {"drive_attached", tooLong.c_str(), false},
        {"drive_attached", R"({"serial":"A","partition":128})", true},
        {"drive_attached", R"({"serial":"A","partition":129})", false},
        {"drive_attached", R"({"serial":"A","partition":"1"})", false},
        {"drive_attached", R"({"serial":"A","label":3})", false},
        {"drive_attached", R"({"serial":"A","folder":"Media/In"})", true},
        {"drive_attached", R"({"serial":"A","folder":"/Media"})", false},
        {"drive_attached", R"({"serial":"A","folder":"\\Media"})", false},
        {"drive_attached", R"({"serial":"A","folder":"C:Media"})", false},
        {"drive_attached", R"({"serial":"A","folder":"a/../b"})", false},
        {"drive_attached", R"({"serial":"A","folder":"a\\.."})", false},
        {"drive_attached", R"({"serial":"A","folder":"a/..b"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            PipelineTrigger::fromConfig(Json::parse(c.config), QString::fromUtf8(c.kind), 0, 0, true, kNow).has_value(),
            c.accepted)
            << c.kind << " " << c.config;
}

// Checks that a trigger reads and writes only the settings of its own kind and keeps defaults in
// the rest: daily cadence, 24 hours, minute 180.
TEST(PipelineTriggerConfig, DefaultsAndWriting)
{
    // Dereferences the result unchecked, so each configuration passed in must be one that
    // fromConfig accepts.
    const auto make = [](const char* kind, const char* config) {
        return *PipelineTrigger::fromConfig(Json::parse(config), QString::fromUtf8(kind), 1, 2, true, kNow);
    };
    const PipelineTrigger drive = make("drive_attached", R"({"serial":"A","cadence":"intervalHours"})");
    EXPECT_EQ(drive.partition, 0);
    // The cadence in the configuration is ignored because a drive trigger has no schedule.
    EXPECT_EQ(drive.cadence, ScheduleCadence::dailyAt);
    EXPECT_EQ(drive.intervalHours, 24);
    EXPECT_EQ(drive.dailyAtMinutes, 180);
    // An unset label and partition 0 are left out, whereas folder is written even when empty.
    EXPECT_EQ(drive.toConfigJson().dump(), R"({"serial":"A","folder":""})");
    EXPECT_EQ(make("drive_attached", R"({"serial":"A","label":"L","partition":2,"folder":"x"})").toConfigJson().dump(),
              R"({"serial":"A","label":"L","partition":2,"folder":"x"})");
    EXPECT_EQ(make("new_files", R"({"folder":"/a","serial":"S"})").toConfigJson().dump(), R"({"folder":"/a"})");
    const PipelineTrigger every = make("schedule", R"({"cadence":"intervalHours","intervalHours":6})");
    EXPECT_EQ(every.dailyAtMinutes, 180);
    // Only the number that belongs to the cadence is written; the default dailyAtMinutes stays
    // out.
    EXPECT_EQ(every.toConfigJson().dump(), R"({"cadence":"intervalHours","intervalHours":6,"folder":""})");
    EXPECT_EQ(make("schedule", R"({"cadence":"dailyAt","dailyAtMinutes":5})").toConfigJson().dump(),
              R"({"cadence":"dailyAt","dailyAtMinutes":5,"folder":""})");
}

// The sentences count steps from 1 while inputs holds indices from 0: in the third row inputs [1]
// on the second step points at that step itself, hence "Step 2". The step lists pass through
// decodePipelineSteps first, which lets these faulty conditions through; finding them is left to
// validateRunConditions.
TEST(RunConditions, Sentences)
{
    struct Case {
        const char* steps;
        const char* sentence;  // nullptr: fine
    };
    // For a fallback the number of entries counts, not the number of different steps, so [0,0] is
    // two and is refused. The last two rows reject combinations with continueOnFailure, on the
    // watched step and on the fallback itself.
    const Case cases[] = {
        {R"([{"kind":"lookup"},{"kind":"rename","inputs":[0]}])", nullptr},
        {R"([{"kind":"lookup","runWhen":"always","inputs":[0]}])",
         "Step 1 runs after another step, so it must name steps above it."},
        {R"([{"kind":"lookup"},{"kind":"rename","inputs":[1]}])",
         "Step 2 names a step that is not above it. Steps run from top to bottom, so a step can only follow steps "
         "above it."},
        {R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","inputs":[0,0]}])",
         "Step 2 runs when another step fails, so it must name exactly one step to watch."},
        {R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","inputs":[2]},{"kind":"rename"}])",
         "Step 2 runs when another step fails, so it must watch a step above it."},
        {R"([{"kind":"lookup","continueOnFailure":true},{"kind":"rename","runWhen":"failed","inputs":[0]}])",
         "Step 1 carries on when it fails, so step 2, which runs when it fails, could never run."},
        {R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","inputs":[0],"continueOnFailure":true}])",
         "Step 2 is a fallback, so it cannot carry on when it fails: if it fails, nothing was saved."},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = validateRunConditions(decodePipelineSteps(QString::fromUtf8(c.steps)));
        if (!c.sentence) {
            EXPECT_FALSE(got) << c.steps;
        } else
            EXPECT_EQ(got.value_or(QString()), QString::fromUtf8(c.sentence)) << c.steps;
    }
}

// Entries whose id is a positive integer come first and the rest follow, each group in its
// original order. Here 5 and 2 give b, d without sorting; then come a, with id 0, and c, whose id
// is text. The bare 4 is not an object and is dropped.
TEST(RestoreOrder, KeptIdsFirst)
{
    const QList<Json> out = orderEntriesForRestore(
        Json::parse(R"([{"id":0,"n":"a"},{"id":5,"n":"b"},{"id":"7","n":"c"},4,{"id":2,"n":"d"}])"));
    QStringList names;
    for (const Json& e : out)
        names << fromJson(e["n"]);
    EXPECT_EQ(names, (QStringList{"b", "d", "a", "c"}));
    // Anything but an array gives an empty list.
    EXPECT_TRUE(orderEntriesForRestore(Json::object()).isEmpty());
}
