// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Shrink & Convert questions to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.
#include "core/guard/PathAccessGuard.h"
#include "core/ui/ChoiceChipRow.h"
#include "core/ui/NoticeBar.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/ui/AdBreakScan.h"
#include "media/transcode/ui/AnalysisTab.h"
#include "media/transcode/ui/AudioTuneDialog.h"
#include "media/transcode/ui/ProfileEditorDialog.h"
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "media/transcode/ui/TranscodeProfilesTab.h"
#include "media/transcode/ui/TranscodeQueueTab.h"
#include "tests/support/RenderShots.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QListView>
#include <QRadioButton>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

using namespace pel;

// Builds dialogs and tabs from made-up values and saves a picture of each in every frame that
// forEachShotFrame supplies. A test is skipped when no folder for the pictures is set, and its
// assertions tell whether a picture was saved or a view could be reached, not whether it looks
// right. A new widget is made for each view and placed in a window of the frame's size, so a
// choice made for one picture does not carry over into the next. Choices come before saveShot,
// with a settling step where a layout must finish first.
TEST(RenderShots, TranscodeQuestions)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    QuickActionInputs in;
    in.path = QStringLiteral("/lib/Film (2010)/Film (2010) 1080p.mkv");
    // The first six built-in profiles are offered; the count of hidden ones is a figure of its own
    // and is not worked out from this list.
    in.usable = builtInTranscodeProfiles().mid(0, 6);
    in.hiddenCount = 4;
    QualityAnalysisResult facts = QualityAnalysisResult::bare(in.path);
    facts.videoCodec = QStringLiteral("h264");
    // The LL suffix makes the product 64-bit: 4 × 1024³ is 4294967296, too large for a 32-bit int.
    facts.sizeBytes = 4LL * 1024 * 1024 * 1024;
    facts.width = 1920;
    facts.height = 1080;
    facts.resolution = QStringLiteral("1920x1080");
    // The facts agree with one another: 5400 seconds at 6000 kbps come to about 4.05 billion
    // bytes, close to the size given above.
    facts.durationSeconds = 5400;
    facts.bitrateKbps = 6000;
    in.fileFacts = facts;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool replace : {false, true}) {
            // An empty widget fills the window, and the dialog gets the window as its parent, so
            // both go when the unique_ptr does.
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

// Draws the full dialog once for each of three choices about the original, once for keeping both
// versions, and then the two small dialogs that add a storage place.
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
    // The AV1 flag is a field separate from the encoder list, so it is set by hand here.
    caps.svtAv1 = true;
    in.capabilities = caps;
    in.all = builtInTranscodeProfiles();
    // Gives the view that moves the original to a tier something to offer.
    db::StorageTier tier;
    tier.id = 1;
    tier.name = QStringLiteral("Archive HDD");
    tier.mountPath = QStringLiteral("/mnt/archive");
    in.tiers = {tier};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Picture name and choice belong together. The trailing underscore in delete_ is there
        // because delete is a C++ keyword.
        const std::pair<const char*, OriginalRetention> views[] = {
            {"transcode_dialog", OriginalRetention::keepLocal},
            {"transcode_dialog_tier", OriginalRetention::moveToTier},
            {"transcode_dialog_delete", OriginalRetention::delete_}};
        for (const auto& [name, retention] : views) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            auto* dialog = new TranscodeDialog(in, window.get());
            // Chosen before the dialog is shown, so these pictures have the choice in the first
            // layout.
            dialog->chooseRetention(retention);
            dialog->show();
            EXPECT_TRUE(test::saveShot(dialog, QString::fromLatin1(name), frame));
        }
        // Keep both, chosen after the dialog was shown with the original-file choices.
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
        auto* dialog = new TranscodeDialog(in, window.get());
        dialog->show();
        // Lets the first layout finish, so that the switch below really rearranges a dialog
        // already on screen.
        test::settleForShot(dialog);
        dialog->chooseMode(TranscodeOutputMode::spawnVersion);
        EXPECT_TRUE(test::saveShot(dialog, QStringLiteral("transcode_dialog_version"), frame));
        for (const bool tierDialog : {true, false}) {
            auto* holder = new QWidget;
            std::unique_ptr<QWidget> shown(test::showInShotWindow(holder, frame.size));
            // The cast gives the conditional one type: pointers to two different dialog classes do
            // not convert to each other, but both convert to the base class.
            ContentDialog* add = tierDialog ? static_cast<ContentDialog*>(new AddStorageTierDialog(shown.get()))
                                            : new AddRemoteSourceDialog(shown.get());
            add->show();
            EXPECT_TRUE(test::saveShot(
                add, tierDialog ? QStringLiteral("transcode_add_tier") : QStringLiteral("transcode_add_source"),
                frame));
        }
    });
}

