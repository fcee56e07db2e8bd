// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/SelectableRows.h"

#include "core/ui/AppSelectionArea.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace pel {
namespace {

TEST(SelectAllShortcuts, OnlyTheListedKeysWithExactlyTheirModifiersAct)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selectAll;
        int clear;
    };
    const QList<Case> cases = {
        {Qt::Key_A, Qt::ControlModifier, 1, 0},
        {Qt::Key_A, Qt::MetaModifier, 1, 0},
        {Qt::Key_A, Qt::ControlModifier | Qt::KeypadModifier, 1, 0},
        {Qt::Key_Escape, Qt::NoModifier, 0, 1},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
        {Qt::Key_Escape, Qt::AltModifier, 0, 0},
        {Qt::Key_A, Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        int all = 0, cleared = 0;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QWidget;
        auto* inner = new QLineEdit(list);
        new QVBoxLayout(list);
        list->layout()->addWidget(inner);
        auto* region = new SelectAllShortcuts([&] { ++all; }, [&] { ++cleared; }, list);
        layout->addWidget(region);
        // A window shortcut on the same keys must not take them from the region.
        int windowShortcut = 0;
        auto* other = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &window);
        QObject::connect(other, &QShortcut::activated, [&] { ++windowShortcut; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(region->hasFocus()) << "the region takes the focus when first shown";
        QTest::keyClick(region, c.key, c.modifiers);
        // From a text box inside the region too, without the box selecting its text.
        inner->setText(QStringLiteral("text"));
        inner->setFocus();
        QTest::keyClick(inner, c.key, c.modifiers);
        EXPECT_EQ(all, 2 * c.selectAll) << c.key << " " << c.modifiers;
        EXPECT_EQ(cleared, 2 * c.clear) << c.key << " " << c.modifiers;
        if (c.selectAll) {
            EXPECT_FALSE(inner->hasSelectedText());
            EXPECT_EQ(windowShortcut, 0);
        }
    }
}

TEST(SelectAllShortcuts, AHeldKeyActsAgainOnEachRepeat)
{
    int all = 0;
    SelectAllShortcuts region([&] { ++all; }, {}, new QLabel(QStringLiteral("rows")));
    region.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&region));
    for (bool repeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"), repeat);
        QApplication::sendEvent(&region, &press);
    }
    EXPECT_EQ(all, 3);
}

TEST(SelectableRowCard, ATapReportsTheModifiersAndTheCheckBoxReportsShift)
{
    struct Tap {
        Qt::KeyboardModifiers modifiers;
        bool shift;
        bool controlOrMeta;
    };
    const QList<Tap> taps = {
        {Qt::NoModifier, false, false},
        {Qt::ShiftModifier, true, false},
        {Qt::ControlModifier, false, true},
        {Qt::MetaModifier, false, true},
        {Qt::ControlModifier | Qt::ShiftModifier, true, true},
    };
    QList<std::pair<bool, bool>> tapped;
    int boxes = 0;
    auto* content = new QLabel(QStringLiteral("a row"));
    SelectableRowCard card(
        false,
        [&](bool shift, bool control) {
            tapped.append({shift, control});
        },
        [&](bool) { ++boxes; }, content, QStringLiteral("file-names-row:/a.mkv"));
    card.resize(400, 40);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.checkBox()->objectName(), QStringLiteral("file-names-row:/a.mkv"));
    for (const Tap& t : taps) {
        tapped.clear();
        // Empty space at the far end of the card takes the tap as well.
        QTest::mouseClick(&card, Qt::LeftButton, t.modifiers, QPoint(395, 20));
        ASSERT_EQ(tapped.size(), 1);
        EXPECT_EQ(tapped[0], std::make_pair(t.shift, t.controlOrMeta)) << t.modifiers;
    }
    card.checkBox()->click();
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(card.checkBox()->isChecked()) << "the box shows the caller's state";
    card.setSelected(true);
    EXPECT_TRUE(card.checkBox()->isChecked());
}

