// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/OrganiseTexts.h"

#include "naming/track_record/FileMoves.h"

#include <QRegularExpression>

namespace pel {

namespace {

QString orgListFolderOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(u'/');
    return at <= 0 ? (at == 0 ? QStringLiteral("/") : QString()) : path.left(at);
}

bool orgEvery(const OrganisePlan& plan, std::initializer_list<OrganiseReason> reasons)
{
    for (const auto& e : plan.entries)
        if (std::find(reasons.begin(), reasons.end(), e.reason) == reasons.end())
            return false;
    return true;
}

}  // namespace

OrganiseSelectionFacts OrganiseSelectionFacts::of(const QList<NamedOrganiseItem>& items)
{
    OrganiseSelectionFacts f;
    f.allFilms = !items.isEmpty();
    for (const auto& item : items) {
        const bool film = item.kind == OrganiseKind::movie;
        f.anyEpisode |= item.kind == OrganiseKind::episode;
        f.anyNotEpisode |= item.kind != OrganiseKind::episode;
        f.anyFilm |= film;
        f.allFilms &= film;
        if (film) {
            ++f.films;
            if (!item.genre || item.genre->trimmed().isEmpty())
                ++f.filmsWithoutGenre;
        }
    }
    return f;
}

std::optional<QString> layoutUnavailableReason(OrganiseLayout layout, const OrganiseSelectionFacts& facts)
{
    if (layout == OrganiseLayout::showSeason && !facts.anyEpisode)
        return QStringLiteral("no episodes in this selection");
    const bool allEpisodes = facts.anyEpisode && !facts.anyNotEpisode;
    if ((layout == OrganiseLayout::noFolders || layout == OrganiseLayout::genreFiles ||
         layout == OrganiseLayout::yearFiles) &&
        allEpisodes)
        return QStringLiteral("no films in this selection");
    if ((layout == OrganiseLayout::genre || layout == OrganiseLayout::genreFiles) && facts.allFilms &&
        facts.filmsWithoutGenre == facts.films)
        return QStringLiteral("none of these films has a genre yet");
    return std::nullopt;
}

QString formatByteSizeOrDash(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("—");
    const double b = double(bytes);
    constexpr double k = 1024.0;
    if (b < k)
        return QString::number(bytes) + QStringLiteral(" B");
    if (b < k * k)
        return QString::number(b / k, 'f', 1) + QStringLiteral(" KB");
    if (b < k * k * k)
        return QString::number(b / (k * k), 'f', 1) + QStringLiteral(" MB");
    if (b < k * k * k * k)
        return QString::number(b / (k * k * k), 'f', 2) + QStringLiteral(" GB");
    return QString::number(b / (k * k * k * k), 'f', 2) + QStringLiteral(" TB");
}

QString organisePlanSummary(const OrganisePlan& plan)
{
    QStringList parts;
    parts << formatFileCount(plan.movedCount()) + QStringLiteral(" will move");
    const int skipped = plan.skippedCount();
    if (skipped > 0) {
        QStringList why;
        auto add = [&why, &plan](OrganiseReason reason, const QString& text) {
            const int n = plan.countOf(reason);
            if (n > 0)
                why << QString::number(n) + text;
        };
        add(OrganiseReason::alreadyThere, QStringLiteral(" already in place"));
        add(OrganiseReason::collision, QStringLiteral(" because another file is already at the destination"));
        add(OrganiseReason::noFacts, QStringLiteral(" PEL cannot place until their match is fixed"));
        add(OrganiseReason::outsideRoot, QStringLiteral(" outside your library folders"));
        const int second = plan.countOf(OrganiseReason::secondFolder);
        add(OrganiseReason::secondFolder,
            QStringLiteral(" because ") +
                (second == 1 ? QStringLiteral("it already has") : QStringLiteral("they already have")) +
                QStringLiteral(" a folder elsewhere"));
        add(OrganiseReason::layoutFolderTwice, QStringLiteral(" because the destination is a genre or year folder"));
        add(OrganiseReason::ignored, QStringLiteral(" you ignored"));
        QString part = QString::number(skipped) + QStringLiteral(" skipped");
        if (!why.isEmpty())
            part += QStringLiteral(" (") + why.join(QStringLiteral(", ")) + u')';
        parts << part;
    }
    if (plan.crossDriveCount() > 0)
        parts << QString::number(plan.crossDriveCount()) +
                     QStringLiteral(" cross drives and will be copied then deleted (") +
                     formatByteSizeOrDash(plan.crossDriveBytes()) + u')';
    return parts.join(QStringLiteral("; ")) + u'.';
}

