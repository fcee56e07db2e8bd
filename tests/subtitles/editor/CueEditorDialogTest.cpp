// SPDX-License-Identifier: GPL-3.0-or-later
// The "Edit & align" dialog without a player: the cue list and its pane,
// the offset controls, following the playhead, and saving with and without
// approval, including a save that fails.

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "media/player/PelPlayerController.h"
#include "subtitles/editor/ui/CueEditorDialog.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

db::SubtitleReviewItem editorItem(int cues = 3)
{
    db::SubtitleReviewItem item;
    item.id = 7;
    item.videoPath = QStringLiteral("/m/film.mkv");
    item.videoFileName = QStringLiteral("film.mkv");
    item.format = QStringLiteral("SRT");
    item.language = QStringLiteral("en");
    item.status = QStringLiteral("Pending");
    item.timeshiftOffset = 2.0;
    QString text;
    // The first arg call fills both places of %1, the cue number; the second fills the start and
    // end together.
    for (int i = 0; i < cues; ++i)
        text += QStringLiteral("%1\n%2 --> %3\nLine %1\n\n")
                    .arg(i + 1)
                    .arg(srtCueTimestamp(qint64(i) * 4000 + 1000), srtCueTimestamp(qint64(i) * 4000 + 3000));
    item.subtitleContent = text;
    return item;
}

// The write functions hold a pointer to this fixture, so it must outlive the dialog; the tests
// declare it first. failApprove is read when the approval runs, so it may still be changed after
// make.
struct EditorFixture {
    QList<db::SubtitleReviewItem> saved;
    QList<qint64> approved;
    bool failApprove = false;

    std::unique_ptr<CueEditorDialog> make(db::SubtitleReviewItem item = editorItem())
    {
        CueEditorWrites s;
        s.save = [this](db::SubtitleReviewItem row) -> QCoro::Task<> {
            saved << row;
            co_return;
        };
        s.approve = [this](qint64 id) -> QCoro::Task<std::optional<SubtitleApprovalResult>> {
            // Recorded before the possible throw, so a failed approval counts as tried.
            approved << id;
            if (failApprove)
                throw PelError(QStringLiteral("folder is read-only"));
            co_return SubtitleApprovalResult{QStringLiteral("/m/film.en.srt"), std::nullopt, false, false};
        };
        return std::make_unique<CueEditorDialog>(item, CueEditorServices{}, s);
    }
};

TEST(CueEditorDialog, EditsReachTheSavedSubtitle)
{
    EditorFixture f;
    auto d = f.make();
    d->show();
    EXPECT_EQ(d->cueCount()->text(), "Cues (3)");
    EXPECT_EQ(d->model()->rowCount(), 3);
    // The second cue: a new text and a later end.
    d->selectCue(1);
    d->textBox()->setPlainText(QStringLiteral("  Changed line  "));
    d->outField()->setText(QStringLiteral("00:07.500"));
    // Setting the text in code does not emit editingFinished, so the signal is sent by hand as if
    // the user had left the field.
    emit d->outField()->editingFinished();
    EXPECT_DOUBLE_EQ(d->state().cues()[1].end, 7.5);
    // Offsets: a step and a typed value.
    d->state().setEditorOffset(0);
    d->offsetField()->setText(QStringLiteral("-0.5"));
    emit d->offsetField()->editingFinished();
    EXPECT_DOUBLE_EQ(d->state().offset(), -0.5);

    test::await(d->saveCueEdits(false));
    ASSERT_EQ(f.saved.size(), 1);
    const db::SubtitleReviewItem& row = f.saved.front();
    EXPECT_EQ(row.id, 7);
    EXPECT_EQ(row.format, "srt");
    EXPECT_FALSE(row.timeshiftOffset);  // the offset is in the times now
    // The offset of -0.5 is worked into the times: the start 5.0 becomes 4.5 and the edited end
    // 7.5 becomes 7.0. The spaces around the typed text are gone.
    EXPECT_TRUE(row.subtitleContent.contains(QStringLiteral("00:00:04,500 --> 00:00:07,000\nChanged line\n")))
        << row.subtitleContent.toStdString();
    EXPECT_TRUE(row.subtitleContent.startsWith(QStringLiteral("1\n00:00:00,500 --> 00:00:02,500\nLine 1")));
    EXPECT_FALSE(row.subtitleContent.endsWith(u'\n'));
    EXPECT_TRUE(f.approved.isEmpty());
    // The outcome is optional: false means saved without approval, true saved and approved, and
    // empty that the dialog has not finished.
    EXPECT_EQ(d->outcome(), false);
    EXPECT_FALSE(d->isVisible());
}

TEST(CueEditorDialog, SaveAndApproveAndAFailingApproval)
{
    {
        EditorFixture f;
        auto d = f.make();
        d->show();
        test::await(d->saveCueEdits(true));
        EXPECT_EQ(f.approved, QList<qint64>{7});
        EXPECT_EQ(d->outcome(), true);
    }
    EditorFixture f;
    f.failApprove = true;
    auto d = f.make();
    d->show();
    test::await(d->saveCueEdits(true));
    EXPECT_EQ(f.saved.size(), 1);  // the row already holds the new text
    // After the failure the dialog stays open and usable, so the edits are not lost and saving can
    // be tried again.
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->busy());
    EXPECT_TRUE(d->saveButton()->isEnabled());
    EXPECT_FALSE(d->outcome());
    QStringList titles;
    if (NoticeOverlay* overlay = ScreenNotices(d.get(), ScreenNotices::Host::Own).overlay())
        for (NoticeBar* bar : overlay->bars())
            titles << bar->title();
    EXPECT_TRUE(titles.contains("Could not save your subtitle edits"));
}

