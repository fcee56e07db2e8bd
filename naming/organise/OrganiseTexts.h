// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Organise page's sentences about a plan, and the plan list's state:
// its groups, switches, word search and row limit.

#include "naming/organise/OrganisePlan.h"
#include "naming/organise/OrganiseEnums.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

// What the page knows of its selection.
struct OrganiseSelectionFacts {
    bool anyEpisode = false;
    bool anyFilm = false;
    bool anyNotEpisode = false;
    bool allFilms = false;
    int filmsWithoutGenre = 0;
    int films = 0;

    static OrganiseSelectionFacts of(const QList<NamedOrganiseItem>& items);
};

std::optional<QString> layoutUnavailableReason(OrganiseLayout layout, const OrganiseSelectionFacts& facts);
QString organisePlanSummary(const OrganisePlan& plan);
QString nothingToMoveReason(const OrganisePlan& plan);

// The card of a layout: its label and hint.
QString organiseLayoutLabel(OrganiseLayout layout);
QString organiseLayoutHint(OrganiseLayout layout);

// "12.3 MB"; a dash for a size below 0.
QString formatByteSizeOrDash(qint64 bytes);

// The line above the plan list, from the rows listed, the matches of the
// search and the moves of the listed groups.
QString organiseListStatus(int listed, int matches, int total, bool searching);

enum class OrganisePlanGroup { ignored, placed, moving, refused };
OrganisePlanGroup planGroupOf(OrganiseReason reason);

// Why a file is not moved, naming the folder `detail` where the reason has
// one; empty for a file that moves.
QString organiseReasonText(OrganiseReason reason, const QString& detail);
// The To cell of a listed move and its tooltip, from the row's To label
// (the target's folder as shown) and whether the user chose its genre.
QString organiseToCellText(const OrganiseMove& move, const QString& toLabel, bool genreChosen);
QString organiseToCellTooltip(const OrganiseMove& move, const QString& toLabel);

using PathFormatter = std::function<QString(const QString&)>;

class OrganisePlanList {
public:
    static constexpr int kRowLimit = 200;

    OrganisePlanList(OrganisePlan plan, PathFormatter formatter);

    void setPlan(OrganisePlan plan);
    void setShowIgnored(bool on);
    void setShowPlaced(bool on);
    void setSearch(const QString& search);

    const QList<OrganiseMove>& rows() const { return m_rows; }
    int matchCount() const { return m_matchCount; }
    int entryCount() const { return m_entryCount; }
    int groupSize(OrganisePlanGroup group) const { return int(m_groups[int(group)].size()); }
    bool showIgnored() const { return m_showIgnored; }
    bool showPlaced() const { return m_showPlaced; }

    QPair<int, QList<OrganiseMove>> filterEntries(const QList<OrganiseMove>& moves, const QString& search) const;
    QString fromText(const OrganiseMove& move) const;
    QString toFolderText(const OrganiseMove& move) const;
    QString toText(const OrganiseMove& move) const;

private:
    void group();
    void rebuildRows();

    OrganisePlan m_plan;
    PathFormatter m_formatter;
    QList<OrganiseMove> m_groups[4];
    bool m_showIgnored = false;
    bool m_showPlaced = false;
    QString m_search;
    QList<OrganiseMove> m_rows;
    int m_matchCount = 0;
    int m_entryCount = 0;
};

}  // namespace pel
