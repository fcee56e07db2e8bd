// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

#include "naming/engine/NamingSettings.h"

namespace pel {

// The facts of one episode or film that its standard name is built from.
struct MediaNameRequest {
    QString title;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<int> episodeEnd;
    std::optional<QString> episodeTitle;
    std::optional<QString> year;
    QString extension;  // with its leading dot, as the caller has it
    std::optional<int> part;
    QString format = QStringLiteral("Plex");
    QString platform = QStringLiteral("Plex");
    QString kind = QStringLiteral("TV");  // "Movie" or anything else for episodes
    QString capitalization = QStringLiteral("as_matched");
    QString language = QStringLiteral("en");
    std::optional<QString> edition;
};

// The standard file name (no folder) of an episode or a film. Never fails.
QString buildMediaFileName(const MediaNameRequest& request);

// What a file of the library or the queue tells about itself for its name.
struct MediaNameFacts {
    QString title;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<QString> episodeTitle;
    std::optional<QString> year;
    QString extension;
    std::optional<int> episodeEnd;
    std::optional<int> part;
};

// The same name with format, platform, language and capitalisation of a settings
// snapshot; a file without season and episode is a film.
QString buildMediaFileNameFromSettings(const NamingSettings& settings, const MediaNameFacts& facts);

QString applyWordCapitalization(const QString& text, const QString& format,
                                const QString& capitalization = QStringLiteral("as_matched"),
                                const QString& language = QStringLiteral("en"));
QString titleCaseForLanguage(const QString& text, const QString& language = QStringLiteral("en"));
QString smallWordLanguageKey(const QString& language);
// Appends "_" to a base that Windows reserves for a device ("con.mkv" -> "con_.mkv").
QString guardReservedDeviceName(const QString& fileName);

}  // namespace pel
