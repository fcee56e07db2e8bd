// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "views/home/ConvertPhotosChoices.h"
#include "views/home/HomeMediaModel.h"
#include "views/home/HomeMediaViewSettings.h"

#include "core/json/Json.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel::home {
namespace {

// Checks the rules behind the home-media page without building a widget: texts, filtering and
// sorting, grouping into sections, jump offsets, the selection, stored view settings and the
// choices for converting photos. Most tests make a few rows with the helpers below, pass them to a
// function and compare names, titles or counts with exact values. The rows differ just in the
// fields a rule looks at, so the order and content of the result show which field decided. The
// settings test also goes through a preference store and has to let pending writes finish before
// it reads them back.
db::LibraryMediaItem item(qint64 id, const QString& path, const QString& kind = QStringLiteral("Image"))
{
    db::LibraryMediaItem row;
    row.id = id;
    row.filePath = path;
    row.fileName = path.section(u'/', -1);
    // The extension keeps its dot: a.jpg gives .jpg, a name without a dot gives an empty text, and
    // .hidden counts as extension from its first character.
    const qsizetype dot = row.fileName.lastIndexOf(u'.');
    row.extension = dot < 0 ? QString() : row.fileName.mid(dot);
    row.mediaType = kind;
    return row;
}

// Noon in UTC keeps the calendar day the same when it is turned into local time, for zones up to
// just short of twelve hours ahead. Midnight would slip to the day before anywhere west of
// Greenwich.
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// Keeps the order of the rows, so one comparison checks both which files were kept and how they
// were sorted.
QStringList namesOfHomeMediaModel(const QList<db::LibraryMediaItem>& rows)
{
    QStringList out;
    for (const db::LibraryMediaItem& r : rows)
        out << r.fileName;
    return out;
}

TEST(HomeMediaTexts, PictureRoutesFollowTheExtensionOfPhotosOnly)
{
    // The route depends on kind and extension together. Capitals do not matter, a .jpg path of
    // kind HomeVideo gets no route, and in /photos.2019/IMG_1 the dot belongs to the folder, so
    // the file has no extension.
    const struct {
        const char* kind;
        const char* path;
        PictureRoute route;
    } cases[] = {
        {"Image", "/p/IMG.JPG", PictureRoute::builtIn},      {"Image", "/p/a.webp", PictureRoute::builtIn},
        {"Image", "/p/IMG.HEIC", PictureRoute::ffmpeg},      {"Image", "/p/scan.tiff", PictureRoute::ffmpeg},
        {"Image", "/p/raw.raw", PictureRoute::none},         {"HomeVideo", "/p/a.jpg", PictureRoute::none},
        {"Image", "/photos.2019/IMG_1", PictureRoute::none}, {"Image", "/p/noext", PictureRoute::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureRouteFor(QString::fromLatin1(c.kind), QString::fromLatin1(c.path)), c.route) << c.path;
}

TEST(HomeMediaTexts, TargetSizeDecodesTheShorterSideAtTheSide)
{
    // The shorter side becomes 200 and the other keeps the proportion: 4000 / 200 = 20, so 6000
    // becomes 300. A picture whose shorter side is already 200 keeps its size, and a zero side
    // comes back unchanged.
    EXPECT_EQ(targetSizeForSide(6000, 4000, 200), QSize(300, 200));
    EXPECT_EQ(targetSizeForSide(4000, 6000, 200), QSize(200, 300));
    EXPECT_EQ(targetSizeForSide(300, 200, 200), QSize(300, 200));
    EXPECT_EQ(targetSizeForSide(0, 200, 200), QSize(0, 200));
}

TEST(HomeMediaTexts, CountsTitlesAndShownLines)
{
    EXPECT_EQ(homeMediaCountText(1, QStringLiteral("Image")), QStringLiteral("1 photo"));
    EXPECT_EQ(homeMediaCountText(12, QStringLiteral("HomeVideo")), QStringLiteral("12 videos"));
    EXPECT_EQ(homeMediaCountText(3, QStringLiteral("Music")), QStringLiteral("3 tracks"));
    EXPECT_EQ(homeMediaCountText(0, QString()), QStringLiteral("0 files"));
    // The folder count appears in the text for home videos alone; the texts for music and photos
    // leave it out although it is passed to them too.
    EXPECT_EQ(describeShownHomeMedia(QStringLiteral("HomeVideo"), 1, 1),
              QStringLiteral("Showing 1 home video in 1 folder"));
    EXPECT_EQ(describeShownHomeMedia(QStringLiteral("HomeVideo"), 40, 3),
              QStringLiteral("Showing 40 home videos in 3 folders"));
    EXPECT_EQ(describeShownHomeMedia(QStringLiteral("Music"), 2, 1), QStringLiteral("Showing 2 music files"));
    EXPECT_EQ(describeShownHomeMedia(QStringLiteral("Image"), 12, 1), QStringLiteral("Showing 12 photos files"));
    db::LibraryMediaItem r = item(1, QStringLiteral("/a/.hidden"));
    // Without a title the file name is used, and a name that starts with its one dot is kept
    // whole, since cutting the extension would leave nothing.
    EXPECT_EQ(homeMediaTitle(r), QStringLiteral(".hidden"));
    r.title = QStringLiteral("  Beach  ");
    EXPECT_EQ(homeMediaTitle(r), QStringLiteral("Beach"));
    EXPECT_EQ(formatDateYmd(at(2021, 3, 5)), QStringLiteral("2021-03-05"));
    // Spaces and the é are passed over, so L is the first letter that counts. A leading digit is
    // not passed over: "2019 trip" gives # and not T.
    EXPECT_EQ(groupIndexLetter(QStringLiteral("  élan Vital")), QStringLiteral("L"));
    EXPECT_EQ(groupIndexLetter(QStringLiteral("2019 trip")), QStringLiteral("#"));
    EXPECT_EQ(groupIndexLetter(QStringLiteral("...")), QStringLiteral("#"));
}

TEST(HomeMediaTexts, EmptyBodiesSayWhyNothingShows)
{
    // The arguments are the kind, how many files of it the library has, whether just missing files
    // are shown, and the search text. A search text wins over the missing filter, and a count of 0
    // gives the text for an empty library. Home videos return no text here because the page shows
    // a body of its own for them.
    EXPECT_EQ(emptyBodyText(QStringLiteral("Image"), 3, true, QString()),
              QStringLiteral("Nothing is missing: every file is where PEL last saw it."));
    EXPECT_EQ(emptyBodyText(QStringLiteral("Image"), 3, true, QStringLiteral("x")),
              QStringLiteral("No items match your search."));
    EXPECT_EQ(emptyBodyText(QStringLiteral("Image"), 3, false, QString()),
              QStringLiteral("No items match your search."));
    EXPECT_EQ(emptyBodyText(QStringLiteral("Image"), 0, false, QString()),
              QStringLiteral("No photos in the library yet."));
    EXPECT_FALSE(emptyBodyText(QStringLiteral("HomeVideo"), 0, false, QString()).has_value());
}

TEST(HomeMediaFilter, DateSortPutsUndatedLastAndSizeSortPutsUnsizedLast)
{
    // Each row lacks something: a has a date taken but size 0, b has just the date it was added, c
    // has neither date nor size, and d has just a size.
    db::LibraryMediaItem a = item(1, QStringLiteral("/p/a.jpg"));
    a.dateTaken = at(2020, 1, 1);
    a.fileSize = 0;
    db::LibraryMediaItem b = item(2, QStringLiteral("/p/b.jpg"));
    b.addedAt = at(2022, 1, 1);
    db::LibraryMediaItem c = item(3, QStringLiteral("/p/c.jpg"));
    db::LibraryMediaItem d = item(4, QStringLiteral("/p/d.jpg"));
    d.fileSize = 50;
    const QList<db::LibraryMediaItem> rows{c, a, d, b};
    const auto byDate = filterAndSortHomeMedia(rows, QStringLiteral("Image"), {}, HomeMediaSort::date, false);
    // The date added stands in where no date taken is set, so b with 2022 comes before a with
    // 2020, and the undated c and d follow.
    EXPECT_EQ(namesOfHomeMediaModel(byDate->rows), (QStringList{"b.jpg", "a.jpg", "c.jpg", "d.jpg"}));
    const auto bySize = filterAndSortHomeMedia(rows, QStringLiteral("Image"), {}, HomeMediaSort::size, false);
    // Size 0 does not count as a known size ahead of the rest. After d come a, b and c, which is
    // not the order they were passed in (c, a, b), so the result does not depend on input order.
    EXPECT_EQ(namesOfHomeMediaModel(bySize->rows), (QStringList{"d.jpg", "a.jpg", "b.jpg", "c.jpg"}));
}

TEST(HomeMediaFilter, SearchMatchesDatesKindAndMissingOnly)
{
    db::LibraryMediaItem march = item(1, QStringLiteral("/p/x.jpg"));
    march.dateTaken = at(2021, 3, 9);
    db::LibraryMediaItem added = item(2, QStringLiteral("/p/y.jpg"));
    added.addedAt = at(2021, 3, 1);
    // Added in March but taken in April. The date taken decides when both are set, so a search for
    // March must not find it.
    db::LibraryMediaItem other = item(3, QStringLiteral("/p/z.jpg"));
    other.dateTaken = at(2021, 4, 1);
    other.addedAt = at(2021, 3, 1);
    other.isMissing = true;
    // The name contains the search text, yet the row must stay out because its kind is not the one
    // asked for.
    db::LibraryMediaItem video = item(4, QStringLiteral("/v/2021-03.mp4"), QStringLiteral("HomeVideo"));
    const QList<db::LibraryMediaItem> rows{march, added, other, video};
    const auto found =
        filterAndSortHomeMedia(rows, QStringLiteral("Image"), QStringLiteral(" 2021-03 "), HomeMediaSort::name, false);
    EXPECT_EQ(namesOfHomeMediaModel(found->rows), (QStringList{"x.jpg", "y.jpg"}));
    const auto missing = filterAndSortHomeMedia(rows, QStringLiteral("Image"), {}, HomeMediaSort::name, true);
    EXPECT_EQ(namesOfHomeMediaModel(missing->rows), (QStringList{"z.jpg"}));
    const HomeMediaCounts counts = countHomeMediaKinds(rows);
    // Missing files are part of the count for their kind: three photos, one of which is also
    // counted as missing.
    EXPECT_EQ(counts.rows.value(QStringLiteral("Image")), 3);
    EXPECT_EQ(counts.missing.value(QStringLiteral("Image")), 1);
    EXPECT_EQ(counts.rows.value(QStringLiteral("HomeVideo")), 1);
}

TEST(HomeMediaGroups, AlbumsFoldersAndDatesMakeTheirSections)
{
    db::LibraryMediaItem s1 = item(1, QStringLiteral("/m/a/1.mp3"), QStringLiteral("Music"));
    s1.album = QStringLiteral("Summer");
    db::LibraryMediaItem s2 = item(2, QStringLiteral("/m/b/2.mp3"), QStringLiteral("Music"));
    // Differs from the first album in case and in spaces alone, so both songs land in one section,
    // titled after the first of them.
    s2.album = QStringLiteral("  summer ");
    db::LibraryMediaItem n1 = item(3, QStringLiteral("/x/2019/3.mp3"), QStringLiteral("Music"));
    db::LibraryMediaItem n2 = item(4, QStringLiteral("/y/2019/4.mp3"), QStringLiteral("Music"));
    const QList<HomeMediaSection> albums = groupHomeMedia({s1, s2, n1, n2}, HomeMediaGroup::album);
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].title, QStringLiteral("Summer"));
    EXPECT_EQ(albums[0].files.size(), 2);
    // Songs without an album are gathered by the name of their folder. /x/2019 and /y/2019 share a
    // name, so they make one section, and it has no folder path because no single folder would be
    // right.
    EXPECT_EQ(albums[1].title, QStringLiteral("2019 (no album tag)"));
    EXPECT_EQ(albums[1].files.size(), 2);
    EXPECT_FALSE(albums[1].folderPath.has_value());

