// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard shortcuts sheet against the screens' real bindings: every key
// a screen's group lists acts on that screen, and every key the screen binds
// is listed in its group or the general one.
#include "core/ui/KeyboardShortcutsDialog.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "tests/support/LibrarySlotRecorder.h"
#include "tests/support/TestSupport.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pel {
namespace {

using sortbay::SortbayListView;
using sortbay::SortbayState;
using track_record_view::TrackRecordScreen;
using track_record_view::TrackRecordScreenLinks;

// A key text of the sheet as the key press a user makes.
QKeyCombination keyOf(const QString& keys)
{
    static const QHash<QString, QKeyCombination> named = {
        {QStringLiteral("Enter"), QKeyCombination(Qt::Key_Return)},
        {QStringLiteral("Escape"), QKeyCombination(Qt::Key_Escape)},
        {QStringLiteral("Delete"), QKeyCombination(Qt::Key_Delete)},
        {QStringLiteral("?"), QKeyCombination(Qt::Key_Question)},
        {QString::fromUtf8("←"), QKeyCombination(Qt::Key_Left)},
        {QString::fromUtf8("→"), QKeyCombination(Qt::Key_Right)},
    };
    if (const auto it = named.constFind(keys); it != named.constEnd())
        return *it;
    const QKeySequence seq(keys);
    EXPECT_EQ(seq.count(), 1) << keys.toStdString();
    return seq[0];
}

QString keyText(QKeyCombination key)
{
    for (const ShortcutGroup& g : keyboardShortcutGroups())
        for (const ShortcutEntry& e : g.entries)
            if (keyOf(e.keys) == key)
                return e.keys;
    return QKeySequence(key).toString();
}

// One screen as a user has it: shown in a window, with the focus inside it.
struct ProbedScreen {
    std::unique_ptr<QWidget> window;
    // The keys the screen binds.
    QList<QKeyCombination> bound;
    // Presses the key where the screen takes it; true when one of its actions ran.
    std::function<bool(QKeyCombination)> press;
};

// The library tabs' quick actions, which the sheet does not run.
test::LibrarySlotRecorder& tabActions()
{
    static test::LibrarySlotRecorder recorder;
    return recorder;
}

// Screens bound with QShortcut: their shortcuts are the bindings, each
// pressed with the focus in the part of the screen it belongs to. A part
// shown only in some state (an open show's page) is taken at its word.
ProbedScreen shortcutScreen(QWidget* screen)
{
    ProbedScreen p;
    p.window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(p.window.get());
    layout->addWidget(screen);
    p.window->resize(1100, 700);
    QList<QShortcut*> shortcuts;
    for (QShortcut* sc : screen->findChildren<QShortcut*>())
        if (sc->isEnabled()) {
            p.bound << sc->key()[0];
            shortcuts << sc;
        }
    p.press = [shortcuts](QKeyCombination key) {
        for (QShortcut* sc : shortcuts) {
            if (sc->key()[0] != key)
                continue;
            auto* scope = qobject_cast<QWidget*>(sc->parent());
            if (!scope || !scope->isVisible())
                return true;
            QSignalSpy ran(sc, &QShortcut::activated);
            scope->setFocus();
            QTest::keyClick(scope, key.key(), key.keyboardModifiers());
            return !ran.isEmpty();
        }
        return false;
    };
    return p;
}

struct Screen {
    QString group;
    std::function<ProbedScreen()> make;
};

TEST(ShortcutSheet, EveryListedKeyActsOnItsScreenAndEveryBoundKeyIsListed)
{
    SortbayState sortbayState;
    const QList<Screen> screens = {
        {QStringLiteral("Track Record"),
         [] { return shortcutScreen(new TrackRecordScreen(TrackRecordScreenLinks{})); }},
        {QString::fromUtf8("Vestibra — Movies"),
         [] { return shortcutScreen(new views::MoviesTab(tabActions().tabLinks())); }},
        {QString::fromUtf8("Vestibra — TV Shows"),
         [] {
             auto* tab = new views::TvShowsTab(tabActions().tabLinks());
             // The show page, with its own keys, is made when first asked for.
             tab->showPage();
             return shortcutScreen(tab);
         }},
        {QStringLiteral("Sortbay"),
         [&sortbayState] {
             // The queue list answers its keys itself, each with a signal of its own.
             ProbedScreen p;
             p.window = std::make_unique<QWidget>();
             auto* layout = new QVBoxLayout(p.window.get());
             auto* list = new SortbayListView(sortbayState, nullptr);
             layout->addWidget(list);
             p.window->resize(1100, 700);
             auto count = std::make_shared<int>(0);
             for (auto signal : {&SortbayListView::selectAllPressed, &SortbayListView::approvePressed,
                                 &SortbayListView::renamePressed, &SortbayListView::clearPressed,
                                 &SortbayListView::removePressed, &SortbayListView::shortcutsPressed})
                 QObject::connect(list, signal, [count] { ++*count; });
             p.bound = {QKeyCombination(Qt::CTRL | Qt::Key_A), QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
                        QKeyCombination(Qt::Key_Return),       QKeyCombination(Qt::Key_Escape),
                        QKeyCombination(Qt::Key_Delete),       QKeyCombination(Qt::Key_Question)};
             p.press = [list, count](QKeyCombination key) {
                 const int before = *count;
                 list->setFocus();
                 QTest::keyClick(list, key.key(), key.keyboardModifiers());
                 return *count > before;
             };
             return p;
         }},
    };
    QList<ShortcutEntry> general;
    for (const ShortcutGroup& g : keyboardShortcutGroups())
        if (g.screen == QLatin1String("General"))
            general = g.entries;
    ASSERT_FALSE(general.isEmpty());

    for (const Screen& s : screens) {
        QList<ShortcutEntry> listed;
        for (const ShortcutGroup& g : keyboardShortcutGroups())
            if (g.screen == s.group)
                listed = g.entries;
        ASSERT_FALSE(listed.isEmpty()) << s.group.toStdString();
        QList<QKeyCombination> listedKeys;
        for (const ShortcutEntry& e : listed)
            listedKeys << keyOf(e.keys);
        QList<QKeyCombination> allowed = listedKeys;
        for (const ShortcutEntry& e : general)
            allowed << keyOf(e.keys);

        ProbedScreen p = s.make();
        p.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window.get()));
        for (const ShortcutEntry& e : listed) {
            EXPECT_TRUE(p.press(keyOf(e.keys))) << s.group.toStdString() << ": " << e.keys.toStdString() << " ("
                                                << e.description.toStdString() << ") does nothing";
            // A dialog the key opened (the sheet itself) goes before the next key.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != p.window.get() && w->isVisible() && qobject_cast<QDialog*>(w))
                    w->close();
            test::drainPendingWork();
        }
        for (const QKeyCombination key : p.bound)
            EXPECT_TRUE(allowed.contains(key)) << s.group.toStdString() << " binds " << keyText(key).toStdString()
                                               << ", which the sheet does not list";
    }
}

}  // namespace
}  // namespace pel