TEST(SmallControls, CardSizePickerAndToggleTab)
{
    QStringList chosen;
    CardSizePicker picker(QStringLiteral("large"), true, [&](QString v) { chosen << v; });
    QStringList labels;
    for (int i = 0; i < picker.box()->count(); ++i)
        labels << picker.box()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Compact", "Standard", "Large"}));
    EXPECT_EQ(picker.value(), QStringLiteral("large"));
    emit picker.box()->activated(0);
    EXPECT_EQ(chosen, (QStringList{"compact"}));
    CardSizePicker disabled(QStringLiteral("standard"), false, [&](QString v) { chosen << v; });
    EXPECT_EQ(disabled.box()->currentText(), QStringLiteral("Standard"));
    EXPECT_FALSE(disabled.box()->isEnabled());

    int pressed = 0;
    ToggleTabButton tab(QStringLiteral("Video"), true, [&] { ++pressed; });
    EXPECT_TRUE(tab.isSelectedTab());
    EXPECT_FALSE(tab.isDefault());
    tab.click();
    tab.setSelectedTab(false);
    tab.click();
    EXPECT_EQ(pressed, 2) << "pressing acts in both states";
    EXPECT_FALSE(tab.isSelectedTab());
}

}  // namespace
}  // namespace pel

namespace pel {
namespace {

TEST(AppSelectionArea, CopyIsTheOnlyEntryOverASelectionAndTheLastSelectionIsActive)
{
    AppSelectionArea& area = AppSelectionArea::install();
    EXPECT_EQ(&AppSelectionArea::install(), &area) << "one for the program";
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    QLabel* onScreen = makeMatchLogicText(QStringLiteral("line one\nline two"));
    layout->addWidget(onScreen);
    screen.show();
    QWidget dialog;
    auto* dialogLayout = new QVBoxLayout(&dialog);
    QLabel* inDialog = makeMatchLogicText(QStringLiteral("dialog text"));
    dialogLayout->addWidget(inDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen) && QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(AppSelectionArea::contextMenuFor(inDialog), nullptr) << "no menu without a selection";
    const auto select = [](QLabel* label, int length) {
        label->setSelection(0, length);
        // A gesture ends the selection as a mouse release does.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        QCoreApplication::processEvents();
    };
    select(onScreen, 8);
    EXPECT_EQ(area.activeArea(), &screen);
    select(inDialog, 6);
    EXPECT_EQ(area.activeArea(), &dialog);
    std::unique_ptr<QMenu> menu(AppSelectionArea::contextMenuFor(inDialog));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy"));
    EXPECT_EQ(menu->actions()[0]->shortcut().toString(), QStringLiteral("Ctrl+C")) << "the hint beside the entry";
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    EXPECT_GE(menu->minimumWidth(), 180);
    menu->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("dialog"));
    select(inDialog, 0);
    EXPECT_EQ(area.activeArea(), nullptr);
    // A label with a menu of its owner's keeps it.
    QLabel* owned = makeMatchLogicText(QStringLiteral("owned"));
    dialogLayout->addWidget(owned);
    owned->setContextMenuPolicy(Qt::CustomContextMenu);
    int asked = 0;
    QObject::connect(owned, &QWidget::customContextMenuRequested, [&asked] { ++asked; });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(2, 2), owned->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(owned, &right);
    EXPECT_EQ(asked, 1);
    // Part of a reasoning of many lines, its line break kept.
    onScreen->setSelection(5, 8);
    std::unique_ptr<QMenu> part(AppSelectionArea::contextMenuFor(onScreen));
    ASSERT_TRUE(part);
    part->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\nline"));
}

TEST(SelectionSwitch, TurnsSelectionOfTheTextsInsideOnAndOffAndKeepsTheirLinks)
{
    auto* body = new QWidget;
    auto* plain = new QLabel(QStringLiteral("Plain"), body);
    auto* linked = new QLabel(QStringLiteral("<a href=\"x\">Link</a>"), body);
    linked->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    SelectionSwitch area(true, body);
    const auto selectable = [](const QLabel* l) { return bool(l->textInteractionFlags() & Qt::TextSelectableByMouse); };
    EXPECT_TRUE(selectable(plain));
    EXPECT_TRUE(selectable(linked));

    plain->setSelection(0, 3);
    ASSERT_TRUE(plain->hasSelectedText());
    area.setSelectable(false);
    EXPECT_FALSE(selectable(plain));
    EXPECT_FALSE(selectable(linked));
    EXPECT_FALSE(plain->hasSelectedText()) << "a text left out is no longer part of the selection";
    EXPECT_TRUE(linked->textInteractionFlags() & Qt::LinksAccessibleByMouse) << "links still open";

    // A label added later follows the switch once the body shows.
    auto* later = new QLabel(QStringLiteral("Later"), body);
    later->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area.show();
    QTRY_VERIFY_WITH_TIMEOUT(!selectable(later), 2000);
    area.setSelectable(true);
    EXPECT_TRUE(selectable(later));
    EXPECT_EQ(area.child(), body);
}

}  // namespace
}  // namespace pel