    // The same two songs make two sections here, since folder grouping goes by the whole path and
    // not by its last part.
    const QList<HomeMediaSection> folders = groupHomeMedia({n1, n2}, HomeMediaGroup::folder);
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].folderPath, QStringLiteral("/x/2019"));
    EXPECT_EQ(folders[0].indexText, QStringLiteral("#"));

    db::LibraryMediaItem d = item(5, QStringLiteral("/p/d.jpg"));
    d.dateTaken = at(2021, 3, 5);
    db::LibraryMediaItem u = item(6, QStringLiteral("/p/u.jpg"));
    const QList<HomeMediaSection> days = groupHomeMedia({d, u}, HomeMediaGroup::day);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].key, QStringLiteral("d2021-03-05"));
    EXPECT_EQ(days[0].title, QStringLiteral("5 March 2021"));
    EXPECT_EQ(days[1].title, QStringLiteral("No date"));
    // The undated section comes last and gets a sign of its own in place of a year or a letter.
    EXPECT_EQ(days[1].indexText, QStringLiteral("·"));
    EXPECT_EQ(groupHomeMedia({d}, HomeMediaGroup::month)[0].title, QStringLiteral("March 2021"));
    const QList<HomeMediaSection> none = groupHomeMedia({d, u}, HomeMediaGroup::none);
    ASSERT_EQ(none.size(), 1);
    // Without grouping there is still one section, with a fixed key and an empty title, so callers
    // can walk sections in either case.
    EXPECT_EQ(none[0].key, QStringLiteral("_all"));
    EXPECT_TRUE(none[0].title.isEmpty());
}

