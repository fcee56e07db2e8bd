// SPDX-License-Identifier: GPL-3.0-or-later
// A fix pass over several items, one dialog after another, with the dialog's
// answers scripted: what stays selected, and the one report at the end.
#include "views/review/ui/FixPass.h"

#include "core/ui/NoticeBar.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

using namespace pel;
using namespace pel::views;

// Derives both the id and the file path from one number, so item 3 is /films/3.mkv and a check can
// name an item by either.
FixMatchSubject filmItem(qint64 id)
{
    FixMatchSubject s;
    s.kind = FixMatchKind::movie;
    db::LibraryMovie f;
    f.id = id;
    f.filePath = QStringLiteral("/films/%1.mkv").arg(id);
    s.film = f;
    return s;
}

// What one scripted pass leaves behind, for the tests to compare. The bars are plain pointers into
// the screen's overlay, so they are read while that screen still exists.
struct PassRun {
    QList<qint64> left;
    QStringList opened;  // "<index>/<count>" of each dialog
    QList<NoticeBar*> bars;
    bool reidentified = false;
    QStringList sent;
};

// Answers: F fixed, C marked correct, W fixed with a warning, S skipped,
// X closed; a G at a place makes that item gone before its dialog.
PassRun runPass(QWidget* screen, const QString& answers)
{
    // One item for each letter of the script, G included, so an item's id is its place in the
    // script plus one: in "FGF" the item that is gone has id 2.
    QList<FixMatchSubject> items;
    for (int i = 0; i < answers.size(); ++i)
        items << filmItem(i + 1);
    PassRun run;
    FixPassLinks links;
    // The place in the script is held by a shared pointer, so a copy of the open callback goes on
    // from where the last dialog stopped instead of starting over.
    auto answer = std::make_shared<int>(0);
    // An item that is gone gets no dialog and so uses up no answer. "FGC" becomes "FC"; with the G
    // left in, the dialog of the third item would read G instead of C.
    const QString script = QString(answers).remove(u'G');
    links.open = [&run, answer, script](QWidget*, FixMatchSubject item) -> QCoro::Task<std::optional<FixMatchOutcome>> {
        // An item that carries no walk position is written down as "0/0", which is what the
        // single-item run below expects.
        run.opened << QString::number(item.walkIndex.value_or(0)) + u'/' + QString::number(item.walkCount.value_or(0));
        const QChar a = script.at((*answer)++);
        // No outcome at all stands for a closed dialog, which is different from a skip: the pass
        // ends here and the later letters of the script are not read.
        if (a == u'X')
            co_return std::nullopt;
        FixMatchOutcome o;
        // F sets none of these three flags, which is what a plain fix looks like. W sets only the
        // warning, so it still counts as fixed: "WS" reports "Fixed 1, skipped 1."
        o.skipped = a == u'S';
        o.markedCorrect = a == u'C';
        o.warning = a == u'W';
        o.message = QStringLiteral("Outcome of ") + QString::number(item.film->id);
        o.pathsToQueue = {item.film->filePath};
        o.reidentifyLibrary = a == u'F';
        co_return o;
    };
    links.notices.reidentifyLibrary = [&run] { run.reidentified = true; };
    links.notices.sendToSortbay = [&run](QWidget*, QStringList paths) { run.sent = paths; };
    // Gets the item's index in the full list, so it reads the answers with the G still in them,
    // unlike the script above. An empty result tells the pass that the item has left the library.
    const std::function<std::optional<FixMatchSubject>(int)> refresh =
        [items, answers](int i) -> std::optional<FixMatchSubject> {
        if (answers.at(i) == u'G')
            return std::nullopt;
        return items[i];
    };
    const QList<FixMatchSubject> left = test::await(fixMatchesOneByOne(links, screen, items, refresh));
    for (const FixMatchSubject& s : left)
        run.left << s.film->id;
    // The screen may have no overlay if nothing was reported. The bars then stay empty, which is
    // what the case that closes the first dialog checks for.
    if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
        run.bars = overlay->bars();
    return run;
}

// Joins the bar's label texts with "|", leaving out its title and blank labels, so the details can
// be searched for without knowing which label holds them.
QString textOf(NoticeBar* bar)
{
    QStringList out;
    for (QLabel* l : bar->findChildren<QLabel*>())
        if (l->text() != bar->title() && !l->text().isEmpty())
            out << l->text();
    return out.join(u'|');
}

