// SPDX-License-Identifier: GPL-3.0-or-later
// The Shrink & Convert questions of a library row: the profile dialog hands
// back only a complete choice, and the HDR-loss question is yes only for
// "Convert anyway".
#include "core/ui/KitControls.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

QuickActionInputs inputs()
{
    QuickActionInputs in;
    in.path = QStringLiteral("/lib/Film (2010)/Film.mkv");
    for (const TranscodeProfile& p : builtInTranscodeProfiles().mid(0, 3))
        in.usable << p;
    in.hiddenCount = 2;
    return in;
}

TEST(QuickActionDialog, HandsBackOnlyACompleteChoice)
{
    QuickActionDialog dialog(inputs());
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("quick-action-profiles"));
    auto* version = dialog.findChild<QRadioButton*>(QStringLiteral("quick-action-version"));
    auto* tag = dialog.findChild<QLineEdit*>(QStringLiteral("quick-action-tag"));
    ASSERT_TRUE(list && version && tag);
    EXPECT_EQ(list->count(), 3);

    std::optional<QuickActionChoice> c = dialog.choice();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->profile.id, inputs().usable[0].id);
    EXPECT_EQ(c->mode, TranscodeOutputMode::replaceOriginal);
    EXPECT_FALSE(c->versionTag.has_value());
    EXPECT_EQ(c->fileName, QStringLiteral("Film.mkv"));
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());

    // A version needs its tag; blanks do not count, the rest is trimmed.
    list->setCurrentRow(2);
    version->setChecked(true);
    EXPECT_FALSE(dialog.choice().has_value());
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    tag->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    tag->setText(QStringLiteral(" Direct Play "));
    c = dialog.choice();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->profile.id, inputs().usable[2].id);
    EXPECT_EQ(c->mode, TranscodeOutputMode::spawnVersion);
    EXPECT_EQ(c->versionTag, QStringLiteral("Direct Play"));

    QuickActionInputs none = inputs();
    none.usable.clear();
    QuickActionDialog empty(none);
    EXPECT_FALSE(empty.choice().has_value());
    EXPECT_FALSE(empty.primaryButton()->isEnabled());
}

TEST(HdrLossDialog, OnlyConvertAnywaySaysYes)
{
    for (const char* press : {"hdr-loss-continue", "hdr-loss-cancel", ""}) {
        SCOPED_TRACE(press);
        QWidget window;
        window.show();
        std::optional<bool> answer;
        auto ask = [](std::optional<bool>* into, QWidget* parent) -> QCoro::Task<> {
            *into = co_await confirmHdrLoss(parent, QStringLiteral("The HDR is lost."));
        };
        QCoro::Task<> asking = ask(&answer, &window);
        HdrLossDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<HdrLossDialog*>(QStringLiteral("hdr-loss-dialog"));
            return dialog && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->title(), QStringLiteral("HDR cannot be kept on this computer"));
        if (*press)
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(press)), Qt::LeftButton);
        else
            dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QByteArray(press) == "hdr-loss-continue");
        test::await(std::move(asking));
    }
}

}  // namespace
}  // namespace pel