// Two versions: as it opens without a measurement, and with one after the window and the controls
// have been moved.
TEST(RenderShots, AudioTuneDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool measured : {false, true}) {
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            AudioTuneDialogInputs in;
            // Long on purpose, to see what the title does when there is too little room.
            in.path = QStringLiteral("/lib/Films/A rather long film name that goes on (2011) 1080p BluRay.mkv");
            // Answers with no program, so there is no ffprobe to run on this invented path.
            in.ffprobe = [] { return std::optional<QString>(); };
            if (measured) {
                AudioTuneMeasurement m;
                m.integratedLufs = -24.3;
                m.loudnessRange = 17.8;
                m.truePeakDb = -0.4;
                m.overallVolumeDb = -21;
                m.speechBandVolumeDb = -27.5;
                // 1260 seconds puts the measured sample 21 minutes into the film.
                m.sampleOffsetSeconds = 1260;
                in.measurement = m;
            }
            auto* dialog = new AudioTuneDialog(in, window.get());
            if (measured) {
                dialog->pickNoisyBit();
                // Moves the controls away from where they start, for instance the loudness from
                // -19 to -16.
                dialog->setSettings(dialog->settings().copyWith(4.0, -16, -1.5, AudioEvenOut::strong));
            }
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog, measured ? QStringLiteral("audio_tune_measured") : QStringLiteral("audio_tune_plain"), frame));
        }
    });
}

namespace {

// Makes one row of the analysis list from a size and a percentage, so that its byte figures agree
// with each other. Photos get picture facts; any other kind is treated as an H.264 video with a
// recommended profile and a range for the result.
db::FileSavingsEstimate shotRow(const QString& name, const QString& kind, qint64 size, double percent, bool worth)
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/") + name;
    e.fileName = name;
    e.kind = kind;
    e.currentSizeBytes = size;
    // Calculated in double and cut to whole bytes. For 3 GiB at 46% the saving is 1481763717 and
    // the target 1739461755; taking the target as the remainder makes the two add up to the size
    // again.
    e.estimatedSavingsBytes = qint64(double(size) * percent / 100);
    e.estimatedTargetSizeBytes = size - e.estimatedSavingsBytes;
    e.estimatedSavingsPercent = percent;
    e.notWorthwhile = !worth;
    // Photo rows leave the profile, the target codec, the range and its basis unset, so the list
    // is also drawn without them.
    if (kind == QLatin1String("photo")) {
        e.currentCodec = QStringLiteral("jpeg");
        e.currentResolution = QStringLiteral("4032x3024");
        e.recommendation = worth ? QStringLiteral("Re-saving as JPEG at quality 85 saves about a third.")
                                 : QStringLiteral("Already well compressed.");
    } else {
        e.currentCodec = QStringLiteral("h264");
        e.currentResolution = QStringLiteral("1080p");
        e.recommendedProfileName = QStringLiteral("Space Saver");
        e.recommendedTargetCodec = QStringLiteral("hevc");
        e.recommendation = worth ? QStringLiteral("H.264 → HEVC saves ~45%")
                                 : QStringLiteral("Already efficient: converting would save under 10%.");
        // A range of a tenth either way. The multiplication has to come first, because 9 / 10 on
        // its own is 0 in whole numbers.
        e.estimatedTargetMinBytes = e.estimatedTargetSizeBytes * 9 / 10;
        e.estimatedTargetMaxBytes = e.estimatedTargetSizeBytes * 11 / 10;
        e.estimateBasis = QStringLiteral("typical for Space Saver at 1080p (17 measured files)");
    }
    return e;
}

}  // namespace

