// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Shrink & Convert questions to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "tests/support/RenderShots.h"

#include <QRadioButton>

#include <gtest/gtest.h>

using namespace pel;

TEST(RenderShots, TranscodeQuestions)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    QuickActionInputs in;
    in.path = QStringLiteral("/lib/Film (2010)/Film (2010) 1080p.mkv");
    in.usable = builtInTranscodeProfiles().mid(0, 6);
    in.hiddenCount = 4;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool version : {false, true}) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            auto* dialog = new QuickActionDialog(in, window.get());
            if (version)
                dialog->findChild<QRadioButton*>(QStringLiteral("quick-action-version"))->setChecked(true);
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog,
                version ? QStringLiteral("transcode_quick_action_version") : QStringLiteral("transcode_quick_action"),
                frame));
        }
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
        auto* hdr = new HdrLossDialog(
            QStringLiteral("Keeping HDR needs a graphics card that can encode HEVC, and PEL has not been able to use "
                           "one on this computer. Converted without it, the file is SDR (8-bit, tone-mapped): the "
                           "HDR is lost."),
            window.get());
        hdr->show();
        EXPECT_TRUE(test::saveShot(hdr, QStringLiteral("transcode_hdr_loss"), frame));
    });
}

TEST(RenderShots, TranscodeDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    TranscodeDialogInputs in;
    in.estimate.filePath = QStringLiteral("/lib/Film (2010)/Film (2010) 1080p.mkv");
    in.estimate.fileName = QStringLiteral("Film (2010) 1080p.mkv");
    in.estimate.recommendation = QStringLiteral("Convert to AV1 to save about 4.1 GB (61%).");
    in.estimate.recommendedProfileId = -6;
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264")};
    caps.svtAv1 = true;
    in.capabilities = caps;
    in.all = builtInTranscodeProfiles();
    db::StorageTier tier;
    tier.id = 1;
    tier.name = QStringLiteral("Archive HDD");
    tier.mountPath = QStringLiteral("/mnt/archive");
    in.tiers = {tier};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const std::pair<const char*, OriginalRetention> views[] = {
            {"transcode_dialog", OriginalRetention::keepLocal},
            {"transcode_dialog_tier", OriginalRetention::moveToTier},
            {"transcode_dialog_delete", OriginalRetention::delete_}};
        for (const auto& [name, retention] : views) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            auto* dialog = new TranscodeDialog(in, window.get());
            dialog->chooseRetention(retention);
            dialog->show();
            EXPECT_TRUE(test::saveShot(dialog, QString::fromLatin1(name), frame));
        }
    });
}
