// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Shrink & Convert questions to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.
#include "media/transcode/ui/AudioTuneDialog.h"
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
    QualityAnalysisResult facts = QualityAnalysisResult::bare(in.path);
    facts.videoCodec = QStringLiteral("h264");
    facts.sizeBytes = 4LL * 1024 * 1024 * 1024;
    facts.width = 1920;
    facts.height = 1080;
    facts.resolution = QStringLiteral("1920x1080");
    facts.durationSeconds = 5400;
    facts.bitrateKbps = 6000;
    in.fileFacts = facts;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool replace : {false, true}) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            auto* dialog = new FileTranscodeDialog(in, window.get());
            if (replace)
                dialog->findChild<QRadioButton*>(QStringLiteral("quick-transcode-replace"))->setChecked(true);
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog,
                replace ? QStringLiteral("transcode_file_dialog_replace") : QStringLiteral("transcode_file_dialog"),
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
        // Keep both, chosen after the dialog was shown with the original-file choices.
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
        auto* dialog = new TranscodeDialog(in, window.get());
        dialog->show();
        test::settleForShot(dialog);
        dialog->chooseMode(TranscodeOutputMode::spawnVersion);
        EXPECT_TRUE(test::saveShot(dialog, QStringLiteral("transcode_dialog_version"), frame));
        for (const bool tierDialog : {true, false}) {
            auto* holder = new QWidget;
            std::unique_ptr<QWidget> shown(test::showInShotWindow(holder, frame.size));
            ContentDialog* add = tierDialog ? static_cast<ContentDialog*>(new AddStorageTierDialog(shown.get()))
                                            : new AddRemoteSourceDialog(shown.get());
            add->show();
            EXPECT_TRUE(test::saveShot(
                add, tierDialog ? QStringLiteral("transcode_add_tier") : QStringLiteral("transcode_add_source"),
                frame));
        }
    });
}

TEST(RenderShots, AudioTuneDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool measured : {false, true}) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            AudioTuneDialogInputs in;
            in.path = QStringLiteral("/lib/Films/A rather long film name that goes on (2011) 1080p BluRay.mkv");
            in.ffprobe = [] { return std::optional<QString>(); };
            if (measured) {
                AudioTuneMeasurement m;
                m.integratedLufs = -24.3;
                m.loudnessRange = 17.8;
                m.truePeakDb = -0.4;
                m.overallVolumeDb = -21;
                m.speechBandVolumeDb = -27.5;
                m.sampleOffsetSeconds = 1260;
                in.measurement = m;
            }
            auto* dialog = new AudioTuneDialog(in, window.get());
            if (measured) {
                dialog->pickNoisyBit();
                dialog->setSettings(dialog->settings().copyWith(4.0, -16, -1.5, AudioEvenOut::strong));
            }
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog, measured ? QStringLiteral("audio_tune_measured") : QStringLiteral("audio_tune_plain"), frame));
        }
    });
}