TEST(HomeMediaGroups, JumpEntriesNeedOneDirection)
{
    const auto sections = [](QStringList texts) {
        QList<HomeMediaSection> out;
        for (const QString& t : texts) {
            HomeMediaSection s;
            // The position is added to keep keys unique when texts repeat: the two 2021 sections
            // become 20211 and 20212.
            s.key = t + QString::number(out.size());
            s.indexText = t;
            out << s;
        }
        return out;
    };
    // Neighbours with the same text share an entry, so four sections give three. With the sign for
    // undated files at the end no entries are made at all, while letters that run backwards are
    // accepted.
    EXPECT_EQ(buildJumpEntries(sections({"2023", "2021", "2021", "2019"})).size(), 3);
    EXPECT_TRUE(buildJumpEntries(sections({"2023", "2021", "·"})).isEmpty());
    EXPECT_EQ(buildJumpEntries(sections({"B", "A"})).size(), 2);
    // A height of 18 * 3 holds three labels. Spread over positions 0 to 9 they fall on 0, 4.5 and
    // 9, with the middle one rounded to 5. A height too small for one label still keeps the first,
    // and spare height does not add positions beyond the entries there are.
    EXPECT_EQ(jumpRailPositions(10, 18 * 3), (QList<int>{0, 5, 9}));
    EXPECT_EQ(jumpRailPositions(10, 10), (QList<int>{0}));
    EXPECT_EQ(jumpRailPositions(3, 500), (QList<int>{0, 1, 2}));
}

