// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Pipelines panel: the pipelines and actions on the left; on the right the
// one shown, with its steps and its run card, where files are dropped or
// picked, wait in the run queue and go through the pipeline on Run.

#include "core/settings/PreferenceKey.h"
#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/run/StepPreview.h"
#include "pipelines/ui/PipelineTiles.h"
#include "pipelines/ui/RunDropZone.h"
#include "pipelines/ui/RunQueueRows.h"
#include "pipelines/ui/StepEditors.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QListView;
class QStackedWidget;
class QTreeView;
class QVBoxLayout;

namespace pel {

namespace db {
class AppDatabase;
}
class AttachedDrives;
class DrivePicker;
class KitButton;
class LibraryRootsLive;
class PathAccessGuard;
class PipelineTriggerPanel;
class StepListEditor;
class TriggerFolderChooser;
class PipelineList;
class PipelineRunQueue;
class PipelineRuns;
class PreferencesAccess;

struct PipelinesPanelLinks {
    PipelineList* list = nullptr;              // required; the panel listens while it exists
    PipelineRuns* runs = nullptr;              // required
    PreferencesAccess* preferences = nullptr;  // none: the selection is not remembered
    // The desktop's chooser of several files; none: the drop zone only takes drops.
    std::function<QCoro::Task<QStringList>(QWidget* context, QString title)> pickFiles;
    // None: no way back is offered.
    std::function<void()> leave;
    // The trigger section under the run card; none: not shown.
    std::shared_ptr<db::AppDatabase> database;
    PathAccessGuard* guard = nullptr;  // none: the allowed folders are not refreshed after a trigger change
    // The app lock's question before a save that deletes originals; none: allowed.
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString refusalTitle)> authorizeDeletion;
    // The naming presets the look-up and rename editors offer.
    QList<NamingPresetEntry> namingPresets;
    // The saved media-server connections the notify editor lists; none: it lists none.
    NotifyServersStepEditor::LoadServers loadServers;
    // The rename profile picker, opened on the current profile; none when it was
    // closed without a choice. None: regex steps show no pencil.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* context, std::optional<qint64> current)>
        pickRenameProfile;
    // The transcode step's settings dialog, filled with these settings; none when
    // cancelled. None: transcode steps show no pencil.
    std::function<QCoro::Task<std::optional<Json>>(QWidget* context, Json settings)> editTranscodeStep;
    // After a manual run finished a file: its related files follow its new name.
    // None: nothing more happens.
    std::function<QCoro::Task<>(QWidget* context, QString producedPath)> afterFileSucceeded;
    // The built-in documentation's page on pipelines; none: no walkthrough is offered.
    std::function<QWidget*()> walkthroughPage;
};

class PipelinesPanel : public QWidget {
    Q_OBJECT
public:
    explicit PipelinesPanel(PipelinesPanelLinks links, QWidget* parent = nullptr);
    ~PipelinesPanel() override;

    std::optional<qint64> selectedId() const { return m_selected; }
    // The user's choice of the template shown, remembered for the next start.
    void selectPipeline(qint64 id);
    const PipelineListModel& listModel() const { return m_listModel; }
    // The tiles of each section of the rail.
    const PipelineListModel& pipelineTiles() const { return m_pipelineModel; }
    const PipelineListModel& actionTiles() const { return m_actionModel; }
    QListView* pipelineTileView() const { return m_pipelineTiles; }
    QListView* actionTileView() const { return m_actionTiles; }
    // Folds or unfolds the section "pipelines" or "actions".
    void toggleSection(const QString& section);
    bool isFolded(const QString& section) const { return m_folded.contains(section); }
    QLabel* actionsHint() const { return m_actionsHint; }
    QAbstractButton* addPipelineButton() const { return m_newPipeline; }
    QAbstractButton* addActionButton() const { return m_newAction; }
    // The built-in documentation's page on pipelines in a dialog over the panel.
    void showPipelinesWalkthrough();
    static constexpr BoolPreference kWalkthroughSeenKey{"pipelines_walkthrough_seen"};
    KitButton* runButton() const { return m_run; }
    RunDropZone* dropZone() const { return m_drop; }
    QTreeView* queueRows() const { return m_rows; }
    const RunQueueModel& queueModel() const { return *m_queueModel; }
    StepListEditor* stepEditor() const { return m_editor; }
    KitButton* addStepButton() const { return m_addStep; }
    KitButton* addFirstStepButton() const { return m_addFirstStep; }
    QLabel* builtInNote() const { return m_builtInNote; }
    PipelineTriggerPanel* triggerPanel() const { return m_triggers; }

    // A new own template, shown once the list has it: "New action" with a
    // look-up step, or "New pipeline" with a look-up and a smart rename.
    QCoro::Task<> createPipeline(bool asAction);
    // The shown template's new step list, stored as the template or, for a
    // built-in, as its overrides.
    // True when the list was saved.
    // `reported`: the new indices of steps a removal turned into ordinary ones.
    QCoro::Task<bool> saveSteps(QList<PipelineStep> steps, std::optional<QPair<int, int>> continueCleared,
                                QList<int> reported = {});
    // Whether a step list may replace `before`: one that newly sends originals
    // to the trash is confirmed first, and any such list needs the app lock.
    QCoro::Task<bool> deleteOriginalsGuard(QList<PipelineStep> before, QList<PipelineStep> after);
    // The actions of the shown template's header.
    QCoro::Task<> duplicate();
    QCoro::Task<> turnIntoPipeline();
    QCoro::Task<> renameTemplate();
    QCoro::Task<> deleteTemplate();
    // Puts the AI guide built from `templates` on the clipboard and says so.
    void copyGuide(const QList<PipelineTemplate>& templates);
    QAbstractButton* copyGuideButton() const { return m_copyGuide; }
    // The pencil of step `i`: the kind's editor, and its answer saved as the step's settings.
    QCoro::Task<> editStepSettings(int i);
    // The kinds whose pencil opens an editor.
    QStringList editableStepKinds() const;
    KitButton* turnIntoPipelineButton() const { return m_turnInto; }
    KitButton* renameButton() const { return m_renameTemplate; }
    KitButton* duplicateButton() const { return m_duplicate; }
    KitButton* deleteButton() const { return m_delete; }

