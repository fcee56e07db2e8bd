// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Tracks tab: keep the languages the user watches and drop the other
// audio and subtitle tracks by remuxing, with no re-encode. The rules live in
// the tab only and start from the defaults each time it is made.

#include "media/transcode/TrackSurgeon.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace pel {

class ComboBox;
class KitButton;
class TextBox;
class TranscodeQueueService;

namespace db {
class AppDatabase;
}

struct TrackSurgeonLinks {
    db::AppDatabase* database = nullptr;     // required
    TranscodeQueueService* queue = nullptr;  // required
    // Fills missing track inventories; none: no probe offered.
    std::function<QCoro::Task<>()> probeLibrary;
    // The PIN question before a run that deletes originals; none: refused.
    std::function<QCoro::Task<bool>(QWidget* context, QString reason, QString failureTitle, QString hint)>
        authorizeDeletion;
    std::function<void(int queued)> onQueued;
};

// The visible files of the tab's state, one row each, with a tick box.
class TrackSurgeryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, RefusedRole };
    explicit TrackSurgeryListModel(TrackSurgeonState* state, QObject* parent = nullptr);
    void rebuild();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const TrackSurgeryCandidate* candidateAt(int row) const;

signals:
    void selectionEdited();

private:
    TrackSurgeonState* m_state;
    QList<int> m_rows;
};

class TrackSurgeonTab : public QWidget {
    Q_OBJECT
public:
    explicit TrackSurgeonTab(TrackSurgeonLinks links, QWidget* parent = nullptr);
    ~TrackSurgeonTab() override;

    TrackSurgeonState& state() { return m_state; }
    TrackSurgeryListModel* model() const { return m_model; }
    bool loading() const { return m_loading; }
    QLabel* summary() const { return m_summary; }
    KitButton* runButton() const { return m_run; }
    KitButton* selectAllButton() const { return m_selectAll; }

    QCoro::Task<> reload();
    QCoro::Task<> probeLibraryNow();
    QCoro::Task<> runSelected();
    // After a rule change: new plans for every file.
    void rulesChanged();

private:
    // The sections of the tab, top to bottom.
    QWidget* buildRulesCard(QWidget* content);
    QWidget* buildRuleChecks(QWidget* card);
    QVBoxLayout* buildRuleChoices(QWidget* card);
    QWidget* buildLoadingPage();
    QWidget* buildEmptyPage();
    QWidget* buildFilesPage();
    void addSummaryRow(QVBoxLayout* filesColumn, QWidget* files);
    void addFilterRow(QVBoxLayout* filesColumn, QWidget* files);
    void addFileList(QVBoxLayout* filesColumn, QWidget* files);
    void buildPickers();
    void rebuild();
    void showDetails(const QModelIndex& index);

    TrackSurgeonLinks m_links;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TrackSurgeonState m_state;
    bool m_loading = true;
    bool m_queueing = false;
    bool m_probing = false;

    QVBoxLayout* m_pickers = nullptr;
    QStackedWidget* m_body = nullptr;
    KitButton* m_probe = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_summary = nullptr;
    KitButton* m_selectAll = nullptr;
    KitButton* m_run = nullptr;
    TextBox* m_filter = nullptr;
    ComboBox* m_sort = nullptr;
    QCheckBox* m_showFlagOnly = nullptr;
    QCheckBox* m_showNothing = nullptr;
    QStackedWidget* m_listOrEmpty = nullptr;
    QLabel* m_listEmpty = nullptr;
    TrackSurgeryListModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_details = nullptr;
};

}  // namespace pel
