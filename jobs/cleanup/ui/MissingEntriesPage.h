// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Cleanup page of library entries whose file is gone from disk: the
// list (a model with a painted row), removing one, the selected or all of
// them, and the note about folders that could not be checked.

#include "jobs/cleanup/MissingEntries.h"
#include "jobs/cleanup/ui/SmartPurgeFlow.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QVBoxLayout;

namespace pel {

class KitButton;
class NoticeBar;
class StorageHealth;
class StorageHealthSources;
namespace db {
class AppDatabase;
}

struct MissingEntriesLinks {
    std::shared_ptr<db::AppDatabase> database;  // required
    StorageHealth* health = nullptr;            // none: every folder counts as reachable
    StorageHealthSources* sources = nullptr;
    // A dialog with a title, a text and the confirming button; true for yes. None: the kit's.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> confirm;
    // The Smart Purge command; without a service the button is not shown.
    SmartPurgeFlowLinks smartPurge;
};

class MissingEntriesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(QList<MissingEntry> entries);
    const QList<MissingEntry>& entries() const { return m_entries; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<MissingEntry> m_entries;
};

// "3 library entries point at a file that is missing from disk." and the empty forms.
QString missingEntriesHeadline(int count, bool someSkipped);
QString removeMissingEntriesTitle(int count);

class MissingEntriesPage : public QWidget {
    Q_OBJECT
public:
    explicit MissingEntriesPage(MissingEntriesLinks links, QWidget* parent = nullptr);
    ~MissingEntriesPage() override;

    QCoro::Task<> load();
    QCoro::Task<> removeEntries(QList<MissingEntry> entries);

    QList<MissingEntry> selectedEntries() const;
    const QList<MissingEntry>& entries() const { return m_model.entries(); }
    QString headline() const;
    std::optional<QString> skippedSentence() const { return m_skipped; }
    QListView* list() const { return m_list; }
    KitButton* removeAllButton() const { return m_removeAll; }
    KitButton* removeSelectedButton() const { return m_removeSelected; }
    KitButton* smartPurgeButton() const { return m_smartPurge; }
    // Runs the command, then lists the entries again.
    QCoro::Task<> runSmartPurge();
    bool busy() const { return m_busy; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    // The row's check box; Shift adds the range from the anchor.
    void checkBoxClicked(int row, bool shift);
    // All listed entries, or none when all are selected already (Ctrl+A).
    void toggleAll();
    void clearSelection();

signals:
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    MissingEntriesLinks m_links;
    MissingEntriesModel m_model;
    QLabel* m_headline = nullptr;
    QLabel* m_note = nullptr;
    NoticeBar* m_warning = nullptr;
    QLabel* m_warningText = nullptr;
    KitButton* m_removeAll = nullptr;
    KitButton* m_smartPurge = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectedCount = nullptr;
    KitButton* m_removeSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::optional<QString> m_anchor;  // key of the entry Shift ranges start from
    QListView* m_list = nullptr;
    QWidget* m_ring = nullptr;
    std::optional<QString> m_skipped;
    bool m_loading = true;
    bool m_busy = false;
};

}  // namespace pel
