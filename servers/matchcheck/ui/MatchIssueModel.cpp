// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QFileInfo>

#include <map>

namespace pel::matchcheck {

namespace {

// Server rows carry no parent; issue rows carry their group's position + 1.
constexpr quintptr kServerRow = 0;

QString numbersText(const std::optional<qint64>& season, const std::optional<qint64>& episode)
{
    if (!season || !episode)
        return {};
    return QLatin1Char(' ') + seasonEpisodeText(*season, *episode);
}

}  // namespace

QString issueKindLabel(const QString& code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("wrong_match"), QStringLiteral("Wrong match")},
        {QStringLiteral("no_match"), QStringLiteral("No match")},
        {QStringLiteral("no_match_manual"), QStringLiteral("Needs a manual match")},
        {QStringLiteral("id_mismatch"), QStringLiteral("Different ids")},
        {QStringLiteral("title_mismatch"), QStringLiteral("Different titles")},
        {QStringLiteral("se_mismatch"), QStringLiteral("Different episode numbers")},
        {QStringLiteral("missing_local_id"), QStringLiteral("Not identified in PEL")},
        {QStringLiteral("unverified_match"), QStringLiteral("Loose title match")},
    };
    return labels.value(code, code);
}

QString serverKindLabel(const QString& serverType)
{
    if (serverType == u"plex")
        return QStringLiteral("Plex");
    if (serverType == u"jellyfin")
        return QStringLiteral("Jellyfin");
    if (serverType == u"emby")
        return QStringLiteral("Emby");
    return serverType;
}

MatchIssueModel::MatchIssueModel(QObject* parent) : QAbstractItemModel(parent) {}

void MatchIssueModel::setIssues(const QList<ServerMatchIssue>& issues)
{
    beginResetModel();
    std::map<QString, qsizetype> at;
    m_groups.clear();
    for (const ServerMatchIssue& issue : issues) {
        auto found = at.find(issue.serverName);
        if (found == at.end()) {
            found = at.emplace(issue.serverName, m_groups.size()).first;
            m_groups.append(Group{issue.serverName, {}});
        }
        m_groups[found->second].issues.append(issue);
    }
    for (Group& group : m_groups)
        std::stable_sort(group.issues.begin(), group.issues.end(),
                         [](const ServerMatchIssue& a, const ServerMatchIssue& b) {
                             return QString::compare(a.filePath, b.filePath, Qt::CaseInsensitive) < 0;
                         });
    std::sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.server < b.server; });
    m_count = int(issues.size());
    endResetModel();
}

const ServerMatchIssue* MatchIssueModel::issueAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kServerRow)
        return nullptr;
    const Group& group = m_groups[qsizetype(index.internalId() - 1)];
    return &group.issues[index.row()];
}

QModelIndex MatchIssueModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kServerRow);
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex MatchIssueModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kServerRow)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kServerRow);
}

int MatchIssueModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() == kServerRow && parent.column() == 0)
        return int(m_groups[parent.row()].issues.size());
    return 0;
}

int MatchIssueModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant MatchIssueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kServerRow) {
        const Group& group = m_groups[index.row()];
        if (role == ServerNameRole)
            return group.server;
        if (role == Qt::DisplayRole && index.column() == FileColumn)
            return QStringLiteral("%1 (%2)").arg(group.server).arg(group.issues.size());
        return {};
    }
    const ServerMatchIssue& issue = *issueAt(index);
    switch (role) {
        case IssueKindRole: return issue.issueType;
        case ServerNameRole: return issue.serverName;
        case Qt::ToolTipRole: return issue.filePath;
        case Qt::DisplayRole:
            switch (index.column()) {
                case FileColumn: return QFileInfo(issue.filePath).fileName();
                case KindColumn: return issueKindLabel(issue.issueType);
                case ServerColumn:
                    return serverKindLabel(issue.serverType) + QStringLiteral(": ") +
                           issue.serverTitle.value_or(QString()) + numbersText(issue.serverSeason, issue.serverEpisode);
                case LocalColumn:
                    return issue.localTitle.value_or(QString()) + numbersText(issue.localSeason, issue.localEpisode);
                case NoteColumn: return issue.notes.value_or(QString());
                default: return {};
            }
        default: return {};
    }
}

QVariant MatchIssueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case FileColumn: return QStringLiteral("File");
        case KindColumn: return QStringLiteral("Issue");
        case ServerColumn: return QStringLiteral("Server says");
        case LocalColumn: return m_localHeader;
        case NoteColumn: return QStringLiteral("Why");
        default: return {};
    }
}

}  // namespace pel::matchcheck