TEST(HomeMediaGroups, JumpOffsetsAddHeadersAndOpenGrids)
{
    QList<HomeMediaSection> sections(3);
    for (int i = 0; i < 3; ++i) {
        sections[i].key = QString::number(i);
        sections[i].title = QString::number(i);
        // One row repeated five times is enough, since the offset depends on how many files a
        // section has and not on which.
        sections[i].files = QList<db::LibraryMediaItem>(5, item(i, QStringLiteral("/a.jpg")));
    }
    GalleryMetrics m = galleryMetrics(1.0, 11);
    // 1000 wide: (1000 - 32 - 34) / 240 -> 4 columns, two lines of five files.
    EXPECT_EQ(jumpOffsetFor(sections, {}, 0, 1000, 34, m), 0);
    // The start of section 2 is 4 at the top plus two sections before it, each a header of 52 and
    // two lines of tiles. A jump to section 0 goes to 0 and not to 4, so the top space stays in
    // view.
    EXPECT_DOUBLE_EQ(jumpOffsetFor(sections, {}, 2, 1000, 34, m), 4 + 2 * (52 + 2 * m.tileHeight));
    // A folded section adds its header and no tiles, so section 0 gives just 52 here.
    EXPECT_DOUBLE_EQ(jumpOffsetFor(sections, {QStringLiteral("0")}, 2, 1000, 34, m), 4 + 52 + 52 + 2 * m.tileHeight);
}

