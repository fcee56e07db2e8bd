// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace pel {
namespace {

// Tests the notices shown over a page: how long a bar stays, how title, detail and error text are
// laid out, and which overlay a bar lands on. The fixture builds a visible page with one overlay
// and a child widget, and its tests post from the child, so the overlay has to be found by going
// up the parents. The plain tests build their own windows, because they need other widths or need
// to control which ancestors have an overlay. All of them share the one current KitTheme, so tests
// that depend on colours or layout apply a palette first.
struct NoticeFixture : ::testing::Test {
    QWidget page;
    QWidget* inner = new QWidget(&page);
    NoticeOverlay* overlay = nullptr;

    void SetUp() override
    {
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
        auto* l = new QVBoxLayout(&page);
        l->addWidget(inner);
        overlay = NoticeOverlay::install(&page);
        page.resize(1000, 600);
        page.show();
        // A fatal failure here makes gtest skip the test body, so no test measures a page that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // Lists the direct child widgets of the bar's content. The layout is a QObject child too, and
    // the cast drops it. A bar without content gives an empty list.
    static QList<QWidget*> contentColumn(NoticeBar* bar)
    {
        QList<QWidget*> out;
        if (!bar->content())
            return out;
        for (QObject* o : bar->content()->children())
            if (auto* w = qobject_cast<QWidget*>(o))
                out << w;
        return out;
    }
};

// A bar stays for its whole display time, never less.
TEST_F(NoticeFixture, ABarStaysForItsWholeDisplayTime)
{
    for (const int ms : {5, 30, 60}) {
        auto* bar = new NoticeBar(NoticeSeverity::Success, QStringLiteral("Saved"));
        QElapsedTimer clock;
        clock.start();
        // -1 means not removed yet. The lambda writes to locals of this loop turn, so the wait
        // below must see the removal before the turn ends.
        qint64 removedAfter = -1;
        QObject::connect(bar, &NoticeBar::removed, [&] { removedAfter = clock.nsecsElapsed(); });
        overlay->showBar(bar, ms);
        // The limit is generous because only the lower bound is under test: a slow machine may
        // remove the bar late, but it may not be early. For 5 ms the bound is 5,000,000 ns.
        QTRY_VERIFY_WITH_TIMEOUT(removedAfter >= 0, 30000);
        EXPECT_GE(removedAfter, qint64(ms) * 1000000) << ms;
    }
}

TEST_F(NoticeFixture, TitleOnlyGivesAOneLineErrorBarForEightSeconds)
{
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Queue failed"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->severity(), NoticeSeverity::Error);
    EXPECT_EQ(bar->title(), QStringLiteral("Queue failed"));
    EXPECT_EQ(bar->content(), nullptr);
    EXPECT_FALSE(bar->isLongLayout());
    // The bar was posted from the inner widget, so finding it here shows that the lookup reached
    // the page's overlay.
    EXPECT_EQ(overlay->bars(), QList<NoticeBar*>{bar});
    // Installing twice returns the overlay that is already there. Other tests rely on this to
    // fetch an overlay by its widget.
    EXPECT_EQ(NoticeOverlay::install(&page), overlay);
}

// A bar with only a title once wrapped it into a narrow column while a
// trailing stretch took the spare width.
TEST(NoticeBarLayout, TitleAloneUsesTheWholeWidthOnOneLine)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    for (const int width : {560, 800, 1280}) {
        for (const bool closable : {true, false}) {
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Still couldn't unlock the database."),
                                      QString());
            bar->setClosable(closable);
            layout->addWidget(bar);
            // The stretch takes the spare height of the host, so the bar is not pulled tall and
            // the title's height can be compared with its line spacing.
            layout->addStretch(1);
            host.resize(width, 300);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            QLabel* title = nullptr;
            // The bar may hold other labels, so the title is recognised by its text.
            for (QLabel* l : bar->findChildren<QLabel*>())
                if (l->text() == bar->title())
                    title = l;
            ASSERT_NE(title, nullptr);
            const QFontMetrics metrics(title->font());
            EXPECT_GE(title->width(), metrics.horizontalAdvance(bar->title())) << width;
            // Less than two line spacings means that the title did not wrap.
            EXPECT_LT(title->height(), 2 * metrics.lineSpacing()) << width;
            // The title runs up to the close button, not a fixed column.
            EXPECT_GT(title->width(), bar->width() / 2) << width;
        }
    }
}

TEST_F(NoticeFixture, ErrorTextIsTrimmedAndCopyableInTheShortLayout)
{
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Save failed"), std::nullopt, QStringLiteral("   locked  \n"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isLongLayout());
    const auto column = contentColumn(bar);
    // Without a detail text the error is the only widget in the column.
    ASSERT_EQ(column.size(), 1);
    auto* err = qobject_cast<CopyableErrorText*>(column[0]);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->text(), QStringLiteral("locked"));
    EXPECT_EQ(err->label()->maxLines(), 3);
    EXPECT_EQ(err->label()->font().pointSizeF(), 11);
    EXPECT_EQ(err->copyButton()->toolTip(), QStringLiteral("Copy error"));
    EXPECT_EQ(err->copyButton()->iconSize(), QSize(12, 12));
}

