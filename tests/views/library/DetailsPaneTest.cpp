// SPDX-License-Identifier: GPL-3.0-or-later
// The item details pane with its tracks, description and path, the wording
// of tracks and library changes, and the shared filter, close and change
// group controls.

#include "views/library/DetailsTexts.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryListControls.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Compares the wording of tracks, sizes and library changes as plain strings, then drives the real
// widgets that show such texts. The small builders for tracks and changes feed both kinds of test.
// The pane tests fill an ItemDetails, hand it to setDetails and read back labels, focus, clipboard
// or scroll position; they then alter the same record and hand it over again, so later steps start
// from the state that earlier ones left. The widget tests need a theme in place first, which their
// fixture applies.
MediaTrack track(const char* kind, const char* codec, std::optional<int> channels, std::optional<QString> language,
                 std::optional<QString> title = std::nullopt, bool isDefault = false, bool forced = false)
{
    MediaTrack t;
    t.kind = QString::fromLatin1(kind);
    t.codec = QString::fromLatin1(codec);
    t.channels = channels;
    t.language = std::move(language);
    t.title = std::move(title);
    t.isDefault = isDefault;
    t.isForced = forced;
    return t;
}

TEST(DetailsTexts, TracksChannelsAndSizeDeltas)
{
    // The prefix joins the kind's letter and the number passed in, six channels read as 5.1, and
    // the title loses its outer spaces.
    EXPECT_EQ(trackLabel(track("audio", "aac", 6, QStringLiteral("eng"), QStringLiteral(" Surround "), true), 1),
              "A1 · AAC 5.1 · English · Surround · default");
    EXPECT_EQ(trackLabel(track("subtitle", "hdmv_pgs_subtitle", std::nullopt, std::nullopt), 1), "S1 · PGS · untagged");
    EXPECT_EQ(trackLabel(track("subtitle", "subrip", std::nullopt, QStringLiteral("fre"), {}, false, true), 2),
              "S2 · SRT · French · forced");
    // An empty codec keeps its separating space, which is why two spaces stand before 2.0.
    EXPECT_EQ(trackLabel(track("audio", "", 2, std::nullopt), 3), "A3 ·  2.0 · untagged");
    // Zero channels is a known value and prints as 0ch, whereas an absent count, as in the
    // subtitle cases above, prints nothing.
    EXPECT_EQ(trackLabel(track("audio", "ac3", 0, std::nullopt), 1), "A1 · AC3 0ch · untagged");

    // Just 1, 2, 6 and 8 have layout names; the other counts here fall back to the number followed
    // by "ch".
    const std::pair<int, const char*> layouts[] = {{1, "mono"}, {2, "2.0"}, {3, "3ch"}, {6, "5.1"},
                                                   {7, "7ch"},  {8, "7.1"}, {0, "0ch"}};
    for (const auto& [n, text] : layouts)
        EXPECT_EQ(channelLayoutLabel(n), QString::fromLatin1(text)) << n;

    // The unit changes exactly at a power of 1024. One byte below a megabyte, 1048575 / 1024 is
    // about 1023.999, which rounds to 1024 KB instead of moving up to 1.0 MB.
    const std::pair<qint64, const char*> sizes[] = {{0, "0 B"},           {1023, "1023 B"},    {1024, "1 KB"},
                                                    {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.00 GB"}};
    for (const auto& [n, text] : sizes)
        EXPECT_EQ(formatSizeDelta(n), QString::fromLatin1(text)) << n;
}

// Sizes, display name and match states stay unset, so a line built from this entry alone carries
// no notes; tests set what they need afterwards.
db::LibraryDiffEntry change(LibraryDiffChange kind, const QString& path)
{
    db::LibraryDiffEntry e;
    e.filePath = path;
    e.change = kind;
    e.itemKind = QStringLiteral("movie");
    return e;
}

TEST(DetailsTexts, LibraryChangeLines)
{
    EXPECT_EQ(libraryChangeLine(change(LibraryDiffChange::added, QStringLiteral("/m/Heat.mkv"))),
              "+  Heat.mkv  ·  movie");
    db::LibraryDiffEntry removed = change(LibraryDiffChange::removed, QStringLiteral("/m/Old.mkv"));
    // The sizes differ here, yet the expected line has no size note: a removed file shows just
    // what it was.
    removed.oldSize = 10;
    removed.newSize = 20;
    EXPECT_EQ(libraryChangeLine(removed), QStringLiteral("\u2212  Old.mkv  ·  was movie"));
    db::LibraryDiffEntry moved = change(LibraryDiffChange::reclassified, QStringLiteral("/tv/x.mkv"));
    moved.previousKind = QStringLiteral("movie");
    moved.itemKind = QStringLiteral("episode");
    EXPECT_EQ(libraryChangeLine(moved), QStringLiteral("\u21BB  x.mkv  ·  movie \u2192 episode"));
    db::LibraryDiffEntry touched = change(LibraryDiffChange::metadataChanged, QStringLiteral("/m/a.mkv"));
    // A display name takes the place of the file name cut from the path, and equal sizes give no
    // size note.
    touched.displayName = QStringLiteral("A.MKV");
    touched.oldSize = touched.newSize = 5;
    EXPECT_EQ(libraryChangeLine(touched), QStringLiteral("\u0394  A.MKV"));  // only the time changed: no notes
    // The difference of 2048 bytes reads as +2 KB. The old match state is still unset, so it shows
    // as a question mark.
    touched.newSize = 5 + 2048;
    touched.newMatchStatus = QStringLiteral("matched");
    EXPECT_EQ(libraryChangeLine(touched), QStringLiteral("\u0394  A.MKV  ·  +2 KB  ·  match ? \u2192 matched"));
    // Going from 5 bytes to 1 gives 4 B with a real minus sign (U+2212). Both match states are now
    // equal, so that note drops out.
    touched.newSize = 1;
    touched.oldMatchStatus = QStringLiteral("matched");
    EXPECT_EQ(libraryChangeLine(touched), QStringLiteral("\u0394  A.MKV  ·  \u22124 B"));
}

struct PaneFixture : ::testing::Test {
    void SetUp() override
    {
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    }
};

TEST_F(PaneFixture, ShowsTracksDescriptionAndPathAndClosesOnEscape)
{
    QStackedWidget pages;
    auto* pane = new ItemDetailsPane(&pages);
    // The stack takes ownership of the pane, so the test does not delete it.
    pages.addWidget(pane);
    int closed = 0;
    ItemDetails d;
    d.back = [&closed] { ++closed; };
    d.title = QStringLiteral("Heat (1995)");
    // 240 characters is the longest text shown whole; the second half of the test uses 241 to get
    // the "Show more" button.
    d.description = QString(240, u'x');
    d.filePath = QStringLiteral("/movies/Heat (1995)/Heat.mkv");
    TrackInventory inventory;
    // The video track sits between the audio tracks to show that it is not listed and does not use
    // up a number: the German track is still A2.
    inventory.tracks = {track("audio", "dts", 6, QStringLiteral("eng")), track("video", "h264", {}, {}),
                        track("audio", "aac", 2, QStringLiteral("deu"))};
    d.tracks = inventory;
    pane->setDetails(d);
    pages.resize(700, 500);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));

    EXPECT_TRUE(pane->showMoreButton()->isHidden()) << "240 characters fold nothing";
    EXPECT_EQ(pane->trackTexts(),
              (QStringList{QStringLiteral("A1 · DTS 5.1 · English"), QStringLiteral("A2 · AAC 2.0 · German"),
                           QStringLiteral("No subtitle track inside the file")}));
    EXPECT_FALSE(pane->findChild<QLabel*>(QStringLiteral("details-no-facts"))->isHidden());
    EXPECT_EQ(pane->closeButton()->toolTip(), "Close");
    EXPECT_EQ(pane->copyPathButton()->toolTip(), "Copy the full path");
    QTest::mouseClick(pane->copyPathButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), d.filePath);

    // The pane takes the focus after its first frame; Escape closes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasFocus(); }, 2000));
    QTest::keyClick(pane, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 2000));
    // The button and Escape end in the same back callback, so the count goes from 1 to 2.
    QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);

    d.description = QString(241, u'y');
    // An inventory without tracks means that the file was not read yet. It gets its own sentence,
    // not the "No subtitle track" line of a file that was read.
    d.tracks = TrackInventory{};
    d.facts = {{QStringLiteral("Resolution"), QStringLiteral("1080p")}};
    // The pane calls this factory with the parent to use, and that parent then owns the button.
    d.actions = [](QWidget* parent) -> QWidget* { return new QPushButton(QStringLiteral("Act"), parent); };
    pane->setDetails(d);
    EXPECT_FALSE(pane->showMoreButton()->isHidden());
    EXPECT_EQ(pane->showMoreButton()->text(), "Show more");
    QTest::mouseClick(pane->showMoreButton(), Qt::LeftButton);
    EXPECT_TRUE(pane->descriptionExpanded());
    EXPECT_EQ(pane->showMoreButton()->text(), "Show less");
    EXPECT_EQ(pane->trackTexts(),
              (QStringList{QStringLiteral("No track list has been read for this file yet. The "
                                          "quality probe fills this in when it reaches the file.")}));
    EXPECT_TRUE(pane->findChild<QLabel*>(QStringLiteral("details-no-facts"))->isHidden());
    // With header actions the close button ends their row, under the title.
    pane->layout()->activate();
    // Positions are compared after the layout was activated, because a rebuilt header has no final
    // geometry until its layout has run.
    EXPECT_GT(pane->closeButton()->geometry().top(), pane->titleLabel()->geometry().top());

    d.description.reset();
    pane->setDetails(d);
    EXPECT_TRUE(
        pane->findChild<QLabel*>(QStringLiteral("details-description"))->text().startsWith("No description yet."));
}

