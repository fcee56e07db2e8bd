// SPDX-License-Identifier: GPL-3.0-or-later
// What "Detect ad breaks / intros" says: the scan waits for its first notice
// to go, then reports what it stored, or why it could not, while the screen
// that started it is open.
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "media/transcode/ui/AdBreakScan.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Drives scanForAdBreaks with a fake detector and reads the notices it leaves on the page.
// storedBreaks is that detector's result: a coroutine that returns a count, or throws so that the
// error surfaces where the task is awaited. The scan first posts an info notice and calls the
// detector once that notice has gone, whether by a click, by its time running out or by the page
// being deleted. The tests let the event loop run until the task is ready, then look at the bars
// on the overlay, which has to be installed before the scan starts.
QCoro::Task<int> storedBreaks(int found, bool fail)
{
    if (fail)
        throw PelError(QStringLiteral("database is locked"));
    co_return found;
}

// Gathers the texts shown in a notice so that a test can ask whether a sentence is among them.
// Labels that hold a picture or no text are left out, and elided labels get a search of their own,
// giving the text from their text() call.
QStringList labelTexts(QWidget* bar)
{
    QStringList out;
    for (QLabel* l : bar->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->pixmap().isNull())
            out << l->text();
    for (ElidedTextLabel* l : bar->findChildren<ElidedTextLabel*>())
        out << l->text();
    return out;
}

// Runs the whole sequence twice, with three segments found and with none, since the two differ in
// severity and title but share the explanation.
TEST(AdBreakScan, WaitsForItsNoticeThenSaysWhatItFound)
{
    // Zero has its own sentence, and one takes the singular.
    EXPECT_EQ(adBreakResultTitle(0), QStringLiteral("No ad breaks detected"));
    EXPECT_EQ(adBreakResultTitle(1), QStringLiteral("Detected 1 segment"));
    EXPECT_EQ(adBreakResultTitle(3), QStringLiteral("Detected 3 segments"));

    // Expected under both results, including the one that found nothing.
    const QString explain = QStringLiteral(
        "Shaded bars appear on the player seek surface and a \"Skip\" button shows up when the playhead enters a "
        "high-confidence segment.");
    struct Case {
        int found;
        NoticeSeverity severity;
        const char* title;
    };
    for (const Case& c : {Case{3, NoticeSeverity::Success, "Detected 3 segments"},
                          Case{0, NoticeSeverity::Warning, "No ad breaks detected"}}) {
        SCOPED_TRACE(c.title);
        QWidget page;
        page.resize(900, 600);
        NoticeOverlay* overlay = NoticeOverlay::install(&page);
        page.show();
        QStringList scanned;
        // A plain lambda that calls a coroutine: the count is copied into the coroutine's own
        // frame, so the task does not depend on the lambda staying alive. Recording the path shows
        // both when the detector ran and what it was given.
        const AdBreakDetect detect = [&scanned, c](QString path) {
            scanned << path;
            return storedBreaks(c.found, false);
        };
        // With 60000 ms the first notice cannot time out within the five-second wait below, so the
        // click must be what starts the scan.
        QCoro::Task<> scan = scanForAdBreaks(&page, detect, QStringLiteral("/lib/Show/S01E01.ts"), 60000);
        // Checked without running the event loop: the notice is already up when the call returns.
        ASSERT_EQ(overlay->bars().size(), 1);
        NoticeBar* intro = overlay->bars()[0];
        EXPECT_EQ(intro->severity(), NoticeSeverity::Info);
        EXPECT_EQ(intro->title(), QStringLiteral("Scanning for ad breaks…"));
        EXPECT_TRUE(labelTexts(intro).contains(
            QStringLiteral("Running blackdetect + silencedetect over the file. Takes ~10 s per minute of video on "
                           "modern hardware.")));
        EXPECT_EQ(intro->closeButton()->toolTip(), QStringLiteral("Dismiss"));
        // Gives a scan that started too early the chance to show itself before the check that
        // nothing was scanned.
        QCoreApplication::processEvents();
        EXPECT_TRUE(scanned.isEmpty()) << "the scan starts when the notice goes";
        QTest::mouseClick(intro->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isReady(); }, 5000));
        // One entry means the detector ran once, with the path unchanged.
        EXPECT_EQ(scanned, QStringList{QStringLiteral("/lib/Show/S01E01.ts")});
        // Still a single bar: the first notice has gone and the result has taken its place.
        ASSERT_EQ(overlay->bars().size(), 1);
        NoticeBar* result = overlay->bars()[0];
        EXPECT_EQ(result->severity(), c.severity);
        EXPECT_EQ(result->title(), QString::fromUtf8(c.title));
        EXPECT_TRUE(labelTexts(result).contains(explain));
        EXPECT_EQ(result->closeButton()->toolTip(), QStringLiteral("Dismiss"));
    }
}

// Two separate scenes: a detector that throws while the page is open, and a page deleted while its
// first notice is still up.
TEST(AdBreakScan, AFailureSaysWhatToDoNextAndAClosedScreenHearsNothing)
{
    {
        QWidget page;
        page.resize(900, 600);
        NoticeOverlay* overlay = NoticeOverlay::install(&page);
        page.show();
        const AdBreakDetect detect = [](QString) { return storedBreaks(0, true); };
        // The first notice goes by itself after its time.
        QCoro::Task<> scan = scanForAdBreaks(&page, detect, QStringLiteral("/lib/Film.ts"), 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isReady(); }, 5000));
        ASSERT_EQ(overlay->bars().size(), 1);
        NoticeBar* error = overlay->bars()[0];
        EXPECT_EQ(error->severity(), NoticeSeverity::Error);
        EXPECT_EQ(error->title(), QStringLiteral("Could not scan this file for ad breaks"));
        // The bar carries both the advice and the text of the exception, so each is looked up
        // separately.
        const QStringList texts = labelTexts(error);
        EXPECT_TRUE(texts.contains(QStringLiteral("Check the file still plays, then try again.")))
            << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("database is locked"))) << texts.join('|').toStdString();
    }
    {
        // Made with new and not on the stack, so that it can be deleted in the middle of the scan.
        auto* page = new QWidget;
        page->resize(900, 600);
        NoticeOverlay::install(page);
        page->show();
        int scans = 0;
        const AdBreakDetect detect = [&scans](QString) {
            ++scans;
            return storedBreaks(2, false);
        };
        QCoro::Task<> scan = scanForAdBreaks(page, detect, QStringLiteral("/lib/Film.ts"), 60000);
        // Closing the screen removes its notice; the scan still runs.
        delete page;
        ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isReady(); }, 5000));
        // Deleting the page counts as the notice going, so the detector runs once and the task
        // finishes without a page to report to.
        EXPECT_EQ(scans, 1);
    }
}

}  // namespace
}  // namespace pel
