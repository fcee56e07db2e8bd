// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cue reading, encodings and time shifting of subtitle text. Pure functions:
// nothing here touches the disk except `readSubtitleFile`.
//
// The readers are line scanners, linear in the text. One reading of each
// format serves the cue reader, the start-time reader and the shifter, so a
// line that is read as a cue is also shifted, and every time written reads
// back. SRT timing lines may come without an index line, with position
// styling after the end time, with one- or two-digit fields and a dot or a
// comma before a fraction of one to three digits ("0:0:0.04" is 40 ms). A
// leading "-" makes a time negative; shifted times below 0 are written as 0.

#include "core/types/SubtitleEnums.h"
#include "subtitles/timing/TimingEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pel {

struct SubtitleCue {
    double start = 0;  // seconds
    double end = 0;
    QString text;  // trimmed, markup removed
    friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

// (new text, number of lines changed); 0 means nothing was shifted.
using SubtitleShift = std::pair<QString, int>;

// The cues of a text and the blocks of it that could not be read: an SRT
// block without a readable timing line, an ASS dialogue line whose times or
// fields cannot be read. A cue whose text is blank is left out without
// counting.
struct SubtitleCueRead {
    QList<SubtitleCue> cues;
    int skippedBlocks = 0;
};

// `format` is the lower-cased extension: "srt", "ass", "ssa"; others give nothing.
SubtitleCueRead readSubtitleCues(const QString& text, const QString& format);
SubtitleCueRead readSrtCues(const QString& text);
SubtitleCueRead readAssCues(const QString& text);
QList<SubtitleCue> parseSubtitleCues(const QString& text, const QString& format);
QList<SubtitleCue> parseSrtCues(const QString& text);
QList<SubtitleCue> parseAssCues(const QString& text);
QList<double> parseSubtitleCueTimes(const QString& text, const QString& format);

QString decodeCp1252(const QByteArray& bytes);
// Bytes that begin with a two-byte order mark; an odd last byte is dropped.
QString decodeUtf16(const QByteArray& bytes, bool littleEndian);
// Never fails: text that Windows-1252 cannot hold comes out as UTF-8 with a BOM.
QByteArray encodeSubtitleText(const QString& text, SubtitleEncoding encoding);
std::optional<QByteArray> encodeCp1252(const QString& text);
QByteArray encodeUtf16(const QString& text, bool littleEndian);

// How the bytes of a subtitle file are read, and the encoding to write it back
// in. UTF-32 with an order mark is read and written back as UTF-8 with one;
// UTF-16 without an order mark is told by its NUL bytes and written back with one.
std::pair<QString, SubtitleEncoding> decodeSubtitleBytes(const QByteArray& bytes);
// Throws PelError when the file cannot be read.
std::pair<QString, SubtitleEncoding> readSubtitleFile(const QString& path);

// Offsets in seconds, positive later; below 0.5 s either way (or not finite)
// nothing moves. The range [rangeStart, rangeEnd) is tested on a cue's start.
SubtitleShift shiftSubtitleText(const QString& text, const QString& format, double offsetSeconds,
                                std::optional<double> rangeStart = std::nullopt,
                                std::optional<double> rangeEnd = std::nullopt);
SubtitleShift shiftSrtText(const QString& text, double offsetSeconds, std::optional<double> rangeStart = std::nullopt,
                           std::optional<double> rangeEnd = std::nullopt);
SubtitleShift shiftAssText(const QString& text, double offsetSeconds, std::optional<double> rangeStart = std::nullopt,
                           std::optional<double> rangeEnd = std::nullopt);
SubtitleShift shiftVttText(const QString& text, double offsetSeconds, std::optional<double> rangeStart = std::nullopt,
                           std::optional<double> rangeEnd = std::nullopt);

// The player's shifted copy of a subtitle file: every cue moved by the offset
// (no threshold), written back in the file's own encoding. Formats other than
// srt, ass, ssa and vtt come back unchanged.
QByteArray shiftSubtitleBytes(const QByteArray& bytes, const QString& format, double offsetSeconds);

// Negative times are written as 0, times past the largest readable one as that one.
QString formatSrtTime(qint64 ms, QChar separator = u',');
QString formatAssTime(qint64 ms);
QString formatVttTime(qint64 ms);

bool isShiftableSubtitleExtension(const QString& format);

// Lower-case hex SHA-256.
QString sha256Hex(const QByteArray& bytes);

}  // namespace pel