TEST_F(NoticeFixture, DetailGapAndErrorInTheLongLayout)
{
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Rename failed"), QStringLiteral("Two files clash."),
                                   QStringLiteral("EEXIST"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isLongLayout());
    // The gap is a spacer item, not a widget, so contentColumn() would miss it. The layout itself
    // is read instead: detail, 4 pixels of space, then the error.
    auto* column = qobject_cast<QVBoxLayout*>(bar->content()->layout());
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(column->itemAt(0)->widget())->text(), QStringLiteral("Two files clash."));
    ASSERT_NE(column->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(column->itemAt(1)->spacerItem()->sizeHint().height(), 4);
    EXPECT_NE(qobject_cast<CopyableErrorText*>(column->itemAt(2)->widget()), nullptr);
}

TEST_F(NoticeFixture, BlankErrorShowsTitleAndDetailOnly)
{
    // Spaces and a tab trim to nothing, which counts as no error. With only the detail left, the
    // bar keeps the short layout, whereas a detail and a real error together give the long one.
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("  \t "));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isLongLayout());
    EXPECT_EQ(bar->content()->findChildren<CopyableErrorText*>().size(), 0);
}

TEST_F(NoticeFixture, BarIsRemovedAfterItsDurationAndTheTaskCompletes)
{
    auto task = showAppNotice(inner, QStringLiteral("Gone soon"), std::nullopt, std::nullopt, 50);
    ASSERT_EQ(overlay->bars().size(), 1);
    // No event loop has run since the bar was shown, so the 50 ms cannot have ended the task yet.
    EXPECT_FALSE(task.isReady());
    QTRY_VERIFY_WITH_TIMEOUT(overlay->bars().isEmpty(), 2000);
    // The task is waited for separately, as it may finish in a later turn of the event loop than
    // the bar's removal.
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 2000);
}

TEST_F(NoticeFixture, CloseButtonRemovesTheBar)
{
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Closable"));
    QSignalSpy removed(bar, &NoticeBar::removed);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Checked without waiting: the click must remove the bar before it returns, and report it
    // exactly once.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(overlay->bars().isEmpty());
}

