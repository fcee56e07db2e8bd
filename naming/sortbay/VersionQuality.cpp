// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/VersionQuality.h"

#include "core/types/FreeSpaceCheck.h"
#include "database/access/AppDatabase.h"

#include <cmath>
#include <type_traits>

namespace pel::sortbay {

// Compares the quality of two versions of a file and words the result for display.
// measureVersionQuality probes both files and can fall back on a stored result for the existing
// one; storedQualityForPath builds such a result from the library's episode or film row, with
// hdrKindFromText turning the row's HDR text into the enum. compareQualityScores then picks a lead
// from the two scores, and qualityLeadText and qualityFactTexts turn the lead and the single facts
// into text.
HdrFormat hdrKindFromText(const std::optional<QString>& text)
{
    if (!text)
        return HdrFormat::none;
    // The whole text has to match, in any letter case: "HDR10+" gives hdr10Plus, while "HDR10 "
    // with a trailing space gives none.
    const QString t = text->toLower();
    if (t == QLatin1String("hdr10"))
        return HdrFormat::hdr10;
    if (t == QLatin1String("hdr10plus") || t == QLatin1String("hdr10+"))
        return HdrFormat::hdr10Plus;
    if (t == QLatin1String("dolbyvision") || t == QLatin1String("dolby_vision"))
        return HdrFormat::dolbyVision;
    if (t == QLatin1String("hlg"))
        return HdrFormat::hlg;
    return HdrFormat::none;
}

namespace {

// One body serves both tables; the row type chooses the query, and the columns read below must
// exist in both records.
template <class Row>
QCoro::Task<std::optional<QualityAnalysisResult>> storedRow(db::AppDatabase& database, QString path)
{
    std::optional<Row> stored;
    try {
        if constexpr (std::is_same_v<Row, db::LibraryEpisode>)
            stored = co_await database.episodeByPath(path);
        else
            stored = co_await database.movieByPath(path);
    } catch (...) {
        // A failed read looks the same to the caller as a path without a row.
        co_return std::nullopt;
    }
    // A row without a video codec counts as not analysed, even if other columns are filled.
    if (!stored || !stored->videoCodec)
        co_return std::nullopt;
    const Row& row = *stored;
    QualityAnalysisResult r = QualityAnalysisResult::bare(path);
    r.videoCodec = row.videoCodec;
    r.audioCodec = row.audioCodec;
    if (row.audioChannels)
        r.audioChannels = int(*row.audioChannels);
    r.resolution = row.resolution;
    r.bitrateKbps = row.bitrateKbps;
    r.verdict = QualityVerdict::unknown;
    r.hdrFormat = hdrKindFromText(row.hdrFormat);
    r.sizeBytes = row.fileSize;
    r.tracksJson = row.tracksJson;
    r.frameRate = row.frameRate;
    co_return r;
}

}  // namespace

QCoro::Task<std::optional<QualityAnalysisResult>> storedQualityForPath(db::AppDatabase& database, QString path)
{
    // The film table is asked only when the episode table gave nothing usable, which includes an
    // episode row without a codec.
    std::optional<QualityAnalysisResult> episode = co_await storedRow<db::LibraryEpisode>(database, path);
    if (episode)
        co_return episode;
    std::optional<QualityAnalysisResult> film = co_await storedRow<db::LibraryMovie>(database, path);
    co_return film;
}

QualityLead compareQualityScores(const QualityAnalysisResult& mine, const QualityAnalysisResult& existing)
{
    const double a = mine.qualityScore();
    const double d = existing.qualityScore();
    // A score that is not a number cannot be ranked, so the pair counts as similar. Otherwise
    // there is no tolerance: only equal scores are similar, and 70.04 leads 70.01 although
    // qualityFactTexts shows both as 70.0.
    if (std::isnan(a) || std::isnan(d))
        return QualityLead::similar;
    if (a > d)
        return QualityLead::thisFile;
    if (a < d)
        return QualityLead::existing;
    return QualityLead::similar;
}

QString qualityLeadText(QualityLead lead)
{
    switch (lead) {
        case QualityLead::thisFile: return QStringLiteral("This file is better quality");
        case QualityLead::existing: return QStringLiteral("Existing file is better quality");
        case QualityLead::similar: break;
    }
    return QStringLiteral("Files are similar quality");
}

QualityFactTexts qualityFactTexts(const QualityAnalysisResult& r)
{
    const QString unknown = QStringLiteral("?");
    QualityFactTexts t;
    t.resolution = r.resolution && !r.resolution->isEmpty() ? *r.resolution : unknown;
    t.codec = r.videoCodec && !r.videoCodec->isEmpty() ? r.videoCodec->toUpper() : unknown;
    t.bitrate = r.bitrateKbps ? QString::number(*r.bitrateKbps) + QStringLiteral(" kbps") : unknown;
    // The known parts are joined with a space: codec "aac" with 6 channels gives "AAC 6ch",
    // channels alone give "6ch", and neither gives "?".
    QStringList audio;
    if (r.audioCodec && !r.audioCodec->isEmpty())
        audio << r.audioCodec->toUpper();
    if (r.audioChannels)
        audio << QString::number(*r.audioChannels) + QStringLiteral("ch");
    t.audio = audio.isEmpty() ? unknown : audio.join(u' ');
    t.size = r.sizeBytes ? FreeSpaceCheck::formatSize(*r.sizeBytes) : unknown;
    t.score = QString::number(r.qualityScore(), 'f', 1);
    return t;
}

QCoro::Task<VersionQualityPair> measureVersionQuality(QualityMeasure measure, StoredQuality stored, QString mine,
                                                      QString existing)
{
    // Both probes are started before either is awaited, so they run side by side.
    QCoro::Task<QualityAnalysisResult> first = measure(mine);
    QCoro::Task<QualityAnalysisResult> second = measure(existing);
    VersionQualityPair pair;
    pair.mine = co_await std::move(first);
    pair.existing = co_await std::move(second);
    // The library is asked only when the probe found neither codec nor resolution and a lookup was
    // passed in. If the lookup has nothing either, the probe's result stays. The result for `mine`
    // always comes from its probe.
    if (!pair.existing.videoCodec && !pair.existing.resolution && stored) {
        std::optional<QualityAnalysisResult> fromLibrary = co_await stored(existing);
        if (fromLibrary)
            pair.existing = std::move(*fromLibrary);
    }
    co_return pair;
}

}  // namespace pel::sortbay
