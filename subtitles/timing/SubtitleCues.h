// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cue reading, encodings and time shifting of subtitle text. Pure functions:
// nothing here touches the disk except `readSubtitleFile`.
//
// The readers are line scanners. Each gives exactly what its ECMAScript
// pattern (kept in the tests as the oracle) would match, without the
// backtracking that makes the lazy SRT pattern crawl on large files, and
// without a match limit that would drop cues silently.

#include "core/types/SubtitleEnums.h"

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

// The ECMAScript patterns the readers follow; the tests check the scanners
// against them.
namespace subtitle_patterns {
inline constexpr const char* srtCue =
    R"((\d+)[^\S\n]*\n(\d{2}):(\d{2}):(\d{2}),(\d{3})[^\S\n]*-->[^\S\n]*(\d{2}):(\d{2}):(\d{2}),(\d{3})[^\S\n]*\n((?:.*\n?)*?)(?=\n\s*\n|\n\s*\d+\s*\n|$))";
inline constexpr const char* assCue =
    R"(Dialogue:[^,]*,(\d+):(\d{2}):(\d{2})\.(\d{2}),(\d+):(\d{2}):(\d{2})\.(\d{2}),[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,(.*)$)";
inline constexpr const char* srtStart = R"((\d{2}):(\d{2}):(\d{2}),(\d{3})\s*-->)";
inline constexpr const char* assStart = R"(Dialogue:.*?(\d+):(\d{2}):(\d{2})\.(\d{2}),)";
inline constexpr const char* srtShift =
    R"((?<!\d)(\d{1,2}):(\d{2}):(\d{2})([,.])(\d{3})\s*-->\s*(\d{1,2}):(\d{2}):(\d{2})([,.])(\d{3}))";
inline constexpr const char* assShift =
    R"((Dialogue:\s*(?:Marked=)?\d+,)(\d+):(\d{2}):(\d{2})\.(\d{2}),(\d+):(\d{2}):(\d{2})\.(\d{2}),)";
inline constexpr const char* vttShift =
    R"((?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})\s*-->\s*(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3}))";
}  // namespace subtitle_patterns

// `format` is the lower-cased extension: "srt", "ass", "ssa"; others give nothing.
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

// How the bytes of a subtitle file are read, and the encoding to write it back in.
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

// Negative times are written as 0.
QString formatSrtTime(qint64 ms, QChar separator = u',');
QString formatAssTime(qint64 ms);
QString formatVttTime(qint64 ms);

bool isShiftableSubtitleExtension(const QString& format);

// Lower-case hex SHA-256.
QString sha256Hex(const QByteArray& bytes);

}  // namespace pel
