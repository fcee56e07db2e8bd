// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading FFmpeg's diagnostic output: lines, the input's duration and the
// progress records. Pure.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

struct FfmpegProgress {
    qint64 frame = 0;
    double fps = 0;
    std::chrono::milliseconds time{0};
    double speed = 0;
    std::optional<qint64> sizeBytes;
    double fraction = 0;
    friend bool operator==(const FfmpegProgress&, const FfmpegProgress&) = default;
};

// One record for a line holding both "frame=" and "time=", else nothing.
std::optional<FfmpegProgress> parseProgressLine(QStringView line);
// Seconds of a "Duration: HH:MM:SS.ss" line, else nothing.
std::optional<double> parseDurationLine(QStringView line);
// The record with its share of the input, clamped to 0..1; unchanged while the
// duration is unknown.
FfmpegProgress withFraction(FfmpegProgress progress, std::optional<double> durationSeconds);

// Standard error arrives in chunks cut anywhere, also inside a line or a
// character. FFmpeg ends progress lines with "\r" and others with "\n"; a
// piece is a line only once its end arrived. Bytes that are not UTF-8 end the
// reading: nothing more comes out.
class StderrLineSplitter {
public:
    QStringList feed(const QByteArray& chunk);
    // The unfinished last line, if any.
    QStringList finish();
    bool failed() const { return m_failed; }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};  // keeps a character cut at a chunk border
    QString m_pending;
    bool m_failed = false;
};

using FfmpegProgressObserver = std::function<void(const FfmpegProgress&)>;

// Follows one run's standard error: the first "Duration:" line gives the
// input's length, and each progress line reaches the observer with its share.
class FfmpegOutputReader {
public:
    explicit FfmpegOutputReader(FfmpegProgressObserver observer) : m_observer(std::move(observer)) {}
    void feed(const QByteArray& chunk) { handle(m_splitter.feed(chunk)); }
    void finish() { handle(m_splitter.finish()); }
    std::optional<double> durationSeconds() const { return m_duration; }

private:
    void handle(const QStringList& lines);

    StderrLineSplitter m_splitter;
    FfmpegProgressObserver m_observer;
    std::optional<double> m_duration;
};

}  // namespace pel