// Draws the tab in seven states, from never scanned to finished, and takes extra pictures of the
// finished one further down its list.
TEST(RenderShots, AnalysisTab)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    TranscodeAnalysisSnapshot results;
    // Three hours before the moment of the run, not a fixed time, so an age shown for the scan
    // stays the same from run to run.
    results.lastScanAt = QDateTime::currentDateTime().addSecs(-3 * 3600);
    results.targetCodec = QStringLiteral("hevc");
    const qint64 gb = 1024LL * 1024 * 1024;
    // Covers the four kinds, and holds both rows worth converting and rows that are not.
    results.estimates = {
        shotRow(QStringLiteral("Interstellar (2014) 2160p Remux.mkv"), QStringLiteral("movie"), 58 * gb, 52, true),
        shotRow(QStringLiteral("The Expanse S01E01.mkv"), QStringLiteral("tv"), 3 * gb, 46, true),
        shotRow(QStringLiteral("Birthday 2019.mp4"), QStringLiteral("home"), 2 * gb, 40, true),
        shotRow(QStringLiteral("IMG_0412.jpg"), QStringLiteral("photo"), 6 * 1024 * 1024, 35, true),
        shotRow(QStringLiteral("scan-0001.jpg"), QStringLiteral("photo"), 2 * 1024 * 1024, 3, false),
        shotRow(QStringLiteral("Already Small (2020).mkv"), QStringLiteral("movie"), gb, 4, false),
    };
    // The lines below reach rows by position: 0 is the 2160p film and 5 the file that is already
    // small. Reordering the list means changing these numbers too.
    results.estimates[0].currentResolution = QStringLiteral("2160p");
    results.estimates[0].isHdr = true;
    results.estimates[0].hdrFormat = QStringLiteral("HDR10");
    results.estimates[0].hardwareNote = QStringLiteral("AV1 would save more; this card has no AV1 encoder.");
    results.estimates[5].recommendedProfileName = QStringLiteral("Passthrough");
    // Typed in to suit the list and not calculated from it: six files, four of them worthwhile,
    // and 64 GiB less 33 GiB leaves 31, which is 48.4%.
    TranscodeSavingsSummary sum;
    sum.totalCurrentBytes = 64 * gb;
    sum.totalEstimatedBytes = 33 * gb;
    sum.totalSavingsBytes = 31 * gb;
    sum.totalSavingsPercent = 48.4;
    sum.fileCount = 6;
    sum.worthwhileCount = 4;
    TierSavings uhd;
    uhd.tier = QStringLiteral("2160p");
    uhd.fileCount = 1;
    uhd.savingsBytes = 30 * gb;
    uhd.dominantSourceCodec = QStringLiteral("h264");
    uhd.targetCodec = QStringLiteral("hevc");
    // Starts as a copy, so the source and target codecs carry over and just the tier, count and
    // saving change.
    TierSavings hd = uhd;
    hd.tier = QStringLiteral("1080p");
    hd.fileCount = 2;
    hd.savingsBytes = 2 * gb;
    sum.resolutionBreakdown = {uhd, hd};
    results.summary = sum;

    // Keeps the earlier results while a new scan counts files, unlike the analysing state below,
    // which has nothing to show yet.
    TranscodeAnalysisSnapshot rescanning = results;
    rescanning.isAnalyzing = true;
    rescanning.filesScanned = 412;
    TranscodeAnalysisSnapshot error;
    error.error = QStringLiteral("database disk image is malformed (SQLITE_CORRUPT)");
    TranscodeAnalysisSnapshot incomplete;
    incomplete.blockedNotice = QStringLiteral(
        "The folders of 212 library files are missing. Reconnect the drive that holds them, then rescan.");
    // A conversion that would make the files bigger.
    TranscodeAnalysisSnapshot growth = results;
    // Uses the summary copied from results, so this must come after that summary has been set. The
    // estimate is 99105 bytes above the current 64 GiB, which makes the saving negative.
    growth.summary->totalEstimatedBytes = 64 * gb + 99105;
    growth.summary->totalSavingsBytes = -99105;
    growth.summary->totalSavingsPercent = -6.6;
    // Left as constructed: no results, no scan running, no error.
    TranscodeAnalysisSnapshot never;
    TranscodeAnalysisSnapshot analysing;
    analysing.isAnalyzing = true;
    analysing.filesScanned = 1280;

    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    // Pointers to the snapshots above, which live until the test ends and so outlast the frames
    // drawn below.
    const std::pair<const char*, TranscodeAnalysisSnapshot*> views[] = {
        {"analysis_results", &results},       {"analysis_rescanning", &rescanning}, {"analysis_error", &error},
        {"analysis_incomplete", &incomplete}, {"analysis_never", &never},           {"analysis_analysing", &analysing},
        {"analysis_growth", &growth}};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const auto& [name, state] : views) {
            AnalysisTabLinks links;
            // The callback captures its own copy, so the tab keeps a fixed state that does not
            // depend on the loop variable.
            const TranscodeAnalysisSnapshot shown = *state;
            links.state = [shown] { return shown; };
            links.analyze = [](std::optional<QString>) {};
            links.measure = [] {};
            links.capabilities = [caps] { return std::optional(caps); };
            // Just one row appears as being in the queue, so queued and free rows can be seen side
            // by side.
            links.list.queueStatus = [](const QString& path) -> std::optional<QString> {
                if (path.contains(QLatin1String("Expanse")))
                    return QStringLiteral("Converting · 42%");
                return std::nullopt;
            };
            links.list.blockedReason = [](const db::FileSavingsEstimate&) { return std::optional<QString>(); };
            links.list.transcode = [](const db::FileSavingsEstimate&) {};
            links.list.convertPictures = [](const QList<db::FileSavingsEstimate>&) {};
            auto* tab = new AnalysisTab(links);
            std::unique_ptr<QWidget> window(test::showInShotWindow(tab, frame.size));
            // Wrapped in a string_view because == on two char pointers would compare addresses and
            // not the text.
            if (std::string_view(name) == "analysis_results")
                tab->list()->toggleTick(QStringLiteral("/lib/IMG_0412.jpg"));
            EXPECT_TRUE(test::saveShot(window.get(), QString::fromLatin1(name), frame));
            if (std::string_view(name) == "analysis_results") {
                // Further down: the rows, and the everything view of photos.
                tab->list()->verticalScrollBar()->setValue(tab->list()->verticalScrollBar()->maximum());
                EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("analysis_results_rows"), frame));
                // Follows the scrolled picture, so the photo view is reached from a list that was
                // at its end.
                tab->list()->pressKind(QStringLiteral("photo"));
                EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("analysis_results_photos"), frame));
            }
        }
    });
}