TEST(HomeMediaSelectionTest, PicksOutsideTheViewStayButAreNotCounted)
{
    HomeMediaSelection selection;
    QSignalSpy changed(&selection, &HomeMediaSelection::changed);
    selection.setInView({"a", "b", "c"});
    selection.toggle("a");
    selection.toggle("a");
    EXPECT_EQ(selection.pickedInView(), 0);
    EXPECT_TRUE(selection.picked().isEmpty());
    selection.toggleAllInView({"a", "b", "c"});
    EXPECT_EQ(selection.pickedInView(), 3);
    // Narrowing the view drops b and c from the count but not from the picks, so they are counted
    // again once the view widens.
    selection.setInView({"a"});
    EXPECT_EQ(selection.pickedInView(), 1);
    EXPECT_EQ(selection.picked().size(), 3);
    // Everything in view is already picked, so this unpicks a and leaves the two picks outside the
    // view alone.
    selection.toggleAllInView({"a"});
    EXPECT_EQ(selection.picked(), (QSet<QString>{"b", "c"}));
    selection.clear();
    EXPECT_TRUE(selection.picked().isEmpty());
    // Five calls alter the picks: two toggles, two toggles of all in view, and clear. Clearing an
    // empty selection, below, stays silent.
    EXPECT_EQ(changed.count(), 5);
    selection.clear();
    EXPECT_EQ(changed.count(), 5);
}

TEST(HomeMediaViewSettingsTest, DefaultsPerKindAndStoredForms)
{
    MemoryPreferences prefs;
    {
        HomeMediaViewSettings settings(&prefs);
        EXPECT_EQ(settings.grouping(QStringLiteral("Image")), HomeMediaGroup::none);
        EXPECT_EQ(settings.grouping(QStringLiteral("HomeVideo")), HomeMediaGroup::folder);
        EXPECT_EQ(settings.grouping(QStringLiteral("Music")), HomeMediaGroup::album);
        EXPECT_TRUE(settings.gallery(QStringLiteral("Image")));
        EXPECT_FALSE(settings.gallery(QStringLiteral("HomeVideo")));
        QSignalSpy changed(&settings, &HomeMediaViewSettings::changed);
        // Storing a choice that equals the default still counts as a change, which is why four
        // signals are expected: this one and three folds.
        settings.setGrouping(QStringLiteral("Image"), HomeMediaGroup::none);  // the default, not stored yet
        settings.toggleFold(QStringLiteral("Image"), HomeMediaGroup::year, QStringLiteral("y2021"));
        settings.toggleFold(QStringLiteral("Image"), HomeMediaGroup::year, QStringLiteral("y2020"));
        // The second toggle of y2020 takes it out again, so y2021 alone is left in the stored
        // text.
        settings.toggleFold(QStringLiteral("Image"), HomeMediaGroup::year, QStringLiteral("y2020"));
        EXPECT_EQ(changed.count(), 4);
        // The settings write later, not during the call, so the pending work has to run before the
        // stored texts are read.
        test::drainPendingWork();
    }
    EXPECT_EQ(TextPreference("home_media_group_modes").stored(prefs), QStringLiteral("{\"Image\":\"none\"}"));
    EXPECT_EQ(TextPreference("home_media_folded").stored(prefs), QStringLiteral("{\"Image/year\":[\"y2021\"]}"));
    // Stored text that does not fit is skipped piece by piece: an unknown mode falls back to the
    // default for its kind, and the number in the fold list is dropped while the valid key beside
    // it is kept.
    TextPreference("home_media_group_modes").storeLater(prefs, QStringLiteral("{\"Image\":\"weekly\"}"));
    TextPreference("home_media_folded").storeLater(prefs, QStringLiteral("{\"Music/album\":[1,\"album:x\"]}"));
    HomeMediaViewSettings again(&prefs);
    EXPECT_EQ(again.grouping(QStringLiteral("Image")), HomeMediaGroup::none);
    EXPECT_EQ(again.folded(QStringLiteral("Music"), HomeMediaGroup::album), (QSet<QString>{"album:x"}));
    // An empty set removes the entry instead of storing an empty list, so the stored text ends up
    // as {}.
    again.setFolded(QStringLiteral("Music"), HomeMediaGroup::album, {});
    test::drainPendingWork();
    EXPECT_EQ(TextPreference("home_media_folded").stored(prefs), QStringLiteral("{}"));
}

