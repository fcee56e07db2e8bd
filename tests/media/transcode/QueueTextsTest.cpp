// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the queue tab: the card's status and detail lines, the run
// summary, what limits a running conversion, and the clearing questions.
#include "media/transcode/TranscodeQueueTexts.h"

#include <gtest/gtest.h>

namespace pel::queue_texts_test {

using std::chrono::seconds;

// Durations are cut down to the unit, not rounded: 12 min 59 s gives "12m", and 1 h 5 min 30 s
// gives "1h 5m". A rate of 12.4 loses its decimal while 4.5 keeps it, and MB here means 1048576
// bytes.
TEST(QueueTexts, DurationsAndRates)
{
    EXPECT_EQ(formatShortDuration(seconds(45)), QStringLiteral("45s"));
    EXPECT_EQ(formatShortDuration(seconds(12 * 60 + 59)), QStringLiteral("12m"));
    EXPECT_EQ(formatShortDuration(seconds(3600 + 5 * 60 + 30)), QStringLiteral("1h 5m"));
    EXPECT_EQ(formatReadRate(12.4 * 1048576), QStringLiteral("12 MB/s"));
    EXPECT_EQ(formatReadRate(4.5 * 1048576), QStringLiteral("4.5 MB/s"));
}

TEST(QueueTexts, CardStatusAndDetailLines)
{
    TranscodeJob running;
    running.status = TranscodeStatus::running;
    running.progress = 0.425;
    running.speed = 1.3;
    running.durationSeconds = 1000;
    // 1610612736 bytes is 1.5 × 1024³, so the expected "1.50 GB" also fixes the 1024-based unit.
    running.projectedSizeBytes = 1610612736;
    EXPECT_EQ(queueStatusText(running), QStringLiteral("42.5% (1.3x)"));
    // 1000 s × 0.575 ÷ 1.3 = 442 s.
    EXPECT_EQ(queueDetailText(running), QStringLiteral("7m · heading for about 1.50 GB"));
    // The remaining time is divided by the speed, so without a speed that part and its separator
    // must go. The projected size does not depend on the speed and stays.
    running.speed.reset();
    EXPECT_EQ(queueStatusText(running), QStringLiteral("42.5%"));
    EXPECT_EQ(queueDetailText(running), QStringLiteral("heading for about 1.50 GB"));

    // No status is set, so this also fixes that a new job counts as queued. The "~" marks the time
    // as an estimate, unlike the remaining time of a running job.
    TranscodeJob waiting;
    waiting.estimatedRunTime = seconds(12 * 60);
    EXPECT_EQ(queueStatusText(waiting), QStringLiteral("Queued"));
    EXPECT_EQ(queueDetailText(waiting), QStringLiteral("~12m"));

    TranscodeJob done;
    done.status = TranscodeStatus::completed;
    done.startedAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    done.completedAt = QDateTime(QDate(2026, 1, 1), QTime(10, 12, 30));
    done.inputSizeBytes = 4509715660;   // 4.20 GB
    done.outputSizeBytes = 2040109466;  // 1.90 GB
    EXPECT_EQ(queueStatusText(done), QStringLiteral("Done"));
    // 12 min 30 s is cut to "12m". The change is 1.90 ÷ 4.20 − 1 = −54.8 %, which rounds to −55 %.
    EXPECT_EQ(queueDetailText(done), QStringLiteral("took 12m · 4.20 GB → 1.90 GB (-55%)"));
    // A note on a completed job takes the place of "Done".
    done.note = QStringLiteral("Nothing to remove");
    EXPECT_EQ(queueStatusText(done), QStringLiteral("Nothing to remove"));
    // A completion before the start shows no run time.
    done.completedAt = done.startedAt->addSecs(-5);
    // Equal sizes give "0%" with no sign. With the end five seconds before the start, the summary
    // begins directly with the sizes.
    done.outputSizeBytes = done.inputSizeBytes;
    EXPECT_EQ(finishedJobSummary(done), QStringLiteral("4.20 GB → 4.20 GB (0%)"));
    // Growth must carry an explicit plus sign. The cast drops the fraction of a byte, far too
    // little to move the rounded 12 %.
    done.outputSizeBytes = qint64(done.inputSizeBytes * 1.12);
    EXPECT_TRUE(finishedJobSummary(done).endsWith(QStringLiteral("(+12%)")));

    TranscodeJob failed;
    failed.status = TranscodeStatus::failed;
    EXPECT_EQ(queueStatusText(failed), QStringLiteral("Failed"));
    // This job has no times, sizes or error text, so there is nothing for the line to say.
    EXPECT_TRUE(queueDetailText(failed).isEmpty());

    TranscodeJob custom;
    custom.profileName = QStringLiteral("Mine");
    // A positive id marks a profile as the user's own, and a negative one such as -2 belongs to a
    // built-in, which gets no suffix.
    custom.profileId = 3;
    EXPECT_EQ(queueProfileText(custom), QStringLiteral("Mine (custom)"));
    custom.profileId = -2;
    EXPECT_EQ(queueProfileText(custom), QStringLiteral("Mine"));
    custom.inputPath = QStringLiteral("C:\\\\films\\\\Film.mkv");
    EXPECT_EQ(queueJobTitle(custom), QStringLiteral("Film.mkv"));
}

TEST(QueueTexts, WhatLimitsARunningConversion)
{
    // 600 s of 600 MiB read at 0.6x: 0.6 MiB/s.
    BottleneckFacts network;
    // These are the base facts. Every other set is copied from this one or from a copy of it with
    // a few fields changed, so a changed verdict can be traced to those fields. A new field set
    // here reaches them all.
    network.usesGpu = true;
    network.durationSeconds = 600;
    network.inputBytes = 600LL * 1048576;
    network.onNetworkShare = true;
    network.speed = 0.6;
    struct Case {
        const char* name;
        BottleneckFacts facts;
        // An empty value means that no note at all is expected, not a note with an empty verdict.
        std::optional<QString> verdict;
    };
    BottleneckFacts cpu = network;
    cpu.usesGpu = false;
    cpu.onNetworkShare = false;
    BottleneckFacts fast = cpu;
    // The source averages 1 MiB per second of film, so 9x reads 9 MiB/s. At that speed the disk is
    // named although the facts still say CPU profile, so speed must be judged before the encoder
    // type.
    fast.speed = 9;
    BottleneckFacts busy = network;
    busy.onNetworkShare = false;
    // Loads of 85, 65 and 30 cover the three answers: the encoder is the limit, no clear limit,
    // and the encoder is waiting for data.
    busy.encoderLoad = 85;
    BottleneckFacts middling = busy;
    middling.encoderLoad = 65;
    BottleneckFacts idleLocal = busy;
    idleLocal.encoderLoad = 30;
    BottleneckFacts idleNetwork = network;
    // A measured load turns "Probably limited" into "Limited" for the same network file.
    idleNetwork.encoderLoad = 30;
    BottleneckFacts noProfile = network;
    // Unknown is different from false: a false value gives the CPU verdict, an unset one gives no
    // note.
    noProfile.usesGpu.reset();
    const Case cases[] = {
        {"network, slow, no encoder load", network,
         QStringLiteral("Probably limited by reading the file from the network (0.6 MB/s)")},
        {"local disk, CPU profile", cpu, QStringLiteral("Limited by CPU encoding")},
        {"very fast", fast, QStringLiteral("Limited by reading the file from the disk (9.0 MB/s)")},
        {"encoder busy", busy, QStringLiteral("Limited by the hardware encoder (85 %)")},
        {"encoder middling", middling, QStringLiteral("Encoder at 65 %")},
        {"encoder idle, local", idleLocal, QStringLiteral("Limited by reading or decoding the file (encoder at 30 %)")},
        {"encoder idle, network", idleNetwork,
         QStringLiteral("Limited by reading the file from the network (0.6 MB/s)")},
        {"profile gone", noProfile, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<BottleneckNote> note = describeTranscodeBottleneck(c.facts);
        // The note is reduced to an optional verdict so that a missing note can be compared with
        // std::nullopt without being dereferenced.
        EXPECT_EQ(note ? std::optional<QString>(note->verdict) : std::nullopt, c.verdict) << c.name;
    }
    // No decoder load was set in these facts, and the text reports it as 0 %.
    EXPECT_EQ(describeTranscodeBottleneck(busy)->detail,
              QStringLiteral("Hardware encoder 85 %, decoder 0 %. Reading the file at 0.6 MB/s. The file is on a "
                             "local disk. Reading, decoding, encoding and writing run as one chain, and the slowest "
                             "step sets the speed. A hardware encoder is a separate part of the graphics card, so its "
                             "load does not show in the general GPU figure."));
    EXPECT_TRUE(describeTranscodeBottleneck(network)->detail.startsWith(
        QStringLiteral("The encoder load could not be measured on this graphics card. Reading the file at 0.6 MB/s. "
                       "The file is on a network share.")));
}

TEST(QueueTexts, CountsBannerAndQuestions)
{
    // The to-do count is shown even at 0, while finished and failed counts of 0 are left out.
    EXPECT_EQ(queueCountLine(0, 3, 0), QStringLiteral("0 to do  ·  3 finished"));
    EXPECT_EQ(queueCountLine(2, 3, 1), QStringLiteral("2 to do  ·  3 finished  ·  1 failed"));
    EXPECT_EQ(queueCountLine(2, 0, 0), QStringLiteral("2 to do"));
    EXPECT_EQ(waitingBannerTitle(1), QStringLiteral("1 job is waiting to run"));
    EXPECT_EQ(waitingBannerTitle(4), QStringLiteral("4 jobs are waiting to run"));
    EXPECT_EQ(waitingBannerText(true),
              QStringLiteral("They were queued in an earlier session and start on their own in a few seconds. "
                             "Remove them if you no longer want them."));
    EXPECT_EQ(waitingBannerText(false), QStringLiteral("They were queued in an earlier session. Start them, or "
                                                       "remove the ones you no longer want."));
    // 1536 ÷ 1024 gives 1.5 KB. The verb follows the job count, "has" for one and "have" for two,
    // and a total of 0 still prints as "0 B".
    EXPECT_EQ(partialFilesQuestion(1, 1536),
              QStringLiteral("1 job has a partial output file on disk (1.5 KB total). Delete the files too, or leave "
                             "them where they are?"));
    EXPECT_TRUE(
        partialFilesQuestion(2, 0).startsWith(QStringLiteral("2 jobs have a partial output file on disk (0 B")));
    EXPECT_EQ(partialDeleteFailureTitle(1), QStringLiteral("Could not delete 1 partial file"));
    EXPECT_EQ(partialDeleteFailureTitle(3), QStringLiteral("Could not delete 3 partial files"));
}

}  // namespace pel::queue_texts_test
