// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/ui/RelatedRenamesDialog.h"

#include "core/ui/KitControls.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace pel;

namespace {

// Checks the dialog that offers to rename related files: the label for each kind, the count on its
// button, and the name that must be typed before a large batch. The plans come from one helper
// that numbers its entries from 1, so entry 1 is {1, 101, "/lib/old.1.srt" to "New.1.srt"}, a
// subtitle with language "en", while later entries are samples with no language.
QList<CascadeRenamePlanItem> entries(int n)
{
    QList<CascadeRenamePlanItem> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({i, 100 + i,
                       RelatedFileRename{QStringLiteral("/lib/old.%1.srt").arg(i), QStringLiteral("New.%1.srt").arg(i),
                                         i == 1 ? QStringLiteral("subtitle_of") : QStringLiteral("sample_of"),
                                         i == 1 ? std::optional<QString>(QStringLiteral("en")) : std::nullopt}});
    return out;
}

}  // namespace

TEST(RelatedRenames, KindLabels)
{
    // The last row pins the fallback: a kind without a label of its own is shown as its raw text.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("subtitle_of"), QStringLiteral("Subtitle")},
        {QStringLiteral("transcode_of"), QStringLiteral("Transcode")},
        {QStringLiteral("nfo_for"), QStringLiteral("Metadata (NFO)")},
        {QStringLiteral("poster_for"), QStringLiteral("Poster")},
        {QStringLiteral("thumbnail_for"), QStringLiteral("Thumbnail")},
        {QStringLiteral("screenshot_for"), QStringLiteral("Screenshot")},
        {QStringLiteral("sample_of"), QStringLiteral("sample_of")},
    };
    for (const auto& [kind, label] : cases)
        EXPECT_EQ(relatedRenameKindLabel(kind), label);
}

TEST(RelatedRenames, ChoosingAndCounting)
{
    RelatedRenamesDialog one(QStringLiteral("Show S01E01"), entries(1), false);
    EXPECT_EQ(one.primaryButton()->text(), QStringLiteral("Rename 1 file"));
    EXPECT_TRUE(one.primaryButton()->isEnabled());
    // Unticking the only entry takes the count from 1 to 0, which must change the plural and
    // disable the button, since nothing is left to rename.
    one.findChild<QCheckBox*>(QStringLiteral("related-1"))->setChecked(false);
    EXPECT_EQ(one.primaryButton()->text(), QStringLiteral("Rename 0 files"));
    EXPECT_FALSE(one.primaryButton()->isEnabled());
    EXPECT_TRUE(one.chosen().isEmpty());
    EXPECT_FALSE(one.confirmBox()) << "twenty or fewer need no typed name";

    // 21 is the smallest count above the limit of twenty. The third argument differs from the
    // first dialog too, so the two cases vary in more than size.
    RelatedRenamesDialog large(QStringLiteral("Show S01E01"), entries(21), true);
    EXPECT_EQ(large.chosen().size(), 21);
    ASSERT_TRUE(large.confirmBox());
    EXPECT_FALSE(large.primaryButton()->isEnabled());
    large.confirmBox()->setText(QStringLiteral("show s01e01"));
    EXPECT_FALSE(large.primaryButton()->isEnabled()) << "letter case counts";
    // Blanks around the typed name are ignored, though its letter case is not.
    large.confirmBox()->setText(QStringLiteral("  Show S01E01 "));
    EXPECT_TRUE(large.primaryButton()->isEnabled());
    EXPECT_EQ(large.primaryButton()->text(), QStringLiteral("Rename 21 files"));
}