TEST_F(PaneFixture, AnotherItemOpensAtItsTopTheSameOneKeepsItsPlace)
{
    QStackedWidget pages;
    auto* pane = new ItemDetailsPane(&pages);
    pages.addWidget(pane);
    ItemDetails d;
    d.title = QStringLiteral("Arrival (2016)");
    d.filePath = QStringLiteral("/movies/Arrival (2016)/Arrival.mkv");
    // Thirty facts overflow a window 300 pixels high, which gives the scroll bar a range.
    for (int i = 0; i < 30; ++i)
        d.facts.append({QStringLiteral("Fact %1").arg(i), QStringLiteral("value")});
    pane->setDetails(d);
    pages.resize(500, 300);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    // The range stays at 0 until the content is laid out, and setValue clamps to the range, so
    // scrolling earlier would leave nothing to keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 2000));
    bar->setValue(bar->maximum());
    const int read = bar->value();

    d.facts.first().second = QStringLiteral("changed");
    pane->setDetails(d);
    QApplication::processEvents();
    // (The rebuilt facts may pull the end in a little while they are laid out again.)
    EXPECT_GT(bar->value(), read / 2) << "a refresh of the same file keeps the place";

    // Title and facts stay as they were; the changed path alone makes this another item.
    d.filePath = QStringLiteral("/movies/Heat (1995)/Heat.mkv");
    pane->setDetails(d);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "another file opens at its top";
}

