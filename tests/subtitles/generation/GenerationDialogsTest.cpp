// SPDX-License-Identifier: GPL-3.0-or-later
// The generation dialog's choices and notices, and the jobs panel's actions.

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "subtitles/generation/GenerationChoices.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/generation/ui/SingleSubtitleDialog.h"
#include "subtitles/generation/ui/SubtitleJobsDialog.h"
#include "subtitles/generation/ui/SpeechModelPicker.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTimer>

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the wording and choices behind the generation dialogs, then the dialogs themselves as
// live widgets. The text tests call plain functions with tables of input. SingleSubtitleDialog
// receives its preferences, model list and checks through links that the tests fill with lambdas;
// its opening may finish later, so the tests wait for openingFinished before they read its
// choices. SubtitleJobsDialog is given entries through showState, and the tests read the outcome
// from its buttons, its model's roles and its tooltips.
TEST(GenerationChoicesTexts, ExistingSubtitlesNotice)
{
    struct Case {
        QStringList names;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {{"a.srt"},
         "This file already has a subtitle",
         "a.srt. The new subtitle is saved beside it under its own name, so nothing you have is replaced."},
        {{"a", "b", "c"},
         "This file already has 3 subtitles",
         "a, b, c. The new subtitle is saved beside them under its own name, so nothing you have is replaced."},
        {{"a", "b", "c", "d"},
         "This file already has 4 subtitles",
         "a, b, c and 1 more. The new subtitle is saved beside them under its own name, so nothing you have is "
         "replaced."},
        {{"a", "b", "c", "d", "e"},
         "This file already has 5 subtitles",
         "a, b, c and 2 more. The new subtitle is saved beside them under its own name, so nothing you have is "
         "replaced."},
    };
    for (const Case& c : cases) {
        const GenerationNotice n = existingSubtitlesNotice(c.names);
        EXPECT_EQ(n.title, QString::fromUtf8(c.title));
        EXPECT_EQ(n.text, QString::fromUtf8(c.text));
    }
}

