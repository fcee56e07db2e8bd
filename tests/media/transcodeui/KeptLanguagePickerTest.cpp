// SPDX-License-Identifier: GPL-3.0-or-later
// The kept-language picker: its chips, its offered codes, its warning, and
// the new list each edit hands to its owner.
#include "core/ui/KitControls.h"
#include "media/transcode/ui/KeptLanguagePicker.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the list functions on their own, then clicks through the widget that offers the same
// edits. The functions return new lists and leave the one they were given alone; removing takes
// out every copy of a code, so eng, jpn, eng becomes jpn. The picker hands the complete next list
// to its callback and keeps showing the list it was built with, so an owner has to act on the
// callback for an edit to last.
TEST(KeptLanguagePicker, EditsMakeNewLists)
{
    const QStringList kept{"eng", "jpn", "fre"};
    EXPECT_EQ(keptLanguagesMakingFirst(kept, QStringLiteral("fre")), (QStringList{"fre", "eng", "jpn"}));
    EXPECT_EQ(keptLanguagesRemoving(QStringList{"eng", "jpn", "eng"}, QStringLiteral("eng")), (QStringList{"jpn"}));
    EXPECT_EQ(keptLanguagesAdding(kept, QStringLiteral("ger")), (QStringList{"eng", "jpn", "fre", "ger"}));
    EXPECT_EQ(kept, (QStringList{"eng", "jpn", "fre"}));
}

// Every expected list starts from eng, qaa, fre, because the picker does not take over its own
// edits: removing qaa gives eng, fre even after fre was made first.
TEST(KeptLanguagePicker, ChipsEntriesAndTheWarning)
{
    // Optional, so that "not called yet" can be told apart from an empty list.
    std::optional<QStringList> changed;
    auto onChanged = [&changed](QStringList next) { changed = std::move(next); };
    KeptLanguagePicker picker(QStringLiteral("Keep subtitles in"), QStringLiteral("Help"), QStringLiteral("subtitle"),
                              {"eng", "qaa", "fre"}, {"eng", "fre", "qaa", "ger", "jpn"}, onChanged);
    const QList<KeptLanguageChip*> chips = picker.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[0]->findChild<QLabel*>() && chips[0]->findChildren<QLabel*>().size() == 2);  // "default"
    // A code without a language name is shown as the code itself in capitals.
    EXPECT_EQ(chips[1]->findChildren<QLabel*>().at(0)->text(), QStringLiteral("QAA"));
    EXPECT_EQ(picker.addBox()->placeholderText(), QStringLiteral("Add a language"));
    // Five codes are offered and three of them are kept already, which leaves ger and jpn.
    ASSERT_EQ(picker.addBox()->count(), 2);
    EXPECT_EQ(picker.addBox()->itemText(0), QStringLiteral("German (ger)"));
    EXPECT_EQ(picker.note()->text(), QStringLiteral("Help"));

    chips[2]->findChild<QToolButton*>(QStringLiteral("make-first"))->click();
    // Waits for the callback instead of expecting it before the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, 2000));
    EXPECT_EQ(*changed, (QStringList{"fre", "eng", "qaa"}));
    // Cleared after each edit; otherwise the next wait would end at once on the old list.
    changed.reset();
    EXPECT_EQ(chips[1]->findChild<QToolButton*>(QStringLiteral("stop-keeping"))->toolTip(),
              QStringLiteral("Stop keeping QAA"));
    chips[1]->findChild<QToolButton*>(QStringLiteral("stop-keeping"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, 2000));
    EXPECT_EQ(*changed, (QStringList{"eng", "fre"}));
    changed.reset();
    // Index 1 of the two remaining entries is jpn, and a new language joins at the end.
    emit picker.addBox()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, 2000));
    EXPECT_EQ(*changed, (QStringList{"eng", "qaa", "fre", "jpn"}));

    // With nothing kept, the help text gives way to the warning and the box invites a first
    // choice.
    KeptLanguagePicker none(QStringLiteral("Keep audio in"), QStringLiteral("Help"), QStringLiteral("audio"), {},
                            {"eng"}, onChanged);
    EXPECT_TRUE(none.chips().isEmpty());
    EXPECT_EQ(none.addBox()->placeholderText(), QStringLiteral("Choose a language"));
    EXPECT_EQ(none.note()->text(), QStringLiteral("No languages kept: every audio track would be dropped."));

    // Everything on offer is kept, so there is nothing left to add.
    KeptLanguagePicker all(QStringLiteral("Keep audio in"), QStringLiteral("Help"), QStringLiteral("audio"), {"eng"},
                           {"eng"}, onChanged);
    EXPECT_FALSE(all.addBox()->isEnabled());
}

}  // namespace
}  // namespace pel
