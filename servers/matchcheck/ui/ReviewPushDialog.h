// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The local match changes that are ahead of the servers, each to be chosen
// before anything is sent. Stays open through and after a push.

#include "core/ui/ContentDialog.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerFixes.h"

#include <QAbstractListModel>
#include <QSet>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;

namespace pel {
class KitButton;
}

namespace pel::matchcheck {

struct ReviewPushLinks {
    ServerMatchChecker* store = nullptr;                          // required
    std::function<QCoro::Task<ConnectionsByType>()> connections;  // required
    std::function<bool()> onlineMode;                             // none: on
    // Asks before the push; none: the kit's dialog.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
};

// The second line of a row: `→ Plex (currently "X")  ·  TMDB 1 · TVDB 2`.
QString reviewPushTargetLine(const ServerMatchIssue& issue);

class ReviewPushModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<ServerMatchIssue>& rows, const QSet<qint64>* selection);
    const QList<ServerMatchIssue>& rows() const { return m_rows; }
    void setChecksEnabled(bool enabled);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void choiceChanged();

private:
    QList<ServerMatchIssue> m_rows;
    QSet<qint64>* m_selection = nullptr;
    bool m_checksEnabled = true;
};

class ReviewPushDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit ReviewPushDialog(ReviewPushLinks links, QWidget* parent = nullptr);
    ~ReviewPushDialog() override;

    ReviewPushModel& model() { return *m_model; }
    const QSet<qint64>& selection() const { return m_selection; }
    // The chosen listed issues, in list order, through the push.
    QCoro::Task<> pushSelected();
    // Sets the open issues as the live list delivers them.
    void setOpenIssues(const QList<ServerMatchIssue>& open);

private:
    void rebuild();

    ReviewPushLinks m_links;
    std::unique_ptr<IssueList> m_open;
    QList<ServerMatchIssue> m_all;
    QSet<qint64> m_selection;
    bool m_preselected = false;
    bool m_pushing = false;
    int m_pushDone = 0;
    int m_pushTotal = 0;
    ReviewPushModel* m_model;
    QLabel* m_lead;
    QLabel* m_differ;
    QLabel* m_others;
    QCheckBox* m_selectAll;
    QListView* m_list;
    QProgressBar* m_bar;
    QLabel* m_progress;
    KitButton* m_push;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::matchcheck
