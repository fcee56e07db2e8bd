// SPDX-License-Identifier: GPL-3.0-or-later
// The kept-originals retention section: days per tool, the PIN only when
// automatic deletion is switched on, and the day-count question.
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "media/transcode/PreservedRetention.h"
#include "media/transcode/ui/PreservedOriginalsSection.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the day-count parser, then a section that works on preferences held in memory, and
// finally draws that section. A typed count is trimmed and must lie from 1 to 365: " 120 " gives
// 120, while 0, 366 and "abc" give nothing. In the section, an edit passes through
// authorizeDeletion when it leaves "never", and the preference is written after a yes. Both happen
// later than the click, so the test polls with QTRY_COMPARE.
TEST(RetentionDaysPicker, DayCountsFromTheQuestion)
{
    struct Case {
        QString text;
        std::optional<int> days;
    };
    for (const Case& c : {Case{QStringLiteral(" 120 "), 120}, Case{QStringLiteral("0"), std::nullopt},
                          Case{QStringLiteral("366"), std::nullopt}, Case{QStringLiteral("abc"), std::nullopt},
                          Case{QStringLiteral("365"), 365}, Case{QStringLiteral("1"), 1}})
        EXPECT_EQ(RetentionDaysPicker::daysFromText(c.text), c.days) << c.text.toStdString();
}

// Walks from never, through a refused and then an allowed switch, to a plain change of days,
// counting the questions along the way.
TEST(PreservedOriginalsSection, ThePinGuardsOnlyTheSwitchToAutomaticDeletion)
{
    MemoryPreferences prefs;
    int asked = 0;
    // Captured by reference, so the test can change the answer between two attempts on the same
    // section.
    bool allow = false;
    PreservedOriginalsSectionLinks links;
    links.preferences = &prefs;
    links.authorizeDeletion = [&](QWidget*, QString text) -> QCoro::Task<bool> {
        ++asked;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Deleting originals automatically after 30 days")));
        co_return allow;
    };
    PreservedOriginalsSection section(links);
    const PreferenceKeyAt<qint64> key = media::kRetentionDays.at(QStringLiteral("transcoder"));
    RetentionDaysPicker* picker = section.picker(0);
    ASSERT_NE(picker, nullptr);
    // On never: the slider rests at 30, disabled, and the box is ticked.
    EXPECT_FALSE(picker->slider()->isEnabled());
    EXPECT_EQ(picker->slider()->value(), 30);
    EXPECT_TRUE(picker->never()->isChecked());
    EXPECT_FALSE(section.resetButton()->isEnabled());

    // Unticking asks for the PIN; a refusal keeps never.
    picker->never()->setChecked(false);
    QTRY_COMPARE(asked, 1);
    // -1 is how the picker reports never.
    EXPECT_EQ(picker->days(), -1);
    EXPECT_FALSE(key.stored(prefs));
    // The refusal ticked the box again, and that is why unticking it a second time has an effect:
    // setChecked sends no signal when the state stays the same.
    allow = true;
    picker->never()->setChecked(false);
    // The stored value is the 30 at which the slider was resting.
    QTRY_COMPARE(key.stored(prefs).value_or(0), 30);
    EXPECT_EQ(picker->days(), 30);
    EXPECT_TRUE(section.resetButton()->isEnabled());

    // From days to other days: no question.
    picker->slider()->setValue(45);
    QTRY_COMPARE(key.stored(prefs).value_or(0), 45);
    // Still two questions, one refused and one allowed; moving from 30 to 45 added none.
    EXPECT_EQ(asked, 2);
}

TEST(RenderShots, PreservedOriginalsSection)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    MemoryPreferences prefs;
    // Stored before the section is built, so it opens with a day count in use and not on never.
    test::await(media::kRetentionDays.at(QStringLiteral("transcoder")).store(prefs, 60));
    PreservedOriginalsSectionLinks links;
    links.preferences = &prefs;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* section = new PreservedOriginalsSection(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(section, frame.size));
        EXPECT_TRUE(test::saveShot(section, QStringLiteral("preserved_originals_section"), frame));
    });
}

}  // namespace
}  // namespace pel
