// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/UiScaleScope.h"

#include "core/theme/ThemeCatalog.h"
#include "core/ui/ChoiceChipRow.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pel {
namespace {

// Main window > scope > zoom handler > content with a text box and a long list.
struct ZoomFixture : ::testing::Test {
    QList<double> saved;
    UiScaleController controller{[this](double v) { saved.append(v); }};
    QWidget window;
    UiScaleScope* scope = new UiScaleScope(&window);
    QWidget* content = new QWidget;
    QLineEdit* edit = new QLineEdit(content);
    QListWidget* list = new QListWidget(content);
    UiScaleZoomHandler* handler = nullptr;

    void SetUp() override
    {
        auto* cl = new QVBoxLayout(content);
        cl->addWidget(edit);
        cl->addWidget(list);
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("row %1").arg(i));
        handler = new UiScaleZoomHandler(&controller, content);
        scope->setContent(handler);
        scope->bindController(&controller);
        auto* wl = new QVBoxLayout(&window);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->addWidget(scope);
        window.resize(800, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QApplication::processEvents();
    }

    void wheel(QWidget* target, int dy, Qt::KeyboardModifiers mods, ulong stamp)
    {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        e.setTimestamp(stamp);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(ZoomFixture, HandlerTakesFocusWhenFirstShown)
{
    QWidget w;
    UiScaleController c;
    auto* h = new UiScaleZoomHandler(&c, new QWidget, &w);
    (void)h;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    EXPECT_TRUE(h->hasFocus());
}

TEST_F(ZoomFixture, KeysStepResetAndIgnoreOtherModifiers)
{
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(controller.value(), 1.2000000000000002);
    EXPECT_EQ(scope->scale(), 1.2000000000000002);
    QTest::keyClick(edit, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(controller.value(), 1.2000000000000002);
    QTest::keyClick(edit, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(controller.value(), 1.15, 1e-12);
    QTest::keyClick(edit, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(saved.size(), 6);
    EXPECT_EQ(saved.last(), 1.0);
}

TEST_F(ZoomFixture, ControlWheelZoomsAndStillScrolls)
{
    const int before = list->verticalScrollBar()->value();
    wheel(list->viewport(), -120, Qt::ControlModifier, 1);  // turned toward the user
    EXPECT_NEAR(controller.value(), 0.95, 1e-12);
    EXPECT_GT(list->verticalScrollBar()->value(), before);  // observed, not consumed
    wheel(list->viewport(), 120, Qt::ControlModifier, 2);
    EXPECT_NEAR(controller.value(), 1.0, 1e-12);
    wheel(list->viewport(), 120, Qt::NoModifier, 3);
    EXPECT_NEAR(controller.value(), 1.0, 1e-12);
}

TEST_F(ZoomFixture, ScaleRecordsInsideAndOutsideTheScope)
{
    controller.set(2.0);
    const UiScale inside = uiScaleOf(edit);
    EXPECT_EQ(inside.scale, 2.0);
    EXPECT_EQ(inside.windowWidth, 800);
    // A dialog opened on the window computes with 1.0 but follows the window size.
    QDialog dialog(&window);
    auto* probe = new QWidget(&dialog);
    const UiScale outside = uiScaleOf(probe);
    EXPECT_EQ(outside.scale, 1.0);
    EXPECT_EQ(outside.windowWidth, 800);
    EXPECT_DOUBLE_EQ(outside.space(8), 5.0);
    // A small card floating over the window, or over its dialog, follows the window too.
    QWidget card(&window, Qt::Tool | Qt::FramelessWindowHint);
    card.resize(340, 120);
    EXPECT_EQ(uiScaleOf(&card).windowWidth, 800);
    QWidget overDialog(&dialog, Qt::Tool | Qt::FramelessWindowHint);
    overDialog.resize(340, 120);
    EXPECT_EQ(uiScaleOf(&overDialog).windowWidth, 800);
}

TEST_F(ZoomFixture, WatchersFollowScaleAndResize)
{
    QList<double> spaces;
    watchUiScale(edit, [&](const UiScale& s) { spaces.append(s.space(8)); });
    ASSERT_EQ(spaces.size(), 1);
    EXPECT_DOUBLE_EQ(spaces.last(), 5.0);
    controller.set(2.0);
    EXPECT_DOUBLE_EQ(spaces.last(), 10.0);
    window.resize(1280, 720);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(spaces.last(), 16.0);
    const int calls = spaces.size();
    controller.set(2.0);  // unchanged: no new call
    EXPECT_EQ(spaces.size(), calls);
}

// A widget moved under another scope follows that scope's zoom, however alike
// the windows are, and back under the first one it follows the first again;
// a scope that goes leaves the widgets it held computing with 1.0.
TEST_F(ZoomFixture, WatchedWidgetsFollowTheScopeTheyAreMovedUnder)
{
    QList<double> scales;
    auto* moved = new QWidget;
    watchUiScale(moved, [&](const UiScale& s) { scales.append(s.scale); });
    content->layout()->addWidget(moved);
    controller.set(1.25);
    ASSERT_EQ(scales.last(), 1.25);

    QWidget other;
    other.resize(window.size());
    auto* otherScope = new UiScaleScope(&other);
    otherScope->setScale(1.5);
    auto* holder = new QWidget;
    otherScope->setContent(holder);
    auto* place = new QVBoxLayout(holder);
    place->addWidget(moved);
    EXPECT_EQ(scales.last(), 1.5);
    otherScope->setScale(0.8);
    EXPECT_EQ(scales.last(), 0.8);
    controller.set(1.1);
    EXPECT_EQ(scales.last(), 0.8) << "the first scope no longer reaches it";

    content->layout()->addWidget(moved);
    EXPECT_EQ(scales.last(), 1.1);
    place->addWidget(moved);
    EXPECT_EQ(scales.last(), 0.8);
    delete otherScope;
    auto* again = new QWidget(&other);
    watchUiScale(again, [&](const UiScale& s) { scales.append(s.scale); });
    EXPECT_EQ(scales.last(), 1.0);
}

// One watcher serves every widget: a widget built on its own follows the window
// it is put in, a widget moved to another window follows that one only, and a
// widget that is gone is never called again.
TEST_F(ZoomFixture, WatchedWidgetsFollowTheirWindowWherever)
{
    QList<double> spaces;
    auto* loose = new QWidget;
    watchUiScale(loose, [&](const UiScale& s) { spaces.append(s.space(8)); });
    ASSERT_EQ(spaces.size(), 1);
    content->layout()->addWidget(loose);
    EXPECT_DOUBLE_EQ(spaces.last(), 5.0);  // the 800 x 500 window
    controller.set(2.0);
    EXPECT_DOUBLE_EQ(spaces.last(), 10.0);

    QWidget other;
    other.resize(1280, 720);
    auto* otherLayout = new QVBoxLayout(&other);
    otherLayout->addWidget(loose);
    EXPECT_DOUBLE_EQ(spaces.last(), 8.0) << "outside the scope, in a window of the reference size";
    const int calls = spaces.size();
    window.resize(1000, 600);
    controller.set(1.5);
    QApplication::processEvents();
    EXPECT_EQ(spaces.size(), calls) << "the first window and its scope no longer reach it";

    QList<double> second;
    watchUiScale(loose, [&](const UiScale& s) { second.append(s.space(8)); });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.resize(800, 500);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(spaces.last(), 5.0);
    EXPECT_DOUBLE_EQ(second.last(), 5.0);

    delete loose;
    const int before = spaces.size() + second.size();
    other.resize(1280, 720);
    QApplication::processEvents();
    EXPECT_EQ(spaces.size() + second.size(), before);

    // A widget whose holder moves to another window while the first window and
    // its scope go: it follows the window it is shown in, nothing left dangling.
    QList<double> orphan;
    auto* first = new QWidget;
    auto* innerScope = new UiScaleScope(first);
    auto* holder = new QWidget(innerScope);
    auto* kept = new QWidget(holder);
    watchUiScale(kept, [&](const UiScale& s) { orphan.append(s.scale); });
    innerScope->setScale(1.5);
    EXPECT_DOUBLE_EQ(orphan.last(), 1.5);
    QWidget second2;
    holder->setParent(&second2);  // the watched widget itself is not told
    delete first;
    second2.resize(900, 600);
    second2.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second2));
    EXPECT_DOUBLE_EQ(orphan.last(), 1.0);
    second2.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(orphan.last(), 1.0);
}

// A kit control keeps the font its scale gave it through every later polish:
// being shown, a repolish of its own (a chip picked and let go), the
// application's sheet applied again. One put into the scaled window later,
// alone or inside what is added, has the window's scale as it joins, before
// it is ever shown.
TEST_F(ZoomFixture, KitControlsKeepTheirScaledFontThroughEveryPolish)
{
    KitTheme& theme = KitTheme::current();  // the application's sheet in place
    window.resize(1280, 720);
    controller.set(1.25);
    QApplication::processEvents();
    auto* button = new KitButton(QStringLiteral("Apply"), KitButton::Kind::Standard, content);
    auto* chip = new ChoiceChip(QStringLiteral("Profiles"), false, content);
    auto* alone = new KitButton(QStringLiteral("Skip this page"));
    auto* card = new QWidget;
    auto* inCard = new KitButton(QStringLiteral("Show file"), KitButton::Kind::Standard, card);
    (new QVBoxLayout(card))->addWidget(inCard);
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(chip), static_cast<QWidget*>(alone), card})
        content->layout()->addWidget(w);

    const UiScale s = uiScaleOf(button);
    ASSERT_EQ(s.scale, 1.25);
    const double buttonPoints = s.fontSize(KitButton::kDesignFontSize);
    const double chipPoints = s.fontSize(ChoiceChip::kDesignFontSize);
    ASSERT_NE(buttonPoints, chipPoints);
    struct Watched {
        const char* name;
        QWidget* widget;
        double points;
    };
    const Watched watched[] = {{"button", button, buttonPoints},
                               {"chip", chip, chipPoints},
                               {"added alone", alone, buttonPoints},
                               {"added inside a card", inCard, buttonPoints}};
    const auto expectScaled = [&](const char* when) {
        for (const Watched& w : watched)
            EXPECT_DOUBLE_EQ(w.widget->font().pointSizeF(), w.points) << w.name << ", " << when;
    };
    ASSERT_FALSE(inCard->isVisible());
    expectScaled("on joining");
    QApplication::processEvents();  // the layout shows what it was given
    ASSERT_TRUE(inCard->isVisible());
    expectScaled("shown");
    chip->setSelected(true);
    chip->setSelected(false);
    expectScaled("after a repolish of its own");
    theme.apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    expectScaled("after the sheet is applied again");
    theme.apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    controller.set(1.0);
    EXPECT_DOUBLE_EQ(chip->font().pointSizeF(), uiScaleOf(chip).fontSize(ChoiceChip::kDesignFontSize));
    chip->setSelected(true);
    EXPECT_DOUBLE_EQ(chip->font().pointSizeF(), uiScaleOf(chip).fontSize(ChoiceChip::kDesignFontSize))
        << "a polish gives back the latest scaled font, not an earlier one";
}

}  // namespace
}  // namespace pel
