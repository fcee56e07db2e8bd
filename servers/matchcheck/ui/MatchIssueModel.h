// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker's issues grouped by server: one top row per server
// (with its count), the issues under it. Fixed row heights; a list of ten
// thousand issues is set in one reset.

#include "servers/matchcheck/MatchRecords.h"

#include <QAbstractItemModel>

namespace pel::matchcheck {

class MatchIssueModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { FileColumn, KindColumn, ServerColumn, LocalColumn, NoteColumn, ColumnCount };
    enum Role { IssueKindRole = Qt::UserRole + 1, ServerNameRole };

    explicit MatchIssueModel(QObject* parent = nullptr);

    void setIssues(const QList<ServerMatchIssue>& issues);
    // Whose view the local column shows: the file name's or the library's.
    void setLocalHeader(const QString& header) { m_localHeader = header; }
    int issueCount() const { return m_count; }
    // The issue at an index, or none for a server row.
    const ServerMatchIssue* issueAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Group {
        QString server;
        QList<ServerMatchIssue> issues;
    };
    QList<Group> m_groups;
    int m_count = 0;
    QString m_localHeader = QStringLiteral("File says");
};

// The words shown for an issue kind code.
QString issueKindLabel(const QString& code);
// "Plex", "Jellyfin", "Emby", else the kind as stored.
QString serverKindLabel(const QString& serverType);

}  // namespace pel::matchcheck
