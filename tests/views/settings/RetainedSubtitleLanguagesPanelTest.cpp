// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/RetainedSubtitleLanguagesPanel.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(RetainedSubtitleLanguages, SummaryAndChips)
{
    const struct {
        QSet<QString> retained;
        QString summary;
        int chips;
        QStringList extraLabels;
    } cases[] = {
        {{}, QStringLiteral("None selected - all languages are kept."), 28, {}},
        {{QStringLiteral("en")},
         QStringLiteral("Keeping 1 language. Others are offered for removal when you scan below, or removed "
                        "automatically if that switch is on."),
         28,
         {}},
        {{QStringLiteral("fr"), QStringLiteral("eu"), QStringLiteral("ca")},
         QStringLiteral("Keeping 3 languages. Others are offered for removal when you scan below, or removed "
                        "automatically if that switch is on."),
         30,
         {QStringLiteral("ca"), QStringLiteral("eu")}},
    };
    for (const auto& c : cases) {
        RetainedSubtitleLanguagesPanel panel(c.retained, {});
        EXPECT_EQ(panel.summary()->text(), c.summary);
        const QList<QAbstractButton*> chips = panel.chips();
        ASSERT_EQ(chips.size(), c.chips);
        EXPECT_EQ(chips[0]->text(), QStringLiteral("English (en)"));
        EXPECT_EQ(chips[27]->text(), QStringLiteral("Chinese (zh)"));
        for (int i = 0; i < 28; ++i)
            EXPECT_EQ(chips[i]->isChecked(), c.retained.contains(offeredSubtitleLanguages()[i].code));
        for (int i = 0; i < c.extraLabels.size(); ++i) {
            EXPECT_EQ(chips[28 + i]->text(), c.extraLabels[i]) << "extra codes in sorted order";
            EXPECT_TRUE(chips[28 + i]->isChecked());
        }
    }
}

TEST(RetainedSubtitleLanguages, AClickHandsOnTheNewSet)
{
    QList<QSet<QString>> changes;
    RetainedSubtitleLanguagesPanel panel({QStringLiteral("eu")}, [&](QSet<QString> next) { changes.append(next); });
    panel.chips()[1]->click();  // Spanish
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (QSet<QString>{QStringLiteral("eu"), QStringLiteral("es")}));
    EXPECT_EQ(panel.retained(), QSet<QString>{QStringLiteral("eu")}) << "the owner sets the new set";
    panel.chips()[28]->click();  // the extra code: removed
    EXPECT_EQ(changes.last(), QSet<QString>());
    panel.setRetained(changes.last());
    EXPECT_EQ(panel.chips().size(), 28);
}

}  // namespace
}  // namespace pel