TEST(CueEditorDialog, ThePlayheadPicksTheCurrentCue)
{
    EditorFixture f;
    auto d = f.make();
    d->show();
    // Without this the item's offset of 2.0 would shift the cues against the times below.
    d->state().setEditorOffset(0);
    struct Case {
        double seconds;
        int cue;
        const char* overlay;
    };
    // 3.5 falls in the pause between the first cue's end at 3 and the second's start at 5, so
    // there is no current cue and the overlay is empty.
    const Case cases[] = {{1.5, 0, "Line 1"}, {3.5, -1, ""}, {5.0, 1, "Line 2"}, {9.9, 2, "Line 3"}};
    for (const Case& c : cases) {
        // The player counts in microseconds: 1.5 s is 1500000.
        d->player().setPosition(qint64(c.seconds * 1e6));
        EXPECT_EQ(d->state().currentCue(), c.cue) << c.seconds;
        EXPECT_EQ(d->overlayText()->text(), QString::fromUtf8(c.overlay)) << c.seconds;
    }
}

TEST(CueEditorDialog, AUserScrollStopsFollowing)
{
    EditorFixture f;
    // So many cues can't fit into the window, which gives the scroll bar a range to move in.
    auto d = f.make(editorItem(400));
    d->resize(900, 700);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    EXPECT_TRUE(d->following());
    EXPECT_EQ(d->followButton()->text(), "Following video");
    d->list()->verticalScrollBar()->setValue(d->list()->verticalScrollBar()->maximum() / 2);
    // The dialog may notice the scroll later than the call, so the change is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->following(); }, 5000));
    EXPECT_EQ(d->followButton()->text(), "Follow video");
    d->followButton()->click();
    EXPECT_TRUE(d->following());
    EXPECT_EQ(d->followButton()->text(), "Following video");
}

TEST(CueEditorDialog, FixCommonProblemsAsksFirst)
{
    const auto titles = [](CueEditorDialog& d) {
        QStringList out;
        if (NoticeOverlay* overlay = ScreenNotices(&d, ScreenNotices::Host::Own).overlay())
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    };
    EditorFixture f;
    int silencePasses = 0;
    {
        // Clean cues: nothing to fix, no question.
        CueEditorServices s;
        s.detectSilences = [&](QString) -> QCoro::Task<QList<Silence>> {
            ++silencePasses;
            co_return QList<Silence>{};
        };
        CueEditorDialog d(editorItem(), s, CueEditorWrites{});
        int asked = 0;
        // Takes the place of the question on screen and counts how often it is asked; the answer
        // is what the coroutine returns.
        d.askOverride = [&](QString) -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        d.show();
        test::await(d.fixCommonProblems());
        // The silences are looked up even for cues that turn out to need no fix.
        EXPECT_EQ(silencePasses, 1);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(titles(d).contains("Nothing to fix"));
    }
    db::SubtitleReviewItem item = editorItem(2);
    // A third cue with a phrase the pass treats as invented, set well apart from the other two,
    // which end at 7 s.
    item.subtitleContent += QStringLiteral("3\n00:00:20,000 --> 00:00:22,000\nThanks for watching\n");
    for (const bool agree : {false, true}) {
        CueEditorServices s;
        s.detectSilences = [](QString) -> QCoro::Task<QList<Silence>> {
            throw PelError(QStringLiteral("no audio"));  // the pass still runs without silences
            // Never reached, but a co_return makes the lambda a coroutine, so the error arrives
            // through the awaited task and not from the call itself.
            co_return QList<Silence>{};
        };
        CueEditorDialog d(item, s, CueEditorWrites{});
        QString question;
        d.askOverride = [&](QString text) -> QCoro::Task<bool> {
            question = text;
            co_return agree;
        };
        d.show();
        test::await(d.fixCommonProblems());
        EXPECT_TRUE(question.contains(QStringLiteral("- 1 invented cue removed"))) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("\"Thanks for watching\""))) << question.toStdString();
        // The cue goes only after a yes. A no leaves the three cues as they were and shows no
        // success notice.
        EXPECT_EQ(d.state().cues().size(), agree ? 2 : 3);
        EXPECT_EQ(titles(d).contains("Fixed 1 thing"), agree);
        EXPECT_FALSE(d.busy());
    }
}

TEST(CueEditorDialog, NoCues)
{
    EditorFixture f;
    db::SubtitleReviewItem item = editorItem(0);
    // Text that can't be read as a subtitle gives an empty cue list, and the dialog still opens.
    item.subtitleContent = QStringLiteral("not a subtitle");
    auto d = f.make(item);
    d->show();
    EXPECT_EQ(d->cueCount()->text(), "Cues (0)");
    EXPECT_FALSE(d->followButton()->isEnabled());
    EXPECT_FALSE(d->list()->isVisible());
}

}  // namespace
}  // namespace pel
