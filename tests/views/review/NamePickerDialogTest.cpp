// SPDX-License-Identifier: GPL-3.0-or-later
// The name picker offscreen: what it offers while the titles load, fail or
// arrive, which line it starts on, and what "Use this name" saves or refuses.
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"
#include "views/library/actions/TitleOverrideService.h"
#include "views/review/ui/NamePickerDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::views;

namespace {

// Answers the titles load and the save from queues the test fills.
struct PickerWorld {
    // What the loader hands over on success. It is read at the time of the call, so a test may
    // change it between two loads.
    std::optional<AlternativeTitles> titles;
    bool titlesFail = false;
    // Counted before the loader can throw, so failed loads count as well.
    int loads = 0;
    // Each attempt is recorded before it can be refused or fail, so an entry here does not mean
    // that the name was saved.
    QList<TitleChoice> saves;
    // When set, the save throws a NameOverrideFailure with this text. It is looked at before the
    // field below, so it wins if both are set.
    std::optional<QString> refuse;
    // When set, the save throws a plain PelError, which the dialog shows in another place than a
    // refusal.
    std::optional<QString> fail;

    // The loader and the save keep a pointer to this object, so it has to outlive every dialog
    // built from the config. The tests declare it ahead of their dialogs for that reason.
    NamePickerConfig config(std::optional<CurrentChosenName> current = std::nullopt)
    {
        NamePickerConfig c;
        c.subject.kind = QStringLiteral("show");
        c.subject.serviceName = QStringLiteral("Example Show");
        c.subject.tvdbId = 81189;
        c.current = std::move(current);
        c.titlesLoader = [this]() -> QCoro::Task<std::optional<AlternativeTitles>> {
            ++loads;
            if (titlesFail)
                throw PelError(QStringLiteral("no connection"));
            const std::optional<AlternativeTitles> given = titles;
            co_return given;
        };
        c.save = [this](TitleChoice choice) -> QCoro::Task<NameChangeResult> {
            saves.append(choice);
            if (refuse)
                throw NameOverrideFailure(*refuse);
            if (fail)
                throw PelError(*fail);
            NameChangeResult r;
            r.changed = true;
            // A choice that goes back to the service carries no name, and the result then names
            // the service's own title.
            r.newName = choice.name.value_or(QStringLiteral("Example Show"));
            r.previousName = QStringLiteral("Example Show");
            r.entryId = 5;
            co_return r;
        };
        return c;
    }
};

// One title with a language and one without, so both forms of the line under a title can be
// checked. They become the lines "choice:0" and "choice:1".
AlternativeTitles knownTitles()
{
    return AlternativeTitles{
        QStringLiteral("Example Show"),
        {AlternativeTitle{QStringLiteral("Beispielserie"), QStringLiteral("original"), QStringLiteral("deu")},
         AlternativeTitle{QStringLiteral("The Example"), QStringLiteral("alias"), std::nullopt}}};
}

}  // namespace

