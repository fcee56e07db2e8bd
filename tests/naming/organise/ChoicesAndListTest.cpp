// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/organise/OrganiseChoices.h"
#include "naming/organise/OrganiseTexts.h"
#include "tests/naming/organise/OrganiseTestSupport.h"

using namespace pel;
using namespace pel::orgtest;

namespace {

Json parsed(const char* text)
{
    return *parseJson(QByteArray(text));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace

TEST(OrganiseChoices, ReadingRules)
{
    EXPECT_FALSE(OrganiseChoices::fromJson(parsed(R"({"schema":"pel-organize-choices","version":2})")));
    EXPECT_FALSE(OrganiseChoices::fromJson(parsed(R"({"version":1,"ignored":["/a"]})")));
    EXPECT_FALSE(OrganiseChoices::fromJson(parsed(R"([1])")));
    const auto c = OrganiseChoices::fromJson(parsed(
        R"({"schema":"pel-organize-choices","version":1,"ignored":[3,"","/lib/a.mkv"],)"
        R"("genreOverrides":{"/lib/a.mkv":"   ","/lib/b.mkv":"Drama\nNoir","/lib/c.mkv":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
        R"("genreOrder":"nope"})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ignored, QSet<QString>{QStringLiteral("/lib/a.mkv")});
    EXPECT_EQ(c->genreOverrides.size(), 2);
    EXPECT_EQ(c->genreOverrides.value(QStringLiteral("/lib/b.mkv")), QStringLiteral("Drama Noir"));
    EXPECT_EQ(c->genreOverrides.value(QStringLiteral("/lib/c.mkv")).size(), 64);
    EXPECT_TRUE(c->genreOrder.isEmpty());

    Json many = parsed(R"({"schema":"pel-organize-choices","version":1})");
    many["genreOrder"] = Json::array();
    for (int i = 0; i < 150; ++i)
        many["genreOrder"].push_back(i < 10 ? std::string("Same") : "G" + std::to_string(i));
    EXPECT_EQ(OrganiseChoices::fromJson(many)->genreOrder.size(), 91);  // the first 100, duplicates dropped
}

TEST(OrganiseChoices, StoreKeepsCanonicalPathsSortedAndSetsAForeignFileAside)
{
    test::TempDir dir;
    {
        OrganiseChoicesStore store(dir.path());
        store.ignore({QStringLiteral("/lib/z.mkv"), QStringLiteral("/lib/./films/../a.mkv/"), QString()});
        const Json doc = *parseJson([&] {
            QFile f(store.file());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }());
        EXPECT_EQ(QString::fromUtf8(dumpJson(doc["ignored"], -1)), QStringLiteral(R"(["/lib/a.mkv","/lib/z.mkv"])"));
        EXPECT_EQ(QString::fromStdString(doc.begin().key()), QStringLiteral("schema"));
        EXPECT_TRUE(doc.contains("exportedAt") && doc.contains("genreOverrides") && doc.contains("genreOrder"));
    }
    {
        OrganiseChoicesStore store(dir.path());
        EXPECT_EQ(store.load().ignored.size(), 2);
        const OrganiseChoices left = store.unignore({QStringLiteral("/lib//films/../z.mkv")});
        EXPECT_EQ(left.ignored, QSet<QString>{QStringLiteral("/lib/a.mkv")});
    }
    // A later version is not read, and is kept aside before the first save.
    const QString file = dir.filePath(QStringLiteral("organize_choices.json"));
    writeFile(file, R"({"schema":"pel-organize-choices","version":2,"ignored":["/x"]})");
    {
        OrganiseChoicesStore store(dir.path());
        EXPECT_TRUE(store.load().ignored.isEmpty());
        store.ignore({QStringLiteral("/lib/b.mkv")});
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("organize_choices.json.unreadable-*")});
        EXPECT_EQ(aside.size(), 1);
    }
    // An oversized file is not read.
    writeFile(file, QByteArray(OrganiseChoicesStore::kMaxFileBytes + 1, ' '));
    OrganiseChoicesStore big(dir.path());
    EXPECT_TRUE(big.load().ignored.isEmpty());
}

TEST(OrganisePlanList, GroupsSearchAndRowLimit)
{
    OrganisePlan plan;
    auto add = [&plan](OrganiseReason reason, const QString& from, const QString& to) {
        OrganiseMove m;
        m.reason = reason;
        m.item.path = from;
        m.item.fileName = from.section(u'/', -1);
        m.destination = to;
        plan.entries.append(m);
    };
    for (int i = 0; i < 250; ++i)
        add(OrganiseReason::ok, QStringLiteral("/lib/in/f%1.mkv").arg(i),
            QStringLiteral("/lib/Show/Season 02/f%1.mkv").arg(i));
    add(OrganiseReason::ok, QStringLiteral("/lib/in/x.mkv"), QStringLiteral("/lib/Show/Season 03/x.mkv"));
    add(OrganiseReason::alreadyThere, QStringLiteral("/lib/Up/up.mkv"), QStringLiteral("/lib/Up/up.mkv"));
    add(OrganiseReason::seriesFolder, QStringLiteral("/lib/S/s.mkv"), QStringLiteral("/lib/S/s.mkv"));
    add(OrganiseReason::ignored, QStringLiteral("/lib/in/i.mkv"), QString());
    add(OrganiseReason::collision, QString(), QStringLiteral("/lib/Season 2/Other.mkv"));

    OrganisePlanList list(plan, [](const QString& p) { return p.startsWith(QStringLiteral("/lib/")) ? p.mid(5) : p; });
    EXPECT_EQ(list.entryCount(), 252);  // moving and refused only
    EXPECT_EQ(list.matchCount(), 252);
    EXPECT_EQ(list.rows().size(), 201);  // 200 of the moving group, then the refused one
    EXPECT_EQ(list.groupSize(OrganisePlanGroup::placed), 2);

    list.setSearch(QStringLiteral("  2 SEASON "));
    EXPECT_EQ(list.matchCount(), 251);  // the 250 and the refused file, searched by its target alone
    list.setSearch(QStringLiteral("season f7"));
    EXPECT_EQ(list.matchCount(), 11);  // f7, f70..f79
    list.setSearch(QStringLiteral("season nothing"));
    EXPECT_EQ(list.matchCount(), 0);

    list.setSearch(QString());
    list.setShowIgnored(true);
    list.setShowPlaced(true);
    EXPECT_EQ(list.entryCount(), 255);
    EXPECT_EQ(list.rows().first().reason, OrganiseReason::ignored);
    EXPECT_EQ(list.toText(list.rows()[1]), QStringLiteral("Up/up.mkv"));
    EXPECT_EQ(list.fromText(plan.entries.last()), QString());
}

// What a listed row says in its To cell and tooltip, reason by reason.
TEST(OrganiseTexts, RowReasonsToCellsAndTooltips)
{
    const QString d = QStringLiteral("/lib/Drama");
    const QList<std::pair<OrganiseReason, QString>> reasons = {
        {OrganiseReason::ok, QString()},
        {OrganiseReason::collision, QStringLiteral("another file is already at the destination")},
        {OrganiseReason::noFacts, QStringLiteral("PEL does not know enough about this file to place it (no show "
                                                 "name) — fix its match first")},
        {OrganiseReason::outsideRoot, QStringLiteral("outside your library folders — refused")},
        {OrganiseReason::alreadyThere, QStringLiteral("already in place")},
        {OrganiseReason::secondFolder, QStringLiteral("refused: it already has a folder at /lib/Drama, and moving it "
                                                      "here would start a second one")},
        {OrganiseReason::ignored, QStringLiteral("ignored: you told Organize to leave it")},
        {OrganiseReason::seriesFolder, QStringLiteral("kept with its series in /lib/Drama")},
        {OrganiseReason::layoutFolderTwice,
         QStringLiteral("refused: /lib/Drama is already a genre or year folder, so this would put one inside another "
                        "— choose the folder above it")},
    };
    for (const auto& [reason, text] : reasons)
        EXPECT_EQ(organiseReasonText(reason, d), text) << int(reason);

    OrganiseMove moving;
    moving.destination = QStringLiteral("/lib/Drama/Up (2009)/up.mkv");
    EXPECT_EQ(organiseToCellText(moving, QStringLiteral("lib/Drama/Up (2009)"), false),
              QStringLiteral("lib/Drama/Up (2009)"));
    EXPECT_EQ(organiseToCellText(moving, QStringLiteral("lib/Drama/Up (2009)"), true),
              QStringLiteral("lib/Drama/Up (2009) (your choice)"));
    EXPECT_EQ(organiseToCellTooltip(moving, QStringLiteral("lib/Drama/Up (2009)")), moving.destination);

    OrganiseMove refused = moving;
    refused.reason = OrganiseReason::secondFolder;
    refused.existingFolder = d;
    EXPECT_EQ(organiseToCellText(refused, QStringLiteral("lib/Drama/Up (2009)"), false),
              organiseReasonText(OrganiseReason::secondFolder, d));
    EXPECT_EQ(organiseToCellTooltip(refused, QStringLiteral("lib/Drama/Up (2009)")),
              organiseReasonText(OrganiseReason::secondFolder, d) + QStringLiteral("\nlib/Drama/Up (2009)"));
    OrganiseMove ignored;
    ignored.reason = OrganiseReason::ignored;
    EXPECT_EQ(organiseToCellTooltip(ignored, QString()), QStringLiteral("ignored: you told Organize to leave it"));
    OrganiseMove placed = moving;
    placed.reason = OrganiseReason::alreadyThere;
    EXPECT_EQ(organiseToCellText(placed, QStringLiteral("lib/Drama/Up (2009)"), true),
              QStringLiteral("already in place"));
}

TEST(OrganiseTexts, LayoutReasonsAndNothingToMove)
{
    const auto films = OrganiseSelectionFacts::of(
        {film(QStringLiteral("/a.mkv"), QStringLiteral("A")), film(QStringLiteral("/b.mkv"), QStringLiteral("B"))});
    const auto episodes = OrganiseSelectionFacts::of({episode(QStringLiteral("/e.mkv"), QStringLiteral("E"))});
    EXPECT_EQ(layoutUnavailableReason(OrganiseLayout::showSeason, films),
              QStringLiteral("no episodes in this selection"));
    EXPECT_EQ(layoutUnavailableReason(OrganiseLayout::genre, films),
              QStringLiteral("none of these films has a genre yet"));
    EXPECT_EQ(layoutUnavailableReason(OrganiseLayout::flat, films), std::nullopt);
    for (OrganiseLayout l : {OrganiseLayout::noFolders, OrganiseLayout::genreFiles, OrganiseLayout::yearFiles})
        EXPECT_EQ(layoutUnavailableReason(l, episodes), QStringLiteral("no films in this selection"));
    EXPECT_EQ(layoutUnavailableReason(OrganiseLayout::genre, episodes), std::nullopt);

    OrganisePlan plan;
    auto with = [&plan](std::initializer_list<OrganiseReason> reasons) {
        plan.entries.clear();
        for (OrganiseReason r : reasons) {
            OrganiseMove m;
            m.reason = r;
            plan.entries.append(m);
        }
        return nothingToMoveReason(plan);
    };
    EXPECT_EQ(with({OrganiseReason::alreadyThere, OrganiseReason::ignored}),
              QStringLiteral("Every file is already where this layout puts it."));
    EXPECT_EQ(with({OrganiseReason::collision}),
              QStringLiteral("A file is already at every destination; nothing is overwritten."));
    EXPECT_EQ(with({OrganiseReason::noFacts}),
              QStringLiteral("PEL does not know enough about these files to place them; fix their matches first."));
    EXPECT_EQ(with({OrganiseReason::layoutFolderTwice}),
              QStringLiteral("This destination is itself a genre or year folder. Choose the folder above it."));
    EXPECT_EQ(with({OrganiseReason::collision, OrganiseReason::noFacts}),
              QStringLiteral("Nothing can move under this layout; the list says why for each."));
    plan.entries.clear();
    for (OrganiseReason r : {OrganiseReason::secondFolder, OrganiseReason::secondFolder, OrganiseReason::ok}) {
        OrganiseMove m;
        m.reason = r;
        plan.entries.append(m);
    }
    EXPECT_EQ(organisePlanSummary(plan),
              QStringLiteral("1 file will move; 2 skipped (2 because they already have a folder elsewhere)."));
}

TEST(OrganiseTexts, ListStatusLine)
{
    struct Case {
        int listed, matches, total;
        bool searching;
        const char* text;
    } cases[] = {
        {200, 450, 450, false, "Showing 200 of 450 — search to find others"},
        {150, 150, 150, false, "Showing all 150"},
        {320, 420, 420, false, "Showing 320 of 420 — search to find others"},
        {0, 0, 0, false, "Showing all 0"},
        {1, 1, 420, true, "1 match"},
        {7, 7, 420, true, "7 matches"},
        {0, 0, 420, true, "No file matches the search"},
        {200, 1234, 5000, true, "Showing 200 of 1,234 matches — narrow the search to find others"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(organiseListStatus(c.listed, c.matches, c.total, c.searching), QString::fromUtf8(c.text)) << c.text;
}
