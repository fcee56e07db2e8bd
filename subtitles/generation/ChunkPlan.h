// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a video is cut for transcription: super-chunks of about seven minutes
// with their cuts in silences (the unit of progress and resumption), each cut
// into sub-chunks of 30 s (one engine call each).

#include "core/types/ValueTypes.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace pel {

struct SubChunk {
    qint64 startMs = 0;
    qint64 endMs = 0;  // > start
    friend bool operator==(const SubChunk&, const SubChunk&) = default;
};

struct SuperChunk {
    int index = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 audioStartMs = 0;  // the start less the overlap, from index 1 on
    QList<SubChunk> subChunks;
    friend bool operator==(const SuperChunk&, const SuperChunk&) = default;
};

struct ChunkPlan {
    qint64 durationMs = 0;
    QList<SuperChunk> superChunks;
};

// ffprobe's "-show_format" JSON: the format's duration in ms, 0 when unusable.
qint64 parseFfprobeDurationMs(const QString& ffprobeJson);
// Pairs FFmpeg's "silence_start:" and "silence_end:" values.
QList<Silence> parseSilencedetectOutput(const QString& text);
// Options that would not move the plan forward give way to the defaults.
ChunkPlan planSuperChunks(const SuperChunkPlanOptions& options, const QList<Silence>& silences, qint64 durationMs);
SuperChunk buildSuperChunk(int index, qint64 startMs, qint64 endMs, const SuperChunkPlanOptions& options);
// 32-bit little-endian floats; a trailing partial sample is ignored.
QList<float> samplesFromBytes(const QByteArray& bytes);

}  // namespace pel