TEST(NamePickerDialog, ListsTheKnownTitlesAndStartsOnTheCurrentName)
{
    PickerWorld w;
    w.titles = knownTitles();
    NamePickerDialog d(w.config(CurrentChosenName{QStringLiteral("The Example"), QStringLiteral("alias")}));
    EXPECT_EQ(d.title(), QStringLiteral("Name this show"));
    // The titles arrive through a coroutine, so the event loop has to run before the lines below
    // can be read.
    QTRY_VERIFY_WITH_TIMEOUT(d.titlesState() == NamePickerDialog::TitlesState::loaded, 5000);
    // The service's line comes first, which makes three lines for two titles. The typed box is not
    // one of these lines, though it can be chosen by the key "typed".
    EXPECT_EQ(d.lineKeys(), (QStringList{"service", "choice:0", "choice:1"}));
    EXPECT_EQ(d.lineLabels(), (QStringList{"Use the service's name", "Beispielserie", "The Example"}));
    EXPECT_EQ(d.lineOrigins(), (QStringList{"Example Show", "Original, German", "Also known as"}));
    // The current name is one of the titles: its line is chosen.
    EXPECT_EQ(d.chosenKey(), QStringLiteral("choice:1"));
    // The box stays empty because the current name was found in the list. A current name that
    // cannot be found there fills it instead, as the offline case further down shows.
    EXPECT_TRUE(d.typedBox()->text().isEmpty());
    EXPECT_EQ(d.typedBox()->maxLength(), 200);

    // The line of the name already chosen changes nothing: closed without a save.
    test::await(d.saveChoice());
    EXPECT_TRUE(w.saves.isEmpty());
    EXPECT_FALSE(d.saved());

    // The first dialog has been closed by its save, so the next choice needs a new one. The world
    // is shared, which is why its list of saves goes on growing.
    NamePickerDialog again(w.config(CurrentChosenName{QStringLiteral("The Example"), QStringLiteral("alias")}));
    QTRY_VERIFY_WITH_TIMEOUT(again.titlesState() == NamePickerDialog::TitlesState::loaded, 5000);
    again.choose(QStringLiteral("choice:0"));
    test::await(again.saveChoice());
    ASSERT_EQ(w.saves.size(), 1);
    EXPECT_EQ(w.saves[0].name, QStringLiteral("Beispielserie"));
    EXPECT_EQ(w.saves[0].sourceKind, QStringLiteral("original"));
    ASSERT_TRUE(again.saved());
    EXPECT_EQ(again.saved()->newName, QStringLiteral("Beispielserie"));

    // Back to the service's name clears the chosen one.
    NamePickerDialog back(w.config(CurrentChosenName{QStringLiteral("The Example"), QStringLiteral("alias")}));
    QTRY_VERIFY_WITH_TIMEOUT(back.titlesState() == NamePickerDialog::TitlesState::loaded, 5000);
    back.choose(QStringLiteral("service"));
    test::await(back.saveChoice());
    // The second entry is this dialog's, as the first came from the one before.
    ASSERT_EQ(w.saves.size(), 2);
    EXPECT_TRUE(w.saves[1].backToService);
}

TEST(NamePickerDialog, TypedNamesAreCheckedAndRefusalsStayInTheDialog)
{
    PickerWorld w;
    w.titles = knownTitles();
    NamePickerDialog d(w.config());
    QTRY_VERIFY_WITH_TIMEOUT(d.titlesState() == NamePickerDialog::TitlesState::loaded, 5000);
    EXPECT_EQ(d.chosenKey(), QStringLiteral("service"));
    // With no chosen name, the service's line changes nothing.
    d.choose(QStringLiteral("typed"));
    test::await(d.saveChoice());
    // The dialog checks the empty name itself and keeps the message under the box, so the save
    // callback is not reached.
    EXPECT_EQ(d.problemLabel()->text(), QStringLiteral("Type a name, or pick one from the list."));
    EXPECT_TRUE(w.saves.isEmpty());

    // Choosing again clears the message; the save's refusal shows under the box.
    d.typedBox()->setText(QStringLiteral("Taken Name"));
    d.choose(QStringLiteral("typed"));
    // Asks for the label's own hidden flag, which has a meaning even when the dialog around it is
    // not on screen.
    EXPECT_TRUE(d.problemLabel()->isHidden());
    w.refuse = QStringLiteral("Another show is already called Taken Name.");
    test::await(d.saveChoice());
    EXPECT_EQ(d.problemLabel()->text(), *w.refuse);
    EXPECT_FALSE(d.saved());
    // After a refusal the button has to work again, or the user could not try another name in the
    // same dialog.
    EXPECT_TRUE(d.useButton()->isEnabled());

    // Any other failure is told at the bottom with its details; nothing was changed.
    w.refuse.reset();
    w.fail = QStringLiteral("disk full");
    test::await(d.saveChoice());
    // A plain PelError goes to the failure text instead of the problem label, and the error's own
    // message ends up after "Details:".
    ASSERT_TRUE(d.failureText());
    EXPECT_EQ(*d.failureText(),
              QStringLiteral("PEL could not save the name. Nothing was changed; try again.\n\nDetails: disk full"));
    EXPECT_TRUE(d.findChild<CopyableErrorText*>(QStringLiteral("nameFailure")));
    w.fail.reset();
    // The third try with the same text in the same dialog. The refused and the failed one are in
    // the list too, so the checks read its last entry.
    test::await(d.saveChoice());
    ASSERT_TRUE(d.saved());
    EXPECT_EQ(w.saves.last().name, QStringLiteral("Taken Name"));
    EXPECT_EQ(w.saves.last().sourceKind, QStringLiteral("typed"));
}

