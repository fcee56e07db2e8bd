// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/InspectorFacts.h"

#include "core/text/TitleText.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"
#include "naming/sortbay/QueueStatus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace pel::sortbay {

namespace qs = queue_status;

// Derives what the inspector shows and offers from a queue item, the typed texts and the settings,
// by functions that keep no state and change nothing they are given. Names are either taken from
// the stored proposal, cleaned from typed text or rebuilt from typed numbers. Candidates pass
// through rankMatchCandidates, which adds the "_titleScore" that candidateVersionLabel later
// reads, so a candidate that skipped the ranking normally gets no star.
InspectorTab defaultInspectorTab(const db::MediaItem& item)
{
    // Tested before the status, so an item of unknown type opens on Rename even when it is a
    // duplicate.
    if (item.type == QLatin1String("Unknown"))
        return InspectorTab::rename;
    if (item.status == qs::ready || item.status == qs::noAction || item.status == qs::conflict)
        return InspectorTab::rename;
    if (item.status == qs::versionConflict || item.status == qs::duplicate)
        return InspectorTab::details;
    return InspectorTab::match;
}

QString nameAsSaved(const QString& typed, const QString& extension)
{
    const QString n = typed.trimmed();
    const QString x = extension.trimmed();
    // The typed ending is compared without regard to case and replaced by the item's own:
    // "Pilot.MKV" with the extension ".mkv" is split into "Pilot" and ".mkv". A text that is
    // nothing but the extension is not split.
    if (!x.isEmpty() && x.size() < n.size() && n.toLower().endsWith(x.toLower())) {
        const QString base = sanitizeFileName(n.left(n.size() - x.size()));
        // If sanitising leaves nothing of the base, the result is empty rather than a bare
        // extension.
        return base.isEmpty() ? QString() : base + x;
    }
    // A missing extension is not added here.
    return sanitizeFileName(n);
}

// A proposal of spaces alone counts as none. A real one is trimmed but not sanitised again.
QString proposedNameFor(const db::MediaItem& item)
{
    const QString proposal = item.newName.value_or(QString()).trimmed();
    return proposal.isEmpty() ? nameAsSaved(item.fileName, item.extension) : proposal;
}

// Unlike proposedNameFor, the fallback is the raw file name. Where sanitising alters that name,
// the box's first text therefore already counts as a change.
QString currentNameOf(const db::MediaItem& item)
{
    const QString proposal = item.newName.value_or(QString()).trimmed();
    return proposal.isEmpty() ? item.fileName : proposal;
}

// The comparison is exact, so a difference in case alone is a change.
bool isNameUnchanged(const db::MediaItem& item, const QString& typed)
{
    return typed.isEmpty() || typed == currentNameOf(item);
}

namespace {
QString parsedShowName(const db::MediaItem& item)
{
    const ParsedContext parsed = parseMediaFileName(item.fileName, item.originalPath);
    const QVariant show = parsed.value(ParsedKey::showName);
    return show.isNull() ? QString() : show.toString().trimmed();
}

// Spaces around the number are allowed; empty text, "2.5" and values beyond the range of int give
// nothing.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
}  // namespace

// The first candidate takes precedence over what the file name says.
QString relatedShowName(const db::MediaItem& item)
{
    const QString first = firstJsonListEntry(item.candidatesJson.value_or(QString()));
    return first.isEmpty() ? parsedShowName(item) : first;
}

QString nameFromTypedNumbers(const db::MediaItem& item, const QString& season, const QString& episode,
                             const QString& part, const NamingSettings& settings)
{
    QString show = relatedShowName(item);
    // Gives the name builder a title when neither the candidates nor the file name yield one.
    if (show.isEmpty())
        show = QStringLiteral("Unknown");
    MediaNameRequest r;
    r.title = show;
    // Season "2", episode "" and part "x" give season 2, episode 1 and no part. A typed 0 stays 0.
    r.season = wholeNumber(season).value_or(1);
    r.episode = wholeNumber(episode).value_or(1);
    r.part = wholeNumber(part);
    r.extension = item.extension;
    r.kind = QStringLiteral("TV");
    r.platform = settings.platform;
    r.format = settings.format;
    return buildMediaFileName(r);
}

// The markers are case-sensitive and tested in order, so a log holding both AMBIGUITY and WINNER
// is reported as ambiguous.
QString summarizeMatchLog(const QString& log)
{
    if (log.contains(QLatin1String("AMBIGUITY")))
        return QStringLiteral("Ambiguous show detected");
    if (log.contains(QLatin1String("WINNER")))
        return QStringLiteral("Match found (high score)");
    if (log.contains(QLatin1String("CROSS-SEASON")))
        return QStringLiteral("Found in different season");
    // Trimming first keeps a trailing line break from making the last line empty.
    const QStringList lines = log.trimmed().split(u'\n');
    return lines.isEmpty() ? QString() : lines.last();
}

