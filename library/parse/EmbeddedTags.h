// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

// The embedded tags that matter for naming a file; all empty for a file without tags.
struct EmbeddedTags {
    std::optional<QDateTime> date;
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> location;
    std::optional<QString> title;
    std::optional<QString> artist;
    bool isEmpty() const { return !date && !make && !model && !location && !title && !artist; }
    bool operator==(const EmbeddedTags&) const = default;
};

// From ffprobe's "default=noprint_wrappers=1" output of format and stream tags.
EmbeddedTags parseFfprobeTags(const QString& ffprobeOutput);

// "2021:07:04 18:30:00" (camera style) or an ISO 8601 date-time.
std::optional<QDateTime> parseTagDate(const QString& text);

// "Artist - Title.ext" or "Title.ext"; nothing without a title.
std::optional<QString> nameFromTitleTags(const std::optional<QString>& artist, const QString& extension,
                                         const std::optional<QString>& title);

// ".m4a" from "M4A" or ".M4A"; ".dat" when nothing usable is left; at most 10 characters.
QString normalizedExtension(const QString& extension);

// Breaks up chat-template markers and role labels with a zero-width space so the
// text cannot steer a chat-completion prompt; nothing is removed.
QString cleanLlmPromptText(const QString& text);

// Double video extension, unbalanced brackets or 13 or more dots in the name.
bool looksMalformedFileName(const QString& path);

}  // namespace pel
