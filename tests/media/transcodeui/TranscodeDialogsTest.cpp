// SPDX-License-Identifier: GPL-3.0-or-later
// The Shrink & Convert questions of a library row: the profile dialog hands
// back only a complete choice, and the HDR-loss question is yes only for
// "Convert anyway".
#include "core/ui/KitControls.h"
#include "media/transcode/ui/LegendDot.h"
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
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

// The analysis list's dialog offers every profile whose codec this computer
// encodes, on the processor too: AV1 through SVT-AV1 without any graphics card.
TEST(TranscodeDialog, OffersWhatThisComputerEncodesAndBuildsThePolicy)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264")};
    caps.svtAv1 = true;
    TranscodeDialogInputs in;
    in.estimate.filePath = QStringLiteral("/lib/Film.mkv");
    in.estimate.fileName = QStringLiteral("Film.mkv");
    in.estimate.recommendation = QStringLiteral("Convert to AV1");
    in.estimate.recommendedProfileId = -6;
    in.all = builtInTranscodeProfiles();
    in.capabilities = caps;
    in.lastUsedProfileId = 4242;  // gone: the recommended profile is chosen
    db::StorageTier tier;
    tier.id = 7;
    tier.name = QStringLiteral("Archive");
    tier.mountPath = QStringLiteral("/mnt/archive");
    in.tiers = {tier};
    TranscodeDialog dialog(in);
    QStringList names;
    for (const TranscodeProfile& p : dialog.offered())
        names << p.name;
    EXPECT_TRUE(names.contains(QStringLiteral("AV1 Efficient")));
    EXPECT_FALSE(names.contains(QStringLiteral("Space Saver")));  // HEVC: no encoder here
    EXPECT_EQ(dialog.hiddenCount(), in.all.size() - dialog.offered().size());
    EXPECT_GT(dialog.hiddenCount(), 0);
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("transcode-hidden-note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), hiddenProfilesNote(dialog.hiddenCount()));

    std::optional<TranscodeDialogChoice> c = dialog.choice();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->profile.id, -6);
    EXPECT_EQ(c->mode, TranscodeOutputMode::replaceOriginal);
    EXPECT_EQ(c->policy, OriginalsPolicy{});

    dialog.chooseRetention(OriginalRetention::moveToTier);
    auto* tiers = dialog.findChild<QComboBox*>(QStringLiteral("transcode-tier"));
    ASSERT_TRUE(tiers);
    tiers->setCurrentIndex(0);
    dialog.findChild<QCheckBox*>()->setChecked(false);
    c = dialog.choice();
    EXPECT_EQ(c->policy.retention, OriginalRetention::moveToTier);
    EXPECT_EQ(c->policy.storageTierId, 7);
    EXPECT_FALSE(c->policy.keepFolderStructure);
    EXPECT_FALSE(c->policy.customFolder);

    dialog.chooseMode(TranscodeOutputMode::spawnVersion);
    dialog.findChild<QLineEdit*>(QStringLiteral("transcode-version-tag"))->setText(QStringLiteral("AV1"));
    c = dialog.choice();
    EXPECT_EQ(c->mode, TranscodeOutputMode::spawnVersion);
    EXPECT_EQ(c->versionTag, QStringLiteral("AV1"));

    // Nothing chosen, nothing to start.
    TranscodeDialogInputs none = in;
    none.estimate.recommendedProfileId = 0;
    none.lastUsedProfileId.reset();
    EXPECT_FALSE(TranscodeDialog(none).choice().has_value());
}

TEST(TranscodeDialog, ProfileLabelsHintsAndNotes)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    TranscodeProfile p;
    p.name = QStringLiteral("Mine");
    p.targetVideoCodec = QStringLiteral("hevc");
    p.useGpuAcceleration = true;
    EXPECT_EQ(profileOptionLabel(p, std::nullopt), QStringLiteral("Mine — HEVC"));
    EXPECT_EQ(profileOptionLabel(p, caps), QStringLiteral("Mine — HEVC  (no GPU support)"));
    p.videoCodecKey = QStringLiteral("copy");
    EXPECT_EQ(profileOptionLabel(p, std::nullopt), QStringLiteral("Mine — Remux (no re-encode)"));
    EXPECT_EQ(codecHint(QStringLiteral("AV1")), QStringLiteral("Smallest files; newest codec, slowest to encode."));
    EXPECT_EQ(codecHint(QStringLiteral("mpeg2")), QString());
    EXPECT_EQ(hiddenProfilesNote(0), QString());
    EXPECT_EQ(hiddenProfilesNote(1), QStringLiteral("1 profile hidden — this computer has no encoder for its codec."));
    EXPECT_EQ(hiddenProfilesNote(2),
              QStringLiteral("2 profiles hidden — this computer has no encoder for their codec."));
    EXPECT_TRUE(processorEncodingNote(QStringLiteral("H265")).startsWith(QStringLiteral("On the processor")));
    EXPECT_EQ(processorEncodingNote(QStringLiteral("av1")), QString());
    const QList<TranscodeProfile> offered = convertibleProfiles(builtInTranscodeProfiles(), std::nullopt);
    EXPECT_EQ(offered.size(), builtInTranscodeProfiles().size());
    EXPECT_EQ(preselectedProfile(offered, offered[2].id, offered[0].id), 2);
    EXPECT_EQ(preselectedProfile(offered, std::nullopt, offered[1].id), 1);
    EXPECT_FALSE(preselectedProfile(offered, std::nullopt, 12345));
}

TEST(LegendDot, ASevenPixelCircleOfItsColour)
{
    LegendDot dot(QColor(200, 30, 30));
    EXPECT_EQ(dot.size(), QSize(7, 7));
    QImage image(7, 7, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    dot.render(&image);
    EXPECT_EQ(image.pixelColor(3, 3), QColor(200, 30, 30));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // round, not square
    dot.setColor(Qt::blue);
    EXPECT_EQ(dot.color(), QColor(Qt::blue));
}

}  // namespace
}  // namespace pel