TEST(FixPass, WhatStaysSelectedAndWhatTheReportSays)
{
    // The item whose dialog was closed counts as not reached: "FFXFF" leaves ids 3, 4 and 5 and
    // says 3 are still to go. Skipped items are counted apart, so "SXF" keeps three ids but
    // reports 1 skipped and 2 to go. Among the reported cases, a pass with nothing fixed is Info,
    // one with a fix is Success, and a warning outranks both.
    struct Case {
        const char* name;
        QString answers;
        QList<qint64> left;
        const char* title;  // empty: no report
        const char* details;
        NoticeSeverity severity;
    } cases[] = {
        {"closing the first of five reports nothing", "XFFFF", {1, 2, 3, 4, 5}, "", "", NoticeSeverity::Success},
        {"two skipped, one fixed",
         "SSF",
         {1, 2},
         "Fixed 1, skipped 2.",
         "What you skipped stays selected for another pass.",
         NoticeSeverity::Success},
        {"stopped at the third of five after two fixes",
         "FFXFF",
         {3, 4, 5},
         "Fixed 2. Stopped with 3 still to go.",
         "What you did not reach stays selected for another pass.",
         NoticeSeverity::Success},
        {"skipped and stopped",
         "SXF",
         {1, 2, 3},
         "Fixed 0, skipped 1. Stopped with 2 still to go.",
         "What you skipped or did not reach stays selected for another pass.",
         NoticeSeverity::Info},
        {"one gone", "FGF", {}, "Fixed 2. 1 was no longer in the library.", "", NoticeSeverity::Success},
        {"all marked correct", "CC", {}, "Fixed 0, marked 2 as correct.", "", NoticeSeverity::Info},
        {"a warning leads the details",
         "WS",
         {2},
         "Fixed 1, skipped 1.",
         "Outcome of 1\nWhat you skipped stays selected for another pass.",
         NoticeSeverity::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so that a bar left by the case before cannot be counted as
        // this one's report.
        QWidget screen;
        screen.resize(800, 600);
        screen.show();
        const PassRun run = runPass(&screen, c.answers);
        EXPECT_EQ(run.left, c.left);
        if (QString::fromUtf8(c.title).isEmpty()) {
            EXPECT_TRUE(run.bars.isEmpty());
            continue;
        }
        // Has to be an assertion that ends the test, because the lines after it index the first
        // bar.
        ASSERT_EQ(run.bars.size(), 1) << "one report for the whole pass";
        EXPECT_EQ(run.bars[0]->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(run.bars[0]->severity(), c.severity);
        if (!QString::fromUtf8(c.details).isEmpty()) {
            EXPECT_TRUE(textOf(run.bars[0]).contains(QString::fromUtf8(c.details)))
                << textOf(run.bars[0]).toStdString();
        }
    }
}

TEST(FixPass, DialogsCountThePassAndItsFilesCanGoToTheSortbay)
{
    QWidget screen;
    screen.resize(800, 600);
    screen.show();
    const PassRun run = runPass(&screen, QStringLiteral("FGC"));
    // The item that is gone keeps its place in the count: the second dialog to open says 3/3, not
    // 2/2 or 2/3.
    EXPECT_EQ(run.opened, QStringList({QStringLiteral("1/3"), QStringLiteral("3/3")}));
    EXPECT_TRUE(run.reidentified);
    ASSERT_EQ(run.bars.size(), 1);
    // The button belongs to the report of the whole pass, so one click sends the paths gathered
    // from the outcomes of items 1 and 3. Item 2 had no dialog and adds no path.
    auto* send = run.bars[0]->findChild<QAbstractButton*>(QStringLiteral("fixMatchSendToSortbay"));
    ASSERT_TRUE(send);
    send->click();
    EXPECT_EQ(run.sent, QStringList({QStringLiteral("/films/1.mkv"), QStringLiteral("/films/3.mkv")}));

    // A single item: its own outcome, not the summary, and no position.
    QWidget alone;
    alone.resize(800, 600);
    alone.show();
    const PassRun one = runPass(&alone, QStringLiteral("W"));
    EXPECT_EQ(one.opened, QStringList({QStringLiteral("0/0")}));
    ASSERT_EQ(one.bars.size(), 1);
    // With one item the outcome's own message becomes the title, where a summary would have said
    // "Fixed 1."
    EXPECT_EQ(one.bars[0]->title(), QStringLiteral("Outcome of 1"));
    EXPECT_EQ(one.bars[0]->severity(), NoticeSeverity::Warning);
}

// A show sent back to the Sortbay: its queue is looked up at once and the
// notice leads there; "Open Sortbay" closes the notice.
TEST(FixPass, FilesQueuedInTheSortbayStartItsLookupAndOfferToOpenIt)
{
    QWidget screen;
    screen.resize(800, 600);
    screen.show();
    int enriched = 0;
    QList<QWidget*> openedOver;
    FixMatchNoticeLinks links;
    links.enrichQueue = [&enriched] { ++enriched; };
    links.openSortbay = [&openedOver](QWidget* over) { openedOver << over; };
    // Set although it does nothing, so that the missing send button below is not merely due to a
    // missing link. The second notice uses the same links and does show the button, as it has a
    // path to send.
    links.sendToSortbay = [](QWidget*, QStringList) {};
    reportFixOutcome(&screen, NoticeSeverity::Success, QStringLiteral("Sent 3 files to the Sortbay"), QString(), {},
                     false, links, true);
    EXPECT_EQ(enriched, 1);
    NoticeOverlay* overlay = NoticeOverlay::of(&screen);
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->bars().size(), 1);
    // Opening the Sortbay closes the notice, which may delete the bar. The guarded pointer turns
    // null then, so the wait at the end can still test it.
    QPointer<NoticeBar> bar = overlay->bars().front();
    EXPECT_FALSE(bar->findChild<QAbstractButton*>(QStringLiteral("fixMatchSendToSortbay")));
    auto* open = bar->findChild<QAbstractButton*>(QStringLiteral("fixMatchOpenSortbay"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open Sortbay"));
    open->click();
    EXPECT_EQ(openedOver, QList<QWidget*>{&screen});
    // The notice need not vanish within the click itself. Either sign will do: the bar is deleted,
    // or the overlay no longer lists it.
    QTRY_VERIFY_WITH_TIMEOUT(!bar || overlay->bars().isEmpty(), 5000);

    // Nothing queued: neither the lookup nor the way there.
    QWidget other;
    other.resize(800, 600);
    other.show();
    reportFixOutcome(&other, NoticeSeverity::Success, QStringLiteral("Matched"), QString(),
                     {QStringLiteral("/tv/a.mkv")}, false, links, false);
    // The counter is shared with the first report, so staying at 1 means this second report
    // started no lookup.
    EXPECT_EQ(enriched, 1);
    ASSERT_TRUE(NoticeOverlay::of(&other));
    NoticeBar* plain = NoticeOverlay::of(&other)->bars().front();
    EXPECT_TRUE(plain->findChild<QAbstractButton*>(QStringLiteral("fixMatchSendToSortbay")));
    EXPECT_FALSE(plain->findChild<QAbstractButton*>(QStringLiteral("fixMatchOpenSortbay")));
}

TEST(FixPass, SummarySentences)
{
    // The fixed count is written even when it is 0, while the other parts drop out at 0. The gone
    // items also change the verb: "1 was" but "2 were".
    struct Case {
        int fixed, correct, skipped, left, gone;
        QString text;
    } cases[] = {
        {3, 0, 0, 0, 0, "Fixed 3."},
        {0, 2, 1, 0, 0, "Fixed 0, marked 2 as correct, skipped 1."},
        {1, 0, 0, 4, 1, "Fixed 1. Stopped with 4 still to go. 1 was no longer in the library."},
        {2, 0, 0, 0, 2, "Fixed 2. 2 were no longer in the library."},
    };
    // The function takes correct before fixed and gone before skipped, which is not the order of
    // the fields above. All five are integers, so a swapped pair would still compile and show up
    // only as a wrong sentence.
    for (const Case& c : cases)
        EXPECT_EQ(fixPassSummary(c.correct, c.fixed, c.gone, c.skipped, c.left), c.text) << c.text.toStdString();
}

}  // namespace
