// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/DocsContent.h"
#include "views/docs/ui/DocsScreen.h"
#include "views/docs/ui/MarkdownView.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel {
namespace {

using S = DocsSection;

TEST(DocsSearch, QueriesListTheSectionsThatMentionThem)
{
    struct Case {
        const char* query;
        QList<S> want;  // empty with `all`: every listed section
        bool all = false;
    };
    // Matching ignores case, as "FFMPEG" shows, and the wanted sections stand in the order in
    // which they are listed. The empty results guard passages that must not be found by a search,
    // because the reader would not see them in the section.
    const Case cases[] = {
        {"", {}, true},
        {"FFMPEG", {S::gettingStarted, S::thisInstall, S::licensesAttribution}},
        {"api", {S::apiAndMcp}},
        {"questionnaire", {}},                                              // removed by a release edit
        {"Organize by", {}},                                                // nothing of the kind
        {"when a drive is attached", {}},                                   // a dropped trigger
        {"The translation model", {}},                                      // dropped with its list
        {"Audio Quality", {}},                                              // never listed
        {"hourly", {}},                                                     // only in the replaced item
        {"goes over every library folder each hour", {S::gettingStarted}},  // the release item
    };
    for (const Case& c : cases) {
        const QString q = QString::fromUtf8(c.query);
        // The empty query is checked through visibleSections, which shows the whole list; the
        // other rows go to matchingSections, where no match means an empty list.
        if (c.all)
            EXPECT_EQ(visibleSections(q), listedSections()) << c.query;
        else
            EXPECT_EQ(matchingSections(q), c.want) << c.query;
    }
    // Exactly one section, audioQuality, exists in the enum without being listed. Another unlisted
    // section would need this number changed.
    EXPECT_EQ(listedSections().size(), kDocsSectionCount - 1);
    EXPECT_FALSE(listedSections().contains(S::audioQuality));
    EXPECT_EQ(docsSectionText(S::tessaly), QStringLiteral("DocsSection.tessaly"));
    EXPECT_EQ(docCalloutKindText(DocCalloutKind::warning), QStringLiteral("DocCalloutKind.warning"));
}

TEST(DocsSearch, ReleaseEditsRemoveTheirPassagesOnly)
{
    auto headings = [](const QList<DocBlock>& blocks) {
        QStringList out;
        for (const DocBlock& b : blocks)
            if (const auto* h = std::get_if<DocHeading>(&b))
                out.append(h->text);
        return out;
    };
    // Joined with line breaks, so a phrase cannot be found by accident across the end of one block
    // and the start of the next.
    auto allText = [](const QList<DocBlock>& blocks) {
        QStringList out;
        for (const DocBlock& b : blocks)
            out.append(blockSearchText(b));
        return out.join(u'\n');
    };
    // The written text must contain the heading, otherwise its absence after the edits would prove
    // nothing. writtenSectionBlocks gives the text before the release edits, sectionBlocks the
    // text after them.
    EXPECT_TRUE(
        headings(writtenSectionBlocks(S::gettingStarted)).contains(QStringLiteral("Telling us what you think")));
    EXPECT_FALSE(headings(sectionBlocks(S::gettingStarted)).contains(QStringLiteral("Telling us what you think")));
    // The size pins how much goes: the heading and one more block. A removal that ran on into the
    // next passage would make the difference larger.
    EXPECT_EQ(sectionBlocks(S::gettingStarted).size(), writtenSectionBlocks(S::gettingStarted).size() - 2);
    EXPECT_FALSE(headings(sectionBlocks(S::sortbay)).contains(QStringLiteral("Custom rename")));
    EXPECT_EQ(sectionBlocks(S::sortbay).size(), writtenSectionBlocks(S::sortbay).size() - 3);
    EXPECT_FALSE(headings(sectionBlocks(S::vestibra)).contains(QStringLiteral("Organization")));
    EXPECT_FALSE(allText(sectionBlocks(S::vestibra)).contains(QStringLiteral("Match my library")));
    EXPECT_FALSE(allText(sectionBlocks(S::vestibra)).contains(QStringLiteral("TheTVDB about a title")));
    EXPECT_FALSE(allText(sectionBlocks(S::pipelines)).contains(QStringLiteral("Translate subtitles")));
    EXPECT_FALSE(headings(sectionBlocks(S::tessaly)).contains(QStringLiteral("Translating")));
    EXPECT_EQ(sectionBlocks(S::tessaly).size(), writtenSectionBlocks(S::tessaly).size() - 2);
    // Headings that must survive in sections where others were removed.
    EXPECT_TRUE(headings(sectionBlocks(S::tessaly)).contains(QStringLiteral("Subtitle sync debug report")));
    EXPECT_TRUE(headings(sectionBlocks(S::vestibra)).contains(QStringLiteral("When a drive or share goes away")));
    // Every section keeps the outline's opening heading (API & MCP has none).
    for (S s : listedSections()) {
        // first() needs a non-empty list, so this also relies on each listed section having at
        // least one block left after the edits.
        if (s != S::apiAndMcp) {
            EXPECT_TRUE(std::holds_alternative<DocHeading>(sectionBlocks(s).first()))
                << docsSectionName(s).toStdString();
        }
    }
}

TEST(DocsSearch, FilteringKeepsMatchesAndPrunesEmptyHeadings)
{
    // With "keep", "Top" stays because of the match under its subheading "A", while "no" and the
    // childless "B" go. "Next" stays through "Deep", whose list is kept whole though only its
    // second item matches. "Empty" goes along with its link: the word is only in the address,
    // which is not searched. The level 1 title stays with nothing below it.
    const QList<DocBlock> blocks = {
        DocHeading{QStringLiteral("Top"), 2},
        DocParagraph{QStringLiteral("no")},
        DocHeading{QStringLiteral("A"), 3},
        DocParagraph{QStringLiteral("keep me")},
        DocHeading{QStringLiteral("B"), 3},
        DocHeading{QStringLiteral("Next"), 2},
        DocHeading{QStringLiteral("Deep"), 3},
        DocBulletList{{QStringLiteral("x"), QStringLiteral("KEEP too")}},
        DocHeading{QStringLiteral("Empty"), 2},
        DocLink{QStringLiteral("label"), QStringLiteral("https://keep.example")},
        DocHeading{QStringLiteral("Title"), 1},
    };
    const QList<DocBlock> want = {
        DocHeading{QStringLiteral("Top"), 2},    DocHeading{QStringLiteral("A"), 3},
        DocParagraph{QStringLiteral("keep me")}, DocHeading{QStringLiteral("Next"), 2},
        DocHeading{QStringLiteral("Deep"), 3},   DocBulletList{{QStringLiteral("x"), QStringLiteral("KEEP too")}},
        DocHeading{QStringLiteral("Title"), 1},
    };
    EXPECT_EQ(filterBlocksForQuery(blocks, QStringLiteral("keep")), want);
    // An empty query filters nothing, not even headings without content.
    EXPECT_EQ(filterBlocksForQuery(blocks, QString()), blocks);
    // A title that matches leaves a content of pruned headings: nothing.
    EXPECT_TRUE(filterBlocksForQuery(sectionBlocks(S::comparisonTool), QStringLiteral("zzz")).isEmpty());
    // The selection moves only when the current section has no match and another one does. With no
    // match anywhere, or no query, it stays where it was.
    EXPECT_EQ(sectionAfterQuery(S::security, QStringLiteral("sqlcipher")), S::licensesAttribution);
    EXPECT_EQ(sectionAfterQuery(S::security, QStringLiteral("nothing at all here")), S::security);
    EXPECT_EQ(sectionAfterQuery(S::security, QString()), S::security);
    EXPECT_EQ(docsSettingsLinkCategory(QStringLiteral("storageBackups")), SettingsCategory::storageBackups);
    // An unknown name falls back to the general category instead of failing.
    EXPECT_EQ(docsSettingsLinkCategory(QStringLiteral("nope")), SettingsCategory::general);
}

TEST(DocsScreenTest, SearchNarrowsTheListAndTheTextAndClearingKeepsTheSection)
{
    std::optional<SettingsCategory> opened;
    DocsScreenLinks links;
    links.openSettings = [&opened](QWidget*, SettingsCategory c) { opened = c; };
    // This coroutine lambda captures nothing. Captures would live in the lambda object rather than
    // in the coroutine, and would be lost if that object went away before the coroutine ended.
    links.listInstallFolders = []() -> QCoro::Task<QList<InstallFolder>> {
        co_return QList<InstallFolder>{{QStringLiteral("App data"), QStringLiteral("/tmp")}};
    };
    DocsScreen screen(std::nullopt, links);
    EXPECT_EQ(screen.selectedSection(), S::gettingStarted);
    EXPECT_EQ(screen.listedTiles(), listedSections());

    // The query is trimmed but keeps its case for display. The open section mentions the word, so
    // the selection does not move.
    screen.setSearchText(QStringLiteral("  FFmpeg "));
    EXPECT_EQ(screen.query(), QStringLiteral("FFmpeg"));
    EXPECT_EQ(screen.selectedSection(), S::gettingStarted);
    // The open section does not mention this phrase, so the screen moves to the one that does.
    screen.setSearchText(QStringLiteral("install folders"));
    EXPECT_EQ(screen.selectedSection(), S::thisInstall);
    EXPECT_EQ(screen.listedTiles(), QList<S>{S::thisInstall});
    ASSERT_FALSE(screen.shownBlocks().isEmpty());
    EXPECT_TRUE(std::holds_alternative<DocInstallFolders>(screen.shownBlocks().last()));

    screen.setSearchText(QStringLiteral("Zebra"));
    EXPECT_TRUE(screen.listedTiles().isEmpty());
    // isHidden() instead of isVisible(): the screen is never shown in this test, and a child of an
    // unshown window is not visible even when nobody has hidden it.
    EXPECT_FALSE(screen.nothingLine()->isHidden());
    EXPECT_EQ(screen.nothingLine()->text(), QStringLiteral("Nothing mentions \"Zebra\"."));
    // A search without results empties the list and the text but remembers the section, which is
    // what clearing returns to.
    EXPECT_EQ(screen.selectedSection(), S::thisInstall);
    EXPECT_TRUE(screen.shownBlocks().isEmpty());

    QAction* clear = screen.searchField()->findChild<QAction*>(QStringLiteral("docsClearSearch"));
    ASSERT_TRUE(clear);
    // Visibility of an action is its own property, so unlike a widget's it can be checked on a
    // screen that is not shown.
    EXPECT_TRUE(clear->isVisible());
    clear->trigger();
    EXPECT_TRUE(screen.query().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(screen.selectedSection(), S::thisInstall);
    EXPECT_TRUE(screen.nothingLine()->isHidden());
    // Blanks alone are trimmed away and count as no query, so there is nothing to clear.
    screen.setSearchText(QStringLiteral("   "));
    EXPECT_FALSE(clear->isVisible());

    auto* folders = screen.findChild<InstallFoldersView*>();
    ASSERT_TRUE(folders);
    // Ready without turning the event loop, since the folder list above returns its result without
    // suspending.
    EXPECT_TRUE(folders->isReady());
    auto* link = screen.findChild<QToolButton*>(QStringLiteral("docsSettingsLink"));
    ASSERT_TRUE(link);
    link->click();
    // `opened` is an optional, so this also fails if the click never reached the callback.
    EXPECT_EQ(opened, SettingsCategory::storageBackups);
}

TEST(MarkdownViewTest, ALongDocumentIsMadeOverTurnsInOrderAndANewOneDropsTheOldRest)
{
    // Picks the labels by object name, so that other labels in the view do not upset the counts
    // below.
    auto texts = [](const MarkdownView& view) {
        QStringList out;
        for (const QLabel* l : view.findChildren<QLabel*>())
            if (l->objectName().startsWith(QStringLiteral("markdown")))
                out << l->text();
        return out;
    };
    // Gives 1 title and 7 parts of two text lines each, 15 labels in all; the horizontal rule adds
    // none. That has to stay above kTextLinesPerTurn, or the view would be complete at once.
    QString doc = QStringLiteral("# Title\n\n---\n");
    for (int i = 1; i <= 7; ++i)
        doc += QStringLiteral("## Part %1\n\nLine %1\n\n").arg(i);
    MarkdownView view(doc);
    // The title and the first text lines at once, the rest in later turns.
    EXPECT_FALSE(view.isComplete());
    // Taken before the event loop turns, so it holds just the first batch. Later turns must append
    // to it and leave it as it is.
    QStringList first = texts(view);
    ASSERT_EQ(first.size(), MarkdownView::kTextLinesPerTurn);
    EXPECT_EQ(first.first(), QStringLiteral("Title"));
    QTRY_VERIFY(view.isComplete());
    const QStringList all = texts(view);
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(all.mid(0, first.size()), first);
    // Body lines are wrapped for their line height, while headings carry their plain text.
    EXPECT_EQ(all.last(), QStringLiteral("<div style=\"line-height:145%;\">Line 7</div>"));

    // Asked for before its turns came, the rest is made at once.
    view.setDocument(doc);
    // Builds the remainder synchronously; the result must equal the one made over several turns.
    view.finishBuilding();
    EXPECT_TRUE(view.isComplete());
    EXPECT_EQ(texts(view), all);

    // A document set while another is still being made replaces it whole.
    view.setDocument(doc);
    view.setDocument(QStringLiteral("# Other\nShort"));
    QTRY_VERIFY(view.isComplete());
    // Gives any turn still queued for the replaced document its chance to run. If it added its
    // lines after all, the comparison below would show them.
    test::drainPendingWork();
    EXPECT_EQ(texts(view),
              (QStringList{QStringLiteral("Other"), QStringLiteral("<div style=\"line-height:145%;\">Short</div>")}));
}

}  // namespace
}  // namespace pel