// Draws a queue with running, waiting, failed, finished and cancelled jobs, and beside it an empty
// one. Both services are made once and shared by all frames; the tab is new each time.
TEST(RenderShots, QueueTab)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    // Declared before the state that receives it and therefore destroyed after it. The state, in
    // turn, outlives the service that points to it.
    PathAccessGuard guard;
    TranscodeQueueState state(nullptr, guard);
    const qint64 gb = 1024LL * 1024 * 1024;
    // Each job is filled before it joins the list: a reference into the list
    // would dangle once a later append moved its storage.
    const auto add = [&state](const char* name, TranscodeStatus status,
                              const std::function<void(TranscodeJob&)>& fill = {}) {
        TranscodeJob j;
        // Taken from the state, so each job has its own number, which is also what add() returns
        // for selecting the job later.
        j.jobNumber = state.takeJobNumber();
        j.fileName = QString::fromLatin1(name);
        j.inputPath = QStringLiteral("/media/Films/") + j.fileName;
        // completeBaseName drops just the last suffix: "Heat (1995).mkv" becomes "Heat
        // (1995)_transcoding.mkv".
        j.outputPath = QStringLiteral("/media/Films/") + QFileInfo(j.fileName).completeBaseName() +
                       QStringLiteral("_transcoding.mkv");
        j.profileId = -2;
        j.profileName = QStringLiteral("Space Saver");
        j.status = status;
        j.inputSizeBytes = 4509715660;
        j.durationSeconds = 5400;
        // Runs after the common values are in place, so a job can override them, as the one with
        // its own profile does. The check is needed because calling an empty std::function throws.
        if (fill)
            fill(j);
        state.mutableJobs().append(j);
        return j.jobNumber;
    };
    // A job in mid-run: 42.5% done, with a projected 2 GiB against an input of about 4.2 GiB, and
    // marked as losing its HDR.
    add("Interstellar (2014) 2160p.mkv", TranscodeStatus::running, [gb](TranscodeJob& running) {
        running.progress = 0.425;
        running.speed = 1.3;
        running.projectedSizeBytes = 2 * gb;
        running.hdrLost = true;
    });
    // Its number is kept because this is the row selected in the picture.
    const int waiting = add("The Expanse S01E01.mkv", TranscodeStatus::queued, [](TranscodeJob& j) {
        j.estimatedRunTime = std::chrono::minutes(12);
        j.profileId = 4;
        j.profileName = QStringLiteral("My HEVC");
    });
    add("The Expanse S01E02.mkv", TranscodeStatus::queued,
        [](TranscodeJob& j) { j.estimatedRunTime = std::chrono::minutes(11); });
    // A failure with a long message and a partial file left behind, so the row has both to fit in.
    add("Birthday 2019.mp4", TranscodeStatus::failed, [](TranscodeJob& failed) {
        failed.errorMessage = QStringLiteral(
            "Kept your original: the converted file is missing only 1 of 2 audio tracks. Nothing was replaced. The "
            "converted file is still on disk if you want to look at it.");
        failed.partialOutputPath = QStringLiteral("/media/Films/.pel-trash/2026-12-29/Birthday 2019_transcoding.mkv");
        failed.partialOutputSize = 734003200;
    });
    // Both times are fixed, so the run is 42 minutes long in every picture. The output is about
    // 45% of the input size.
    add("Heat (1995).mkv", TranscodeStatus::completed, [](TranscodeJob& done) {
        done.startedAt = QDateTime(QDate(2026, 12, 29), QTime(10, 0));
        done.completedAt = QDateTime(QDate(2026, 12, 29), QTime(10, 42));
        done.outputSizeBytes = 2040109466;
    });
    add("Ronin (1998).mkv", TranscodeStatus::cancelled);
    // Just the state is linked; drawing the tab needs none of the service's other connections
    // here.
    TranscodeQueueSetup setup;
    setup.state = &state;
    TranscodeQueueService queue(std::move(setup));
    // A second set of guard, state and service with no jobs, for the empty view.
    PathAccessGuard emptyGuard;
    TranscodeQueueState none(nullptr, emptyGuard);
    TranscodeQueueSetup emptySetup;
    emptySetup.state = &none;
    TranscodeQueueService empty(std::move(emptySetup));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (TranscodeQueueService* shown : {&queue, &empty}) {
            TranscodeQueueTabLinks links;
            links.queue = shown;
            auto* tab = new TranscodeQueueTab(links);
            std::unique_ptr<QWidget> window(test::showInShotWindow(tab, frame.size));
            if (shown == &queue)
                tab->model()->toggleSelected(waiting);
            // Comes after the selection, so the tab is brought up to date before its picture is
            // taken.
            tab->refresh();
            EXPECT_TRUE(test::saveShot(
                window.get(), shown == &queue ? QStringLiteral("queue_tab") : QStringLiteral("queue_empty"), frame));
        }
    });
}

