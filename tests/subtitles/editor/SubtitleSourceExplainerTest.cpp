// SPDX-License-Identifier: GPL-3.0-or-later
// The once-only explanation before the first subtitle generation.

#include "subtitles/editor/ui/SubtitleSourceExplainer.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(SubtitleOnboarding, AnAnswerIsRememberedAndAClosedExplainerComesAgain)
{
    struct Case {
        const char* name;
        std::optional<bool> answer;  // none: closed without a button
        bool opens;
        bool remembered;
    };
    const Case cases[] = {
        {"generate", true, true, true},
        {"not now", false, false, true},
        {"closed", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences preferences;
        QWidget screen;
        int asked = 0;
        const SubtitleExplainerAsk ask = [&](QPointer<QWidget>) -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return c.answer;
        };
        int opened = 0;
        test::await(openSubtitleGeneration(
            &screen, &preferences, [&] { ++opened; }, ask));
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        EXPECT_EQ(kSubtitleOnboardingSeenKey.stored(preferences).value_or(false), c.remembered);
        // The next time: asked again only when there was no answer.
        test::await(openSubtitleGeneration(
            &screen, &preferences, [&] { ++opened; }, ask));
        EXPECT_EQ(asked, c.remembered ? 1 : 2);
        EXPECT_EQ(opened, (c.opens ? 1 : 0) + (c.remembered ? 1 : 0));
    }
    // Once the screen has gone nothing is shown.
    MemoryPreferences preferences;
    int asked = 0;
    const SubtitleExplainerAsk ask = [&](QPointer<QWidget>) -> QCoro::Task<std::optional<bool>> {
        ++asked;
        co_return true;
    };
    EXPECT_FALSE(test::await(ensureSubtitleOnboarding(nullptr, &preferences, ask)));
    EXPECT_EQ(asked, 0);
}

TEST(SubtitleOnboarding, TheExplainersTextsAndAnswers)
{
    SubtitleSourceExplainer dialog;
    EXPECT_EQ(dialog.title(), QStringLiteral("How PEL gets you a subtitle"));
    EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Generate from the audio"));
    EXPECT_EQ(dialog.secondaryButton()->text(), QStringLiteral("Not now"));
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("A subtitle you already have")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("There is more in Settings → Documentation → Subtitles, including how to "
                                      "change the language and what the quality settings do.")));
    EXPECT_EQ(SubtitleSourceExplainer::answerOf(ContentDialog::Result::Primary), true);
    EXPECT_EQ(SubtitleSourceExplainer::answerOf(ContentDialog::Result::Secondary), false);
    EXPECT_EQ(SubtitleSourceExplainer::answerOf(ContentDialog::Result::None), std::nullopt);
}

}  // namespace
}  // namespace pel