TEST(ConvertChoices, PresetsCarryIntoCustomAndDestinationsFollowTheFormat)
{
    ConvertPhotosChoices c;
    EXPECT_EQ(c.selected().id, QStringLiteral("web"));
    // Choosing custom starts from the values of the preset selected before it, so the fields are
    // filled in rather than empty.
    c.selectPreset(QStringLiteral("custom"));
    EXPECT_EQ(c.longEdgeField, QStringLiteral("1920"));
    EXPECT_EQ(c.quality, 82);
    EXPECT_EQ(c.details, PhotoMetadata::dateAndCamera);
    EXPECT_FALSE(c.limitOn);
    ConvertPhotosChoices small;
    small.selectPreset(QStringLiteral("under_1mb"));
    small.selectPreset(QStringLiteral("custom"));
    EXPECT_TRUE(small.limitOn);
    EXPECT_EQ(small.limitField, QStringLiteral("1"));
    EXPECT_EQ(small.limitUnit, ConvertPhotosChoices::SizeUnit::mb);

    ConvertPhotosChoices where;
    where.selectPreset(QStringLiteral("shrink"));
    EXPECT_EQ(where.where, ConvertPhotosChoices::Where::inPlace);
    where.selectPreset(QStringLiteral("icon"));
    EXPECT_EQ(where.where, ConvertPhotosChoices::Where::beside);
    where.where = ConvertPhotosChoices::Where::folder;
    // Passing true means a conversion is already running. A problem in the choices is told first,
    // and the running conversion is mentioned once the folder is set.
    EXPECT_EQ(where.message(true), QStringLiteral("Choose the folder the copies go into."));
    where.chooseFolder(QStringLiteral("/out"));
    EXPECT_EQ(where.currentSpec()->outputFolder, QStringLiteral("/out"));
    EXPECT_TRUE(where.message(true)->startsWith(QStringLiteral("Another photo conversion is running.")));
}

TEST(ConvertChoices, FieldsAreCheckedOnlyWhenTheyCount)
{
    EXPECT_EQ(ConvertPhotosChoices::parsePixels(QStringLiteral(" 8 ")), 8);
    // 7 and 20001 lie just outside the accepted range of 8 to 20000. Text with a unit is refused
    // whole and not read as 12.
    EXPECT_FALSE(ConvertPhotosChoices::parsePixels(QStringLiteral("7")));
    EXPECT_FALSE(ConvertPhotosChoices::parsePixels(QStringLiteral("20001")));
    EXPECT_FALSE(ConvertPhotosChoices::parsePixels(QStringLiteral("12px")));
    ConvertPhotosChoices c;
    c.selectPreset(QStringLiteral("custom"));
    c.longEdgeField = QStringLiteral("7");
    EXPECT_EQ(c.blockingMessage(), QStringLiteral("Type a long edge between 8 and 20000 pixels."));
    EXPECT_FALSE(c.currentSpec());
    // With the size kept, the long edge is not used, so the bad value still in its field no longer
    // blocks.
    c.sizeChoice = ConvertPhotosChoices::SizeChoice::keep;
    EXPECT_FALSE(c.blockingMessage());
    ASSERT_TRUE(c.currentSpec());
    c.limitOn = true;
    const struct {
        const char* text;
        ConvertPhotosChoices::SizeUnit unit;
        std::optional<qint64> bytes;
    } limits[] = {
        {"0,5", ConvertPhotosChoices::SizeUnit::mb, 524288}, {"9.9", ConvertPhotosChoices::SizeUnit::kb, {}},
        {"0", ConvertPhotosChoices::SizeUnit::mb, {}},       {"-1", ConvertPhotosChoices::SizeUnit::mb, {}},
        {"abc", ConvertPhotosChoices::SizeUnit::kb, {}},     {"1025", ConvertPhotosChoices::SizeUnit::mb, {}},
        {"10", ConvertPhotosChoices::SizeUnit::kb, 10240},
    };
    for (const auto& l : limits) {
        c.limitField = QString::fromLatin1(l.text);
        c.limitUnit = l.unit;
        EXPECT_EQ(c.parseFileSizeLimit(), l.bytes) << l.text;
        // The two must agree: a message blocks exactly when the limit cannot be read.
        EXPECT_EQ(c.blockingMessage().has_value(), !l.bytes.has_value()) << l.text;
    }
    EXPECT_EQ(convertDialogTitle({QStringLiteral("/p/a.jpg")}), QStringLiteral("Convert a.jpg"));
    EXPECT_EQ(convertDialogTitle({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")}),
              QStringLiteral("Convert 2 photos"));
    EXPECT_EQ(convertButtonText(1), QStringLiteral("Convert"));
    EXPECT_EQ(convertButtonText(2), QStringLiteral("Convert 2 photos"));
}

}  // namespace
}  // namespace pel::home