// Draws the tab with two profiles of the user's own and with none.
TEST(RenderShots, ProfilesTab)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    // Fills in the optional fields, such as description, resolution and version tag, to show a
    // full entry.
    TranscodeProfile mine;
    mine.id = 3;
    mine.name = QStringLiteral("Small HEVC for the tablet");
    mine.description = QStringLiteral("720p copies that still look fine on a 10-inch screen");
    mine.targetVideoCodec = QStringLiteral("hevc");
    mine.qualityValue = 26;
    mine.targetResolution = QStringLiteral("720p");
    mine.audioHandling = AudioHandling::aac;
    mine.outputMode = TranscodeOutputMode::spawnVersion;
    mine.versionTag = QStringLiteral("Tablet");
    // The opposite case: name, codec and quality are set and the rest stays at its defaults.
    TranscodeProfile plain;
    plain.id = 4;
    plain.name = QStringLiteral("Plain HEVC");
    plain.targetVideoCodec = QStringLiteral("hevc");
    plain.qualityValue = 23;
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool empty : {false, true}) {
            auto* tab = new TranscodeProfilesTab;
            tab->setContents(empty ? QList<TranscodeProfile>() : QList<TranscodeProfile>{mine, plain}, caps);
            std::unique_ptr<QWidget> window(test::showInShotWindow(tab, frame.size));
            EXPECT_TRUE(test::saveShot(
                window.get(), empty ? QStringLiteral("profiles_tab_empty") : QStringLiteral("profiles_tab"), frame));
            // The picture of the list's end is taken for the filled tab alone.
            if (!empty) {
                tab->view()->scrollToBottom();
                EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("profiles_tab_presets_end"), frame));
            }
        }
    });
}