QString nothingToMoveReason(const OrganisePlan& plan)
{
    if (orgEvery(plan, {OrganiseReason::alreadyThere, OrganiseReason::ignored})) {
        if (orgEvery(plan, {OrganiseReason::ignored}))
            return QStringLiteral(
                "You told Organize to leave every one of these alone; \"Show the … ignored\" lists them.");
        return QStringLiteral("Every file is already where this layout puts it.");
    }
    if (orgEvery(plan, {OrganiseReason::collision}))
        return QStringLiteral("A file is already at every destination; nothing is overwritten.");
    if (orgEvery(plan, {OrganiseReason::noFacts}))
        return QStringLiteral("PEL does not know enough about these files to place them; fix their matches first.");
    if (orgEvery(plan, {OrganiseReason::secondFolder}))
        return QStringLiteral(
            "Each of these already has a folder elsewhere in the library, and this destination would start a "
            "second one. Choose \"Where it already lives\" instead.");
    if (orgEvery(plan, {OrganiseReason::layoutFolderTwice}))
        return QStringLiteral("This destination is itself a genre or year folder. Choose the folder above it.");
    return QStringLiteral("Nothing can move under this layout; the list says why for each.");
}

QString organiseLayoutLabel(OrganiseLayout layout)
{
    switch (layout) {
        case OrganiseLayout::showSeason: return QStringLiteral("By show and season");
        case OrganiseLayout::flat: return QStringLiteral("A folder per title");
        case OrganiseLayout::noFolders: return QStringLiteral("No film folders");
        case OrganiseLayout::genre: return QStringLiteral("By genre");
        case OrganiseLayout::genreFiles: return QStringLiteral("Genre, no film folders");
        case OrganiseLayout::year: return QStringLiteral("By year");
        case OrganiseLayout::yearFiles: return QStringLiteral("Year, no film folders");
    }
    return QString();
}

QString organiseLayoutHint(OrganiseLayout layout)
{
    switch (layout) {
        case OrganiseLayout::showSeason: return QStringLiteral("Show / Season NN / file");
        case OrganiseLayout::flat: return QStringLiteral("Title (Year) / file");
        case OrganiseLayout::noFolders: return QStringLiteral("file, straight in the folder");
        case OrganiseLayout::genre: return QStringLiteral("Genre / Title (Year) / file");
        case OrganiseLayout::genreFiles: return QStringLiteral("Genre / file");
        case OrganiseLayout::year: return QStringLiteral("Year / Title (Year) / file");
        case OrganiseLayout::yearFiles: return QStringLiteral("Year / file");
    }
    return QString();
}

