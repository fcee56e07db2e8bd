// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/CustomCards.h"

#include "library/vestibra/LibraryRootTexts.h"

#include <algorithm>
#include <cmath>

namespace pel::dashboard {

namespace {

// Provides the choices, stored settings and content of the dashboard cards a user puts together. A
// card type selects one list of choices, and addCardConfig stores the chosen key in a JSON field
// that depends on the type. customCardChoiceKey reads that key back, with a default when it is
// absent; statCardFigure, topNRows and customCardSourceMap interpret such keys. They compare plain
// strings, so a key must be spelled the same in the catalogue and in the function that handles it.
// An unknown key yields a placeholder or an empty list.
const QString kDash = QStringLiteral("—");

// Reads the flat list in threes: key, label, description. The number of strings must be a multiple
// of three, or the loop steps past the end.
QList<CustomCardChoice> choices(std::initializer_list<const char*> rows)
{
    QList<CustomCardChoice> out;
    for (auto it = rows.begin(); it != rows.end(); it += 3)
        out.append({QString::fromUtf8(it[0]), QString::fromUtf8(it[1]), QString::fromUtf8(it[2])});
    return out;
}

QString defaultKey(const QString& cardType)
{
    if (cardType == QLatin1String("stat"))
        return QStringLiteral("totalFiles");
    if (cardType == QLatin1String("topN"))
        return QStringLiteral("largestFiles");
    // Charts and chip clouds share this default because both of their lists contain "resolution";
    // an unknown card type gets it too.
    return QStringLiteral("resolution");
}

QString wholePercent(double pct)
{
    // Rounds to the nearest whole number, so 66.6 becomes 67%.
    return QString::number(qRound64(pct)) + QLatin1Char('%');
}

}  // namespace

const QList<CustomCardChoice>& customCardTypeCatalogue()
{
    static const QList<CustomCardChoice> list = choices({
        "stat",
        "Stat",
        "A single big-number metric (totals, percentages, counts).",
        "topN",
        "Top N",
        "Top-N list from a registered data source (largest files, …).",
        "chart",
        "Chart",
        "Bar chart of a registered data source (resolution, codec, verdict).",
        "chipCloud",
        "Chip cloud",
        "Flow of tag chips sized by a distribution (resolutions, codecs, …).",
    });
    return list;
}

// The lists are built on the first call and live as long as the program, so the returned reference
// stays valid. The type is needed along with the key because keys repeat between lists: "codec" is
// "Codec breakdown" for a chart and "Codecs" for a chip cloud.
const QList<CustomCardChoice>& customCardChoices(const QString& cardType)
{
    static const QList<CustomCardChoice> stats = choices({
        "totalFiles",    "Total files",       "Indexed episodes + movies.",
        "totalEpisodes", "Total episodes",    "Episode count across all series.",
        "totalMovies",   "Total movies",      "Movie file count.",
        "totalSize",     "Total storage",     "Bytes across every indexed file.",
        "compliancePct", "Compliance %",      "Percent of files matching your naming rules.",
        "integrityPct",  "Integrity %",       "Percent of files with integrity status OK.",
        "flaggedFiles",  "Integrity flags",   "Files with any integrity issue.",
        "matchIssues",   "Open match issues", "Unresolved server match-checker issues.",
    });
    static const QList<CustomCardChoice> topN = choices({
        "largestFiles",
        "Largest files",
        "Episodes & movies sorted by size (desc).",
        "newestEpisodes",
        "Newest episodes",
        "Episodes by indexed-at (desc).",
        "oldestEpisodes",
        "Oldest episodes",
        "Episodes by indexed-at (asc).",
        "mostRecentMovies",
        "Newest movies",
        "Movies by indexed-at (desc).",
    });
    static const QList<CustomCardChoice> charts = choices({
        "resolution",
        "Resolution breakdown",
        "Counts per resolution bucket.",
        "codec",
        "Codec breakdown",
        "Counts per video codec.",
        "audioCodec",
        "Audio codec breakdown",
        "Counts per audio codec.",
        "qualityVerdict",
        "Quality verdicts",
        "Good / over-compressed / larger-than-needed / unknown.",
        "integrity",
        "Integrity breakdown",
        "OK / HashMismatch / StructuralError / FileNotFound.",
    });
    static const QList<CustomCardChoice> chips = choices({
        "resolution",
        "Resolutions",
        "Resolution labels sized by count.",
        "codec",
        "Codecs",
        "Video codec labels sized by count.",
        "audioCodec",
        "Audio codecs",
        "Audio codec labels sized by count.",
        "hdrFormat",
        "HDR formats",
        "HDR format labels sized by count.",
        "matchStatus",
        "Match statuses",
        "Server match-status labels sized by count.",
    });
    // Gives an unknown card type something lasting to refer to, since the function returns a
    // reference.
    static const QList<CustomCardChoice> none;
    if (cardType == QLatin1String("stat"))
        return stats;
    if (cardType == QLatin1String("topN"))
        return topN;
    if (cardType == QLatin1String("chart"))
        return charts;
    if (cardType == QLatin1String("chipCloud"))
        return chips;
    return none;
}

// A key that is not in the list of its type is returned as its own label, so the card still has
// text to show; no key gives an empty string.
QString customCardChoiceLabel(const QString& cardType, const std::optional<QString>& key)
{
    if (!key)
        return QString();
    for (const CustomCardChoice& c : customCardChoices(cardType))
        if (c.key == *key)
            return c.label;
    return *key;
}

QString customCardTitle(const DashboardCard& card)
{
    // A config that is not a JSON object counts as having no title.
    return card.config.is_object() ? jsonText(card.config, "title") : QString();
}

QString customCardChoiceKey(const DashboardCard& card)
{
    // The field must be the same one addCardConfig writes for this type, or the stored choice is
    // not found.
    const char* field = card.cardType == QLatin1String("stat") ? "statKind" : "source";
    const QString fallback = defaultKey(card.cardType);
    // The field is read only once it is known to exist and to hold a string. The string itself is
    // not compared with the catalogue, so an unknown key passes through.
    if (!card.config.is_object() || !card.config.contains(field) || !card.config[field].is_string())
        return fallback;
    return jsonText(card.config, field, fallback);
}

int customCardRowCount(const DashboardCard& card)
{
    if (!card.config.is_object() || !card.config.contains("n") || !card.config["n"].is_number())
        return 5;
    // The fraction is cut and the range applied while the number is still a double, so a huge
    // value cannot overflow the int: 7.9 gives 7, 0.5 gives 1 and 500 gives 20.
    const double n = std::trunc(card.config["n"].get<double>());
    return int(std::clamp(n, 1.0, 20.0));
}

int rowCountFromText(const QString& text)
{
    // Empty text, "3.5" or a number too large for 64 bits fails to parse and gives 5, the same
    // default as customCardRowCount. A number that parses is moved into range: 0 gives 1 and 99
    // gives 20.
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 5;
    return int(std::clamp<qlonglong>(n, 1, 20));
}

// The row count is stored for "topN" alone and is already within 1 to 20. The title is trimmed and
// may be empty.
Json addCardConfig(const QString& cardType, const QString& key, const QString& title, const QString& rowsText)
{
    Json config = Json::object();
    config["title"] = title.trimmed();
    config[cardType == QLatin1String("stat") ? "statKind" : "source"] = key;
    if (cardType == QLatin1String("topN"))
        config["n"] = rowCountFromText(rowsText);
    return config;
}

// The compliance pair holds the number of files checked, then the number that match. Without it
// the card asks for a run instead of showing a percentage.
StatCardFigure statCardFigure(const QString& kind, const DashboardFigures& f,
                              const std::optional<QPair<int, int>>& compliance)
{
    if (kind == QLatin1String("totalFiles"))
        return {QString::number(f.totalFiles), QStringLiteral("Indexed episodes + movies"), CardTone::Accent};
    if (kind == QLatin1String("totalEpisodes"))
        return {QString::number(f.episodeCount), QStringLiteral("Episodes across all series"), CardTone::Accent};
    if (kind == QLatin1String("totalMovies"))
        return {QString::number(f.movieCount), QStringLiteral("Movie files"), CardTone::Accent};
    if (kind == QLatin1String("totalSize"))
        return {formatStorageSize(f.totalBytes), QStringLiteral("Total on-disk size"), CardTone::Accent};
    if (kind == QLatin1String("compliancePct")) {
        if (!compliance)
            return {kDash, QStringLiteral("Run naming compliance first"), CardTone::Muted};
        // Nothing checked counts as 100%, which also avoids dividing by zero. With 40 checked and
        // 30 matching the card shows 75.0% in the Warning tone.
        const double pct = compliance->first < 1 ? 100.0 : double(compliance->second) / compliance->first * 100.0;
        // The tone follows the unrounded value: 84.96 is written as 85.0% but is still a Warning.
        const CardTone tone = pct >= 85 ? CardTone::Good : pct >= 50 ? CardTone::Warning : CardTone::Bad;
        return {QString::number(pct, 'f', 1) + QLatin1Char('%'), QStringLiteral("Files matching your naming rules"),
                tone};
    }
    if (kind == QLatin1String("integrityPct")) {
        // With no file checked there is no share to compute, and the division below would be by
        // zero.
        if (f.integrityChecked == 0)
            return {kDash, QStringLiteral("Run integrity scan first"), CardTone::Muted};
        // The share is of the checked files, not of the whole library. The tone depends on the
        // flagged count, so 999 OK out of 1000 with one flagged reads 100% and still gets the
        // Warning tone.
        return {wholePercent(double(f.integrityOk) / double(f.integrityChecked) * 100.0),
                QStringLiteral("Files with integrity OK"),
                f.integrityFlagged == 0 ? CardTone::Good : CardTone::Warning};
    }
    if (kind == QLatin1String("flaggedFiles"))
        return {QString::number(f.integrityFlagged),
                f.integrityFlagged == 0 ? QStringLiteral("Library is clean")
                                        : QStringLiteral("Files with integrity issues"),
                f.integrityFlagged == 0 ? CardTone::Good : CardTone::Bad};
    if (kind == QLatin1String("matchIssues"))
        return {QString::number(f.openMatchIssues),
                f.openMatchIssues == 0 ? QStringLiteral("No server mismatches")
                                       : QStringLiteral("Open server match issues"),
                f.openMatchIssues == 0 ? CardTone::Good : CardTone::Warning};
    return {kDash, QStringLiteral("Unknown stat"), CardTone::Muted};
}

QList<TopNRow> topNRows(const QString& source, int n, const QList<db::LibraryEpisode>& episodes,
                        const QList<db::LibraryMovie>& movies, const QDateTime& now)
{
    QList<TopNRow> rows;
    if (source == QLatin1String("largestFiles")) {
        // Each finished row travels with its size in bytes, because the formatted text could not
        // be sorted by size.
        QList<QPair<qint64, TopNRow>> sized;
        sized.reserve(episodes.size() + movies.size());
        for (const db::LibraryEpisode& e : episodes) {
            const qint64 size = e.fileSize.value_or(0);
            sized.append({size, {e.fileName, QStringLiteral("Episode · ") + formatStorageSize(size)}});
        }
        for (const db::LibraryMovie& m : movies) {
            const qint64 size = m.fileSize.value_or(0);
            sized.append({size, {m.fileName, QStringLiteral("Movie · ") + formatStorageSize(size)}});
        }
        // n must not be negative, or the sort would get an iterator before the beginning;
        // customCardRowCount delivers 1 to 20. A short list limits it further.
        const qsizetype keep = std::min<qsizetype>(n, sized.size());
        // Puts just the first keep entries in order, which is enough here. Files of equal size
        // come in no fixed order.
        std::partial_sort(sized.begin(), sized.begin() + keep, sized.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        for (qsizetype i = 0; i < keep; ++i)
            rows.append(sized[i].second);
        return rows;
    }
    // The list is taken by value because sorting rearranges it; the caller's list keeps its order.
    const auto byAdded = [n, &rows](auto list, bool newestFirst, const QDateTime& missing) {
        using Row = typename decltype(list)::value_type;
        const auto at = [&missing](const Row& r) { return r.addedAt.value_or(missing); };
        const qsizetype keep = std::min<qsizetype>(n, list.size());
        std::partial_sort(list.begin(), list.begin() + keep, list.end(),
                          [&](const Row& a, const Row& b) { return newestFirst ? at(a) > at(b) : at(a) < at(b); });
        for (qsizetype i = 0; i < keep; ++i)
            rows.append({list[i].fileName, list[i].addedAt ? formatIsoDate(*list[i].addedAt) : kDash});
    };
    // Undated rows should come last in either direction: the epoch is older than ordinary dates
    // when sorting newest first, and now is later than past dates when sorting oldest first.
    const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    if (source == QLatin1String("newestEpisodes"))
        byAdded(episodes, true, epoch);
    else if (source == QLatin1String("oldestEpisodes"))
        byAdded(episodes, false, now);
    else if (source == QLatin1String("mostRecentMovies"))
        byAdded(movies, true, epoch);
    return rows;
}

QList<QPair<QString, qint64>> customCardSourceMap(const QString& source, const DashboardFigures& f)
{
    if (source == QLatin1String("resolution"))
        return f.resolutionBreakdown.entries();
    if (source == QLatin1String("codec"))
        return f.codecBreakdown.entries();
    if (source == QLatin1String("audioCodec"))
        return f.audioCodecBreakdown.entries();
    if (source == QLatin1String("hdrFormat"))
        return f.hdrFormatBreakdown.entries();
    if (source == QLatin1String("matchStatus"))
        return f.matchStatusBreakdown.entries();
    if (source == QLatin1String("qualityVerdict"))
        return f.qualityVerdictBreakdown.entries();
    // Integrity has two counters instead of a breakdown, so its entries are put together here;
    // either may be 0.
    if (source == QLatin1String("integrity"))
        return {{QStringLiteral("OK"), f.integrityOk}, {QStringLiteral("Issues"), f.integrityFlagged}};
    return {};
}

QList<QPair<QString, qint64>> rankedEntries(const QList<QPair<QString, qint64>>& entries, std::optional<int> limit)
{
    // Entries without a positive count are dropped before the limit applies, so they take no place
    // from others.
    QList<QPair<QString, qint64>> kept;
    for (const auto& e : entries)
        if (e.second > 0)
            kept.append(e);
    // The stable sort keeps entries with equal counts in their incoming order, so the ranking does
    // not change between calls on the same data.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // A limit must not be negative; without one, all remaining entries are returned.
    if (limit && kept.size() > *limit)
        kept.resize(*limit);
    return kept;
}

ChipLook chipLook(qint64 count, qint64 max)
{
    // No positive maximum means there is nothing to compare with, so the smallest look is used and
    // the division is avoided.
    if (max <= 0)
        return {0.1, 10};
    // A count of 50 against a maximum of 200 has a share of 0.25, giving 0.1875 and 11. A count
    // equal to the maximum gives 0.45 and 14. The clamp covers the second figure alone, so the
    // first stays in that range while count lies between 0 and max.
    const double share = double(count) / double(max);
    return {share * 0.35 + 0.1, 10 + std::clamp(4 * share, 0.0, 4.0)};
}

}  // namespace pel::dashboard