TEST(GenerationChoicesTexts, ReadinessAndRequests)
{
    struct Case {
        GenerationReadiness readiness;
        const char* title;  // none: ready
    };
    // In these cases the first flag decides whether there is a warning: both rows where it is true
    // expect none. Where it is false, the second flag picks the text, the model notice when false
    // and the FFmpeg notice when true.
    const Case cases[] = {
        {{false, false, false}, "AI model not downloaded"},
        {{true, false, true}, nullptr},
        {{false, true, true}, "FFmpeg is needed to generate"},
        {{true, true, false}, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<GenerationNotice> w = readinessWarning(c.readiness);
        EXPECT_EQ(w.has_value(), c.title != nullptr);
        // Both sides are checked so that a mismatch is reported by the line above and not by
        // reading an empty optional.
        if (w && c.title) {
            EXPECT_EQ(w->title, QString::fromUtf8(c.title));
        }
    }
    const SubtitleGenRequest automatic = singleGenerationRequest(4, "/v/a.mkv", "A", GenerationChoices{});
    EXPECT_EQ(automatic.languageCode, QStringLiteral("auto"));
    EXPECT_EQ(automatic.languageLabel, QStringLiteral("Auto-detect"));
    // With translation on, the code stays the spoken language, ja, while the label names the
    // language of the finished subtitle, English.
    const SubtitleGenRequest japanese =
        singleGenerationRequest(4, "/v/a.mkv", "A", GenerationChoices{QStringLiteral("ja"), true, std::nullopt});
    EXPECT_EQ(japanese.languageCode, QStringLiteral("ja"));
    EXPECT_EQ(japanese.languageLabel, QStringLiteral("English"));
    EXPECT_TRUE(japanese.translateToEnglish);

    SubtitleGenSettings settings;
    // The default model is taken while no last used one is stored. Once a last used model is
    // stored that is not offered, the result is no model at all, even though the default is still
    // on offer.
    settings.defaultModelProfileId = QStringLiteral("small");
    EXPECT_EQ(GenerationChoices::fromSettings(settings, {"small", "large"}).profileId, QStringLiteral("small"));
    settings.lastUsedModelProfileId = QStringLiteral("gone");
    EXPECT_FALSE(GenerationChoices::fromSettings(settings, {"small", "large"}).profileId);
}

TEST(GenerationChoicesTexts, SubtitlesBesideTheVideo)
{
    test::TempDir dir;
    const QString video = dir.write("Show.S01E02.mkv", "v");
    // A subtitle belongs to the video when its name starts with the video's base name and its
    // extension is a subtitle format. That leaves out the E03 file and the .nfo. The result holds
    // bare file names in sorted order, so de comes before en.
    dir.write("Show.S01E02.en.srt");
    dir.write("Show.S01E02.de.ass");
    dir.write("Show.S01E03.en.srt");
    dir.write("Show.S01E02.nfo");
    EXPECT_EQ(subtitleFilesBeside(video), (QStringList{"Show.S01E02.de.ass", "Show.S01E02.en.srt"}));
}

ModelProfile profile(const char* id)
{
    // The id doubles as the display name, so a test needs to state just one string.
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QString::fromUtf8(id);
    return p;
}

TEST(SingleSubtitleDialogTest, OpensWithTheSavedChoicesAndTheNotices)
{
    test::TempDir dir;
    const QString video = dir.write("Film.mkv", "v");
    dir.write("Film.en.srt");
    // The links hold a pointer to these preferences, so they are declared before the dialog and
    // outlive it.
    MemoryPreferences prefs;
    prefs.values.insert(tessalykeys::defaultLanguage.name(), QStringLiteral("de"));
    prefs.values.insert(tessalykeys::defaultModel.name(), QStringLiteral("large"));
    SingleSubtitleDialogLinks links;
    links.preferences = &prefs;
    links.profiles = [] { return QList<ModelProfile>{profile("small"), profile("large")}; };
    // The check answers on a later turn of the loop, as a real one does: a
    // folder listing that finished at once let the whole opening run inside
    // the constructor.
    links.readiness = []() -> QCoro::Task<GenerationReadiness> {
        // The lambda captures nothing, which matters for a coroutine: captures live in the lambda
        // object, not in the coroutine's frame, and could be gone when it resumes after the sleep.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return GenerationReadiness{false, false, false};
    };
    links.engineLibrariesPresent = [] { return false; };
    SingleSubtitleDialog dialog(links, 4, video, QStringLiteral("Film"), false);
    // Read straight after construction, before the event loop has run, this is the state a user
    // sees while the checks are pending. The button must be off until they answer.
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    QSignalSpy opened(&dialog, &SingleSubtitleDialog::openingFinished);
    // The spy can be attached only after the constructor returns, so an opening that finished
    // inside it would leave no signal to wait for. Asking openingDone first avoids a wait that
    // would end in a time-out.
    if (!dialog.openingDone()) {
        ASSERT_TRUE(opened.wait(5000));
    }
    EXPECT_EQ(dialog.choices().language, QStringLiteral("de"));
    EXPECT_EQ(dialog.choices().profileId, QStringLiteral("large"));
    // The stored code de must select the matching entry in the box, not just be kept in the
    // choices.
    EXPECT_EQ(dialog.languageBox()->currentText(), QStringLiteral("German"));
    ASSERT_TRUE(dialog.picker()->message());
    EXPECT_EQ(dialog.picker()->message()->text(),
              QStringLiteral("No speech-recognition model is installed yet, so there is nothing to generate with."));
    ASSERT_TRUE(dialog.existingNotice());
    EXPECT_EQ(dialog.existingNotice()->title(), QStringLiteral("This file already has a subtitle"));
    // The notices are separate widgets, and several can be up together: the existing subtitle, the
    // missing model and the missing engine libraries are reported side by side. ASSERT stops the
    // test before a null notice is read.
    ASSERT_TRUE(dialog.readinessNotice());
    EXPECT_EQ(dialog.readinessNotice()->title(), QStringLiteral("AI model not downloaded"));
    EXPECT_TRUE(dialog.engineNotice());
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Start generating"));
    // The text has changed from the checking state, but the button stays disabled, because the
    // readiness check reported that generation cannot run.
    EXPECT_FALSE(dialog.startButton()->isEnabled());
}

TEST(SingleSubtitleDialogTest, WithoutSavedChoicesTheModelForThisComputerIsChosen)
{
    test::TempDir dir;
    const QString video = dir.write("Film.mkv", "v");
    MemoryPreferences prefs;
    // The last used model is not among the profiles, while the default, whisper-tiny, is. A plain
    // fallback would therefore pick whisper-tiny, and the expected whisper-small shows that the
    // choice is made another way.
    prefs.values.insert(tessalykeys::lastUsedModel.name(), QStringLiteral("gone"));
    prefs.values.insert(tessalykeys::defaultModel.name(), QStringLiteral("whisper-tiny"));
    SingleSubtitleDialogLinks links;
    links.preferences = &prefs;
    links.profiles = [] { return QList<ModelProfile>{profile("whisper-tiny"), profile("whisper-small")}; };
    // This coroutine returns without suspending, so the opening may be complete before the
    // constructor returns; the openingDone test below covers that case.
    links.outlook = []() -> QCoro::Task<SpeechOutlook> { co_return SpeechOutlook{}; };
    SingleSubtitleDialog dialog(links, 4, video, QStringLiteral("Film"), false);
    QSignalSpy opened(&dialog, &SingleSubtitleDialog::openingFinished);
    if (!dialog.openingDone()) {
        ASSERT_TRUE(opened.wait(5000));
    }
    // A remembered model no longer offered does not fall back to the default.
    EXPECT_EQ(dialog.choices().profileId, QStringLiteral("whisper-small"));
}

SubtitleGenQueueEntry entry(const char* key, SubtitleGenRunStatus status)
{
    SubtitleGenQueueEntry e;
    e.key = QString::fromUtf8(key);
    // The label is fixed because the row texts checked further down begin with it.
    e.request.label = QStringLiteral("Film");
    e.status = status;
    return e;
}

TEST(SubtitleJobsDialogTest, ActionsFollowTheEntries)
{
    using S = SubtitleGenRunStatus;
    SubtitleJobsDialog dialog(nullptr);
    // isHidden tells whether a widget was hidden explicitly. The dialog is not shown in this test,
    // so isVisible would be false for its children whatever their state.
    EXPECT_FALSE(dialog.emptyLabel()->isHidden());
    EXPECT_EQ(dialog.emptyLabel()->text(), QStringLiteral("No subtitle generation jobs are running."));
    EXPECT_TRUE(dialog.clearButton()->isHidden());
    EXPECT_TRUE(dialog.cancelAllButton()->isHidden());
    EXPECT_FALSE(dialog.closeButton()->isHidden());

    // One job still runs, so the clear button speaks of stopped jobs and cancelling is offered.
    // When both have ended below, the text becomes "Clear finished" and the cancel button goes
    // away.
    dialog.showState({entry("r0", S::running), entry("r1", S::failed)});
    EXPECT_TRUE(dialog.emptyLabel()->isHidden());
    EXPECT_FALSE(dialog.clearButton()->isHidden());
    EXPECT_EQ(dialog.clearButton()->text(), QStringLiteral("Clear stopped"));
    EXPECT_FALSE(dialog.cancelAllButton()->isHidden());

    dialog.showState({entry("r0", S::completed), entry("r1", S::failed)});
    EXPECT_EQ(dialog.clearButton()->text(), QStringLiteral("Clear finished"));
    EXPECT_TRUE(dialog.cancelAllButton()->isHidden());

    SubtitleGenQueueEntry asked = entry("r2", S::running);
    // A cancel request does not change the status: the job is still running until its current step
    // ends. The panel must look at this flag too, or it would offer to cancel the same job twice.
    asked.cancelRequested = true;
    dialog.showState({asked});
    EXPECT_TRUE(dialog.cancelAllButton()->isHidden());
    EXPECT_EQ(jobStatusText(asked, QDateTime::currentDateTime()),
              QStringLiteral("Cancelling… stops when the step it is on ends. Nothing is saved."));
    EXPECT_FALSE(dialog.model()->index(0).data(SubtitleJobsModel::CancellableRole).toBool());
}

// The rows' times are redrawn each second only while a job is unfinished; a
// completed job keeps the time it took.
TEST(SubtitleJobsDialogTest, RowsStopTickingOnceEveryJobHasFinished)
{
    using S = SubtitleGenRunStatus;
    SubtitleJobsDialog dialog(nullptr);
    EXPECT_FALSE(dialog.ticking());
    // The start lies ten minutes back on purpose. The job ends 75 s after it by the time passed to
    // applyRunEvent, so the row must say 1:15; a duration measured up to now would show about ten
    // minutes.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    SubtitleGenQueueEntry running = entry("r0", S::queued);
    SubtitleGenEvent started;
    started.kind = SubtitleGenEvent::Kind::jobStarted;
    started.number = 4;
    // applyRunEvent returns the changed entry and takes the time as an argument, so the test
    // decides when things happen without waiting.
    running = applyRunEvent(running, started, start);
    // The failed entry beside the running one shows that a single unfinished job is enough to keep
    // the rows ticking.
    dialog.showState({running, entry("r1", S::failed)});
    EXPECT_TRUE(dialog.ticking());
    SubtitleGenEvent done;
    done.kind = SubtitleGenEvent::Kind::jobCompleted;
    const SubtitleGenQueueEntry completed = applyRunEvent(running, done, start.addSecs(75));
    dialog.showState({completed, entry("r1", S::failed)});
    EXPECT_FALSE(dialog.ticking());
    EXPECT_EQ(dialog.model()->index(0).data(SubtitleJobsModel::StatusTextRole).toString(),
              QStringLiteral("Completed in 1:15"));
}

TEST(SubtitleJobsDialogTest, RowsShowTheJobsFileLanguageChipAndError)
{
    using S = SubtitleGenRunStatus;
    SubtitleJobsDialog dialog(nullptr);
    SubtitleGenQueueEntry failed = entry("r0", S::failed);
    failed.request.languageLabel = QStringLiteral("English");
    failed.message = QStringLiteral("load_model: bad");
    SubtitleGenQueueEntry running = entry("r1", S::running);
    running.request.languageLabel = QStringLiteral("Auto");
    // One chunk of four done gives the fraction 0.25 read below.
    running.totalChunks = 4;
    running.chunksDone = 1;
    dialog.showState({failed, running});
    const QModelIndex f = dialog.model()->index(0);
    EXPECT_EQ(f.data(Qt::DisplayRole).toString(), QStringLiteral("Film  →  English"));
    EXPECT_EQ(f.data(SubtitleJobsModel::ChipLabelRole).toString(), QStringLiteral("Failed"));
    EXPECT_EQ(f.data(SubtitleJobsModel::ErrorRole).toString(), QStringLiteral("load_model: bad"));
    // A finished job shows no progress bar.
    EXPECT_FALSE(f.data(SubtitleJobsModel::FractionRole).isValid());
    const QModelIndex r = dialog.model()->index(1);
    EXPECT_DOUBLE_EQ(r.data(SubtitleJobsModel::FractionRole).toDouble(), 0.25);
    // An invalid QVariant, not an empty string, is how the model says that a row has no error to
    // draw.
    EXPECT_FALSE(r.data(SubtitleJobsModel::ErrorRole).isValid());
}

TEST(SubtitleJobsDialogTest, ARowsWholeMessageIsItsTooltipWhereTheRowCutsIt)
{
    using S = SubtitleGenRunStatus;
    SubtitleJobsDialog dialog(nullptr);
    const QString message = QStringLiteral(
        "load model: The subtitle engine libraries are missing or failed to load, so generation would produce "
        "placeholder output. Reinstall the app or restore the whisper/ggml libraries next to the executable.");
    SubtitleGenQueueEntry failed = entry("r0", S::failed);
    failed.message = message;
    dialog.showState({failed, entry("r1", S::running)});
    // Even at its greatest width the dialog cannot fit this message on the row, so the text is cut
    // and the tooltip has to carry it in full.
    dialog.resize(SubtitleJobsDialog::kMaxWidth, 400);
    // Showing the dialog gives the list its real size; the row rectangles used next depend on that
    // layout.
    dialog.show();
    const QRect first = dialog.list()->visualRect(dialog.model()->index(0));
    const QRect second = dialog.list()->visualRect(dialog.model()->index(1));
    // An empty rectangle would mean the row was not laid out, and the points derived from it would
    // test nothing.
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(dialog.toolTipAt(first.center()), message);
    // The tooltip depends on the position inside a row: over the cancel area it names the action,
    // while near the left edge of a row without a message it is empty.
    EXPECT_EQ(dialog.toolTipAt(SubtitleJobDelegate::cancelRect(second).center()), QStringLiteral("Cancel this job"));
    EXPECT_EQ(dialog.toolTipAt(QPoint(second.left() + 20, second.center().y())), QString());
}

TEST(SubtitleJobsDialogTest, ManyRowsStayWithinTheListsWidth)
{
    using S = SubtitleGenRunStatus;
    SubtitleJobsDialog dialog(nullptr);
    SubtitleGenQueueState state;
    // Twelve rows are more than a dialog 400 pixels high can show, which forces the vertical
    // scroll bar. The temporary byte array lives until the whole statement ends, and entry has
    // copied the key by then.
    for (int i = 0; i < 12; ++i)
        state.append(entry(QStringLiteral("r%1").arg(i).toLatin1().constData(), S::failed));
    dialog.showState(state);
    dialog.resize(SubtitleJobsDialog::kMaxWidth, 400);
    dialog.show();
    // The bar appears once layout events have run, so the test waits for it. It takes width from
    // the viewport, and rows measured before that could look narrow enough by mistake.
    QTRY_VERIFY(dialog.list()->verticalScrollBar()->isVisible());
    // QRect::right is the last column inside the rectangle, so a row that fills the viewport
    // exactly ends at its width minus 1.
    for (int row = 0; row < dialog.model()->rowCount(); ++row)
        EXPECT_LE(dialog.list()->visualRect(dialog.model()->index(row)).right(), dialog.list()->viewport()->width() - 1)
            << row;
    EXPECT_FALSE(dialog.list()->horizontalScrollBar()->isVisible());
}

}  // namespace
}  // namespace pel