    static constexpr IntPreference kSelectedKey{"pipelines_selected_template"};

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The panel's sections, built in the order they stand.
    QWidget* buildRail();
    std::pair<QWidget*, QHBoxLayout*> railSectionHeader(const QString& section, const QString& title, QLabel*& count,
                                                        QAbstractButton*& fold);
    QListView* tileList(PipelineListModel* model, const QString& name);
    QWidget* buildHeader();
    void addStepsSection(QVBoxLayout* col);
    void addRunCard(QVBoxLayout* col);
    QWidget* buildEmptyPane();
    void connectRailAndSteps();
    void connectRunCard(PipelineRunQueue& queue);
    // A step's settings replaced by an editor's answer and saved; false when
    // nothing was saved (no step, a changed list, or a refused save).
    QCoro::Task<bool> applyStepSettings(int i, PipelineStep current, qint64 templateId, qsizetype stepCount,
                                        Json answer);
    QCoro::Task<> editRegexProfile(int i, PipelineStep current, qint64 templateId, qsizetype stepCount);
    QCoro::Task<> editTranscode(int i, PipelineStep current, qint64 templateId, qsizetype stepCount);
    void rebuild();
    void fillRail(const QList<PipelineTemplate>& all);
    // The preview lines of an opened row fill the whole row.
    void spanPreview(int row);
    void restoreOpenRows();
    void showPipeline(const PipelineTemplate& t);
    void showTriggers(const PipelineTemplate& t);
    void refreshRunCard();
    QCoro::Task<> pick();
    QCoro::Task<> runShown();
    std::optional<PipelineTemplate> shown() const;
    // Saves a new own template "<name> (copy)" with those steps and shows it.
    QCoro::Task<> saveCopy(PipelineTemplate from, QList<PipelineStep> steps);
    void showInfo(const QString& title, const QString& text);
    // The folder chooser and live lists the trigger editors and step editors share.
    void ensureEditorServices();
    // The saved rename profiles the regex steps' summaries name.
    QCoro::Task<> loadRenameProfiles();
    // The transcode profiles the transcode steps' summaries name.
    QCoro::Task<> loadTranscodeProfiles();

    PipelinesPanelLinks m_links;
    PipelineListModel m_listModel;
    std::unique_ptr<RunQueueModel> m_queueModel;
    std::optional<qint64> m_selected;
    bool m_userChose = false;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    StepListEditor* m_editor = nullptr;
    QVBoxLayout* m_triggerHost = nullptr;
    PipelineTriggerPanel* m_triggers = nullptr;
    std::unique_ptr<TriggerFolderChooser> m_folderChooser;
    std::unique_ptr<DrivePicker> m_drivePicker;
    AttachedDrives* m_attached = nullptr;
    LibraryRootsLive* m_roots = nullptr;
    KitButton* m_addStep = nullptr;
    KitButton* m_addFirstStep = nullptr;
    QLabel* m_builtInNote = nullptr;
    QFrame* m_noSteps = nullptr;
    QLabel* m_noStepsText = nullptr;
    QAbstractButton* m_copyGuide = nullptr;
    QHash<qint64, std::pair<QString, int>> m_renameProfiles;
    QList<RenameProfile> m_loadedProfiles;
    int m_profilesGeneration = 0;
    std::optional<QHash<qint64, QString>> m_transcodeProfiles;
    int m_transcodeGeneration = 0;
    KitButton* m_turnInto = nullptr;
    KitButton* m_renameTemplate = nullptr;
    KitButton* m_duplicate = nullptr;
    KitButton* m_delete = nullptr;
    QAbstractButton* m_newPipeline = nullptr;
    QAbstractButton* m_newAction = nullptr;
    QAbstractButton* m_walkthrough = nullptr;
    QAbstractButton* m_foldPipelines = nullptr;
    QAbstractButton* m_foldActions = nullptr;
    PipelineListModel m_pipelineModel;
    PipelineListModel m_actionModel;
    QListView* m_pipelineTiles = nullptr;
    QListView* m_actionTiles = nullptr;
    QLabel* m_pipelineCount = nullptr;
    QLabel* m_actionCount = nullptr;
    QLabel* m_actionsHint = nullptr;
    QSet<QString> m_folded;
    // Steps per stored step list, as the rail sorts every template on each
    // rebuild and decoding a thousand lists each time is most of its cost.
    QHash<QString, int> m_stepCounts;
    QStackedWidget* m_paneStack = nullptr;
    bool m_walkthroughChecked = false;
    // (template id, step index, watched index) of the last continue flag a "Runs when" choice cleared.
    std::optional<std::pair<qint64, QPair<int, int>>> m_continueCleared;
    QLabel* m_cardTitle = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_hint = nullptr;
    QTreeView* m_rows = nullptr;
    RunDropZone* m_drop = nullptr;
    KitButton* m_run = nullptr;
    KitButton* m_clear = nullptr;
    KitButton* m_stop = nullptr;
    KitButton* m_remove = nullptr;
    KitButton* m_review = nullptr;
    QLabel* m_interrupted = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