TEST_F(PaneFixture, FilterDropDownsAndChangeGroups)
{
    FilterByComboBox box(QStringLiteral("duplicate status"), QStringLiteral("All"));
    QStringList picked;
    QObject::connect(&box, &FilterByComboBox::valueChanged, [&picked](const QString& v) { picked << v; });
    box.setValues({QStringLiteral("All"), QStringLiteral("Duplicates only")}, QStringLiteral("Duplicates only"));
    EXPECT_TRUE(picked.isEmpty()) << "filling is not a pick";
    // The "All" entry is shown with the filter's name, but its value stays "All", as the pick
    // below proves.
    EXPECT_EQ(box.itemText(0), "Any duplicate status");
    EXPECT_EQ(box.value(), "Duplicates only");
    EXPECT_EQ(box.objectName(), "choice-duplicate-status");
    box.setCurrentIndex(0);
    // Qt sends activated for user choices, not for setCurrentIndex, so the test emits it to stand
    // for a pick.
    emit box.activated(0);
    EXPECT_EQ(picked, QStringList{QStringLiteral("All")});

    QList<db::LibraryDiffEntry> entries;
    for (int i = 0; i < 25; ++i)
        entries << change(LibraryDiffChange::added, QStringLiteral("/m/f%1.mkv").arg(i));
    LibraryChangeGroup group(QStringLiteral("Added"), entries);
    EXPECT_FALSE(group.expanded());
    EXPECT_EQ(group.header()->text(), QStringLiteral("Added  ·  25"));
    EXPECT_TRUE(group.listedTexts().isEmpty());
    QTest::mouseClick(group.header(), Qt::LeftButton);
    const QStringList listed = group.listedTexts();
    // An open group lists 20 entries and one closing line for the rest: 25 - 20 = 5 more, 21 texts
    // in all.
    ASSERT_EQ(listed.size(), 21);
    EXPECT_EQ(listed.first(), "+  f0.mkv  ·  movie");
    EXPECT_EQ(listed.last(), "+ 5 more");
    QTest::mouseClick(group.header(), Qt::LeftButton);
    EXPECT_TRUE(group.listedTexts().isEmpty());

    LibraryChangeGroup empty(QStringLiteral("Removed"), {});
    EXPECT_TRUE(empty.isHidden());
    // A group without entries builds no header, so callers must expect null here.
    EXPECT_EQ(empty.header(), nullptr);
}

}  // namespace
}  // namespace pel::views
