// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of the library rows, cards and detail pages of films and episodes.

#include "database/queries/LibraryListRows.h"
#include "database/schema/Records.h"
#include "naming/engine/ChosenNames.h"
#include "views/library/AttentionFlags.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::views {

QString formatMovieSize(std::optional<qint64> bytes);
QString formatFileSize(qint64 bytes);
QString formatRuntime(qint64 minutes);
QString formatShortDate(const std::optional<QDateTime>& date);
std::optional<int> yearInText(const QString& text);
QStringList needsVerificationReasons(std::optional<int> fileYear, bool confirmed, std::optional<qint64> confidence,
                                     std::optional<int> matchYear);
QStringList filmVerificationReasons(const db::FilmListRow& film);

// A chip of the details line: its text and its colour role.
enum class ChipTone { hdr, codec, audio, good, lowQuality, oversized, unknown };
struct Chip {
    QString text;
    ChipTone tone;
};
QList<Chip> formatBadges(bool isHdr, const std::optional<QString>& hdrFormat, const std::optional<QString>& videoCodec,
                         const std::optional<QString>& audioCodec);
std::optional<Chip> qualityGradeChip(const QString& verdict);

// The issues of one file: no subtitle, cannot be played, audio flagged,
// could be smaller (each 0 or 1).
template <class Row>
AttentionFlags attentionOf(const Row& row, const QSet<QString>& audioFlagged = {}, const QSet<QString>& shrinkable = {})
{
    return AttentionFlags{row.hasSubtitle ? 0 : 1,
                          AttentionFlags::isUnreadableIntegrityStatus(row.integrityStatus) ? 1 : 0,
                          audioFlagged.contains(row.filePath) ? 1 : 0, shrinkable.contains(row.filePath) ? 1 : 0};
}

// "S01E02": a missing number counts as 0, at least two digits; "S02E05-E06"
// for a file whose name holds several episodes.
QString episodeCode(const db::EpisodeListRow& row);
QString episodeRowTitle(const db::EpisodeListRow& row);
QString movieRowTitle(const db::FilmListRow& film, const QString& displayTitle);
QString movieDetailsLine(const db::FilmListRow& film);
QString episodeDetailsLine(const db::EpisodeListRow& row);
QString moviePathLine(const db::FilmListRow& film);
QString episodePathLine(const db::EpisodeListRow& row);

using Facts = QList<QPair<QString, QString>>;
QString movieDetailsTitle(const db::LibraryMovie& film, const std::optional<QString>& chosen);
QString movieSummaryLine(const db::LibraryMovie& film);
Facts movieFacts(const db::LibraryMovie& film);

// A cached TheTVDB episode, as far as the episode page shows it.
struct CachedEpisodeFacts {
    QString name;
    QString overview;
    QString firstAired;
    std::optional<qint64> runtime;
};
QString episodeLine(const db::LibraryEpisode& row, const std::optional<CachedEpisodeFacts>& cached);
QString episodeSummaryLine(const db::LibraryEpisode& row);
Facts episodeFacts(const db::LibraryEpisode& row, const std::optional<CachedEpisodeFacts>& cached);

// Show rows and cards.
QString showCountsLine(const QList<const db::EpisodeListRow*>& rows, int missing);
QString showCardFacts(const QList<const db::EpisodeListRow*>& rows);
QString duplicatesLinkText(int count);
// "Duplicate: <n> copies — open in Duplicates".
QString duplicateCountLabel(int copies);
bool folderHintDiffers(const QString& folderName, const QString& showName);
std::optional<QString> unsureNoteOf(const QList<const db::EpisodeListRow*>& rows);
// A film's note after its leading "Unsure: ", with a full stop; none without one.
std::optional<QString> filmUnsureReason(const db::FilmListRow& film);
// What a match badge explains; `reason` opens a "Needs verification" one.
QString matchBadgeTip(const QString& label, const std::optional<QString>& reason = std::nullopt);
// "3 missing episodes".
QString missingEpisodesTip(int count);
QString showPageCounts(const QList<const db::EpisodeListRow*>& rows);
QString showFoldersLine(const QStringList& sortedFolders);

// Why the user's chosen name of this kind ("show" or "movie") and ids is set
// aside, or none when there is no such name or it is in use.
std::optional<QString> chosenNameClash(const ChosenNames& names, const QString& kind, std::optional<qint64> tmdbId,
                                       std::optional<qint64> tvdbId);
// The warning of a show page whose chosen name is set aside.
QString showNameClashText();
// The note of a film's details whose chosen name is set aside.
QString filmNameClashText();

}  // namespace pel::views
