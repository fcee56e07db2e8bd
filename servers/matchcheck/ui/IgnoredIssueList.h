// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The comparison tab's ignored issues: one painted card per issue with a
// "Stop ignoring" button at its right.

#include "servers/matchcheck/MatchRecords.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>

namespace pel::matchcheck {

// The parent folder of the local file, else "on <server>: <server folder>".
QString ignoredFolderLine(const ServerMatchIssue& issue);
// `Plex said "X", PEL said "Y"`, "nothing" for a missing title.
QString ignoredSaidLine(const ServerMatchIssue& issue);

class IgnoredIssuesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FolderRole = Qt::UserRole + 1, SaidRole, IssueIdRole };
    using QAbstractListModel::QAbstractListModel;
    void setIssues(const QList<ServerMatchIssue>& issues);
    const QList<ServerMatchIssue>& issues() const { return m_issues; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ServerMatchIssue> m_issues;
};

class IgnoredIssueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit IgnoredIssueDelegate(std::function<void(qint64 id)> stopIgnoring, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where a card's button is drawn.
    static QRect buttonRect(const QRect& card);

private:
    std::function<void(qint64)> m_stopIgnoring;
};

}  // namespace pel::matchcheck