QList<QJsonObject> rankMatchCandidates(const db::MediaItem& item)
{
    QList<QJsonObject> out;
    // Unreadable JSON or a non-list gives an empty array, so the list starts empty, though the
    // current match can still be added below.
    const QJsonDocument doc = QJsonDocument::fromJson(item.candidatesJson.value_or(QString()).toUtf8());
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            continue;
        QJsonObject c = v.toObject();
        QString name = c.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            name = c.value(QLatin1String("title")).toString();
        // The whole file name is scored against the title, and a score already present in the
        // candidate is replaced.
        c.insert(QStringLiteral("_titleScore"), titleMatchScore(item.fileName, name.trimmed()));
        out.append(c);
    }
    // The stable sort keeps candidates of equal score in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QLatin1String("_titleScore")).toInt() > b.value(QLatin1String("_titleScore")).toInt();
    });
    if (item.tvdbId) {
        const QJsonValue id(double(*item.tvdbId));
        const bool listed = std::any_of(out.begin(), out.end(),
                                        [&](const QJsonObject& c) { return c.value(QLatin1String("id")) == id; });
        // Added after the sort, so it stands first despite its score of -1, which also keeps it
        // from getting a star.
        if (!listed) {
            QJsonObject current;
            current.insert(QStringLiteral("id"), id);
            current.insert(QStringLiteral("name"),
                           QStringLiteral("Current match (ID: ") + QString::number(*item.tvdbId) + u')');
            current.insert(QStringLiteral("first_air_date"), QString());
            current.insert(QStringLiteral("_tvdbOnly"), true);
            current.insert(QStringLiteral("_titleScore"), -1);
            out.prepend(current);
        }
    }
    return out;
}

// The fraction of a numeric id is cut off, and a text such as " 12 " gives 12. Other kinds, and
// text that is not a whole number, give nothing.
std::optional<qint64> candidateId(const QJsonObject& candidate)
{
    const QJsonValue id = candidate.value(QLatin1String("id"));
    if (id.isDouble())
        return qint64(id.toDouble());
    if (id.isString()) {
        bool ok = false;
        const qint64 n = id.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Goes through compact JSON text to get from Qt's object to the Json type. If that text cannot be
// read, an empty object is returned, so callers need no failure case.
Json candidateAsMatch(const QJsonObject& candidate)
{
    const std::optional<Json> json = parseJson(QJsonDocument(candidate).toJson(QJsonDocument::Compact));
    return json ? *json : Json::object();
}

// "Harbour" from 2014 with a score of 85 reads "★ Harbour (2014)"; at 79 the star is gone. A
// missing score counts as 0.
QString candidateVersionLabel(const QJsonObject& candidate)
{
    const Json record = candidateAsMatch(candidate);
    QString label = jsonNameOrTitle(record);
    const QString year = releaseYearFromDate(jsonReleaseDate(record));
    if (!year.isEmpty())
        label += QStringLiteral(" (") + year + u')';
    if (candidate.value(QLatin1String("_titleScore")).toInt() >= 80)
        label = QStringLiteral("\u2605 ") + label;
    return label;
}

std::optional<qint64> chosenCandidateId(const db::MediaItem& item)
{
    return item.tmdbId ? item.tmdbId : item.tvdbId;
}

// Only unreadable text becomes 1; a typed 0 is returned as 0.
qint64 boxNumberOrOne(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 1;
}

// Online mode is tested first, so with both switches off only that reason is given.
std::optional<QString> findEpisodeUnavailableReason(const NamingSettings& settings)
{
    if (!settings.useOnlineMode)
        return QStringLiteral(
            "Find episode needs online mode. Turn it on in Settings → General to search for "
            "episodes.");
    if (!settings.useTvdb)
        return QStringLiteral("Turn on TheTVDB lookups in Settings → General to search for episodes.");
    return std::nullopt;
}

// Either id is enough to count as matched. The status must also be one of the four below, so a
// ready item gets no offer.
bool offersContentAnalysis(const db::MediaItem& item)
{
    if (item.type != QLatin1String("TV") || (!item.tmdbId && !item.tvdbId))
        return false;
    return item.status == qs::review || item.status == qs::error || item.status == qs::ambiguous ||
           item.status == qs::pending;
}

std::optional<QString> tmdbEpisodeAddress(const db::MediaItem& item)
{
    if (!item.tmdbId || item.type != QLatin1String("TV"))
        return std::nullopt;
    // A missing season or episode is written as 1, so an item with neither leads to season 1,
    // episode 1. A stored season 0 is kept.
    return QStringLiteral("https://www.themoviedb.org/tv/") + QString::number(*item.tmdbId) +
           QStringLiteral("/season/") + QString::number(item.season.value_or(1)) + QStringLiteral("/episode/") +
           QString::number(item.episode.value_or(1));
}

}  // namespace pel::sortbay