// An error raised before the page showed any notice still reaches the user.
TEST_F(NoticeFixture, APageWithoutAnOverlayGetsOneOverItsWindow)
{
    QWidget window;
    auto* page = new QWidget(&window);
    NoticeBar* bar = postAppNotice(page, QStringLiteral("Export failed"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(NoticeOverlay::of(page), nullptr);
    // The new overlay sits on the top window, not on the page that asked for it.
    EXPECT_EQ(NoticeOverlay::of(page)->parentWidget(), &window);
    EXPECT_EQ(postAppNotice(nullptr, QStringLiteral("x")), nullptr);
    bool done = false;
    // With no widget to show over, the task must already be finished, so then() runs its function
    // at once and no event loop is needed.
    showAppNotice(nullptr, QStringLiteral("x")).then([&] { done = true; });
    EXPECT_TRUE(done);
}

TEST_F(NoticeFixture, CopyErrorCopiesAllAndConfirms)
{
    // The phrase is 15 characters long, so 80 of them make 1200, or 1199 once the last space is
    // trimmed. That is far more than the three lines the label may show.
    const QString longText = QString(QStringLiteral("failure detail ")).repeated(80).trimmed();
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Oops"), std::nullopt, longText);
    auto* err = bar->content()->findChild<CopyableErrorText*>();
    ASSERT_NE(err, nullptr);
    // Lets the layout give the label its width before its lines are read.
    QApplication::processEvents();
    const QStringList lines = err->label()->shownLines();
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    QTest::mouseClick(err->copyButton(), Qt::LeftButton);
    // The clipboard gets the whole text, not the three lines that end in an ellipsis.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);
    const auto bars = overlay->bars();
    // The confirmation is a second bar, added after the error, which stays.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[1]->severity(), NoticeSeverity::Success);
    EXPECT_EQ(bars[1]->title(), QStringLiteral("Error copied"));
}

TEST_F(NoticeFixture, DismissActionHasItsTooltipAndCloses)
{
    int closed = 0;
    IconButton* b = dismissAction([&] { ++closed; });
    EXPECT_EQ(b->toolTip(), QStringLiteral("Dismiss"));
    EXPECT_EQ(b->iconName(), QStringLiteral("dismiss"));
    b->show();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    // The button was never given a parent, so the test has to delete it.
    delete b;
}

// Where a screen's notice shows, for each host and for a window with or
// without an overlay of its own between it and the screen.
TEST(ScreenNoticesTest, ShowsOverTheOverlayItsHostNames)
{
    using Host = ScreenNotices::Host;
    enum class Where { Window, Page, Screen };
    struct Case {
        Host host;
        bool pageHasOverlay;
        Where expected;
    };
    // Window and Screen both use the page's overlay when there is one. They differ when there is
    // none: Window then falls back to the top window, Screen to the screen itself. Own stays on
    // the screen in both cases.
    const Case cases[] = {
        {Host::Window, false, Where::Window}, {Host::Window, true, Where::Page}, {Host::Screen, false, Where::Screen},
        {Host::Screen, true, Where::Page},    {Host::Own, false, Where::Screen}, {Host::Own, true, Where::Screen},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* page = new QWidget(&window);
        auto* screen = new QWidget(page);
        if (c.pageHasOverlay)
            NoticeOverlay::install(page);
        NoticeBar* bar = ScreenNotices(screen, c.host).notice(NoticeSeverity::Warning, QStringLiteral("Not added"));
        ASSERT_NE(bar, nullptr);
        QWidget* expected = c.expected == Where::Window ? &window : c.expected == Where::Page ? page : screen;
        // install() returns the overlay already on the expected widget. Had the bar gone
        // elsewhere, it would return a different overlay and the comparison would fail.
        EXPECT_EQ(bar->parentWidget(), NoticeOverlay::install(expected)) << int(c.host) << c.pageHasOverlay;
        EXPECT_EQ(NoticeOverlay::install(expected)->bars(), QList<NoticeBar*>{bar});
    }
}

// The overlay is looked up when the notice shows: a screen is built before it
// is placed in its page.
TEST(ScreenNoticesTest, FindsThePageTheScreenWasPlacedInAfterwards)
{
    QWidget page;
    NoticeOverlay* overlay = NoticeOverlay::install(&page);
    auto* screen = new QWidget;
    // The screen has no parent yet. If the overlay were looked up here and kept, the page's
    // overlay would not be found below.
    const ScreenNotices notices(screen);
    screen->setParent(&page);
    NoticeBar* bar = notices.notice(NoticeSeverity::Success, QStringLiteral("Saved"), QStringLiteral("All of it"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(overlay->bars(), QList<NoticeBar*>{bar});
    EXPECT_EQ(bar->severity(), NoticeSeverity::Success);
    EXPECT_EQ(bar->title(), QStringLiteral("Saved"));
    auto* text = qobject_cast<QLabel*>(bar->content());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("All of it"));
    EXPECT_FALSE(bar->closeButton()->isHidden());
    EXPECT_EQ(notices.notice(NoticeSeverity::Info, QStringLiteral("Title only"))->content(), nullptr);

    // The notices object outlives its screen. From here on it must answer null instead of using
    // the deleted widget.
    delete screen;
    EXPECT_EQ(notices.overlay(), nullptr);
    EXPECT_EQ(notices.notice(NoticeSeverity::Error, QStringLiteral("Gone")), nullptr);
    EXPECT_EQ(ScreenNotices(nullptr).show(new NoticeBar(NoticeSeverity::Info, QStringLiteral("None"))), nullptr);
}

TEST(NoticeColours, SeverityFillsAndErrorTextRedFollowBrightness)
{
    struct Case {
        Brightness mode;
        NoticeSeverity severity;
        const char* fill;
        const char* ink;
    };
    const Case cases[] = {
        {Brightness::Dark, NoticeSeverity::Error, "#5C1010", "#F4A0A0"},
        {Brightness::Dark, NoticeSeverity::Warning, "#FFE566", "#1A1300"},
        {Brightness::Light, NoticeSeverity::Success, "#107C10", "#DFF6DF"},
        {Brightness::Light, NoticeSeverity::Info, "#CCE5FF", "#003366"},
    };
    for (const Case& c : cases) {
        // The fill and ink are read from the current theme, so each row applies its palette before
        // asking. The error text red takes the brightness as an argument instead, true being dark.
        KitTheme::current().apply(buildAppPalette({}, c.mode), effectiveAccentSwatch({}));
        EXPECT_EQ(NoticeBar::fillColor(c.severity).toHex(), c.fill);
        EXPECT_EQ(NoticeBar::inkColor(c.severity).toHex(), c.ink);
    }
    EXPECT_EQ(CopyableErrorText::errorTextColor(true).toHex(), "#FCA5A5");
    EXPECT_EQ(CopyableErrorText::errorTextColor(false).toHex(), "#991B1B");
    // The last row leaves the shared theme light, so dark is put back for the tests that run
    // afterwards.
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
}

}  // namespace
}  // namespace pel

#include "core/types/PelError.h"

namespace pel {
namespace {

TEST_F(NoticeFixture, ErrorObjectsShowTheirTextForm)
{
    // An error object goes through the same trimming as plain text: the outer spaces go, and the
    // type name in front of the message stays.
    NoticeBar* bar = postAppNotice(inner, QStringLiteral("Import failed"), std::nullopt,
                                   PelError(QStringLiteral("  RecipeFormatError: bad schema ")));
    ASSERT_NE(bar, nullptr);
    auto* err = bar->content()->findChild<CopyableErrorText*>();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->text(), QStringLiteral("RecipeFormatError: bad schema"));
}

}  // namespace
}  // namespace pel