TEST(NamePickerDialog, WithoutTitlesItSaysWhyAndOffersTyping)
{
    PickerWorld w;
    {
        NamePickerConfig c = w.config(CurrentChosenName{QStringLiteral("Mine"), QStringLiteral("typed")});
        // The loader is still set, so the zero loads below come from online mode being off. The
        // dialog must explain itself without asking for titles.
        c.online = false;
        NamePickerDialog d(c);
        EXPECT_EQ(w.loads, 0);
        EXPECT_EQ(d.statusLabel()->text(),
                  QStringLiteral("Online mode is off, so PEL cannot list the show's other titles. You can still type "
                                 "a name, or go back to the service's name."));
        // With no list to find it in, the current name is put into the box and the box is chosen,
        // so the user starts from the name in use.
        EXPECT_EQ(d.typedBox()->text(), QStringLiteral("Mine"));
        EXPECT_EQ(d.chosenKey(), QStringLiteral("typed"));
        EXPECT_EQ(d.lineKeys(), QStringList{"service"});
    }
    {
        NamePickerConfig c = w.config();
        c.subject.kind = QStringLiteral("movie");
        // Having no loader is another reason for an empty list than being offline, and the status
        // text tells the two apart.
        c.titlesLoader = nullptr;
        NamePickerDialog d(c);
        EXPECT_EQ(d.title(), QStringLiteral("Name this film"));
        EXPECT_TRUE(d.statusLabel()->text().startsWith(QStringLiteral("This film is matched through your TMDB key")));
        // Nothing listed: an empty typed name asks only for a name.
        d.choose(QStringLiteral("typed"));
        test::await(d.saveChoice());
        EXPECT_EQ(d.problemLabel()->text(), QStringLiteral("Type a name."));
    }
    {
        // The failure is not final: the retry button shows up only now and goes away again once
        // the titles have arrived.
        w.titlesFail = true;
        NamePickerDialog d(w.config());
        QTRY_VERIFY_WITH_TIMEOUT(d.titlesState() == NamePickerDialog::TitlesState::failed, 5000);
        EXPECT_FALSE(d.retryButton()->isHidden());
        EXPECT_TRUE(d.statusLabel()->text().startsWith(QStringLiteral("PEL could not get the other titles")));
        // Both fields are set before the click, because the retry calls the same loader again and
        // that reads them anew.
        w.titlesFail = false;
        w.titles = knownTitles();
        d.retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.titlesState() == NamePickerDialog::TitlesState::loaded, 5000);
        EXPECT_EQ(d.lineKeys().size(), 3);
        EXPECT_TRUE(d.retryButton()->isHidden());
    }
    {
        // A subject with neither id cannot be named, whatever is typed.
        NamePickerConfig c = w.config();
        // The config sets no other id, so this leaves the subject with nothing to store a name
        // under. The typed text is valid, so the refusal can only come from the missing id.
        c.subject.tvdbId.reset();
        c.titlesLoader = nullptr;
        // The world is shared by the four blocks, so the check compares with the count from here
        // instead of with zero.
        const int before = int(w.saves.size());
        NamePickerDialog d(c);
        d.typedBox()->setText(QStringLiteral("Anything"));
        d.choose(QStringLiteral("typed"));
        test::await(d.saveChoice());
        EXPECT_EQ(d.problemLabel()->text(),
                  QStringLiteral("This show is not matched yet. Use Fix match first, then choose its name."));
        EXPECT_EQ(int(w.saves.size()), before);
    }
}
