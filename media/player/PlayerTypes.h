// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Values every player screen shares: a source handed to a surface, its label
// and the clock texts of the transport bar and the compare panels.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::player {

// One file given to a player surface; immutable, owned by the embedding screen.
struct PlayerSource {
    QString path;  // a text containing "://" is a URL and is never looked up on disk
    std::optional<QString> label;
    std::optional<QString> sizeText;
    std::optional<QString> subtitlePath;
    int volume = 100;
    bool muted = false;
    int offsetMs = 0;  // second source only: its start offset against the first
    // Sent with a URL source (mpv's per-file "http-header-fields"), so that a
    // server's token need not sit in the address.
    QList<QPair<QByteArray, QByteArray>> httpHeaders;

    bool isUrl() const { return path.contains(QLatin1String("://")); }
};

// The label trimmed when given and not blank; else the path after its last
// slash or backslash.
QString playerSourceLabel(const PlayerSource& source);
QString lastPathSegment(const QString& path);

// A URL with its user info and query left out, for logs.
QString loggablePath(const QString& path);
// Every address inside a text cut the same way (player messages may quote one).
QString withoutAddressSecrets(const QString& text);

// mm:ss under an hour, else hh:mm:ss.
QString formatPlayerClock(double ms);
// Total minutes (two digits at least), seconds and tenths: 01:05.3.
QString formatComparePosition(qint64 ms);

// Neither of the pseudo ids "auto" and "no".
bool isRealTrackId(const QString& id);

// Track ids of one player, pseudo ids included.
struct PlayerTracks {
    QStringList videoIds;
    QStringList audioIds;
    bool hasRealVideo() const;
    bool hasRealAudio() const;
};

// A subtitle file beside a video, offered by the subtitle picker.
struct SubtitleCandidate {
    QString path;
    std::optional<QString> language;
};
// Its language in upper case, else the file name of its path.
QString subtitleCandidateLabel(const SubtitleCandidate& candidate);
// The first candidate whose language is "en", else the first; none when empty.
std::optional<SubtitleCandidate> preferredSubtitle(const QList<SubtitleCandidate>& candidates);

// Halves away from zero, as every rounding of the player's values.
qint64 roundHalfAway(double value);

}  // namespace pel::player

Q_DECLARE_METATYPE(pel::player::PlayerTracks)
