// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleJobTexts.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using namespace std::chrono_literals;
using S = SubtitleGenRunStatus;

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

SubtitleGenQueueEntry job(S status, std::optional<qint64> startedSecondsAgo = std::nullopt)
{
    SubtitleGenQueueEntry e;
    e.status = status;
    if (startedSecondsAgo)
        e.startedAt = kNow.addSecs(-*startedSecondsAgo);
    return e;
}

TEST(SubtitleJobTexts, ClockDurationsAndByteSizes)
{
    EXPECT_EQ(clockDurationText(0s), QStringLiteral("0:00"));
    EXPECT_EQ(clockDurationText(65s), QStringLiteral("1:05"));
    EXPECT_EQ(clockDurationText(3599s), QStringLiteral("59:59"));
    EXPECT_EQ(clockDurationText(3725s), QStringLiteral("1:02:05"));
    EXPECT_EQ(byteSizeText(0), QStringLiteral("0 MB"));
    EXPECT_EQ(byteSizeText(1572864), QStringLiteral("2 MB"));
    EXPECT_EQ(byteSizeText(1073741823), QStringLiteral("1024 MB"));
    EXPECT_EQ(byteSizeText(1073741824), QStringLiteral("1.0 GB"));
    EXPECT_EQ(byteSizeText(1610612736), QStringLiteral("1.5 GB"));
}

TEST(SubtitleJobTexts, ChunkFractionIsClampedAndZeroWithoutChunks)
{
    SubtitleGenQueueEntry e = job(S::running);
    EXPECT_DOUBLE_EQ(chunkFraction(e), 0.0);
    e.totalChunks = 4;
    e.chunksDone = 3;
    EXPECT_DOUBLE_EQ(chunkFraction(e), 0.75);
    e.chunksDone = 9;
    EXPECT_DOUBLE_EQ(chunkFraction(e), 1.0);
}

TEST(SubtitleJobTexts, StatusLines)
{
    struct Case {
        const char* name;
        SubtitleGenQueueEntry job;
        QString text;
    };
    auto with = [](SubtitleGenQueueEntry e, auto change) {
        change(e);
        return e;
    };
    const std::vector<Case> cases{
        {"queued", job(S::queued), QStringLiteral("Queued")},
        {"starting without a message", job(S::starting), QStringLiteral("Loading model…")},
        {"starting with a message, 4 s in",
         with(job(S::starting, 4), [](auto& e) { e.stageText = QStringLiteral("Reading audio…"); }),
         QStringLiteral("Reading audio…  ·  0:04")},
        {"download of unknown size", job(S::downloading), QStringLiteral("Preparing model (first use)…")},
        {"download with a size",
         with(job(S::downloading),
              [](auto& e) {
                  e.bytesReceived = 157286400;
                  e.bytesExpected = 524288000;
                  e.downloadFraction = 0.3;
              }),
         QStringLiteral("Preparing model (first use)… 150 MB of 500 MB  (30%)")},
        {"running before any chunk", job(S::running), QStringLiteral("Preparing…")},
        {"running 2 s in: no elapsed suffix",
         with(job(S::running, 2),
              [](auto& e) {
                  e.totalChunks = 8;
                  e.chunksDone = 2;
              }),
         QStringLiteral("25%  2/8 chunks")},
        {"running 3 s in, on a chunk",
         with(job(S::running, 3),
              [](auto& e) {
                  e.totalChunks = 8;
                  e.chunksDone = 2;
                  e.currentChunk = 2;
              }),
         QStringLiteral("25%  2/8 chunks  (chunk 3 of 8)  ·  0:03")},
        {"running with a message",
         with(job(S::running, 65), [](auto& e) { e.stageText = QStringLiteral("Stitching"); }),
         QStringLiteral("Stitching  ·  1:05")},
        {"completed without a start", job(S::completed), QStringLiteral("Completed")},
        {"completed, measured from the start", job(S::completed, 3725), QStringLiteral("Completed in 1:02:05")},
        {"completed 10 s after its start, an hour ago",
         with(job(S::completed, 3610), [](auto& e) { e.finishedAt = e.startedAt->addSecs(10); }),
         QStringLiteral("Completed in 0:10")},
        {"failed", job(S::failed, 10), QStringLiteral("Failed")},
        {"cancelled", job(S::cancelled), QStringLiteral("Cancelled")},
        {"cancel asked while running", with(job(S::running, 30), [](auto& e) { e.cancelRequested = true; }),
         QStringLiteral("Cancelling… stops when the step it is on ends. Nothing is saved.")},
        {"cancel asked while downloading, size known",
         with(job(S::downloading),
              [](auto& e) {
                  e.cancelRequested = true;
                  e.bytesReceived = 104857600;
                  e.bytesExpected = 1610612736;
              }),
         QStringLiteral("Cancelling… the speech model finishes downloading first (100 MB of 1.5 GB), since every "
                        "generation needs it. This file then stops without being transcribed. Nothing is saved.")},
        {"cancel asked while downloading, size unknown",
         with(job(S::downloading), [](auto& e) { e.cancelRequested = true; }),
         QStringLiteral("Cancelling… the speech model finishes downloading first, since every generation needs it. "
                        "This file then stops without being transcribed. Nothing is saved.")},
        {"cancel asked while queued", with(job(S::queued), [](auto& e) { e.cancelRequested = true; }),
         QStringLiteral("Cancelling… stops in a moment. Nothing is saved.")},
        {"cancel asked while starting", with(job(S::starting), [](auto& e) { e.cancelRequested = true; }),
         QStringLiteral("Cancelling… stops in a moment. Nothing is saved.")},
        {"cancel asked after it failed", with(job(S::failed), [](auto& e) { e.cancelRequested = true; }),
         QStringLiteral("Failed")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobStatusText(c.job, kNow), c.text) << c.name;
}

TEST(SubtitleJobTexts, StateChips)
{
    struct Case {
        S status;
        bool cancelRequested;
        JobStateChip chip;
    };
    const std::vector<Case> cases{
        {S::queued, false, {QStringLiteral("Queued"), JobChipTone::muted}},
        {S::starting, false, {QStringLiteral("Loading"), JobChipTone::amber}},
        {S::downloading, false, {QStringLiteral("Preparing"), JobChipTone::amber}},
        {S::running, false, {QStringLiteral("Running"), JobChipTone::accent}},
        {S::completed, false, {QStringLiteral("Done"), JobChipTone::green}},
        {S::failed, false, {QStringLiteral("Failed"), JobChipTone::red}},
        {S::cancelled, false, {QStringLiteral("Cancelled"), JobChipTone::muted}},
        {S::running, true, {QStringLiteral("Cancelling"), JobChipTone::amber}},
        {S::queued, true, {QStringLiteral("Cancelling"), JobChipTone::amber}},
        {S::completed, true, {QStringLiteral("Done"), JobChipTone::green}},
    };
    for (const Case& c : cases) {
        SubtitleGenQueueEntry e = job(c.status);
        e.cancelRequested = c.cancelRequested;
        EXPECT_EQ(jobStateChip(e), c.chip) << int(c.status) << c.cancelRequested;
    }
}

}  // namespace
}  // namespace pel
