// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ContentAnalysisPhase.h"

#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "naming/engine/DatabaseRegenerateNames.h"
#include "naming/engine/MediaFileName.h"
#include "naming/sortbay/QueueStatus.h"

#include <QRegularExpression>

namespace pel {

// Reads the content-analysis settings, judges whether an answer is good enough, and applies an
// answer to a queue item. The user's instructions become a confidence bar and a subtitles-only
// flag, and acceptedAnalysisResult holds the answer against both. applyContentAnalysis does not
// repeat that test and checks only that there is an episode, so an answer should pass the first
// before it reaches the second. It then either takes over the numbers and rebuilds the name, or
// only adds a note to the match log, and saves the item in both cases.
ContentAnalysisSettings readContentAnalysisSettings(const PreferencesAccess& preferences)
{
    ContentAnalysisSettings s;
    using Keys = ContentAnalysisSettings;
    s.subtitle = Keys::subtitleKey.read(preferences);
    s.frame = Keys::frameKey.read(preferences);
    s.audio = Keys::audioKey.read(preferences);
    s.tesseractPath = Keys::tesseractPathKey.read(preferences);
    s.whisperPath = Keys::whisperPathKey.read(preferences);
    s.whisperModel = Keys::whisperModelKey.read(preferences);
    s.autoFallback = Keys::autoFallbackKey.read(preferences);
    // Here the limit is read as text: a number stored under the key is ignored.
    bool ok = false;
    // Surrounding spaces are dropped, so " 90 " gives 90; a missing or unreadable text leaves ok
    // false.
    const int seconds =
        TextPreference(Keys::maxTimeKey.spelling()).stored(preferences).value_or(QString()).trimmed().toInt(&ok);
    // Zero, negative and unreadable limits leave the default of the settings type in place.
    if (ok && seconds > 0)
        s.maxTimeSeconds = seconds;
    return s;
}

// Blank instructions give the defaults: a bar of 0.4 and any source.
ContentAnalysisStrategy ContentAnalysisStrategy::fromInstructions(const QString& instructions)
{
    ContentAnalysisStrategy strategy;
    if (instructions.trimmed().isEmpty())
        return strategy;
    // The patterns and phrases below are in lower case, so the text has to be as well.
    const QString lower = instructions.toLower();
    static const QRegularExpression afterSign(QStringLiteral(R"(confidence\s*[>=]+\s*([0-9]+\.?[0-9]*))"));
    static const QRegularExpression afterWords(QStringLiteral(R"(min(?:imum)?\s*confidence\s*([0-9]+\.?[0-9]*))"));
    std::optional<double> minimum;
    // The worded pattern runs second and wins when both match: "confidence >= 0.5, minimum
    // confidence 0.8" gives 0.8. "minimum confidence >= 0.6" is caught by the sign pattern alone.
    for (const QRegularExpression* pattern : {&afterSign, &afterWords}) {
        const QRegularExpressionMatch m = pattern->match(lower);
        bool ok = false;
        const double value = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0.0;
        if (ok)
            minimum = value;
    }
    // "confidence >= 70" means 70 %, not a bar no answer can clear.
    if (minimum && *minimum > 1.0 && *minimum <= 100.0)
        *minimum /= 100.0;
    // Exactly 1 was not divided, so "confidence >= 1" asks for full confidence. With no number
    // found, the default bar stays.
    if (minimum)
        strategy.minimumConfidence = *minimum;
    // "prefer subtitle" is not enough by itself; "only" must occur too, though it may stand
    // anywhere in the text.
    strategy.subtitlesOnly =
        lower.contains(QStringLiteral("only subtitle")) || lower.contains(QStringLiteral("subtitle only")) ||
        (lower.contains(QStringLiteral("prefer subtitle")) && lower.contains(QStringLiteral("only")));
    return strategy;
}

// Hands the answer back unchanged or drops it whole; it never adjusts one.
std::optional<ContentAnalysisResult> acceptedAnalysisResult(const std::optional<ContentAnalysisResult>& result,
                                                            const QString& instructions)
{
    // A missing season does not disqualify an answer, but a missing episode or a confidence of
    // zero does, even if the instructions set the bar at 0.
    if (!result || !result->episode || result->confidence <= 0)
        return std::nullopt;
    const ContentAnalysisStrategy strategy = ContentAnalysisStrategy::fromInstructions(instructions);
    // An answer exactly at the bar passes: 0.4 is accepted against the default 0.4.
    if (result->confidence < strategy.minimumConfidence)
        return std::nullopt;
    if (strategy.subtitlesOnly && !result->source.contains(QStringLiteral("subtitle"), Qt::CaseInsensitive))
        return std::nullopt;
    return result;
}

namespace {

QString numberOrNone(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

// The item is changed through the reference and used after suspensions, so it must outlive the
// task. The answer and naming data are copies the coroutine owns.
QCoro::Task<> applyContentAnalysis(db::AppDatabase& database, db::MediaItem& item, ContentAnalysisResult result,
                                   ContentAnalysisNaming naming)
{
    // Leaves without touching or saving the item.
    if (!result.episode)
        co_return;
    const ParsedContext parsed = parseMediaFileName(item.fileName, item.originalPath);
    // A season that was only inferred does not count as stated, so such a file can still be
    // renumbered.
    const bool explicitNumbers = parsed::s(parsed) && parsed::e(parsed) && !parsed::seasonInferred(parsed);
    // An answer without a season differs from an item that has one, even when the episodes agree.
    const bool sameAsNow = result.season == item.season && result.episode == item.episode;
    const QString report = result.debugLog.value_or(QString());
    // An explicit file name does not block an answer that agrees with the item; it confirms the
    // numbers and makes the item ready.
    if (!explicitNumbers || sameAsNow) {
        // An answer without a season keeps the item's own, while the episode is always replaced.
        if (result.season)
            item.season = result.season;
        item.episode = result.episode;
        item.status = QString(queue_status::ready);
        item.matchDebugLog =
            item.matchDebugLog.value_or(QString()) + QStringLiteral("\n--- CONTENT ANALYSIS ---\n") + report;
        // The show name comes from the first candidate. Without candidates the numbers and status
        // still change, but the earlier name and destination remain.
        const Json candidates = decodeJsonList(item.candidatesJson);
        if (candidates.is_array() && !candidates.empty()) {
            const NamingSettings& s = naming.settings;
            const QString show = jsonNameOrTitle(candidates.front());
            const std::optional<int> season = item.season ? std::optional<int>(int(*item.season)) : std::nullopt;
            MediaNameRequest request;
            request.title = show;
            // A missing season is written as 1 in the file name, while the destination folder
            // below is given the season as missing.
            request.season = season.value_or(1);
            request.episode = int(*item.episode);
            if (item.episodeEnd)
                request.episodeEnd = int(*item.episodeEnd);
            request.episodeTitle = item.episodeTitle;
            if (item.part)
                request.part = int(*item.part);
            request.extension = item.extension;
            request.format = s.format;
            request.platform = s.platform;
            request.kind = QStringLiteral("TV");
            request.capitalization = s.wordCapitalization;
            item.newName = buildMediaFileName(request);
            // The planner must be set whenever the item has candidates, since it is used here
            // whether or not chosen names exist.
            item.destinationPath = naming.planner->tvDestinationFolder(show, s.format, s.layoutsKey, season);
            std::optional<ChosenNames> chosen;
            if (naming.chosenNames)
                chosen = co_await naming.chosenNames(QStringLiteral("Content analysis"));
            if (chosen) {
                NameFormatOptions options{s.format, s.platform, s.layoutsKey, s.wordCapitalization,
                                          QStringLiteral("first")};
                // The planner works on its own item type, so the record, already holding the new
                // numbers and name, is converted, renamed and copied back.
                QueueNamingItem named = DatabaseRegenerateNamesServices::fromRecord(item);
                naming.planner->regenerateName(named, *chosen, options, true);
                DatabaseRegenerateNamesServices::applyItem(item, named);
            }
        }
    } else {
        // Season, episode, name and status stay as they were. An answer of season 1 episode 7 for
        // an item at episode 5 is logged as S1E7 against S1E5, and a missing number as "null".
        item.matchDebugLog = item.matchDebugLog.value_or(QString()) + QStringLiteral("\n--- CONTENT ANALYSIS ---\n") +
                             report + QStringLiteral("\n[ContentAnalysis] Result (S") + numberOrNone(result.season) +
                             QLatin1Char('E') + numberOrNone(result.episode) +
                             QStringLiteral(") differs from parsed S/E (S") + numberOrNone(item.season) +
                             QLatin1Char('E') + numberOrNone(item.episode) +
                             QStringLiteral(") — keeping parsed values since S/E was explicit in filename.");
    }
    // Reached from both branches, so a rejected answer leaves its note in the stored log too.
    co_await database.putMediaItem(item);
}

}  // namespace pel