QString organiseListStatus(int listed, int matches, int total, bool searching)
{
    if (searching) {
        if (matches == 0)
            return QStringLiteral("No file matches the search");
        if (listed < matches)
            return QStringLiteral("Showing ") + formatThousands(listed) + QStringLiteral(" of ") +
                   formatThousands(matches) + QStringLiteral(" matches — narrow the search to find others");
        return formatThousands(matches) + (matches == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
    }
    if (listed >= total)
        return QStringLiteral("Showing all ") + formatThousands(total);
    return QStringLiteral("Showing ") + formatThousands(listed) + QStringLiteral(" of ") + formatThousands(total) +
           QStringLiteral(" — search to find others");
}

OrganisePlanGroup planGroupOf(OrganiseReason reason)
{
    switch (reason) {
        case OrganiseReason::ok: return OrganisePlanGroup::moving;
        case OrganiseReason::alreadyThere:
        case OrganiseReason::seriesFolder: return OrganisePlanGroup::placed;
        case OrganiseReason::ignored: return OrganisePlanGroup::ignored;
        default: return OrganisePlanGroup::refused;
    }
}

QString organiseReasonText(OrganiseReason reason, const QString& detail)
{
    switch (reason) {
        case OrganiseReason::ok: return QString();
        case OrganiseReason::collision: return QStringLiteral("another file is already at the destination");
        case OrganiseReason::noFacts:
            return QStringLiteral(
                "PEL does not know enough about this file to place it (no show name) — fix its "
                "match first");
        case OrganiseReason::outsideRoot: return QStringLiteral("outside your library folders — refused");
        case OrganiseReason::alreadyThere: return QStringLiteral("already in place");
        case OrganiseReason::secondFolder:
            return QStringLiteral("refused: it already has a folder at ") + detail +
                   QStringLiteral(", and moving it here would start a second one");
        case OrganiseReason::ignored: return QStringLiteral("ignored: you told Organize to leave it");
        case OrganiseReason::seriesFolder: return QStringLiteral("kept with its series in ") + detail;
        case OrganiseReason::layoutFolderTwice:
            return QStringLiteral("refused: ") + detail +
                   QStringLiteral(
                       " is already a genre or year folder, so this would put one inside another — "
                       "choose the folder above it");
    }
    return QString();
}

namespace {
QString reasonTextOf(const OrganiseMove& move)
{
    return organiseReasonText(move.reason, move.existingFolder.value_or(QString()));
}
}  // namespace

QString organiseToCellText(const OrganiseMove& move, const QString& toLabel, bool genreChosen)
{
    if (move.reason == OrganiseReason::ok)
        return genreChosen ? toLabel + QStringLiteral(" (your choice)") : toLabel;
    return reasonTextOf(move);
}

QString organiseToCellTooltip(const OrganiseMove& move, const QString& toLabel)
{
    if (move.reason == OrganiseReason::ok)
        return move.destination;
    const QString reason = reasonTextOf(move);
    return toLabel.isEmpty() ? reason : reason + u'\n' + toLabel;
}

OrganisePlanList::OrganisePlanList(OrganisePlan plan, PathFormatter formatter)
    : m_plan(std::move(plan)), m_formatter(std::move(formatter))
{
    if (!m_formatter)
        m_formatter = [](const QString& p) { return p; };
    group();
}

void OrganisePlanList::setPlan(OrganisePlan plan)
{
    m_plan = std::move(plan);
    group();
}

void OrganisePlanList::setShowIgnored(bool on)
{
    m_showIgnored = on;
    rebuildRows();
}

void OrganisePlanList::setShowPlaced(bool on)
{
    m_showPlaced = on;
    rebuildRows();
}

void OrganisePlanList::setSearch(const QString& search)
{
    m_search = search;
    rebuildRows();
}

void OrganisePlanList::group()
{
    for (auto& g : m_groups)
        g.clear();
    for (const auto& move : m_plan.entries)
        m_groups[int(planGroupOf(move.reason))].append(move);
    rebuildRows();
}

void OrganisePlanList::rebuildRows()
{
    m_rows.clear();
    m_matchCount = 0;
    m_entryCount = 0;
    QList<OrganisePlanGroup> shown;
    if (m_showIgnored)
        shown << OrganisePlanGroup::ignored;
    if (m_showPlaced)
        shown << OrganisePlanGroup::placed;
    shown << OrganisePlanGroup::moving << OrganisePlanGroup::refused;
    for (OrganisePlanGroup g : shown) {
        const auto& moves = m_groups[int(g)];
        m_entryCount += int(moves.size());
        const auto [matches, kept] = filterEntries(moves, m_search);
        m_matchCount += matches;
        m_rows += kept;
    }
}

QPair<int, QList<OrganiseMove>> OrganisePlanList::filterEntries(const QList<OrganiseMove>& moves,
                                                                const QString& search) const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = search.toLower().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {int(moves.size()), moves.mid(0, kRowLimit)};
    int matches = 0;
    QList<OrganiseMove> kept;
    for (const auto& move : moves) {
        const QString text = (toText(move) + u'\n' + fromText(move)).toLower();
        const bool all =
            std::all_of(words.begin(), words.end(), [&text](const QString& w) { return text.contains(w); });
        if (!all)
            continue;
        ++matches;
        if (kept.size() < kRowLimit)
            kept.append(move);
    }
    return {matches, kept};
}

QString OrganisePlanList::fromText(const OrganiseMove& move) const
{
    if (move.item.path.isEmpty())
        return QString();
    return m_formatter(orgListFolderOf(move.item.path));
}

QString OrganisePlanList::toFolderText(const OrganiseMove& move) const
{
    return m_formatter(orgListFolderOf(move.destination));
}

QString OrganisePlanList::toText(const OrganiseMove& move) const
{
    const QString folder = toFolderText(move);
    const QString name = displayFileName(move.destination, move.item.fileName.trimmed());
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace pel
