// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The watch folders panel: one row per watch folder with its switch, delete
// button, labels and pipeline picker, the add dialog and the removal
// question. The panel keeps no state of its own; it is rebuilt from the two
// lists it is given (or watches in the database).

#include "core/ui/ContentDialog.h"
#include "library/scan/WatchfolderOperations.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace pel {

class ComboBox;
class IconButton;
class KitButton;
class TextBox;
class ToggleSwitch;
namespace db {
template <class Rec>
class WatchedRows;
}

// What the panel's controls do. The running watch-folder service provides
// them; `databaseWatchfolderActions` stores the changes directly when none runs.
struct WatchfolderPanelActions {
    std::function<void(const db::WatchfolderConfig& row, bool enabled)> setEnabled;
    // Called only when the choice differs from the row's.
    std::function<void(const db::WatchfolderConfig& row, std::optional<qint64> templateId)> setPipeline;
    // Called once the user confirmed.
    std::function<void(const db::WatchfolderConfig& row)> remove;
    // Completes once the watch folder is saved; a failure is reported by the
    // action itself and shows no success notice.
    std::function<QCoro::Task<>(WatchfolderAddRequest request)> add;
};
WatchfolderPanelActions databaseWatchfolderActions(db::AppDatabase& database);

class AddWatchfolderDialog : public ContentDialog {
    Q_OBJECT
public:
    AddWatchfolderDialog(const QList<PipelineTemplateChoice>& templates, QWidget* parent = nullptr);
    TextBox* sourceBox() const { return m_source; }
    TextBox* destinationBox() const { return m_destination; }
    ComboBox* pipelinePicker() const { return m_picker; }
    QCheckBox* autoRenameBox() const { return m_autoRename; }
    // None when the source box is blank.
    std::optional<WatchfolderAddRequest> request() const;

private:
    TextBox* m_source;
    TextBox* m_destination;
    ComboBox* m_picker;
    QCheckBox* m_autoRename;
    PipelinePicker m_choices;
};

class WatchfolderRowView : public QFrame {
    Q_OBJECT
public:
    WatchfolderRowView(const db::WatchfolderConfig& row, const QList<PipelineTemplateChoice>& templates,
                       QWidget* parent = nullptr);
    const db::WatchfolderConfig& row() const { return m_row; }
    QLabel* folderIcon() const { return m_icon; }
    QLabel* sourceLabel() const { return m_source; }
    ToggleSwitch* enabledSwitch() const { return m_switch; }
    IconButton* deleteButton() const { return m_delete; }
    QLabel* destinationLabel() const { return m_destination; }  // null without a destination
    QStringList smallLabels() const;
    ComboBox* pipelinePicker() const { return m_picker; }

signals:
    void enabledToggled(bool enabled);
    void pipelineChosen(std::optional<qint64> templateId);
    void deleteRequested();

private:
    db::WatchfolderConfig m_row;
    PipelinePicker m_choices;
    QLabel* m_icon;
    QLabel* m_source;
    ToggleSwitch* m_switch;
    IconButton* m_delete;
    QLabel* m_destination = nullptr;
    QList<QLabel*> m_labels;
    ComboBox* m_picker;
};

class WatchfoldersPanel : public QWidget {
    Q_OBJECT
public:
    explicit WatchfoldersPanel(WatchfolderPanelActions actions, QWidget* parent = nullptr);
    ~WatchfoldersPanel() override;

    void setRows(const QList<db::WatchfolderConfig>& rows);
    void setTemplates(const QList<PipelineTemplateChoice>& templates);
    // Follows the rows of `watchfolder_configs` and `pipeline_templates`.
    void watchDatabase(db::AppDatabase& database);

    KitButton* addButton() const { return m_add; }
    QWidget* emptyState() const { return m_empty; }
    QList<WatchfolderRowView*> rowViews() const { return m_rowViews; }

    // Both open without blocking and delete themselves when closed.
    AddWatchfolderDialog* openAddDialog();
    ContentDialog* confirmRemove(const db::WatchfolderConfig& row);

signals:
    // After a watch folder was added and its notice shown.
    void watchfolderAdded(const QString& sourcePath);

private:
    void rebuild();
    static QCoro::Task<> addAndNotify(QPointer<WatchfoldersPanel> panel, WatchfolderAddRequest request);

    WatchfolderPanelActions m_actions;
    QList<db::WatchfolderConfig> m_rows;
    QList<PipelineTemplateChoice> m_templates;
    std::unique_ptr<db::WatchedRows<db::WatchfolderConfig>> m_watchedRows;
    std::unique_ptr<db::WatchedRows<db::PipelineTemplateRow>> m_watchedTemplates;
    KitButton* m_add;
    QWidget* m_empty;
    QVBoxLayout* m_list;
    QList<WatchfolderRowView*> m_rowViews;
};

}  // namespace pel
