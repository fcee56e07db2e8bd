// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/RegenerateNames.h"

#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"

namespace pel {
namespace regenerate_detail {

// Recomputes the proposed names and destination folders of queued items under one snapshot of the
// settings. The main coroutine loads the queue and the chosen names, then handles items one by
// one: an episode gets its facts parsed from its file name, a film gets them from its stored JSON.
// Each item that passes its checks is compared with its target folder and stored; the others are
// skipped and keep their stored row. The JSON helpers turn missing or malformed text into an empty
// result instead of an error.
std::optional<QString> nonBlankText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace regenerate_detail

std::optional<MovieNameFacts> MovieNameFacts::fromJson(const QString& text)
{
    using namespace regenerate_detail;
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& json = *parsed;
    MovieNameFacts f;
    f.title = nonBlankText(json, "title");
    // Only the title and the genre are trimmed. The other fields keep surrounding spaces, because
    // nonBlankText trims for its test but returns the original text.
    if (f.title)
        f.title = f.title->trimmed();
    f.year = nonBlankText(json, "year");
    f.edition = nonBlankText(json, "edition");
    f.language = nonBlankText(json, "language").value_or(QStringLiteral("en"));
    f.chosen = nonBlankText(json, "chosen");
    f.genre = nonBlankText(json, "genre");
    if (f.genre)
        f.genre = f.genre->trimmed();
    f.releaseYear = nonBlankText(json, "releaseYear");
    return f;
}

Json decodeJsonList(const std::optional<QString>& text)
{
    using namespace regenerate_detail;
    if (!text || text->isEmpty())
        return Json::array();
    std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_array())
        return Json::array();
    return std::move(*json);
}

ParsedEpisodeName parseEpisodeNameForNaming(const QString& fileName, const QString& path, bool knownEpisode)
{
    // A known episode skips the guess, so a name that does not look like an episode still goes to
    // the TV parser.
    const bool tv = knownEpisode || guessMediaKind(fileName, path) == QLatin1String("TV");
    const ParsedContext context =
        parseMediaFileName(fileName, path, tv ? std::optional<QString>(QStringLiteral("TV")) : std::nullopt);
    ParsedEpisodeName parsed;
    parsed.season = parsed::s(context);
    parsed.episode = parsed::e(context);
    parsed.episodeEnd = parsed::eEnd(context);
    parsed.part = parsed::part(context);
    parsed.showName = parsed::showName(context);
    return parsed;
}

QCoro::Task<void> regenerateNames(RegenerateNamesServices& services, NamingSettings snapshot)
{
    using namespace regenerate_detail;
    QList<QueueNamingItem> items = co_await services.loadQueueItems();
    // When the names could not be read the run goes on, and episodes keep the name built from the
    // settings alone.
    const std::optional<ChosenNames> chosen = co_await services.readChosenNames(QStringLiteral("Regenerate names"));
    const NameFormatOptions options{snapshot.format, snapshot.platform, snapshot.layoutsKey,
                                    snapshot.wordCapitalization, snapshot.multiEpTitleMode};

    for (QueueNamingItem& item : items) {
        if (item.status == QLatin1String("Error"))
            continue;
        if (item.type == QLatin1String("TV")) {
            const ParsedEpisodeName parsed = services.parseEpisodeName(item.fileName, item.originalPath);
            // This tests for presence, not for a nonzero value, so season 0 passes. Without both
            // numbers the item keeps its old name and is not stored.
            if (!parsed.season || !parsed.episode)
                continue;
            item.season = parsed.season;
            item.episode = parsed.episode;
            item.episodeEnd = parsed.episodeEnd;
            QString showName = firstJsonListEntry(item.candidatesJson);
            if (showName.isEmpty())
                showName = parsed.showName;
            // Cleared before the facts are filled, so that neither the new name nor the stored
            // item carries this title.
            if (item.episodeTitle && services.hasEpisodeMarker(*item.episodeTitle, showName))
                item.episodeTitle.reset();

            // The same facts and snapshot as the compliance scan, so that the
            // proposal is a name the scan accepts.
            MediaNameFacts facts;
            facts.title = showName;
            facts.season = item.season;
            facts.episode = item.episode;
            facts.episodeEnd = item.episodeEnd;
            facts.episodeTitle = item.episodeTitle;
            facts.extension = item.extension;
            facts.part = item.part;
            item.newName = buildMediaFileNameFromSettings(snapshot, facts);
            item.destinationPath =
                services.tvDestinationFolder(showName, snapshot.format, snapshot.layoutsKey, item.season);
            // Must run after the name and folder are set, since the overlay works on the item as
            // filled in above.
            if (chosen)
                services.regenerateName(item, *chosen, options, true);
        } else if (item.type == QLatin1String("Movie") && !item.customNameApplied) {
            const auto facts = MovieNameFacts::fromJson(item.namePartsJson);
            if (!facts || (!facts->chosen && !facts->title))
                continue;
            // A chosen name goes before the title and a release year before the plain year. With
            // releaseYear "1999" and year "2000", the folder year is "1999" while the film year
            // passed beside it stays "2000".
            const QString destination = services.movieDestinationFolder(
                facts->chosen ? *facts->chosen : *facts->title, snapshot.format, snapshot.layoutsKey,
                facts->releaseYear ? facts->releaseYear : facts->year, facts->year, facts->genre);
            // An unchanged folder ends the work here, so the item's status stays as it was and
            // nothing is written.
            if (item.destinationPath && *item.destinationPath == destination)
                continue;
            item.destinationPath = destination;
            // The folder has changed, so an item that needed no action may need a move again. The
            // target check below can still set it back.
            if (item.status == QLatin1String("No Action"))
                item.status = QStringLiteral("Ready");
        } else {
            continue;
        }
        if (services.isInTargetFolder(item, snapshot.layoutsKey))
            item.status = QStringLiteral("No Action");
        // Items are stored one at a time, so a failure here leaves the earlier ones stored and the
        // later ones untouched.
        co_await services.putMediaItem(item);
    }
}

}  // namespace pel
