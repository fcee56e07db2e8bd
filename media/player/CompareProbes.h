// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ffprobe runs of the compare dialog's analysis: the first video stream
// and the container of both files, and their first audio streams. Every run
// has a time limit; one that passes it counts as a failed probe.

#include "media/player/CompareFacts.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace pel {
class ChildProcesses;
}

namespace pel::player {

struct VideoProbes {
    KeyValues videoA, videoB, containerA, containerB;
};

struct AudioProbes {
    KeyValues a, b;
    QString noteA, noteB;
    QString error;
    std::optional<QString> details;
};

inline constexpr std::chrono::milliseconds kCompareProbeLimit{30000};

QString missingFfprobeText();

// A run that exits with another code than 0, or passes the limit, gives an
// empty map. Throws when a run cannot be started.
QCoro::Task<VideoProbes> probeVideoAndContainer(QString ffprobe, QString pathA, QString pathB,
                                                std::chrono::milliseconds limit = kCompareProbeLimit,
                                                ChildProcesses* children = nullptr);
// Never throws: no ffprobe, or a run that cannot be carried out (or passes
// the limit), comes back as the error text and its details.
QCoro::Task<AudioProbes> probeAudio(std::optional<QString> ffprobe, QString pathA, QString pathB,
                                    std::chrono::milliseconds limit = kCompareProbeLimit,
                                    ChildProcesses* children = nullptr);

}  // namespace pel::player