// The editor as it opens, and with every conditional line and the advanced
// part open, scrolled to its end.
TEST(RenderShots, ProfileEditor)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool full : {false, true}) {
            // The plain version sets just a name; the full one picks choices that bring up further
            // lines, such as a bitrate or a version tag.
            ProfileEditorFields fields;
            fields.name = QStringLiteral("Small HEVC");
            if (full) {
                fields.rateControl = QStringLiteral("bitrate");
                fields.audioHandling = QStringLiteral("eac3");
                fields.outputMode = QStringLiteral("spawnVersion");
                fields.versionTag = QStringLiteral("Tablet");
                fields.extraArgs = QStringLiteral("-x265-params keyint=120");
            }
            auto* host = new QWidget;
            std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
            auto* editor = new ProfileEditorDialog(fields, !full, window.get());
            editor->show();
            if (full) {
                editor->findChild<QAbstractButton*>(QStringLiteral("profile-advanced"))->setChecked(true);
                // The newly opened part has to be laid out first. Before that, the scroll bar's
                // maximum is still the old one and the view would stop short of the end.
                test::settleForShot(editor);
                for (auto* scroll : editor->findChildren<QScrollArea*>())
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
            EXPECT_TRUE(test::saveShot(
                editor, full ? QStringLiteral("profile_editor_full_end") : QStringLiteral("profile_editor"), frame));
        }
    });
}

namespace {
// A fake detector that always finds two segments. It takes the path by value, so the string lives
// in the coroutine's own frame.
QCoro::Task<int> twoBreaks(QString)
{
    co_return 2;
}
}  // namespace

// The page's tab strip (the kit's chip row, wrapped when narrow) under the
// ad-break scan's first notice and its result.
TEST(RenderShots, TabStripAndAdBreakNotices)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 20, 24, 16);
        auto* title = new QLabel(QStringLiteral("Shrink & Convert"), page);
        QFont big = title->font();
        big.setPointSizeF(16);
        big.setBold(true);
        title->setFont(big);
        column->addWidget(title);
        // Each chip's id is the list's size before it is added, so the ids run from 0 to 4 and the
        // selected 1 is "Queue".
        ChoiceChipRow<int>::Items tabs;
        for (const QString& label : {QStringLiteral("Analysis"), QStringLiteral("Queue"), QStringLiteral("Profiles"),
                                     QStringLiteral("HDR info"), QStringLiteral("Tracks")})
            tabs.append({int(tabs.size()), label, std::nullopt});
        column->addWidget(new ChoiceChipRow<int>(
            tabs, 1, [](int) {}, true, page));
        // Chips with counts: each shows seven times its position, from 0 for "All" to 42 for
        // "Everything else", which gives numbers of one and two digits.
        ChoiceChipRow<int>::Items counted;
        for (const char* label : {"All", "Videos", "Photos", "Music", "Documents", "Archives", "Everything else"})
            counted.append({int(counted.size()), QString::fromLatin1(label), int(counted.size()) * 7});
        column->addWidget(new ChoiceChipRow<int>(
            counted, 2, [](int) {}, true, page));
        // The same chips again with the fourth argument turned off, to compare the two forms of
        // the row one above the other.
        column->addWidget(new ChoiceChipRow<int>(
            counted, 0, [](int) {}, false, page));
        // Takes up the spare height, so the rows stay together at the top.
        column->addStretch(1);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // Has to be in place before the scan starts, because the scan posts its notices there.
        NoticeOverlay::install(page);
        const AdBreakDetect detect = [](QString path) { return twoBreaks(std::move(path)); };
        // The long time keeps the first notice up while its picture is taken.
        QCoro::Task<> scan = scanForAdBreaks(page, detect, QStringLiteral("/media/TV/Show/S01E01.ts"), 60000);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("chips_ad_break_scanning"), frame));
        NoticeOverlay* overlay = NoticeOverlay::of(page);
        // Inside a lambda, a failed ASSERT leaves just the lambda, so the remaining frames are
        // still drawn.
        ASSERT_TRUE(overlay && !overlay->bars().isEmpty());
        // Takes the notice away as closing it would, which lets the scan go on to the detector.
        overlay->removeBar(overlay->bars().first());
        // The result notice is up once the task has finished, so the second picture waits for
        // that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scan.isReady(); }, 5000));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("chips_ad_break_found"), frame));
    });
}
